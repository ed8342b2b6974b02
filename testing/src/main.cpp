// The common main of every test binary: GoogleTest and GoogleMock, plus the
// per-test hooks that stand-ins register (see testing/hooks.h).
//
// SIGPIPE is ignored: the loopback servers of the tests (some of them write
// through OpenSSL, which cannot pass MSG_NOSIGNAL) must see a peer that went
// away as a failed write, never as the end of the whole test binary. The
// stand-ins themselves never raise it; testing/sigpipe.h lets a test check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace hall::testing {
::testing::TestEventListener* MakeHookListener();
}  // namespace hall::testing

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(hall::testing::MakeHookListener());
  return RUN_ALL_TESTS();
}

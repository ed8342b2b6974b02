// The common main of every test binary: GoogleTest and GoogleMock, plus the
// per-test hooks that stand-ins register (see testing/hooks.h).
//
// SIGPIPE is ignored: the loopback servers of the tests (some of them write
// through OpenSSL, which cannot pass MSG_NOSIGNAL) must see a peer that went
// away as a failed write, never as the end of the whole test binary. The
// stand-ins themselves never raise it; testing/sigpipe.h lets a test check.
//
// Names that Windows shares between the processes of one session (named
// mutexes, such as a program's single-instance guard) live in a folder
// private to this test binary and the programs it starts, so that another
// test run on the same machine can never hold a name this one expects free.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <csignal>

#include "testing/temp_dir.h"

namespace hall::testing {
::testing::TestEventListener* MakeHookListener();
}  // namespace hall::testing

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const hall::testing::TempDir session_names;
  setenv("XDG_RUNTIME_DIR", session_names.path().c_str(), 1);
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(hall::testing::MakeHookListener());
  return RUN_ALL_TESTS();
}

// The common main of every test binary: GoogleTest and GoogleMock, plus the
// per-test hooks that stand-ins register (see testing/hooks.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hall::testing {
::testing::TestEventListener* MakeHookListener();
}  // namespace hall::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(hall::testing::MakeHookListener());
  return RUN_ALL_TESTS();
}

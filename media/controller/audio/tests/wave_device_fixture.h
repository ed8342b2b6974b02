#pragma once
// The fixture of the tests that run a scripted wave device: a fresh kernel
// and wave stand-in on a manual clock that starts at `start_ms`, the
// module's log in a temporary folder, and no device left open at the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/log_file.h"
#include "standin/wave.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"

namespace mavrion_test {

class WaveDeviceTest : public ::testing::Test {
 protected:
  explicit WaveDeviceTest(uint32_t start_ms) : start_ms_(start_ms) {}

  void SetUp() override {
    standin::win32::ResetKernel();
    standin::wave::Reset();
    standin::win32::SetManualTime(start_ms_);
    g_pLogFile = new CLogFile(LOG_TO_FILE, 2, dir_.File("mavctl.log").c_str(), 0);
  }
  void TearDown() override {
    delete g_pLogFile;
    g_pLogFile = nullptr;
    EXPECT_EQ(standin::wave::LiveStreams(), 0);
    standin::wave::Reset();
    standin::win32::ResetKernel();
  }

  std::string Log() { return dir_.Read("mavctl.log"); }

  hall::testing::TempDir dir_;

 private:
  const uint32_t start_ms_;
};

}  // namespace mavrion_test

#pragma once
// Shared helpers of the framework's tests: a fixture that resets the
// window manager and the framework, and pumping through the framework's
// message pump (PreTranslateMessage first, as the framework's loops do).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxwin.h"
#include "standin/mfc.h"
#include "standin/user32.h"
#include "standin/win32.h"

namespace mfctest {

// Dispatches through AfxPumpMessage until nothing is left to retrieve now
// (a WM_QUIT stays queued).
inline void PumpFramework() {
  MSG m;
  for (int i = 0; i < 100000 && ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); ++i) {
    if (m.message == WM_QUIT) break;
    AfxPumpMessage();
  }
}

inline POINT CenterOf(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline std::string TextOf(HWND h) {
  char buf[512] = "";
  ::GetWindowTextA(h, buf, sizeof(buf));
  return buf;
}

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
    standin::win32::ResetUser();
    standin::mfc::Reset();
    ASSERT_EQ(AfxGetApp(), nullptr);
  }
  void TearDown() override {
    standin::win32::ResetUser();
    standin::mfc::Reset();
  }
};

}  // namespace mfctest

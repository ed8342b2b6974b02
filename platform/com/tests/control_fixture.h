#pragma once
// The fixture of the control tests: an empty in-memory registry, an
// apartment, and "comtest.dll" loaded and registered; at the end, nothing
// may hold the module any more.

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include "server/test_server.h"
#include "standin/com.h"
#include "standin/user32.h"

// A window's rectangle in its host's client coordinates.
inline RECT RectInHost(HWND hwnd, HWND host) {
  RECT r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ControlFixture : public ::testing::Test {
 protected:
  typedef HRESULT (*ExportProc)();

  void SetUp() override {
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    module_ = LoadLibraryA("comtest.dll");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
    counters_ = reinterpret_cast<TestServerCountersProc>(GetProcAddress(module_, "TestServerCountersGet"))();
    start_ = *counters_;
  }
  void TearDown() override {
    standin::win32::PumpUntilIdle();
    CoUninitialize();
    if (module_) {
      EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK) << "an object or lock was left behind";
      FreeLibrary(module_);
    }
    standin::com::ResetRegistry();
  }
  ExportProc Export(const char* name) { return reinterpret_cast<ExportProc>(GetProcAddress(module_, name)); }

  HMODULE module_ = nullptr;
  TestServerCounters* counters_ = nullptr;
  TestServerCounters start_{};
};

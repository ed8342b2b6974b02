#pragma once
// A window of the test's thread that the client posts its login result to;
// the test takes the posted codes from the thread's queue.

#include <windows.h>

#include <vector>

namespace client_test {

class NotifyWindow {
 public:
  // The message the window is given as its notify message (WM_USER + 100).
  static constexpr UINT kMessage = 1124;

  NotifyWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "LinkoraNotifyTest";
    RegisterClassA(&wc);
    m_hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  ~NotifyWindow() {
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  }
  NotifyWindow(const NotifyWindow&) = delete;
  NotifyWindow& operator=(const NotifyWindow&) = delete;

  HWND hwnd() const { return m_hwnd; }
  // Every code posted so far (wParam of the notify message; lParam must be 0).
  std::vector<WPARAM> Codes() {
    MSG msg;
    while (PeekMessageA(&msg, m_hwnd, kMessage, kMessage, PM_REMOVE)) {
      m_codes.push_back(msg.lParam == 0 ? msg.wParam : WPARAM(-1));
    }
    return m_codes;
  }

 private:
  HWND m_hwnd = nullptr;
  std::vector<WPARAM> m_codes;
};

}  // namespace client_test

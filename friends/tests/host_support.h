#pragma once
// The host program around the friend service, for the module's tests and
// for the host that links the library: the stand-ins reset, the loopback
// friend server that the service's fixed port leads to, a folder as the
// working directory, the host application with its main window, and the
// host's message loop. Needs nothing of the module but its public
// headers.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <afxwin.h>

#include "standin/hall.h"
#include "standin/mfc.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/friend_server.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace friends_test {

inline std::string TextOf(HWND window) {
  char text[256] = "";
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

// Dispatches this thread's messages as the host's framework loop does:
// each first through the windows' PreTranslateMessage (dialog keys such as
// Enter and Escape, the chat window's keys), until none is left. A quit
// request stays queued.
inline void PumpFramework() {
  MSG m;
  for (int i = 0; i < 100000 && ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); ++i) {
    if (m.message == WM_QUIT) break;
    AfxPumpMessage();
  }
}

// The host's main window. A modal window of the module disables it while
// it runs and, when the host is its owner, sends it WM_ENTERIDLE whenever
// its message loop runs out of messages; a window that drops its owner is
// found by a timer of the host instead (the loop dispatches it once idle).
// Either way the next scripted step acts on the modal window (typing,
// clicking, reading what it shows). A modal window that waits when no step
// is left fails the test and is cancelled.
class HostWindow : public CWnd {
 public:
  using Step = std::function<void(CWnd& modal)>;
  static constexpr UINT_PTR kStepTimer = 0x57E9;
  static constexpr UINT kWake = WM_APP + 0x3A7;

  void Script(std::vector<Step> steps) {
    for (Step& step : steps) m_steps.push_back(std::move(step));
    if (m_steps.empty()) return;
    // The windows there are now are not the modal window to come.
    m_before.clear();
    ::EnumWindows(
        [](HWND window, LPARAM list) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&m_before));
    SetTimer(kStepTimer, USER_TIMER_MINIMUM, nullptr);
  }
  size_t StepsLeft() const { return m_steps.size(); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ENTERIDLE) {
      RunNextStep(reinterpret_cast<HWND>(lParam));
      return 0;
    }
    if (message == WM_TIMER && wParam == kStepTimer) {
      // A modal window is up while the host is disabled: the active
      // window, once it shows, if it came after the steps.
      HWND active = ::GetActiveWindow();
      if (IsWindowEnabled()) {
        if (m_steps.empty()) KillTimer(kStepTimer);
      } else if (m_steps.empty() && ::IsWindow(m_lastModal)) {
        // Still up after its last step.
        RunNextStep(m_lastModal);
      } else if (active != nullptr && ::IsWindowVisible(active) &&
                 std::find(m_before.begin(), m_before.end(), active) == m_before.end()) {
        RunNextStep(active);
      }
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  void RunNextStep(HWND modal) {
    // A step's own pumping lets the timer in again: one step at a time.
    if (m_inStep) return;
    if (m_steps.empty()) {
      ADD_FAILURE() << "a modal window waits with no step left: " << TextOf(modal);
      ::PostMessageA(modal, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    m_lastModal = modal;
    m_inStep = true;
    step(*CWnd::FromHandle(modal));
    m_inStep = false;
    // A step may leave nothing queued (it pumped what it did): a message
    // of no meaning to the host makes the loop run and idle again for the
    // next step.
    ::PostMessageA(m_hWnd, kWake, 0, 0);
  }

  std::deque<Step> m_steps;
  std::vector<HWND> m_before;
  HWND m_lastModal = nullptr;
  bool m_inStep = false;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::hall::Reset();
    standin::win32::SetScreenSize(1024, 768);
    standin::hall::SetLoopbackOnly(true);
    standin::hall::RedirectPort(5500, server.port());
    standin::hall::SetWorkingDirectory(dir.WinPath());
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "大厅", WS_POPUP | WS_VISIBLE, 100, 100, 800, 600, nullptr,
                              nullptr));
    app.m_pMainWnd = &host;
  }

  void TearDown() override {
    EXPECT_EQ(standin::hall::RefusedConnectAttempts(), 0);
    EXPECT_EQ(host.StepsLeft(), 0u) << "steps for a modal window that never came";
    app.m_pMainWnd = nullptr;
    host.DestroyWindow();
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::hall::Reset();
  }

  bool Pump(const std::function<bool()>& done) {
    return hall::testing::WaitUntil([&] {
      standin::hall::PumpSocketEvents();
      standin::win32::PumpUntilIdle();
      return done();
    });
  }

  // The next record at the server, taking the service's events meanwhile.
  std::optional<hall::testing::FriendServer::Record> NextRecord() {
    std::optional<hall::testing::FriendServer::Record> r;
    Pump([&] {
      if (!r) r = server.NextRecord(std::chrono::milliseconds(1));
      return r.has_value();
    });
    return r;
  }

  hall::testing::TempDir dir;
  hall::testing::FriendServer server;
  CWinApp app{"host"};
  HostWindow host;
};

}  // namespace friends_test

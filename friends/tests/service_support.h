#pragma once
// The friend service as a host runs it, for the service's tests: a host
// application with its main window, skins and sounds in the working
// directory, the loopback friend server, the service constructed, its user
// set and started (the login taken at the server). Records reach the
// service through the connection or straight through its dispatcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "Dressel/SkinImageManager.h"
#include "Palnest/CustomFace.h"
#include "Palnest/FriendChatDlg.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendMainDlg.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/FriendWindowManager.h"
#include "Tessmark/StringUtility.h"
#include "fixtures.h"
#include "sound_files.h"
#include "sqlite_cli.h"
#include "standin/gdi.h"
#include "standin/hall.h"
#include "standin/mfc.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/friend_server.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace srv = hall::testing::friendsrv;

// Reaches the service's dispatcher, its logged-in flag and a sender.
struct FriendServiceTestAccess {
  static bool Deliver(CFriendService& s, uint16_t sub, const std::string& body, uint16_t main = 14) {
    void* data = body.empty() ? nullptr : const_cast<char*>(body.data());
    return s.OnNetMessage(CMD_Command{main, sub}, data, static_cast<unsigned short>(body.size()));
  }
  static bool LoggedIn(const CFriendService& s) { return s.m_bLogined; }
  static void ShowChatWindow(CFriendService& s, unsigned long id, bool toggle) { s.ShowChatWindow(id, toggle); }
  static void HideChatWindow(CFriendService& s, unsigned long id) { s.HideChatWindow(id); }
  static void HideAddReqWindow(CFriendService& s, unsigned long id) { s.HideAddContacterReqWindow(id); }
};

namespace friends_test {

constexpr uint32_t kMe = 12345;
constexpr uint32_t kNoticeSkin = 0xFFE0F0FF;

inline std::string Utf8(const std::string& gbk) {
  std::string out;
  StringUtility::AnsiToUTF8(gbk, out);
  return out;
}

// One stored chat line as the sqlite3 tool shows it: from|to|message (UTF-8).
inline std::string Row(const std::string& from, const std::string& to, const std::string& message) {
  std::string row = Utf8(from);
  row += '|';
  row += Utf8(to);
  row += '|';
  row += Utf8(message);
  return row;
}

inline std::string TextOf(HWND window) {
  char text[256] = "";
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

inline srv::Friend Friend(uint32_t id, const std::string& nick, uint8_t online = 0) {
  return srv::Friend{id, "user" + std::to_string(id), nick, 500 + id, 1, online};
}

// The host's avatar provider as tests make it: the host's own operations do
// nothing; a test overrides the two the module calls.
class TestFaces : public ICustomFace {
 public:
  void HostOperation0() override {}
  void HostOperation1() override {}
  void HostOperation2() override {}
  void HostOperation3() override {}
  void HostOperation4() override {}
  void HostOperation5() override {}
  CxImage* GetFaceImage(const char*, DWORD, DWORD, BYTE) override { return nullptr; }
  void DrawFace(CDC*, int, int, const char*, DWORD, DWORD, BYTE) override {}
};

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

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::hall::Reset();
    standin::gdi::UseCellFaceForAll(true);
    standin::win32::SetScreenSize(1024, 768);
    standin::hall::SetLoopbackOnly(true);
    standin::hall::SetReconnectElapse(20);
    standin::hall::RedirectPort(5500, server.port());
    standin::hall::SetWorkingDirectory(dir.WinPath());
    CSkinImageManager::getSingleton().Clear();
    dir.Write("data/Friend/main_bk_poptips.png", gdiplus_test::MakePng(200, 120, std::vector<uint32_t>(24000, kNoticeSkin)));
    for (const char* name : {"Online", "Offline", "Msg", "Notify", "Shake"}) {
      dir.Write(std::string("Sounds/") + name + ".wav",
                bass_test::MakeWav(bass_test::WavFormat::Pcm16, 8000, 1, {1, static_cast<int16_t>(name[0])}));
    }
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "大厅", WS_POPUP | WS_VISIBLE, 100, 100, 800, 600, nullptr,
                              nullptr));
    app.m_pMainWnd = &host;
    windowsBefore = standin::win32::LiveWindowCount();
    service = std::make_unique<CFriendService>();
    SetMe(kMe, "login-key", "我自己");
  }

  void TearDown() override {
    service.reset();
    EXPECT_EQ(CFriendService::getSingletonPtr(), nullptr);
    EXPECT_EQ(CFriendWindowManager::getSingletonPtr(), nullptr);
    EXPECT_EQ(standin::win32::LiveWindowCount(), windowsBefore) << standin::win32::DumpWindowTree();
    EXPECT_EQ(standin::hall::RefusedConnectAttempts(), 0);
    EXPECT_EQ(host.StepsLeft(), 0u) << "steps for a modal window that never came";
    app.m_pMainWnd = nullptr;
    host.DestroyWindow();
    SetMe(0, "", "");
    CSkinImageManager::getSingleton().Clear();
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::hall::Reset();
    standin::gdi::Reset();
  }

  void SetMe(uint32_t id, const std::string& key, const std::string& nick) {
    tagUserData user{};
    user.userID = id;
    std::snprintf(user.nickName, sizeof user.nickName, "%s", nick.c_str());
    if (service) {
      service->SetMe(user, key);
    } else {
      CopyUserData(GetOwnUser().user, user);
      GetOwnUser().key = key;
    }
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

  // StartService and the login record it sends.
  srv::LoginReq Start() {
    tagProxyInfo proxy{};
    EXPECT_TRUE(service->StartService("127.0.0.1", 80, proxy));
    auto login = NextRecord();
    EXPECT_TRUE(login);
    EXPECT_EQ(login ? login->sub : 0, srv::kLoginReq);
    auto parsed = login ? srv::ParseLoginReq(login->body) : std::nullopt;
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(server.WaitForClient());
    return parsed.value_or(srv::LoginReq{});
  }

  // A record straight through the dispatcher.
  bool Deliver(uint16_t sub, const std::string& body) { return FriendServiceTestAccess::Deliver(*service, sub, body); }

  CFriendWindowManager& Windows() { return CFriendWindowManager::getSingleton(); }
  CFriendContactManager& Contacts() { return CFriendContactManager::getSingleton(); }
  FriendOptionRecord& Options() { return CFriendOptionManager::getSingleton().GetOptions(); }
  CSkinOutBarCtrlEx& List() { return Windows().GetMainWindow()->GetTabList(); }
  std::vector<std::string> Items(int tab) {
    std::vector<std::string> out;
    for (int i = 0; i < List().GetItemCount(tab); ++i) out.push_back(std::string(List().GetItemText(tab, i)));
    return out;
  }
  std::string HistoryFile(uint32_t friendID) {
    return dir.File("Profile/" + std::to_string(kMe) + "/ChatHistory/" + std::to_string(friendID) + ".data");
  }
  std::vector<std::string> History(uint32_t friendID) {
    return friends_test::SqliteRows(HistoryFile(friendID), "SELECT [From], [To], [Message] FROM chat_history;");
  }
  // The text of a chat window's view, lines joined by '\n'.
  std::string ChatText(uint32_t friendID) {
    CFriendChatDlg* chat = Windows().FindChatWindow(friendID);
    if (chat == nullptr) return "<no window>";
    std::string text;
    for (const std::string& line : standin::mfc::TextLines(chat->GetMessageView().m_hWnd)) text += line + "\n";
    return text;
  }
  std::vector<std::string> SoundsPlayed() {
    std::vector<std::string> names;
    for (const auto& clip : standin::hall::SoundOutput()) names.push_back(clip.path.substr(dir.WinPath().size()));
    return names;
  }

  hall::testing::TempDir dir;
  hall::testing::FriendServer server;
  CWinApp app{"host"};
  HostWindow host;
  size_t windowsBefore = 0;
  std::unique_ptr<CFriendService> service;
};

}  // namespace friends_test

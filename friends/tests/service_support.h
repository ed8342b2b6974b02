#pragma once
// The friend service as a host runs it, for the service's tests: the host
// (host_support.h), skins and sounds in the working directory, the service
// constructed, its user set and started (the login taken at the server). Records reach the
// service through the connection or straight through its dispatcher.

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
#include "host_support.h"
#include "sound_files.h"
#include "sqlite_cli.h"
#include "standin/gdi.h"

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

class ServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    standin::gdi::UseCellFaceForAll(true);
    standin::hall::SetReconnectElapse(20);
    CSkinImageManager::getSingleton().Clear();
    dir.Write("data/Friend/main_bk_poptips.png", gdiplus_test::MakePng(200, 120, std::vector<uint32_t>(24000, kNoticeSkin)));
    for (const char* name : {"Online", "Offline", "Msg", "Notify", "Shake"}) {
      dir.Write(std::string("Sounds/") + name + ".wav",
                bass_test::MakeWav(bass_test::WavFormat::Pcm16, 8000, 1, {1, static_cast<int16_t>(name[0])}));
    }
    windowsBefore = standin::win32::LiveWindowCount();
    service = std::make_unique<CFriendService>();
    SetMe(kMe, "login-key", "我自己");
  }

  void TearDown() override {
    service.reset();
    EXPECT_EQ(CFriendService::getSingletonPtr(), nullptr);
    EXPECT_EQ(CFriendWindowManager::getSingletonPtr(), nullptr);
    EXPECT_EQ(standin::win32::LiveWindowCount(), windowsBefore) << standin::win32::DumpWindowTree();
    SetMe(0, "", "");
    CSkinImageManager::getSingleton().Clear();
    HostTest::TearDown();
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

  size_t windowsBefore = 0;
  std::unique_ptr<CFriendService> service;
};

}  // namespace friends_test

// Fuzz target: records from the friend server, as the socket service hands
// them over, through the friend service's dispatcher and record handlers
// into the contact manager and its file, the window manager with the
// friend list, chat and request windows, and the chat history. The first
// byte sets the options the handlers obey; the rest is the stream of
// framed records.
//
// One service, with its host window and profile folder, serves the whole
// run; each input starts from no contacts, no files and only the hidden
// list window. After each record:
// - every contact the manager holds is shown once, in the tab of its group,
//   under its name and with its online state, and no user has two items;
// - every chat line and offline message from a user not on the blacklist
//   opened or kept that user's chat window and was stored at the end of
//   that user's history, as the store gives text back; a blacklisted
//   sender's lines left no trace.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FriendDispatch.h"
#include "Palnest/FriendChatDlg.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendMainDlg.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/FriendWindowManager.h"
#include "Tessmark/StringUtility.h"
#include "fuzz_check.h"
#include "history_text.h"
#include "record_frames.h"
#include "standin/gdi.h"
#include "standin/hall.h"
#include "standin/user32.h"
#include "testing/temp_dir.h"

namespace {

using fuzz_history::Stored;

constexpr uint32_t kMe = 12345;
// Records taken from one input: a session's worth. Each chat line costs
// windows and history transactions.
constexpr size_t kMostRecords = 64;

// The profile folder on a memory file system where the machine has one:
// every history line is a committed SQLite transaction. It goes when the
// process ends.
hall::testing::TempDir& ProfileRoot() {
  static const std::unique_ptr<hall::testing::TempDir> dir = fuzz_history::MemoryTempDir();
  return *dir;
}

struct Host {
  Host() {
    // Text is drawn in the cell face: nothing reaches the system's fonts.
    standin::gdi::UseCellFaceForAll(true);
    standin::hall::SetWorkingDirectory(ProfileRoot().WinPath());
    if (!window.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 100, 100, 800, 600, nullptr,
                         nullptr)) {
      std::abort();
    }
    app.m_pMainWnd = &window;
    tagUserData me{};
    me.userID = kMe;
    std::snprintf(me.nickName, sizeof me.nickName, "%s", "me-self");
    service.SetMe(me, "key");
  }
  CWinApp app{"host"};
  CWnd window;
  CFriendService service;
};

// The lines a record carries for chat windows: sender and text, in order.
struct Lines {
  std::vector<std::pair<uint32_t, std::string>> lines;
  bool OnNetChatMessage(const CMD_FS_Chat_Ack* r) {
    lines.emplace_back(r->fromUserID, r->text);
    return true;
  }
  bool OnNetOfflineMassageNoty(const CMD_FS_OfflineMessage_Noty* r) {
    for (const OfflineMessageEntry& m : r->messages) lines.emplace_back(m.fromUserID, m.text);
    return true;
  }
  bool OnNetGetFriendList(const CMD_FS_GetFriendList_Ack*) { return true; }
  bool OnNetGetOnlineList(const CMD_FS_GetOnlineList_Ack*) { return true; }
  bool OnNetAddContacterSuccess(const CMD_FS_AddFriend_Ack*) { return true; }
  bool OnNetAddContacterFailed(const CMD_FS_AddFriend_NAck*) { return true; }
  bool OnNetAddContacterReqNoty(const CMD_FS_Confirm_AddFriend_Req_Noty*) { return true; }
  bool OnNetAddContacterConfirmAck(const CMD_FS_Confirm_AddFriend_Ack*) { return true; }
  bool OnNetDelFriend(const CMD_FS_DelFriend_Ack*) { return true; }
  bool OnNetLoginFailed(const CMD_FS_Login_NAck*) { return true; }
  bool OnNetUpdateState(const CMD_FS_UpdateUserState_Noty*) { return true; }
  bool OnNetShakeWindowNoty(const CMD_FS_ShakeWindow_Noty*) { return true; }
};

// Delivers what the records posted, painting aside: the windows' pictures
// are not what this target looks at, and drawing them would be most of its
// cost.
void DeliverPosted() {
  MSG m;
  for (int i = 0; i < 10000; ++i) {
    if (!::PeekMessageA(&m, nullptr, 0, WM_PAINT - 1, PM_REMOVE) &&
        !::PeekMessageA(&m, nullptr, WM_PAINT + 1, 0xFFFFFFFF, PM_REMOVE)) {
      return;
    }
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
}

CFriendContactManager& Contacts() { return CFriendContactManager::getSingleton(); }
CFriendWindowManager& Windows() { return CFriendWindowManager::getSingleton(); }
CFriendChatHistoryManager& History() { return CFriendChatHistoryManager::getSingleton(); }

// A fresh start: no windows but the hidden list, no contacts, no files, no
// boxes; the options from the input (sounds off: the player would keep
// every sound it was asked for). The list window is made again only when
// the last input left windows of users beside it (making it is most of the
// cost of an input); otherwise it only forgets its items.
void Reset(uint8_t options) {
  static size_t listOnly = 0;  // live windows with the list and nothing else
  Contacts().Clear();
  if (standin::win32::LiveWindowCount() != listOnly) {
    Windows().DestroyAllWindows();
    Windows().EnsureMainWindow();
    listOnly = standin::win32::LiveWindowCount();
  }
  Contacts().NotifyAll();
  std::error_code ec;
  std::filesystem::remove_all(ProfileRoot().File("Profile"), ec);
  standin::hall::ClearMessageBoxes();
  FriendOptionRecord& o = CFriendOptionManager::getSingleton().GetOptions();
  o.RefuseAddFriend = options & 1;
  o.RefuseOnlineTips = (options >> 1) & 1;
  o.SentCloseWindow = (options >> 2) & 1;
  o.SendHotKey = (options >> 3) & 1;
  o.OpenFriendSound = 0;
}

void CheckList() {
  CSkinOutBarCtrlEx& tabs = Windows().GetMainWindow()->GetTabList();
  struct Shown {
    int tab;
    std::string text;
    bool offline;
  };
  std::map<uint32_t, Shown> shown;
  for (int tab : {CFriendMainDlg::TabFriends, CFriendMainDlg::TabStrangers, CFriendMainDlg::TabBlacklist}) {
    for (int i = 0; i < tabs.GetItemCount(tab); ++i) {
      const auto id = static_cast<uint32_t>(tabs.GetItemUserData(tab, i));
      FUZZ_CHECK(shown.count(id) == 0);
      shown[id] = Shown{tab, std::string(tabs.GetItemText(tab, i)), tabs.IsItemOffline(tab, i) != FALSE};
    }
  }
  for (const auto& contact : Contacts().GetContacts()) {
    auto it = shown.find(contact->userID);
    FUZZ_CHECK(it != shown.end());
    const int tab = contact->groupID == GroupFriends      ? CFriendMainDlg::TabFriends
                    : contact->groupID == GroupStrangers  ? CFriendMainDlg::TabStrangers
                                                          : CFriendMainDlg::TabBlacklist;
    FUZZ_CHECK(it->second.tab == tab);
    FUZZ_CHECK(it->second.text == (contact->noteName.empty() ? contact->nickName : contact->noteName));
    FUZZ_CHECK(it->second.offline == ((contact->state & StateOnline) == 0));
  }
}

void Record(CFriendService& service, const CMD_Command& command, std::string_view body) {
  Lines incoming;
  bool loggedIn = false;
  const void* data = body.empty() ? nullptr : body.data();
  DispatchFriendRecord(incoming, loggedIn, command, data, static_cast<WORD>(body.size()));
  // What each sender's history held, and the lines that must end it.
  std::map<uint32_t, int32_t> before;
  std::map<uint32_t, std::vector<std::string>> expected;
  for (const auto& [sender, text] : incoming.lines) {
    if (!before.count(sender)) before[sender] = History().GetMessageCount(sender);
    if (!Contacts().IsBlacklisted(sender)) expected[sender].push_back(text);
  }

  std::string copy(body);
  service.OnSocketRead(command, copy.empty() ? nullptr : copy.data(), static_cast<WORD>(copy.size()));
  DeliverPosted();

  const std::string me = Stored(GetOwnUser().user.nickName);
  for (const auto& [sender, count] : before) {
    const auto& texts = expected[sender];
    const int32_t now = History().GetMessageCount(sender);
    FUZZ_CHECK(now == count + static_cast<int32_t>(texts.size()));
    if (texts.empty()) continue;
    CFriendChatDlg* chat = Windows().FindChatWindow(sender);
    FUZZ_CHECK(chat != nullptr && chat->IsWindowVisible());
    const ChatHistoryList& tail = History().LoadPage(sender, static_cast<int32_t>(texts.size()), count);
    FUZZ_CHECK(tail.size() == texts.size());
    const std::string from = Stored(Contacts().GetNickName(sender));
    for (size_t i = 0; i < texts.size(); ++i) {
      FUZZ_CHECK(tail[i].Message == Stored(texts[i]));
      FUZZ_CHECK(tail[i].From == from);
      FUZZ_CHECK(tail[i].To == me);
    }
  }
  CheckList();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host* host = new Host;  // kept until the process ends
  if (size == 0) return 0;
  Reset(data[0]);
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t records = 0;
  hall_records::SplitRecordFrames(stream, [&](const CMD_Command& command, std::string_view body) {
    if (++records <= kMostRecords) Record(host->service, command, body);
  });
  return 0;
}

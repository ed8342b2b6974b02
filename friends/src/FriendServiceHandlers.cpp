// What each received record does.

#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/FriendWindowManager.h"

namespace {

const char kFriendAdded[] = "成功加好友: ID[%u] 昵称[%s]";
const char kAddFailed[] = "加入好友[%u]失败！";
const char kRequestAccepted[] = "对方同意加为好友请求！";
const char kRequestRefused[] = "对方拒绝加为好友！";
const char kMovedToStrangers[] = "拖入陌生人成功！";
const char kMovedToBlacklist[] = "拉黑成功！";
const char kLoginRefused[] = "好友登陆失败！";
const char kCameOnline[] = "%s 上线了！";
const char kWentOffline[] = "%s 下线了！";

// Flags for the boxes that report a failed add or a refused login; the host's ShowErrorInfo passes
// the same value as a literal.
constexpr unsigned kErrorFlags = 0x400;

CFriendContactManager& Contacts() { return CFriendContactManager::getSingleton(); }
CFriendWindowManager& Windows() { return CFriendWindowManager::getSingleton(); }
// A read-only view of the saved options, which the add-request and online-tip handlers consult on
// every record.
const FriendOptionRecord& Options() { return CFriendOptionManager::getSingleton().GetOptions(); }

// The group a delete acknowledgement moves the user into, 0 for none.
uint32_t TargetGroup(uint8_t operation) {
  // Any other operation gives 0, so OnNetDelFriend skips its echo check for it.
  switch (operation) {
    case DeleteFriendToStrangers: return GroupStrangers;
    case DeleteFriendToBlacklist: return GroupBlacklist;
    default: return 0;
  }
}

}  // namespace

// Non-friends are reloaded first, then every friend entry is added, and only then is the list
// committed with the record's count and version, so the commit sees the complete set.
bool CFriendService::OnNetGetFriendList(const CMD_FS_GetFriendList_Ack* record) {
  CFriendContactManager& contacts = Contacts();
  contacts.ReloadNonFriends(true);
  contacts.AddFriendEntries(record->friends);
  contacts.CommitFriendList(record->friendCount, record->version);
  return true;
}

bool CFriendService::OnNetGetOnlineList(const CMD_FS_GetOnlineList_Ack* record) {
  // Contacts are reloaded before the states are applied, so the states land on the fresh records
  // and the reload cannot wipe them.
  Contacts().ReloadAll();
  Contacts().ApplyOnlineList(record->states);
  return true;
}

bool CFriendService::OnNetAddContacterSuccess(const CMD_FS_AddFriend_Ack* record) {
  // The entry is stored before the refresh, which redraws only while the list window is visible;
  // the popup shows nothing before the list window exists.
  Contacts().AddFriendEntry(record->entry);
  Windows().RefreshMainWindow();
  CString text;
  text.Format(kFriendAdded, record->entry.userID, record->entry.nickName.c_str());
  Windows().Popup(static_cast<const char*>(text));
  return true;
}

bool CFriendService::OnNetAddContacterFailed(const CMD_FS_AddFriend_NAck* record) {
  CString text;
  text.Format(kAddFailed, record->userID);
  // The last argument is 0 here, where the other boxes in these handlers pass 5.
  ShowBox(text, kErrorFlags, 0);
  return true;
}

bool CFriendService::OnNetAddContacterReqNoty(const CMD_FS_Confirm_AddFriend_Req_Noty* record) {
  const FriendEntry& requester = record->entry;
  // A blacklisted requester, or RefuseAddFriend set to exactly 1, is refused at once under the
  // user's own ID, with no window and no sound.
  if (Contacts().IsBlacklisted(requester.userID) || Options().RefuseAddFriend == 1) {
    SendNetConfirmAddContacter(GetOwnUser().user.userID, requester.userID, false);
    return true;
  }
  // Otherwise the requester's confirm window is shown centred, topmost and brought forward; a
  // window that is already visible keeps its place but takes the new request.
  Windows().ShowAddConfirmWindow(requester.userID, requester.userName, requester.nickName, requester.gender,
                                 requester.showID, record->verifyText);
  PlayNotifySound();
  return true;
}

// The request record needs no handling and is reported as handled.
bool CFriendService::OnNetAddContacterConfirmReq(const CMD_FS_Confirm_AddFriend_Req*) { return true; }

bool CFriendService::OnNetAddContacterConfirmAck(const CMD_FS_Confirm_AddFriend_Ack* record) {
  // Any nonzero accepted value counts as acceptance.
  Windows().Popup(record->accepted != 0 ? kRequestAccepted : kRequestRefused);
  return true;
}

bool CFriendService::OnNetDelFriend(const CMD_FS_DelFriend_Ack* record) {
  CFriendContactManager& contacts = Contacts();
  const uint32_t target = TargetGroup(record->operation);
  // The echo of a move made here already (AddBlack) has nothing left to do.
  const ContactRecord* contact = contacts.FindContact(record->userID);
  // Example: a blacklist acknowledgement for a user whom AddBlack already moved into
  // GroupBlacklist returns here, so no second box and no count update follow.
  if (target != 0 && contact != nullptr && contact->groupID == target) return true;
  if (record->operation == DeleteFriendToStrangers) {
    // If the contact manager refuses the move, the handler ends without a box or a count update.
    if (!contacts.MoveToStrangers(record->userID)) return true;
    ShowBox(kMovedToStrangers, 0, 5);
  } else if (record->operation == DeleteFriendToBlacklist) {
    if (!contacts.MoveToBlacklist(record->userID)) return true;
    ShowBox(kMovedToBlacklist, 0, 5);
  }
  // Operations that are neither move also reach this line, because neither branch runs for them.
  Windows().SetFriendCount(contacts.CountFriends(), contacts.CountOnlineFriends());
  return true;
}

bool CFriendService::OnNetLoginSuccess(const CMD_FS_Login_Ack*) {
  // Set only by this acknowledgement; OnNetLogout clears it.
  m_bLogined = true;
  return true;
}

bool CFriendService::OnNetLoginFailed(const CMD_FS_Login_NAck*) {
  // The failure is only reported, and m_bLogined is left as it was.
  ShowBox(kLoginRefused, kErrorFlags, 5);
  return true;
}

bool CFriendService::OnNetLogout(const CMD_FS_Logout_Ack*) {
  m_bLogined = false;
  return true;
}

bool CFriendService::OnNetChatMessage(const CMD_FS_Chat_Ack* record) {
  // A blacklisted sender's message is dropped whole: no window, no history line, no sound and no
  // state change.
  if (Contacts().IsBlacklisted(record->fromUserID)) return true;
  Windows().DeliverChatMessage(record->fromUserID, record->text);
  // Receiving a message marks the sender online.
  Contacts().SetState(record->fromUserID, StateOnline);
  PlayGotMessageSound();
  return true;
}

bool CFriendService::OnNetUpdateState(const CMD_FS_UpdateUserState_Noty* record) {
  CFriendContactManager& contacts = Contacts();
  // The state is stored whether or not tips are shown, and the list is refreshed below in both
  // cases.
  contacts.SetState(record->userID, record->state);
  if (!Options().RefuseOnlineTips) {
    const ContactRecord* contact = contacts.FindContact(record->userID);
    // An unknown user is named by an empty nick.
    const std::string nick = contact != nullptr ? contact->nickName : std::string();
    CString text;
    if (record->state == StateOnline) {
      text.Format(kCameOnline, nick.c_str());
      m_nNowLoginFriendUserID = record->userID;
      PlayOnlineSound();
    } else if (record->state == StateOffline) {
      text.Format(kWentOffline, nick.c_str());
      // Cleared when any user goes offline, whichever user it held.
      m_nNowLoginFriendUserID = 0;
      PlayOfflineSound();
    }
    Windows().Popup(static_cast<const char*>(text));
  }
  Windows().RefreshMainWindow();
  return true;
}

bool CFriendService::OnNetOfflineMassageNoty(const CMD_FS_OfflineMessage_Noty* record) {
  // Blacklisted senders are skipped there, one message at a time, and each remaining message opens
  // or raises its sender's chat window.
  Windows().DeliverOfflineMessages(record->messages);
  return true;
}

bool CFriendService::OnNetShakeWindowNoty(const CMD_FS_ShakeWindow_Noty* record) {
  // The sound plays before the chat window is opened or raised and then shaken.
  PlayShakeWindowSound();
  Windows().ShakeChatWindow(record->userID);
  return true;
}

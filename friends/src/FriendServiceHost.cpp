// The friend service's host-facing operations: the list window, friends
// and the blacklist, sounds, message boxes, and the window operations that
// the windows reach through the service.

#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/FriendWindowManager.h"
#include "Tessmark/FileUtility.h"
#include "Tessmark/MessageBox.h"

namespace {

// The caption of every box that ShowBox shows.
const char kCaption[] = "好友服务";
const char kAlreadyFriend[] = "对方已经是您的好友了...";
const char kAlreadyBlacklisted[] = "对方已经在您的黑名单中了...";

CFriendWindowManager& Windows() { return CFriendWindowManager::getSingleton(); }

}  // namespace

// With toggle set, a visible list window is hidden instead of shown.
void CFriendService::ShowMainWindow(bool toggle) { Windows().ShowMainWindow(toggle); }

void CFriendService::HideMainWindow() { Windows().HideMainWindow(); }

void CFriendService::DestoryAllWindow() { Windows().DestroyAllWindows(); }

// ---- Friends and the blacklist ------------------------------------------------------------

bool CFriendService::AddFriend(unsigned long userID, const std::string& nickName) {
  // Only a contact already in GroupFriends is refused; strangers, blacklisted users and unknown
  // users all get the request window.
  const ContactRecord* contact = CFriendContactManager::getSingleton().FindContact(static_cast<uint32_t>(userID));
  if (contact != nullptr && contact->groupID == GroupFriends) {
    ShowBox(kAlreadyFriend, 0, 5);
    return false;
  }
  // True means the request window was offered, not that the user became a friend.
  ShowAddContacterReqWindow(userID, CString(nickName.c_str()));
  return true;
}

bool CFriendService::AddBlack(unsigned long userID, unsigned long showID, char gender, bool online,
                              std::string userName, std::string nickName) {
  const auto id = static_cast<uint32_t>(userID);
  const ContactRecord* contact = CFriendContactManager::getSingleton().FindContact(id);
  // An unknown user counts as group 0 and falls through to the path below.
  const uint32_t group = contact != nullptr ? contact->groupID : 0;
  if (group == GroupBlacklist) {
    Windows().Popup(kAlreadyBlacklisted);
    return false;
  }
  // Users in these two groups go through MoveToBlacklist, which also tells the server.
  if (group == GroupFriends || group == GroupStrangers) return MoveToBlacklist(userID, group);
  // Listed in no group of the list, or not listed at all: blacklisted from
  // the values given.
  CFriendContactManager::getSingleton().AddOrUpdateContact(id, static_cast<uint32_t>(showID), false,
                                                           static_cast<uint8_t>(gender), userName, nickName,
                                                           GroupBlacklist);
  // No delete record is sent on this path; only the contact data and the list item change.
  Windows().AddBlackItem(id, static_cast<uint32_t>(showID), static_cast<uint8_t>(gender), online, nickName,
                         userName);
  return true;
}

// Any fromGroup other than GroupFriends is treated as the stranger list when the old item is
// removed.
bool CFriendService::MoveToBlacklist(unsigned long userID, uint32_t fromGroup) {
  CFriendContactManager& contacts = CFriendContactManager::getSingleton();
  const auto id = static_cast<uint32_t>(userID);
  // The old item goes first, so that the list never shows the user twice.
  if (fromGroup == GroupFriends) {
    Windows().RemoveFriendItem(id);
  } else {
    Windows().RemoveStrangerItem(id);
  }
  if (!contacts.MoveToBlacklist(id)) return false;
  const ContactRecord* contact = contacts.FindContact(id);
  // If the manager did not end up blacklisting the contact, no server record is sent and no item
  // is added, yet the call still returns true.
  if (contact == nullptr || contact->groupID != GroupBlacklist) return true;
  // The server's acknowledgement of this record comes back to OnNetDelFriend, which finds the user
  // already in GroupBlacklist and stops there.
  SendNetDelFriend(GetOwnUser().user.userID, id, DeleteFriendToBlacklist);
  Windows().AddBlackItem(contact->userID, contact->showID, contact->gender, contact->state == StateOnline,
                         contact->nickName, contact->userName);
  return true;
}

// ---- Sounds and message boxes -----------------------------------------------------------------

void CFriendService::PlayIfEnabled(const char* file) {
  CFriendOptionManager* options = CFriendOptionManager::getSingletonPtr();
  // Nothing plays before the option manager exists, or while friend sounds are off.
  if (options == nullptr || !options->GetOptions().OpenFriendSound) return;
  // The relative file name is appended directly to the working-directory string.
  m_MidiPlayer.PlaySoundFile((FileUtility::GetCurrentWorkingDirectory() + file).c_str());
}

void CFriendService::PlayOnlineSound() { PlayIfEnabled("Sounds/Online.wav"); }
void CFriendService::PlayOfflineSound() { PlayIfEnabled("Sounds/Offline.wav"); }
void CFriendService::PlayGotMessageSound() { PlayIfEnabled("Sounds/Msg.wav"); }
void CFriendService::PlayNotifySound() { PlayIfEnabled("Sounds/Notify.wav"); }
void CFriendService::PlayShakeWindowSound() { PlayIfEnabled("Sounds/Shake.wav"); }

void CFriendService::ShowBox(const char* text, unsigned int flags, int last) {
  // Every box is owned by the application's main window.
  CMessageBox::Show(AfxGetMainWnd(), text, kCaption, flags, last);
}

// Uses fixed flags and a last value of 5; ShowNomarlInfo differs only in passing 0 as its flags.
void CFriendService::ShowErrorInfo(const char* text) { ShowBox(text, 0x400, 5); }

void CFriendService::ShowNomarlInfo(const char* text) { ShowBox(text, 0, 5); }

// ---- Window operations ---------------------------------------------------------------------------

void CFriendService::ShowChatWindow(unsigned long userID, bool toggle) {
  // The unsigned long ID is narrowed to uint32_t here, as in the other window operations below.
  Windows().ShowChatWindow(static_cast<uint32_t>(userID), toggle);
}

void CFriendService::HideChatWindow(unsigned long userID) { Windows().HideChatWindow(static_cast<uint32_t>(userID)); }

// The nick arrives by value as a CString and is passed on to the request window.
void CFriendService::ShowAddContacterReqWindow(unsigned long userID, CString nickName) {
  Windows().ShowAddReqWindow(static_cast<uint32_t>(userID), nickName);
}

void CFriendService::HideAddContacterReqWindow(unsigned long userID) {
  Windows().HideAddReqWindow(static_cast<uint32_t>(userID));
}

void CFriendService::ShowAddContacterConfirmWindow(unsigned long userID, const std::string& userName,
                                                   const std::string& nickName, unsigned char gender,
                                                   unsigned long showID, const std::string& verifyText) {
  Windows().ShowAddConfirmWindow(static_cast<uint32_t>(userID), userName, nickName, gender,
                                 static_cast<uint32_t>(showID), verifyText);
}

void CFriendService::HideAddContacterConfirmWindow(unsigned long userID) {
  Windows().HideAddConfirmWindow(static_cast<uint32_t>(userID));
}

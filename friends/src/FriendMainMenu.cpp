// The friend list's context menu and its commands. A command works on the
// contact of the last menu, looked up by id each time: the menu and any
// window a command opens run message loops during which the contact may go.

#include <iterator>

#include "Dressel/SkinControlUtility.h"
#include "Dressel/SkinMenu.h"
#include "FriendMenu.h"
#include "FriendWindowSteps.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendEditNoteNameDlg.h"
#include "Palnest/FriendMainDlg.h"
#include "Palnest/FriendService.h"
#include "Palnest/FriendWindowManager.h"
#include "Palnest/UserData.h"
#include "Tessmark/MessageBox.h"

namespace {

// Caption of every box that ShowBox shows.
const char kCaption[] = "好友服务";
const char kNotOpenYet[] = "该功能暂未开放！";
const char kHistoryDeleted[] = "已经成功删除聊天记录！";
const char kNotInList[] = "列表中没有这个用户...";

// Message box flags and last values (Tessmark's).
constexpr unsigned kBoxPlain = 0, kBoxWarning = 0x400, kBoxInformation = 0x1000;
// Passed as ShowBox's last argument: kBoxShort for the not-open notice, kBoxLong for the
// history-deleted notice, kBoxStays for the not-in-list warnings.
constexpr int kBoxShort = 5, kBoxLong = 10, kBoxStays = 0;

// Besides separators, the menu header is also an entry: id 0 with the contact's name as text,
// which RunMenuCommand matches to no command.
struct MenuEntry {
  UINT id;           // 0 with a null text: a separator
  const char* text;
};

// After the header, for every tab.
constexpr MenuEntry kCommonItems[] = {
    {CFriendMainDlg::MenuChat, "发送消息"},
    {0, nullptr},
    {CFriendMainDlg::MenuInviteGame, "邀请游戏"},
    {CFriendMainDlg::MenuDetails, "查看好友资料"},
    {CFriendMainDlg::MenuOnlineTips, "上下线提示"},
    {CFriendMainDlg::MenuNoteName, "修改备注姓名"},
    {0, nullptr},
    {CFriendMainDlg::MenuHistory, "查看聊天记录"},
    {CFriendMainDlg::MenuDeleteHistory, "删除聊天记录"},
    {0, nullptr},
};

// Last, by tab.
constexpr MenuEntry kTabItems[][2] = {
    {{CFriendMainDlg::MenuDeleteFriend, "删除好友"}, {CFriendMainDlg::MenuBlacklist, "扔进黑名单"}},
    {{CFriendMainDlg::MenuAddFriend, "加为好友"}, {CFriendMainDlg::MenuBlacklist, "扔进黑名单"}},
    {{CFriendMainDlg::MenuAddFriend, "加为好友"}, {CFriendMainDlg::MenuUnblacklist, "从黑名单中删除"}},
};

// A null text makes a separator; any other entry becomes an owner-drawn text item drawn in the
// friend menu's text colour.
void Append(CSkinMenu& menu, const MenuEntry& entry) {
  if (entry.text == nullptr) {
    menu.AppendSeparator();
  } else {
    menu.AppendODMenu(MF_STRING, new CSkinMenuText(entry.id, entry.text, friends::kFriendMenuText, nullptr));
  }
}

CFriendContactManager& Contacts() { return CFriendContactManager::getSingleton(); }
CFriendService& Service() { return CFriendService::getSingleton(); }
// The signed-in user's id, sent as the first field of delete-friend requests.
uint32_t Me() { return GetOwnUser().user.userID; }

}  // namespace

// Every box of the friend list goes through here, so all of them carry kCaption.
void CFriendMainDlg::ShowBox(CWnd* parent, const char* text, unsigned int flags, int last) {
  CMessageBox::Show(parent, text, kCaption, flags, last);
}

// ---- The menu ---------------------------------------------------------------------------

void CFriendMainDlg::ShowContextMenu(int index) {
  const int tab = m_TabList.GetCurrentTabIndex();
  // kTabItems has three rows, so only tabs 0 to 2 get a menu; any other tab returns before the
  // selection changes.
  if (tab < 0 || tab >= static_cast<int>(std::size(kTabItems))) return;
  // Stored before the menu opens, because each command runs later from OnCommand and reads only
  // this id.
  m_nSelectedUserID = static_cast<uint32_t>(m_TabList.GetItemUserData(tab, index));
  const ContactRecord* contact = Contacts().FindContact(m_nSelectedUserID);
  // Falls back to the list item's text when the contact record is no longer there.
  const std::string header = contact != nullptr ? contact->nickName : std::string(m_TabList.GetItemText(tab, index));

  CSkinMenu menu;
  // If creation fails the selection has already moved to this item, but no menu is shown.
  if (!menu.CreatePopupMenu()) return;
  friends::DressFriendMenu(menu);
  Append(menu, MenuEntry{0, header.c_str()});
  for (const MenuEntry& entry : kCommonItems) Append(menu, entry);
  // The tab picks the last two items: for example, tab 2 ends with add friend and remove from
  // blacklist.
  for (const MenuEntry& entry : kTabItems[tab]) Append(menu, entry);

  // The choice comes back as a command, after the menu is gone.
  POINT at{};
  ::GetCursorPos(&at);
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
  // The choice has already been handled by now, so the popup can be destroyed as soon as tracking
  // returns.
  menu.DestroyMenu();
  // Repaints the dialog at once where the popup covered it.
  Invalidate();
  UpdateWindow();
}

// Controls send a nonzero lParam and accelerators send code 1, so only menu choices reach
// RunMenuCommand.
BOOL CFriendMainDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A menu's command: no control, code 0.
  if (lParam == 0 && HIWORD(wParam) == 0) RunMenuCommand(LOWORD(wParam));
  // The base handler still runs for every command, whether or not a menu command matched.
  return CRgnDialog::OnCommand(wParam, lParam);
}

// Linear search of a fixed table. It returns true after the first match; ids not in the table,
// such as MenuOnlineTips or the header's 0, return false and do nothing.
bool CFriendMainDlg::RunMenuCommand(UINT id) {
  static constexpr struct {
    UINT id;
    void (CFriendMainDlg::*run)();
  } kCommands[] = {
      {MenuChat, &CFriendMainDlg::OnMenuChat},
      {MenuInviteGame, &CFriendMainDlg::OnMenuInviteGame},
      {MenuDetails, &CFriendMainDlg::OnMenuDetails},
      {MenuNoteName, &CFriendMainDlg::OnMenuNoteName},
      {MenuHistory, &CFriendMainDlg::OnMenuHistory},
      {MenuDeleteHistory, &CFriendMainDlg::OnMenuDeleteHistory},
      {MenuDeleteFriend, &CFriendMainDlg::OnMenuDeleteFriend},
      {MenuBlacklist, &CFriendMainDlg::OnMenuBlacklist},
      {MenuAddFriend, &CFriendMainDlg::OnMenuAddFriend},
      {MenuUnblacklist, &CFriendMainDlg::OnMenuUnblacklist},
  };
  // "上下线提示" (MenuOnlineTips) does nothing.
  for (const auto& command : kCommands) {
    if (command.id != id) continue;
    (this->*command.run)();
    return true;
  }
  return false;
}

// ---- Commands ------------------------------------------------------------------------------

void CFriendMainDlg::OnMenuChat() {
  // No chat from the blacklist tab, and none once the contact has gone from the manager.
  if (m_TabList.GetCurrentTabIndex() == TabBlacklist) return;
  if (Contacts().FindContact(m_nSelectedUserID) != nullptr) Service().ShowChatWindow(m_nSelectedUserID, false);
}

void CFriendMainDlg::OnMenuInviteGame() { ShowBox(this, kNotOpenYet, kBoxInformation, kBoxShort); }

// Does nothing when the contact has gone or there is no details dialog.
void CFriendMainDlg::OnMenuDetails() {
  const ContactRecord* contact = Contacts().FindContact(m_nSelectedUserID);
  if (contact != nullptr && m_pDetailsDlg) friends::ShowUserDetails(*m_pDetailsDlg, contact->userID);
}

void CFriendMainDlg::OnMenuNoteName() {
  // Copied because DoModal below runs a message loop in which another menu can change
  // m_nSelectedUserID.
  const uint32_t id = m_nSelectedUserID;
  const ContactRecord* contact = Contacts().FindContact(id);
  if (contact == nullptr) return;
  // The record found above is not touched after DoModal. It is looked up again by id, since it may
  // have been removed while the dialog was open.
  CFriendEditNoteNameDlg dialog(nullptr);
  dialog.SetNoteName(contact->noteName);
  if (dialog.DoModal() == IDOK) {
    // Saving refreshes the item through the observer.
    if (ContactRecord* still = Contacts().FindContact(id)) {
      still->noteName = dialog.GetNoteName();
      Contacts().SaveContact(still);
    }
  }
  // Raises the friend list again once the modal dialog closes.
  SkinControlUtility::BringWindowToTop(this);
}

// Opens the viewer for the selected id without checking that the contact still exists.
void CFriendMainDlg::OnMenuHistory() { CFriendWindowManager::getSingleton().ShowHistoryViewer(m_nSelectedUserID); }

void CFriendMainDlg::OnMenuDeleteHistory() {
  // The delete's result is not checked, so the success box always follows.
  CFriendChatHistoryManager::getSingleton().DeleteHistory(m_nSelectedUserID, true);
  ShowBox(this, kHistoryDeleted, kBoxPlain, kBoxLong);
}

void CFriendMainDlg::OnMenuDeleteFriend() {
  // Only sends the request; nothing in the local list changes here.
  if (m_TabList.GetCurrentTabIndex() != TabFriends) return;
  Service().SendNetDelFriend(Me(), m_nSelectedUserID, DeleteFriendToStrangers);
}

void CFriendMainDlg::OnMenuBlacklist() {
  // From the friends tab the server is asked to move the friend to the blacklist. A stranger is
  // moved locally. On the blacklist tab nothing happens.
  switch (m_TabList.GetCurrentTabIndex()) {
    case TabFriends:
      Service().SendNetDelFriend(Me(), m_nSelectedUserID, DeleteFriendToBlacklist);
      break;
    case TabStrangers:
      Contacts().MoveToBlacklist(m_nSelectedUserID);
      break;
    default:
      break;
  }
}

void CFriendMainDlg::OnMenuAddFriend() {
  // From the strangers or blacklist tab only; a contact that is already a friend is left alone.
  if (m_TabList.GetCurrentTabIndex() == TabFriends) return;
  const ContactRecord* contact = Contacts().FindContact(m_nSelectedUserID);
  if (contact == nullptr) {
    ShowBox(this, kNotInList, kBoxWarning, kBoxStays);
    return;
  }
  // Copied so the name does not depend on the record, which may go while AddFriend runs.
  const std::string nickName = contact->nickName;
  Service().AddFriend(m_nSelectedUserID, nickName);
}

void CFriendMainDlg::OnMenuUnblacklist() {
  // Copied so both removals below act on the same id.
  const uint32_t id = m_nSelectedUserID;
  if (Contacts().FindContact(id) == nullptr) {
    ShowBox(this, kNotInList, kBoxWarning, kBoxStays);
    return;
  }
  // Only the list in memory: nothing goes to the server.
  RemoveAllItemsOf(id);
  Contacts().RemoveContact(id);
}

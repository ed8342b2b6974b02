// The friend list window: its skin and layout, the tabs and their items, the
// observer view and the events of the tab list. The context menu and its
// commands are in FriendMainMenu.cpp.

#include "Palnest/FriendMainDlg.h"

#include <cstdio>

#include "Dressel/SkinControlUtility.h"
#include "FriendResources.h"
#include "FriendWindowParts.h"
#include "FriendWindowSteps.h"
#include "Palnest/CustomFace.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/FriendSystemOptionDlg.h"
#include "Tessmark/BrowserDialog.h"

namespace {

const char kTitle[] = "游戏好友";
const char kFriendsTab[] = "我的好友(%u/%u)";
const char kRemoved[] = "从列表中删除[%s]成功！";
const char kTabImage[] = "data\\Friend\\main_btn_tab.png";
const char* const kTabTexts[] = {"我的好友(0/0)", "陌生人", "黑名单"};
const char* const kBorder[] = {
    "data\\Friend\\main_bk_top_left.png",    "data\\Friend\\main_bk_top_mid.png",
    "data\\Friend\\main_bk_top_right.png",   "data\\Friend\\main_bk_middle_left.png",
    "data\\Friend\\main_bk_client.png",      "data\\Friend\\main_bk_middle_right.png",
    "data\\Friend\\main_bk_bottom_left.png", "data\\Friend\\main_bk_bottom_mid.png",
    "data\\Friend\\main_bk_bottom_right.png"};
const char kCloseImage[] = "data\\Friend\\main_btn_close.png";
const char kOptionImage[] = "data\\Friend\\main_btn_option.png";

constexpr COLORREF kBackground = 0xFFFFED;
// Clip siblings and children, system menu, minimize and maximize boxes,
// and 0x4.
constexpr DWORD kStyle = 0x060B0004;
constexpr int kWidth = 150, kHeight = 620;
// Layout, in pixels from the client area's top left (x from its right for
// the buttons).
constexpr int kCloseFromRight = 25, kOptionFromRight = 45, kButtonTop = 6, kButtonSize = 15;
const RECT kTabListPlace = {1, 23, 1 + 148, 23 + 585};
constexpr int kTabs = 3;

// A set note name wins over the nickname. For example, nickName "a" with noteName "b" shows "b",
// and an empty note name shows "a".
std::string DisplayText(const ContactRecord& c) { return c.noteName.empty() ? c.nickName : c.noteName; }

}  // namespace

BEGIN_MESSAGE_MAP(CFriendMainDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_BN_CLICKED(friends::IDC_MAIN_CLOSE, OnCancel)
  ON_BN_CLICKED(friends::IDC_MAIN_OPTION, OnOptions)
  ON_MESSAGE(CSkinOutBarCtrlEx::kNotifyMessage, OnTabListEvent)
  ON_MESSAGE(WM_USER + 123, OnNoticeClicked)
  ON_MESSAGE(kRemovedNoticeMessage, OnRemovedNotice)
END_MESSAGE_MAP()

CFriendMainDlg::CFriendMainDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_MAIN, pParent) {}

CFriendMainDlg::~CFriendMainDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

void CFriendMainDlg::DoDataExchange(CDataExchange* pDX) {
  CRgnDialog::DoDataExchange(pDX);
  DDX_Control(pDX, friends::IDC_MAIN_CLOSE, m_btnClose);
  DDX_Control(pDX, friends::IDC_MAIN_OPTION, m_btnOption);
}

BOOL CFriendMainDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  SetWindowText(kTitle);
  m_crBackground = kBackground;
  friends::SetWindowIcons(*this, friends::IDI_FRIEND);
  SetBorderImage(kBorder[0], kBorder[1], kBorder[2], kBorder[3], kBorder[4], kBorder[5], kBorder[6], kBorder[7],
                 kBorder[8], friends::kSkinTransparent);
  m_TabList.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0);
  // Tab list events come back to this window as kNotifyMessage and are handled by OnTabListEvent.
  m_TabList.m_pNotifyWnd = this;
  for (int i = 0; i < kTabs; ++i) m_TabList.InsertTabPannel(kTabTexts[i], i, kTabImage);
  m_TabList.SetSelTab(TabFriends);
  friends::LoadButtonSkin(m_btnClose, kCloseImage);
  m_btnClose.ShowWindow(SW_SHOW);
  friends::LoadButtonSkin(m_btnOption, kOptionImage);
  m_btnOption.ShowWindow(SW_SHOW);
  // Created only once, even if initialisation runs again.
  if (!m_pDetailsDlg) m_pDetailsDlg = friends::MakeDetailsWindow(this);
  // Drops the caption. The skinned close and option buttons stand in for it.
  ModifyStyle(WS_CAPTION, kStyle);
  friends::StandAlone(*this);
  MoveWindow(0, 0, kWidth, kHeight);
  return TRUE;
}

// Enter never closes the list.
void CFriendMainDlg::OnOK() {}

// Closing only hides the window, so its items and the details window live on.
void CFriendMainDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CFriendMainDlg::OnClose() { OnCancel(); }

// The buttons follow the right edge. With cx 150, close sits at x 125 and option at x 105, both 15
// px square at y 6, while the tab list keeps a fixed place.
void CFriendMainDlg::RectifyControl(int cx, int) {
  friends::PlaceControl(m_btnClose, CRect(CPoint(cx - kCloseFromRight, kButtonTop), CSize(kButtonSize, kButtonSize)));
  friends::PlaceControl(m_btnOption,
                        CRect(CPoint(cx - kOptionFromRight, kButtonTop), CSize(kButtonSize, kButtonSize)));
  friends::PlaceControl(m_TabList, kTabListPlace);
}

int CFriendMainDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  friends::DropOwner(*this);
  return result;
}

void CFriendMainDlg::OnDestroy() {
  CRgnDialog::OnDestroy();
  if (m_TabList.m_hWnd) m_TabList.DestroyWindow();
  if (m_pDetailsDlg && m_pDetailsDlg->m_hWnd) m_pDetailsDlg->DestroyWindow();
}

void CFriendMainDlg::OnOptions() {
  // Shown with no parent, and this window is brought back to the top afterwards.
  CFriendSystemOptionDlg options(nullptr);
  options.DoModal();
  SkinControlUtility::BringWindowToTop(this);
}

// ---- Items ----------------------------------------------------------------------------

bool CFriendMainDlg::InsertItem(int tab, int index, uint32_t userID, uint32_t showID, uint8_t gender, bool online,
                                const std::string& displayText, const std::string& userName) {
  // Nothing is inserted before the tab list exists, and callers get false.
  if (m_TabList.m_hWnd == nullptr) return false;
  // One item per user: a user inserted again replaces the item it had.
  RemoveAllItemsOf(userID);
  CxImage* picture = nullptr;
  CFriendService* service = CFriendService::getSingletonPtr();
  // Without a service or a face manager, the item gets a null picture.
  if (ICustomFace* faces = service ? service->GetCustomFaceManagerPtr() : nullptr) {
    picture = faces->GetFaceImage(userName.c_str(), userID, showID, gender);
  }
  char id[16];
  // The item's second text is the decimal id. 16 bytes hold any uint32_t, which has at most 10
  // digits.
  std::snprintf(id, sizeof id, "%u", userID);
  m_TabList.InsertItem(tab, index, displayText.c_str(), id, picture, !online, userID);
  return true;
}

bool CFriendMainDlg::InsertFriendItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online,
                                      std::string displayText, std::string userName) {
  // Online friends are inserted at index 0, and the others at -1 like every stranger and blacklist
  // item.
  return InsertItem(TabFriends, online ? 0 : -1, userID, showID, gender, online, displayText, userName);
}

bool CFriendMainDlg::InsertStrangerItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online,
                                        std::string displayText, std::string userName) {
  return InsertItem(TabStrangers, -1, userID, showID, gender, online, displayText, userName);
}

bool CFriendMainDlg::InsertBlackItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online,
                                     std::string displayText, std::string userName) {
  return InsertItem(TabBlacklist, -1, userID, showID, gender, online, displayText, userName);
}

void CFriendMainDlg::RemoveItems(int tab, uint32_t userID) {
  // Walks backwards, so a removal never shifts indexes still to be visited.
  for (int i = m_TabList.GetItemCount(tab) - 1; i >= 0; --i) {
    if (m_TabList.GetItemUserData(tab, i) == userID) m_TabList.RemoveItem(tab, i);
  }
}

void CFriendMainDlg::RemoveAllItemsOf(uint32_t userID) {
  for (int tab : {TabFriends, TabStrangers, TabBlacklist}) RemoveItems(tab, userID);
}

void CFriendMainDlg::RemoveFriendItem(uint32_t userID) { RemoveItems(TabFriends, userID); }
void CFriendMainDlg::RemoveStrangerItem(uint32_t userID) { RemoveItems(TabStrangers, userID); }
void CFriendMainDlg::RemoveBlackItem(uint32_t userID) { RemoveItems(TabBlacklist, userID); }

void CFriendMainDlg::UpdateFriendCount(uint32_t friends, uint32_t onlineFriends) {
  char text[64];
  // Written as online/total, so 3 of 12 online gives 我的好友(3/12).
  std::snprintf(text, sizeof text, kFriendsTab, onlineFriends, friends);
  m_TabList.SetTabText(TabFriends, text);
  if (m_TabList.m_hWnd) m_TabList.Invalidate(FALSE);
  if (m_hWnd) Invalidate(FALSE);
}

// ---- Observer view ---------------------------------------------------------------------

void CFriendMainDlg::OnClearAll() { m_TabList.RemoveAllItem(-1); }

void CFriendMainDlg::OnCounts(uint32_t friendCount, uint32_t onlineFriendCount) {
  UpdateFriendCount(friendCount, onlineFriendCount);
}

// Removing first and then inserting into the current group's tab moves the item when the group
// changes. A group outside the three leaves the user with no item.
void CFriendMainDlg::OnUpdateItem(ContactRecord* c) {
  if (c == nullptr) return;
  RemoveAllItemsOf(c->userID);
  // Online here is a bit test on state.
  const bool online = (c->state & StateOnline) != 0;
  switch (c->groupID) {
    case GroupFriends:
      InsertFriendItem(c->userID, c->showID, c->gender, online, DisplayText(*c), c->userName);
      break;
    case GroupStrangers:
      InsertStrangerItem(c->userID, c->showID, c->gender, online, DisplayText(*c), c->userName);
      break;
    case GroupBlacklist:
      InsertBlackItem(c->userID, c->showID, c->gender, online, DisplayText(*c), c->userName);
      break;
    default:
      break;
  }
}

// Adding and updating look the same to the window.
void CFriendMainDlg::OnAddItem(ContactRecord* contact) { OnUpdateItem(contact); }

void CFriendMainDlg::OnRemoveItem(ContactRecord* c) {
  if (c == nullptr) return;
  RemoveAllItemsOf(c->userID);
  // The contact manager is in the middle of the removal: the notice (a
  // message box with its own message loop) waits until it is over.
  m_RemovedNotices.push_back(c->nickName);
  // With no window, the name stays queued until a later posted message takes one entry.
  if (m_hWnd != nullptr) PostMessage(kRemovedNoticeMessage);
}

// Each message shows one queued name, oldest first, and a message with nothing queued does
// nothing.
LRESULT CFriendMainDlg::OnRemovedNotice(WPARAM, LPARAM) {
  if (m_RemovedNotices.empty()) return 0;
  const std::string nickName = std::move(m_RemovedNotices.front());
  m_RemovedNotices.pop_front();
  CString text;
  text.Format(kRemoved, nickName.c_str());
  ShowBox(this, text, 0x400, 5);
  return 0;
}

// ---- Events ------------------------------------------------------------------------------

LRESULT CFriendMainDlg::OnTabListEvent(WPARAM wParam, LPARAM lParam) {
  // lParam is the item index within the current tab, and indexes out of range are ignored.
  const int tab = m_TabList.GetCurrentTabIndex();
  if (lParam < 0 || lParam >= m_TabList.GetItemCount(tab)) return 0;
  const int index = static_cast<int>(lParam);
  switch (wParam) {
    case CSkinOutBarCtrlEx::ItemContextMenu:
      ShowContextMenu(index);
      break;
    case CSkinOutBarCtrlEx::ItemActivated:
      // Activating a blacklisted item opens no chat.
      if (tab != TabBlacklist) {
        const auto userID = static_cast<uint32_t>(m_TabList.GetItemUserData(tab, index));
        CFriendService::getSingleton().ShowChatWindow(userID, false);
      }
      break;
    default:
      break;
  }
  return 0;
}

// Returns 1 when there is no logged-in friend id or the chat window was opened. Returns -1 when
// that user is not in the contact list.
LRESULT CFriendMainDlg::OnNoticeClicked(WPARAM, LPARAM) {
  CFriendService* service = CFriendService::getSingletonPtr();
  const unsigned long id = service ? service->GetNowLoginFriendUserID() : 0;
  if (id == 0) return 1;
  if (CFriendContactManager::getSingleton().FindContact(static_cast<uint32_t>(id)) == nullptr) return -1;
  service->ShowChatWindow(id, false);
  return 1;
}

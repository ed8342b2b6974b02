#include "Palnest/FriendMainDlg.h"

#include <cstdio>

#include "FriendResources.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendService.h"
#include "Tessmark/MessageBox.h"

namespace {

const char kTitle[] = "游戏好友";
const char kFriendsTab[] = "我的好友(%u/%u)";
const char kRemoved[] = "从列表中删除[%s]成功！";
const char kCaption[] = "好友服务";
const char kTabImage[] = "data\\Friend\\main_btn_tab.png";
constexpr COLORREF kBackground = 0xFFFFED;
constexpr COLORREF kTransparent = 0xFF00FF;
constexpr int kWidth = 150, kHeight = 620;
const RECT kTabListPlace = {1, 23, 1 + 148, 23 + 585};

std::string DisplayText(const ContactRecord& c) { return c.noteName.empty() ? c.nickName : c.noteName; }

}  // namespace

BEGIN_MESSAGE_MAP(CFriendMainDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_BN_CLICKED(friends::IDC_MAIN_CLOSE, OnCancel)
  ON_MESSAGE(CSkinOutBarCtrlEx::kNotifyMessage, OnTabListEvent)
  ON_MESSAGE(WM_USER + 123, OnNoticeClicked)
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
  SetBorderImage("data\\Friend\\main_bk_top_left.png", "data\\Friend\\main_bk_top_mid.png",
                 "data\\Friend\\main_bk_top_right.png", "data\\Friend\\main_bk_middle_left.png",
                 "data\\Friend\\main_bk_client.png", "data\\Friend\\main_bk_middle_right.png",
                 "data\\Friend\\main_bk_bottom_left.png", "data\\Friend\\main_bk_bottom_mid.png",
                 "data\\Friend\\main_bk_bottom_right.png", kTransparent);
  m_TabList.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0);
  m_TabList.m_pNotifyWnd = this;
  const char* tabs[] = {"我的好友(0/0)", "陌生人", "黑名单"};
  for (int i = 0; i < 3; ++i) m_TabList.InsertTabPannel(tabs[i], i, kTabImage);
  m_TabList.SetSelTab(TabFriends);
  m_btnClose.LoadRgnImage("data\\Friend\\main_btn_close.png", kTransparent, 5);
  m_btnClose.ShowWindow(SW_SHOW);
  m_btnOption.LoadRgnImage("data\\Friend\\main_btn_option.png", kTransparent, 5);
  m_btnOption.ShowWindow(SW_SHOW);
  ModifyStyle(WS_CAPTION, 0x060B0004);
  ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW | WS_EX_TOPMOST);
  MoveWindow(0, 0, kWidth, kHeight);
  return TRUE;
}

void CFriendMainDlg::OnOK() {}

void CFriendMainDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CFriendMainDlg::OnClose() { OnCancel(); }

void CFriendMainDlg::RectifyControl(int cx, int) {
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (m_btnClose.m_hWnd) m_btnClose.SetWindowPos(nullptr, cx - 25, 6, 15, 15, kFlags);
  if (m_btnOption.m_hWnd) m_btnOption.SetWindowPos(nullptr, cx - 45, 6, 15, 15, kFlags);
  if (m_TabList.m_hWnd) {
    const CRect& r = kTabListPlace;
    m_TabList.SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), kFlags);
  }
}

int CFriendMainDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  // The list stands on its own beside the host: no owner.
  ::SetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT, 0);
  return result;
}

void CFriendMainDlg::OnDestroy() {
  CRgnDialog::OnDestroy();
  if (m_TabList.m_hWnd) m_TabList.DestroyWindow();
}

// ---- Items ----------------------------------------------------------------------------

bool CFriendMainDlg::InsertItem(int tab, int index, uint32_t userID, bool online, const std::string& displayText) {
  if (m_TabList.m_hWnd == nullptr) return false;
  char id[16];
  std::snprintf(id, sizeof id, "%u", userID);
  m_TabList.InsertItem(tab, index, displayText.c_str(), id, nullptr, !online, userID);
  return true;
}

bool CFriendMainDlg::InsertFriendItem(uint32_t userID, uint32_t, uint8_t, bool online, std::string displayText,
                                      std::string) {
  return InsertItem(TabFriends, online ? 0 : -1, userID, online, displayText);
}

bool CFriendMainDlg::InsertStrangerItem(uint32_t userID, uint32_t, uint8_t, bool online, std::string displayText,
                                        std::string) {
  return InsertItem(TabStrangers, -1, userID, online, displayText);
}

bool CFriendMainDlg::InsertBlackItem(uint32_t userID, uint32_t, uint8_t, bool online, std::string displayText,
                                     std::string) {
  return InsertItem(TabBlacklist, -1, userID, online, displayText);
}

void CFriendMainDlg::RemoveItems(int tab, uint32_t userID) {
  for (int i = m_TabList.GetItemCount(tab) - 1; i >= 0; --i) {
    if (m_TabList.GetItemUserData(tab, i) == userID) m_TabList.RemoveItem(tab, i);
  }
}

void CFriendMainDlg::RemoveFriendItem(uint32_t userID) { RemoveItems(TabFriends, userID); }
void CFriendMainDlg::RemoveStrangerItem(uint32_t userID) { RemoveItems(TabStrangers, userID); }
void CFriendMainDlg::RemoveBlackItem(uint32_t userID) { RemoveItems(TabBlacklist, userID); }

void CFriendMainDlg::UpdateFriendCount(uint32_t friends, uint32_t onlineFriends) {
  char text[64];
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

void CFriendMainDlg::OnUpdateItem(ContactRecord* c) {
  if (c == nullptr) return;
  for (int tab : {TabFriends, TabStrangers, TabBlacklist}) RemoveItems(tab, c->userID);
  const bool online = (c->state & 2) != 0;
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

void CFriendMainDlg::OnAddItem(ContactRecord* contact) { OnUpdateItem(contact); }

void CFriendMainDlg::OnRemoveItem(ContactRecord* c) {
  if (c == nullptr) return;
  for (int tab : {TabFriends, TabStrangers, TabBlacklist}) RemoveItems(tab, c->userID);
  CString text;
  text.Format(kRemoved, c->nickName.c_str());
  CMessageBox::Show(this, text, kCaption, 0x400, 5);
}

// ---- Events ------------------------------------------------------------------------------

LRESULT CFriendMainDlg::OnTabListEvent(WPARAM wParam, LPARAM lParam) {
  const int tab = m_TabList.GetCurrentTabIndex();
  const auto userID = static_cast<uint32_t>(m_TabList.GetItemUserData(tab, static_cast<int>(lParam)));
  if (wParam == CSkinOutBarCtrlEx::ItemActivated && tab != TabBlacklist && userID != 0) {
    CFriendService::getSingleton().ShowChatWindow(userID, false);
  }
  return 0;
}

LRESULT CFriendMainDlg::OnNoticeClicked(WPARAM, LPARAM) {
  CFriendService* service = CFriendService::getSingletonPtr();
  const unsigned long id = service ? service->GetNowLoginFriendUserID() : 0;
  if (id == 0) return 1;
  if (CFriendContactManager::getSingleton().FindContact(static_cast<uint32_t>(id)) == nullptr) return -1;
  service->ShowChatWindow(id, false);
  return 1;
}

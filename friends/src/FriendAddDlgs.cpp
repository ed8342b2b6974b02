// The two windows of the friend-request exchange.

#include "FriendResources.h"
#include "Palnest/FriendAddConfirmDlg.h"
#include "Palnest/FriendAddReqDlg.h"

namespace {

constexpr COLORREF kBackground = 0xFFF9F9;
constexpr COLORREF kTransparent = 0xFF00FF;

// Both windows: a skinned top band, no owner once created.
void InitRequestWindow(CRgnDialog& dialog, const char* title) {
  // Only the three top-band images are given; the other six pieces are null, and kTransparent is
  // passed as the last argument.
  dialog.m_crBackground = kBackground;
  dialog.SetWindowText(title);
  dialog.SetBorderImage("data\\Friend\\bk_top_left.png", "data\\Friend\\bk_top_mid.png",
                        "data\\Friend\\bk_top_right.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        kTransparent);
}

// Swaps the tool-window style for a taskbar button and the topmost bit, then clears the owner. The
// window then no longer hides when its former owner is minimized and is no longer held above it.
void DropOwner(CWnd& window) {
  window.ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW | WS_EX_TOPMOST);
  ::SetWindowLongPtrA(window.m_hWnd, GWLP_HWNDPARENT, 0);
}

}  // namespace

// ---- Add request -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFriendAddReqDlg, CRgnDialog)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CFriendAddReqDlg::CFriendAddReqDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_ADD_REQ, pParent) {}

// Destroys a window that is still open when the object is deleted.
CFriendAddReqDlg::~CFriendAddReqDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CFriendAddReqDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  InitRequestWindow(*this, "添加好友");
  return TRUE;
}

int CFriendAddReqDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  // Runs after the base OnCreate, so the window handle already exists.
  DropOwner(*this);
  return result;
}

// Stores the target and pushes members to the controls; nothing is read back from them.
void CFriendAddReqDlg::SetTarget(uint32_t userID, CString nickName) {
  SetWindowText(CString("您将加 ") + nickName + " 为好友...");
  m_nTargetUserID = userID;
  UpdateData(FALSE);
}

// Enter and the OK button send nothing and leave the window shown.
void CFriendAddReqDlg::OnOK() {}

// Cancel and Escape only hide the window; the object and its target stay.
void CFriendAddReqDlg::OnCancel() { ShowWindow(SW_HIDE); }

// ---- Add confirm ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFriendAddConfirmDlg, CRgnDialog)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CFriendAddConfirmDlg::CFriendAddConfirmDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_ADD_CONFIRM, pParent) {}

CFriendAddConfirmDlg::~CFriendAddConfirmDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CFriendAddConfirmDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  InitRequestWindow(*this, "验证好友");
  // Agree starts checked and block starts disabled; nothing in this class enables block again.
  CheckRadioButton(friends::IDC_CONFIRM_AGREE, friends::IDC_CONFIRM_REFUSE, friends::IDC_CONFIRM_AGREE);
  // GetDlgItem gives null when the template has no such control, and then nothing is disabled.
  if (CWnd* block = GetDlgItem(friends::IDC_CONFIRM_BLOCK)) block->EnableWindow(FALSE);
  return TRUE;
}

int CFriendAddConfirmDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  DropOwner(*this);
  return result;
}

void CFriendAddConfirmDlg::SetRequest(uint32_t userID, std::string userName, std::string nickName, uint8_t gender,
                                      uint32_t showID, std::string verifyText) {
  CString title;
  title.Format("%s 请求加您为好友！", nickName.c_str());
  SetWindowText(title);
  m_Requester.userID = userID;
  m_Requester.userName = std::move(userName);
  m_Requester.nickName = std::move(nickName);
  m_Requester.gender = gender;
  m_Requester.showID = showID;
  m_Requester.online = true;
  m_strVerifyText = std::move(verifyText);
  // Set after the title and data. The verification text goes to the edit directly, without
  // UpdateData.
  m_nRequesterUserID = userID;
  SetDlgItemText(friends::IDC_CONFIRM_VERIFY, m_strVerifyText.c_str());
}

// OK sends no answer here.
void CFriendAddConfirmDlg::OnOK() {}

// Only hides; the stored request stays.
void CFriendAddConfirmDlg::OnCancel() { ShowWindow(SW_HIDE); }

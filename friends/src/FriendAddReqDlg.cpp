/*
 * Runs the window in which the user writes a verification text and asks to add the user set by
 * SetTarget. Confirming, by button or Enter, sends the text with the own user's ID and the target
 * through the friend service, then clears and hides the window. The cancel button also clears and
 * hides it. The close button and Escape only hide it, so the typed text is kept.
 */
#include "Palnest/FriendAddReqDlg.h"

#include "FriendResources.h"
#include "FriendWindowSteps.h"
#include "GbkText.h"
#include "Palnest/FriendService.h"
#include "Palnest/UserData.h"

namespace {

const char kTitle[] = "添加好友";
const char kPrompt[] = "请输入验证信息：";
const char kButtonImage[] = "data\\Friend\\btn_back.png";
const char kCloseImage[] = "data\\Friend\\option_btn_sysClose.png";
const char kConfirm[] = "确认";
const char kCancel[] = "取消";

}  // namespace

BEGIN_MESSAGE_MAP(CFriendAddReqDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_BN_CLICKED(friends::IDC_REQ_CONFIRM, OnConfirm)
  ON_BN_CLICKED(friends::IDC_REQ_CANCEL, OnCancelRequest)
  ON_BN_CLICKED(friends::IDC_REQ_CLOSE, OnCancel)
END_MESSAGE_MAP()

CFriendAddReqDlg::CFriendAddReqDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_ADD_REQ, pParent) {}

CFriendAddReqDlg::~CFriendAddReqDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

void CFriendAddReqDlg::DoDataExchange(CDataExchange* pDX) {
  CRgnDialog::DoDataExchange(pDX);
  DDX_Control(pDX, friends::IDC_REQ_VERIFY, m_editVerify);
  DDX_Text(pDX, friends::IDC_REQ_VERIFY, m_strVerifyText);
  DDX_Control(pDX, friends::IDC_REQ_PROMPT, m_labelPrompt);
  DDX_Control(pDX, friends::IDC_REQ_CONFIRM, m_btnConfirm);
  DDX_Control(pDX, friends::IDC_REQ_CANCEL, m_btnCancel);
  DDX_Control(pDX, friends::IDC_REQ_CLOSE, m_btnClose);
}

BOOL CFriendAddReqDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  friends::SkinRequestWindow(*this, kTitle);
  friends::LoadButtonSkin(m_btnClose, kCloseImage);
  // Until SetTarget runs, confirming sends 0 as the target.
  m_nTargetUserID = 0;
  friends::LoadButtonSkin(m_btnConfirm, kButtonImage, kConfirm);
  friends::LoadButtonSkin(m_btnCancel, kButtonImage, kCancel);
  m_labelPrompt.SetTransparent(TRUE);
  m_labelPrompt.SetText(kPrompt);
  // Applies to typing the same limit that OnConfirm applies.
  m_editVerify.LimitText(static_cast<int>(kMaxVerifyText));
  return TRUE;
}

int CFriendAddReqDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  friends::StandAlone(*this);
  friends::DropOwner(*this);
  return result;
}

void CFriendAddReqDlg::SetTarget(uint32_t userID, CString nickName) {
  SetWindowText(CString("您将加 ") + nickName + " 为好友...");
  m_nTargetUserID = userID;
  UpdateData(FALSE);
}

// Enter and the default button send the request just as the confirm button does.
void CFriendAddReqDlg::OnOK() { OnConfirm(); }

void CFriendAddReqDlg::OnConfirm() {
  UpdateData(TRUE);
  // The edit holds no more than the limit when typed into; text set by
  // other means is cut here, never inside a character.
  const std::string_view typed(m_strVerifyText.GetString(), static_cast<size_t>(m_strVerifyText.GetLength()));
  const std::string text(typed.substr(0, friends::WholeCharacters(typed, kMaxVerifyText)));
  CFriendService::getSingleton().SendNetAddContacter(GetOwnUser().user.userID, m_nTargetUserID, text);
  Finish();
}

void CFriendAddReqDlg::OnCancelRequest() { Finish(); }

// Empties the member and writes it to the edit before hiding, so the next showing starts blank.
void CFriendAddReqDlg::Finish() {
  m_strVerifyText.Empty();
  UpdateData(FALSE);
  ShowWindow(SW_HIDE);
}

// Unlike Finish, keeps the typed text for the next showing.
void CFriendAddReqDlg::OnCancel() { ShowWindow(SW_HIDE); }

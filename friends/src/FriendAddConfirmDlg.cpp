/*
 * Runs the window that answers another user's friend request. SetRequest fills it with the
 * requester's data and verification text. The user picks agree or refuse; when refusing, block can
 * also be ticked. OK sends the answer through the friend service, blocks the requester if asked,
 * and hides the window. m_nRequesterUserID marks a request still to be answered and is zeroed by
 * the reply. m_Requester keeps the requester's data after the reply, for blocking and for the
 * view-info page. Dismiss, cancel and the close button only hide the window.
 */
#include "Palnest/FriendAddConfirmDlg.h"

#include <algorithm>
#include <iterator>

#include "FriendResources.h"
#include "FriendWindowSteps.h"
#include "GbkText.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/UserData.h"
#include "Tessmark/BrowserDialog.h"

namespace {

const char kTitle[] = "验证好友";
const char kRequestTitle[] = "%s 请求加您为好友！";
const char kButtonImage[] = "data\\Friend\\btn_back.png";
const char kViewInfoImage[] = "data\\Friend\\addFriend_btn_view_userinfo.png";
const char kCloseImage[] = "data\\Common\\button\\btn_sys_close.png";
const char kAgree[] = "同意";
const char kRefuse[] = "拒绝";
constexpr COLORREF kWarningText = 0x0F0FBB;
// Layout, in pixels (the close button from the client area's right). The
// view-info button stands at the left of the OK button's row: 229 pixels
// down with the dialog font the layout was drawn for, wherever the
// template puts that row with the font of this system.
constexpr int kViewInfoLeft = 11, kViewInfoWidth = 53, kViewInfoHeight = 18;
// With a client width of 300, the close button spans 275 to 290, which leaves 10 pixels at the
// right.
constexpr int kCloseFromRight = 25, kCloseTop = 6, kCloseSize = 15;

// The controls that draw over the choice background, by id.
constexpr int kChoiceControls[] = {friends::IDC_CONFIRM_AGREE, friends::IDC_CONFIRM_REFUSE,
                                   friends::IDC_CONFIRM_BLOCK};

}  // namespace

BEGIN_MESSAGE_MAP(CFriendAddConfirmDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(friends::IDC_CONFIRM_OK, OnOK)
  ON_BN_CLICKED(friends::IDC_CONFIRM_DISMISS, OnDismiss)
  ON_BN_CLICKED(friends::IDC_CONFIRM_CLOSE, OnCancel)
  ON_BN_CLICKED(friends::IDC_CONFIRM_AGREE, OnChoice)
  ON_BN_CLICKED(friends::IDC_CONFIRM_REFUSE, OnChoice)
  ON_BN_CLICKED(friends::IDC_CONFIRM_VIEW_INFO, OnViewInfo)
END_MESSAGE_MAP()

CFriendAddConfirmDlg::CFriendAddConfirmDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_ADD_CONFIRM, pParent) {}

CFriendAddConfirmDlg::~CFriendAddConfirmDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

void CFriendAddConfirmDlg::DoDataExchange(CDataExchange* pDX) {
  CRgnDialog::DoDataExchange(pDX);
  DDX_Control(pDX, friends::IDC_CONFIRM_VERIFY, m_editVerify);
  DDX_Text(pDX, friends::IDC_CONFIRM_VERIFY, m_strVerifyText);
  DDX_Control(pDX, friends::IDC_CONFIRM_WARNING, m_labelWarning);
  DDX_Control(pDX, friends::IDC_CONFIRM_VIEW_INFO, m_btnViewInfo);
  DDX_Control(pDX, friends::IDC_CONFIRM_OK, m_btnOK);
  DDX_Control(pDX, friends::IDC_CONFIRM_DISMISS, m_btnDismiss);
  DDX_Control(pDX, friends::IDC_CONFIRM_CLOSE, m_btnClose);
  DDX_Control(pDX, friends::IDC_CONFIRM_BLOCK, m_checkBlock);
  DDX_Check(pDX, friends::IDC_CONFIRM_BLOCK, m_nBlock);
}

BOOL CFriendAddConfirmDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  friends::SkinRequestWindow(*this, kTitle);
  m_labelWarning.SetTextColor(kWarningText);
  m_labelWarning.SetTransparent(TRUE);
  friends::LoadButtonSkin(m_btnViewInfo, kViewInfoImage);
  friends::LoadButtonSkin(m_btnOK, kButtonImage, kAgree);
  friends::LoadButtonSkin(m_btnDismiss, kButtonImage, kRefuse);
  friends::LoadButtonSkin(m_btnClose, kCloseImage);
  m_btnClose.ShowWindow(SW_SHOW);
  PlaceOverHost();
  // Agree starts checked, so block starts disabled; OnChoice enables it only while refuse is
  // checked.
  CheckRadioButton(friends::IDC_CONFIRM_AGREE, friends::IDC_CONFIRM_REFUSE, friends::IDC_CONFIRM_AGREE);
  m_checkBlock.EnableWindow(FALSE);
  return TRUE;
}

// Centers over the host's main window, makes the window topmost without moving or sizing it, then
// centers it again with the default reference.
void CFriendAddConfirmDlg::PlaceOverHost() {
  CenterWindow(AfxGetMainWnd());
  SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  CenterWindow();
}

int CFriendAddConfirmDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  friends::StandAlone(*this);
  friends::DropOwner(*this);
  return result;
}

void CFriendAddConfirmDlg::RectifyControl(int cx, int) {
  // The view-info button takes the OK button's top, read in client coordinates, so it follows that
  // row wherever the template's font puts it. This step is skipped while the OK button has no
  // window.
  if (m_btnOK.m_hWnd != nullptr) {
    CRect ok;
    m_btnOK.GetWindowRect(&ok);
    ScreenToClient(&ok);
    friends::PlaceControl(m_btnViewInfo, CRect(CPoint(kViewInfoLeft, ok.top), CSize(kViewInfoWidth, kViewInfoHeight)));
  }
  friends::PlaceControl(m_btnClose, CRect(CPoint(cx - kCloseFromRight, kCloseTop), CSize(kCloseSize, kCloseSize)));
}

void CFriendAddConfirmDlg::SetRequest(uint32_t userID, std::string userName, std::string nickName, uint8_t gender,
                                      uint32_t showID, std::string verifyText) {
  // Reads the controls first, so the block box keeps its state through the UpdateData(FALSE) at
  // the end, which writes every exchanged member back.
  UpdateData(TRUE);
  CString title;
  title.Format(kRequestTitle, nickName.c_str());
  SetWindowText(title);
  // Cut to at most kMaxVerifyText bytes by WholeCharacters, which never ends the text inside a
  // character.
  verifyText.resize(friends::WholeCharacters(verifyText, kMaxVerifyText));
  m_strVerifyText = verifyText.c_str();
  // Marks the request as open; OnOK answers it only while this is nonzero.
  m_nRequesterUserID = userID;
  m_Requester.userID = userID;
  m_Requester.userName = std::move(userName);
  m_Requester.nickName = std::move(nickName);
  m_Requester.gender = gender;
  m_Requester.showID = showID;
  m_Requester.online = true;
  UpdateData(FALSE);
}

// ---- The choice and the reply ----------------------------------------------------------------

void CFriendAddConfirmDlg::OnChoice() {
  // Also runs on agree, so switching back to agree disables the box again. A tick left in it is
  // read only on refuse.
  m_checkBlock.EnableWindow(IsDlgButtonChecked(friends::IDC_CONFIRM_REFUSE) == BST_CHECKED);
}

CFriendAddConfirmDlg::Reply CFriendAddConfirmDlg::ChosenReply() {
  if (IsDlgButtonChecked(friends::IDC_CONFIRM_AGREE) == BST_CHECKED) return Reply::Agree;
  if (IsDlgButtonChecked(friends::IDC_CONFIRM_REFUSE) == BST_CHECKED) return Reply::Refuse;
  return Reply::None;
}

void CFriendAddConfirmDlg::OnOK() {
  UpdateData(TRUE);
  // A request already answered is not answered again.
  if (m_nRequesterUserID != 0) {
    // With neither radio checked, the window hides and the request stays open.
    switch (ChosenReply()) {
      case Reply::Agree:
        SendReply(true);
        break;
      case Reply::Refuse:
        SendReply(false);
        // Blocking comes after the reply and reads m_Requester, which SendReply leaves intact.
        if (m_nBlock == BST_CHECKED) BlockRequester();
        break;
      case Reply::None:
        break;
    }
  }
  // After a reply, this writes the emptied verification text back to the edit before the window
  // hides.
  UpdateData(FALSE);
  ShowWindow(SW_HIDE);
}

void CFriendAddConfirmDlg::SendReply(bool accept) {
  // Sends the own user's ID, the requester's ID and the answer. The own ID is 0 until the host's
  // record has been set.
  CFriendService::getSingleton().SendNetConfirmAddContacter(GetOwnUser().user.userID, m_nRequesterUserID, accept);
  m_strVerifyText.Empty();
  // Closes the request, so a second OK only hides the window.
  m_nRequesterUserID = 0;
}

void CFriendAddConfirmDlg::BlockRequester() {
  CFriendContactManager& contacts = CFriendContactManager::getSingleton();
  const FriendEntry& r = m_Requester;
  // Kept in the file too, so that the block outlasts this run.
  ContactRecord* contact =
      contacts.AddOrUpdateContact(r.userID, r.showID, r.online, r.gender, r.userName, r.nickName, GroupBlacklist);
  if (contact != nullptr) contacts.SaveContact(contact);
}

void CFriendAddConfirmDlg::OnViewInfo() {
  // A page window of its own each time: the last one goes first.
  m_pDetailsDlg.reset();
  m_pDetailsDlg = friends::MakeDetailsWindow(this);
  // Uses m_Requester.userID, which survives the reply, so the page can still be opened after
  // answering.
  friends::ShowUserDetails(*m_pDetailsDlg, m_Requester.userID);
}

// Hides without answering: the request stays open, and OK on the window when it is shown again
// still answers it.
void CFriendAddConfirmDlg::OnDismiss() { ShowWindow(SW_HIDE); }

void CFriendAddConfirmDlg::OnCancel() { ShowWindow(SW_HIDE); }

HBRUSH CFriendAddConfirmDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH brush = CRgnDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  const int id = pWnd != nullptr ? pWnd->GetDlgCtrlID() : 0;
  if (std::find(std::begin(kChoiceControls), std::end(kChoiceControls), id) == std::end(kChoiceControls)) {
    return brush;
  }
  // Made on first use and kept in the member, so one brush serves every repaint.
  if (m_brushChoice.m_hObject == nullptr) m_brushChoice.CreateSolidBrush(kChoiceBackground);
  // Text is drawn over the choice brush with no background of its own, for both radios and the
  // block box.
  pDC->SetBkMode(TRANSPARENT);
  return m_brushChoice;
}

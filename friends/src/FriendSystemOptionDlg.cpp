/*
 * Shows the five friend options as skinned check boxes and saves them on OK. The kBoxes table
 * links each box's control ID to its option field and its top. DoDataExchange, OnInitDialog, OnOK
 * and RectifyControl all walk that table in the same order as m_nChecks and m_checkBoxes.
 * OnInitDialog copies the options into m_nChecks before pushing them to the boxes, while OnOK
 * reads them back, stores them and saves. The close button and Cancel end the dialog without
 * writing anything.
 */
#include "Palnest/FriendSystemOptionDlg.h"

#include "FriendResources.h"
#include "FriendWindowParts.h"
#include "FriendWindowSteps.h"
#include "Palnest/FriendOptionManager.h"

namespace {

const char kTitle[] = "好友设置";
const char kButtonImage[] = "data\\Friend\\btn_back.png";
const char kCloseImage[] = "data\\Friend\\option_btn_sysClose.png";
const char kOK[] = "确定";
const char kCancel[] = "取消";
constexpr COLORREF kBackground = 0xFFFFE6;
// Clip siblings and children, system menu, minimize and maximize boxes,
// and 0x4.
constexpr DWORD kStyle = 0x060B0004;
constexpr int kWidth = 214, kHeight = 211;

// The boxes, in member order, with the option each one shows.
struct OptionBox {
  int id;
  // A member pointer into FriendOptionRecord, so a single loop can read and write all five option
  // bytes.
  uint8_t FriendOptionRecord::*option;
  // The box's top in client coordinates; rows sit 20 apart, from 45 to 125.
  int top;
};
// Sized by kOptions, so the table needs exactly one row per check-box member.
constexpr OptionBox kBoxes[CFriendSystemOptionDlg::kOptions] = {
    {friends::IDC_OPTION_REFUSE_ADD, &FriendOptionRecord::RefuseAddFriend, 45},
    {friends::IDC_OPTION_REFUSE_ONLINE_TIPS, &FriendOptionRecord::RefuseOnlineTips, 65},
    {friends::IDC_OPTION_CLOSE_AFTER_SEND, &FriendOptionRecord::SentCloseWindow, 85},
    {friends::IDC_OPTION_REFUSE_INVITE, &FriendOptionRecord::RefuseInviteGame, 105},
    {friends::IDC_OPTION_SOUND, &FriendOptionRecord::OpenFriendSound, 125},
};
constexpr int kBoxLeft = 8, kBoxWidth = 150, kBoxHeight = 18;
// Places are given as left, top, right, bottom: OK spans x 80 to 129 and Cancel x 134 to 183, both
// along y 180 to 198.
const RECT kOKPlace = {80, 180, 80 + 49, 180 + 18};
const RECT kCancelPlace = {134, 180, 134 + 49, 180 + 18};
const RECT kClosePlace = {190, 5, 190 + 15, 5 + 15};

FriendOptionRecord& Options() { return CFriendOptionManager::getSingleton().GetOptions(); }

}  // namespace

BEGIN_MESSAGE_MAP(CFriendSystemOptionDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_BN_CLICKED(friends::IDC_OPTION_CLOSE, OnCancel)
END_MESSAGE_MAP()

CFriendSystemOptionDlg::CFriendSystemOptionDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_OPTION, pParent) {
  // The templates are registered before the base dialog can need IDD_FRIEND_OPTION.
  friends::RegisterDialogTemplates();
}

CFriendSystemOptionDlg::~CFriendSystemOptionDlg() {
  // A dialog that still holds its window destroys it here.
  if (m_hWnd != nullptr) DestroyWindow();
}

void CFriendSystemOptionDlg::DoDataExchange(CDataExchange* pDX) {
  CRgnDialog::DoDataExchange(pDX);
  for (int i = 0; i < kOptions; ++i) {
    DDX_Check(pDX, kBoxes[i].id, m_nChecks[i]);
    DDX_Control(pDX, kBoxes[i].id, m_checkBoxes[i]);
  }
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDCANCEL, m_btnCancel);
  DDX_Control(pDX, friends::IDC_OPTION_CLOSE, m_btnClose);
}

int CFriendSystemOptionDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  // The caption is removed and the kStyle bits are added.
  ModifyStyle(WS_CAPTION, kStyle);
  friends::StandAlone(*this);
  return result;
}

BOOL CFriendSystemOptionDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  // This first exchange attaches the controls to the skin members so they can be skinned below;
  // the checks it reads are overwritten before the next exchange.
  UpdateData(TRUE);
  friends::SetWindowIcons(*this, friends::IDI_FRIEND_OPTION);
  m_crBackground = kBackground;
  SetWindowText(kTitle);
  SetBorderImage("data\\Friend\\option_top_left.png", "data\\Friend\\option_top_mid.png",
                 "data\\Friend\\option_top_right.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 friends::kSkinTransparent);
  friends::LoadButtonSkin(m_btnOK, kButtonImage, kOK);
  friends::LoadButtonSkin(m_btnCancel, kButtonImage, kCancel);
  friends::LoadButtonSkin(m_btnClose, kCloseImage);
  m_btnClose.ShowWindow(SW_SHOW);
  for (CSkinCheckBox& box : m_checkBoxes) box.SetTransparent(TRUE);
  const FriendOptionRecord& options = Options();
  // Any nonzero option shows as checked.
  for (int i = 0; i < kOptions; ++i) m_nChecks[i] = options.*kBoxes[i].option != 0 ? 1 : 0;
  UpdateData(FALSE);
  // The fixed size is set before centring, so the centring uses that size.
  MoveWindow(0, 0, kWidth, kHeight);
  CenterWindow();
  return TRUE;
}

void CFriendSystemOptionDlg::OnOK() {
  UpdateData(TRUE);
  // The five shown here; the send key keeps what the chat window chose.
  FriendOptionRecord& options = Options();
  // Only BST_CHECKED stores 1; every other state stores 0.
  for (int i = 0; i < kOptions; ++i) options.*kBoxes[i].option = m_nChecks[i] == BST_CHECKED ? 1 : 0;
  CFriendOptionManager::getSingleton().SaveOptions();
  UpdateData(FALSE);
  EndDialog(IDOK);
}

// Both sizes are ignored, and every control goes to a fixed place.
void CFriendSystemOptionDlg::RectifyControl(int, int) {
  friends::PlaceControl(m_btnOK, kOKPlace);
  friends::PlaceControl(m_btnCancel, kCancelPlace);
  for (int i = 0; i < kOptions; ++i) {
    friends::PlaceControl(m_checkBoxes[i], RECT{kBoxLeft, kBoxes[i].top, kBoxLeft + kBoxWidth, kBoxes[i].top + kBoxHeight});
  }
  friends::PlaceControl(m_btnClose, kClosePlace);
}

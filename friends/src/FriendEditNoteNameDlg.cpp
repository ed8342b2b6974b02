/*
 * Dialog for editing one note name. The caller sets the text with SetNoteName, DDX binds the edit
 * control to m_strNoteName, and GetNoteName reads the string back once the control's data has been
 * exchanged. The layout is fixed: OnInitDialog sizes, centres and skins the window, RectifyControl
 * puts the edit and buttons at constant positions, and DrawView paints the prompt in the service's
 * font.
 */
#include "Palnest/FriendEditNoteNameDlg.h"

#include "Dressel/SkinControlUtility.h"
#include "FriendResources.h"
#include "FriendWindowParts.h"
#include "FriendWindowSteps.h"
#include "Palnest/FriendService.h"

namespace {

const char kTitle[] = "修改备注姓名";
const char kPrompt[] = "请输入备注姓名：";
const char kButtonImage[] = "data\\Friend\\btn_back.png";
const char kOK[] = "确定";
const char kCancel[] = "取消";

constexpr int kWidth = 235, kHeight = 165;
constexpr POINT kPromptAt{13, 45};
const RECT kEditPlace = {14, 72, 14 + 206, 72 + 20};
constexpr POINT kOKAt{83, 133}, kCancelAt{159, 133};

}  // namespace

BEGIN_MESSAGE_MAP(CFriendEditNoteNameDlg, CRgnDialog)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CFriendEditNoteNameDlg::CFriendEditNoteNameDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_NOTE_NAME, pParent) {
  // Runs before the dialog is created from IDD_FRIEND_NOTE_NAME.
  friends::RegisterDialogTemplates();
}

CFriendEditNoteNameDlg::~CFriendEditNoteNameDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

// Must be called before the dialog opens, since DDX copies m_strNoteName into the edit when the
// dialog initialises.
void CFriendEditNoteNameDlg::SetNoteName(std::string noteName) { m_strNoteName = noteName.c_str(); }

// Holds the edited text only after data has been exchanged back from the control.
std::string CFriendEditNoteNameDlg::GetNoteName() const { return std::string(m_strNoteName); }

void CFriendEditNoteNameDlg::DoDataExchange(CDataExchange* pDX) {
  CRgnDialog::DoDataExchange(pDX);
  DDX_Control(pDX, friends::IDC_NOTE_NAME, m_editNoteName);
  DDX_Text(pDX, friends::IDC_NOTE_NAME, m_strNoteName);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDCANCEL, m_btnCancel);
}

BOOL CFriendEditNoteNameDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  friends::SetWindowIcons(*this, friends::IDI_FRIEND);
  MoveWindow(0, 0, kWidth, kHeight);
  CenterWindow();
  SetWindowText(kTitle);
  friends::LoadButtonSkin(m_btnOK, kButtonImage, kOK);
  friends::LoadButtonSkin(m_btnCancel, kButtonImage, kCancel);
  friends::StandAlone(*this);
  return TRUE;
}

void CFriendEditNoteNameDlg::DrawView(CDC* pDC) {
  CFriendService* service = CFriendService::getSingletonPtr();
  // With no service, no prompt is drawn.
  if (service == nullptr) return;
  friends::SelectedObject font(*pDC, service->GetSongTi()->m_hObject);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  SkinControlUtility::DrawTextExA(pDC, kPrompt, kPromptAt, 0);
}

void CFriendEditNoteNameDlg::RectifyControl(int, int) {
  friends::PlaceControl(m_editNoteName, kEditPlace);
  // Only the buttons' positions change; they keep the size their skins gave them.
  constexpr UINT kMoveOnly = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (m_btnOK.m_hWnd != nullptr) m_btnOK.SetWindowPos(nullptr, kOKAt.x, kOKAt.y, 0, 0, kMoveOnly);
  if (m_btnCancel.m_hWnd != nullptr) m_btnCancel.SetWindowPos(nullptr, kCancelAt.x, kCancelAt.y, 0, 0, kMoveOnly);
}

void CFriendEditNoteNameDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  CRgnDialog::OnShowWindow(bShow, nStatus);
  // The edit takes focus each time the dialog is shown.
  if (bShow && m_editNoteName.m_hWnd != nullptr) m_editNoteName.SetFocus();
}

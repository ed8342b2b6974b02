#include "Palnest/FriendChatDlg.h"

#include "FriendResources.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendWindowManager.h"

namespace {

const char kTitle[] = "聊天窗口";
const char kTitleFor[] = "与%s聊天中";
const char kHeader[] = " %s %02d:%02d:%02d   ";
constexpr COLORREF kBackground = 0xFFFFED;
constexpr COLORREF kViewBackground = 0xFFF2E5;
constexpr COLORREF kTransparent = 0xFF00FF;
constexpr DWORD kViewEvents = 0x04030009;
constexpr int kInputLimit = 200;
constexpr int kWidth = 490, kHeight = 367;

}  // namespace

BEGIN_MESSAGE_MAP(CFriendChatDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_BN_CLICKED(friends::IDC_CHAT_CLOSE, OnCancel)
  ON_BN_CLICKED(friends::IDC_CHAT_CLOSE_BOX, OnCancel)
  ON_BN_CLICKED(friends::IDC_CHAT_MIN, OnMinimize)
  ON_BN_CLICKED(friends::IDC_CHAT_MAX, OnMaximize)
END_MESSAGE_MAP()

CFriendChatDlg::CFriendChatDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_CHAT, pParent) {}

CFriendChatDlg::~CFriendChatDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

void CFriendChatDlg::DoDataExchange(CDataExchange* pDX) {
  using namespace friends;
  CRgnDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CHAT_INPUT, m_InputBox);
  DDX_Control(pDX, IDC_CHAT_VIEW, m_ViewMessage);
  DDX_Control(pDX, IDC_CHAT_EXPRESSION, m_btnExpression);
  DDX_Control(pDX, IDC_CHAT_FONT, m_btnFont);
  DDX_Control(pDX, IDC_CHAT_HISTORY, m_btnHistory);
  DDX_Control(pDX, IDC_CHAT_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_CHAT_SEND, m_btnSend);
  DDX_Control(pDX, IDC_CHAT_SEND_KEY, m_btnSendKey);
  DDX_Control(pDX, IDC_CHAT_MIN, m_btnMin);
  DDX_Control(pDX, IDC_CHAT_MAX, m_btnMax);
  DDX_Control(pDX, IDC_CHAT_CLOSE_BOX, m_btnCloseBox);
}

BOOL CFriendChatDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  MoveWindow(0, 0, kWidth, kHeight);
  m_crBackground = kBackground;
  SetWindowText(kTitle);
  SetBorderImage("data\\Friend\\chat_bk_top_left.png", "data\\Friend\\chat_bk_top_mid.png",
                 "data\\Friend\\chat_bk_top_right.png", "data\\Friend\\chat_bk_middle_left.png",
                 "data\\Friend\\chat_bk_client.png", "data\\Friend\\chat_bk_middle_right.png",
                 "data\\Friend\\chat_bk_bottom_left.png", "data\\Friend\\chat_bk_bottom_mid.png",
                 "data\\Friend\\chat_bk_bottom_right.png", kTransparent);
  m_ViewMessage.SetEventMask(m_ViewMessage.GetEventMask() | kViewEvents);
  m_ViewMessage.SetBackgroundColor(FALSE, kViewBackground);
  m_InputBox.LimitText(kInputLimit);
  struct {
    CRgnButton& button;
    const char* image;
  } const rgn[] = {{m_btnMin, "data\\Friend\\chat_btn_sysMin.png"},
                   {m_btnMax, "data\\Friend\\chat_btn_sysMax.png"},
                   {m_btnCloseBox, "data\\Friend\\chat_btn_sysClose.png"},
                   {m_btnSendKey, "data\\Friend\\chat_btn_shortcut.png"},
                   {m_btnClose, "data\\Friend\\btn_back.png"},
                   {m_btnSend, "data\\Friend\\btn_back.png"}};
  for (const auto& b : rgn) b.button.LoadRgnImage(b.image, kTransparent, 5);
  struct {
    CSkinButton& button;
    const char* image;
  } const skin[] = {{m_btnFont, "data\\Friend\\chat_btn_font.png"},
                    {m_btnExpression, "data\\Friend\\chat_btn_expression.png"},
                    {m_btnHistory, "data\\Friend\\chat_btn_history.png"}};
  for (const auto& b : skin) b.button.SetButtonImage(b.image, FALSE, 5);
  m_btnMax.EnableWindow(FALSE);
  CRect client;
  GetClientRect(&client);
  RectifyControl(client.Width(), client.Height());
  m_InputBox.SetFocus();
  ModifyStyle(WS_CAPTION, 0x060B0004);
  ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW | WS_EX_TOPMOST);
  return FALSE;
}

int CFriendChatDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  ::SetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT, 0);
  return result;
}

void CFriendChatDlg::RectifyControl(int cx, int cy) {
  struct Place {
    CWnd& control;
    int x, y, w, h;
  } const places[] = {
      {m_btnMin, cx - 78, 5, 17, 17},       {m_btnMax, cx - 53, 5, 17, 17},
      {m_btnCloseBox, cx - 25, 5, 17, 17},  {m_ViewMessage, 5, 49, 350, 152},
      {m_InputBox, 5, 224, 350, 107},       {m_btnFont, 12, 203, 49, 19},
      {m_btnExpression, 64, 203, 49, 19},   {m_btnHistory, 116, 204, 73, 19},
      {m_btnClose, cx - 260, cy - 27, 49, 21}, {m_btnSend, cx - 201, cy - 27, 49, 21},
      {m_btnSendKey, cx - 147, cy - 27, 7, 20},
  };
  for (const Place& p : places) {
    if (p.control.m_hWnd) p.control.SetWindowPos(nullptr, p.x, p.y, p.w, p.h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CFriendChatDlg::SetChatFriend(uint32_t userID) {
  m_nFriendUserID = userID;
  if (ContactRecord* c = CFriendContactManager::getSingleton().FindContact(userID)) {
    m_nFriendShowID = c->showID;
    m_nFriendGender = c->gender;
    m_strFriendDisplay = c->noteName.empty() ? c->nickName : c->noteName;
    m_strFriendUserName = c->userName;
  }
  CString title;
  title.Format(kTitleFor, m_strFriendDisplay.c_str());
  SetWindowText(title);
  UpdateData(FALSE);
}

void CFriendChatDlg::Append(const CString& text, COLORREF colour) {
  m_ViewMessage.SetSel(-1, -1);
  CHARFORMATA format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR;
  format.crTextColor = colour;
  m_ViewMessage.SetSelectionCharFormat(format);
  m_ViewMessage.ReplaceSel(text);
}

void CFriendChatDlg::AppendChatLine(CString name, CString text, COLORREF textColour, bool own) {
  if (m_ViewMessage.m_hWnd == nullptr) return;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  CString header;
  header.Format(kHeader, static_cast<const char*>(name), now.wHour, now.wMinute, now.wSecond);
  Append(header, own ? kOwnHeader : kOtherHeader);
  m_ViewMessage.AddLine();
  Append(text, textColour);
  m_ViewMessage.AddLine();
  if (m_InputBox.m_hWnd) m_InputBox.SetFocus();
}

void CFriendChatDlg::OnOK() {}

void CFriendChatDlg::OnCancel() {
  if (CFriendWindowManager* windows = CFriendWindowManager::getSingletonPtr()) {
    windows->FreePlacementSlot(m_nPlacementSlot);
  }
  m_nPlacementSlot = kNoSlot;
  ShowWindow(SW_HIDE);
}

void CFriendChatDlg::OnClose() { OnCancel(); }

void CFriendChatDlg::OnMinimize() { ShowWindow(SW_SHOWMINIMIZED); }

void CFriendChatDlg::OnMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }

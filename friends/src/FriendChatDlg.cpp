/*
 * Runs a skinned chat window for one friend. SetChatFriend picks the friend from the contact list
 * and titles the window. SendInput takes the input box text, records it in the chat history,
 * echoes it in the view and sends it through the friend service. PreTranslateMessage hands key
 * presses to HandleKey for the send, close and shake shortcuts. Lines reach the view only through
 * the message proxy attached in OnInitDialog, and every writer returns quietly when that proxy is
 * missing. The send-key choice lives in the option manager: OnSendKey shows a menu that reflects
 * it, and OnCommand saves the item chosen.
 */
#include "Palnest/FriendChatDlg.h"

#include <afxdlgs.h>

#include <cctype>
#include <cstring>
#include <ctime>

#include "Dressel/SkinControlUtility.h"
#include "Dressel/SkinImageManager.h"
#include "Dressel/SkinMenu.h"
#include "FriendMenu.h"
#include "FriendResources.h"
#include "FriendWindowParts.h"
#include "FriendWindowSteps.h"
#include "Palnest/CustomFace.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/FriendWindowManager.h"
#include "Palnest/SkinScrollBar.h"
#include "Pictavo/ximage.h"
#include "Tessmark/MessageBox.h"

namespace {

const char kTitle[] = "聊天窗口";
const char kTitleFor[] = "与%s聊天中";
// The sender's name, then the local hour, minute and second, each padded to two digits; a sender
// "A" at 9:05:07 gives " A 09:05:07   ".
const char kHeader[] = " %s %02d:%02d:%02d   ";
const char kOwnName[] = "我";
const char kEmptyInput[] = "不能发送空信息！";
const char kWarning[] = "交谈中请勿轻信汇款、中奖信息，勿轻易拨打陌生电话。";
const char kShakeRefused[] = "您的好友不在线或隐身，因此您不能发送窗口抖动。";
const char kShakeSent[] = "您发送了一个窗口抖动。";
const char kEnterSends[] = "按Enter键发送消息";
const char kCtrlEnterSends[] = "按Ctrl+Enter键发送消息";
const char kButtonBar[] = "data\\Friend\\chat_bk_button_bar.png";
constexpr COLORREF kBackground = 0xFFFFED;
constexpr COLORREF kViewBackground = 0xFFF2E5;
constexpr DWORD kViewEvents = 0x04030009;
constexpr DWORD kAddedStyles = 0x060B0004;
// OnInitDialog applies this fixed size at the screen origin, and RectifyControl anchors the
// right-hand and bottom controls to it.
constexpr int kWidth = 490, kHeight = 367;
constexpr UINT kIcon = 10007;
constexpr int kImageRegion = 5;
// The box of an empty input: the hall's message box, no flags, last value 10.
constexpr unsigned kEmptyInputFlags = 0;
constexpr int kEmptyInputLast = 10;
// Shakes: 3 pixels each way, a step every 20 ms, 5 times.
constexpr int kShakeDx = 3, kShakeDy = 3, kShakeElapse = 20, kShakeTimes = 5;
// The friend's face and the user's own face are drawn at these points by DrawView.
constexpr POINT kFriendFace{380, 63};
constexpr POINT kOwnFace{380, 243};
// Left, top, right and bottom, so the bar DrawView stretches is 350 by 24 pixels at (5, 202).
constexpr RECT kButtonBarPlace{5, 202, 5 + 350, 202 + 24};

// The high bit is set while the key is physically down at the moment of the call, not at the time
// the message was queued.
bool KeyDown(int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; }

// The virtual key of a letter in either case (the low byte of VkKeyScanA;
// the high byte holds the shift state).
bool IsLetterKey(WPARAM key, char letter) {
  // Casting to BYTE keeps only the low byte, so the shift state never takes part in the
  // comparison; both cases are tried, and a match with either counts.
  const auto vk = [](char c) { return static_cast<WPARAM>(static_cast<BYTE>(::VkKeyScanA(c) & 0xFF)); };
  return key == vk(static_cast<char>(std::toupper(letter))) || key == vk(static_cast<char>(std::tolower(letter)));
}

// The trailing arguments of a line written through the proxy: emoticons
// shown, regular weight.
void Write(IMessageProxy* proxy, const char* text, COLORREF colour) {
  // A null proxy turns every Write into a no-op, so callers need not check.
  if (proxy != nullptr) proxy->AppendText(text, colour, 1, 0, 0, 0);
}

}  // namespace

// Both close buttons route to OnCancel, and so does WM_CLOSE through OnClose, so closing only
// hides the dialog and the object stays in use.
BEGIN_MESSAGE_MAP(CFriendChatDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_MESSAGE(CExpression::kMessage, OnExpressionChosen)
  ON_BN_CLICKED(friends::IDC_CHAT_SEND, OnSend)
  ON_BN_CLICKED(friends::IDC_CHAT_EXPRESSION, OnExpression)
  ON_BN_CLICKED(friends::IDC_CHAT_FONT, OnFont)
  ON_BN_CLICKED(friends::IDC_CHAT_HISTORY, OnHistory)
  ON_BN_CLICKED(friends::IDC_CHAT_SEND_KEY, OnSendKey)
  ON_BN_CLICKED(friends::IDC_CHAT_CLOSE, OnCancel)
  ON_BN_CLICKED(friends::IDC_CHAT_CLOSE_BOX, OnCancel)
  ON_BN_CLICKED(friends::IDC_CHAT_MIN, OnMinimize)
  ON_BN_CLICKED(friends::IDC_CHAT_MAX, OnMaximize)
END_MESSAGE_MAP()

CFriendChatDlg::CFriendChatDlg(CWnd* pParent) : CRgnDialog(friends::IDD_FRIEND_CHAT, pParent) {}

// The window goes first (its controls, skinned bars included, let go of the
// bitmap), then the proxy with the loader, then the bitmap.
CFriendChatDlg::~CFriendChatDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
  if (m_hScrollBitmap != nullptr) ::DeleteObject(m_hScrollBitmap);
}

void CFriendChatDlg::DoDataExchange(CDataExchange* pDX) {
  using namespace friends;
  CRgnDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CHAT_INPUT, m_InputBox);
  DDX_Control(pDX, IDC_CHAT_VIEW, m_ViewMessage);
  // UpdateData(TRUE) copies the input box into m_strInput, and UpdateData(FALSE) copies m_strInput
  // back into the box.
  DDX_Text(pDX, IDC_CHAT_INPUT, m_strInput);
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

// ---- Initialisation ---------------------------------------------------------------------------

BOOL CFriendChatDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  // Resizing here triggers the layout pass that places every control at its fixed offset.
  MoveWindow(0, 0, kWidth, kHeight);
  m_crBackground = kBackground;
  SetWindowText(kTitle);
  friends::SetWindowIcons(*this, kIcon);
  // Without its proxy the window stays bare: no skin, buttons or lines.
  if (friends::AttachMessageProxy(m_MessageProxy, m_ViewMessage, true) == nullptr) return FALSE;
  SetUpSkin();
  SetUpButtons();
  m_pButtonBar = CSkinImageManager::getSingleton().GetImage(kButtonBar);
  AttachScrollBars();
  // The warning is always the first line in the view, written before any chat line.
  AppendNotice(kWarning);
  m_InputBox.SetFocus();
  UpdateData(FALSE);
  // The system caption is removed because the skin border images draw the title area instead.
  ModifyStyle(WS_CAPTION, kAddedStyles);
  // Replacing the tool-window style with WS_EX_APPWINDOW gives the window its own taskbar button,
  // and WS_EX_TOPMOST keeps it above normal windows.
  ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW | WS_EX_TOPMOST);
  // FALSE tells the dialog manager that focus was already placed on the input box and must not be
  // moved to the first control.
  return FALSE;
}

void CFriendChatDlg::SetUpSkin() {
  // Nine images in reading order, from top-left to bottom-right with the client tile in the
  // middle, followed by the transparent colour.
  SetBorderImage("data\\Friend\\chat_bk_top_left.png", "data\\Friend\\chat_bk_top_mid.png",
                 "data\\Friend\\chat_bk_top_right.png", "data\\Friend\\chat_bk_middle_left.png",
                 "data\\Friend\\chat_bk_client.png", "data\\Friend\\chat_bk_middle_right.png",
                 "data\\Friend\\chat_bk_bottom_left.png", "data\\Friend\\chat_bk_bottom_mid.png",
                 "data\\Friend\\chat_bk_bottom_right.png", friends::kSkinTransparent);
  m_ViewMessage.SetEventMask(m_ViewMessage.GetEventMask() | kViewEvents);
  m_ViewMessage.SetBackgroundColor(FALSE, kViewBackground);
  m_ViewMessage.ShowWindow(SW_SHOW);
  // The same kInputLimit also bounds emoticon insertion in OnExpressionChosen.
  m_InputBox.LimitText(kInputLimit);
  m_InputBox.ShowWindow(SW_SHOW);
}

void CFriendChatDlg::SetUpButtons() {
  struct {
    CRgnButton& button;
    const char* image;
  } const rgn[] = {{m_btnMin, "data\\Friend\\chat_btn_sysMin.png"},
                   {m_btnMax, "data\\Friend\\chat_btn_sysMax.png"},
                   {m_btnCloseBox, "data\\Friend\\chat_btn_sysClose.png"},
                   {m_btnSendKey, "data\\Friend\\chat_btn_shortcut.png"},
                   {m_btnClose, "data\\Friend\\btn_back.png"},
                   {m_btnSend, "data\\Friend\\btn_back.png"}};
  // The region buttons take their skin through LoadButtonSkin, while the three toolbar buttons
  // below are CSkinButtons that are given an image and a region count.
  for (const auto& b : rgn) friends::LoadButtonSkin(b.button, b.image);
  struct {
    CSkinButton& button;
    const char* image;
  } const skin[] = {{m_btnFont, "data\\Friend\\chat_btn_font.png"},
                    {m_btnExpression, "data\\Friend\\chat_btn_expression.png"},
                    {m_btnHistory, "data\\Friend\\chat_btn_history.png"}};
  for (const auto& b : skin) b.button.SetButtonImage(b.image, FALSE, kImageRegion);
  // The & mnemonics mark C and S, which HandleKey also catches as Alt+C and Alt+S.
  m_btnClose.SetWindowText("关闭(&C)");
  m_btnSend.SetWindowText("发送(&S)");
  m_btnMin.EnableWindow(TRUE);
  // The maximise box is shown but disabled; only minimise and close respond to clicks.
  m_btnMax.EnableWindow(FALSE);
  m_btnCloseBox.EnableWindow(TRUE);
  for (CRgnButton* b : {&m_btnMin, &m_btnMax, &m_btnCloseBox}) b->ShowWindow(SW_SHOW);
}

// Without the skin image the standard bars stay.
void CFriendChatDlg::AttachScrollBars() {
  m_hScrollBitmap = friends::MakeScrollBarBitmap();
  if (m_hScrollBitmap == nullptr) return;
  // One bitmap serves both bars, so the destructor deletes it exactly once.
  AttachSkinScrollBar(m_ViewMessage.m_hWnd, m_hScrollBitmap);
  AttachSkinScrollBar(m_InputBox.m_hWnd, m_hScrollBitmap);
}

int CFriendChatDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  // This runs after the base creation, so the window handle exists when DropOwner gets it.
  friends::DropOwner(*this);
  return result;
}

// ---- Layout and painting ----------------------------------------------------------------------

void CFriendChatDlg::RectifyControl(int cx, int cy) {
  // The caption buttons and bottom buttons hang off the right and bottom edges; at the default 490
  // by 367 size the close box lands at x 465 and the Close button at (230, 340). The view, input
  // and toolbar keep fixed positions.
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
    // The layout can run before DoDataExchange has subclassed the controls, so any control without
    // a handle is skipped.
    if (p.control.m_hWnd) p.control.SetWindowPos(nullptr, p.x, p.y, p.w, p.h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CFriendChatDlg::DrawView(CDC* pDC) {
  CFriendService* service = CFriendService::getSingletonPtr();
  // Both faces are skipped when the service or its face manager is missing, but the button bar is
  // still drawn.
  if (ICustomFace* faces = service ? service->GetCustomFaceManagerPtr() : nullptr) {
    faces->DrawFace(pDC, kFriendFace.x, kFriendFace.y, m_strFriendUserName.c_str(), m_nFriendUserID,
                    m_nFriendShowID, m_nFriendGender);
    const tagUserData& me = GetOwnUser().user;
    faces->DrawFace(pDC, kOwnFace.x, kOwnFace.y, me.userName, me.userID, me.faceID, me.gender);
  }
  if (m_pButtonBar != nullptr) {
    const RECT& r = kButtonBarPlace;
    m_pButtonBar->Stretch(pDC->m_hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, SRCCOPY);
  }
}

// ---- The friend and the lines -------------------------------------------------------------------

void CFriendChatDlg::SetChatFriend(uint32_t userID) {
  // The ID is stored even when no contact matches; the other friend fields then keep their earlier
  // values, and the title uses the earlier display name.
  m_nFriendUserID = userID;
  if (ContactRecord* c = CFriendContactManager::getSingleton().FindContact(userID)) {
    m_nFriendShowID = c->showID;
    m_nFriendGender = c->gender;
    // A non-empty note name wins: a contact with the nick "Bob" and the note "Boss" shows as
    // "Boss".
    m_strFriendDisplay = c->noteName.empty() ? c->nickName : c->noteName;
    m_strFriendUserName = c->userName;
  }
  CString title;
  title.Format(kTitleFor, m_strFriendDisplay.c_str());
  SetWindowText(title);
  UpdateData(FALSE);
}

void CFriendChatDlg::AppendChatLine(CString name, CString text, COLORREF textColour, bool own) {
  IMessageProxy* proxy = m_MessageProxy.GetComponent();
  if (proxy == nullptr) return;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  CString header;
  // The name comes in as a CString by value and is cast to const char* so Format receives a plain
  // string pointer.
  header.Format(kHeader, static_cast<const char*>(name), now.wHour, now.wMinute, now.wSecond);
  Write(proxy, header, own ? kOwnHeader : kOtherHeader);
  // Only the message text sits between BeginMessage and EndMessage; the header is written outside
  // them in its own colour.
  m_ViewMessage.BeginMessage();
  Write(proxy, text, textColour);
  m_ViewMessage.EndMessage();
  // Focus returns to the input after every line, including lines added while the user is typing.
  if (m_InputBox.m_hWnd) m_InputBox.SetFocus();
}

void CFriendChatDlg::AppendNotice(const char* text) {
  IMessageProxy* proxy = m_MessageProxy.GetComponent();
  if (proxy == nullptr) return;
  Write(proxy, text, kNoticeColour);
  // A notice ends its own line at once, unlike a chat line, which BeginMessage and EndMessage
  // frame.
  m_ViewMessage.AddLine();
}

// ---- Sending and shaking ------------------------------------------------------------------------

void CFriendChatDlg::OnSend() { SendInput(); }

void CFriendChatDlg::SendInput() {
  // This pulls the typed text into m_strInput before the empty check.
  UpdateData(TRUE);
  if (m_strInput.IsEmpty()) {
    // Nothing is recorded or sent for empty input; the box explains why and the input stays as it
    // was.
    CMessageBox::Show(this, kEmptyInput, "好友服务", kEmptyInputFlags, kEmptyInputLast);
    return;
  }
  const std::string text(static_cast<const char*>(m_strInput));
  const tagUserData& me = GetOwnUser().user;
  // The history is written before the echo and the network send, and it is written even when the
  // friend service is missing. It stores the user's nickname, the friend's display name and the
  // time in seconds since the epoch.
  CFriendChatHistoryManager::getSingleton().AppendMessage(m_nFriendUserID, me.nickName, m_strFriendDisplay,
                                                          static_cast<int64_t>(std::time(nullptr)), text);
  AppendChatLine(kOwnName, m_strInput, RGB(0, 0, 0), true);
  if (CFriendService* service = CFriendService::getSingletonPtr()) {
    service->SendNetChatMessage(me.userID, m_nFriendUserID, text);
  }
  m_strInput.Empty();
  // The cleared string is pushed back so the input box empties.
  UpdateData(FALSE);
  if (m_bCloseAfterSend) ShowWindow(SW_HIDE);
}

void CFriendChatDlg::Shake() {
  // Only a friend whose state carries the StateOnline bit can be shaken; otherwise a notice
  // explains the refusal and nothing is sent.
  if (!(CFriendContactManager::getSingleton().GetState(m_nFriendUserID) & StateOnline)) {
    AppendNotice(kShakeRefused);
    return;
  }
  if (CFriendService* service = CFriendService::getSingletonPtr()) service->SendNetShakeWindow(m_nFriendUserID);
  Write(m_MessageProxy.GetComponent(), kShakeSent, kNoticeColour);
  // Shakes the local window too, so the sender sees the same effect.
  SkinControlUtility::ShakeWindow(this, kShakeDx, kShakeDy, kShakeElapse, kShakeTimes);
}

// ---- Keys -------------------------------------------------------------------------------------

BOOL CFriendChatDlg::PreTranslateMessage(MSG* pMsg) {
  // Alt combinations arrive as WM_SYSKEYDOWN, so both messages are checked. Returning TRUE
  // swallows the key, so a handled Enter never reaches the dialog's default handling.
  if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) && HandleKey(pMsg->wParam)) return TRUE;
  return CRgnDialog::PreTranslateMessage(pMsg);
}

// Enter and Ctrl+Enter send as the option says (read at every key); Alt+C
// closes, Alt+S sends, Alt+N shakes.
bool CFriendChatDlg::HandleKey(WPARAM key) {
  const bool control = KeyDown(VK_CONTROL), alt = KeyDown(VK_MENU);
  CFriendOptionManager* options = CFriendOptionManager::getSingletonPtr();
  // SendHotKey 1 means plain Enter sends, and 0 means Ctrl+Enter sends, matching OnCommand. A
  // missing option manager falls back to Ctrl+Enter, and any other value disables both Enter
  // shortcuts.
  const uint8_t sendHotKey = options ? options->GetOptions().SendHotKey : 0;
  if (key == VK_RETURN && control && sendHotKey == 0) {
    SendInput();
  } else if (key == VK_RETURN && !control && sendHotKey == 1) {
    SendInput();
  } else if (alt && IsLetterKey(key, 'C')) {
    OnCancel();
  } else if (alt && IsLetterKey(key, 'S')) {
    SendInput();
  } else if (alt && IsLetterKey(key, 'N')) {
    Shake();
  } else {
    // Unhandled keys go on to the base dialog's normal translation.
    return false;
  }
  return true;
}

// ---- Emoticons, font, history, send key ----------------------------------------------------------

void CFriendChatDlg::OnExpression() {
  // The emoticon picker is created on first use; if creation fails the click does nothing.
  if (m_Expression.m_hWnd == nullptr && !m_Expression.CreateExpression(this)) return;
  CSize size;
  m_Expression.GetFixSize(size);
  CRect button;
  m_btnExpression.GetWindowRect(&button);
  // The picker opens at the button's lower-right corner, and its position is refreshed on every
  // click, even when the click hides it.
  m_Expression.SetWindowPos(nullptr, button.right, button.bottom, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_Expression.IsWindowVisible()) {
    m_Expression.ShowWindow(SW_HIDE);
  } else {
    m_Expression.ShowWindow(SW_SHOW);
    m_Expression.SetFocus();
  }
}

// The emoticon's code replaces the input's selection, as long as the whole
// code still fits in the input's limit.
LRESULT CFriendChatDlg::OnExpressionChosen(WPARAM wParam, LPARAM) {
  // wParam carries the chosen emoticon's index, and an unknown index is ignored.
  const ExpressItem* item = CExpression::GetExpressItem(static_cast<WORD>(wParam));
  if (item == nullptr || m_InputBox.m_hWnd == nullptr) return 0;
  m_InputBox.SetFocus();
  int start = 0, end = 0;
  m_InputBox.GetSel(start, end);
  const int length = m_InputBox.GetWindowTextLength();
  // The text that would result is the current length minus the selected span plus the code. With a
  // length of 10, a selection from 2 to 5 and a 4-character code, that is 10 - 3 + 4 = 11, so the
  // code is dropped only when 11 exceeds kInputLimit.
  if (length - (end - start) + static_cast<int>(std::strlen(item->code)) > kInputLimit) return 0;
  // FALSE marks the replacement as not undoable.
  m_InputBox.ReplaceSel(item->code, FALSE);
  return 0;
}

void CFriendChatDlg::OnFont() {
  CFontDialog dialog(nullptr, CF_SCREENFONTS | CF_EFFECTS, nullptr, this);
  if (dialog.DoModal() == IDOK) {
    // The font and colour are kept only when the user confirms; cancelling leaves the previous
    // choice.
    dialog.GetCurrentFont(&m_ChosenFont);
    m_crChosenFont = dialog.GetColor();
  }
  // This brings the chat back to the front after the modal font dialog closes.
  SetActiveWindow();
}

void CFriendChatDlg::OnHistory() {
  CFriendWindowManager::getSingleton().ShowHistoryViewer(m_nFriendUserID);
  SetActiveWindow();
}

void CFriendChatDlg::OnSendKey() {
  CPoint cursor;
  ::GetCursorPos(&cursor);
  CSkinMenu menu;
  if (!menu.CreatePopupMenu()) return;
  friends::DressFriendMenu(menu);
  const uint8_t sendHotKey = CFriendOptionManager::getSingleton().GetOptions().SendHotKey;
  // The check marks mirror the option: 1 checks the Enter item, and any other value checks the
  // Ctrl+Enter item.
  menu.AppendODMenu(MF_STRING | (sendHotKey == 1 ? MF_CHECKED : 0),
                    new CSkinMenuText(kSendOnEnter, kEnterSends, friends::kFriendMenuText, nullptr));
  menu.AppendODMenu(MF_STRING | (sendHotKey == 1 ? 0 : MF_CHECKED),
                    new CSkinMenuText(kSendOnCtrlEnter, kCtrlEnterSends, friends::kFriendMenuText, nullptr));
  // The chosen item comes back as WM_COMMAND to this window and is handled in OnCommand.
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
}

BOOL CFriendChatDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // lParam is 0 for menu commands and a control handle for button notifications, so only the
  // send-key menu items change the option. The choice is saved at once.
  if ((id == kSendOnEnter || id == kSendOnCtrlEnter) && lParam == 0) {
    CFriendOptionManager& options = CFriendOptionManager::getSingleton();
    options.GetOptions().SendHotKey = id == kSendOnEnter ? 1 : 0;
    options.SaveOptions();
  }
  // Every command, the menu ones included, still reaches the base class so the button handlers in
  // the message map run.
  return CRgnDialog::OnCommand(wParam, lParam);
}

// ---- Closing ----------------------------------------------------------------------------------

void CFriendChatDlg::OnOK() {}

void CFriendChatDlg::OnCancel() {
  if (CFriendWindowManager* windows = CFriendWindowManager::getSingletonPtr()) {
    // The placement slot goes back to the window manager, and the member is reset to kNoSlot.
    windows->FreePlacementSlot(m_nPlacementSlot);
  }
  m_nPlacementSlot = kNoSlot;
  // The view is scrolled to its end before hiding, so reopening shows the latest lines.
  if (IMessageProxy* proxy = m_MessageProxy.GetComponent()) proxy->ScrollToEnd();
  ShowWindow(SW_HIDE);
}

void CFriendChatDlg::OnClose() { OnCancel(); }

void CFriendChatDlg::OnMinimize() { ShowWindow(SW_SHOWMINIMIZED); }

void CFriendChatDlg::OnMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }

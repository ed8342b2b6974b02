/*
 * Shows one friend's stored chat history a page at a time, kPageLines lines per page, in a
 * read-only view with a page counter. Each navigation handler first recounts the pages from the
 * stored line count, then calls ShowPage. ShowPage loads that page through the history manager and
 * writes a timestamped header and the message for each line through the message proxy. Showing the
 * window moves to the first page, and Export hands the view's contents to its Save.
 */
#include "Palnest/FriendChatHistoryViewerDlg.h"

#include <ctime>

#include "Dressel/SkinControlUtility.h"
#include "FriendResources.h"
#include "FriendWindowParts.h"
#include "FriendWindowSteps.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendService.h"
#include "Palnest/SkinScrollBar.h"

namespace {

const char kTitle[] = "聊天记录";
const char kPageFormat[] = "%d/%d";
const char kNoPages[] = "0/0";
// The sender, then a four-digit year and a zero-padded month, day, hour, minute and second.
const char kHeader[] = " %s (%04d-%02d-%02d %02d:%02d:%02d)   ";
// A time that local time cannot express.
const char kHeaderNoTime[] = " %s (时间未知)   ";
constexpr COLORREF kBackground = 0xFFFFE6;
constexpr COLORREF kViewBackground = 0xFFF2E5;
constexpr COLORREF kLabelColour = 0x010101;
constexpr DWORD kViewEvents = 0x04030009;
constexpr int kWidth = 336, kHeight = 368;
constexpr POINT kPageTextAt{64, 342};

CString HeaderOf(const ChatHistoryRecord& record) {
  CString header;
  const time_t when = static_cast<time_t>(record.Time);
  struct tm local {};
  // The fallback header is used when the stored 64-bit time does not survive the round trip
  // through time_t, or when localtime_r cannot convert it.
  if (static_cast<int64_t>(when) != record.Time || localtime_r(&when, &local) == nullptr) {
    header.Format(kHeaderNoTime, record.From.c_str());
  } else {
    header.Format(kHeader, record.From.c_str(), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
  }
  return header;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFriendChatHistoryViewerDlg, CRgnDialog)
  ON_WM_CREATE()
  ON_WM_SHOWWINDOW()
  ON_WM_CLOSE()
  ON_BN_CLICKED(friends::IDC_HISTORY_CLOSE, OnCancel)
  ON_BN_CLICKED(friends::IDC_HISTORY_EXPORT, OnExport)
  ON_BN_CLICKED(friends::IDC_HISTORY_FIRST, OnFirstPage)
  ON_BN_CLICKED(friends::IDC_HISTORY_PREVIOUS, OnPreviousPage)
  ON_BN_CLICKED(friends::IDC_HISTORY_NEXT, OnNextPage)
  ON_BN_CLICKED(friends::IDC_HISTORY_LAST, OnLastPage)
END_MESSAGE_MAP()

CFriendChatHistoryViewerDlg::CFriendChatHistoryViewerDlg(CWnd* pParent)
    : CRgnDialog(friends::IDD_FRIEND_HISTORY, pParent) {
  // The templates are registered in the constructor so they exist before the dialog is created
  // from IDD_FRIEND_HISTORY.
  friends::RegisterDialogTemplates();
}

// The window goes first (its skinned bar lets go of the bitmap), then the
// proxy with the loader, then the bitmap.
CFriendChatHistoryViewerDlg::~CFriendChatHistoryViewerDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
  if (m_hScrollBitmap != nullptr) ::DeleteObject(m_hScrollBitmap);
}

void CFriendChatHistoryViewerDlg::DoDataExchange(CDataExchange* pDX) {
  using namespace friends;
  CRgnDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HISTORY_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_HISTORY_EXPORT, m_btnExport);
  DDX_Control(pDX, IDC_HISTORY_FIRST, m_btnFirst);
  DDX_Control(pDX, IDC_HISTORY_LAST, m_btnLast);
  DDX_Control(pDX, IDC_HISTORY_PREVIOUS, m_btnPrevious);
  DDX_Control(pDX, IDC_HISTORY_NEXT, m_btnNext);
  DDX_Control(pDX, IDC_HISTORY_VIEW, m_ViewMessage);
  DDX_Control(pDX, IDC_HISTORY_PAGE, m_PageLabel);
  DDX_Text(pDX, IDC_HISTORY_PAGE, m_strPageText);
}

// ---- Initialisation ---------------------------------------------------------------------------

BOOL CFriendChatHistoryViewerDlg::OnInitDialog() {
  CRgnDialog::OnInitDialog();
  // Without its proxy the viewer stays bare: no skin, buttons or lines.
  if (friends::AttachMessageProxy(m_MessageProxy, m_ViewMessage, false) == nullptr) return FALSE;
  // Only the three top pieces are skinned; the remaining border slots are null.
  SetBorderImage("data\\Friend\\history_bk_top_left.png", "data\\Friend\\history_bk_top_mid.png",
                 "data\\Friend\\history_bk_top_right.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 friends::kSkinTransparent);
  friends::SetWindowIcons(*this, friends::IDI_FRIEND);
  m_crBackground = kBackground;
  SetWindowText(kTitle);
  m_PageLabel.SetTransparent(TRUE);
  m_PageLabel.SetTextColor(kLabelColour);
  m_PageLabel.SetText(kNoPages);
  // The label stays hidden; DrawView paints m_strPageText at kPageTextAt instead, which is why
  // ShowPage invalidates the window.
  m_PageLabel.ShowWindow(SW_HIDE);
  m_strPageText = kNoPages;
  SetUpView();
  SetUpButtons();
  m_hScrollBitmap = friends::MakeScrollBarBitmap();
  if (m_hScrollBitmap != nullptr) AttachSkinScrollBar(m_ViewMessage.m_hWnd, m_hScrollBitmap);
  UpdateData(FALSE);
  MoveWindow(0, 0, kWidth, kHeight);
  CenterWindow();
  // TRUE lets the dialog manager place the initial focus.
  return TRUE;
}

void CFriendChatHistoryViewerDlg::SetUpView() {
  m_ViewMessage.SetEventMask(m_ViewMessage.GetEventMask() | kViewEvents);
  m_ViewMessage.SetBackgroundColor(FALSE, kViewBackground);
  m_ViewMessage.ModifyStyle(0, ES_MULTILINE);
  // Display-only mode makes the view read-only for the user.
  m_ViewMessage.m_bDisplayOnly = TRUE;
  m_ViewMessage.ShowWindow(SW_SHOW);
}

void CFriendChatHistoryViewerDlg::SetUpButtons() {
  struct {
    CRgnButton& button;
    const char* image;
  } const buttons[] = {{m_btnClose, "data\\Friend\\btn_sysClose.png"},
                       {m_btnExport, "data\\Friend\\history_btn_export.png"},
                       {m_btnFirst, "data\\Friend\\history_btn_top_page.png"},
                       {m_btnPrevious, "data\\Friend\\history_btn_pre_page.png"},
                       {m_btnNext, "data\\Friend\\history_btn_next_page.png"},
                       {m_btnLast, "data\\Friend\\history_btn_end_page.png"}};
  for (const auto& b : buttons) {
    friends::LoadButtonSkin(b.button, b.image);
    b.button.ShowWindow(SW_SHOW);
  }
}

int CFriendChatHistoryViewerDlg::OnCreate(LPCREATESTRUCTA lpCreateStruct) {
  const int result = CRgnDialog::OnCreate(lpCreateStruct);
  // Swapping the tool-window style for WS_EX_APPWINDOW gives the viewer a taskbar button.
  ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW);
  friends::DropOwner(*this);
  return result;
}

void CFriendChatHistoryViewerDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  CRgnDialog::OnShowWindow(bShow, nStatus);
  // Every show goes to the first page, but OnFirstPage skips the reload when page 1 is already
  // current.
  if (bShow) OnFirstPage();
}

// ---- Layout and painting ----------------------------------------------------------------------

void CFriendChatHistoryViewerDlg::RectifyControl(int cx, int) {
  struct Place {
    CWnd& control;
    int x, y, w, h;
  } const places[] = {
      {m_btnClose, cx - 25, 6, 15, 15},   {m_ViewMessage, 5, 35, 325, 302}, {m_btnExport, 12, 342, 42, 17},
      {m_PageLabel, 64, 342, 20, 20},     {m_btnFirst, 106, 342, 42, 17},   {m_btnPrevious, 158, 342, 42, 17},
      {m_btnNext, 210, 342, 42, 17},      {m_btnLast, 262, 342, 42, 17},
  };
  for (const Place& p : places) {
    if (p.control.m_hWnd) p.control.SetWindowPos(nullptr, p.x, p.y, p.w, p.h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CFriendChatHistoryViewerDlg::DrawView(CDC* pDC) {
  pDC->SetBkMode(TRANSPARENT);
  CFont* old = nullptr;
  // The SongTi font is selected only when the service exists, and the old font is restored
  // afterwards.
  if (CFriendService* service = CFriendService::getSingletonPtr()) old = pDC->SelectObject(service->GetSongTi());
  pDC->SetTextColor(RGB(0, 0, 0));
  SkinControlUtility::DrawTextExA(pDC, m_strPageText, kPageTextAt, 0);
  if (old != nullptr) pDC->SelectObject(old);
}

// ---- Pages ------------------------------------------------------------------------------------

void CFriendChatHistoryViewerDlg::CountPages() {
  CFriendChatHistoryManager* history = CFriendChatHistoryManager::getSingletonPtr();
  const int32_t lines = history ? history->GetMessageCount(m_nFriendUserID) : 0;
  // This is a ceiling division: with P lines per page, P lines make 1 page, P + 1 lines make 2,
  // and 0 lines make 0 pages.
  m_nPageCount = lines > 0 ? static_cast<uint32_t>((lines + kPageLines - 1) / kPageLines) : 0;
  // A history that shrank (deleted meanwhile) keeps the page inside it.
  if (m_nCurrentPage > m_nPageCount) m_nCurrentPage = m_nPageCount;
}

void CFriendChatHistoryViewerDlg::ShowPage(uint32_t page) {
  IMessageProxy* proxy = m_MessageProxy.GetComponent();
  CFriendChatHistoryManager* history = CFriendChatHistoryManager::getSingletonPtr();
  // Pages count from 1, so 0, any page past the count, or a missing manager leaves the view as it
  // is.
  if (page < 1 || page > m_nPageCount || history == nullptr) return;
  m_nCurrentPage = page;
  const ChatHistoryList& records =
      history->LoadPage(m_nFriendUserID, kPageLines, static_cast<int32_t>(kPageLines * (page - 1)));
  // m_nCurrentPage is already updated, but an empty page leaves the label and the view unchanged.
  if (records.empty()) return;
  m_strPageText.Format(kPageFormat, m_nCurrentPage, m_nPageCount);
  UpdateData(FALSE);
  Invalidate();
  // The view is cleared before the proxy check, so without a proxy the page simply shows empty.
  m_ViewMessage.Clear();
  if (proxy == nullptr) return;
  for (const ChatHistoryRecord& record : records) {
    proxy->AppendText(HeaderOf(record), kHeaderColour, 1, 0, 0, 0);
    m_ViewMessage.BeginMessage();
    proxy->AppendText(record.Message.c_str(), RGB(0, 0, 0), 1, 0, 0, 0);
    m_ViewMessage.EndMessage();
  }
}

void CFriendChatHistoryViewerDlg::OnFirstPage() {
  CountPages();
  if (m_nCurrentPage != 1) ShowPage(1);
}

void CFriendChatHistoryViewerDlg::OnPreviousPage() {
  CountPages();
  // On page 1 the target equals the current page, so nothing reloads. With no pages the target is
  // 1, which ShowPage rejects.
  const uint32_t target = m_nCurrentPage > 1 ? m_nCurrentPage - 1 : 1;
  if (target != m_nCurrentPage) ShowPage(target);
}

void CFriendChatHistoryViewerDlg::OnNextPage() {
  CountPages();
  // On the last page the target equals the current page, so nothing reloads.
  const uint32_t target = m_nCurrentPage < m_nPageCount ? m_nCurrentPage + 1 : m_nPageCount;
  if (target != m_nCurrentPage) ShowPage(target);
}

void CFriendChatHistoryViewerDlg::OnLastPage() {
  CountPages();
  if (m_nPageCount != m_nCurrentPage) ShowPage(m_nPageCount);
}

// The export saves whatever page the view holds at the moment, not the whole history.
void CFriendChatHistoryViewerDlg::OnExport() { m_ViewMessage.Save(); }

void CFriendChatHistoryViewerDlg::OnClose() { OnCancel(); }

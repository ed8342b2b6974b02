/*
 * Shows a topmost popup that rises from the bottom-right corner of the work area, draws a skin
 * image with centred text, waits, then sinks away and hides. Create makes the window and SetSkin
 * loads the image and its shape; Show does nothing until both have run. Show works out the timer
 * steps and starts a state machine, Appearing then Waiting then Disappearing then Hidden, with one
 * timer per state. Each tick changes m_height, and Place clips the skin region to that height and
 * moves the window. Hovering the text rectangle switches font and colour and shows a hand cursor,
 * and a click there sends kClickedMessage to the parent.
 */
#include "Dressel/SkinTaskbarNotifier.h"

#include <algorithm>

#include "Dressel/SkinImageManager.h"
#include "Pictavo/ximage.h"
#include "skin_paint.h"

BEGIN_MESSAGE_MAP(CSkinTaskbarNotifier, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSkinTaskbarNotifier::CSkinTaskbarNotifier() = default;

// The window is destroyed before the skin region is freed; the region set on the window in Place
// belongs to the window, so only m_skinRegion is freed here.
CSkinTaskbarNotifier::~CSkinTaskbarNotifier() {
  if (m_hWnd != nullptr) DestroyWindow();
  if (m_skinRegion != nullptr) ::DeleteObject(m_skinRegion);
}

BOOL CSkinTaskbarNotifier::Create(CWnd* pWndParent) {
  m_pParent = pWndParent;
  // The class gets the arrow cursor; OnSetCursor replaces it with a hand only over the text
  // rectangle.
  LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
  // It starts at zero size and hidden, and the parent's window is its owner. Place gives it its
  // real size and shows it.
  return CreateEx(WS_EX_TOPMOST, cls, "", WS_POPUP, 0, 0, 0, 0, pWndParent ? pWndParent->m_hWnd : nullptr,
                  nullptr);
}

BOOL CSkinTaskbarNotifier::SetSkin(LPCTSTR path, short red, short green, short blue) {
  // The old region is freed even when the new path yields no image, so a failed SetSkin leaves no
  // skin and no shape.
  m_pSkin = path ? CSkinImageManager::getSingleton().GetImage(path) : nullptr;
  if (m_skinRegion != nullptr) ::DeleteObject(m_skinRegion);
  m_skinRegion = nullptr;
  if (m_pSkin == nullptr) return FALSE;
  const RECT whole{0, 0, GetSkinWidth(), GetSkinHeight()};
  // A negative red means no key colour, so the whole image rectangle becomes the shape. Otherwise
  // pixels of RGB(red, green, blue) are left out at the image's own size.
  m_skinRegion = red < 0 ? ::CreateRectRgnIndirect(&whole)
                         : dressel::RegionOfImage(*m_pSkin, whole, SIZE{whole.right, whole.bottom}, RGB(red, green, blue));
  return TRUE;
}

int CSkinTaskbarNotifier::GetSkinWidth() const { return m_pSkin ? static_cast<int>(m_pSkin->GetWidth()) : 0; }

int CSkinTaskbarNotifier::GetSkinHeight() const { return m_pSkin ? static_cast<int>(m_pSkin->GetHeight()) : 0; }

void CSkinTaskbarNotifier::MakeFont(CFont& font, const std::string& face, int size, int style) {
  LOGFONTA lf{};
  HDC screen = ::GetDC(nullptr);
  // size is in tenths of a point (72 points × 10 = 720). For example, 90 at 96 dpi gives
  // MulDiv(90, 96, 720) = 12, and the negative height asks for a 12-pixel character height.
  lf.lfHeight = -::MulDiv(size, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
  ::ReleaseDC(nullptr, screen);
  lf.lfWeight = (style & StyleBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & StyleItalic) ? 1 : 0;
  lf.lfUnderline = (style & StyleUnderline) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  // lf was zeroed and at most size − 1 characters are copied, so the face name stays terminated
  // even when it is too long.
  strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
  // The old font is freed first so that the font can be set again.
  font.DeleteObject();
  font.CreateFontIndirect(&lf);
}

// Both fonts share face and size and differ only in style. OnPaint picks one by hover state.
void CSkinTaskbarNotifier::SetTextFont(LPCTSTR face, int nSize, int nNormalStyle, int nSelectedStyle) {
  const std::string name = face ? face : "";
  MakeFont(m_normalFont, name, nSize, nNormalStyle);
  MakeFont(m_selectedFont, name, nSize, nSelectedStyle);
}

void CSkinTaskbarNotifier::SetTextColor(COLORREF crNormal, COLORREF crSelected) {
  m_crNormal = crNormal;
  m_crSelected = crSelected;
}

void CSkinTaskbarNotifier::SetTextRect(RECT rcText) { m_rcText = rcText; }

// ---- Showing and hiding -------------------------------------------------------------

void CSkinTaskbarNotifier::Show(LPCTSTR text, DWORD dwTimeToShow, DWORD dwTimeToStay, DWORD dwTimeToHide,
                                int nIncrement) {
  if (m_hWnd == nullptr || m_pSkin == nullptr) return;
  m_text = text ? text : "";
  // Example: a skin 100 high with nIncrement 5 gives 20 steps, and 500 ms to show gives a 25 ms
  // timer. An increment of 0 or less becomes 1, and a skin shorter than one increment still counts
  // as one step.
  m_increment = std::max(1, nIncrement);
  const DWORD steps = static_cast<DWORD>(std::max(1, GetSkinHeight() / m_increment));
  m_showStep = std::max<DWORD>(1, dwTimeToShow / steps);
  m_hideStep = std::max<DWORD>(1, dwTimeToHide / steps);
  m_stay = dwTimeToStay;
  // Redraws at once so that new text replaces the old even when the notice is already up.
  Invalidate(FALSE);
  // A notice that is already rising keeps its running timer, and that timer keeps its old
  // interval. From Waiting or Disappearing it rises again from its current height, not from zero.
  if (m_state == Appearing) return;
  Start(Appearing);
}

void CSkinTaskbarNotifier::Hide() {
  if (m_hWnd == nullptr) return;
  KillTimer(AppearTimer);
  KillTimer(WaitTimer);
  KillTimer(DisappearTimer);
  m_state = Hidden;
  // m_height goes back to 0, so the next Show rises from the bottom.
  m_height = 0;
  m_hovered = false;
  ShowWindow(SW_HIDE);
}

void CSkinTaskbarNotifier::Start(State state) {
  // All three timers are killed first, so at most one state's timer runs at a time.
  KillTimer(AppearTimer);
  KillTimer(WaitTimer);
  KillTimer(DisappearTimer);
  m_state = state;
  switch (state) {
    case Appearing: SetTimer(AppearTimer, m_showStep, nullptr); break;
    // Even a stay of 0 schedules a tick, so the wait still passes through OnTimer and its hover
    // check.
    case Waiting: SetTimer(WaitTimer, std::max<DWORD>(1, m_stay), nullptr); break;
    case Disappearing: SetTimer(DisappearTimer, m_hideStep, nullptr); break;
    case Hidden: break;
  }
}

void CSkinTaskbarNotifier::StepAppear() {
  // The height is capped at the skin height, so the last step may be shorter than m_increment.
  m_height = std::min(GetSkinHeight(), m_height + m_increment);
  Place();
  if (m_height >= GetSkinHeight()) Start(Waiting);
}

void CSkinTaskbarNotifier::StepDisappear() {
  // The height never drops below 0. Reaching 0 hides the window instead of placing a zero-height
  // one.
  m_height = std::max(0, m_height - m_increment);
  if (m_height == 0) {
    Hide();
    return;
  }
  Place();
}

void CSkinTaskbarNotifier::Place() {
  RECT work{};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int width = GetSkinWidth();
  // A fresh region is needed on every call because SetWindowRgn takes ownership of it. It keeps
  // the skin's shape but only its top m_height rows.
  HRGN shape = ::CreateRectRgn(0, 0, width, m_height);
  ::CombineRgn(shape, shape, m_skinRegion, RGN_AND);
  SetWindowRgn(shape, FALSE);  // the window owns it now
  // The bottom edge stays on the work area's bottom, so the window grows upward. The skin is drawn
  // from the top, so its upper rows show first.
  SetWindowPos(&CWnd::wndTopMost, work.right - width, work.bottom - m_height, width, m_height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Invalidate(FALSE);
}

void CSkinTaskbarNotifier::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case AppearTimer:
      StepAppear();
      break;
    case WaitTimer:
      // A notice the user is looking at stays.
      if (!m_hovered) Start(Disappearing);
      break;
    case DisappearTimer:
      StepDisappear();
      break;
    default:
      CWnd::OnTimer(nIDEvent);
  }
}

// ---- Painting and the mouse ------------------------------------------------------------

BOOL CSkinTaskbarNotifier::OnEraseBkgnd(CDC*) { return TRUE; }

// Everything is drawn into a BufferedDC and copied to the screen once, so OnEraseBkgnd can skip
// erasing.
void CSkinTaskbarNotifier::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty() || m_pSkin == nullptr) return;
  dressel::BufferedDC buffer(paint, client);
  CDC& dc = buffer.dc();
  m_pSkin->Stretch(dc.m_hDC, 0, 0, GetSkinWidth(), GetSkinHeight(), SRCCOPY);
  CFont& font = m_hovered ? m_selectedFont : m_normalFont;
  // A font that was never created is not selected, so the DC's current font is used instead.
  CFont* old = font.m_hObject ? dc.SelectObject(&font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_hovered ? m_crSelected : m_crNormal);
  // Centred in the text rectangle, on as many lines as it takes.
  CRect measure = m_rcText;
  // DT_CALCRECT only measures the wrapped text into measure and draws nothing.
  dc.DrawText(m_text.c_str(), -1, &measure, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  CRect place = m_rcText;
  // Example: a rectangle 40 high and text 16 high leave 24 spare, so the text starts 12 lower.
  // Text taller than the rectangle starts at its top and is cut with an ellipsis.
  const int spare = CRect(m_rcText).Height() - measure.Height();
  if (spare > 0) place.top += spare / 2;
  dc.DrawText(m_text.c_str(), -1, &place, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (old != nullptr) dc.SelectObject(old);
}

// Reads the cursor position itself, because OnSetCursor is given no point.
bool CSkinTaskbarNotifier::CursorOverText() const {
  POINT at;
  ::GetCursorPos(&at);
  ScreenToClient(&at);
  return ::PtInRect(&m_rcText, at) != FALSE;
}

void CSkinTaskbarNotifier::OnMouseMove(UINT nFlags, CPoint point) {
  CWnd::OnMouseMove(nFlags, point);
  const bool over = ::PtInRect(&m_rcText, point) != FALSE;
  // Only a change of state repaints. Mouse-leave tracking is asked for only on entering, because
  // WM_MOUSELEAVE comes once per request.
  if (over == m_hovered) return;
  m_hovered = over;
  if (over) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
  }
  Invalidate(FALSE);
}

void CSkinTaskbarNotifier::OnMouseLeave() {
  CWnd::OnMouseLeave();
  // A stay that ran out while the cursor held the notice ends at the wait
  // timer's next tick.
  m_hovered = false;
  Invalidate(FALSE);
}

void CSkinTaskbarNotifier::OnLButtonUp(UINT nFlags, CPoint point) {
  CWnd::OnLButtonUp(nFlags, point);
  // Only a release inside the text counts. The parent is checked with IsWindow, because it can be
  // gone while the notice is still up.
  if (::PtInRect(&m_rcText, point) && m_pParent != nullptr && ::IsWindow(m_pParent->m_hWnd)) {
    m_pParent->SendMessage(kClickedMessage, 0, 0);
  }
}

BOOL CSkinTaskbarNotifier::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  // Outside the text, or outside the client area, the default cursor handling applies.
  if (nHitTest == HTCLIENT && CursorOverText()) {
    ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
    return TRUE;
  }
  return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

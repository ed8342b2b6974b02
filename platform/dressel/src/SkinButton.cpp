/*
 * An owner-drawn button whose looks come from one image holding nStates frames side by side, in
 * Look order. DrawItem picks a frame with LookFor, draws it stretched or at its natural size, then
 * centres the window text over it. Mouse tracking sets m_bHot until the cursor leaves. CRgnButton
 * also sizes the window to one frame and cuts it to that frame's shape.
 */
#include "Dressel/SkinButton.h"

#include <algorithm>

#include "Dressel/SkinImageManager.h"
#include "Pictavo/ximage.h"
#include "skin_paint.h"

namespace {

// Column order of the frames in the image strip.
enum Look { Normal, Hot, Pressed, Focused, Disabled };

constexpr COLORREF kFace = RGB(236, 233, 216);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGreyText = RGB(128, 128, 128);

}  // namespace

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSkinButton::CSkinButton() = default;
CSkinButton::~CSkinButton() = default;

void CSkinButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // Forcing owner draw makes the system send DrawItem in place of its own painting.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

// An nStates value of zero or less is taken as 1. Returns FALSE when there is no image, and the
// button then paints as a flat kFace face.
BOOL CSkinButton::SetButtonImage(const char* path, BOOL bStretch, int nStates) {
  m_pImage = path ? CSkinImageManager::getSingleton().GetImage(path) : nullptr;
  m_nStates = nStates > 0 ? nStates : 1;
  m_bStretch = bStretch;
  if (m_hWnd != nullptr) Invalidate();
  return m_pImage != nullptr;
}

// Example: a 400-pixel-wide image with 5 states gives frames 80 wide, so Pressed (2) is x 160 to
// 240. A look past the last frame, such as Focused in a 3-frame strip, falls back to column 0.
RECT CSkinButton::LookRect(int look) const {
  const LONG w = static_cast<LONG>(m_pImage->GetWidth()) / m_nStates;
  const LONG col = look < m_nStates ? look : Normal;
  return RECT{col * w, 0, col * w + w, static_cast<LONG>(m_pImage->GetHeight())};
}

// Precedence runs disabled, pressed, hot, focused, normal. So a hot, focused button shows Hot.
int CSkinButton::LookFor(UINT itemState) const {
  if (itemState & ODS_DISABLED) return Disabled;
  if (itemState & ODS_SELECTED) return Pressed;
  if (m_bHot) return Hot;
  if (itemState & ODS_FOCUS) return Focused;
  return Normal;
}

// Uses the item state from the last DrawItem, because no state is at hand outside drawing.
int CSkinButton::CurrentLook() const { return LookFor(m_lastState); }

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  m_lastState = dis->itemState;
  CDC* dc = CDC::FromHandle(dis->hDC);
  const CRect rect(dis->rcItem);
  const int look = LookFor(dis->itemState);
  if (m_pImage == nullptr) {
    dc->FillSolidRect(&rect, kFace);
  } else {
    RECT src = LookRect(look);
    // Without stretching, the frame keeps its own size at the top-left corner.
    RECT dst = m_bStretch ? RECT(rect) : RECT{rect.left, rect.top, rect.left + (src.right - src.left),
                                              rect.top + (src.bottom - src.top)};
    m_pImage->DrawPart(dis->hDC, dst, src, m_crTransparent);
  }
  CString text;
  GetWindowText(text);
  if (text.IsEmpty()) return;
  HGDIOBJ old = dc->SelectObject(dressel::ControlFont(m_hWnd));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(look == Disabled ? kGreyText : kText);
  CRect place = rect;
  // The pressed text moves one pixel down and right.
  if (look == Pressed) place.OffsetRect(1, 1);
  dc->DrawText(text, &place, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(old);
}

void CSkinButton::OnMouseMove(UINT nFlags, CPoint point) {
  CButton::OnMouseMove(nFlags, point);
  // Only the first move after entering sets m_bHot and asks for WM_MOUSELEAVE. OnMouseLeave clears
  // m_bHot, so tracking starts again on the next entry.
  if (m_bHot) return;
  m_bHot = true;
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&track);
  Invalidate(FALSE);
}

void CSkinButton::OnMouseLeave() {
  CButton::OnMouseLeave();
  m_bHot = false;
  Invalidate(FALSE);
}

BOOL CSkinButton::OnEraseBkgnd(CDC*) { return TRUE; }

BEGIN_MESSAGE_MAP(CRgnButton, CSkinButton)
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CRgnButton::LoadRgnImage(const char* path, COLORREF transparent, int nStates) {
  // The transparent colour is set before loading. Stretching is forced so that drawing and the
  // stretched region match.
  m_crTransparent = transparent;
  if (!SetButtonImage(path, TRUE, nStates)) return FALSE;
  if (m_hWnd == nullptr) return TRUE;
  // Sizes the window to one frame. If the size changes, OnSize rebuilds the region; the direct
  // call below also covers an unchanged size.
  const RECT look = LookRect(Normal);
  SetWindowPos(nullptr, 0, 0, look.right - look.left, look.bottom - look.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateRegion();
  return TRUE;
}

void CRgnButton::OnSize(UINT nType, int cx, int cy) {
  CSkinButton::OnSize(nType, cx, cy);
  UpdateRegion();
}

void CRgnButton::UpdateRegion() {
  // Without an image, a window or any area, there is no shape to apply.
  if (m_pImage == nullptr || m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  // The look is stretched over the button: so is its shape.
  SetWindowRgn(dressel::RegionOfImage(*m_pImage, LookRect(Normal), client.Size(), m_crTransparent), TRUE);
}

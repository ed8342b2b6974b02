/*
 * Draws a dialog from nine skin images (four corners, four edges and the client) taken from
 * CSkinImageManager. Layout places the parts for a client size: corners keep their natural size,
 * edges stretch between them and the client part fills the middle. OnPaint and WM_PRINTCLIENT both
 * go through DrawClient, which draws the frame and then the virtual DrawView. On each resize,
 * RectifyControl runs before the window region is rebuilt from the corner images. A band at the
 * top drags the window.
 */
#include "Dressel/RgnDialog.h"

#include <algorithm>

#include "Dressel/SkinImageManager.h"
#include "Pictavo/ximage.h"
#include "skin_paint.h"

namespace {

// Without top images, this many pixels at the top drag the window.
constexpr int kDefaultDragBand = 25;

// A missing part measures 0, so it takes no room in Layout or TopBand.
int Width(const CxImage* image) { return image ? static_cast<int>(image->GetWidth()) : 0; }
int Height(const CxImage* image) { return image ? static_cast<int>(image->GetHeight()) : 0; }

// The source rectangle for drawing or shaping a part as a whole image.
RECT Whole(const CxImage& image) {
  return RECT{0, 0, static_cast<LONG>(image.GetWidth()), static_cast<LONG>(image.GetHeight())};
}

}  // namespace

BEGIN_MESSAGE_MAP(CRgnDialog, CDialog)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_NCHITTEST()
  ON_WM_CTLCOLOR()
  ON_MESSAGE(WM_PRINTCLIENT, OnPrintClient)
END_MESSAGE_MAP()

CRgnDialog::CRgnDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

CRgnDialog::~CRgnDialog() = default;

// Gives RectifyControl the template's client size once before the dialog shows. Returning TRUE
// keeps the default focus.
BOOL CRgnDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  RectifyControl(client.Width(), client.Height());
  return TRUE;
}

// Each path maps to the part in its parameter position, and a null path leaves that part empty.
// Images are shared through CSkinImageManager and are not owned here.
void CRgnDialog::SetBorderImage(const char* topLeft, const char* topMid, const char* topRight, const char* midLeft,
                                const char* client, const char* midRight, const char* bottomLeft,
                                const char* bottomMid, const char* bottomRight, COLORREF transparent) {
  const char* paths[kParts] = {topLeft, topMid,   topRight,   midLeft,    client,
                               midRight, bottomLeft, bottomMid, bottomRight};
  CSkinImageManager& images = CSkinImageManager::getSingleton();
  for (int i = 0; i < kParts; ++i) m_parts[i] = paths[i] ? images.GetImage(paths[i]) : nullptr;
  m_crTransparent = transparent;
  // Before creation only the images are stored; OnSize shapes the window and OnPaint draws it
  // later.
  if (m_hWnd == nullptr) return;
  UpdateRegion();
  Invalidate();
}

void CRgnDialog::DrawView(CDC*) {}

void CRgnDialog::RectifyControl(int, int) {}

// Example: with TopLeft 10x20, TopMid 18 high and TopRight 12x20 on a 200x100 client, the top band
// is 20; TopMid spans x 10 to 188 and TopRight spans 188 to 200. The client and the side edges
// start at y 20, below the tallest top image.
void CRgnDialog::Layout(int cx, int cy, RECT (&at)[kParts]) const {
  const int top = std::max({Height(m_parts[TopLeft]), Height(m_parts[TopMid]), Height(m_parts[TopRight])});
  const int bottom =
      std::max({Height(m_parts[BottomLeft]), Height(m_parts[BottomMid]), Height(m_parts[BottomRight])});
  const int left = std::max({Width(m_parts[TopLeft]), Width(m_parts[MidLeft]), Width(m_parts[BottomLeft])});
  const int right = std::max({Width(m_parts[TopRight]), Width(m_parts[MidRight]), Width(m_parts[BottomRight])});
  const int tlw = Width(m_parts[TopLeft]), trw = Width(m_parts[TopRight]);
  const int blw = Width(m_parts[BottomLeft]), brw = Width(m_parts[BottomRight]);
  at[TopLeft] = RECT{0, 0, tlw, Height(m_parts[TopLeft])};
  at[TopMid] = RECT{tlw, 0, cx - trw, Height(m_parts[TopMid])};
  at[TopRight] = RECT{cx - trw, 0, cx, Height(m_parts[TopRight])};
  at[MidLeft] = RECT{0, top, Width(m_parts[MidLeft]), cy - bottom};
  at[Client] = RECT{left, top, cx - right, cy - bottom};
  at[MidRight] = RECT{cx - Width(m_parts[MidRight]), top, cx, cy - bottom};
  at[BottomLeft] = RECT{0, cy - Height(m_parts[BottomLeft]), blw, cy};
  at[BottomMid] = RECT{blw, cy - Height(m_parts[BottomMid]), cx - brw, cy};
  at[BottomRight] = RECT{cx - brw, cy - Height(m_parts[BottomRight]), cx, cy};
}

void CRgnDialog::DrawFrame(CDC& dc, int cx, int cy) const {
  // The background goes down first, so it shows through transparent pixels and any gaps between
  // parts.
  dc.FillSolidRect(0, 0, cx, cy, m_crBackground);
  RECT at[kParts];
  Layout(cx, cy, at);
  for (int i = 0; i < kParts; ++i) {
    if (m_parts[i] != nullptr) m_parts[i]->DrawPart(dc.m_hDC, at[i], Whole(*m_parts[i]), m_crTransparent);
  }
}

// A window region is in window coordinates, but Layout works in client coordinates. Each corner is
// therefore shifted by the client's offset inside the window, which is the non-client border. The
// region starts as the whole window rectangle, and the corner images, judged by m_crTransparent,
// shape it.
void CRgnDialog::UpdateRegion() {
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  ClientToScreen(&client);
  const POINT origin{client.left - window.left, client.top - window.top};
  HRGN region = ::CreateRectRgn(0, 0, window.Width(), window.Height());
  RECT at[kParts];
  Layout(client.Width(), client.Height(), at);
  // Only the corners shape the window: the edges are stretched.
  for (Part corner : {TopLeft, TopRight, BottomLeft, BottomRight}) {
    if (m_parts[corner] == nullptr) continue;
    RECT to = at[corner];
    ::OffsetRect(&to, origin.x, origin.y);
    dressel::CombineImageRegion(region, *m_parts[corner], Whole(*m_parts[corner]), to, m_crTransparent, true);
  }
  SetWindowRgn(region, TRUE);  // the window owns it now
}

// The drag band is as tall as the tallest top image, or kDefaultDragBand when there are no top
// images.
int CRgnDialog::TopBand() const {
  const int top = std::max({Height(m_parts[TopLeft]), Height(m_parts[TopMid]), Height(m_parts[TopRight])});
  return top > 0 ? top : kDefaultDragBand;
}

// The frame is drawn before DrawView, so a subclass's drawing lies over the skin.
void CRgnDialog::DrawClient(CDC& dc, int cx, int cy) {
  DrawFrame(dc, cx, cy);
  DrawView(&dc);
}

void CRgnDialog::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // An empty client, such as a minimized window, has nothing to buffer.
  if (client.IsRectEmpty()) return;
  dressel::BufferedDC buffer(paint, client);
  DrawClient(buffer.dc(), client.Width(), client.Height());
}

LRESULT CRgnDialog::OnPrintClient(WPARAM wParam, LPARAM) {
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  CRect client;
  GetClientRect(&client);
  if (dc == nullptr || client.IsRectEmpty()) return 0;
  // Drawing goes straight into the caller's DC, so its state is saved and restored around the
  // drawing.
  const int saved = dc->SaveDC();
  DrawClient(*dc, client.Width(), client.Height());
  dc->RestoreDC(saved);
  return 0;
}

// The painting covers the whole client, so no erase is needed.
BOOL CRgnDialog::OnEraseBkgnd(CDC*) { return TRUE; }

void CRgnDialog::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // A minimized window reports a zero size; laying out or shaping for it would collapse the
  // region.
  if (nType == SIZE_MINIMIZED) return;
  RectifyControl(cx, cy);
  UpdateRegion();
  Invalidate(FALSE);
}

// Only hits on the client can turn into caption hits, so borders keep their sizing behaviour. A
// point above TopBand drags the window.
LRESULT CRgnDialog::OnNcHitTest(CPoint point) {
  LRESULT hit = CDialog::OnNcHitTest(point);
  if (hit != HTCLIENT) return hit;
  ScreenToClient(&point);
  return point.y < TopBand() ? HTCAPTION : HTCLIENT;
}

HBRUSH CRgnDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH standard = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  // Edits and list boxes keep the standard brush so that their typed text stays readable.
  if (nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_LISTBOX) return standard;
  // The brush is recreated only when m_crBackground has changed since it was last made.
  if (m_brushColor != m_crBackground) {
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_crBackground);
    m_brushColor = m_crBackground;
  }
  pDC->SetBkMode(TRANSPARENT);
  return m_brush;
}

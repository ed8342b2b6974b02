// The GDI wrappers.

#include <cstring>

#include "afximpl.h"

// ---- Objects -----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

namespace {

// Passed to the shared handle map as the way to fill a wrapper, with ReleaseObject as the way to
// empty one.
template <class T, class H>
void SetObjectHandle(T* o, H h) {
  o->m_hObject = h;
}
// Only clears the stored handle; the GDI object itself is not deleted here.
void ReleaseObject(CObject* o) { static_cast<CGdiObject*>(o)->m_hObject = nullptr; }

#if AFX_HAVE_GDI
// A handle counts as live while GDI still reports an object type for it; GetObjectType returns 0
// for a handle that is not a valid object.
bool ObjectAlive(const void* h) { return ::GetObjectType(const_cast<void*>(h)) != 0; }
#else
// Without the GDI part there is no way to test a handle, so the map is given a null check
// function.
constexpr bool (*ObjectAlive)(const void*) = nullptr;
#endif

// All six FromHandle functions come through here, each with its own wrapper type but all under the
// Gdi map kind.
template <class T, class H>
T* WrapObject(H handle) {
  return afx::WrapHandle<T, H>(afx::MapKind::Gdi, handle, &SetObjectHandle<T, H>, &ReleaseObject, ObjectAlive);
}

}  // namespace

// The owned handle is deleted along with the wrapper; call Detach first to keep the GDI object
// alive past it.
CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject) { return WrapObject<CGdiObject>(hObject); }
CPen* PASCAL CPen::FromHandle(HPEN hPen) { return WrapObject<CPen>(hPen); }
CBrush* PASCAL CBrush::FromHandle(HBRUSH hBrush) { return WrapObject<CBrush>(hBrush); }
CFont* PASCAL CFont::FromHandle(HFONT hFont) { return WrapObject<CFont>(hFont); }
CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap) { return WrapObject<CBitmap>(hBitmap); }
CRgn* PASCAL CRgn::FromHandle(HRGN hRgn) { return WrapObject<CRgn>(hRgn); }

// A null handle, such as one returned by a failed GDI create call, gives FALSE, and so does a
// wrapper that already holds a handle. Every Create function below goes through this check.
BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  if (hObject == nullptr || m_hObject != nullptr) return FALSE;
  // A handle another object holds (a stock object both use) now maps to
  // this one, as the framework's map does.
  afx::SetPermanent(afx::MapKind::Gdi, hObject, this);
  m_hObject = hObject;
  return TRUE;
}

// The caller gets the handle back and owns it from then on; its permanent map entry is removed
// before the field is cleared.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h != nullptr) afx::RemovePermanent(afx::MapKind::Gdi, h, this);
  m_hObject = nullptr;
  return h;
}

// Detach runs before ::DeleteObject, so the map no longer refers to this wrapper by the time the
// handle is freed; an empty wrapper returns FALSE.
BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  return ::DeleteObject(Detach());
}

// ---- Regions -------------------------------------------------------------------------------

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
// Reuses the region the wrapper already holds rather than creating one, so the wrapper must not be
// empty; *this goes through the wrapper's conversion to HRGN.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(*this, x1, y1, x2, y2); }
void CRgn::SetRectRgn(LPCRECT lpRect) { ::SetRectRgn(*this, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
// A null operand is passed to GDI as a null HRGN; a mode such as RGN_COPY reads only the first
// source.
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) {
  return ::CombineRgn(*this, pRgn1 ? static_cast<HRGN>(*pRgn1) : nullptr, pRgn2 ? static_cast<HRGN>(*pRgn2) : nullptr,
                      nCombineMode);
}
// Copying is CombineRgn with RGN_COPY, which ignores the second source; pRgnSrc must not be null
// because it is dereferenced.
int CRgn::CopyRgn(const CRgn* pRgnSrc) { return ::CombineRgn(*this, *pRgnSrc, nullptr, RGN_COPY); }
// A null comparand gives FALSE without reaching GDI.
BOOL CRgn::EqualRgn(const CRgn* pRgn) const { return pRgn != nullptr && ::EqualRgn(*this, *pRgn); }
int CRgn::OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
int CRgn::OffsetRgn(POINT point) { return ::OffsetRgn(*this, point.x, point.y); }
int CRgn::GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(*this, lpRect); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
BOOL CRgn::PtInRegion(POINT point) const { return ::PtInRegion(*this, point.x, point.y); }

// ---- Device contexts -----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDC, CObject)

namespace {

// A DC wrapper keeps an output handle and an attribute handle; FromHandle wrappers, Attach and
// Detach always set both to the same value.
void SetDcHandle(CDC* dc, HDC h) {
  dc->m_hDC = h;
  dc->m_hAttribDC = h;
}
void ReleaseDcObject(CObject* o) {
  auto* dc = static_cast<CDC*>(o);
  dc->m_hDC = nullptr;
  dc->m_hAttribDC = nullptr;
}

}  // namespace

// Uses the same map scheme as GDI objects, but under the separate Dc kind, so DC handles are
// looked up apart from object handles.
CDC* PASCAL CDC::FromHandle(HDC hDC) {
  return afx::WrapHandle<CDC, HDC>(afx::MapKind::Dc, hDC, &SetDcHandle, &ReleaseDcObject, ObjectAlive);
}

// Unlike CGdiObject::Attach, which takes over an existing mapping, this asks the map to add the
// entry. If the map refuses, FALSE is returned and the wrapper stays empty.
BOOL CDC::Attach(HDC hDC) {
  if (hDC == nullptr || m_hDC != nullptr) return FALSE;
  if (!afx::AddPermanent(afx::MapKind::Dc, hDC, this)) return FALSE;
  m_hDC = m_hAttribDC = hDC;
  return TRUE;
}

// Both handles are cleared together; the caller gets the output DC back and owns it.
HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h != nullptr) afx::RemovePermanent(afx::MapKind::Dc, h, this);
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

// In GDI builds an attached DC is deleted along with the wrapper. The paint, client and window DC
// classes detach first, so their handles are never deleted here.
CDC::~CDC() {
  if (m_hDC == nullptr) return;
#if AFX_HAVE_GDI
  ::DeleteDC(Detach());
#else
  // Without GDI there is no DC to delete, so only the map entry is removed.
  Detach();
#endif
}

#if AFX_HAVE_GDI

// ---- Objects needing the GDI part --------------------------------------------------------------

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectA(m_hObject, nCount, lpObject); }
// GDI reports 0 for a null or stale handle.
UINT CGdiObject::GetObjectType() const { return static_cast<UINT>(::GetObjectType(m_hObject)); }
// GetStockObject returns null for an unknown index, and Attach turns that into FALSE.
BOOL CGdiObject::CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }

// If creation fails the pen is simply left empty, because the constructor has no way to report the
// failure.
CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
  return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}
BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }
// Returns the number of bytes GetObjectA copied, or 0 when the wrapper is empty or the handle is
// invalid.
int CPen::GetLogPen(LOGPEN* pLogPen) { return ::GetObjectA(m_hObject, sizeof(LOGPEN), pLogPen); }

CBrush::CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush) { return Attach(::CreateBrushIndirect(lpLogBrush)); }
BOOL CBrush::CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
int CBrush::GetLogBrush(LOGBRUSH* pLogBrush) { return ::GetObjectA(m_hObject, sizeof(LOGBRUSH), pLogBrush); }

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
  return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                              nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) { return Attach(::CreateFontIndirectA(lpLogFont)); }

// lf starts zeroed and at most LF_FACESIZE-1 characters are copied, so the face name always stays
// terminated. lfHeight carries tenths of a point until CreatePointFontIndirect converts it.
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = nPointSize;
  if (lpszFaceName != nullptr) {
    std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
  }
  return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* lpLogFont, CDC* pDC) {
  LOGFONTA lf = *lpLogFont;
  // The scale comes from the given DC's attribute handle, or from the screen DC when none is
  // given; that screen DC is released again below.
  HDC dc = pDC ? pDC->m_hAttribDC : ::GetDC(nullptr);
  // Tenths of a point to pixels, as a negative (character) height.
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  // Example: 120 tenths at 96 dpi gives MulDiv(120, 96, 720) = 16, which is stored as -16.
  lf.lfHeight = -::MulDiv(lf.lfHeight, dpi, 720);
  if (pDC == nullptr) ::ReleaseDC(nullptr, dc);
  return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTA* pLogFont) { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), pLogFont); }

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
  return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}
BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap) { return Attach(::CreateBitmapIndirect(lpBitmap)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}
int CBitmap::GetBitmap(BITMAP* pBitMap) { return ::GetObjectA(m_hObject, sizeof(BITMAP), pBitMap); }

// ---- Device contexts -------------------------------------------------------------------------------

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }

BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData) {
  return Attach(::CreateDCA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

// Deletes the DC but keeps the wrapper itself; returns FALSE when no DC is held.
BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  return ::DeleteDC(Detach());
}

int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
// Output calls use m_hDC, while queries such as this one, the Get colour and mode calls and
// GetTextExtent read m_hAttribDC. Every attach path sets that to the same handle.
int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }
CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

// Each SelectObject returns the previously selected object, wrapped through FromHandle, so callers
// can select it back to restore the DC.
CPen* CDC::SelectObject(CPen* pPen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* pBrush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* pFont) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
}
// For a region, ::SelectObject returns the region's complexity (such as SIMPLEREGION or
// NULLREGION) rather than a previous object, hence the int result.
int CDC::SelectObject(CRgn* pRgn) {
  return static_cast<int>(reinterpret_cast<intptr_t>(::SelectObject(m_hDC, pRgn ? pRgn->m_hObject : nullptr)));
}
// The raw-handle form leaves any wrapping to the caller.
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
CGdiObject* CDC::SelectStockObject(int nIndex) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex)));
}
// Reports whatever font the DC currently holds, wrapped through FromHandle even when no CFont
// created it.
CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const {
  return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
COLORREF CDC::SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
int CDC::SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
int CDC::GetStretchBltMode() const { return ::GetStretchBltMode(m_hAttribDC); }
int CDC::SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
UINT CDC::SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
int CDC::SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }

// Returns the previous origin, which GDI writes into old.
CPoint CDC::SetViewportOrg(int x, int y) {
  CPoint old;
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
CPoint CDC::GetViewportOrg() const {
  CPoint org;
  ::GetViewportOrgEx(m_hAttribDC, &org);
  return org;
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
  CPoint old;
  ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
  return old;
}
CPoint CDC::SetBrushOrg(int x, int y) {
  CPoint old;
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return old;
}

// A null region removes the DC's clip region.
int CDC::SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(*pRgn) : nullptr); }
int CDC::SelectClipRgn(CRgn* pRgn, int nMode) {
  return ::ExtSelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(*pRgn) : nullptr, nMode);
}
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
int CDC::IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
int CDC::ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
int CDC::GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CDC::RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }

CPoint CDC::MoveTo(int x, int y) {
  CPoint old;
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::MoveTo(POINT point) { return MoveTo(point.x, point.y); }
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::LineTo(POINT point) { return ::LineTo(m_hDC, point.x, point.y); }
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
BOOL CDC::Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr); }
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) {
  ::FrameRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr);
}
void CDC::InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }

// ExtTextOut with ETO_OPAQUE and no text fills lpRect with the background colour. That colour
// stays set to clr afterwards, so later text backgrounds change too.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  ::SetBkColor(m_hDC, clr);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

// Example: (10, 20, 5, 3) fills RECT {10, 20, 15, 23}.
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft,
             clrBottomRight);
}

// The top and left strips in clrTopLeft stop one pixel short of the far corner. The right and
// bottom strips use a width or height of -1 measured from x+cx and y+cy. Example: 0,0,10,5 gives a
// right strip RECT {10, 0, 9, 5} and a bottom strip RECT {0, 5, 10, 4}.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
  FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
  FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
  FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
void CDC::DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
// Both region and brush must be non-null, because they are dereferenced for their handles.
BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush) { return ::FillRgn(m_hDC, *pRgn, *pBrush); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
COLORREF CDC::GetPixel(POINT point) const { return ::GetPixel(m_hDC, point.x, point.y); }
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
COLORREF CDC::SetPixel(POINT point, COLORREF crColor) { return ::SetPixel(m_hDC, point.x, point.y, crColor); }
BOOL CDC::SetPixelV(int x, int y, COLORREF crColor) { return ::SetPixelV(m_hDC, x, y, crColor); }
BOOL CDC::DrawIcon(int, int, HICON hIcon) { return hIcon != nullptr; }
BOOL CDC::DrawIcon(POINT, HICON hIcon) { return hIcon != nullptr; }

// A null source DC is passed to GDI as null, which raster operations that read no source accept.
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
  return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
  return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                      nSrcHeight, dwRop);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
  return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent) {
  return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                          nSrcWidth, nSrcHeight, clrTransparent);
}

BOOL CDC::AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend) {
  return ::AlphaBlend(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                      nSrcWidth, nSrcHeight, blend);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
  return ::TextOutA(m_hDC, x, y, lpszString, nCount);
}
// The length comes from GetLength, so the count never depends on a terminator.
BOOL CDC::TextOut(int x, int y, const CString& str) { return ::TextOutA(m_hDC, x, y, str, str.GetLength()); }

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths) {
  return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths) {
  return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, str, static_cast<UINT>(str.GetLength()), lpDxWidths);
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
  return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}
int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
  return ::DrawTextA(m_hDC, str, str.GetLength(), lpRect, nFormat);
}

// Measured on the attribute DC; GetOutputTextExtent below measures on the output DC instead.
CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
  CSize size;
  ::GetTextExtentPoint32A(m_hAttribDC, lpszString, nCount, &size);
  return size;
}
CSize CDC::GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
CSize CDC::GetOutputTextExtent(const CString& str) const {
  CSize size;
  ::GetTextExtentPoint32A(m_hDC, str, str.GetLength(), &size);
  return size;
}
BOOL CDC::GetTextMetrics(LPTEXTMETRICA lpMetrics) const { return ::GetTextMetricsA(m_hAttribDC, lpMetrics); }
// Reads the face name from the output DC, unlike the other queries.
int CDC::GetTextFace(int nCount, LPTSTR lpszFacename) const { return ::GetTextFaceA(m_hDC, nCount, lpszFacename); }

// ---- Window DCs ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps{}, m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  // The DC from BeginPaint stays attached for the wrapper's life; if BeginPaint returns null,
  // Attach refuses it and the wrapper stays empty.
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

// EndPaint runs while the handle is still held. Detach then clears it, so ~CDC finds no DC and
// never calls DeleteDC on a paint DC.
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

// A null window asks GetDC for the screen DC.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

// Detach empties the wrapper and hands over the handle to be released rather than deleted, so ~CDC
// skips DeleteDC.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// As with CClientDC, a null window gives the whole screen's DC, and the destructor releases it
// instead of deleting it.
CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

// ---- CWnd members that hand out DCs ----------------------------------------------------------------

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
// The DC comes back wrapped through FromHandle and must be returned through ReleaseDC on this same
// window.
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
// Only the raw DC is released; a null pDC returns 0 without calling GDI.
int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

#endif  // AFX_HAVE_GDI

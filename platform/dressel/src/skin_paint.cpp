/*
 * Helpers that the skinned controls use to build window shapes from key-coloured images and to
 * paint without flicker. CombineImageRegion samples a possibly stretched image part row by row and
 * adds or removes one rectangle per run of equal pixels, and RegionOfImage wraps it for a region
 * at the origin. BufferedDC redirects drawing into a bitmap and copies it out on destruction.
 * PaintParentUnder and ControlFont take the background and the font from a control's parent
 * windows.
 */
#include "skin_paint.h"

#include "Pictavo/ximage.h"

namespace dressel {

namespace {

// The source coordinate under the centre of destination pixel i of n,
// for a source span of m pixels starting at first.
long SourceOf(long i, long n, long first, long m) {
  if (n == m) return first + i;
  // Example: n = 20 and m = 10 map i = 3 to (7 × 10) / 40 = 1 and i = 4 to 90 / 40 = 2. Halving,
  // with n = 5 and m = 10, maps i = 0 to source 1 and i = 1 to source 3. The arithmetic is 64-bit
  // so large spans do not overflow.
  return first + static_cast<long>((2 * static_cast<int64_t>(i) + 1) * m / (2 * static_cast<int64_t>(n)));
}

}  // namespace

void CombineImageRegion(HRGN region, const CxImage& image, const RECT& src, const RECT& dst, COLORREF transparent,
                        bool subtract) {
  const long sw = src.right - src.left, sh = src.bottom - src.top;
  const long dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  // An empty or inverted source or destination leaves the region unchanged.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  auto keyed = [&](long x, long y) {
    return image.GetPixelColor(SourceOf(x, dw, src.left, sw), SourceOf(y, dh, src.top, sh)) == transparent;
  };
  for (long y = 0; y < dh; ++y) {
    long x = 0;
    while (x < dw) {
      const bool key = keyed(x, y);
      long end = x + 1;
      while (end < dw && keyed(end, y) == key) ++end;
      // When adding, only runs that are not key-coloured are added. When subtracting, only
      // key-coloured runs are removed.
      if (key == subtract) {
        HRGN run = ::CreateRectRgn(dst.left + x, dst.top + y, dst.left + end, dst.top + y + 1);
        ::CombineRgn(region, region, run, subtract ? RGN_DIFF : RGN_OR);
        ::DeleteObject(run);
      }
      x = end;
    }
  }
}

HRGN RegionOfImage(const CxImage& image, const RECT& src, SIZE size, COLORREF transparent) {
  // Starts empty, so the result holds only the non-key pixels.
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  CombineImageRegion(region, image, src, RECT{0, 0, size.cx, size.cy}, transparent, false);
  return region;
}

BufferedDC::BufferedDC(CDC& target, const RECT& rect) : m_target(target), m_rect(rect) {
  m_dc.CreateCompatibleDC(&target);
  m_bitmap.CreateCompatibleBitmap(&target, rect.right - rect.left, rect.bottom - rect.top);
  m_old = m_dc.SelectObject(&m_bitmap);
  // The viewport origin is shifted so that drawing at rect's coordinates lands at (0, 0) of the
  // bitmap.
  m_dc.SetViewportOrg(-rect.left, -rect.top);
}

BufferedDC::~BufferedDC() {
  // The origin is reset first, so the copy reads the bitmap from (0, 0).
  m_dc.SetViewportOrg(0, 0);
  m_target.BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, &m_dc, 0, 0,
                  SRCCOPY);
  // The previous bitmap is put back, so m_bitmap is no longer selected when the DC and bitmap are
  // destroyed.
  m_dc.SelectObject(m_old);
}

void PaintParentUnder(HWND control, CDC& dc) {
  HWND parent = ::GetParent(control);
  if (parent == nullptr) return;
  RECT place{};
  ::GetWindowRect(control, &place);
  POINT origin{place.left, place.top};
  ::ScreenToClient(parent, &origin);
  // SaveDC and RestoreDC undo the offset and anything the parent changes in the DC.
  const int saved = dc.SaveDC();
  dc.OffsetViewportOrg(-origin.x, -origin.y);
  ::SendMessageA(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.m_hDC), PRF_CLIENT);
  dc.RestoreDC(saved);
}

HFONT ControlFont(HWND control) {
  // Walks up the parent chain and returns the first font found. The stock GUI font is used only
  // when no window in the chain answers.
  for (HWND w = control; w != nullptr; w = ::GetParent(w)) {
    if (HFONT font = reinterpret_cast<HFONT>(::SendMessageA(w, WM_GETFONT, 0, 0))) return font;
  }
  return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace dressel

#include "skin_paint.h"

#include "Pictavo/ximage.h"

namespace dressel {

void CombineImageRegion(HRGN region, const CxImage& image, const RECT& src, POINT dst, COLORREF transparent,
                        bool subtract) {
  const long w = static_cast<long>(image.GetWidth()), h = static_cast<long>(image.GetHeight());
  for (long y = src.top; y < src.bottom && y < h; ++y) {
    long x = src.left;
    while (x < src.right && x < w) {
      const bool keyed = image.GetPixelColor(x, y) == transparent;
      long end = x + 1;
      while (end < src.right && end < w && (image.GetPixelColor(end, y) == transparent) == keyed) ++end;
      if (keyed == subtract) {
        const long left = dst.x + x - src.left, top = dst.y + y - src.top;
        HRGN run = ::CreateRectRgn(left, top, left + (end - x), top + 1);
        ::CombineRgn(region, region, run, subtract ? RGN_DIFF : RGN_OR);
        ::DeleteObject(run);
      }
      x = end;
    }
  }
}

HRGN RegionOfImage(const CxImage& image, const RECT& src, COLORREF transparent) {
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  CombineImageRegion(region, image, src, POINT{0, 0}, transparent, false);
  return region;
}

BufferedDC::BufferedDC(CDC& target, const RECT& rect) : m_target(target), m_rect(rect) {
  m_dc.CreateCompatibleDC(&target);
  m_bitmap.CreateCompatibleBitmap(&target, rect.right - rect.left, rect.bottom - rect.top);
  m_old = m_dc.SelectObject(&m_bitmap);
  m_dc.SetViewportOrg(-rect.left, -rect.top);
}

BufferedDC::~BufferedDC() {
  m_dc.SetViewportOrg(0, 0);
  m_target.BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, &m_dc, 0, 0,
                  SRCCOPY);
  m_dc.SelectObject(m_old);
}

HFONT ControlFont(HWND control) {
  for (HWND w = control; w != nullptr; w = ::GetParent(w)) {
    if (HFONT font = reinterpret_cast<HFONT>(::SendMessageA(w, WM_GETFONT, 0, 0))) return font;
  }
  return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace dressel

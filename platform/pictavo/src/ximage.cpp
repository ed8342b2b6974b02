/*
 * Wraps an ATL CImage that is created with the object and kept for its whole life, so methods
 * never check it for null; IsValid, meaning a non-null bitmap, guards each of them instead. Load
 * fills the image, the getters read it, and the drawing methods either hand it to CImage's own
 * drawing or select it into a DC for a plain GDI copy.
 */
#include "Pictavo/ximage.h"

#include <atlimage.h>

CxImage::CxImage() : m_image(std::make_unique<CImage>()) {}

CxImage::CxImage(const char* filename) : CxImage() { Load(filename); }

CxImage::~CxImage() = default;

// A null name empties the image explicitly; any other name goes straight to CImage::Load, whose
// HRESULT alone decides the result.
bool CxImage::Load(const char* filename) {
  if (filename == nullptr) {
    m_image->Destroy();
    return false;
  }
  return SUCCEEDED(m_image->Load(filename));
}

bool CxImage::IsValid() const { return !m_image->IsNull(); }

DWORD CxImage::GetWidth() const { return IsValid() ? static_cast<DWORD>(m_image->GetWidth()) : 0; }

DWORD CxImage::GetHeight() const { return IsValid() ? static_cast<DWORD>(m_image->GetHeight()) : 0; }

// Coordinates are not checked here: the tests expect CLR_INVALID from CImage for (2, 0) and (-1,
// 0) on a 2 x 2 image.
COLORREF CxImage::GetPixelColor(long x, long y) const {
  if (!IsValid()) return CLR_INVALID;
  return m_image->GetPixel(static_cast<int>(x), static_cast<int>(y));
}

long CxImage::Stretch(HDC hdc, long x, long y, long cx, long cy, DWORD rop) const {
  if (!IsValid() || hdc == nullptr) return 0;
  // Images with alpha go through Draw, which takes no raster operation, so rop only matters for
  // opaque images.
  BOOL done = m_image->HasAlphaChannel()
                  ? m_image->Draw(hdc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx),
                                  static_cast<int>(cy))
                  : m_image->StretchBlt(hdc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx),
                                        static_cast<int>(cy), rop);
  return done ? 1 : 0;
}

long CxImage::DrawPart(HDC hdc, const RECT& dst, const RECT& src, COLORREF transparent) const {
  if (!IsValid() || hdc == nullptr) return 0;
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  // Empty or inverted rectangles draw nothing: a dst of {0, 0, 0, 4} has width 0 and returns 0.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  if (transparent == CLR_INVALID) {
    return m_image->Draw(hdc, dst.left, dst.top, dw, dh, src.left, src.top, sw, sh) ? 1 : 0;
  }
  // GetDC selects the image's bitmap into a DC, which must be released before returning;
  // TransparentBlt stretches src onto dst and skips pixels equal to the key colour.
  HDC source = m_image->GetDC();
  BOOL done = ::TransparentBlt(hdc, dst.left, dst.top, dw, dh, source, src.left, src.top, sw, sh, transparent);
  m_image->ReleaseDC();
  return done ? 1 : 0;
}

HBITMAP CxImage::MakeBitmap(HDC) const {
  if (!IsValid()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = m_image->GetWidth();
  // A negative height makes the DIB top-down, so row 0 is the image's top row.
  info.bmiHeader.biHeight = -m_image->GetHeight();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  HDC target = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(target, bitmap);
  // The bitmap is deselected before the DC is deleted, which leaves it free for the caller.
  m_image->BitBlt(target, 0, 0, SRCCOPY);
  ::SelectObject(target, old);
  ::DeleteDC(target);
  return bitmap;
}

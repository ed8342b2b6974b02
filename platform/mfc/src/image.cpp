// The image class over GDI+.

#include <atlimage.h>
#include <gdiplus.h>
#include <objbase.h>

namespace {

// GDI+ started for the life of one decode.
class GdiplusSession {
 public:
  // The startup result is kept, so the destructor shuts down only a session that actually started.
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusSession() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  bool ok() const { return ok_; }

 private:
  // The token GdiplusStartup fills in and GdiplusShutdown needs.
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

}  // namespace

CImage::~CImage() { Destroy(); }

// Any previous bitmap is freed first, so a failed Create leaves the image empty.
BOOL CImage::Create(int nWidth, int nHeight, int nBPP, DWORD dwFlags) {
  Destroy();
  // Only 24 and 32 bits per pixel are supported; any other depth, or a zero or negative size,
  // gives FALSE.
  if (nWidth <= 0 || nHeight <= 0 || (nBPP != 24 && nBPP != 32)) return FALSE;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = nWidth;
  info.bmiHeader.biHeight = -nHeight;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(nBPP);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return FALSE;
  bitmap_ = bitmap;
  bits_ = static_cast<BYTE*>(bits);
  width_ = nWidth;
  height_ = nHeight;
  bpp_ = nBPP;
  // Rows are padded to a multiple of 4 bytes. Example: width 3 at 24 bpp needs 9 bytes, rounded up
  // to (72+31)/32*4 = 12.
  pitch_ = ((nWidth * nBPP + 31) / 32) * 4;
  // Draw uses per-pixel alpha only when 32 bpp was requested together with createAlphaChannel.
  has_alpha_ = nBPP == 32 && (dwFlags & createAlphaChannel) != 0;
  return TRUE;
}

HRESULT CImage::Load(IStream* pStream) {
  Destroy();
  if (pStream == nullptr) return E_POINTER;
  // Declared before the decoded bitmap, so the bitmap is destroyed before GDI+ shuts down.
  GdiplusSession gdiplus;
  if (!gdiplus.ok()) return E_FAIL;
  Gdiplus::Bitmap decoded(pStream);
  if (decoded.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
  const int width = static_cast<int>(decoded.GetWidth());
  const int height = static_cast<int>(decoded.GetHeight());
  if (width <= 0 || height <= 0) return E_FAIL;
  bool transparent = false;
  // This first pass only picks the depth: any pixel with alpha below 255 makes the image 32 bpp
  // with alpha, and otherwise it is 24 bpp.
  for (int y = 0; y < height && !transparent; ++y) {
    for (int x = 0; x < width; ++x) {
      Gdiplus::Color c;
      decoded.GetPixel(x, y, &c);
      if (c.GetA() != 255) {
        transparent = true;
        break;
      }
    }
  }
  // Create calls Destroy again, which does nothing on an empty image; any failure here is reported
  // as out of memory.
  if (!Create(width, height, transparent ? 32 : 24, transparent ? createAlphaChannel : 0)) return E_OUTOFMEMORY;
  const int step = bpp_ / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* row = bits_ + static_cast<size_t>(y) * pitch_;
    for (int x = 0; x < width; ++x) {
      Gdiplus::Color c;
      decoded.GetPixel(x, y, &c);
      BYTE* p = row + static_cast<size_t>(x) * step;
      if (transparent) {
        // Premultiplied, as AlphaBlend takes per-pixel alpha.
        const unsigned a = c.GetA();
        // Example: blue 200 at alpha 128 stores (200*128+127)/255 = 100.
        p[0] = static_cast<BYTE>((c.GetB() * a + 127) / 255);
        p[1] = static_cast<BYTE>((c.GetG() * a + 127) / 255);
        p[2] = static_cast<BYTE>((c.GetR() * a + 127) / 255);
        p[3] = static_cast<BYTE>(a);
      } else {
        // Bytes are stored as blue, green, red, the DIB order that GetPixel and SetPixel also use.
        p[0] = c.GetB();
        p[1] = c.GetG();
        p[2] = c.GetR();
      }
    }
  }
  return S_OK;
}

HRESULT CImage::Load(LPCTSTR pszFileName) {
  Destroy();
  if (pszFileName == nullptr) return E_POINTER;
  HANDLE file = ::CreateFileA(pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  // The file's bytes go through a stream, so that both loads take one path.
  HRESULT hr = E_FAIL;
  DWORD high = 0;
  const DWORD size = ::GetFileSize(file, &high);
  // A size of 4 GiB or more (a non-zero high part) or an unreadable size leaves block null, and
  // the load returns E_FAIL.
  HGLOBAL block = size != INVALID_FILE_SIZE && high == 0 ? ::GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
  if (void* bytes = block ? ::GlobalLock(block) : nullptr) {
    DWORD got = 0;
    // An empty file skips ReadFile; a short read fails the load.
    const bool read = size == 0 || (::ReadFile(file, bytes, size, &got, nullptr) && got == size);
    ::GlobalUnlock(block);
    IStream* stream = nullptr;
    if (read && SUCCEEDED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
      block = nullptr;  // the stream frees it
      hr = Load(stream);
      stream->Release();
    }
  }
  // A block is still held here only when locking, reading or stream creation failed; otherwise the
  // stream owns it.
  if (block) ::GlobalFree(block);
  ::CloseHandle(file);
  return hr;
}

// The bitmap is selected out of the memory DC before that DC is deleted, so it is no longer
// selected when DeleteObject frees it. Any outstanding GetDC count is dropped.
void CImage::Destroy() {
  if (dc_ != nullptr) {
    ::SelectObject(dc_, old_bitmap_);
    ::DeleteDC(dc_);
    dc_ = nullptr;
    old_bitmap_ = nullptr;
    dc_uses_ = 0;
  }
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = bpp_ = pitch_ = 0;
  has_alpha_ = false;
}

// One memory DC is created on first use and shared; dc_uses_ counts the borrowers so that nested
// Draw or BitBlt calls reuse it. An empty image gives null.
HDC CImage::GetDC() const {
  if (bitmap_ == nullptr) return nullptr;
  if (dc_ == nullptr) {
    dc_ = ::CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) return nullptr;
    old_bitmap_ = ::SelectObject(dc_, bitmap_);
  }
  ++dc_uses_;
  return dc_;
}

void CImage::ReleaseDC() const {
  // The DC is torn down only when the last borrower releases it; a release with no DC is ignored.
  if (dc_ == nullptr || --dc_uses_ > 0) return;
  ::SelectObject(dc_, old_bitmap_);
  ::DeleteDC(dc_);
  dc_ = nullptr;
  old_bitmap_ = nullptr;
  dc_uses_ = 0;
}

// Out-of-range points and an empty image give CLR_INVALID. Alpha is not returned, and for a 32 bpp
// image loaded with transparency the colour comes back premultiplied.
COLORREF CImage::GetPixel(int x, int y) const {
  if (bits_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  const BYTE* p = bits_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * (bpp_ / 8);
  return RGB(p[2], p[1], p[0]);
}

void CImage::SetPixel(int x, int y, COLORREF color) {
  if (bits_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  BYTE* p = bits_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * (bpp_ / 8);
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
  // A written pixel is fully opaque, so its colour is the same whether read as premultiplied or
  // not.
  if (bpp_ == 32) p[3] = 255;
}

BOOL CImage::Draw(HDC hDestDC, int xDest, int yDest) const {
  return Draw(hDestDC, xDest, yDest, width_, height_, 0, 0, width_, height_);
}

BOOL CImage::Draw(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight) const {
  return Draw(hDestDC, xDest, yDest, nDestWidth, nDestHeight, 0, 0, width_, height_);
}

BOOL CImage::Draw(HDC hDestDC, const RECT& rectDest) const {
  return Draw(hDestDC, rectDest.left, rectDest.top, rectDest.right - rectDest.left, rectDest.bottom - rectDest.top,
              0, 0, width_, height_);
}

BOOL CImage::Draw(HDC hDestDC, const RECT& rectDest, const RECT& rectSrc) const {
  return Draw(hDestDC, rectDest.left, rectDest.top, rectDest.right - rectDest.left, rectDest.bottom - rectDest.top,
              rectSrc.left, rectSrc.top, rectSrc.right - rectSrc.left, rectSrc.bottom - rectSrc.top);
}

// Images with per-pixel alpha go through AlphaBlend with constant alpha 255, so only each pixel's
// own alpha applies. Opaque images use BitBlt when the sizes match and StretchBlt otherwise.
BOOL CImage::Draw(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                  int nSrcWidth, int nSrcHeight) const {
  HDC src = GetDC();
  if (src == nullptr) return FALSE;
  BOOL ok;
  if (has_alpha_) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = ::AlphaBlend(hDestDC, xDest, yDest, nDestWidth, nDestHeight, src, xSrc, ySrc, nSrcWidth, nSrcHeight, blend);
  } else if (nDestWidth == nSrcWidth && nDestHeight == nSrcHeight) {
    ok = ::BitBlt(hDestDC, xDest, yDest, nDestWidth, nDestHeight, src, xSrc, ySrc, SRCCOPY);
  } else {
    ok = ::StretchBlt(hDestDC, xDest, yDest, nDestWidth, nDestHeight, src, xSrc, ySrc, nSrcWidth, nSrcHeight, SRCCOPY);
  }
  // Each draw borrows the shared DC and gives it back, so the use count stays balanced.
  ReleaseDC();
  return ok;
}

BOOL CImage::BitBlt(HDC hDestDC, int xDest, int yDest, DWORD dwROP) const {
  return BitBlt(hDestDC, xDest, yDest, width_, height_, 0, 0, dwROP);
}

BOOL CImage::BitBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                    DWORD dwROP) const {
  HDC src = GetDC();
  if (src == nullptr) return FALSE;
  const BOOL ok = ::BitBlt(hDestDC, xDest, yDest, nDestWidth, nDestHeight, src, xSrc, ySrc, dwROP);
  ReleaseDC();
  return ok;
}

BOOL CImage::StretchBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, DWORD dwROP) const {
  return StretchBlt(hDestDC, xDest, yDest, nDestWidth, nDestHeight, 0, 0, width_, height_, dwROP);
}

BOOL CImage::StretchBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                        int nSrcWidth, int nSrcHeight, DWORD dwROP) const {
  HDC src = GetDC();
  if (src == nullptr) return FALSE;
  const BOOL ok =
      ::StretchBlt(hDestDC, xDest, yDest, nDestWidth, nDestHeight, src, xSrc, ySrc, nSrcWidth, nSrcHeight, dwROP);
  ReleaseDC();
  return ok;
}

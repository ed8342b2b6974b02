#pragma once
// The image class over GDI+: an image decoded by GDI+ (from a file or a
// stream) and kept as a DIB section, drawn with GDI. Images with transparent
// pixels are kept as 32-bit premultiplied pixels with an alpha channel and
// drawn with AlphaBlend; opaque ones as 24-bit pixels, drawn and combined
// with the raster operations of BitBlt and StretchBlt.
//
// Pixels are stored top-down: GetBits is the top row and GetPitch positive.
// Loading starts GDI+ for the time of the decode.

#include <windows.h>

#include "objidl.h"

#ifndef AFX_HAVE_GDI
#define AFX_HAVE_GDI 1
#endif

class CImage {
 public:
  static constexpr DWORD createAlphaChannel = 0x01;

  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // An empty image of that size: 24 or 32 bits per pixel (with
  // createAlphaChannel: 32 bits with alpha), pixels zero.
  BOOL Create(int nWidth, int nHeight, int nBPP, DWORD dwFlags = 0);
  // Decodes the stream from its current position (PNG, GIF's first frame,
  // JPEG). E_FAIL when it holds no image; the image is then empty.
  HRESULT Load(IStream* pStream);
  // A file path in Windows form.
  HRESULT Load(LPCTSTR pszFileName);
  void Destroy();

  bool IsNull() const { return bitmap_ == nullptr; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBPP() const { return bpp_; }
  int GetPitch() const { return pitch_; }
  void* GetBits() { return bits_; }
  const void* GetBits() const { return bits_; }
  bool HasAlphaChannel() const { return has_alpha_; }
  operator HBITMAP() const { return bitmap_; }  // NOLINT

  // A memory DC with the image selected (shared by nested calls until the
  // matching ReleaseDC).
  HDC GetDC() const;
  void ReleaseDC() const;

  // The colour of a pixel (alpha ignored; an image with alpha gives its
  // premultiplied colour). CLR_INVALID outside.
  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF color);

  // Draws the image (or the source part) into the destination: stretched
  // when the sizes differ, alpha-blended when the image has alpha.
  BOOL Draw(HDC hDestDC, int xDest, int yDest) const;
  BOOL Draw(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight) const;
  BOOL Draw(HDC hDestDC, const RECT& rectDest) const;
  BOOL Draw(HDC hDestDC, const RECT& rectDest, const RECT& rectSrc) const;
  BOOL Draw(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
            int nSrcHeight) const;
  // Copies with a raster operation, at the image's own size.
  BOOL BitBlt(HDC hDestDC, int xDest, int yDest, DWORD dwROP = SRCCOPY) const;
  BOOL BitBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
              DWORD dwROP = SRCCOPY) const;
  // Stretches the whole image, or the source part, with a raster operation.
  BOOL StretchBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, DWORD dwROP = SRCCOPY) const;
  BOOL StretchBlt(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                  int nSrcWidth, int nSrcHeight, DWORD dwROP = SRCCOPY) const;

 private:
  HBITMAP bitmap_ = nullptr;
  BYTE* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bpp_ = 0;
  int pitch_ = 0;
  bool has_alpha_ = false;
  mutable HDC dc_ = nullptr;
  mutable HGDIOBJ old_bitmap_ = nullptr;
  mutable int dc_uses_ = 0;
};

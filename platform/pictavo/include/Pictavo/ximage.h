#pragma once
// Pictavo's picture: an image decoded from a PNG, JPEG or GIF file (its
// first frame), drawn into device contexts. Images with transparent pixels
// keep their alpha and are blended when drawn; opaque ones are copied with
// the raster operation asked for.
//
// One thread at a time; the object owns its pixels. A bitmap made with
// MakeBitmap belongs to the caller.

#include <windows.h>

#include <memory>

class CImage;

class CxImage {
 public:
  CxImage();
  // Loads the file at once (IsValid tells whether that worked).
  explicit CxImage(const char* filename);
  ~CxImage();
  CxImage(const CxImage&) = delete;
  CxImage& operator=(const CxImage&) = delete;

  // A path in Windows form. False, and an empty image, when the file is
  // missing or holds no image.
  bool Load(const char* filename);
  bool IsValid() const;
  DWORD GetWidth() const;
  DWORD GetHeight() const;
  // The colour at (x, y) (0 .. width-1, 0 .. height-1 from the top left);
  // CLR_INVALID outside the image or for an empty one.
  COLORREF GetPixelColor(long x, long y) const;

  // The whole image stretched to (x, y, cx, cy). Returns 1 when drawn.
  long Stretch(HDC hdc, long x, long y, long cx, long cy, DWORD rop = SRCCOPY) const;
  // The part src of the image stretched to dst; pixels of the colour
  // `transparent` are left out (CLR_INVALID: none is). Returns 1 when drawn.
  long DrawPart(HDC hdc, const RECT& dst, const RECT& src, COLORREF transparent = CLR_INVALID) const;
  // A new bitmap with the image's pixels (hdc is not used); null for an
  // empty image. The caller deletes it.
  HBITMAP MakeBitmap(HDC hdc = nullptr) const;

 private:
  std::unique_ptr<CImage> m_image;
};

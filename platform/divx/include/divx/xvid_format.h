#pragma once
// Bitmap formats as xvidcore sees them: the colour space, row stride and
// picture size that a bitmap header describes. Shared by "Divx.dll" and the
// codec adapters that call xvidcore directly, so both read a header alike.
//
//   uncompressed 16 / 24 / 32 bits          RGB555 / BGR / BGRA
//   bit fields (header of 52 bytes or more,  RGB555 (0x7C00, 0x03E0, 0x001F)
//     masks after the first 40), 16 bits     RGB565 (0xF800, 0x07E0, 0x001F)
//   "I420", "IYUV" / "YV12"                  I420 / YV12 (even sizes only)
//   "YUY2", "YUYV" / "UYVY" / "YVYU"         YUY2 / UYVY / YVYU (even width)
//
// RGB rows are padded to 4 bytes, as in every device-independent bitmap; a
// positive height is a bottom-up picture, which xvidcore flips. Widths and
// heights must lie within 1 and DIVX_MAX_EDGE; sizes are worked out in 64
// bits.

#include <mmsystem.h>
#include <xvid.h>

#include <cstdint>
#include <cstring>

#include "divx.h"

namespace divx {

struct XvidPicture {
  int csp = 0;          // XVID_CSP_*, with XVID_CSP_VFLIP for bottom-up RGB
  int width = 0;
  int height = 0;       // always positive
  int bytes_per_pixel = 0;  // RGB forms; 0 for YUV forms
  int stride = 0;       // bytes from one row (of the luma plane) to the next
  uint64_t bytes = 0;   // the whole picture
};

// Bytes of one row of a bitmap of this width and bit count, padded to 4.
inline uint64_t RowBytes(int64_t width, int bit_count) {
  return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bit_count) + 31) / 32 * 4;
}

namespace detail {

inline bool RgbForm(const BITMAPINFOHEADER& h, int* csp) {
  if (h.biCompression == BI_RGB) {
    switch (h.biBitCount) {
      case 16: *csp = XVID_CSP_RGB555; return true;
      case 24: *csp = XVID_CSP_BGR; return true;
      case 32: *csp = XVID_CSP_BGRA; return true;
      default: return false;
    }
  }
  if (h.biCompression != BI_BITFIELDS || h.biBitCount != 16 || h.biSize < 52) return false;
  DWORD masks[3];
  std::memcpy(masks, reinterpret_cast<const uint8_t*>(&h) + sizeof(BITMAPINFOHEADER), sizeof(masks));
  if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
    *csp = XVID_CSP_RGB555;
    return true;
  }
  if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
    *csp = XVID_CSP_RGB565;
    return true;
  }
  return false;
}

// 0 when the compression is no YUV form xvidcore takes.
inline int YuvForm(DWORD compression) {
  if (compression == MAKEFOURCC('I', '4', '2', '0') || compression == MAKEFOURCC('I', 'Y', 'U', 'V')) {
    return XVID_CSP_I420;
  }
  if (compression == MAKEFOURCC('Y', 'V', '1', '2')) return XVID_CSP_YV12;
  if (compression == MAKEFOURCC('Y', 'U', 'Y', '2') || compression == MAKEFOURCC('Y', 'U', 'Y', 'V')) {
    return XVID_CSP_YUY2;
  }
  if (compression == MAKEFOURCC('U', 'Y', 'V', 'Y')) return XVID_CSP_UYVY;
  if (compression == MAKEFOURCC('Y', 'V', 'Y', 'U')) return XVID_CSP_YVYU;
  return 0;
}

}  // namespace detail

// The picture a bitmap header describes; false for a format xvidcore does
// not take or a size out of range.
inline bool XvidPictureOf(const BITMAPINFOHEADER* h, XvidPicture* out) {
  if (!h || !out || h->biSize < sizeof(BITMAPINFOHEADER)) return false;
  int64_t width = h->biWidth;
  int64_t height = h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight;
  if (width < 1 || width > DIVX_MAX_EDGE || height < 1 || height > DIVX_MAX_EDGE) return false;
  XvidPicture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  if (detail::RgbForm(*h, &p.csp)) {
    p.bytes_per_pixel = h->biBitCount / 8;
    p.stride = static_cast<int>(RowBytes(width, h->biBitCount));
    p.bytes = static_cast<uint64_t>(p.stride) * static_cast<uint64_t>(height);
    if (h->biHeight > 0) p.csp |= XVID_CSP_VFLIP;
  } else if (int yuv = detail::YuvForm(h->biCompression)) {
    p.csp = yuv;
    bool planar = yuv == XVID_CSP_I420 || yuv == XVID_CSP_YV12;
    if (width % 2 != 0 || (planar && height % 2 != 0)) return false;
    p.stride = static_cast<int>(planar ? width : width * 2);
    p.bytes = planar ? static_cast<uint64_t>(width * height * 3 / 2) : static_cast<uint64_t>(width * height * 2);
  } else {
    return false;
  }
  *out = p;
  return true;
}

}  // namespace divx

// Video formats, media types and pixel conversions.

#include "media_types.h"

#include <algorithm>
#include <cstring>

#include <mmsystem.h>

namespace dshow {

namespace {

// One row per supported pixel format: its bit count, the biCompression value its bitmap header
// carries and its media subtype; MakeMediaType and FormatOf translate between formats and headers
// through this table.
struct FormatInfo {
  PixelFormat format;
  int bits;
  DWORD compression;
  const GUID* subtype;
};

// Each (compression, bits) pair appears once, so FormatOf matches at most one entry; the two RGB
// rows differ only in bit count.
const FormatInfo kFormats[] = {
    {PixelFormat::Rgb24, 24, BI_RGB, &MEDIASUBTYPE_RGB24},
    {PixelFormat::Rgb32, 32, BI_RGB, &MEDIASUBTYPE_RGB32},
    {PixelFormat::Yuy2, 16, MAKEFOURCC('Y', 'U', 'Y', '2'), &MEDIASUBTYPE_YUY2},
    {PixelFormat::Uyvy, 16, MAKEFOURCC('U', 'Y', 'V', 'Y'), &MEDIASUBTYPE_UYVY},
    {PixelFormat::I420, 12, MAKEFOURCC('I', '4', '2', '0'), &MEDIASUBTYPE_I420},
    {PixelFormat::Yv12, 12, MAKEFOURCC('Y', 'V', '1', '2'), &MEDIASUBTYPE_YV12},
};

// Searches the table in order; a value not in the table falls back to the first entry, so BitsOf
// and SubtypeOf answer as for RGB24 instead of failing.
const FormatInfo& InfoOf(PixelFormat format) {
  for (const FormatInfo& f : kFormats) {
    if (f.format == format) return f;
  }
  return kFormats[0];
}

bool IsRgb(PixelFormat f) { return f == PixelFormat::Rgb24 || f == PixelFormat::Rgb32; }
bool IsPlanar(PixelFormat f) { return f == PixelFormat::I420 || f == PixelFormat::Yv12; }

uint8_t Clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601, studio range.
struct Yuv {
  uint8_t y, u, v;
};
// Integer fixed-point arithmetic scaled by 256, with the +128 rounding; for white 0xFFFFFF, Y = 16
// + (56228 >> 8) = 235 and U = V = 128, while black gives Y = 16.
Yuv ToYuv(uint32_t rgb) {
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return {Clip(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8)), Clip(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8)),
          Clip(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8))};
}
// Inverse of ToYuv: (235, 128, 128) gives c = 219 and (298 * 219 + 128) >> 8 = 255 for each
// channel, so white survives a round trip.
uint32_t FromYuv(int y, int u, int v) {
  int c = y - 16, d = u - 128, e = v - 128;
  return (static_cast<uint32_t>(Clip((298 * c + 409 * e + 128) >> 8)) << 16) |
         (static_cast<uint32_t>(Clip((298 * c - 100 * d - 208 * e + 128) >> 8)) << 8) |
         Clip((298 * c + 516 * d + 128) >> 8);
}

// Byte offsets of Y0, U, Y1, V in a packed 4:2:2 pair.
struct PackedOrder {
  int y0, u, y1, v;
};
// YUY2 is stored as Y0 U Y1 V; any other format asked for here is treated as UYVY, whose U Y0 V Y1
// puts Y0 at byte 1 and U at byte 0.
PackedOrder OrderOf(PixelFormat f) {
  return f == PixelFormat::Yuy2 ? PackedOrder{0, 1, 2, 3} : PackedOrder{1, 0, 3, 2};
}

// Two bytes per pixel, with each horizontal pair sharing one U and one V averaged upward (100 and
// 101 give 101); with an odd width the last column is never written and stays zero.
std::vector<uint8_t> PackedFromRgb(const hall::testing::RgbImage& img, PixelFormat f) {
  PackedOrder o = OrderOf(f);
  std::vector<uint8_t> out(static_cast<size_t>(img.width) * img.height * 2);
  for (int y = 0; y < img.height; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(y) * img.width * 2;
    for (int x = 0; x + 1 < img.width; x += 2) {
      Yuv a = ToYuv(img.At(x, y)), b = ToYuv(img.At(x + 1, y));
      uint8_t* p = row + x * 2;
      p[o.y0] = a.y;
      p[o.y1] = b.y;
      p[o.u] = static_cast<uint8_t>((a.u + b.u + 1) / 2);
      p[o.v] = static_cast<uint8_t>((a.v + b.v + 1) / 2);
    }
  }
  return out;
}

// The full Y plane comes first, then two quarter-size chroma planes, U before V for I420 and V
// before U for YV12; a 4x2 image takes 8 + 2 + 2 = 12 bytes, as ImageBytes gives at 12 bits.
std::vector<uint8_t> PlanarFromRgb(const hall::testing::RgbImage& img, PixelFormat f) {
  size_t luma = static_cast<size_t>(img.width) * img.height;
  size_t chroma = luma / 4;
  std::vector<uint8_t> out(luma + 2 * chroma);
  uint8_t* u_plane = out.data() + luma + (f == PixelFormat::I420 ? 0 : chroma);
  uint8_t* v_plane = out.data() + luma + (f == PixelFormat::I420 ? chroma : 0);
  int cw = img.width / 2;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) out[static_cast<size_t>(y) * img.width + x] = ToYuv(img.At(x, y)).y;
  }
  // Each chroma sample averages the 2x2 block whose top-left corner is (x, y), with k visiting
  // (0,0), (1,0), (0,1), (1,1); (sum + 2) / 4 rounds to nearest.
  for (int y = 0; y + 1 < img.height; y += 2) {
    for (int x = 0; x + 1 < img.width; x += 2) {
      int u = 0, v = 0;
      for (int k = 0; k < 4; ++k) {
        Yuv c = ToYuv(img.At(x + k % 2, y + k / 2));
        u += c.u;
        v += c.v;
      }
      u_plane[(y / 2) * cw + x / 2] = static_cast<uint8_t>((u + 2) / 4);
      v_plane[(y / 2) * cw + x / 2] = static_cast<uint8_t>((v + 2) / 4);
    }
  }
  return out;
}

hall::testing::RgbImage Blank(const VideoFormat& f) {
  hall::testing::RgbImage img;
  img.width = f.width;
  img.height = f.height;
  img.pixels.resize(static_cast<size_t>(f.width) * f.height);
  return img;
}

// Reads width * height * 2 bytes from data, so callers must check the buffer against ImageBytes
// first; both pixels of a pair decode with the shared U and V.
hall::testing::RgbImage PackedToRgb(const uint8_t* data, const VideoFormat& f) {
  hall::testing::RgbImage img = Blank(f);
  PackedOrder o = OrderOf(f.format);
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* row = data + static_cast<size_t>(y) * f.width * 2;
    for (int x = 0; x + 1 < f.width; x += 2) {
      const uint8_t* p = row + x * 2;
      img.pixels[static_cast<size_t>(y) * f.width + x] = FromYuv(p[o.y0], p[o.u], p[o.v]);
      img.pixels[static_cast<size_t>(y) * f.width + x + 1] = FromYuv(p[o.y1], p[o.u], p[o.v]);
    }
  }
  return img;
}

hall::testing::RgbImage PlanarToRgb(const uint8_t* data, const VideoFormat& f) {
  hall::testing::RgbImage img = Blank(f);
  size_t luma = static_cast<size_t>(f.width) * f.height;
  size_t chroma = luma / 4;
  const uint8_t* u_plane = data + luma + (f.format == PixelFormat::I420 ? 0 : chroma);
  const uint8_t* v_plane = data + luma + (f.format == PixelFormat::I420 ? chroma : 0);
  int cw = f.width / 2;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      // Each 2x2 block shares one chroma sample: in a picture 4 wide, pixel (3, 1) reads index 0 *
      // 2 + 1 = 1.
      size_t c = static_cast<size_t>(y / 2) * cw + x / 2;
      img.pixels[static_cast<size_t>(y) * f.width + x] =
          FromYuv(data[y * static_cast<size_t>(f.width) + x], u_plane[c], v_plane[c]);
    }
  }
  return img;
}

}  // namespace

int BitsOf(PixelFormat format) { return InfoOf(format).bits; }

const GUID& SubtypeOf(PixelFormat format) { return *InfoOf(format).subtype; }

// A 640x480 YUY2 picture takes 640 * 480 * 16 / 8 = 614400 bytes and I420 takes 460800; an RGB24
// row of width 3 holds 9 bytes padded to 12.
size_t ImageBytes(const VideoFormat& f) {
  if (IsRgb(f.format)) return hall::testing::DibRowBytes(f.width, BitsOf(f.format)) * f.height;
  return static_cast<size_t>(f.width) * f.height * BitsOf(f.format) / 8;
}

// The returned type owns its format block and must be released with FreeMediaType; if that
// allocation fails, the type comes back with lSampleSize set but no format block, and FormatOf
// rejects it.
AM_MEDIA_TYPE MakeMediaType(const VideoFormat& f) {
  AM_MEDIA_TYPE t{};
  t.majortype = MEDIATYPE_Video;
  t.subtype = SubtypeOf(f.format);
  t.bFixedSizeSamples = TRUE;
  t.lSampleSize = static_cast<ULONG>(ImageBytes(f));
  t.formattype = FORMAT_VideoInfo;
  auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (!vih) return t;
  std::memset(vih, 0, sizeof *vih);
  vih->AvgTimePerFrame = f.frame_time;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = f.width;
  vih->bmiHeader.biHeight = f.height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = static_cast<WORD>(BitsOf(f.format));
  vih->bmiHeader.biCompression = InfoOf(f.format).compression;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(ImageBytes(f));
  t.cbFormat = sizeof(VIDEOINFOHEADER);
  t.pbFormat = reinterpret_cast<BYTE*>(vih);
  return t;
}

// Both the struct and its format block come from CoTaskMemAlloc, so the receiver frees the block
// with FreeMediaType and then the struct with CoTaskMemFree; null when the struct cannot be
// allocated.
AM_MEDIA_TYPE* NewMediaType(const VideoFormat& format) {
  auto* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (t) *t = MakeMediaType(format);
  return t;
}

// Frees only what the type points to, not the type itself, and nulls those pointers so a second
// call does nothing.
void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat) CoTaskMemFree(type.pbFormat);
  if (type.pUnk) type.pUnk->Release();
  type.pbFormat = nullptr;
  type.pUnk = nullptr;
  type.cbFormat = 0;
}

// Copies every field, deep-copies the format block and takes a reference on pUnk; pbFormat is
// cleared first so that after an allocation failure the target never shares the source's block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source) {
  *target = source;
  target->pbFormat = nullptr;
  if (source.cbFormat && source.pbFormat) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (!target->pbFormat) {
      target->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source.pbFormat, source.cbFormat);
  }
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}

std::optional<VideoFormat> FormatOf(const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat) {
    return std::nullopt;
  }
  VIDEOINFOHEADER vih;
  // The header is copied into a local so the block's alignment does not matter.
  std::memcpy(&vih, type.pbFormat, sizeof vih);
  const BITMAPINFOHEADER& h = vih.bmiHeader;
  for (const FormatInfo& f : kFormats) {
    if (f.compression != h.biCompression || f.bits != h.biBitCount) continue;
    // A negative height, meaning a top-down picture, is stored as its magnitude; the checks below
    // decide whether that layout is allowed.
    VideoFormat out{f.format, h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, vih.AvgTimePerFrame};
    bool even_needed = !IsRgb(f.format);
    if (out.width < 1 || out.height < 1 || out.width > 4096 || out.height > 4096) return std::nullopt;
    // YUV needs an even width, and I420 and YV12 also need an even height: YUY2 at 641x480 or I420
    // at 640x481 yields no format.
    if (even_needed && (out.width % 2 || (IsPlanar(f.format) && out.height % 2))) return std::nullopt;
    if (h.biHeight < 0 && IsRgb(f.format)) return std::nullopt;  // bottom-up pictures only
    return out;
  }
  return std::nullopt;
}

std::vector<uint8_t> FromRgb(const hall::testing::RgbImage& image, PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb24:
      return hall::testing::ToDib(image, 24);
    case PixelFormat::Rgb32:
      return hall::testing::ToDib(image, 32);
    case PixelFormat::Yuy2:
    case PixelFormat::Uyvy:
      return PackedFromRgb(image, format);
    case PixelFormat::I420:
    case PixelFormat::Yv12:
      return PlanarFromRgb(image, format);
  }
  return {};
}

hall::testing::RgbImage ToRgb(const uint8_t* data, const VideoFormat& f) {
  switch (f.format) {
    case PixelFormat::Rgb24:
      return hall::testing::FromDib(data, f.width, f.height, 24);
    case PixelFormat::Rgb32:
      return hall::testing::FromDib(data, f.width, f.height, 32);
    case PixelFormat::Yuy2:
    case PixelFormat::Uyvy:
      return PackedToRgb(data, f);
    case PixelFormat::I420:
    case PixelFormat::Yv12:
      return PlanarToRgb(data, f);
  }
  return {};
}

}  // namespace dshow

// Bitmaps: device bitmaps, DIB sections, and reading and writing DIB bits.

#include <cstring>

#include "gdi_draw.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::gdi_impl {

namespace {

// A null surface, as from a failed allocation, gives ERROR_INVALID_PARAMETER. `dib` and
// `reported_bpp` decide what NativeFormat reports later.
HBITMAP NewBitmap(std::shared_ptr<Surface> surface, bool dib, int reported_bpp) {
  if (!surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bm = std::make_shared<Bitmap>();
  bm->surface = std::move(surface);
  bm->dib = dib;
  bm->reported_bpp = reported_bpp;
  return static_cast<HBITMAP>(Insert(bm));
}

// A device bitmap at the display's depth (kept as 32 bits).
HBITMAP NewDeviceBitmap(int width, int height) {
  auto s = Surface::Make32(width, height);
  if (s) s->ddb = true;
  return NewBitmap(s, false, DisplayDepth());
}

// The format GetDIBits reports for a bitmap: bit count and masks.
struct Format {
  int bpp;
  bool bitfields;
  uint32_t masks[3];
};

// DIB sections and monochrome bitmaps report their surface's real format. A 16-bit device bitmap
// reports 5-6-5 bit fields, and any other device bitmap reports its depth as BI_RGB.
Format NativeFormat(const Bitmap& bm) {
  const Surface& s = *bm.surface;
  if (bm.dib || s.IsMono()) return Format{s.bpp, s.bitfields, {s.masks[0], s.masks[1], s.masks[2]}};
  if (bm.reported_bpp == 16) return Format{16, true, {0xF800, 0x07E0, 0x001F}};
  return Format{bm.reported_bpp, false, {0, 0, 0}};
}

// Writes the masks or the colour table of the format info describes (after
// the header's first 40 bytes).
void FillTable(const Bitmap& bm, BITMAPINFO* info) {
  BITMAPINFOHEADER& h = info->bmiHeader;
  uint8_t* table = reinterpret_cast<uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
  Format native = NativeFormat(bm);
  // The bitmap's own masks are used when the requested depth and bit-field form match. Otherwise
  // 16 bits get 5-6-5 masks, and any other depth gets 8-8-8 masks in 32 bits.
  if (h.biCompression == BI_BITFIELDS) {
    uint32_t masks[3];
    if (native.bpp == h.biBitCount && native.bitfields) {
      std::memcpy(masks, native.masks, sizeof(masks));
    } else if (h.biBitCount == 16) {
      masks[0] = 0xF800;
      masks[1] = 0x07E0;
      masks[2] = 0x001F;
    } else {
      masks[0] = 0x00FF0000;
      masks[1] = 0x0000FF00;
      masks[2] = 0x000000FF;
    }
    std::memcpy(table, masks, sizeof(masks));
    return;
  }
  // Deeper BI_RGB formats carry no colour table.
  if (h.biBitCount > 8) return;
  size_t n = 1u << h.biBitCount;
  std::vector<RGBQUAD> colours(n, RGBQUAD{0, 0, 0, 0});
  const Surface& s = *bm.surface;
  // A palette of the same depth is copied, and entries it does not have stay black.
  if (s.bpp == h.biBitCount && !s.palette.empty()) {
    for (size_t i = 0; i < n && i < s.palette.size(); ++i) colours[i] = s.palette[i];
  } else if (n == 2) {
    colours[1] = RGBQUAD{255, 255, 255, 0};
  } else {
    // A uniform colour cube stands in for the default palette.
    for (size_t i = 0; i < n; ++i) {
      int levels = n == 16 ? 2 : 6;
      size_t k = i % static_cast<size_t>(levels * levels * levels);
      auto level = [&](size_t v) { return static_cast<BYTE>(v * 255 / static_cast<size_t>(levels - 1)); };
      colours[i] = RGBQUAD{level(k % levels), level((k / levels) % levels), level(k / (levels * levels)), 0};
    }
  }
  std::memcpy(table, colours.data(), n * sizeof(RGBQUAD));
}

// The caller's memory for scan lines [start, start + lines) of a DIB that
// info describes: a view of those lines (rows top-down) whose row y is
// row `first + y` of the whole picture.
struct ScanPart {
  Surface view;
  int first = 0;
  bool ok = false;
};

ScanPart PartOf(const BITMAPINFO* info, UINT usage, const void* bits, UINT start, UINT lines) {
  ScanPart p;
  bool ok;
  p.view = Surface::View(info, usage, const_cast<void*>(bits), &ok);
  if (!ok || !bits) return p;
  int full = p.view.height;
  // A start at or past the height, or a line count of zero, yields a part that is not ok.
  if (start >= static_cast<UINT>(full)) return p;
  int have = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(full) - start));
  if (have <= 0) return p;
  auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
  p.view.height = have;
  if (p.view.bottom_up) {
    p.view.row0 = base + p.view.stride * static_cast<size_t>(have - 1);
    p.first = full - static_cast<int>(start) - have;
  } else {
    p.view.row0 = base;
    p.first = static_cast<int>(start);
  }
  p.ok = true;
  return p;
}

// Copies the picture rows a part holds between it and a bitmap's surface.
int CopyPart(ScanPart& part, Surface& bitmap, bool to_bitmap) {
  int width = std::min(bitmap.width, part.view.width);
  std::vector<uint32_t> row(static_cast<size_t>(width));
  int copied = 0;
  for (int y = 0; y < part.view.height; ++y) {
    int p = part.first + y;
    if (p < 0 || p >= bitmap.height) continue;
    if (to_bitmap) {
      part.view.ReadRow(0, y, width, row.data());
      bitmap.WriteRow(0, p, width, row.data());
    } else {
      bitmap.ReadRow(0, p, width, row.data());
      part.view.WriteRow(0, y, width, row.data());
    }
    ++copied;
  }
  return copied;
}

}  // namespace

}  // namespace standin::gdi_impl

using namespace standin::gdi_impl;

extern "C" {

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A zero width or height yields a 1×1 monochrome bitmap.
  if (width == 0 || height == 0) return NewBitmap(Surface::MakeMono(1, 1), false, 1);
  // A memory DC's bitmaps are like the one it holds: monochrome while it
  // still has its first bitmap.
  auto s = SurfaceOf(*dc);
  if (dc->kind == DcKind::Memory && s && s->IsMono() && s->ddb) {
    return NewBitmap(Surface::MakeMono(width, height), false, 1);
  }
  // Every other request gets a device bitmap at the display's depth, kept as 32 bits.
  return NewDeviceBitmap(width, height);
}

// 1-bit bitmaps are stored as monochrome and all other depths as 32 bits. Initial bits are
// imported only for 1, 16, 24 and 32 bits, so other depths, such as 8, start blank while still
// reporting their depth.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || bits_per_pixel == 0 || bits_per_pixel > 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard g(Lock());
  std::shared_ptr<Surface> s;
  int bpp = static_cast<int>(bits_per_pixel);
  if (bpp == 1) {
    s = Surface::MakeMono(width, height);
  } else {
    s = Surface::Make32(width, height);
    if (s) s->ddb = true;
  }
  if (!s) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bits && (bpp == 1 || bpp == 16 || bpp == 24 || bpp == 32)) {
    // Rows of the given bits are padded to 16 bits.
    size_t src_stride = ((static_cast<size_t>(width) * bpp + 15) / 16) * 2;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height describes a top-down view.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    const auto* src = static_cast<const uint8_t*>(bits);
    std::vector<uint32_t> row(static_cast<size_t>(width));
    if (bpp == 1) {
      // Monochrome rows are copied raw, one source stride per row.
      for (int y = 0; y < height; ++y) std::memcpy(s->Row(y), src + src_stride * y, src_stride);
    } else {
      bool ok;
      // The view is built with no bits. row0 is then pointed at each source row and read as its
      // row 0, so the view's own 32-bit row alignment never applies.
      Surface view = Surface::View(&info, DIB_RGB_COLORS, nullptr, &ok);
      for (int y = 0; y < height; ++y) {
        view.row0 = const_cast<uint8_t*>(src + src_stride * y);
        view.ReadRow(0, 0, width, row.data());
        s->WriteRow(0, y, width, row.data());
      }
    }
  }
  return NewBitmap(s, false, bpp);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bitmap) {
  if (!bitmap) return nullptr;
  return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel, bitmap->bmBits);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  if (bits) *bits = nullptr;
  // File-mapping sections and offsets are refused, while the DC is optional.
  if (section != nullptr || offset != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard g(Lock());
  if (hdc && !Get<Dc>(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  bool ok;
  auto s = Surface::MakeDib(info, usage, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP h = NewBitmap(s, true, s->bpp);
  // `*bits` points into the surface storage, which the bitmap owns.
  if (h && bits) *bits = s->storage.data();
  return h;
}

// Has two modes. With null bits and a bit count of 0, it fills the header with the bitmap's own
// format and returns its height. Otherwise the header names the wanted format, and the table and
// lines are written in it.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  Guard g(Lock());
  auto bm = Get<Bitmap>(bitmap);
  if (!Get<Dc>(hdc) || !bm || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  const Surface& s = *bm->surface;
  if (!bits && h.biBitCount == 0) {
    // The bitmap's own format.
    Format f = NativeFormat(*bm);
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(f.bpp);
    h.biCompression = f.bitfields ? BI_BITFIELDS : BI_RGB;
    // Rows are padded to 32 bits: width 10 at 24 bits is 240 bits, or 7 words, giving 28 bytes per
    // row before multiplying by the height.
    h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(s.width) * f.bpp + 31) / 32) * 4 * s.height);
    h.biXPelsPerMeter = 0;
    h.biYPelsPerMeter = 0;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return s.height;
  }
  // A missing width or height is taken from the bitmap.
  if (h.biWidth <= 0 || h.biHeight == 0) h.biWidth = s.width, h.biHeight = s.height;
  if (h.biPlanes == 0) h.biPlanes = 1;
  bool ok;
  Surface view = Surface::View(info, DIB_RGB_COLORS, bits, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  h.biSizeImage = static_cast<DWORD>(view.stride * static_cast<size_t>(view.height));
  FillTable(*bm, info);
  if (usage != DIB_RGB_COLORS && h.biBitCount <= 8) {
    // Palette indexes: 0, 1, 2, ...
    auto* idx = reinterpret_cast<WORD*>(reinterpret_cast<uint8_t*>(info) + sizeof(BITMAPINFOHEADER));
    for (size_t i = 0; i < (1u << h.biBitCount); ++i) idx[i] = static_cast<WORD>(i);
  }
  // With null bits only the header and table are filled, and the height is returned without
  // copying.
  if (!bits) return view.height;
  ScanPart part = PartOf(info, DIB_RGB_COLORS, bits, start, lines);
  if (!part.ok) return 0;
  return CopyPart(part, *bm->surface, false);
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Guard g(Lock());
  auto bm = Get<Bitmap>(bitmap);
  if (!Get<Dc>(hdc) || !bm || !bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The description and line range are checked while the part is built; the count of rows copied
  // is returned.
  ScanPart part = PartOf(info, usage, bits, start, lines);
  if (!part.ok) return 0;
  return CopyPart(part, *bm->surface, true);
}

// Wraps the caller's bits as a source surface and stretches it onto the DC's target. Each pixel is
// combined with the brush colour through the low 24 bits of the raster operation, and the DIB
// height is returned whatever was drawn.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y, int src_width, int src_height,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || !bits || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool ok;
  auto view = std::make_shared<Surface>(Surface::View(info, usage, const_cast<void*>(bits), &ok));
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Target t = TargetOf(*dc);
  if (!t.surface) return 0;
  SurfaceSource source;
  source.surface = view;
  source.width = view->width;
  source.height = view->height;
  // The origin of a bottom-up DIB is its lower-left corner.
  int top = view->bottom_up ? view->height - src_y - src_height : src_y;
  bool hollow;
  uint32_t pattern = BrushArgb(*dc, &hollow);
  rop &= 0x00FFFFFFu;
  Stretch(t, x, y, width, height, source, src_x, top, src_width, src_height, dc->state.stretch_mode == HALFTONE,
          [&](uint32_t s, uint32_t d) { return Rgb(Rop3(pattern, s, d, rop)); });
  return view->height;
}

// Only lines start_scan onward of the buffer are present. The source top is found in the whole
// picture and then shifted by part.first into the part's rows. With a full height of 100, a
// bottom-up buffer, start 0 and 50 lines, first is 50; src_y 0 and height 20 give top 80, which is
// row 30 of the part.
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start_scan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || !bits || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ScanPart part = PartOf(info, usage, bits, start_scan, lines);
  if (!part.ok) return 0;
  Target t = TargetOf(*dc);
  if (!t.surface) return 0;
  auto view = std::make_shared<Surface>(part.view);
  int full = std::abs(info->bmiHeader.biHeight);
  SurfaceSource source;
  source.surface = view;
  source.width = view->width;
  source.height = view->height;
  int w = static_cast<int>(width), h = static_cast<int>(height);
  // The origin of a bottom-up DIB is its lower-left corner.
  int top = view->bottom_up ? full - src_y - h : src_y;
  Stretch(t, x, y, w, h, source, src_x, top - part.first, w, h, false, [](uint32_t s, uint32_t) { return Rgb(s); });
  return view->height;
}

}  // extern "C"

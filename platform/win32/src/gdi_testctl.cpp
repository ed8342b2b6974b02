// Test control of the GDI part: reading pixels, PNG files, the display
// depth, the cell face, live objects and the reset.

#include <png.h>

#include <cstdio>

#include "gdi_internal.h"
#include "standin/gdi.h"

namespace standin::gdi_impl {

namespace {
// Gives tests access to GDI state: pixels of bitmaps and DCs as opaque images, PNG output through
// libpng, display depth and font switches, counts of live objects and a full reset. Every function
// takes the GDI lock. Stock objects are skipped both when counting and when resetting. The count
// of deletes of selected objects grows through CountDeleteOfSelected and goes back to zero only in
// Reset.
int g_deletes_of_selected = 0;
}  // namespace

void CountDeleteOfSelected() { ++g_deletes_of_selected; }

standin::gdi::Image ImageOf(const Surface& s, const RECT& part) {
  standin::gdi::Image img;
  // The requested part is cut to the surface, and a part outside it gives an empty image.
  RECT r = Intersect(part, s.Bounds());
  if (IsEmpty(r)) return img;
  img.width = r.right - r.left;
  img.height = r.bottom - r.top;
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y) {
    uint32_t* row = img.pixels.data() + static_cast<size_t>(y) * img.width;
    s.ReadRow(r.left, r.top + y, img.width, row);
    // Read pixels are 0x00RRGGBB, so each one is marked fully opaque.
    for (int x = 0; x < img.width; ++x) row[x] |= 0xFF000000u;
  }
  return img;
}

}  // namespace standin::gdi_impl

namespace standin::gdi {

using namespace standin::gdi_impl;

Image ReadBitmap(HBITMAP bitmap) {
  Guard g(Lock());
  auto bm = Get<Bitmap>(bitmap);
  if (!bm) return Image{};
  return ImageOf(*bm->surface, bm->surface->Bounds());
}

Image ReadDc(HDC hdc) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return Image{};
  auto s = SurfaceOf(*dc);
  if (!s) return Image{};
  // A memory DC shows its whole surface; other DCs show only the bounding box of their area.
  if (dc->kind == DcKind::Memory) return ImageOf(*s, s->Bounds());
  standin::detail::Region area;
  area.rects = AreaOf(*dc);
  return ImageOf(*s, area.Box());
}

bool SavePng(const Image& image, const std::string& host_path) {
  if (image.width <= 0 || image.height <= 0) return false;
  FILE* f = std::fopen(host_path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
  // libpng reports errors by jumping back here, which skips the writing and leaves ok false; the
  // structs and the file are released either way.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        uint32_t v = image.At(x, y);
        row[4 * x] = static_cast<uint8_t>(v >> 16);
        row[4 * x + 1] = static_cast<uint8_t>(v >> 8);
        row[4 * x + 2] = static_cast<uint8_t>(v);
        // Image pixels are 0xAARRGGBB, while PNG RGBA rows want red, green, blue, alpha in that
        // byte order.
        row[4 * x + 3] = static_cast<uint8_t>(v >> 24);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // A failed close can lose buffered data, so it also counts as failure.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

void SetDisplayDepth(int bits) {
  Guard g(Lock());
  if (bits == 16 || bits == 24 || bits == 32) SetDisplayDepthLocked(bits);
}

void UseCellFaceForAll(bool on) {
  Guard g(Lock());
  SetCellsForAll(on);
}

std::string FaceOf(HFONT font) {
  Guard g(Lock());
  return gdi_impl::FaceOf(font);
}

LiveObjects Live() {
  Guard g(Lock());
  LiveObjects live;
  for (auto& [h, obj] : standin::detail::GdiObjectSnapshot()) {
    // Stock objects are never counted as live.
    if (auto d = std::dynamic_pointer_cast<DrawObject>(obj); d && d->stock) continue;
    switch (obj->Type()) {
      case OBJ_DC:
      case OBJ_MEMDC:
        ++live.dcs;
        break;
      case OBJ_BITMAP:
        ++live.bitmaps;
        break;
      case OBJ_BRUSH:
        ++live.brushes;
        break;
      case OBJ_PEN:
        ++live.pens;
        break;
      case OBJ_FONT:
        ++live.fonts;
        break;
      case OBJ_REGION:
        ++live.regions;
        break;
      default:
        break;
    }
  }
  return live;
}

int DeletesOfSelectedObjects() {
  Guard g(Lock());
  return g_deletes_of_selected;
}

void Reset() {
  Guard g(Lock());
  for (auto& [h, obj] : standin::detail::GdiObjectSnapshot()) {
    if (auto d = std::dynamic_pointer_cast<DrawObject>(obj); d && d->stock) continue;
    standin::detail::RemoveGdiObject(h);
  }
  g_deletes_of_selected = 0;
  ResetDisplay();
  ResetFonts();
}

}  // namespace standin::gdi

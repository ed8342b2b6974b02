// Raster operations, blits (plain, stretched, alpha, transparent), patterns,
// pixels, lines, rectangles, edges and focus rectangles.

#include "gdi_draw.h"

#include <cstring>

#include "standin/detail/gdi_draw.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::gdi_impl {

// ---- Raster operations -------------------------------------------------------
// The ROP3 code is a truth table over pattern, source and destination bits:
// bit (p << 2 | s << 1 | d) of the operation byte is the result.
uint32_t Rop3(uint32_t p, uint32_t s, uint32_t d, DWORD rop) {
  // The common codes take a shortcut; any other code is evaluated bitwise over all 32 bits through
  // its truth table.
  switch (rop) {
    case SRCCOPY:
      return s;
    case SRCPAINT:
      return s | d;
    case SRCAND:
      return s & d;
    case SRCINVERT:
      return s ^ d;
    case SRCERASE:
      return s & ~d;
    case NOTSRCCOPY:
      return ~s;
    case NOTSRCERASE:
      return ~(s | d);
    case MERGECOPY:
      return p & s;
    case MERGEPAINT:
      return ~s | d;
    case PATCOPY:
      return p;
    case PATPAINT:
      return p | ~s | d;
    case PATINVERT:
      return p ^ d;
    case DSTINVERT:
      return ~d;
    case BLACKNESS:
      return 0;
    case WHITENESS:
      return 0xFFFFFFFFu;
    default:
      break;
  }
  // The table is bits 16 to 23 of the code. The table that keeps the source has bits set where s
  // is 1, that is i = 2, 3, 6 and 7, giving 0xCC.
  uint32_t table = (rop >> 16) & 0xFF;
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(table & (1u << i))) continue;
    out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return out;
}

// The mask 0x33 picks the entries with s = 0 (i = 0, 1, 4, 5), and shifting by 2 lines up their s
// = 1 partners; when both halves match, the result does not depend on the source. For 0xF0, (0xF0
// >> 2) & 0x33 = 0x30 = 0xF0 & 0x33, so no source is used.
bool RopUsesSource(DWORD rop) {
  uint32_t t = (rop >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}

// Same test for the pattern: 0x0F holds the p = 0 entries and the shift by 4 brings their p = 1
// partners.
bool RopUsesPattern(DWORD rop) {
  uint32_t t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// Same test for the destination: 0x55 holds the d = 0 entries and the shift by 1 brings their d =
// 1 partners.
bool RopUsesDest(DWORD rop) {
  uint32_t t = (rop >> 16) & 0xFF;
  return ((t >> 1) & 0x55) != (t & 0x55);
}

namespace {

uint32_t Rop2(uint32_t pen, uint32_t d, int rop2) {
  // Binary raster codes run 1 to 16, so rop2 - 1 is a 4-bit table indexed by (pen << 1 | d).
  // R2_COPYPEN (13) gives 0b1100, which is the pen; R2_NOT (6) gives 0b0101, which is ~d.
  uint32_t table = static_cast<uint32_t>(rop2 - 1) & 0x0F;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    if (table & (1u << i)) out |= ((i & 2) ? pen : ~pen) & ((i & 1) ? d : ~d);
  }
  return out;
}

// Three row buffers shared by every caller that only ever grow: index 0 holds a destination row, 1
// a source row and 2 a write mask. Work that is active at the same moment must use different
// indices.
std::vector<uint32_t>& RowBuffer(int which, size_t n) {
  static std::vector<uint32_t> buffers[3];
  if (buffers[which].size() < n) buffers[which].resize(n);
  return buffers[which];
}

}  // namespace

// ---- Filling -----------------------------------------------------------------------
void PatRect(Target& t, const RECT& logical, uint32_t pattern, DWORD rop) {
  if (!t.surface) return;
  RECT r = Offset(logical, t.origin.x, t.origin.y);
  // The destination is read only when the operation depends on it; otherwise every pixel gets the
  // same value.
  bool dest = RopUsesDest(rop);
  Surface& s = *t.surface;
  for (const RECT& c : t.clip) {
    RECT a = Intersect(r, c);
    if (IsEmpty(a)) continue;
    int n = a.right - a.left;
    auto& row = RowBuffer(0, static_cast<size_t>(n));
    for (int y = a.top; y < a.bottom; ++y) {
      if (dest) {
        s.ReadRow(a.left, y, n, row.data());
        for (int i = 0; i < n; ++i) row[i] = Rgb(Rop3(pattern, 0, row[i], rop));
      } else {
        uint32_t v = Rgb(Rop3(pattern, 0, 0, rop));
        std::fill(row.begin(), row.begin() + n, v);
      }
      s.WriteRow(a.left, y, n, row.data());
    }
  }
}

// PATCOPY writes the colour as the pattern, with no read of the destination.
void FillRects(Target& t, const RECT& logical, uint32_t argb) { PatRect(t, logical, argb, PATCOPY); }

void Rop2Rect(Target& t, const RECT& logical, uint32_t pen, int rop2) {
  // R2_COPYPEN needs no read of the destination, so it goes straight to a fill.
  if (rop2 == R2_COPYPEN) {
    FillRects(t, logical, pen);
    return;
  }
  if (!t.surface) return;
  RECT r = Offset(logical, t.origin.x, t.origin.y);
  for (const RECT& c : t.clip) {
    RECT a = Intersect(r, c);
    if (IsEmpty(a)) continue;
    int n = a.right - a.left;
    auto& row = RowBuffer(0, static_cast<size_t>(n));
    for (int y = a.top; y < a.bottom; ++y) {
      t.surface->ReadRow(a.left, y, n, row.data());
      for (int i = 0; i < n; ++i) row[i] = Rgb(Rop2(pen, row[i], rop2));
      t.surface->WriteRow(a.left, y, n, row.data());
    }
  }
}

// ---- Sources ---------------------------------------------------------------------------
void SurfaceSource::ReadRow(int y, uint32_t* out) const {
  // The whole row is read at full surface width, and map (from MonoMapping) then converts each
  // pixel in place.
  surface->ReadRow(0, y, surface->width, out);
  if (!map) return;
  for (int i = 0; i < surface->width; ++i) out[i] = map(out[i]);
}

void ArgbSource::ReadRow(int y, uint32_t* out) const {
  // pitch is counted in pixels, not bytes, because the offset is applied to a uint32_t pointer.
  std::memcpy(out, pixels + static_cast<ptrdiff_t>(y) * pitch, sizeof(uint32_t) * static_cast<size_t>(width));
}

// ---- Stretching ---------------------------------------------------------------------------
// Maps destination pixels to source pixels by their centres; a negative
// extent on either side mirrors.
void Stretch(Target& t, int x, int y, int w, int h, const Source& src, int sx, int sy, int sw, int sh, bool halftone,
             const std::function<uint32_t(uint32_t s, uint32_t d)>& combine) {
  // Any zero extent draws nothing. A mirror happens only when the destination and source extents
  // have different signs. Each negative extent is then made positive by moving its start: x = 10,
  // w = -4 becomes x = 6, w = 4.
  if (!t.surface || w == 0 || h == 0 || sw == 0 || sh == 0) return;
  bool flip_x = (w < 0) != (sw < 0);
  bool flip_y = (h < 0) != (sh < 0);
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  if (sw < 0) {
    sx += sw;
    sw = -sw;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
  }
  RECT dest = Offset(RECT{x, y, x + w, y + h}, t.origin.x, t.origin.y);
  // Source coordinate of destination column i (0 .. w-1), before bounds.
  auto src_x = [&](int i) {
    int k = flip_x ? w - 1 - i : i;
    if (sw == w) return sx + k;  // plain copies: one source pixel each
    // Each source column is the one under the centre of the destination column: sx + floor((2k +
    // 1) * sw / (2w)). With w = 4 and sw = 2, columns 0 to 3 map to 0, 0, 1 and 1, so each source
    // pixel is doubled.
    return sx + static_cast<int>((2 * static_cast<int64_t>(k) + 1) * sw / (2 * static_cast<int64_t>(w)));
  };
  auto src_y = [&](int j) {
    int k = flip_y ? h - 1 - j : j;
    // There is no shortcut here, but when sh equals h the formula gives (2k + 1) * h / (2h) = k
    // anyway.
    return sy + static_cast<int>((2 * static_cast<int64_t>(k) + 1) * sh / (2 * static_cast<int64_t>(h)));
  };
  // Box averaging applies only in halftone mode and only when at least one axis shrinks; otherwise
  // one source pixel is sampled.
  bool box = halftone && (sw > w || sh > h);
  Surface& d = *t.surface;
  auto& srow = RowBuffer(1, static_cast<size_t>(src.width) + 1);
  // The last source row read is remembered across clip rectangles, since the source does not
  // change while drawing.
  int loaded = -1;
  std::vector<uint32_t> box_rows;
  int box_first = -1, box_last = -1;
  for (const RECT& c : t.clip) {
    RECT a = Intersect(dest, c);
    if (IsEmpty(a)) continue;
    int n = a.right - a.left;
    auto& drow = RowBuffer(0, static_cast<size_t>(n));
    auto& mask = RowBuffer(2, static_cast<size_t>(n));
    for (int py = a.top; py < a.bottom; ++py) {
      int j = py - dest.top;
      int syy = src_y(j);
      // A destination row that maps outside the source is skipped and left as it was.
      if (syy < 0 || syy >= src.height) continue;
      // The destination row is read only when combine needs it; otherwise the source overwrites
      // it.
      if (combine) d.ReadRow(a.left, py, n, drow.data());
      if (!box) {
        if (syy != loaded) {
          src.ReadRow(syy, srow.data());
          loaded = syy;
        }
        if (!combine && !flip_x && sw == w) {
          // A plain copy of one source run: no per-pixel work.
          const int first = sx + (a.left - dest.left);
          // k0 to k1 are the destination columns whose source column lies inside the source. With
          // first = -2, n = 5 and a width of 10, k0 = 2 and k1 = 5, so source pixels 0 to 2 fill
          // columns 2 to 4.
          const int k0 = std::clamp(-first, 0, n);
          const int k1 = std::clamp(src.width - first, k0, n);
          std::fill(mask.begin(), mask.begin() + n, 0);
          std::fill(mask.begin() + k0, mask.begin() + k1, 1);
          if (k1 > k0) {
            std::memcpy(drow.data() + k0, srow.data() + first + k0, sizeof(uint32_t) * static_cast<size_t>(k1 - k0));
          }
        } else {
          for (int k = 0; k < n; ++k) {
            int sxx = src_x(a.left + k - dest.left);
            mask[k] = sxx >= 0 && sxx < src.width;
            if (mask[k]) drow[k] = combine ? combine(srow[sxx], drow[k]) : srow[sxx];
          }
        }
      } else {
        // Average of the source pixels under the destination pixel.
        int kk = flip_y ? h - 1 - j : j;
        // Source rows [y0, y1) lie under this destination row, always at least one before
        // clamping. With h = 2 and sh = 5, row 0 covers 0 to 2 and row 1 covers 2 to 5.
        int y0 = sy + static_cast<int>(static_cast<int64_t>(kk) * sh / h);
        int y1 = std::max(y0 + 1, sy + static_cast<int>(static_cast<int64_t>(kk + 1) * sh / h));
        y0 = std::max(y0, 0);
        y1 = std::min(y1, src.height);
        if (y0 >= y1) continue;
        // The block of source rows is reloaded only when its range changes.
        if (y0 != box_first || y1 != box_last) {
          box_rows.resize(static_cast<size_t>(y1 - y0) * src.width);
          for (int r = y0; r < y1; ++r) src.ReadRow(r, box_rows.data() + static_cast<size_t>(r - y0) * src.width);
          box_first = y0;
          box_last = y1;
        }
        for (int k = 0; k < n; ++k) {
          int i = a.left + k - dest.left;
          int ki = flip_x ? w - 1 - i : i;
          int x0 = sx + static_cast<int>(static_cast<int64_t>(ki) * sw / w);
          int x1 = std::max(x0 + 1, sx + static_cast<int>(static_cast<int64_t>(ki + 1) * sw / w));
          x0 = std::max(x0, 0);
          x1 = std::min(x1, src.width);
          mask[k] = x0 < x1;
          if (!mask[k]) continue;
          // All four bytes, alpha included, are averaged with rounding to the nearest value.
          uint32_t sum[4] = {0, 0, 0, 0};
          uint32_t count = 0;
          for (int r = y0; r < y1; ++r) {
            const uint32_t* row = box_rows.data() + static_cast<size_t>(r - y0) * src.width;
            for (int q = x0; q < x1; ++q) {
              for (int ch = 0; ch < 4; ++ch) sum[ch] += (row[q] >> (8 * ch)) & 0xFF;
              ++count;
            }
          }
          uint32_t v = 0;
          for (int ch = 0; ch < 4; ++ch) v |= ((sum[ch] + count / 2) / count) << (8 * ch);
          drow[k] = combine ? combine(v, drow[k]) : v;
        }
      }
      // Write back only the pixels that had a source pixel.
      int k = 0;
      // Runs of set mask entries are written back, so destination pixels with no source pixel stay
      // untouched.
      while (k < n) {
        if (!mask[k]) {
          ++k;
          continue;
        }
        int start = k;
        while (k < n && mask[k]) ++k;
        d.WriteRow(a.left + start, py, k - start, drow.data() + start);
      }
    }
  }
}

// The colour mapping of a blit between a monochrome device bitmap and a
// colour surface.
std::function<uint32_t(uint32_t)> MonoMapping(const Dc& src_dc, const Surface& src, const Dc& dst_dc,
                                              const Surface& dst) {
  // From a monochrome device bitmap to a colour surface, a non-zero pixel becomes the destination
  // DC's background colour and a zero pixel its text colour. From colour to a monochrome device
  // bitmap, pixels equal to the source DC's background colour (quantised to the source format)
  // become white and all others black.
  if (src.IsMono() && src.ddb && !dst.IsMono()) {
    uint32_t fg = ArgbOf(dst_dc.state.text_color), bg = ArgbOf(dst_dc.state.bk_color);
    return [fg, bg](uint32_t v) { return Rgb(v) ? bg : fg; };
  }
  if (!src.IsMono() && dst.IsMono() && dst.ddb) {
    uint32_t key = Rgb(src.Quantise(ArgbOf(src_dc.state.bk_color)));
    return [key](uint32_t v) { return Rgb(v) == key ? 0xFFFFFFu : 0u; };
  }
  return nullptr;
}

namespace {

std::shared_ptr<Dc> GetDc(HDC h) { return Get<Dc>(h); }

// A copy of the source surface when it is the destination too, so that
// overlapping blits read what was there before.
std::shared_ptr<Surface> Detached(const std::shared_ptr<Surface>& src, const Target& t) {
  if (src != t.surface) return src;
  auto copy = std::make_shared<Surface>(*src);
  // The copied row0 would still point into the original storage, so it is moved to the same offset
  // within the copy.
  copy->row0 = copy->storage.data() + (src->row0 - src->storage.data());
  return copy;
}

// A blit from one DC to another: the target, the source pixels, and where
// the source DC's logical (0, 0) lies on its surface.
struct Blit {
  Target target;
  SurfaceSource source;
  POINT source_origin{0, 0};
};

// Returns nullopt when either DC has no surface. source_origin maps the source DC's logical
// coordinates onto its surface in the same way TargetOf does for the destination.
std::optional<Blit> Prepare(const Dc& dst, const Dc& src) {
  Blit b;
  b.target = TargetOf(dst);
  auto surface = SurfaceOf(src);
  if (!surface || !b.target.surface) return std::nullopt;
  b.source.surface = Detached(surface, b.target);
  b.source.width = surface->width;
  b.source.height = surface->height;
  POINT base = BaseOf(src);
  b.source_origin = POINT{base.x + src.state.viewport.x, base.y + src.state.viewport.y};
  return b;
}

// Runs under the caller's lock. The top byte of the code is discarded. A hollow brush with an
// operation that uses the pattern draws nothing yet returns true. Operations without a source
// never look up src, which lets PatBlt pass null.
bool BlitLocked(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop, bool stretch) {
  auto ddc = GetDc(dst);
  if (!ddc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  Target t = TargetOf(*ddc);
  bool hollow = false;
  uint32_t pattern = BrushArgb(*ddc, &hollow);
  rop &= 0x00FFFFFFu;
  if (RopUsesPattern(rop) && hollow) return true;
  if (!RopUsesSource(rop)) {
    RECT r = Ordered(x, y, x + w, y + h);
    PatRect(t, r, pattern, rop);
    return true;
  }
  auto sdc = GetDc(src);
  if (!sdc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto b = Prepare(*ddc, *sdc);
  if (!b) return false;
  const Surface& from = *b->source.surface;
  b->source.map = MonoMapping(*sdc, from, *ddc, *b->target.surface);
  // With no combine function, Stretch can copy rows directly, so only a 32-bit to 32-bit SRCCOPY
  // with no colour mapping goes that way.
  bool raw = rop == SRCCOPY && from.bpp == 32 && b->target.surface->bpp == 32 && !b->source.map;
  bool halftone = stretch && ddc->state.stretch_mode == HALFTONE;
  Stretch(b->target, x, y, w, h, b->source, sx + b->source_origin.x, sy + b->source_origin.y, sw, sh, halftone,
          raw ? nullptr : std::function<uint32_t(uint32_t, uint32_t)>([&](uint32_t s, uint32_t d) {
            return Rgb(Rop3(pattern, s, d, rop));
          }));
  return true;
}

// A missing pen counts as PS_NULL, with width 1 and solid style.
uint32_t PenArgb(const Dc& dc, bool* none, int* width, UINT* style) {
  auto p = Get<Pen>(dc.state.pen);
  *none = !p || p->style == PS_NULL;
  *width = p ? p->width : 1;
  *style = p ? p->style : PS_SOLID;
  return p ? ArgbOf(p->color) : 0;
}

void PlotPen(Target& t, int x, int y, int width, uint32_t color, int rop2) {
  // The pen is a width-by-width square around the point. Width 3 covers x - 1 to x + 1, while
  // width 2 covers x and x + 1, so even widths lean right and down.
  int half = (width - 1) / 2;
  Rop2Rect(t, RECT{x - half, y - half, x - half + width, y - half + width}, color, rop2);
}

void EdgeLine(Target& t, const RECT& r, COLORREF c) { FillRects(t, r, ArgbOf(c)); }

}  // namespace

}  // namespace standin::gdi_impl

using namespace standin::gdi_impl;

namespace standin::detail {

bool DrawArgb(HDC hdc, int x, int y, int width, int height, const uint32_t* pixels, int src_width, int src_height,
              int pitch) {
  // pitch must be at least the width because rows are read width pixels apart at pitch steps.
  if (!pixels || src_width <= 0 || src_height <= 0 || pitch < src_width) return false;
  return WithTarget(hdc, false, [&](const std::shared_ptr<Dc>&, Target& t) {
    ArgbSource source;
    source.pixels = pixels;
    source.pitch = pitch;
    source.width = src_width;
    source.height = src_height;
    // This is straight alpha over the destination: 255 copies the source, 0 keeps the destination,
    // and values in between mix with rounding. With alpha 128, source 255 and destination 0 the
    // result is 32767 / 255 = 128.
    Stretch(t, x, y, width, height, source, 0, 0, src_width, src_height, false, [](uint32_t s, uint32_t d) {
      uint32_t a = s >> 24;
      if (a == 255) return Rgb(s);
      if (a == 0) return d;
      uint32_t out = 0;
      for (int ch = 0; ch < 24; ch += 8) {
        uint32_t sc = (s >> ch) & 0xFF, dc = (d >> ch) & 0xFF;
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << ch;
      }
      return out;
    });
    return true;
  });
}

}  // namespace standin::detail

extern "C" {

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
  Guard g(Lock());
  // The source extent equals the destination extent, so Stretch maps one pixel to one pixel.
  return BlitLocked(dst, x, y, width, height, src, src_x, src_y, width, height, rop, false) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop) {
  Guard g(Lock());
  // Halftone averaging is used only when the destination DC's stretch mode is HALFTONE.
  return BlitLocked(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, rop, true) ? TRUE : FALSE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  // Codes that use a source are refused here, because BlitLocked is handed a null source DC.
  if (!dc || RopUsesSource(rop & 0x00FFFFFFu)) return FALSE;
  return BlitLocked(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop, false) ? TRUE : FALSE;
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, BLENDFUNCTION blend) {
  Guard g(Lock());
  auto ddc = Get<Dc>(dst);
  auto sdc = Get<Dc>(src);
  // Negative extents are refused, so unlike StretchBlt there is no mirroring.
  if (!ddc || !sdc || width < 0 || height < 0 || src_width < 0 || src_height < 0 || blend.BlendOp != AC_SRC_OVER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto b = Prepare(*ddc, *sdc);
  if (!b) return FALSE;
  uint32_t sca = blend.SourceConstantAlpha;
  // Per-pixel alpha needs AC_SRC_ALPHA and a 32-bit source; otherwise the constant alpha alone
  // mixes.
  bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) && b->source.surface->bpp == 32;
  Stretch(b->target, x, y, width, height, b->source, src_x + b->source_origin.x, src_y + b->source_origin.y, src_width,
          src_height, false, [=](uint32_t s, uint32_t d) {
            // Source colours are premultiplied by their alpha with AC_SRC_ALPHA.
            uint32_t a = per_pixel ? ((s >> 24) * sca + 127) / 255 : sca;
            // With SourceConstantAlpha 255, source alpha 128, a source channel of 100 and a
            // destination of 200, a = 128 and v = 100 + 25527 / 255 = 200. Results are capped at
            // 255.
            uint32_t out = 0;
            for (int ch = 0; ch < 24; ch += 8) {
              uint32_t sc = ((s >> ch) & 0xFF) * sca / 255, dc = (d >> ch) & 0xFF;
              uint32_t v =
                  per_pixel ? sc + (dc * (255 - a) + 127) / 255 : (((s >> ch) & 0xFF) * a + dc * (255 - a) + 127) / 255;
              out |= std::min<uint32_t>(v, 255) << ch;
            }
            return out;
          });
  return TRUE;
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                    int src_height, UINT transparent) {
  Guard g(Lock());
  auto ddc = Get<Dc>(dst);
  auto sdc = Get<Dc>(src);
  if (!ddc || !sdc || width < 0 || height < 0 || src_width < 0 || src_height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto b = Prepare(*ddc, *sdc);
  if (!b) return FALSE;
  // The key is quantised to the source format so it compares equal to pixels stored in that
  // format; matching pixels leave the destination as it was.
  uint32_t key = Rgb(b->source.surface->Quantise(ArgbOf(transparent)));
  Stretch(b->target, x, y, width, height, b->source, src_x + b->source_origin.x, src_y + b->source_origin.y, src_width,
          src_height, false, [=](uint32_t s, uint32_t d) { return Rgb(s) == key ? d : Rgb(s); });
  return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  return WithTarget(hdc, CLR_INVALID, [&](const std::shared_ptr<Dc>&, Target& t) {
    int px = x + t.origin.x, py = y + t.origin.y;
    for (const RECT& c : t.clip) {
      // A point outside every clip rectangle gives CLR_INVALID.
      if (px >= c.left && px < c.right && py >= c.top && py < c.bottom) return ColorOf(t.surface->Get(px, py));
    }
    return CLR_INVALID;
  });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  return WithTarget(hdc, CLR_INVALID, [&](const std::shared_ptr<Dc>&, Target& t) {
    int px = x + t.origin.x, py = y + t.origin.y;
    for (const RECT& c : t.clip) {
      if (px >= c.left && px < c.right && py >= c.top && py < c.bottom) {
        t.surface->Set(px, py, ArgbOf(color));
        // The colour returned is what the surface holds after the write, which is read back rather
        // than taken from the argument.
        return ColorOf(t.surface->Get(px, py));
      }
    }
    return CLR_INVALID;
  });
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

BOOL LineTo(HDC hdc, int x, int y) {
  return WithTarget(hdc, FALSE, [&](const std::shared_ptr<Dc>& dc, Target& t) {
    bool none;
    int width;
    UINT style;
    uint32_t color = PenArgb(*dc, &none, &width, &style);
    // The current position moves to the end point even when the pen is PS_NULL.
    int x0 = dc->state.position.x, y0 = dc->state.position.y;
    dc->state.position = POINT{x, y};
    if (none) return TRUE;
    // Bresenham; the last point is not drawn.
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int step_x = x0 < x ? 1 : -1, step_y = y0 < y ? 1 : -1;
    int err = dx + dy;
    // From (0, 0) to (3, 1) this plots (0, 0), (1, 0) and (2, 1). PS_DOT skips every other step,
    // and every other style draws solid.
    for (int i = 0; x0 != x || y0 != y; ++i) {
      bool on = style != PS_DOT || (i % 2) == 0;
      if (on) PlotPen(t, x0, y0, width, color, dc->state.rop2);
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += step_x;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += step_y;
      }
    }
    return TRUE;
  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return WithTarget(hdc, FALSE, [&](const std::shared_ptr<Dc>& dc, Target& t) {
    RECT r = Ordered(left, top, right, bottom);
    bool no_pen, hollow;
    int width;
    UINT style;
    uint32_t pen = PenArgb(*dc, &no_pen, &width, &style);
    uint32_t brush = BrushArgb(*dc, &hollow);
    int rop2 = dc->state.rop2;
    if (no_pen) {
      // Without an outline the inside is one pixel smaller on the right and bottom.
      if (!hollow) Rop2Rect(t, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, brush, rop2);
      return TRUE;
    }
    // The outline width is capped so opposite bands cannot overrun: a 3 by 3 rectangle with pen
    // width 5 gets w = 3 / 2 + 1 = 2.
    int w = std::min<int>(width, std::min(r.right - r.left, r.bottom - r.top) / 2 + 1);
    if (!hollow) Rop2Rect(t, RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, brush, rop2);
    // The top and bottom bands span the full width, while the sides fit between them, so no pixel
    // is drawn twice and operations such as XOR do not cancel out.
    Rop2Rect(t, RECT{r.left, r.top, r.right, r.top + w}, pen, rop2);
    Rop2Rect(t, RECT{r.left, r.bottom - w, r.right, r.bottom}, pen, rop2);
    Rop2Rect(t, RECT{r.left, r.top + w, r.left + w, r.bottom - w}, pen, rop2);
    Rop2Rect(t, RECT{r.right - w, r.top + w, r.right, r.bottom - w}, pen, rop2);
    return TRUE;
  });
}

// The brush goes through BrushOrSysColor, while FrameRect and FillRgn accept only brush handles.
// The fill always copies and ignores the DC's rop2.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  auto b = BrushOrSysColor(brush);
  if (!dc || !b) return FALSE;
  if (b->style == BS_NULL) return TRUE;
  Target t = TargetOf(*dc);
  FillRects(t, *rect, ArgbOf(b->color));
  return TRUE;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  auto b = Get<Brush>(brush);
  if (!dc || !b) return FALSE;
  if (b->style == BS_NULL || IsEmpty(*rect)) return TRUE;
  Target t = TargetOf(*dc);
  uint32_t c = ArgbOf(b->color);
  const RECT& r = *rect;
  // The four one-pixel bands overlap at the corners, which a plain fill writes twice with the same
  // colour.
  FillRects(t, RECT{r.left, r.top, r.right, r.top + 1}, c);
  FillRects(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  FillRects(t, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  FillRects(t, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
  return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithTarget(hdc, FALSE, [&](const std::shared_ptr<Dc>&, Target& t) {
    // DSTINVERT depends only on the destination, so the pattern value 0 has no effect.
    PatRect(t, *rect, 0, DSTINVERT);
    return TRUE;
  });
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  auto r = standin::detail::GetRegion(region);
  auto b = Get<Brush>(brush);
  if (!dc || !r || !b) return FALSE;
  if (b->style == BS_NULL) return TRUE;
  Target t = TargetOf(*dc);
  // Region rectangles are treated as logical coordinates and shifted by the target origin.
  for (const RECT& rc : r->rects) FillRects(t, rc, ArgbOf(b->color));
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  return WithTarget(hdc, FALSE, [&](const std::shared_ptr<Dc>&, Target& t) {
    RECT r = *rect;
    // Outer ring, then inner ring: (top-left colour, bottom-right colour).
    struct Ring {
      UINT raised, sunken;
      int raised_tl, raised_br, sunken_tl, sunken_br;
    };
    // Each entry pairs the raised and sunken flags of one ring with the system colour indices for
    // its top-left and bottom-right sides.
    const Ring rings[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
    };
    // Each ring draws the requested sides one pixel wide and then shrinks r on those sides, so the
    // inner ring lies inside the outer one. BF_FLAT is checked after BF_MONO and wins over it.
    // Drawing stops once r is empty.
    for (const Ring& ring : rings) {
      int tl, br;
      if (edge & ring.raised) {
        tl = ring.raised_tl;
        br = ring.raised_br;
      } else if (edge & ring.sunken) {
        tl = ring.sunken_tl;
        br = ring.sunken_br;
      } else {
        continue;
      }
      if (flags & BF_MONO) tl = br = COLOR_WINDOWFRAME;
      if (flags & BF_FLAT) {
        tl = br = COLOR_BTNSHADOW;
      }
      if (IsEmpty(r)) break;
      if (flags & BF_TOP) EdgeLine(t, RECT{r.left, r.top, r.right, r.top + 1}, SysColor(tl));
      if (flags & BF_LEFT) EdgeLine(t, RECT{r.left, r.top, r.left + 1, r.bottom}, SysColor(tl));
      if (flags & BF_BOTTOM) EdgeLine(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, SysColor(br));
      if (flags & BF_RIGHT) EdgeLine(t, RECT{r.right - 1, r.top, r.right, r.bottom}, SysColor(br));
      if (flags & BF_LEFT) ++r.left;
      if (flags & BF_TOP) ++r.top;
      if (flags & BF_RIGHT) --r.right;
      if (flags & BF_BOTTOM) --r.bottom;
    }
    if ((flags & BF_MIDDLE) && !IsEmpty(r)) {
      FillRects(t, r, ArgbOf(SysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE)));
    }
    // With BF_ADJUST the caller gets back the rectangle left after the rings.
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
  });
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  return WithTarget(hdc, FALSE, [&](const std::shared_ptr<Dc>&, Target& t) {
    const RECT& r = *rect;
    if (IsEmpty(r)) return TRUE;
    // Every other pixel of the outline is inverted.
    auto dot = [&](int x, int y) {
      // The parity runs from the top-left corner, and inverting twice restores a pixel, so a
      // second call with the same rectangle removes the focus outline.
      if (((x - r.left) + (y - r.top)) % 2 == 0) PatRect(t, RECT{x, y, x + 1, y + 1}, 0, DSTINVERT);
    };
    for (int x = r.left; x < r.right; ++x) {
      dot(x, r.top);
      // The bottom row and right column are drawn only when they differ from the top row and left
      // column, and the side loop leaves out the corners, so no pixel is inverted twice.
      if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
      dot(r.left, y);
      if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return TRUE;
  });
}

}  // extern "C"

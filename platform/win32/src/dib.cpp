// Bitmap files and packed DIBs decoded to ARGB.

#include "standin/detail/dib.h"

namespace standin::detail {

namespace {

// Limits on decoded images: each edge at most 16384 pixels and at most 2^24 pixels in total.
constexpr int64_t kMaxEdge = 16384;
constexpr int64_t kMaxPixels = int64_t{1} << 24;

bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}

// Rejects zero or negative sizes. A 16384 by 16384 image passes the edge test but exceeds the
// pixel total.
bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxEdge && h <= kMaxEdge && w * h <= kMaxPixels; }

// One colour channel described by a bit mask, widened to 8 bits.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // The shift is the mask's count of trailing zero bits, and max is the field's largest value. For
  // 0x7C00, shift is 10 and max is 31.
  explicit MaskChannel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint32_t Get(uint32_t v, uint32_t absent) const {
    if (!mask) return absent;
    uint32_t x = (v & mask) >> shift;
    // Scales the field to 0..255 with rounding. A 5-bit value of 16 gives (4080 + 15) / 31 = 132.
    // A zero mask yields `absent`.
    return (x * 255 + max / 2) / max;
  }
};

bool KnownHeaderSize(uint32_t hs) { return hs == 12 || hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124; }

// Where the pixels and the palette lie, and how they are described.
struct Layout {
  int64_t w = 0, h = 0;
  int bpp = 0;
  bool top_down = false;
  size_t palette_at = 0, palette_count = 0, entry = 4, pixels_at = 0, stride = 0;
};

uint32_t PaletteColor(const ByteReader& r, const Layout& l, uint32_t index) {
  // An index past the palette gives opaque black. Entries are stored blue, green, red, and alpha
  // is always forced opaque.
  if (index >= l.palette_count) return 0xFF000000u;
  const uint8_t* p = r.At(l.palette_at + index * l.entry);
  return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

void ReadPixels(const ByteReader& r, const Layout& l, DibPixels* out) {
  out->argb.assign(static_cast<size_t>(l.w * l.h), 0);
  MaskChannel cr(out->red_mask), cg(out->green_mask), cb(out->blue_mask), ca(out->alpha_mask);
  for (int64_t y = 0; y < l.h; ++y) {
    // Rows are stored bottom-up unless the height was negative, so output row y reads stored row
    // h-1-y.
    const uint8_t* row = r.At(l.pixels_at + l.stride * static_cast<size_t>(l.top_down ? y : l.h - 1 - y));
    uint32_t* dst = &out->argb[static_cast<size_t>(y * l.w)];
    for (int64_t x = 0; x < l.w; ++x) {
      if (l.bpp <= 8) {
        // Pixels below 8 bits are packed from the high bit down. At 4 bpp, x=3 is bit 12, so byte
        // 1 is shifted by 8-4-4=0, which selects its low nibble.
        uint32_t bit = static_cast<uint32_t>(x * l.bpp);
        dst[x] = PaletteColor(r, l, (row[bit / 8] >> (8 - l.bpp - bit % 8)) & ((1u << l.bpp) - 1));
      } else if (l.bpp == 24) {
        const uint8_t* p = row + x * 3;
        dst[x] = 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      } else {
        const uint8_t* p = row + x * (l.bpp / 8);
        uint32_t v = l.bpp == 16 ? static_cast<uint32_t>(p[0] | (p[1] << 8))
                                 : static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                       (static_cast<uint32_t>(p[3]) << 24);
        // 16- and 32-bit pixels go through the masks, and a missing alpha mask gives 255.
        dst[x] = (ca.Get(v, 255) << 24) | (cr.Get(v, 0) << 16) | (cg.Get(v, 0) << 8) | cb.Get(v, 0);
      }
    }
  }
}

}  // namespace

// `dib` is the offset of the info header. With `file` set, the reader starts at the file header,
// and its 32-bit value at byte 10 locates the pixels. Without `file`, the pixels directly follow
// the palette.
bool DecodeDib(const ByteReader& r, size_t dib, bool file, bool info_only, DibPixels* out, std::string* error) {
  if (!r.Has(dib, 4)) return Fail(error, "truncated bitmap header");
  uint32_t hs = r.U32(dib);
  if (!KnownHeaderSize(hs) || !r.Has(dib, hs)) return Fail(error, "unknown bitmap header");
  Layout l;
  uint32_t compression = 0, colors_used = 0;
  if (hs == 12) {
    // The 12-byte core header has 16-bit sizes and no compression field.
    l.w = r.U16(dib + 4);
    l.h = r.U16(dib + 6);
    l.bpp = r.U16(dib + 10);
  } else {
    l.w = r.I32(dib + 4);
    l.h = r.I32(dib + 8);
    if (r.U16(dib + 12) != 1) return Fail(error, "bitmap with more than one plane");
    l.bpp = r.U16(dib + 14);
    compression = r.U32(dib + 16);
    colors_used = r.U32(dib + 32);
  }
  // A negative height marks a top-down image.
  l.top_down = l.h < 0;
  l.h = l.h < 0 ? -l.h : l.h;
  if (!SizeOk(l.w, l.h)) return Fail(error, "bitmap size out of range");
  const bool bitfields = compression == 3 || compression == 6;
  const int bpp = l.bpp;
  // Only uncompressed data, or bit fields at 16 or 32 bpp, can be decoded.
  if (compression != 0 && !(bitfields && (bpp == 16 || bpp == 32))) return Fail(error, "compressed bitmap");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return Fail(error, "bitmap depth");

  uint32_t rm = 0, gm = 0, bm = 0, am = 0;
  size_t after_header = dib + hs;
  if (bpp == 16) {
    // Default masks are 5-5-5 for 16 bpp and 8-8-8 without alpha for 24 and 32 bpp.
    rm = 0x7C00, gm = 0x3E0, bm = 0x1F;
  } else if (bpp == 32 || bpp == 24) {
    rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
  }
  if (bitfields) {
    // Headers of 52 bytes or more hold the masks at byte 40. Shorter headers are followed by the
    // masks, which pushes the palette back. Four masks, alpha included, are read when the header
    // is at least 56 bytes or compression is 6.
    size_t at = hs >= 52 ? dib + 40 : after_header;
    size_t count = hs >= 56 || compression == 6 ? 4 : 3;
    if (!r.Has(at, 4 * count)) return Fail(error, "truncated bit masks");
    rm = r.U32(at), gm = r.U32(at + 4), bm = r.U32(at + 8);
    am = count == 4 ? r.U32(at + 12) : 0;
    if (hs < 52) after_header += 4 * count;
  }
  l.entry = hs == 12 ? 3 : 4;
  if (bpp <= 8) {
    // Only depths up to 8 have a palette. Its size is colors_used, or 2^bpp when that is zero, and
    // at most 256.
    l.palette_count = colors_used ? colors_used : (size_t{1} << bpp);
    if (l.palette_count > 256) return Fail(error, "bitmap palette too large");
  }
  l.palette_at = after_header;
  if (!r.Has(l.palette_at, l.palette_count * l.entry)) return Fail(error, "truncated bitmap palette");
  if (file && !r.Has(10, 4)) return Fail(error, "truncated bitmap file header");
  l.pixels_at = file ? r.U32(10) : l.palette_at + l.palette_count * l.entry;
  // Rows are padded to 4 bytes. A width of 3 at 24 bpp is 72 bits, which gives (72+31)/32 = 3
  // words, or 12 bytes.
  l.stride = static_cast<size_t>((l.w * bpp + 31) / 32) * 4;
  if (!r.Has(l.pixels_at, l.stride * static_cast<size_t>(l.h))) return Fail(error, "truncated bitmap pixels");

  *out = DibPixels{};
  out->width = static_cast<int>(l.w);
  out->height = static_cast<int>(l.h);
  out->bits = bpp;
  out->red_mask = rm, out->green_mask = gm, out->blue_mask = bm, out->alpha_mask = am;
  // With info_only, argb stays empty and only the size, depth and masks are filled in.
  if (!info_only) ReadPixels(r, l, out);
  return true;
}

bool LooksLikeDib(const ByteReader& r) {
  if (!r.Has(0, 16)) return false;
  uint32_t hs = r.U32(0);
  // Needs 16 bytes. A core header is accepted when the 16-bit value at byte 8 is 1. The other
  // known headers need that value at byte 12.
  if (hs == 12) return r.U16(8) == 1;
  return (hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124) && r.U16(12) == 1;
}

}  // namespace standin::detail

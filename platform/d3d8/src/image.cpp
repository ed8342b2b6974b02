#include "image.h"

#include <png.h>

#include <cstdio>
// The Windows types already define INT32; tell the JPEG headers so.
#define XMD_H
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "format.h"

namespace standin::d3d8::impl {
namespace {

constexpr int64_t kMaxEdge = 16384;
constexpr int64_t kMaxPixels = int64_t{1} << 24;

// Little-endian reads from a size-checked buffer.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : d_(data), n_(size) {}
  bool Has(size_t offset, size_t length) const { return offset <= n_ && length <= n_ - offset; }
  uint8_t U8(size_t o) const { return d_[o]; }
  uint16_t U16(size_t o) const { return static_cast<uint16_t>(d_[o] | (d_[o + 1] << 8)); }
  uint32_t U32(size_t o) const {
    return static_cast<uint32_t>(d_[o]) | (static_cast<uint32_t>(d_[o + 1]) << 8) |
           (static_cast<uint32_t>(d_[o + 2]) << 16) | (static_cast<uint32_t>(d_[o + 3]) << 24);
  }
  int32_t I32(size_t o) const { return static_cast<int32_t>(U32(o)); }
  const uint8_t* At(size_t o) const { return d_ + o; }
  size_t size() const { return n_; }

 private:
  const uint8_t* d_;
  size_t n_;
};

bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}

bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxEdge && h <= kMaxEdge && w * h <= kMaxPixels; }

void StartImage(DecodedImage* out, int w, int h) {
  out->width = w;
  out->height = h;
  out->argb.assign(static_cast<size_t>(w) * h, 0);
}

// One colour channel described by a bit mask, widened to 8 bits.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit MaskChannel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint32_t Get(uint32_t v, uint32_t absent) const {
    if (!mask) return absent;
    uint32_t x = (v & mask) >> shift;
    return (x * 255 + max / 2) / max;
  }
};

D3DFORMAT FormatFromMasks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return D3DFMT_R8G8B8;
  if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) return D3DFMT_R5G6B5;
  if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F) return a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF) return a == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
  return D3DFMT_UNKNOWN;
}

// ---- BMP and DIB ----------------------------------------------------------------------------

bool DecodeBitmap(const Reader& r, size_t dib, bool file, bool info_only, DecodedImage* out, std::string* error) {
  if (!r.Has(dib, 4)) return Fail(error, "truncated bitmap header");
  uint32_t hs = r.U32(dib);
  if (!(hs == 12 || hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124) || !r.Has(dib, hs))
    return Fail(error, "unknown bitmap header");
  int64_t w, h;
  int bpp;
  uint32_t compression = 0, colors_used = 0;
  if (hs == 12) {
    w = r.U16(dib + 4);
    h = r.U16(dib + 6);
    bpp = r.U16(dib + 10);
  } else {
    w = r.I32(dib + 4);
    h = r.I32(dib + 8);
    if (r.U16(dib + 12) != 1) return Fail(error, "bitmap with more than one plane");
    bpp = r.U16(dib + 14);
    compression = r.U32(dib + 16);
    colors_used = r.U32(dib + 32);
  }
  bool top_down = h < 0;
  h = h < 0 ? -h : h;
  if (!SizeOk(w, h)) return Fail(error, "bitmap size out of range");
  bool bitfields = compression == 3 || compression == 6;
  if (compression != 0 && !(bitfields && (bpp == 16 || bpp == 32))) return Fail(error, "compressed bitmap");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return Fail(error, "bitmap depth");

  uint32_t rm = 0, gm = 0, bm = 0, am = 0;
  size_t after_header = dib + hs;
  if (bpp == 16) {
    rm = 0x7C00, gm = 0x3E0, bm = 0x1F;
  } else if (bpp == 32 || bpp == 24) {
    rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
  }
  if (bitfields) {
    size_t at = hs >= 52 ? dib + 40 : after_header;
    size_t count = hs >= 56 || compression == 6 ? 4 : 3;
    if (!r.Has(at, 4 * count)) return Fail(error, "truncated bit masks");
    rm = r.U32(at), gm = r.U32(at + 4), bm = r.U32(at + 8);
    am = count == 4 ? r.U32(at + 12) : 0;
    if (hs < 52) after_header += 4 * count;
  } else if (hs >= 56 && bpp == 32 && compression == 0) {
    am = 0;  // plain 32-bit bitmaps keep no alpha
  }
  size_t entry = hs == 12 ? 3 : 4;
  size_t palette_count = 0;
  if (bpp <= 8) {
    palette_count = colors_used ? colors_used : (size_t{1} << bpp);
    if (palette_count > 256) return Fail(error, "bitmap palette too large");
  }
  size_t palette_at = after_header;
  if (!r.Has(palette_at, palette_count * entry)) return Fail(error, "truncated bitmap palette");
  size_t pixels_at = file ? r.U32(10) : palette_at + palette_count * entry;
  size_t stride = static_cast<size_t>((w * bpp + 31) / 32) * 4;
  if (!r.Has(pixels_at, stride * static_cast<size_t>(h))) return Fail(error, "truncated bitmap pixels");

  out->file_type = file ? D3DXIFF_BMP : D3DXIFF_DIB;
  out->has_alpha = am != 0;
  if (bpp <= 8) {
    out->file_format = D3DFMT_P8;
  } else {
    out->file_format = FormatFromMasks(bpp, rm, gm, bm, am);
    if (out->file_format == D3DFMT_UNKNOWN) out->file_format = am ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  }
  if (info_only) {
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    return true;
  }
  StartImage(out, static_cast<int>(w), static_cast<int>(h));
  MaskChannel cr(rm), cg(gm), cb(bm), ca(am);
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = r.At(pixels_at + stride * static_cast<size_t>(top_down ? y : h - 1 - y));
    uint32_t* dst = &out->argb[static_cast<size_t>(y * w)];
    for (int64_t x = 0; x < w; ++x) {
      uint32_t c;
      if (bpp <= 8) {
        uint32_t bit = static_cast<uint32_t>(x * bpp);
        uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index >= palette_count) {
          c = 0xFF000000u;
        } else {
          const uint8_t* p = r.At(palette_at + index * entry);
          c = 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
        }
      } else if (bpp == 24) {
        const uint8_t* p = row + x * 3;
        c = 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      } else {
        const uint8_t* p = row + x * (bpp / 8);
        uint32_t v = bpp == 16 ? static_cast<uint32_t>(p[0] | (p[1] << 8))
                               : static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
        c = (ca.Get(v, 255) << 24) | (cr.Get(v, 0) << 16) | (cg.Get(v, 0) << 8) | cb.Get(v, 0);
      }
      dst[x] = c;
    }
  }
  return true;
}

bool LooksLikeDib(const Reader& r) {
  if (!r.Has(0, 16)) return false;
  uint32_t hs = r.U32(0);
  if (hs == 12) return r.U16(8) == 1;
  return (hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124) && r.U16(12) == 1;
}

// ---- TGA --------------------------------------------------------------------------------------

bool DecodeTga(const Reader& r, bool info_only, DecodedImage* out, std::string* error) {
  if (!r.Has(0, 18)) return Fail(error, "not an image");
  uint8_t id_length = r.U8(0), map_type = r.U8(1), type = r.U8(2);
  uint16_t map_first = r.U16(3), map_length = r.U16(5);
  uint8_t map_bits = r.U8(7);
  int64_t w = r.U16(12), h = r.U16(14);
  uint8_t bpp = r.U8(16), desc = r.U8(17);
  bool rle = type >= 9;
  uint8_t kind = rle ? type - 8 : type;
  if (!(kind == 1 || kind == 2 || kind == 3) || map_type > 1) return Fail(error, "not an image");
  if (kind == 1 && (map_type != 1 || bpp != 8 || !(map_bits == 15 || map_bits == 16 || map_bits == 24 || map_bits == 32)))
    return Fail(error, "not an image");
  if (kind == 2 && !(bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32)) return Fail(error, "not an image");
  if (kind == 3 && bpp != 8) return Fail(error, "not an image");
  if (!SizeOk(w, h)) return Fail(error, "not an image");
  size_t map_entry = map_type ? (map_bits + 7u) / 8u : 0;
  size_t map_at = 18 + size_t{id_length};
  size_t data_at = map_at + map_entry * map_length;
  if (!r.Has(map_at, map_entry * map_length)) return Fail(error, "truncated TGA colour map");
  int alpha_bits = desc & 15;

  out->file_type = D3DXIFF_TGA;
  if (kind == 1) {
    out->file_format = D3DFMT_P8;
    out->has_alpha = map_bits == 32 || (map_bits == 16 && alpha_bits > 0);
  } else if (kind == 3) {
    out->file_format = D3DFMT_L8;
  } else if (bpp == 32) {
    out->has_alpha = alpha_bits > 0;
    out->file_format = out->has_alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  } else if (bpp == 24) {
    out->file_format = D3DFMT_R8G8B8;
  } else {
    out->has_alpha = bpp == 16 && alpha_bits > 0;
    out->file_format = out->has_alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  }
  if (!rle && !r.Has(data_at, static_cast<size_t>(w * h) * ((bpp + 7u) / 8u))) return Fail(error, "truncated TGA");
  if (info_only) {
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    return true;
  }

  auto color = [&](const uint8_t* p, int bits, bool alpha) -> uint32_t {
    switch (bits) {
      case 8: return 0xFF000000u | p[0] * 0x010101u;
      case 15:
      case 16: {
        uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
        uint32_t a = (alpha && !(v & 0x8000)) ? 0 : 0xFF000000u;
        auto e = [](uint32_t x) { return (x << 3) | (x >> 2); };
        return a | (e((v >> 10) & 31) << 16) | (e((v >> 5) & 31) << 8) | e(v & 31);
      }
      case 24: return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      default:
        return (alpha ? static_cast<uint32_t>(p[3]) << 24 : 0xFF000000u) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
  };
  bool map_alpha = map_bits == 32 || (map_bits == 16 && alpha_bits > 0);
  auto pixel = [&](const uint8_t* p) -> uint32_t {
    if (kind == 1) {
      int index = p[0] - map_first;
      if (index < 0 || index >= map_length) return 0xFF000000u;
      return color(r.At(map_at + map_entry * static_cast<size_t>(index)), map_bits, map_alpha);
    }
    if (kind == 3) return color(p, 8, false);
    return color(p, bpp, out->has_alpha);
  };

  StartImage(out, static_cast<int>(w), static_cast<int>(h));
  size_t bytes = (bpp + 7u) / 8u;
  size_t total = static_cast<size_t>(w * h);
  std::vector<uint32_t> linear(total);
  size_t at = data_at;
  if (!rle) {
    for (size_t i = 0; i < total; ++i, at += bytes) linear[i] = pixel(r.At(at));
  } else {
    size_t i = 0;
    while (i < total) {
      if (!r.Has(at, 1)) return Fail(error, "truncated TGA");
      uint8_t head = r.U8(at++);
      size_t count = (head & 0x7Fu) + 1;
      if (count > total - i) return Fail(error, "TGA run past the image");
      if (head & 0x80) {
        if (!r.Has(at, bytes)) return Fail(error, "truncated TGA");
        uint32_t c = pixel(r.At(at));
        at += bytes;
        for (size_t k = 0; k < count; ++k) linear[i++] = c;
      } else {
        if (!r.Has(at, bytes * count)) return Fail(error, "truncated TGA");
        for (size_t k = 0; k < count; ++k, at += bytes) linear[i++] = pixel(r.At(at));
      }
    }
  }
  bool top_down = (desc & 0x20) != 0, right_to_left = (desc & 0x10) != 0;
  for (int64_t y = 0; y < h; ++y) {
    int64_t sy = top_down ? y : h - 1 - y;
    for (int64_t x = 0; x < w; ++x) {
      int64_t sx = right_to_left ? w - 1 - x : x;
      out->argb[static_cast<size_t>(y * w + x)] = linear[static_cast<size_t>(sy * w + sx)];
    }
  }
  return true;
}

// ---- PPM -----------------------------------------------------------------------------------------

bool DecodePpm(const Reader& r, bool info_only, DecodedImage* out, std::string* error) {
  char magic = static_cast<char>(r.U8(1));
  bool ascii = magic == '3' || magic == '2';
  bool grey = magic == '2' || magic == '5';
  size_t at = 2;
  auto skip_space = [&]() {
    while (r.Has(at, 1)) {
      uint8_t c = r.U8(at);
      if (c == '#') {
        while (r.Has(at, 1) && r.U8(at) != '\n') ++at;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++at;
      } else {
        break;
      }
    }
  };
  auto number = [&](int64_t* v) {
    skip_space();
    int64_t n = 0;
    size_t start = at;
    while (r.Has(at, 1) && r.U8(at) >= '0' && r.U8(at) <= '9' && at - start < 9) n = n * 10 + (r.U8(at++) - '0');
    *v = n;
    return at > start;
  };
  int64_t w, h, maxval;
  if (!number(&w) || !number(&h) || !number(&maxval)) return Fail(error, "bad PPM header");
  if (!SizeOk(w, h) || maxval < 1 || maxval > 65535) return Fail(error, "PPM size out of range");
  if (!r.Has(at, 1)) return Fail(error, "truncated PPM");
  out->file_type = D3DXIFF_PPM;
  out->file_format = grey ? D3DFMT_L8 : D3DFMT_R8G8B8;
  if (info_only) {
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    return true;
  }
  ++at;  // the single whitespace after the header
  int channels = grey ? 1 : 3;
  size_t sample = maxval < 256 ? 1 : 2;
  size_t count = static_cast<size_t>(w * h) * channels;
  if (!ascii && !r.Has(at, count * sample)) return Fail(error, "truncated PPM");
  StartImage(out, static_cast<int>(w), static_cast<int>(h));
  std::vector<uint32_t> samples(count);
  if (ascii) {
    --at;
    for (size_t i = 0; i < count; ++i) {
      int64_t v;
      if (!number(&v) || v > maxval) return Fail(error, "bad PPM sample");
      samples[i] = static_cast<uint32_t>(v);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      samples[i] = sample == 1 ? r.U8(at + i) : static_cast<uint32_t>((r.U8(at + 2 * i) << 8) | r.U8(at + 2 * i + 1));
      if (samples[i] > maxval) return Fail(error, "bad PPM sample");
    }
  }
  uint32_t mv = static_cast<uint32_t>(maxval);
  auto scale = [mv](uint32_t v) { return static_cast<uint32_t>((uint64_t{v} * 255 + mv / 2) / mv); };
  for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) {
    uint32_t rr, gg, bb;
    if (grey) {
      rr = gg = bb = scale(samples[i]);
    } else {
      rr = scale(samples[3 * i]), gg = scale(samples[3 * i + 1]), bb = scale(samples[3 * i + 2]);
    }
    out->argb[i] = 0xFF000000u | (rr << 16) | (gg << 8) | bb;
  }
  return true;
}

// ---- DDS ------------------------------------------------------------------------------------------

bool DecodeDds(const Reader& r, bool info_only, DecodedImage* out, std::string* error) {
  if (!r.Has(0, 128) || r.U32(4) != 124 || r.U32(76) != 32) return Fail(error, "bad DDS header");
  uint32_t flags = r.U32(8);
  int64_t h = r.U32(12), w = r.U32(16);
  uint32_t mips = r.U32(28);
  uint32_t pf_flags = r.U32(80), bits = r.U32(88);
  uint32_t caps2 = r.U32(112);
  if (caps2 & (0x200u | 0x200000u)) return Fail(error, "cube and volume DDS files are not read");
  if (pf_flags & 0x4u) return Fail(error, "compressed DDS files are not read");
  if (!(pf_flags & 0x40u)) return Fail(error, "DDS pixel format not read");
  uint32_t am = (pf_flags & 0x1u) ? r.U32(104) : 0;
  D3DFORMAT format = FormatFromMasks(static_cast<int>(bits), r.U32(92), r.U32(96), r.U32(100), am);
  if (format == D3DFMT_UNKNOWN) return Fail(error, "DDS pixel format not read");
  if (!SizeOk(w, h)) return Fail(error, "DDS size out of range");
  UINT levels = (flags & 0x20000u) && mips > 0 ? mips : 1;
  UINT full = 1;
  for (int64_t a = w, b = h; a > 1 || b > 1; a = std::max<int64_t>(1, a / 2), b = std::max<int64_t>(1, b / 2)) ++full;
  levels = std::min(levels, full);
  out->file_type = D3DXIFF_DDS;
  out->file_format = format;
  out->has_alpha = HasAlpha(format);
  int bpp = BytesPerPixel(format);
  size_t at = 128;
  size_t first = static_cast<size_t>(w * h) * bpp;
  if (!r.Has(at, first)) return Fail(error, "truncated DDS");
  out->mip_levels = levels;
  if (info_only) {
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    return true;
  }
  for (UINT i = 0; i < levels; ++i) {
    size_t lw = static_cast<size_t>(std::max<int64_t>(1, w >> i)), lh = static_cast<size_t>(std::max<int64_t>(1, h >> i));
    size_t bytes = lw * lh * bpp;
    if (!r.Has(at, bytes)) break;
    out->raw_levels.emplace_back(r.At(at), r.At(at) + bytes);
    at += bytes;
  }
  out->mip_levels = static_cast<UINT>(out->raw_levels.size());
  StartImage(out, static_cast<int>(w), static_cast<int>(h));
  for (int64_t y = 0; y < h; ++y)
    DecodeRow(format, out->raw_levels[0].data() + static_cast<size_t>(y * w) * bpp, &out->argb[static_cast<size_t>(y * w)],
              static_cast<int>(w));
  return true;
}

// ---- PNG ------------------------------------------------------------------------------------------

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
  char message[128];
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > s->size - s->pos) png_error(png, "truncated PNG");
  std::memcpy(out, s->data + s->pos, length);
  s->pos += length;
}

void PngError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof(s->message), "%s", message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(const uint8_t* data, size_t size, bool info_only, DecodedImage* out, std::string* error) {
  PngSource src{data, size, 0, "bad PNG"};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngError, PngWarning);
  if (!png) return Fail(error, "out of memory");
  png_infop info = png_create_info_struct(png);
  // Buffers live behind a pointer that does not change across setjmp.
  struct Buffers {
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
  };
  const auto buffers = std::make_unique<Buffers>();
  std::vector<uint8_t>& pixels = buffers->pixels;
  std::vector<png_bytep>& rows = buffers->rows;
  volatile bool ok = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &src, PngRead);
    png_set_user_limits(png, kMaxEdge, kMaxEdge);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int color_type = png_get_color_type(png, info);
    if (!SizeOk(w, h)) png_error(png, "PNG size out of range");
    out->file_type = D3DXIFF_PNG;
    out->has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    out->file_format = out->has_alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    if (!info_only) {
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      if (!(color_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected PNG layout");
      pixels.resize(static_cast<size_t>(w) * h * 4);
      rows.resize(h);
      for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w * 4;
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
    }
    ok = true;
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) return Fail(error, src.message);
  if (!info_only) {
    out->argb.resize(static_cast<size_t>(out->width) * out->height);
    for (size_t i = 0; i < out->argb.size(); ++i) {
      const uint8_t* p = &pixels[4 * i];
      out->argb[i] = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
                     (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  }
  return true;
}

// ---- JPEG ----------------------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void JpegMessage(j_common_ptr, int) {}

bool DecodeJpeg(const uint8_t* data, size_t size, bool info_only, DecodedImage* out, std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  err.mgr.emit_message = JpegMessage;
  const auto row_buffer = std::make_unique<std::vector<uint8_t>>();
  std::vector<uint8_t>& row = *row_buffer;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return Fail(error, err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeOk(cinfo.image_width, cinfo.image_height) ||
      !(cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr ||
        cinfo.jpeg_color_space == JCS_RGB)) {
    jpeg_destroy_decompress(&cinfo);
    return Fail(error, "JPEG size or colour space not read");
  }
  out->file_type = D3DXIFF_JPG;
  out->file_format = D3DFMT_X8R8G8B8;
  out->width = static_cast<int>(cinfo.image_width);
  out->height = static_cast<int>(cinfo.image_height);
  if (info_only) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out->argb.assign(static_cast<size_t>(out->width) * out->height, 0);
  row.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    JDIMENSION y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, rows, 1);
    uint32_t* dst = &out->argb[static_cast<size_t>(y) * out->width];
    for (int x = 0; x < out->width; ++x) {
      const uint8_t* p = &row[static_cast<size_t>(x) * 3];
      dst[x] = 0xFF000000u | (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, bool info_only, DecodedImage* out, std::string* error) {
  *out = DecodedImage();
  if (!data || size == 0) return Fail(error, "no data");
  Reader r(data, size);
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return DecodeDds(r, info_only, out, error);
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return DecodePng(data, size, info_only, out, error);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return DecodeJpeg(data, size, info_only, out, error);
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') return DecodeBitmap(r, 14, true, info_only, out, error);
  if (size >= 3 && data[0] == 'P' && (data[1] == '3' || data[1] == '6' || data[1] == '2' || data[1] == '5') &&
      (data[2] == ' ' || data[2] == '\n' || data[2] == '\r' || data[2] == '\t'))
    return DecodePpm(r, info_only, out, error);
  if (LooksLikeDib(r)) return DecodeBitmap(r, 0, false, info_only, out, error);
  return DecodeTga(r, info_only, out, error);
}

}  // namespace standin::d3d8::impl

#include "image.h"

#include <png.h>

#include <cstdio>
// The Windows types already define INT32; tell the JPEG headers so.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "format.h"
#include "standin/detail/dib.h"

namespace standin::d3d8::impl {
namespace {

constexpr int64_t kMaxEdge = 16384;
constexpr int64_t kMaxPixels = int64_t{1} << 24;
constexpr size_t kTgaMaxRun = 128;  // pixels of one run-length packet
constexpr int64_t kPpmTooLarge = 1000000000;  // above every size and sample a PPM may hold
constexpr size_t kImageBytesPerFileByte = 32;  // see ReserveRows

using Reader = standin::detail::ByteReader;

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

// Sets room aside at once for the rows of a compressed image, as much as a
// file of this size can justify: kImageBytesPerFileByte, more than most files
// decode to, so that most fill one allocation while a short file that claims
// a large image gets little. GrowRows goes on from there.
void ReserveRows(DecodedImage* out, size_t file_size) {
  const size_t full = static_cast<size_t>(out->width) * out->height;
  out->argb.reserve(std::min(full, file_size / sizeof(uint32_t) * kImageBytesPerFileByte));
}

// Makes room for the image's rows up to `rows`, doubling the rows held up to
// the image's height: a file that claims a large image but holds few rows
// costs memory for about the rows it really holds.
void GrowRows(DecodedImage* out, size_t rows) {
  const size_t width = static_cast<size_t>(out->width), height = static_cast<size_t>(out->height);
  if (out->argb.size() >= rows * width) return;
  const size_t target = std::min(height, std::max(rows, 2 * out->argb.size() / width)) * width;
  out->argb.reserve(target);  // exactly: resize alone may double past the image
  out->argb.resize(target);
}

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
  standin::detail::DibPixels dib_pixels;
  if (!standin::detail::DecodeDib(r, dib, file, info_only, &dib_pixels, error)) return false;
  out->file_type = file ? D3DXIFF_BMP : D3DXIFF_DIB;
  out->has_alpha = dib_pixels.alpha_mask != 0;
  if (dib_pixels.bits <= 8) {
    out->file_format = D3DFMT_P8;
  } else {
    out->file_format = FormatFromMasks(dib_pixels.bits, dib_pixels.red_mask, dib_pixels.green_mask,
                                       dib_pixels.blue_mask, dib_pixels.alpha_mask);
    if (out->file_format == D3DFMT_UNKNOWN) out->file_format = out->has_alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  }
  out->width = dib_pixels.width;
  out->height = dib_pixels.height;
  out->argb = std::move(dib_pixels.argb);
  return true;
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
  // Refused before anything is allocated: data that cannot cover the image,
  // raw or as run-length packets of at most kTgaMaxRun pixels each.
  size_t bytes = (bpp + 7u) / 8u;
  size_t total = static_cast<size_t>(w * h);
  size_t least = rle ? (total + kTgaMaxRun - 1) / kTgaMaxRun * (1 + bytes) : total * bytes;
  if (!r.Has(data_at, least)) return Fail(error, "truncated TGA");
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

  // Pixels come in file order and go straight to their place in the image.
  bool top_down = (desc & 0x20) != 0, right_to_left = (desc & 0x10) != 0;
  auto place = [&](size_t i) {
    size_t sy = i / static_cast<size_t>(w), sx = i % static_cast<size_t>(w);
    size_t y = top_down ? sy : static_cast<size_t>(h) - 1 - sy;
    size_t x = right_to_left ? static_cast<size_t>(w) - 1 - sx : sx;
    return y * static_cast<size_t>(w) + x;
  };
  StartImage(out, static_cast<int>(w), static_cast<int>(h));
  size_t at = data_at;
  if (!rle) {
    for (size_t i = 0; i < total; ++i, at += bytes) out->argb[place(i)] = pixel(r.At(at));
    return true;
  }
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
      for (size_t k = 0; k < count; ++k) out->argb[place(i++)] = c;
    } else {
      if (!r.Has(at, bytes * count)) return Fail(error, "truncated TGA");
      for (size_t k = 0; k < count; ++k, at += bytes) out->argb[place(i++)] = pixel(r.At(at));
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
  // Every digit of a run belongs to one number, however long the run: past
  // kPpmTooLarge it is out of range for any field, and stays so.
  auto number = [&](int64_t* v) {
    skip_space();
    int64_t n = 0;
    size_t start = at;
    while (r.Has(at, 1) && r.U8(at) >= '0' && r.U8(at) <= '9')
      n = std::min(n * 10 + (r.U8(at++) - '0'), kPpmTooLarge);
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
  // Refused before anything is allocated: data that cannot hold every sample,
  // raw or as text (at least a digit and a separator each, but the last).
  if (!r.Has(at, ascii ? 2 * count - 1 : count * sample)) return Fail(error, "truncated PPM");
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
      if (!out->has_alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      // Rows come out as B, G, R, A, the bytes of ARGB words in memory.
      static_assert(std::endian::native == std::endian::little);
      png_set_bgr(png);
      const int passes = png_set_interlace_handling(png);
      png_read_update_info(png, info);
      if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected PNG layout");
      // Rows are decoded into an image that grows with them, so a file
      // whose data ends early fails having held only what it decoded. An
      // interlaced file's first pass reaches down every eighth row.
      ReserveRows(out, size);
      for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < h; ++y) {
          GrowRows(out, size_t{y} + 1);
          png_read_row(png, reinterpret_cast<png_bytep>(&out->argb[size_t{y} * w]), nullptr);
        }
      }
      png_read_end(png, nullptr);
    }
    ok = true;
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) return Fail(error, src.message);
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

// Data that ends before the image does is an error, not a warning: the
// decoder would otherwise pad the rest of the image with grey, at the full
// cost of the size the header claims.
void JpegMessage(j_common_ptr cinfo, int level) {
  const int code = cinfo->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) JpegExit(cinfo);
}

// Each block of a scan that starts at the DC coefficient takes at least one
// bit of Huffman-coded data, and a well-formed file's first scan starts there
// (a progressive file sends DC before AC). A first scan with fewer bits left
// in the file than blocks cannot be complete: refused before the decoder sets
// its buffers aside (for a file of several scans, the whole image's
// coefficients).
bool FirstScanFits(const jpeg_decompress_struct& cinfo) {
  if (cinfo.Ss != 0) return false;
  uint64_t blocks = 0;
  for (int i = 0; i < cinfo.comps_in_scan; ++i)
    blocks += uint64_t{cinfo.cur_comp_info[i]->width_in_blocks} * cinfo.cur_comp_info[i]->height_in_blocks;
  return uint64_t{cinfo.src->bytes_in_buffer} * 8 >= blocks;
}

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
  // An arithmetic-coded scan that runs out of data goes on as if it read
  // zeros, so the end of the data cannot be told from the end of the image.
  if (cinfo.arith_code) {
    jpeg_destroy_decompress(&cinfo);
    return Fail(error, "arithmetic-coded JPEG not read");
  }
  if (!FirstScanFits(cinfo)) {
    jpeg_destroy_decompress(&cinfo);
    return Fail(error, "truncated JPEG");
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
  // A file of several scans has been read whole by now, with nothing missing:
  // its image is made at once rather than grown.
  if (jpeg_input_complete(&cinfo)) {
    GrowRows(out, static_cast<size_t>(out->height));
  } else {
    ReserveRows(out, size);
  }
  row.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    JDIMENSION y = cinfo.output_scanline;
    GrowRows(out, size_t{y} + 1);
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
  if (standin::detail::LooksLikeDib(r)) return DecodeBitmap(r, 0, false, info_only, out, error);
  return DecodeTga(r, info_only, out, error);
}

}  // namespace standin::d3d8::impl

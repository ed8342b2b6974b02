// Image files written in memory for the loader tests: hand-written BMP, DIB,
// PPM, TGA and DDS encoders; PNG and JPEG through libpng and libjpeg.

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#define XMD_H
#include <jpeglib.h>

#include "support/d3d_test.h"

namespace d3dtest {
namespace {

// P8 keeps only the low byte of v, P16 writes the low byte before the next one, and P32 writes the
// low half before the high half, so the output is little endian: P32(b, 0x11223344) appends 44 33
// 22 11.
void P8(std::string& b, uint32_t v) { b.push_back(static_cast<char>(v & 255)); }
void P16(std::string& b, uint32_t v) {
  P8(b, v);
  P8(b, v >> 8);
}
void P32(std::string& b, uint32_t v) {
  P16(b, v & 0xFFFF);
  P16(b, v >> 16);
}

// The bitmap from its info header on.
std::string BitmapBody(const Picture& p, int bits, bool top_down, bool with_alpha, uint32_t* pixel_offset) {
  std::string b;
  // Only a 32-bit bitmap with alpha gets the 56-byte header with compression 3 and four channel
  // masks. Every other depth gets the 40-byte header with compression 0.
  bool fields = bits == 32 && with_alpha;
  std::vector<uint32_t> palette;
  std::map<uint32_t, int> index;
  // For 8 bits, the palette holds each distinct RGB value with alpha dropped, in the order it is
  // first met, and index maps each value to its slot. More than 256 distinct values throws before
  // anything is written.
  if (bits == 8) {
    for (uint32_t c : p.argb) {
      uint32_t rgb = c & 0xFFFFFF;
      if (!index.count(rgb)) {
        index[rgb] = static_cast<int>(palette.size());
        palette.push_back(rgb);
      }
    }
    if (palette.size() > 256) throw std::runtime_error("too many colours for a palette");
  }
  uint32_t header = fields ? 56 : 40;
  P32(b, header);
  P32(b, static_cast<uint32_t>(p.width));
  // A negative height marks rows stored top row first. A positive height means rows are stored
  // bottom row first, as the pixel loop below writes them.
  P32(b, static_cast<uint32_t>(top_down ? -p.height : p.height));
  P16(b, 1);
  P16(b, static_cast<uint32_t>(bits));
  P32(b, fields ? 3 : 0);
  // Each row is rounded up to a multiple of four bytes. For example, width 5 at 24 bits gives (120
  // + 31) / 32 * 4 = 16 bytes: 15 bytes of pixels and 1 byte of padding.
  uint32_t stride = (static_cast<uint32_t>(p.width) * bits + 31) / 32 * 4;
  P32(b, stride * p.height);
  P32(b, 2835);
  P32(b, 2835);
  // The colour count equals the palette size. It is 0 when there is no palette, which is every
  // depth except 8.
  P32(b, static_cast<uint32_t>(palette.size()));
  P32(b, 0);
  if (fields) {
    // The masks are red, green, blue and alpha, matching the 0xAARRGGBB layout of Picture, so each
    // 32-bit pixel is written unchanged.
    P32(b, 0xFF0000);
    P32(b, 0xFF00);
    P32(b, 0xFF);
    P32(b, 0xFF000000u);
  }
  for (uint32_t c : palette) P32(b, c);
  *pixel_offset = static_cast<uint32_t>(b.size());
  for (int row = 0; row < p.height; ++row) {
    // In a bottom-up bitmap the first stored row is the picture's last row.
    int y = top_down ? row : p.height - 1 - row;
    size_t start = b.size();
    for (int x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, y);
      switch (bits) {
        case 8: P8(b, static_cast<uint32_t>(index[c & 0xFFFFFF])); break;
        // Keeps the top five bits of each channel as 5-5-5 with the top bit clear. For example,
        // 0xFF804020 gives r=16, g=8, b=4, which is 0x4104.
        case 16: P16(b, (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31)); break;
        case 24:
          // 24-bit pixels are stored blue, green, red.
          P8(b, c);
          P8(b, c >> 8);
          P8(b, c >> 16);
          break;
        // Without alpha, the top byte of a 32-bit pixel is written as zero.
        default: P32(b, with_alpha ? c : (c & 0xFFFFFF)); break;
      }
    }
    while (b.size() - start < stride) P8(b, 0);
  }
  return b;
}

}  // namespace

// Red ramps from 0 to 255 across x and green from 0 to 255 down y. Blue, and alpha when asked for,
// come from small modular mixes so neighbouring pixels differ. max(1, w - 1) keeps a width or
// height of 1 from dividing by zero; for w = 32, x = 31 gives r = 255.
Picture Pattern(int w, int h, bool with_alpha) {
  Picture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t a = with_alpha ? static_cast<uint32_t>((x * 37 + y * 11) % 256) : 255;
      uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, w - 1));
      uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, h - 1));
      uint32_t b = static_cast<uint32_t>((x * 7 + y * 13) % 256);
      p.argb.push_back((a << 24) | (r << 16) | (g << 8) | b);
    }
  return p;
}

// Prefixes the body with the 14-byte file header: "BM", the total file size, a zero reserved field
// and the offset of the pixels from the file start.
std::string EncodeBmp(const Picture& p, int bits, bool top_down, bool with_alpha) {
  uint32_t offset = 0;
  std::string body = BitmapBody(p, bits, top_down, with_alpha, &offset);
  std::string b = "BM";
  P32(b, static_cast<uint32_t>(14 + body.size()));
  P32(b, 0);
  P32(b, 14 + offset);
  return b + body;
}

// A DIB is the same body without the file header, always bottom-up and never with alpha masks.
std::string EncodeDib(const Picture& p, int bits) {
  uint32_t offset = 0;
  return BitmapBody(p, bits, false, false, &offset);
}

// Alpha is dropped. P3 writes each channel in decimal with one pixel per line, and P6 writes raw
// bytes after the same header with maxval 255.
std::string EncodePpm(const Picture& p, bool ascii) {
  std::string b = ascii ? "P3\n# test picture\n" : "P6\n# test picture\n";
  b += std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  for (uint32_t c : p.argb) {
    uint32_t ch[3] = {(c >> 16) & 255, (c >> 8) & 255, c & 255};
    for (uint32_t v : ch) {
      if (ascii)
        b += std::to_string(v) + " ";
      else
        P8(b, v);
    }
    if (ascii) b += "\n";
  }
  return b;
}

// Type 10 is run-length truecolour and type 2 is uncompressed truecolour. Colour map fields and
// origin are zero. The descriptor byte gives 8 alpha bits for 32-bit pixels and sets 0x20 for a
// top-left origin.
std::string TgaHeader(int width, int height, int bits, bool rle, bool top_down) {
  std::string b;
  P8(b, 0);
  P8(b, 0);
  P8(b, rle ? 10 : 2);
  P16(b, 0);
  P16(b, 0);
  P8(b, 0);
  P16(b, 0);
  P16(b, 0);
  P16(b, static_cast<uint32_t>(width));
  P16(b, static_cast<uint32_t>(height));
  P8(b, static_cast<uint32_t>(bits));
  P8(b, (bits == 32 ? 8u : 0u) | (top_down ? 0x20u : 0u));
  return b;
}

// Pixels are first gathered in file row order, then each is written as blue, green, red and, for
// 32 bits, alpha.
std::string EncodeTga(const Picture& p, int bits, bool rle, bool top_down) {
  std::string b = TgaHeader(p.width, p.height, bits, rle, top_down);
  std::vector<uint32_t> order;
  for (int row = 0; row < p.height; ++row) {
    int y = top_down ? row : p.height - 1 - row;
    for (int x = 0; x < p.width; ++x) order.push_back(p.At(x, y));
  }
  auto pixel = [&](uint32_t c) {
    P8(b, c);
    P8(b, c >> 8);
    P8(b, c >> 16);
    if (bits == 32) P8(b, c >> 24);
  };
  if (!rle) {
    for (uint32_t c : order) pixel(c);
    return b;
  }
  // Each packet covers at most 128 pixels. A run of equal pixels is written as 0x80 | (n - 1)
  // followed by one pixel. Otherwise a raw packet n - 1 takes pixels while each differs from the
  // one before it. For A A A B C C this gives 0x82 A, then 0x01 B C, then 0x00 C.
  size_t i = 0;
  while (i < order.size()) {
    size_t run = 1;
    while (i + run < order.size() && run < 128 && order[i + run] == order[i]) ++run;
    if (run > 1) {
      P8(b, 0x80u | static_cast<uint32_t>(run - 1));
      pixel(order[i]);
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < order.size() && raw < 128 && order[i + raw] != order[i + raw - 1]) ++raw;
    P8(b, static_cast<uint32_t>(raw - 1));
    for (size_t k = 0; k < raw; ++k) pixel(order[i + k]);
    i += raw;
  }
  return b;
}

std::string EncodeDds(const Picture& p, D3DFORMAT format, int levels) {
  struct Masks {
    uint32_t bits, r, g, b, a;
  } m{};
  // Each supported format maps to its bit count and its red, green, blue and alpha masks. Any
  // other format throws before output starts.
  switch (format) {
    case D3DFMT_A8R8G8B8: m = {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; break;
    case D3DFMT_X8R8G8B8: m = {32, 0xFF0000, 0xFF00, 0xFF, 0}; break;
    case D3DFMT_R5G6B5: m = {16, 0xF800, 0x7E0, 0x1F, 0}; break;
    case D3DFMT_X1R5G5B5: m = {16, 0x7C00, 0x3E0, 0x1F, 0}; break;
    case D3DFMT_A1R5G5B5: m = {16, 0x7C00, 0x3E0, 0x1F, 0x8000}; break;
    case D3DFMT_A4R4G4B4: m = {16, 0xF00, 0xF0, 0xF, 0xF000}; break;
    default: throw std::runtime_error("format");
  }
  std::string b = "DDS ";
  P32(b, 124);
  // The flags are caps, height, width and pixel format, plus the mipmap count flag when there is
  // more than one level.
  P32(b, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
  P32(b, static_cast<uint32_t>(p.height));
  P32(b, static_cast<uint32_t>(p.width));
  // The pitch is width times bytes per pixel, with no padding.
  P32(b, static_cast<uint32_t>(p.width) * m.bits / 8);
  P32(b, 0);
  P32(b, static_cast<uint32_t>(levels));
  // These are the eleven reserved header words.
  for (int i = 0; i < 11; ++i) P32(b, 0);
  // The pixel format block is 32 bytes. Its flags mark RGB data, plus alpha pixels when an alpha
  // mask is present.
  P32(b, 32);
  P32(b, 0x40 | (m.a ? 0x1 : 0));
  P32(b, 0);
  P32(b, m.bits);
  P32(b, m.r);
  P32(b, m.g);
  P32(b, m.b);
  P32(b, m.a);
  // Marks a texture, and adds the complex and mipmap bits when there are several levels.
  P32(b, 0x1000 | (levels > 1 ? 0x400008 : 0));
  for (int i = 0; i < 4; ++i) P32(b, 0);
  // Scales an 8-bit channel to the width of the mask and shifts it to the mask's lowest bit. For
  // example, with mask 0x7E0, low is 5 and max is 63, so green 0x80 becomes 128 * 63 / 255 = 31,
  // written as 0x3E0. An empty mask contributes nothing.
  auto channel = [](uint32_t c, int shift, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int low = __builtin_ctz(mask);
    uint32_t max = mask >> low;
    return (((c >> shift) & 255) * max / 255) << low;
  };
  for (int level = 0; level < levels; ++level) {
    // Each level halves both sides, never going below 1. A 32x16 picture is 2x1 at level 4 and 1x1
    // at level 5.
    int w = std::max(1, p.width >> level), h = std::max(1, p.height >> level);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Each level holds the top-left pixel of its block, so levels differ.
        uint32_t c = p.At(x << level, y << level);
        uint32_t v = channel(c, 16, m.r) | channel(c, 8, m.g) | channel(c, 0, m.b) | channel(c, 24, m.a);
        // 32-bit formats write four bytes per pixel; 16-bit formats write the low two.
        if (m.bits == 32) {
          P32(b, v);
        } else {
          P16(b, v);
        }
      }
  }
  return b;
}

namespace {
// Output is appended to the std::string that WritePng registered as the io pointer.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Nothing is buffered, so there is nothing to flush.
void PngFlush(png_structp) {}

// A null or empty palette vector leaves its chunk out of the file.
struct PngLayout {
  int width, height, color_type, bit_depth;
  bool interlaced;
  const std::vector<png_color>* palette = nullptr;        // a PLTE chunk unless empty
  const std::vector<png_byte>* palette_alpha = nullptr;  // a tRNS chunk unless empty
};

// Writes the rows that row(y) gives, stored as the layout says.
std::string WritePng(const PngLayout& l, const std::function<std::vector<uint8_t>(int)>& row) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error made by any call below jumps back here with a non-zero value and becomes a
  // runtime_error.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png");
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, l.width, l.height, l.bit_depth, l.color_type,
               l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (l.palette && !l.palette->empty())
    png_set_PLTE(png, info, l.palette->data(), static_cast<int>(l.palette->size()));
  if (l.palette_alpha && !l.palette_alpha->empty())
    png_set_tRNS(png, info, l.palette_alpha->data(), static_cast<int>(l.palette_alpha->size()), nullptr);
  png_write_info(png, info);
  // With Adam7 this returns 7 passes, otherwise 1. Every pass is given every full row, and libpng
  // picks out the pixels that belong to that pass, so row(y) runs once per pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < l.height; ++y) png_write_row(png, row(y).data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Writes the most significant byte first, as PNG requires.
void PutBe32(std::string& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>(v >> shift));
}

// A chunk: length, type, data and the CRC of type and data, big endian.
std::string PngChunk(const char* type, const std::string& data) {
  // The length counts only the data. The CRC is zlib's crc32, seeded with 0, over the type and the
  // data.
  std::string b;
  PutBe32(b, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  b += body;
  PutBe32(b, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return b;
}
}  // namespace

std::string EncodePngAs(const Picture& p, int color_type, int bit_depth, bool interlaced) {
  std::vector<png_color> palette;
  std::vector<png_byte> palette_alpha;
  std::map<uint32_t, int> index;
  // Unlike the BMP palette, entries are keyed by the full ARGB value, so the same RGB at two
  // alphas takes two slots. Each entry's alpha goes to the tRNS list at the same index.
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    bool opaque = true;
    for (uint32_t c : p.argb) {
      if (index.count(c)) continue;
      index[c] = static_cast<int>(palette.size());
      palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
      palette_alpha.push_back(static_cast<png_byte>(c >> 24));
      opaque = opaque && (c >> 24) == 255;
    }
    if (palette.size() > 256) throw std::runtime_error("too many colours");
    // When every colour is opaque, the tRNS chunk is left out.
    if (opaque) palette_alpha.clear();
  }
  auto row = [&](int y) {
    std::vector<uint8_t> r;
    auto sample = [&](uint32_t v) {  // a 16-bit sample v * 257 is v twice
      // Writes bit_depth / 8 copies of the byte: one at depth 8, two equal bytes at depth 16.
      for (int i = 0; i < bit_depth / 8; ++i) r.push_back(static_cast<uint8_t>(v));
    };
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.At(x, y), a = c >> 24, red = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      switch (color_type) {
        case PNG_COLOR_TYPE_PALETTE: r.push_back(static_cast<uint8_t>(index[c])); break;
        // Grey types take the green channel as the grey level.
        case PNG_COLOR_TYPE_GRAY: sample(g); break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: sample(g), sample(a); break;
        case PNG_COLOR_TYPE_RGB: sample(red), sample(g), sample(b); break;
        default: sample(red), sample(g), sample(b), sample(a); break;
      }
    }
    return r;
  };
  // The layout points at the local palette vectors, which outlive the WritePng call.
  const PngLayout layout{p.width, p.height, color_type, bit_depth, interlaced, &palette, &palette_alpha};
  return WritePng(layout, row);
}

std::string EncodePng(const Picture& p, bool with_alpha) {
  return EncodePngAs(p, with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8, false);
}

std::string EncodePalettePng(const Picture& p) { return EncodePngAs(p, PNG_COLOR_TYPE_PALETTE, 8, false); }

// The IHDR chunk states width by height, but IDAT carries only the first `rows` rows. When
// interlaced, it carries only the pixels of the first pass that fall in those rows.
std::string PngWithRows(int width, int height, bool interlaced, int rows) {
  std::string ihdr;
  for (int v : {width, height}) PutBe32(ihdr, static_cast<uint32_t>(v));
  // The bytes after width and height are bit depth 8, colour type 2, compression 0 and filter 0,
  // followed by the interlace byte.
  ihdr += std::string("\x08\x02\x00\x00", 4) + static_cast<char>(interlaced ? 1 : 0);  // RGB, 8 bits
  // Unfiltered rows; when interlaced, the rows of the first pass (every
  // eighth row, every eighth pixel).
  const int step = interlaced ? 8 : 1;
  std::string raw;
  // Each stored row starts with filter byte 0 and holds pixels (x, y, x ^ y) cut to bytes.
  // Interlaced at width 16 with 16 rows, this gives rows 0 and 8 with 2 pixels each, 14 bytes in
  // all.
  for (int y = 0; y < rows; y += step) {
    raw.push_back(0);
    for (int x = 0; x < width; x += step)
      raw += {static_cast<char>(x), static_cast<char>(y), static_cast<char>(x ^ y)};
  }
  // compressBound sizes the buffer for the worst case, and it is cut to the real length once
  // compress succeeds.
  std::string idat(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf length = static_cast<uLongf>(idat.size());
  if (compress(reinterpret_cast<Bytef*>(idat.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
               static_cast<uLong>(raw.size())) != Z_OK)
    throw std::runtime_error("zlib");
  idat.resize(length);
  // The 8-byte PNG signature comes before the chunks.
  return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) + PngChunk("IEND", "");
}

// Uses libpng's simplified reader. Any failure returns a Picture with no pixels.
Picture DecodePng(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return p;
  // B, G, R, A bytes land in each uint32_t as 0xAARRGGBB on a little-endian host.
  image.format = PNG_FORMAT_BGRA;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.argb.resize(static_cast<size_t>(p.width) * p.height);
  // A row stride of 0 lets libpng use the packed width. A failed finish discards the partly filled
  // picture.
  if (!png_image_finish_read(&image, nullptr, p.argb.data(), 0, nullptr)) return Picture();
  return p;
}

// Writes three-component RGB with alpha dropped. jpeg_mem_dest allocates the output buffer, which
// is copied into a string before being freed.
std::string EncodeJpeg(const Picture& p, int quality, JpegCoding coding) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (coding == JpegCoding::kProgressive) jpeg_simple_progression(&cinfo);
  // Arithmetic coding is used only for kArithmetic; otherwise the default Huffman coding stays.
  cinfo.arith_code = coding == JpegCoding::kArithmetic;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(p.width) * 3);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, y);
      row[3 * x] = static_cast<uint8_t>(c >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

// Finds the first baseline, progressive or arithmetic frame header after the SOI marker and
// overwrites its height and width. Those fields sit after the two marker bytes, a 2-byte length
// and a 1-byte precision, so at i+5 to i+8, and the bound i + 9 keeps them inside the file. The
// file is taken by value, so the caller's copy is unchanged.
std::string JpegClaiming(std::string file, int width, int height) {
  for (size_t i = 2; i + 9 < file.size(); ++i) {
    const auto marker = static_cast<uint8_t>(file[i + 1]);
    if (static_cast<uint8_t>(file[i]) != 0xFF || (marker != 0xC0 && marker != 0xC2 && marker != 0xC9)) continue;
    file[i + 5] = static_cast<char>(height >> 8), file[i + 6] = static_cast<char>(height);
    file[i + 7] = static_cast<char>(width >> 8), file[i + 8] = static_cast<char>(width);
    return file;
  }
  throw std::runtime_error("no frame header");
}

namespace {
// mgr must come first so that the cinfo->err pointer can be cast back to the whole struct.
struct JpegFailure {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// Jumps back into DecodeJpeg instead of letting libjpeg's default handler end the process.
void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1); }
// Warnings and trace messages are dropped.
void JpegQuiet(j_common_ptr, int) {}
}  // namespace

Picture DecodeJpeg(const std::string& file) {
  jpeg_decompress_struct cinfo;
  JpegFailure err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  // Behind a pointer that does not change across setjmp.
  const auto picture = std::make_unique<Picture>();
  Picture& p = *picture;
  // Any libjpeg error after this point returns here. The decompressor is destroyed and an empty
  // Picture is returned.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return Picture();
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Asks for RGB output so that greyscale files also yield three bytes per pixel.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  p.width = static_cast<int>(cinfo.output_width);
  p.height = static_cast<int>(cinfo.output_height);
  std::vector<uint8_t> row(static_cast<size_t>(p.width) * 3);
  // Rows are read one at a time, and each pixel gets alpha 0xFF.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < p.width; ++x)
      p.argb.push_back(0xFF000000u | (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2]);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return p;
}

}  // namespace d3dtest

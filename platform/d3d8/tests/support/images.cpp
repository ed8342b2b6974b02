// Image files written in memory for the loader tests: hand-written BMP, DIB,
// PPM, TGA and DDS encoders; PNG and JPEG through libpng and libjpeg.

#include <png.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#define XMD_H
#include <jpeglib.h>

#include "support/d3d_test.h"

namespace d3dtest {
namespace {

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
  bool fields = bits == 32 && with_alpha;
  std::vector<uint32_t> palette;
  std::map<uint32_t, int> index;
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
  P32(b, static_cast<uint32_t>(top_down ? -p.height : p.height));
  P16(b, 1);
  P16(b, static_cast<uint32_t>(bits));
  P32(b, fields ? 3 : 0);
  uint32_t stride = (static_cast<uint32_t>(p.width) * bits + 31) / 32 * 4;
  P32(b, stride * p.height);
  P32(b, 2835);
  P32(b, 2835);
  P32(b, static_cast<uint32_t>(palette.size()));
  P32(b, 0);
  if (fields) {
    P32(b, 0xFF0000);
    P32(b, 0xFF00);
    P32(b, 0xFF);
    P32(b, 0xFF000000u);
  }
  for (uint32_t c : palette) P32(b, c);
  *pixel_offset = static_cast<uint32_t>(b.size());
  for (int row = 0; row < p.height; ++row) {
    int y = top_down ? row : p.height - 1 - row;
    size_t start = b.size();
    for (int x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, y);
      switch (bits) {
        case 8: P8(b, static_cast<uint32_t>(index[c & 0xFFFFFF])); break;
        case 16: P16(b, (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31)); break;
        case 24:
          P8(b, c);
          P8(b, c >> 8);
          P8(b, c >> 16);
          break;
        default: P32(b, with_alpha ? c : (c & 0xFFFFFF)); break;
      }
    }
    while (b.size() - start < stride) P8(b, 0);
  }
  return b;
}

}  // namespace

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

std::string EncodeBmp(const Picture& p, int bits, bool top_down, bool with_alpha) {
  uint32_t offset = 0;
  std::string body = BitmapBody(p, bits, top_down, with_alpha, &offset);
  std::string b = "BM";
  P32(b, static_cast<uint32_t>(14 + body.size()));
  P32(b, 0);
  P32(b, 14 + offset);
  return b + body;
}

std::string EncodeDib(const Picture& p, int bits) {
  uint32_t offset = 0;
  return BitmapBody(p, bits, false, false, &offset);
}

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
  P32(b, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
  P32(b, static_cast<uint32_t>(p.height));
  P32(b, static_cast<uint32_t>(p.width));
  P32(b, static_cast<uint32_t>(p.width) * m.bits / 8);
  P32(b, 0);
  P32(b, static_cast<uint32_t>(levels));
  for (int i = 0; i < 11; ++i) P32(b, 0);
  P32(b, 32);
  P32(b, 0x40 | (m.a ? 0x1 : 0));
  P32(b, 0);
  P32(b, m.bits);
  P32(b, m.r);
  P32(b, m.g);
  P32(b, m.b);
  P32(b, m.a);
  P32(b, 0x1000 | (levels > 1 ? 0x400008 : 0));
  for (int i = 0; i < 4; ++i) P32(b, 0);
  auto channel = [](uint32_t c, int shift, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int low = __builtin_ctz(mask);
    uint32_t max = mask >> low;
    return (((c >> shift) & 255) * max / 255) << low;
  };
  for (int level = 0; level < levels; ++level) {
    int w = std::max(1, p.width >> level), h = std::max(1, p.height >> level);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Each level holds the top-left pixel of its block, so levels differ.
        uint32_t c = p.At(x << level, y << level);
        uint32_t v = channel(c, 16, m.r) | channel(c, 8, m.g) | channel(c, 0, m.b) | channel(c, 24, m.a);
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
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void PngFlush(png_structp) {}

std::string WritePng(int w, int h, int color_type, const std::vector<std::vector<uint8_t>>& rows,
                     const std::vector<png_color>* palette) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png");
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
  png_write_info(png, info);
  for (const auto& r : rows) png_write_row(png, r.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
}  // namespace

std::string EncodePng(const Picture& p, bool with_alpha) {
  std::vector<std::vector<uint8_t>> rows(p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, y);
      rows[y].push_back(static_cast<uint8_t>(c >> 16));
      rows[y].push_back(static_cast<uint8_t>(c >> 8));
      rows[y].push_back(static_cast<uint8_t>(c));
      if (with_alpha) rows[y].push_back(static_cast<uint8_t>(c >> 24));
    }
  return WritePng(p.width, p.height, with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, rows, nullptr);
}

std::string EncodePalettePng(const Picture& p) {
  std::vector<png_color> palette;
  std::map<uint32_t, int> index;
  std::vector<std::vector<uint8_t>> rows(p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, y) & 0xFFFFFF;
      if (!index.count(c)) {
        index[c] = static_cast<int>(palette.size());
        palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
      }
      rows[y].push_back(static_cast<uint8_t>(index[c]));
    }
  if (palette.size() > 256) throw std::runtime_error("too many colours");
  return WritePng(p.width, p.height, PNG_COLOR_TYPE_PALETTE, rows, &palette);
}

Picture DecodePng(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return p;
  image.format = PNG_FORMAT_BGRA;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.argb.resize(static_cast<size_t>(p.width) * p.height);
  if (!png_image_finish_read(&image, nullptr, p.argb.data(), 0, nullptr)) return Picture();
  return p;
}

std::string EncodeJpeg(const Picture& p, int quality) {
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
  jpeg_set_quality(&cinfo, quality, TRUE);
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

}  // namespace d3dtest

/*
 * Builds test images in memory with the real encoders: GIFs through giflib, PNGs through libpng's
 * simplified writer, JPEGs through libjpeg, and BMPs byte by byte. MakeGif writes a global palette
 * and an optional loop extension. Then, for each frame, it writes an optional graphic control
 * extension and the frame's rows, in interlace order when asked. ShrinkGlobalPalette edits such
 * output to carry a smaller colour table. Encoder failures throw std::runtime_error, so a broken
 * fixture stops the test instead of yielding bad bytes.
 */
#include "fixtures.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace gdiplus_test {

namespace {

// giflib's write callback appends to the string given to EGifOpen and reports all n bytes as
// written.
int WriteBytes(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  return n;
}

void Check(int r, const char* what) {
  if (r != GIF_OK) throw std::runtime_error(std::string("giflib: ") + what);
}

}  // namespace

std::string MakeGif(int w, int h, const std::vector<uint32_t>& palette, const std::vector<GifFrame>& frames, int loop) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteBytes, &error);
  if (!gif) throw std::runtime_error("EGifOpen");
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colors;
  for (uint32_t c : palette) {
    colors.push_back({static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
  }
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  Check(EGifPutScreenDesc(gif, w, h, map->BitsPerPixel, 0, map), "screen");
  // A negative loop leaves out the loop extension. Otherwise the sub-block is 1 followed by the
  // count, low byte first; 300 gives 1, 44, 1.
  if (loop >= 0) {
    Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "leader");
    Check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), "app");
    unsigned char sub[3] = {1, static_cast<unsigned char>(loop & 0xFF), static_cast<unsigned char>(loop >> 8)};
    Check(EGifPutExtensionBlock(gif, 3, sub), "loop");
    Check(EGifPutExtensionTrailer(gif), "trailer");
  }
  for (const GifFrame& f : frames) {
    // The graphic control extension, carrying disposal, delay and transparent index, is written
    // only for frames with control set.
    if (f.control) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = f.disposal;
      gcb.DelayTime = f.delay;
      gcb.TransparentColor = f.transparent;
      GifByteType ext[4];
      size_t len = EGifGCBToExtension(&gcb, ext);
      Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext), "gcb");
    }
    // A null colour map makes the frame use the global palette.
    Check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr), "image");
    std::vector<GifPixelType> line(static_cast<size_t>(f.width));
    std::vector<int> order;
    // Rows go out in interlace passes that start at 0, 4, 2 and 1 with steps 8, 8, 4 and 2. For
    // height 5 the order is 0, 4, 2, 1, 3.
    if (f.interlace) {
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::memcpy(line.data(), f.indices.data() + static_cast<size_t>(y) * f.width, line.size());
      Check(EGifPutLine(gif, line.data(), f.width), "line");
    }
  }
  GifFreeMapObject(map);
  Check(EGifCloseFile(gif, &error), "close");
  return out;
}

std::string ShrinkGlobalPalette(const std::string& gif, int bits) {
  std::string out = gif;
  // Byte 10 is the screen descriptor's packed field, and its low three bits plus 1 give the
  // table's bit count. The table starts at byte 13, after the 6-byte signature and the 7-byte
  // descriptor. Going from 3 bits to 1 keeps 6 bytes and erases 18 at offset 19.
  int old_bits = (static_cast<unsigned char>(out[10]) & 7) + 1;
  out[10] = static_cast<char>((static_cast<unsigned char>(out[10]) & ~7) | (bits - 1));
  size_t keep = 3u << bits, old = 3u << old_bits;
  out.erase(13 + keep, old - keep);
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Each byte comes from two hex digits; a trailing odd digit is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string MakePng(int w, int h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rgba;
  // Reorders each ARGB word into the R, G, B, A bytes that PNG_FORMAT_RGBA expects.
  for (uint32_t p : argb) {
    rgba.push_back(static_cast<uint8_t>(p >> 16));
    rgba.push_back(static_cast<uint8_t>(p >> 8));
    rgba.push_back(static_cast<uint8_t>(p));
    rgba.push_back(static_cast<uint8_t>(p >> 24));
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the size needed. The second call writes into a
  // buffer of that size, which is then trimmed to what was written.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("png size");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("png");
  out.resize(size);
  return out;
}

std::string MakeJpeg(int w, int h, const std::vector<uint32_t>& rgb) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = rgb[static_cast<size_t>(info.next_scanline) * w + x];
      row[3 * x] = static_cast<uint8_t>(p >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(p);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // jpeg_mem_dest allocated the output, so it is copied out before the compressor is destroyed and
  // the buffer freed.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::string MakeBmp(int w, int h, const std::vector<uint32_t>& rgb) {
  // Each row of 24-bit pixels is padded to a multiple of 4 bytes: width 1 gives 4, width 2 gives
  // 8.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  const size_t pixels = stride * static_cast<size_t>(h);
  std::string out;
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  out += "BM";
  put(static_cast<uint32_t>(54 + pixels), 4);
  put(0, 4);
  // Pixel data starts after the 14-byte file header and the 40-byte info header.
  put(54, 4);
  // BITMAPINFOHEADER: size, width, height, planes, bits, no compression, image size, resolution, colours.
  put(40, 4);
  put(static_cast<uint32_t>(w), 4);
  put(static_cast<uint32_t>(h), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(static_cast<uint32_t>(pixels), 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  // A positive height means the rows are stored bottom-up, so the last picture row comes first.
  // put emits low byte first, which writes each pixel as B, G, R.
  for (int y = h - 1; y >= 0; --y) {
    const size_t row_start = out.size();
    for (int x = 0; x < w; ++x) put(rgb[static_cast<size_t>(y) * w + x] & 0xFFFFFF, 3);
    out.append(stride - (out.size() - row_start), '\0');
  }
  return out;
}

}  // namespace gdiplus_test

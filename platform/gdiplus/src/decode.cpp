// Decoding PNG (libpng), JPEG (libjpeg) and BMP into ARGB pixels, GIF through
// GifAnimation; the selected frame of an image.

#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t first; XMD_H keeps it from declaring its
// own INT32 over the Windows one.
#define XMD_H
#include <jpeglib.h>

#include "image_data.h"
#include "standin/detail/dib.h"
#include "standin/gdiplus.h"

namespace Gdiplus {

using standin::gdiplus::MaxCanvasPixels;

Status DecodePng(const std::vector<uint8_t>& bytes, ImageData* out) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  // Reading the header fails on data libpng does not take as PNG, which is reported as an unknown
  // format.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return UnknownImageFormat;
  // The product is taken in 64 bits, so a 65536 x 65536 header cannot wrap to a small count.
  const uint64_t pixels = static_cast<uint64_t>(image.width) * image.height;
  if (image.width == 0 || image.height == 0 || pixels > MaxCanvasPixels()) {
    png_image_free(&image);
    // A zero side gives InvalidParameter; a canvas over the cap gives OutOfMemory. For example,
    // 5000 x 4000 = 20M pixels is over the default 16M.
    return pixels ? OutOfMemory : InvalidParameter;
  }
  image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: little-endian ARGB words
  std::vector<uint32_t> frame(pixels);
  // A row stride of 0 tells libpng the rows are packed with no gaps, matching the width x height
  // vector.
  if (!png_image_finish_read(&image, nullptr, frame.data(), 0, nullptr)) {
    png_image_free(&image);
    return GenericError;
  }
  // Each word is rebuilt from its bytes, so the ARGB value does not depend on the host's byte
  // order.
  for (uint32_t& p : frame) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
    p = Color::MakeARGB(b[3], b[2], b[1], b[0]);
  }
  out->format = ImageFormatPNG;
  out->width = image.width;
  out->height = image.height;
  out->shown.frame = 0;
  out->shown.pixels = std::move(frame);
  return Ok;
}

namespace {

// base must stay the first member, since libjpeg hands back only the error manager pointer, which
// JpegFail casts to JpegError.
struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

// Replaces libjpeg's default fatal handler, which would end the process, with a jump back to
// ReadJpeg's setjmp.
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings and trace messages are discarded.
void JpegQuiet(j_common_ptr, int) {}

// Reads the whole image into rgb (3 bytes a pixel); false on a fatal error.
// Kept free of objects with destructors because of the longjmp.
bool ReadJpeg(const std::vector<uint8_t>& bytes, uint8_t** rgb, JDIMENSION* width, JDIMENSION* height,
              bool* too_big) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  error.base.emit_message = JpegQuiet;
  *rgb = nullptr;
  *too_big = false;
  // setjmp returns nonzero only when JpegFail jumps here; *rgb was cleared first, so the free is
  // harmless when the failure came before allocation.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(*rgb);
    *rgb = nullptr;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  uint64_t pixels = static_cast<uint64_t>(info.output_width) * info.output_height;
  // Output other than three components is refused, and too_big is set only for an over-cap canvas,
  // so only that case becomes OutOfMemory.
  if (pixels == 0 || pixels > MaxCanvasPixels() || info.output_components != 3) {
    *too_big = pixels > MaxCanvasPixels();
    jpeg_destroy_decompress(&info);
    return false;
  }
  *rgb = static_cast<uint8_t*>(std::malloc(pixels * 3));
  if (!*rgb) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // output_scanline advances with each read, so each call writes the next row at scanline x width
  // x 3 bytes into the buffer.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = *rgb + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  *width = info.output_width;
  *height = info.output_height;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

Status DecodeJpeg(const std::vector<uint8_t>& bytes, ImageData* out) {
  uint8_t* rgb = nullptr;
  JDIMENSION w = 0, h = 0;
  bool too_big = false;
  // A decode error and an oversized canvas both return false; too_big tells them apart.
  if (!ReadJpeg(bytes, &rgb, &w, &h, &too_big)) return too_big ? OutOfMemory : UnknownImageFormat;
  std::vector<uint32_t> frame(static_cast<size_t>(w) * h);
  // JPEG has no alpha, so each RGB triple becomes an opaque ARGB word.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = Color::MakeARGB(255, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  std::free(rgb);
  out->format = ImageFormatJPEG;
  out->width = w;
  out->height = h;
  out->shown.frame = 0;
  out->shown.pixels = std::move(frame);
  return Ok;
}

Status DecodeBmp(const std::vector<uint8_t>& bytes, ImageData* out) {
  standin::detail::DibPixels dib;
  std::string error;
  // 14 is the size of the BMP file header, after which the bitmap info header starts.
  if (!standin::detail::DecodeDib(standin::detail::ByteReader(bytes.data(), bytes.size()), 14, true, false, &dib, &error)) {
    return UnknownImageFormat;
  }
  out->format = ImageFormatBMP;
  out->width = static_cast<UINT>(dib.width);
  out->height = static_cast<UINT>(dib.height);
  out->shown.frame = 0;
  out->shown.pixels = std::move(dib.argb);
  return Ok;
}

Status DecodeImage(std::vector<uint8_t> bytes, ImageData* out) {
  // Formats are told apart by their leading bytes, not by any file name. A GIF gets the bytes
  // moved in, as its frames are composed from them later.
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0) return DecodeGif(std::move(bytes), out);
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(bytes, out);
  // A JPEG starts with the FF D8 start-of-image marker followed by the FF of its next marker.
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return DecodeJpeg(bytes, out);
  // 14 bytes are needed for the BMP file header that DecodeBmp skips.
  if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes, out);
  return UnknownImageFormat;
}

Status ImageData::Select(UINT index) {
  // An index past the last frame is refused before anything changes, so the active frame stays as
  // it was.
  if (index >= FrameCount()) return InvalidParameter;
  // Only a GIF composes frames on selection; a decoded PNG, JPEG or BMP already holds its pixels
  // in shown.
  if (!gif) return Ok;
  return gif->Compose(index, shown);
}

// Composes into a separate frame so that reading pixels leaves the selected frame and shown
// untouched; an out-of-range index or a failed composition gives an empty vector.
std::vector<uint32_t> ImageData::PixelsOf(UINT index) const {
  if (index >= FrameCount()) return {};
  if (!gif) return shown.pixels;
  ComposedFrame apart;
  if (gif->Compose(index, apart) != Ok) return {};
  return std::move(apart.pixels);
}

}  // namespace Gdiplus

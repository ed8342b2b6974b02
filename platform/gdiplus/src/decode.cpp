// Decoding GIF (giflib), PNG (libpng), JPEG (libjpeg) and BMP into ARGB frames.

#include <gif_lib.h>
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

namespace {

using standin::gdiplus::MaxCanvasPixels;
using standin::gdiplus::MaxTotalPixels;

struct MemoryReader {
  const uint8_t* data;
  size_t left;
};

int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int wanted) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(wanted < 0 ? 0 : wanted), r->left);
  std::memcpy(buffer, r->data, n);
  r->data += n;
  r->left -= n;
  return static_cast<int>(n);
}

struct FrameRect {
  int left = 0, top = 0, width = 0, height = 0;
};

// Clears a frame's area of the canvas to transparent (disposal to background).
void ClearRect(std::vector<uint32_t>& canvas, UINT w, UINT h, const FrameRect& r) {
  int x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
  int x1 = std::min<int64_t>(static_cast<int64_t>(r.left) + r.width, w);
  int y1 = std::min<int64_t>(static_cast<int64_t>(r.top) + r.height, h);
  for (int y = y0; y < y1; ++y) {
    std::fill(canvas.begin() + static_cast<ptrdiff_t>(y) * w + x0, canvas.begin() + static_cast<ptrdiff_t>(y) * w + x1, 0u);
  }
}

// The row of the image that the i-th line read belongs to.
int InterlacedRow(int i, int height) {
  static const int kStart[] = {0, 4, 2, 1};
  static const int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    int rows = kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return -1;
}

}  // namespace

Status DecodeGif(const std::vector<uint8_t>& bytes, ImageData* out) {
  MemoryReader reader{bytes.data(), bytes.size()};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &error);
  if (!gif) return UnknownImageFormat;
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int e;
      DGifCloseFile(g, &e);
    }
  } closer{gif};

  const UINT w = static_cast<UINT>(gif->SWidth), h = static_cast<UINT>(gif->SHeight);
  if (w == 0 || h == 0) return InvalidParameter;
  const uint64_t canvas_pixels = static_cast<uint64_t>(w) * h;
  if (canvas_pixels > MaxCanvasPixels()) return OutOfMemory;

  out->format = ImageFormatGIF;
  out->width = w;
  out->height = h;
  std::vector<uint32_t> canvas(canvas_pixels, 0u);
  std::vector<uint32_t> saved;                // canvas before a "restore previous" frame
  FrameRect last_rect;
  int last_disposal = DISPOSAL_UNSPECIFIED;
  bool pending_gcb = false;
  GraphicsControlBlock gcb{};
  int last_with_gcb = -1;
  std::vector<uint32_t> delays;
  std::vector<GifPixelType> line;
  bool truncated = false;

  while (!truncated) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;  // cut short: keep what was read
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) break;
      bool netscape = false;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) pending_gcb = true;
      } else if (code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11 &&
                 (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0)) {
        netscape = true;
      }
      bool failed = false;
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
          failed = true;
          break;
        }
        if (netscape && ext && ext[0] >= 3 && ext[1] == 1) {
          out->has_loop_count = true;
          out->loop_count = static_cast<uint16_t>(ext[2] | (ext[3] << 8));
        }
      }
      if (failed) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) break;
    if (static_cast<uint64_t>(out->frames.size() + 1) * canvas_pixels > MaxTotalPixels()) return OutOfMemory;

    const GifImageDesc& desc = gif->Image;
    FrameRect rect{desc.Left, desc.Top, desc.Width, desc.Height};
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    const int transparent = pending_gcb ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
    const int disposal = pending_gcb ? gcb.DisposalMode : DISPOSAL_UNSPECIFIED;

    // What the previous frame asked to leave behind.
    if (last_disposal == DISPOSE_BACKGROUND) ClearRect(canvas, w, h, last_rect);
    else if (last_disposal == DISPOSE_PREVIOUS && !saved.empty()) canvas = saved;
    if (disposal == DISPOSE_PREVIOUS) saved = canvas;

    line.assign(static_cast<size_t>(desc.Width), 0);
    for (int i = 0; i < desc.Height; ++i) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
        truncated = true;  // the rows read so far are shown
        break;
      }
      int row = desc.Interlace ? InterlacedRow(i, desc.Height) : i;
      int64_t sy = static_cast<int64_t>(desc.Top) + row;
      if (row < 0 || sy < 0 || sy >= h) continue;
      for (int x = 0; x < desc.Width; ++x) {
        int64_t sx = static_cast<int64_t>(desc.Left) + x;
        if (sx >= w) break;
        int index = line[static_cast<size_t>(x)];
        if (index == transparent || !map || index >= map->ColorCount) continue;  // transparent
        const GifColorType& c = map->Colors[index];
        canvas[static_cast<size_t>(sy) * w + static_cast<size_t>(sx)] = Color::MakeARGB(255, c.Red, c.Green, c.Blue);
      }
    }
    out->frames.push_back(canvas);
    if (pending_gcb) {
      delays.resize(out->frames.size(), 0);
      delays.back() = static_cast<uint32_t>(gcb.DelayTime);
      last_with_gcb = static_cast<int>(out->frames.size()) - 1;
    }
    last_rect = rect;
    last_disposal = disposal;
    pending_gcb = false;
    gcb = GraphicsControlBlock{};
  }
  if (out->frames.empty()) return UnknownImageFormat;
  if (last_with_gcb >= 0) {
    out->has_delays = true;
    out->delays = std::move(delays);
  }
  return Ok;
}

Status DecodePng(const std::vector<uint8_t>& bytes, ImageData* out) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return UnknownImageFormat;
  const uint64_t pixels = static_cast<uint64_t>(image.width) * image.height;
  if (image.width == 0 || image.height == 0 || pixels > MaxCanvasPixels()) {
    png_image_free(&image);
    return pixels ? OutOfMemory : InvalidParameter;
  }
  image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: little-endian ARGB words
  std::vector<uint32_t> frame(pixels);
  if (!png_image_finish_read(&image, nullptr, frame.data(), 0, nullptr)) {
    png_image_free(&image);
    return GenericError;
  }
  for (uint32_t& p : frame) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
    p = Color::MakeARGB(b[3], b[2], b[1], b[0]);
  }
  out->format = ImageFormatPNG;
  out->width = image.width;
  out->height = image.height;
  out->frames.push_back(std::move(frame));
  return Ok;
}

namespace {

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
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
  if (!ReadJpeg(bytes, &rgb, &w, &h, &too_big)) return too_big ? OutOfMemory : UnknownImageFormat;
  std::vector<uint32_t> frame(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = Color::MakeARGB(255, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  std::free(rgb);
  out->format = ImageFormatJPEG;
  out->width = w;
  out->height = h;
  out->frames.push_back(std::move(frame));
  return Ok;
}

Status DecodeBmp(const std::vector<uint8_t>& bytes, ImageData* out) {
  standin::detail::DibPixels dib;
  std::string error;
  if (!standin::detail::DecodeDib(standin::detail::ByteReader(bytes.data(), bytes.size()), 14, true, false, &dib, &error)) {
    return UnknownImageFormat;
  }
  out->format = ImageFormatBMP;
  out->width = static_cast<UINT>(dib.width);
  out->height = static_cast<UINT>(dib.height);
  out->frames.push_back(std::move(dib.argb));
  return Ok;
}

Status DecodeImage(const std::vector<uint8_t>& bytes, ImageData* out) {
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0) return DecodeGif(bytes, out);
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(bytes, out);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return DecodeJpeg(bytes, out);
  if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes, out);
  return UnknownImageFormat;
}

}  // namespace Gdiplus

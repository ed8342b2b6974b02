// GIF decoding (giflib): the structure at opening, each frame's pixels when
// it is composed.

#include "gif_animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "image_data.h"
#include "standin/gdiplus.h"

namespace Gdiplus {

namespace {

// giflib reads through this from the file in memory, exactly as far as it
// needs: the position then tells where a record starts.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int wanted) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(wanted < 0 ? 0 : wanted), r->bytes->size() - r->position);
  std::memcpy(buffer, r->bytes->data() + r->position, n);
  r->position += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

GifHandle OpenReader(MemoryReader* reader) {
  reader->position = 0;
  int error = 0;
  return GifHandle(DGifOpen(reader, ReadGifBytes, &error));
}

// Clears an area of the canvas to transparent. The area is clipped to the
// canvas first; an area wholly outside clears nothing.
void ClearRect(std::vector<uint32_t>& canvas, UINT w, UINT h, int64_t left, int64_t top, int64_t width,
               int64_t height) {
  const int64_t x0 = std::clamp<int64_t>(left, 0, w), y0 = std::clamp<int64_t>(top, 0, h);
  const int64_t x1 = std::clamp<int64_t>(left + width, x0, w), y1 = std::clamp<int64_t>(top + height, y0, h);
  for (int64_t y = y0; y < y1; ++y) std::fill(canvas.begin() + y * w + x0, canvas.begin() + y * w + x1, 0u);
}

// A frame's colours by index; indices past the colour table and the
// transparent one leave the canvas as it is.
class Palette {
 public:
  Palette(const ColorMapObject* map, int transparent) {
    const int count = map ? std::min(map->ColorCount, 256) : 0;
    for (int i = 0; i < count; ++i) {
      const GifColorType& c = map->Colors[i];
      colours_[i] = Color::MakeARGB(255, c.Red, c.Green, c.Blue);
      opaque_[i] = i != transparent;
    }
  }
  void PaintRow(const GifPixelType* indices, uint32_t* pixels, int64_t count) const {
    for (int64_t x = 0; x < count; ++x) {
      if (opaque_[indices[x]]) pixels[x] = colours_[indices[x]];
    }
  }

 private:
  uint32_t colours_[256] = {};
  bool opaque_[256] = {};
};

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

// Reads an extension; its graphic control block and loop count go to *gcb
// and *info. False when the file ends inside it.
bool ReadExtension(GifFileType* gif, ImageData* info, GraphicsControlBlock* gcb, bool* has_gcb) {
  int code = 0;
  GifByteType* ext = nullptr;
  if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
  bool netscape = false;
  if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
    if (DGifExtensionToGCB(ext[0], ext + 1, gcb) == GIF_OK) *has_gcb = true;
  } else if (code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11 &&
             (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0)) {
    netscape = true;
  }
  while (ext) {
    if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
    if (netscape && ext && ext[0] >= 3 && ext[1] == 1) {
      info->has_loop_count = true;
      info->loop_count = static_cast<uint16_t>(ext[2] | (ext[3] << 8));
    }
  }
  return true;
}

// Steps over a frame's compressed pixels; false when the file ends inside.
bool SkipPixels(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
  while (block) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace

Status GifAnimation::Open(std::vector<uint8_t> bytes, ImageData* info, std::unique_ptr<GifAnimation>* out) {
  std::unique_ptr<GifAnimation> gif_animation(new GifAnimation());
  GifAnimation& a = *gif_animation;
  a.bytes_ = std::move(bytes);
  MemoryReader reader{&a.bytes_, 0};
  GifHandle gif = OpenReader(&reader);
  if (!gif) return UnknownImageFormat;
  a.width_ = static_cast<UINT>(gif->SWidth);
  a.height_ = static_cast<UINT>(gif->SHeight);
  if (a.width_ == 0 || a.height_ == 0) return InvalidParameter;
  if (static_cast<uint64_t>(a.width_) * a.height_ > standin::gdiplus::MaxCanvasPixels()) return OutOfMemory;

  GraphicsControlBlock gcb{};
  bool has_gcb = false;
  std::vector<uint32_t> delays;
  bool any_delay = false;
  for (bool complete = true; complete;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;  // cut short: keep what was read
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), info, &gcb, &has_gcb)) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    const size_t offset = reader.position - 1;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
    const GifImageDesc& desc = gif->Image;
    Frame frame;
    frame.offset = static_cast<uint32_t>(offset);
    frame.left = static_cast<uint16_t>(desc.Left);
    frame.top = static_cast<uint16_t>(desc.Top);
    frame.width = static_cast<uint16_t>(desc.Width);
    frame.height = static_cast<uint16_t>(desc.Height);
    frame.disposal = static_cast<int8_t>(has_gcb ? gcb.DisposalMode : DISPOSAL_UNSPECIFIED);
    frame.transparent = static_cast<int16_t>(has_gcb ? gcb.TransparentColor : NO_TRANSPARENT_COLOR);
    // A frame cut short shows the rows that arrived, and is the last.
    complete = SkipPixels(gif.get());
    a.frames_.push_back(frame);
    if (has_gcb) {
      delays.resize(a.frames_.size(), 0);
      delays.back() = static_cast<uint32_t>(gcb.DelayTime);
      any_delay = true;
    }
    has_gcb = false;
    gcb = GraphicsControlBlock{};
  }
  if (a.frames_.empty()) return UnknownImageFormat;
  info->format = ImageFormatGIF;
  info->width = a.width_;
  info->height = a.height_;
  info->has_delays = any_delay;
  info->delays = std::move(delays);
  *out = std::move(gif_animation);
  return Ok;
}

Status GifAnimation::Compose(UINT index, ComposedFrame& canvas) const {
  const size_t pixels = static_cast<size_t>(width_) * height_;
  try {
    if (canvas.frame > static_cast<int64_t>(index) || canvas.pixels.size() != pixels) {
      canvas.frame = -1;
      canvas.pixels.assign(pixels, 0u);
      canvas.prior.clear();
    }
    if (canvas.frame == static_cast<int64_t>(index)) return Ok;
    MemoryReader reader{&bytes_, 0};
    GifHandle gif = OpenReader(&reader);
    if (!gif) return GenericError;
    for (int64_t k = canvas.frame + 1; k <= static_cast<int64_t>(index); ++k) {
      if (k > 0) Dispose(frames_[static_cast<size_t>(k - 1)], canvas);
      const Frame& frame = frames_[static_cast<size_t>(k)];
      if (frame.disposal == DISPOSE_PREVIOUS) canvas.prior = canvas.pixels;
      Draw(gif.get(), &reader.position, frame, canvas.pixels);
      canvas.frame = k;
    }
  } catch (const std::bad_alloc&) {
    canvas.frame = -1;
    canvas.pixels.clear();
    canvas.prior.clear();
    return OutOfMemory;
  }
  return Ok;
}

// What a frame asked to leave behind once it has been shown.
void GifAnimation::Dispose(const Frame& frame, ComposedFrame& canvas) const {
  if (frame.disposal == DISPOSE_BACKGROUND) {
    ClearRect(canvas.pixels, width_, height_, frame.left, frame.top, frame.width, frame.height);
  } else if (frame.disposal == DISPOSE_PREVIOUS && !canvas.prior.empty()) {
    canvas.pixels.swap(canvas.prior);
    canvas.prior.clear();
  }
}

// Decodes a frame's rows onto the canvas, clipped to it; a frame cut short
// leaves the rest of the canvas as it was.
void GifAnimation::Draw(GifFileType* gif, size_t* position, const Frame& frame, std::vector<uint32_t>& pixels) const {
  *position = frame.offset;
  GifRecordType type;
  if (DGifGetRecordType(gif, &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE) return;
  if (DGifGetImageDesc(gif) == GIF_ERROR) return;
  const GifImageDesc& desc = gif->Image;
  const Palette palette(desc.ColorMap ? desc.ColorMap : gif->SColorMap, frame.transparent);
  // The columns on the canvas.
  const int64_t columns = std::clamp<int64_t>(static_cast<int64_t>(width_) - desc.Left, 0, desc.Width);
  std::vector<GifPixelType> line(static_cast<size_t>(desc.Width), 0);
  for (int i = 0; i < desc.Height; ++i) {
    const int row = desc.Interlace ? InterlacedRow(i, desc.Height) : i;
    const int64_t sy = static_cast<int64_t>(desc.Top) + row;
    // Rows in order below the canvas need no decoding at all.
    if (!desc.Interlace && sy >= height_) return;
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return;
    if (row < 0 || sy < 0 || sy >= height_) continue;
    palette.PaintRow(line.data(), pixels.data() + static_cast<size_t>(sy) * width_ + desc.Left, columns);
  }
}

Status DecodeGif(std::vector<uint8_t> bytes, ImageData* out) {
  Status status = GifAnimation::Open(std::move(bytes), out, &out->gif);
  if (status != Ok) return status;
  return out->Select(0);
}

}  // namespace Gdiplus

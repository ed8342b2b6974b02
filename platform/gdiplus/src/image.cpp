// Start-up, images and bitmaps.

#include <atomic>
#include <cwchar>
#include <optional>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "image_data.h"
#include "standin/detail/paths.h"
#include "win32/codepage.h"
#include "standin/gdiplus.h"

namespace Gdiplus {

namespace {

// Guards g_tokens and g_next_token. Started, GdiplusStartup, GdiplusShutdown, StartupCount and
// Reset all take it.
std::mutex g_lock;
// Holds one entry per startup not yet shut down. GdiplusShutdown erases a single matching entry.
std::multiset<ULONG_PTR> g_tokens;
// Tokens count up from 1. Reset leaves this counter as it is.
ULONG_PTR g_next_token = 1;
// Counts Image objects alive, including those that failed to decode. Every constructor increments
// it and the destructor decrements it.
std::atomic<int> g_live_images{0};
// The pixel cap that MaxCanvasPixels returns. The GIF opener and the blank Bitmap constructor
// check against it.
std::atomic<uint64_t> g_max_canvas{standin::gdiplus::kDefaultMaxCanvasPixels};

// Input longer than 256 MiB, from a file or a stream, is refused with OutOfMemory before decoding.
constexpr size_t kMaxFileBytes = 256u * 1024 * 1024;

// True while at least one startup token is outstanding.
bool Started() {
  std::lock_guard<std::mutex> g(g_lock);
  return !g_tokens.empty();
}

// A path in Windows form to the host's, by the kernel part's rules (GBK to
// UTF-8, '\\' to '/', names matched without regard to case).
std::optional<std::string> HostPath(const WCHAR* path) {
  int wide = static_cast<int>(std::wcslen(path));
  // The first call, with no buffer, only measures the converted length. The second fills a string
  // of exactly that size.
  int bytes = WideCharToMultiByte(CP_ACP, 0, path, wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string gbk(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, path, wide, gbk.data(), bytes, nullptr, nullptr);
  return standin::detail::HostPath(gbk);
}

Status ReadFile(const WCHAR* name, std::vector<uint8_t>* bytes) {
  if (!name || !*name) return InvalidParameter;
  std::optional<std::string> host = HostPath(name);
  if (!host) return InvalidParameter;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return FileNotFound;
  // The size is found by seeking to the end, and the read position is rewound to 0 before reading.
  // An empty file gives an empty buffer, not an error, and the decoder judges it.
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return Win32Error;
  if (static_cast<uint64_t>(size) > kMaxFileBytes) return OutOfMemory;
  in.seekg(0);
  bytes->resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes->data()), size)) return Win32Error;
  return Ok;
}

Status ReadStream(IStream* stream, std::vector<uint8_t>* bytes) {
  if (!stream) return InvalidParameter;
  // Reads in 64 KiB chunks. A chunk shorter than the buffer, an empty one included, ends the
  // stream.
  uint8_t buffer[65536];
  for (;;) {
    ULONG n = 0;
    HRESULT hr = stream->Read(buffer, sizeof(buffer), &n);
    if (FAILED(hr)) return Win32Error;
    // The cap is checked before appending. After 4096 full chunks (exactly 256 MiB), a further
    // chunk with any data fails with OutOfMemory, while a final empty read still succeeds.
    if (bytes->size() + n > kMaxFileBytes) return OutOfMemory;
    bytes->insert(bytes->end(), buffer, buffer + n);
    if (n < sizeof(buffer)) break;
  }
  return Ok;
}

ImageData* Decode(Status read_status, std::vector<uint8_t> bytes, Status* status) {
  // Startup is checked first, so GdiplusNotInitialized wins over any read failure. The Image
  // constructors rely on this: they pass Ok when they skip reading.
  if (!Started()) {
    *status = GdiplusNotInitialized;
    return nullptr;
  }
  if (read_status != Ok) {
    *status = read_status;
    return nullptr;
  }
  auto* data = new (std::nothrow) ImageData();
  if (!data) {
    *status = OutOfMemory;
    return nullptr;
  }
  // A bad_alloc during decoding becomes OutOfMemory instead of leaving the constructor.
  try {
    *status = DecodeImage(std::move(bytes), data);
  } catch (const std::bad_alloc&) {
    *status = OutOfMemory;
  }
  // On failure the data is freed, and the caller gets null with the reason in *status. On success
  // the Image owns the data and deletes it in its destructor.
  if (*status != Ok) {
    delete data;
    return nullptr;
  }
  return data;
}

}  // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  // Only version 1 is accepted. Suppressing the background thread needs an output struct, whose
  // hooks are set to null.
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) output->NotificationHook = output->NotificationUnhook = nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  *token = g_next_token++;
  g_tokens.insert(*token);
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  std::lock_guard<std::mutex> g(g_lock);
  // An unknown token is ignored. Only one entry is removed, so other outstanding startups keep the
  // library started.
  auto it = g_tokens.find(token);
  if (it != g_tokens.end()) g_tokens.erase(it);
}

Image::Image(const WCHAR* file_name, BOOL) {
  std::vector<uint8_t> bytes;
  // Before startup, reading is skipped and Ok is passed on, so Decode reports
  // GdiplusNotInitialized.
  Status read = Started() ? ReadFile(file_name, &bytes) : Ok;
  data_ = Decode(read, std::move(bytes), &last_status_);
  ++g_live_images;
}

Image::Image(IStream* stream, BOOL) {
  std::vector<uint8_t> bytes;
  Status read = Started() ? ReadStream(stream, &bytes) : Ok;
  data_ = Decode(read, std::move(bytes), &last_status_);
  ++g_live_images;
}

Image::~Image() {
  delete data_;
  --g_live_images;
}

Image* Image::FromFile(const WCHAR* file_name, BOOL embedded) { return new Image(file_name, embedded); }
Image* Image::FromStream(IStream* stream, BOOL embedded) { return new Image(stream, embedded); }

// Reading the status also resets it to Ok, so the next call reports Ok unless something fails in
// between.
Status Image::GetLastStatus() const {
  Status s = last_status_;
  last_status_ = Ok;
  return s;
}

UINT Image::GetWidth() {
  // The comma expression records InvalidParameter and returns 0 as the width.
  if (!data_) return SetStatus(InvalidParameter), 0;
  return data_->width;
}

UINT Image::GetHeight() {
  if (!data_) return SetStatus(InvalidParameter), 0;
  return data_->height;
}

PixelFormat Image::GetPixelFormat() { return data_ ? PixelFormat32bppARGB : 0; }

Status Image::GetRawFormat(GUID* format) {
  if (!data_ || !format) return SetStatus(InvalidParameter);
  *format = data_->format;
  return Ok;
}

// GIFs are framed in time and every other format in pages. Frame counts and selection must name
// this dimension.
static const GUID& DimensionOf(const ImageData* data) {
  return data->format == ImageFormatGIF ? FrameDimensionTime : FrameDimensionPage;
}

UINT Image::GetFrameDimensionsCount() { return data_ ? 1 : 0; }

Status Image::GetFrameDimensionsList(GUID* ids, UINT count) {
  // There is exactly one dimension, so the caller's count must be exactly 1.
  if (!data_ || !ids || count != 1) return SetStatus(InvalidParameter);
  ids[0] = DimensionOf(data_);
  return Ok;
}

UINT Image::GetFrameCount(const GUID* dimension) {
  if (!data_ || !dimension || *dimension != DimensionOf(data_)) return SetStatus(InvalidParameter), 0;
  return data_->FrameCount();
}

Status Image::SelectActiveFrame(const GUID* dimension, UINT index) {
  if (!data_ || !dimension || *dimension != DimensionOf(data_) || index >= data_->FrameCount()) {
    return SetStatus(InvalidParameter);
  }
  // active_ changes only when composing succeeds. On failure the previous index stays.
  const Status composed = data_->Select(index);
  if (composed != Ok) return SetStatus(composed);
  active_ = index;
  return Ok;
}

UINT Image::GetPropertyCount() {
  if (!data_) return 0;
  return (data_->has_delays ? 1 : 0) + (data_->has_loop_count ? 1 : 0);
}

UINT Image::GetPropertyItemSize(PROPID id) {
  if (!data_) return SetStatus(InvalidParameter), 0;
  // The size is the header plus 4 bytes per delay; for three frames, sizeof(PropertyItem) + 12.
  if (id == PropertyTagFrameDelay && data_->has_delays) {
    return static_cast<UINT>(sizeof(PropertyItem) + 4 * data_->delays.size());
  }
  if (id == PropertyTagLoopCount && data_->has_loop_count) return static_cast<UINT>(sizeof(PropertyItem) + 2);
  SetStatus(PropertyNotFound);
  return 0;
}

Status Image::GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer) {
  if (!data_ || !buffer) return SetStatus(InvalidParameter);
  UINT needed = GetPropertyItemSize(id);
  if (needed == 0) return SetStatus(PropertyNotFound);
  // The caller's size must equal the computed size exactly; a larger buffer is refused as well.
  if (size != needed) return SetStatus(InvalidParameter);
  // The value is written into the caller's buffer right after the header, and buffer->value points
  // there.
  BYTE* value = reinterpret_cast<BYTE*>(buffer) + sizeof(PropertyItem);
  buffer->id = id;
  buffer->value = value;
  if (id == PropertyTagFrameDelay) {
    buffer->type = PropertyTagTypeLong;
    buffer->length = static_cast<ULONG>(4 * data_->delays.size());
    for (size_t i = 0; i < data_->delays.size(); ++i) std::memcpy(value + 4 * i, &data_->delays[i], 4);
  } else {
    buffer->type = PropertyTagTypeShort;
    buffer->length = 2;
    std::memcpy(value, &data_->loop_count, 2);
  }
  return Ok;
}

Bitmap::Bitmap(const WCHAR* file_name, BOOL embedded) : Image(file_name, embedded) {}
Bitmap::Bitmap(IStream* stream, BOOL embedded) : Image(stream, embedded) {}

Bitmap::Bitmap(INT width, INT height, PixelFormat) {
  // The image is counted before validation, so the destructor's decrement balances every early
  // return, where data_ stays unset.
  ++g_live_images;
  uint64_t pixels = static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0);
  if (width <= 0 || height <= 0) {
    last_status_ = InvalidParameter;
    return;
  }
  if (pixels > standin::gdiplus::MaxCanvasPixels()) {
    last_status_ = OutOfMemory;
    return;
  }
  data_ = new ImageData();
  data_->format = MakeGuid("B96B3CAA-0728-11D3-9D7B-0000F81EF32E");  // memory bitmap
  data_->width = static_cast<UINT>(width);
  data_->height = static_cast<UINT>(height);
  // Frame 0 marks the canvas as composed. The pixels start as 0, transparent black.
  data_->shown.frame = 0;
  data_->shown.pixels.assign(pixels, 0u);
}

Bitmap* Bitmap::FromFile(const WCHAR* file_name, BOOL embedded) { return new Bitmap(file_name, embedded); }
Bitmap* Bitmap::FromStream(IStream* stream, BOOL embedded) { return new Bitmap(stream, embedded); }

Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  if (!data_ || !color || x < 0 || y < 0 || static_cast<UINT>(x) >= data_->width ||
      static_cast<UINT>(y) >= data_->height) {
    return SetStatus(InvalidParameter);
  }
  // Row-major index y * width + x into the shown canvas, which for a GIF is the active frame.
  color->SetValue(data_->shown.pixels[static_cast<size_t>(y) * data_->width + static_cast<size_t>(x)]);
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (!data_ || x < 0 || y < 0 || static_cast<UINT>(x) >= data_->width || static_cast<UINT>(y) >= data_->height) {
    return SetStatus(InvalidParameter);
  }
  data_->shown.pixels[static_cast<size_t>(y) * data_->width + static_cast<size_t>(x)] = color.GetValue();
  return Ok;
}

}  // namespace Gdiplus

namespace standin::gdiplus {

std::vector<uint32_t> FramePixels(const Gdiplus::Image& image, unsigned frame) {
  const Gdiplus::ImageData* data = image.Data();
  // The frame is composed apart from the active canvas. Missing data, or a frame that cannot be
  // composed, gives an empty vector.
  return data ? data->PixelsOf(frame) : std::vector<uint32_t>();
}

std::vector<uint32_t> ActivePixels(const Gdiplus::Image& image) {
  const Gdiplus::ImageData* data = image.Data();
  return data ? data->shown.pixels : std::vector<uint32_t>();
}

int StartupCount() {
  std::lock_guard<std::mutex> g(Gdiplus::g_lock);
  return static_cast<int>(Gdiplus::g_tokens.size());
}

int LiveImages() { return Gdiplus::g_live_images.load(); }

void SetMaxCanvasPixels(uint64_t canvas) { Gdiplus::g_max_canvas = canvas; }
uint64_t MaxCanvasPixels() { return Gdiplus::g_max_canvas; }

// Clears all startups and restores the default cap. The token counter and the live-image count are
// left as they are.
void Reset() {
  SetMaxCanvasPixels(kDefaultMaxCanvasPixels);
  std::lock_guard<std::mutex> g(Gdiplus::g_lock);
  Gdiplus::g_tokens.clear();
}

}  // namespace standin::gdiplus

/*
 * GifPlayer keeps a GDI+ image, its frame count and its per-frame delays. Load drops the old
 * state, opens the file and runs ReadFrames, which counts frames along the first frame dimension
 * and copies the frame-delay property. Draw paints the active frame into the target that DrawTo
 * remembered. It then compares the ticks since the last step with the current delay in
 * milliseconds to decide whether to select the next frame. Load clears advanced_, so the first
 * paint after any load steps at once.
 */
#include "gif_player.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace glimmet {

GifPlayer::~GifPlayer() = default;

void GifPlayer::Free() {
  image_.reset();
  delays_.clear();
  frame_count_ = 0;
  current_frame_ = 0;
  last_advance_ = 0;
  advanced_ = false;
}

bool GifPlayer::Load(const WCHAR* file_name) {
  Free();
  // A null name becomes an empty path, which fails the status check. A failed nothrow allocation
  // leaves image_ null, which is caught by the same check.
  image_.reset(new (std::nothrow) Gdiplus::Image(file_name ? file_name : L""));
  if (!image_ || image_->GetLastStatus() != Gdiplus::Ok) {
    // Freed again so that Image() returns null after a failed load, which makes ShowGif answer
    // S_FALSE.
    Free();
    return false;
  }
  ReadFrames();
  return true;
}

void GifPlayer::ReadFrames() {
  current_frame_ = 0;
  last_advance_ = 0;
  advanced_ = false;
  frame_count_ = 0;
  delays_.clear();
  UINT dimensions = image_->GetFrameDimensionsCount();
  if (dimensions > 0) {
    std::vector<GUID> ids(dimensions);
    if (image_->GetFrameDimensionsList(ids.data(), dimensions) == Gdiplus::Ok) {
      // Only the first listed dimension is counted. With no dimensions, the count stays 0 and Draw
      // never steps.
      frame_count_ = image_->GetFrameCount(&ids[0]);
    }
  }
  // The whole delay property item: a header followed by its value. Only the
  // part of the value inside the buffer counts, in whole 32-bit entries.
  UINT size = image_->GetPropertyItemSize(PropertyTagFrameDelay);
  if (size < sizeof(Gdiplus::PropertyItem)) return;
  std::unique_ptr<Gdiplus::PropertyItem[]> buffer(
      new (std::nothrow) Gdiplus::PropertyItem[(size + sizeof(Gdiplus::PropertyItem) - 1) / sizeof(Gdiplus::PropertyItem)]);
  if (!buffer) return;
  Gdiplus::PropertyItem* item = buffer.get();
  if (image_->GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok) return;
  if (item->type != PropertyTagTypeLong || !item->value) return;
  const BYTE* begin = reinterpret_cast<const BYTE*>(item);
  const BYTE* end = begin + size;
  const BYTE* value = static_cast<const BYTE*>(item->value);
  // The value must point into the returned buffer, or no delays are taken.
  if (value < begin || value > end) return;
  size_t available = std::min<size_t>(item->length, static_cast<size_t>(end - value));
  // Trailing bytes short of a whole entry are dropped. For example, 10 available bytes give 2
  // delays.
  delays_.resize(available / 4);
  for (size_t i = 0; i < delays_.size(); ++i) {
    uint32_t d;
    // Copied byte-wise because the value is not known to be 4-byte aligned.
    std::memcpy(&d, value + 4 * i, 4);
    delays_[i] = d;
  }
}

bool GifPlayer::DrawTo(HDC hdc, const RECT& rect) {
  target_dc_ = hdc;
  target_rect_ = rect;
  return Draw();
}

bool GifPlayer::Draw() {
  if (!image_) return false;
  {
    Gdiplus::Graphics graphics(target_dc_);
    graphics.DrawImage(image_.get(), target_rect_.left, target_rect_.top, target_rect_.right - target_rect_.left,
                       target_rect_.bottom - target_rect_.top);
  }
  // One frame, or none, has nothing to step through; a frame without a
  // delay entry is never left.
  if (frame_count_ < 2 || current_frame_ >= delays_.size()) return true;
  // Hundredths of a second become milliseconds, widened so a large delay cannot wrap. For example,
  // 50 gives 500 ms.
  const unsigned long long delay_ms = static_cast<unsigned long long>(delays_[current_frame_]) * 10;
  const DWORD now = GetTickCount();
  // The DWORD subtraction stays right across the tick count wrapping. For example, a last step at
  // 0xFFFFFFF0 and now at 0x10 give 32 ms.
  if (advanced_ && static_cast<DWORD>(now - last_advance_) < delay_ms) return true;
  last_advance_ = now;
  advanced_ = true;
  bool wrapped = false;
  if (++current_frame_ >= frame_count_) {
    current_frame_ = 0;
    wrapped = true;
  }
  // The frame is selected along the time dimension, while the count came from the first listed
  // dimension.
  image_->SelectActiveFrame(&Gdiplus::FrameDimensionTime, current_frame_);
  return !wrapped;
}

}  // namespace glimmet

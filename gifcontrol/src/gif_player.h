#pragma once
// The frame player of one GifImage control: the loaded image, its frame
// delays and which frame shows. A frame changes only when the control is
// drawn: after drawing, the player moves to the next frame (wrapping to the
// first) when it has not moved since the image was loaded, or when the
// current frame's delay has passed since the last move. So a frame's delay
// is a lower bound on how long it shows, rounded up to the next paint.

#include <memory>
#include <vector>

#include <gdiplus.h>
#include <windows.h>

namespace glimmet {

class GifPlayer {
 public:
  GifPlayer() = default;
  virtual ~GifPlayer();
  GifPlayer(const GifPlayer&) = delete;
  GifPlayer& operator=(const GifPlayer&) = delete;

  // Replaces the image with the file's (path in Windows form). False, with
  // nothing loaded, when the file cannot be loaded.
  bool Load(const WCHAR* file_name);
  // Remembers the target and runs Draw.
  bool DrawTo(HDC hdc, const RECT& rect);
  // Draws the current frame scaled into the target rectangle, then steps.
  // False without an image or right after wrapping to the first frame.
  bool Draw();

  Gdiplus::Image* Image() const { return image_.get(); }
  UINT FrameCount() const { return frame_count_; }
  UINT CurrentFrame() const { return current_frame_; }

 private:
  void ReadFrames();
  void Free();

  std::unique_ptr<Gdiplus::Image> image_;
  // The frame delays in hundredths of a second, one per frame as far as the
  // image has them; frames past the end have no delay and are never left.
  std::vector<UINT> delays_;
  UINT frame_count_ = 0;
  UINT current_frame_ = 0;
  // Tick count of the last frame change, valid once advanced_ is set.
  DWORD last_advance_ = 0;
  bool advanced_ = false;
  HDC target_dc_ = nullptr;
  RECT target_rect_{};
};

}  // namespace glimmet

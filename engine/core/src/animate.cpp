/*
 * Plays a sprite animation from a list of frames, each a source rectangle in the texture with its
 * own angle and scales. Frames come from AddFrame, SetFrame and ModifyFrame, or from
 * AutoSpliteFrame, which cuts a grid out of the texture. Update turns elapsed time into steps of
 * period_ seconds. StepFrame moves current_frame_ by step_ and applies the mode's rule at either
 * end: stop there or wrap round. Render draws only the current frame, at position_.
 */
#include "sprocade/animate.h"

#include <cmath>
#include <cstring>

namespace KVSprocade {

namespace {

// 24 frames a second until SetAnimSpeed is called.
constexpr float kDefaultPeriod = 1.0f / 24.0f;
constexpr float kDegreesToRadians = 0.017453292f;
// Elapsed time holding this value means the next Update only starts the
// clock.
constexpr float kStartMarker = -1.0f;

// Matches only the exact bit pattern of kStartMarker, compared as integers rather than as floats.
bool IsStartMarker(float elapsed) {
  uint32_t a, b;
  std::memcpy(&a, &elapsed, sizeof(a));
  std::memcpy(&b, &kStartMarker, sizeof(b));
  return a == b;
}

AnimateFrame MakeFrame(int index, const Rect& source, float angle, float hScale, float vScale, int frameData) {
  AnimateFrame f;
  f.index = index;
  f.source = source;
  f.frameData = frameData;
  f.angle = angle;
  f.hScale = hScale;
  f.vScale = vScale;
  return f;
}

}  // namespace

Animate::Animate() : period_(kDefaultPeriod), elapsed_(kStartMarker) {}

Animate::~Animate() = default;

bool Animate::LoadImage(const std::string& name, Rect* rect, uint32_t unused) {
  return Sprite::LoadImage(name, rect, unused);
}

// ---- Frames ------------------------------------------------------------------------------

void Animate::AddFrame(const Rect& source, int angleDegrees, float hScale, float vScale, int frameData) {
  // Each stored frame's index equals its slot in frames_: appends take the size, and SetFrame
  // reuses the slot's own index.
  frames_.push_back(MakeFrame(static_cast<int>(frames_.size()), source,
                              static_cast<float>(angleDegrees) * kDegreesToRadians, hScale, vScale, frameData));
}

bool Animate::SetFrame(int index, const Rect& source, int angleDegrees, float hScale, float vScale,
                       int frameData) {
  // An out-of-range index changes nothing and returns false, which ModifyFrame relies on.
  if (index < 0 || static_cast<size_t>(index) >= frames_.size()) return false;
  frames_[static_cast<size_t>(index)] =
      MakeFrame(index, source, static_cast<float>(angleDegrees) * kDegreesToRadians, hScale, vScale, frameData);
  return true;
}

void Animate::ModifyFrame(int index, const Rect& source, int angleDegrees, float hScale, float vScale,
                          int frameData) {
  // An index past the end appends instead: with 3 frames, ModifyFrame(10, ...) adds frame 3, not
  // frame 10.
  if (!SetFrame(index, source, angleDegrees, hScale, vScale, frameData))
    AddFrame(source, angleDegrees, hScale, vScale, frameData);
}

// Swapping with an empty vector frees the storage, not just the elements.
void Animate::ClearFrame() { std::vector<AnimateFrame>().swap(frames_); }

int Animate::AutoSpliteFrame(const Size& cell, Rect* area) {
  // The old frames are gone even when the cell or area is rejected below and 0 is returned.
  ClearFrame();
  Rect bounds = area ? *area : Rect(0, 0, GetTextureWidth(), GetTextureHeight());
  // A cell under a pixel would never get past the area.
  if (!(cell.width >= 1.0f && cell.height >= 1.0f) || !std::isfinite(cell.width) || !std::isfinite(cell.height))
    return 0;
  if (!std::isfinite(bounds.x1) || !std::isfinite(bounds.y1) || !std::isfinite(bounds.x2) ||
      !std::isfinite(bounds.y2))
    return 0;
  // Cells start on whole pixels. For a 64 x 32 area and a 32 x 16 cell the frames are (0,0),
  // (32,0), (0,16) and (32,16); then next_y reaches 32 = y2 and the count is 4. A cell that starts
  // inside the area is kept even if it runs past x2 or y2, and at least one frame is always made.
  const float left = std::trunc(bounds.x1);
  float x = left, y = std::trunc(bounds.y1);
  for (;;) {
    frames_.push_back(MakeFrame(static_cast<int>(frames_.size()), Rect(x, y, x + cell.width, y + cell.height), 0.0f,
                                1.0f, 0.0f, 255));
    float next_x = std::trunc(x + cell.width);
    if (next_x < bounds.x2) {
      // Far from the origin a float may not move by a cell: stop rather
      // than loop for ever.
      if (next_x <= x) break;
      x = next_x;
      continue;
    }
    float next_y = std::trunc(y + cell.height);
    if (next_y >= bounds.y2) break;
    if (next_y <= y) break;
    x = left;
    y = next_y;
  }
  return static_cast<int>(frames_.size());
}

int Animate::GetFrameCount() { return static_cast<int>(frames_.size()); }

// ---- Playing -----------------------------------------------------------------------------

int32_t Animate::LastFrame() const { return static_cast<int32_t>(frames_.size()) - 1; }

// The first Update after Play ignores its dt because elapsed_ holds the marker. A reverse mode
// starts from the last frame.
void Animate::Play() {
  playing_ = true;
  elapsed_ = kStartMarker;
  if (mode_ & ModeReverse) current_frame_ = LastFrame();
}

void Animate::Stop() { playing_ = false; }
void Animate::Resume() { playing_ = true; }
bool Animate::IsPlaying() const { return playing_; }

// Replaces every mode bit at once and derives step_ from the reverse bit.
void Animate::SetMode(int mode) {
  mode_ = mode;
  step_ = (mode_ & ModeReverse) ? -1 : 1;
  if (mode_ & ModeReverse) current_frame_ = LastFrame();
}

void Animate::Loop(bool loop) {
  if (loop) {
    mode_ |= ModeLoop;
  } else {
    mode_ &= ~ModeLoop;
  }
}

// Unlike SetMode and Play, this leaves current_frame_ where it is.
void Animate::SetReverse(bool reverse) {
  if (reverse) {
    mode_ |= ModeReverse;
  } else {
    mode_ &= ~ModeReverse;
  }
  step_ = reverse ? -1 : 1;
}

// A rate of 0 gives an infinite period and a negative rate a negative one; Update does nothing
// with either.
void Animate::SetAnimSpeed(float framesPerSecond) { period_ = 1.0f / framesPerSecond; }

// Not range-checked; Render skips an out-of-range index.
void Animate::SetCurrentFrameIndex(int index) { current_frame_ = index; }
int Animate::GetCurrentFrameIndex() { return current_frame_; }

void Animate::SetScale(float scale) { scale_ = scale; }
void Animate::SetAngle(int degrees) { angle_ = static_cast<float>(degrees) * kDegreesToRadians; }

// Inside the list the frame moves only while playing. At either end the mode decides the result.
// With 4 frames, current 3 and step 1, mode 0 stops on frame 0, and ModeLoop wraps to frame 0 and
// keeps playing.
void Animate::StepFrame() {
  // 64 bits: a current frame set to the end of the int range must not wrap.
  int64_t next = static_cast<int64_t>(current_frame_) + step_;
  if (next >= 0 && next < static_cast<int64_t>(frames_.size())) {
    if (playing_) current_frame_ = static_cast<int32_t>(next);
    return;
  }
  switch (mode_) {
    case 0:
      playing_ = false;
      current_frame_ = 0;
      break;
    case ModeReverse:
      playing_ = false;
      current_frame_ = LastFrame();
      break;
    case ModeLoop:
      current_frame_ = 0;
      break;
    case ModeLoop | ModeReverse:
      current_frame_ = LastFrame();
      break;
    default:
      break;  // stays on the end frame, still playing
  }
}

void Animate::Update(float dt) {
  // A non-positive, NaN or infinite period, or a non-finite dt, leaves the clock untouched.
  if (!playing_ || !(period_ > 0.0f) || !std::isfinite(period_) || !std::isfinite(dt)) return;
  if (IsStartMarker(elapsed_)) {
    elapsed_ = 0.0f;
    return;
  }
  elapsed_ += dt;
  // Past two full cycles the frame repeats (looping) or no longer moves
  // (stopped, or resting on the end frame): skip whole cycles so that a
  // long pause costs at most two cycles of steps.
  const double cycle = static_cast<double>(period_) * static_cast<double>(frames_.empty() ? 1 : frames_.size());
  // With period 0.1 and 5 frames the cycle is 0.5. An elapsed 3.2 becomes 0.5 + fmod(2.7, 0.5) =
  // 0.7, so seven steps run instead of thirty-two. An empty list counts as one frame, so the cycle
  // is never zero.
  if (static_cast<double>(elapsed_) >= 2.0 * cycle)
    elapsed_ = static_cast<float>(cycle + std::fmod(static_cast<double>(elapsed_) - cycle, cycle));
  while (elapsed_ >= period_) {
    elapsed_ -= period_;
    StepFrame();
  }
}

// ---- Drawing ------------------------------------------------------------------------------

void Animate::Render() {
  // Also covers an empty list, where LastFrame is -1.
  if (current_frame_ < 0 || current_frame_ > LastFrame()) return;
  const AnimateFrame& f = frames_[static_cast<size_t>(current_frame_)];
  DrawSprite(position_.x, position_.y, &f.source, f.angle, f.hScale, f.vScale);
}

}  // namespace KVSprocade

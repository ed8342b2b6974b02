#pragma once
// Animate: a Sprite with a list of frames (each a source rectangle of the
// sprite's texture with its own angle and scales), a frame period, a play
// mode and a current frame that Update advances by elapsed time. Render
// draws the current frame at the sprite's stored position.
//
// Play modes, as the mode bits decide at the end of the frame list (after
// the last frame forward, before the first in reverse):
//   0  forward, no loop   stops on frame 0
//   1  reverse, no loop   stops on the last frame
//   4  forward, loop      wraps to frame 0
//   5  reverse, loop      wraps to the last frame
//   other values          stay on the end frame and keep playing
//
// Callers depend on the order of the virtual operations: keep it.

#include <cstdint>
#include <string>
#include <vector>

#include "sprocade/export.h"
#include "sprocade/geometry.h"
#include "sprocade/sprite.h"

namespace KVSprocade {

struct SPROCADE_API AnimateFrame {
  int32_t index = 0;    // position in the frame list
  Rect source;          // in texture pixels
  int32_t frameData = 0;  // stored and copied only
  float angle = 0.0f;   // radians
  float hScale = 1.0f;
  float vScale = 0.0f;  // 0: as hScale
};

class SPROCADE_API Animate : public Sprite {
 public:
  // Mode bits.
  enum : int32_t {
    ModeReverse = 1,
    ModeLoop = 4,
  };

  // Stopped on frame 0, 24 frames per second, forward and looping.
  Animate();
  // Copies the sprite and every field, frames included.
  Animate(const Animate& other) = default;
  Animate& operator=(const Animate& other) = default;
  ~Animate() override;

  // Advances the current frame by dt seconds while playing. The first call
  // after Play only starts the clock. Nothing happens while the period is
  // not a positive finite number or when dt is not finite.
  virtual void Update(float dt);
  // Draws the current frame (nothing when it is outside the list) at the
  // stored position, rotated and scaled as the frame says, about the hot
  // spot.
  virtual void Render();
  // Sprite::LoadImage.
  virtual bool LoadImage(const std::string& name, Rect* rect, uint32_t unused);
  using Sprite::LoadImage;

  // Appends a frame; the angle is given in degrees.
  void AddFrame(const Rect& source, int angleDegrees, float hScale, float vScale, int frameData);
  // Overwrites the frame at index, or appends one when there is none.
  void ModifyFrame(int index, const Rect& source, int angleDegrees, float hScale, float vScale, int frameData);
  // Empties the frame list; the current frame, playing and mode stay.
  void ClearFrame();
  // Replaces the frame list by a grid of cell-sized frames over area
  // (default: the load rectangle's size from (0, 0)), row by row; cells at
  // the right and bottom may reach past the area. Returns the frame count.
  // A cell under 1 pixel, or a size or area that is not finite, leaves the
  // list empty and gives 0.
  int AutoSpliteFrame(const Size& cell, Rect* area);
  int GetFrameCount();

  // Starts playing; the first Update only starts the clock. In reverse the
  // current frame becomes the last one.
  void Play();
  void Stop();
  void Resume();
  bool IsPlaying() const;
  // The whole mode; with the reverse bit the current frame becomes the
  // last one.
  void SetMode(int mode);
  void Loop(bool loop);
  // The current frame does not move.
  void SetReverse(bool reverse);
  // The period becomes 1 / framesPerSecond.
  void SetAnimSpeed(float framesPerSecond);
  // Unchecked: a frame outside the list draws nothing.
  void SetCurrentFrameIndex(int index);
  int GetCurrentFrameIndex();
  // Stored and copied; drawing uses each frame's own angle and scales.
  void SetScale(float scale);
  void SetAngle(int degrees);

 protected:
  bool playing_ = false;
  int32_t current_frame_ = 0;
  float scale_ = 1.0f;
  float angle_ = 0.0f;
  std::vector<AnimateFrame> frames_;
  float period_;          // seconds per frame
  int32_t mode_ = ModeLoop;
  float elapsed_;         // since the last frame step, or the start marker
  int32_t step_ = 1;      // -1 in reverse

 private:
  bool SetFrame(int index, const Rect& source, int angleDegrees, float hScale, float vScale, int frameData);
  // One frame step at the end of the period.
  void StepFrame();
  // The frame the list ends on in the current direction, for the modes
  // that stop or wrap there.
  int32_t LastFrame() const;
};

}  // namespace KVSprocade

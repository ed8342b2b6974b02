#pragma once
// MouseCursor: the GUI toolkit's cursor, one per process. It keeps the
// cursor position that every mouse event of the UI system carries, draws an
// image of its own when one is set (a still Sprite or an Animate, at most
// one of the two), and keeps the Windows cursor that the engine window
// shows. The render tick draws it after the game's own drawing; the update
// tick advances its animation.
//
// Ownership: its image; the Windows cursor handle stays the caller's.
//
// User-interface thread only; nothing is locked.

#include <windows.h>

#include <memory>
#include <string>

#include "sprocade/event_args.h"
#include "sprocade/event_set.h"
#include "sprocade/export.h"
#include "sprocade/geometry.h"
#include "sprocade/singleton.h"

namespace KVSprocade {

class Sprite;
class Animate;

class SPROCADE_API MouseCursor : public Singleton<MouseCursor>, public EventSet {
 public:
  static const std::string EventNamespace;
  static const std::string EventCursorChanged;

  MouseCursor();
  ~MouseCursor() override;
  MouseCursor(const MouseCursor&) = delete;
  MouseCursor& operator=(const MouseCursor&) = delete;

  // Engine-window client pixels.
  Vector2 GetPosition() const { return position_; }
  void SetPosition(const Vector2& position) { position_ = position; }
  void OffsetPosition(const Vector2& offset) { position_ += offset; }

  // The image file becomes a still cursor drawn with its hot spot at the
  // position (an animated image is dropped; a still one is reused).
  void SetStaticCursor(const std::string& file);
  // The image file becomes an animated cursor (a still image is dropped; an
  // animated one is reused) with no frames yet: give it frames and start it
  // through GetAnimateCursor, or use the form below.
  void SetAnimateCursor(const std::string& file);
  // The same, cut into frames of cell size row by row over the whole image,
  // playing in a loop at framesPerSecond.
  void SetAnimateCursor(const std::string& file, const Size& cell, float framesPerSecond);

  // The Windows cursor the engine window shows (null: the arrow); it becomes
  // the current cursor at once.
  void SetHardCursor(HICON cursor);
  HICON GetHardCursor() const { return hard_cursor_; }

  void Render() const;
  void Update(const float& elapsed);

  // The still image, or null.
  Sprite* GetStaticCursor() const { return static_image_.get(); }
  // The animated image, or null: its frames, speed and play state are the
  // caller's to set.
  Animate* GetAnimateCursor() const { return animated_image_.get(); }

  static MouseCursor& getSingleton();
  static MouseCursor* getSingletonPtr();

 protected:
  virtual void OnCursorChanged(MouseCursorEventArgs& e);

 private:
  Vector2 position_;
  std::unique_ptr<Sprite> static_image_;
  std::unique_ptr<Animate> animated_image_;  // at most one of the two images exists
  HICON hard_cursor_ = nullptr;
};

}  // namespace KVSprocade

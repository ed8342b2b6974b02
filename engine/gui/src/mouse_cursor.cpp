// The GUI's mouse cursor.

#include "sprocade/mouse_cursor.h"

#include "sprocade/animate.h"
#include "sprocade/sprite.h"

namespace KVSprocade {

MouseCursor::MouseCursor() = default;

// Clears the singleton pointer so later getSingletonPtr calls see no cursor; UISystem and
// PushButton test that pointer for null before using the cursor.
MouseCursor::~MouseCursor() { ms_Singleton = nullptr; }

void MouseCursor::SetStaticCursor(const std::string& file) {
  // Only one image kind is kept at a time. Dropping the animation means Render draws just the
  // sprite.
  animated_image_.reset();
  if (!static_image_) static_image_ = std::make_unique<Sprite>();
  static_image_->LoadImage(file, nullptr, 0);
}

void MouseCursor::SetAnimateCursor(const std::string& file) {
  // Dropping the static sprite means Render draws just the animation.
  static_image_.reset();
  if (!animated_image_) animated_image_ = std::make_unique<Animate>();
  animated_image_->LoadImage(file, static_cast<Rect*>(nullptr), 0);
}

void MouseCursor::SetAnimateCursor(const std::string& file, const Size& cell, float framesPerSecond) {
  // The one-argument overload runs first so the Animate exists. The image is then cut into
  // cell-sized frames and played looping at the given rate.
  SetAnimateCursor(file);
  animated_image_->AutoSpliteFrame(cell, nullptr);
  animated_image_->SetAnimSpeed(framesPerSecond);
  animated_image_->Loop(true);
  animated_image_->Play();
}

void MouseCursor::SetHardCursor(HICON cursor) {
  hard_cursor_ = cursor;
  ::SetCursor(cursor);
}

void MouseCursor::Render() const {
  if (static_image_) static_image_->DrawSprite(position_.x, position_.y);
  if (animated_image_) {
    // Animate draws at its own stored position, so the cursor's position is pushed to it every
    // frame. The sprite takes the position as arguments instead.
    animated_image_->SetPosition(position_);
    animated_image_->Render();
  }
}

void MouseCursor::Update(const float& elapsed) {
  // Only the animation needs time; a static image has nothing to advance.
  if (animated_image_) animated_image_->Update(elapsed);
}

void MouseCursor::OnCursorChanged(MouseCursorEventArgs& e) { fireEvent(EventCursorChanged, e, EventNamespace); }

MouseCursor& MouseCursor::getSingleton() { return Singleton<MouseCursor>::getSingleton(); }
MouseCursor* MouseCursor::getSingletonPtr() { return Singleton<MouseCursor>::getSingletonPtr(); }

}  // namespace KVSprocade

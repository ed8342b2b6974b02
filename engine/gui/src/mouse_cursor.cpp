// The GUI's mouse cursor.

#include "sprocade/mouse_cursor.h"

#include "sprocade/sprite.h"

namespace KVSprocade {

MouseCursor::MouseCursor() = default;

MouseCursor::~MouseCursor() { ms_Singleton = nullptr; }

void MouseCursor::SetStaticCursor(const std::string& file) {
  if (!static_image_) static_image_ = std::make_unique<Sprite>();
  static_image_->LoadImage(file, nullptr, 0);
}

void MouseCursor::SetHardCursor(HICON cursor) {
  hard_cursor_ = cursor;
  ::SetCursor(cursor);
}

void MouseCursor::Render() const {
  if (static_image_) static_image_->DrawSprite(position_.x, position_.y);
}

void MouseCursor::Update(const float&) {}

void MouseCursor::OnCursorChanged(MouseCursorEventArgs& e) { fireEvent(EventCursorChanged, e, EventNamespace); }

MouseCursor& MouseCursor::getSingleton() { return Singleton<MouseCursor>::getSingleton(); }
MouseCursor* MouseCursor::getSingletonPtr() { return Singleton<MouseCursor>::getSingletonPtr(); }

}  // namespace KVSprocade

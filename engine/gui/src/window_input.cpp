// Window: the input capture and hit tests.

#include "sprocade/window.h"

namespace KVSprocade {

// ---- Input capture ---------------------------------------------------------------------------

bool Window::CaptureInput() {
  // Only an active window can take capture.
  if (!active_) return false;
  if (s_pCaptureWindow == this) return true;
  Window* old = s_pCaptureWindow;
  s_pCaptureWindow = this;
  WindowEventArgs e(this);
  // The old holder loses capture, which also drops its own remembered link. For example, with A
  // then B then C capturing, C remembers B, and B no longer remembers A.
  if (old) old->OnCaptureLost(e);
  previous_capture_ = old;
  OnCaptureGained(e);
  return true;
}

void Window::ReleaseInput() {
  if (!IsCapturedByThis()) return;
  // Capture returns to the remembered window, which is brought to front as if not clicked.
  s_pCaptureWindow = previous_capture_;
  if (Window* restored = previous_capture_) {
    // The link is cleared first, so the OnCaptureLost below does not pass the loss on to the
    // restored window.
    previous_capture_ = nullptr;
    restored->MoveToFront_impl(false);
  }
  WindowEventArgs e(this);
  OnCaptureLost(e);
}

void Window::ForgetCapture() {
  // Every capture reference to this window is removed. Only the current holder's remembered link
  // is checked.
  if (s_pCaptureWindow == this) s_pCaptureWindow = nullptr;
  if (s_pCaptureWindow && s_pCaptureWindow->previous_capture_ == this) s_pCaptureWindow->previous_capture_ = nullptr;
  previous_capture_ = nullptr;
}

// ---- Hit tests --------------------------------------------------------------------------------

bool Window::HitTest(const int& x, const int& y) {
  Rect r;
  getWindowRect(r);
  // The window rectangle is tested with the integer point converted to float.
  return r.IsPointInRect(static_cast<float>(x), static_cast<float>(y));
}

bool Window::HitTest(const POINT& point) { return HitTest(static_cast<int>(point.x), static_cast<int>(point.y)); }

bool Window::IsHit(const Vector2& position, bool allowDisabled) const {
  if (!enabled_ && !allowDisabled) return false;
  getWindowRect(hit_test_rect_);
  // A rectangle with zero width or height is never hit. The rectangle is cached in hit_test_rect_,
  // which this const method rewrites.
  if (hit_test_rect_.GetWidth() == 0 || hit_test_rect_.GetHeight() == 0) return false;
  return hit_test_rect_.IsPointInRect(position);
}

Rect Window::GetHitTestRect() const {
  getWindowRect(hit_test_rect_);
  return hit_test_rect_;
}

Window* Window::GetChildAtPosition(const Vector2& position) const { return FindChildAt(position, false, false); }

Window* Window::GetTargetChildAtPosition(const Vector2& position, bool allowDisabled) const {
  return FindChildAt(position, allowDisabled, true);
}

Window* Window::FindChildAt(const Vector2& position, bool allowDisabled, bool skipPassThrough) const {
  // The draw list is walked from its end, the frontmost window, backwards. A hidden child is
  // skipped along with its subtree. A descendant wins over its own parent, and a pass-through
  // child may still yield a hit descendant. This window itself is never returned.
  for (size_t i = draw_list_.size(); i > 0; --i) {
    Window* child = draw_list_[i - 1];
    if (!child->visible_) continue;
    if (Window* hit = child->FindChildAt(position, allowDisabled, skipPassThrough)) return hit;
    if (!(skipPassThrough && child->mouse_pass_through_) && child->IsHit(position, allowDisabled)) return child;
  }
  return nullptr;
}

}  // namespace KVSprocade

// FrameWindow: nine-slice drawing.

#include "sprocade/frame_window.h"

#include "widget_images.h"

namespace KVSprocade {

namespace {
// A rectangle with zero or negative width or height has no area, as happens when a window is
// narrower or shorter than its two corners together.
bool HasArea(const Rect& r) { return r.x2 - r.x1 > 0 && r.y2 - r.y1 > 0; }
}  // namespace

FrameWindow::FrameWindow(const std::string& type, const std::string& name) : Window(type, name) {
  MakeEmptyImages(images_);
}

FrameWindow::FrameWindow(const FrameWindow& other) : Window(other) { CopyImages(other.images_, images_); }

FrameWindow::~FrameWindow() = default;

bool FrameWindow::LoadImage(const std::string& name, FrameWndPart part, const Rect* rect) {
  // The part's image index is its offset from TopLeftPart; the result is false whatever the load
  // does.
  LoadPartImage(images_, part - TopLeftPart, name, rect);
  return false;
}

void FrameWindow::Update(float elapsed) { Window::Update(elapsed); }

void FrameWindow::DrawStretched(FrameWndPart part, const Rect& region) const {
  if (!HasArea(region)) return;
  Sprite& image = Part(part);
  // The part's whole texture rectangle is stretched over the region.
  image.DrawSprite(region, image.GetTextureRect());
}

void FrameWindow::DrawCorner(FrameWndPart part, const Rect& box) const {
  // Corners are drawn unstretched, placed at the box's top-left point.
  if (HasArea(box)) DrawImageAt(&Part(part), box.x1, box.y1);
}

void FrameWindow::Render() {
  if (!IsVisible()) return;
  Rect r;
  getWindowRect(r);
  // top and bottom bound the middle band, in which the side edges and the centre are stretched;
  // for a window from y 0 to 100 with top and bottom parts 8 high, the band runs from 8 to 92.
  const float top = r.y1 + H(TopPart);
  const float bottom = r.y2 - H(BottomPart);
  DrawCorner(TopLeftPart, Rect(r.x1, r.y1, r.x1 + W(TopLeftPart), r.y1 + H(TopLeftPart)));
  DrawStretched(TopPart, Rect(r.x1 + W(TopLeftPart), r.y1, r.x2 - W(TopRightPart), top));
  DrawCorner(TopRightPart, Rect(r.x2 - W(TopRightPart), r.y1, r.x2, r.y1 + H(TopRightPart)));
  DrawStretched(LeftPart, Rect(r.x1, top, r.x1 + W(LeftPart), bottom));
  DrawStretched(CenterPart, Rect(r.x1 + W(LeftPart), top, r.x2 - W(RightPart), bottom));
  DrawStretched(RightPart, Rect(r.x2 - W(RightPart), top, r.x2, bottom));
  DrawCorner(BottomLeftPart, Rect(r.x1, r.y2 - H(BottomLeftPart), r.x1 + W(BottomLeftPart), r.y2));
  DrawStretched(BottomPart, Rect(r.x1 + W(BottomLeftPart), bottom, r.x2 - W(BottomRightPart), r.y2));
  DrawCorner(BottomRightPart, Rect(r.x2 - W(BottomRightPart), r.y2 - H(BottomRightPart), r.x2, r.y2));
  // The frame is drawn first, and Window::Render runs after it.
  Window::Render();
}

}  // namespace KVSprocade

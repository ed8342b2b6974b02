// ProgressBar: progress, its events and drawing.

#include "sprocade/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "widget_images.h"

namespace KVSprocade {

ProgressBar::ProgressBar(const std::string& type, const std::string& name) : Window(type, name) {
  // Each part gets an empty Sprite up front. LoadImage then loads into it, and Render skips any
  // part that still has no texture.
  MakeEmptyImages(images_);
}

ProgressBar::ProgressBar(const ProgressBar& other)
    : Window(other),
      range_min_(other.range_min_),
      range_max_(other.range_max_),
      progress_(other.progress_),
      step_(other.step_),
      offset_(other.offset_) {
  // Deep-copies each part's sprite so the copy crops and draws its own bar.
  CopyImages(other.images_, images_);
}

ProgressBar::~ProgressBar() = default;

bool ProgressBar::LoadImage(const std::string& name, ProgressBarPart part, const Rect* rect) {
  return LoadPartImage(images_, part, name, rect);
}

void ProgressBar::SetProgress(float progress) {
  // NaN counts as 0 and other values are clamped to [0, 1]. For example, 1.7 becomes 1.0, which
  // fires the changed event and then the done event. A second 1.0 returns early, so done fires
  // once until progress moves away.
  const float value = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
  if (value == progress_) return;
  progress_ = value;
  WindowEventArgs e(this);
  OnProgressChanged(e);
  if (progress_ == 1.0f) OnProgressDone(e);
}

void ProgressBar::SetRange(int min, int max) {
  // The range is only stored; SetProgress takes a fraction and does not read it.
  range_min_ = static_cast<float>(min);
  range_max_ = static_cast<float>(max);
}

void ProgressBar::SetOffset(int x, int y) { offset_ = Vector2(static_cast<float>(x), static_cast<float>(y)); }

void ProgressBar::OnProgressChanged(WindowEventArgs& e) {
  Invalidate();
  fireEvent(EventProgressChanged, e, EventNamespace);
}

void ProgressBar::OnProgressDone(WindowEventArgs& e) { fireEvent(EventProgressDone, e, EventNamespace); }

void ProgressBar::Render() {
  if (!IsVisible()) return;
  const Vector2& at = GetPosition();
  DrawImageAt(images_[BackgroundPart].get(), at.x, at.y);
  if (Sprite* bar = images_[BarPart].get(); bar && !bar->IsNull()) {
    const Rect whole = bar->GetTextureRect();
    // The bar keeps its left edge and height, and its width is scaled by progress: a 200-wide rect
    // at 0.25 is drawn 50 wide. It is placed offset_ away from the window's corner.
    bar->SetTextureRect(whole.x1, whole.y1, whole.GetWidth() * progress_, whole.GetHeight());
    bar->DrawSprite(at.x + offset_.x, at.y + offset_.y);
  }
  // The foreground is drawn last so it covers the bar.
  DrawImageAt(images_[ForegroundPart].get(), at.x, at.y);
}

void ProgressBar::Update(float) {}

}  // namespace KVSprocade

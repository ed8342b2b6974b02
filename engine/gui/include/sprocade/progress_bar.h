#pragma once
// ProgressBar: three images drawn at the window's position (background,
// the bar cut to the progress, foreground) and a progress from 0 to 1
// that fires "ProgressChanged" on every change and "ProgressDone" when it
// reaches 1, in the namespace "ProgressBar".
//
// Ownership: the three images (a copy gets copies of them).
//
// User-interface thread only; nothing is locked.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sprocade/sprite.h"
#include "sprocade/window.h"

namespace KVSprocade {

class SPROCADE_API ProgressBar : public Window {
 public:
  static const std::string EventNamespace;
  static const std::string WidgetTypeName;
  static const std::string EventProgressChanged;
  static const std::string EventProgressDone;

  enum ProgressBarPart : int32_t {
    BackgroundPart = 0,
    BarPart = 1,
    ForegroundPart = 2,
  };

  // Three empty images; range 0 to 100, progress 0, step 0.01, offset (0, 0).
  ProgressBar(const std::string& type, const std::string& name);
  ProgressBar(const ProgressBar& other);
  ~ProgressBar() override;

  // The part's image takes the texture of that name, cut at rect (null: the
  // whole image). False for a part outside 0..2.
  bool LoadImage(const std::string& name, ProgressBarPart part, const Rect* rect);

  // Clamped to 0..1 (not a number: 0); an unchanged value does nothing.
  // Otherwise "ProgressChanged", then "ProgressDone" when it is exactly 1.
  void SetProgress(float progress);
  float GetProgress() const { return progress_; }
  void Step() { SetProgress(progress_ + step_); }
  void AdjustProgress(float delta) { SetProgress(progress_ + delta); }
  void SetStepSize(float step) { step_ = step; }
  float GetStep() const { return step_; }
  // Stored only.
  void SetRange(int min, int max);
  // Where the bar is drawn, from the window's position.
  void SetOffset(int x, int y);

  // Nothing while hidden. The background, the left progress share of the
  // bar's image at the offset, the foreground. No children.
  void Render() override;
  // Nothing: neither the bar nor its children are updated.
  void Update(float elapsed) override;

 protected:
  virtual void OnProgressChanged(WindowEventArgs& e);
  virtual void OnProgressDone(WindowEventArgs& e);

 private:
  std::array<std::unique_ptr<Sprite>, 3> images_;  // by ProgressBarPart
  float range_min_ = 0.0f;
  float range_max_ = 100.0f;
  float progress_ = 0.0f;
  float step_ = 0.01f;
  Vector2 offset_;
};

}  // namespace KVSprocade

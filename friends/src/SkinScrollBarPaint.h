#pragma once
// Drawing of the skinned scroll bars on a window's whole-window device
// context, from the skin bitmap (see Palnest/SkinScrollBar.h for its cells).
// Rectangles are given in screen coordinates.

#include "SkinScrollBarRules.h"

namespace skinsb {

class Painter {
 public:
  Painter(HWND window, HBITMAP skin);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // False when the window gave no device context: nothing is drawn.
  bool Ready() const { return window_dc_ != nullptr && skin_dc_ != nullptr; }

  // The up (left) or down (right) arrow of a bar in a look.
  void Arrow(const BarGeometry& g, int bar, int part, int look);
  // The bar's thumb in a look, with the track around it; the whole track
  // when the bar has no thumb.
  void Thumb(const BarGeometry& g, int bar, int look);
  void Track(const RECT& screen, int bar);
  void SizeBox(const RECT& screen);

 private:
  RECT ToWindow(const RECT& screen) const;
  // The thumb composed off screen: body tiles, caps and grip.
  void ComposeThumb(HDC dc, int bar, int look, int length, int thickness);

  HWND window_;
  HDC window_dc_ = nullptr;
  HDC skin_dc_ = nullptr;
  HGDIOBJ old_skin_ = nullptr;
  POINT origin_{};
};

}  // namespace skinsb

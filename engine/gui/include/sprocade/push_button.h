#pragma once
// PushButton: a Button with an image per state (normal, hovering, pushed,
// disabled), each an Animate, that fires "Clicked" in the namespace
// "PushButton" when the left button is released over it after a press on
// it.
//
// The click, on top of Button's sequence:
//
//   left press on the button            -> capture, pushed (state image 2)
//   left release, the sheet's target    -> "Clicked", then the release and
//     child at the cursor is the button     the capture's end (not pushed)
//   left release anywhere else          -> no event; the release and the
//                                          capture's end as above
//   mouse move, mouse leaves            -> the state image restarts
//
// The current state is 3 while the window is disabled, else 2 while
// pushed, else 1 while hovering, else 0. Only the current state's image is
// advanced by Update and drawn by Render.
//
// Ownership: the four images (a copy gets copies of them).
//
// User-interface thread only; nothing is locked.

#include <array>
#include <memory>
#include <string>

#include "sprocade/animate.h"
#include "sprocade/button.h"

namespace KVSprocade {

class SPROCADE_API PushButton : public Button {
 public:
  static const std::string EventNamespace;
  static const std::string WidgetTypeName;
  static const std::string EventClicked;

  // Four empty images.
  PushButton(const std::string& type, const std::string& name);
  PushButton(const PushButton& other);
  ~PushButton() override;

  // The window takes rect's size; the state's image takes the whole
  // texture of that name and one more frame cut at rect, and is placed at
  // the window's position on frame 0. False for a state outside 0..3.
  bool LoadImage(const std::string& name, ButtonState state, const Rect& rect);
  // The window takes the cell's size; the images of states 0 to 3 are cut
  // from area cell by cell, left to right, then row by row, stopping early
  // when the rows run out. True.
  bool LoadImage(const std::string& name, Size cell, const Rect& area);

  void Update(float elapsed) override;
  // Nothing while hidden; the children, then the current state's image at
  // the window's position.
  void Render() override;

  ButtonState GetPushButtonState() const;

 protected:
  void OnMouseMove(MouseEventArgs& e) override;
  void OnMouseLeaves(MouseEventArgs& e) override;
  void OnMouseButtonUp(MouseEventArgs& e) override;

  // Restarts the state animation, then fires "Clicked".
  virtual void OnClicked(WindowEventArgs& e);

  // The current state's image, if any, is set playing in a loop at 12
  // frames a second (its clock starts again).
  void UpdateButtonStateAnimate();

 private:
  // Whether the sheet's target child under the mouse cursor is this button.
  bool IsUnderCursor() const;
  Animate* CurrentImage() const;

  std::array<std::unique_ptr<Animate>, 4> images_;
};

}  // namespace KVSprocade

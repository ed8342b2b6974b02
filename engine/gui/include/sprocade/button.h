#pragma once
// Button: the clickable window. It takes the input capture while its left
// mouse button is held after a press on it, and keeps two flags: pushed
// (pressed and not yet released) and hovering (the cursor over it, judged
// as below). It draws nothing of its own; PushButton adds the images and
// the "Clicked" event.
//
// The mouse sequence (each handler first runs the Window handler it
// overrides; "+1" is one more count of handled on the event's record):
//
//   input                    | condition                      | effect
//   -------------------------+--------------------------------+-----------------------------------
//   left press               | CaptureInput succeeds          | pushed, hover from the cursor; +1
//   left press               | capture refused                | +1
//   other button pressed     |                                | (Window's handling only)
//   mouse move               |                                | hover from the cursor; +1
//   mouse leaves             |                                | not hovering; +1
//   left release             |                                | ReleaseInput; +1
//   capture lost             | (the release, or another       | not pushed; +1
//                            |  window took the capture)      |
//
// Hovering is true exactly when the cursor is inside the button and the
// button holds the capture, or, while no window holds it, is the UI
// system's window containing the mouse.
//
// User-interface thread only; nothing is locked.

#include <cstdint>

#include "sprocade/window.h"

namespace KVSprocade {

class SPROCADE_API Button : public Window {
 public:
  // The state of a button, also the index of its image.
  enum ButtonState : int32_t {
    NormalState = 0,
    HoverState = 1,
    PushedState = 2,
    DisabledState = 3,
  };

  Button(const std::string& type, const std::string& name);
  Button(const Button& other);
  ~Button() override;

  void Render() override;
  void Update(float elapsed) override;

  bool IsPushed() const { return pushed_; }
  bool IsHovering() const { return hovering_; }

 protected:
  void OnCaptureLost(WindowEventArgs& e) override;
  void OnMouseLeaves(MouseEventArgs& e) override;
  void OnMouseMove(MouseEventArgs& e) override;
  void OnMouseButtonDown(MouseEventArgs& e) override;
  void OnMouseButtonUp(MouseEventArgs& e) override;

  // Sets hovering from the cursor position (see above); Invalidate when it
  // changes.
  void UpdateInternalState(const Vector2& mousePosition);

 private:
  bool pushed_ = false;
  bool hovering_ = false;
};

}  // namespace KVSprocade

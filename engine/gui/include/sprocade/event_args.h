#pragma once
// The argument records that travel with the GUI toolkit's events, and the
// mouse-button and system-key values they carry.
//
// Every event passes one record by reference. `handled` counts the
// subscribers and handlers that consumed the event; it starts at 0.

#include <cstdint>

#include "sprocade/export.h"
#include "sprocade/geometry.h"

namespace KVSprocade {

class Window;
class MouseCursor;

// 32-bit. There is no value 5; mouse events that concern no button carry
// NoButton.
enum MouseButton : int32_t {
  LeftButton = 0,
  RightButton = 1,
  MiddleButton = 2,
  X1Button = 3,
  X2Button = 4,
  NoButton = 6,
};

// Bits of the mouse buttons and modifier keys held, kept in a u32.
enum SystemKey : uint32_t {
  LeftMouse = 0x01,
  RightMouse = 0x02,
  Shift = 0x04,
  Control = 0x08,
  MiddleMouse = 0x10,
  X1Mouse = 0x20,
  X2Mouse = 0x40,
  Alt = 0x80,
};

class SPROCADE_API EventArgs {
 public:
  EventArgs();
  EventArgs(const EventArgs&) = default;
  EventArgs& operator=(const EventArgs&) = default;
  virtual ~EventArgs();

  uint32_t handled;  // subscribers and handlers that consumed the event
};

class SPROCADE_API WindowEventArgs : public EventArgs {
 public:
  explicit WindowEventArgs(Window* wnd);

  Window* window;  // the window the event concerns; not owned; may be null
};

class SPROCADE_API MouseEventArgs : public WindowEventArgs {
 public:
  // Position and movement (0, 0), no button, no keys, no wheel, no clicks.
  explicit MouseEventArgs(Window* wnd);

  Vector2 position;      // cursor position in engine-window client pixels
  Vector2 movement;      // the movement that caused the event, else (0, 0)
  MouseButton button;    // the button concerned, NoButton otherwise
  uint32_t systemKeys;   // SystemKey bits held
  float wheelChange;     // wheel movement in notches, else 0
  int32_t clicks;        // 1 or 2 for a press, 1 for a release, else 0
};

// Key codes are Windows virtual-key codes (VK_xxx): the engine window passes
// the wParam of WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP as it is.
// Shift, Control and Alt arrive as VK_SHIFT, VK_CONTROL and VK_MENU; the Alt
// key and keys pressed with it come from the system-key messages.
class SPROCADE_API KeyEventArgs : public WindowEventArgs {
 public:
  explicit KeyEventArgs(Window* wnd);

  uint32_t character;   // character events only
  uint32_t keyCode;     // key-down and key-up events only: a virtual-key code
  uint32_t systemKeys;  // SystemKey bits held
};

class SPROCADE_API ActivationEventArgs : public WindowEventArgs {
 public:
  explicit ActivationEventArgs(Window* wnd);

  // The window that loses activation in exchange (activation) or gains it
  // (deactivation); null when no other window takes part.
  Window* counterpart;
};

class SPROCADE_API WindowUpdateEventArgs : public WindowEventArgs {
 public:
  WindowUpdateEventArgs(Window* wnd, float elapsed);

  float elapsed;  // seconds since the last update
};

class SPROCADE_API DisplaySizeEventArgs : public EventArgs {
 public:
  explicit DisplaySizeEventArgs(const Size& size);

  Size size;  // the new display size
};

class SPROCADE_API MouseCursorEventArgs : public EventArgs {
 public:
  explicit MouseCursorEventArgs(MouseCursor* cursor);

  MouseCursor* mouseCursor;  // not owned
};

}  // namespace KVSprocade

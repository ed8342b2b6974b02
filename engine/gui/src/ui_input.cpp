// The UI system's input: target windows, mouse and keyboard injection and
// the system keys.

#include "sprocade/mouse_cursor.h"
#include "sprocade/ui_system.h"
#include "sprocade/window.h"

namespace KVSprocade {

namespace {

// The modifier keys by virtual-key code: the held flag each sets and the
// flag of the other key of its pair. The plain codes (what WM_KEYDOWN
// carries for either key) count as the left key.
struct ModifierKey {
  unsigned code;
  // Index into keys_held_ of the key this code stands for.
  int held;
  // Index into keys_held_ of the other key of the same pair.
  int partner;
  // The system key bit that the pair controls.
  SystemKey bit;
};

enum { kLeftShift, kRightShift, kLeftControl, kRightControl, kLeftAlt, kRightAlt };

// A press reported as VK_SHIFT and a release reported as VK_LSHIFT write the same slot, so the
// pair stays consistent.
constexpr ModifierKey kModifierKeys[] = {
    {VK_SHIFT, kLeftShift, kRightShift, Shift},
    {VK_LSHIFT, kLeftShift, kRightShift, Shift},
    {VK_RSHIFT, kRightShift, kLeftShift, Shift},
    {VK_CONTROL, kLeftControl, kRightControl, Control},
    {VK_LCONTROL, kLeftControl, kRightControl, Control},
    {VK_RCONTROL, kRightControl, kLeftControl, Control},
    {VK_MENU, kLeftAlt, kRightAlt, Alt},
    {VK_LMENU, kLeftAlt, kRightAlt, Alt},
    {VK_RMENU, kRightAlt, kLeftAlt, Alt},
};

}  // namespace

// ---- Targets ----------------------------------------------------------------------------------

Vector2 UISystem::CursorPosition() {
  // Without a cursor, input positions read as the origin.
  MouseCursor* cursor = MouseCursor::getSingletonPtr();
  return cursor ? cursor->GetPosition() : Vector2(0, 0);
}

Window* UISystem::GetTargetWindow(const Vector2& position, bool allowDisabled) const {
  if (!sheet_ || !sheet_->IsVisible()) return nullptr;
  // A captured window takes all mouse input. Only if it distributes captured inputs can a child
  // under the position receive the input instead.
  if (Window* capture = Window::GetCaptureWindow()) {
    if (capture->DistributesCapturedInputs()) {
      if (Window* child = capture->GetTargetChildAtPosition(position, allowDisabled)) return child;
    }
    return capture;
  }
  Window* child = sheet_->GetTargetChildAtPosition(position, allowDisabled);
  // Falls back to the sheet when no child is under the position.
  return child ? child : sheet_;
}

Window* UISystem::GetKeyboardTargetWindow() const {
  if (!sheet_ || !sheet_->IsVisible()) return nullptr;
  // A modal window confines keyboard input to its own active child, or to itself. Otherwise the
  // sheet's active child gets it, and nothing does when there is none.
  if (modal_target_) {
    Window* child = modal_target_->GetActiveChild();
    return child ? child : modal_target_;
  }
  return sheet_->GetActiveChild();
}

bool UISystem::UpdateWindowContainingMouse() {
  MouseEventArgs e = MouseRecord();
  // Disabled windows count here, so enter and leave track them too, unlike button and wheel
  // targeting.
  Window* target = GetTargetWindow(e.position, true);
  if (target == window_containing_mouse_) return false;
  Window* old = window_containing_mouse_;
  // Cleared before the leave handler, so a nested update from that handler starts from no window.
  window_containing_mouse_ = nullptr;
  if (old) {
    e.window = old;
    old->OnMouseLeaves(e);
  }
  // A subscriber of the leave may have moved a window, and the update that
  // caused has then entered the window under the mouse already.
  if (window_containing_mouse_) return true;
  window_containing_mouse_ = target;
  if (target) {
    // Reset so the enter notification does not inherit the leave's result.
    e.handled = 0;
    e.window = target;
    target->OnMouseEnters(e);
  }
  // True whenever the containing window changed, even if a nested update chose it.
  return true;
}

// ---- Mouse ------------------------------------------------------------------------------------------

MouseEventArgs UISystem::MouseRecord() const {
  MouseEventArgs e(nullptr);
  e.position = CursorPosition();
  // Each record carries the current modifier and mouse-button flags.
  e.systemKeys = system_keys_;
  return e;
}

bool UISystem::injectMousePosition(float x, float y) {
  const Vector2 cursor = CursorPosition();
  const Vector2 movement(x - cursor.x, y - cursor.y);
  // Returns false without any event when the position is unchanged.
  if (movement.x == 0 && movement.y == 0) return false;
  // The cursor moves before the record is taken, so the event's position is the new one.
  if (MouseCursor* c = MouseCursor::getSingletonPtr()) c->SetPosition(Vector2(x, y));
  MouseEventArgs e = MouseRecord();
  e.movement = movement;
  return MouseMoveInjection_impl(e);
}

bool UISystem::injectMouseMove(float dx, float dy) {
  // Deltas are scaled first, and a move that scales to zero sends nothing.
  const Vector2 movement(dx * mouse_move_scaling_, dy * mouse_move_scaling_);
  if (movement.x == 0 && movement.y == 0) return false;
  if (MouseCursor* c = MouseCursor::getSingletonPtr()) c->OffsetPosition(movement);
  MouseEventArgs e = MouseRecord();
  e.movement = movement;
  return MouseMoveInjection_impl(e);
}

bool UISystem::MouseMoveInjection_impl(MouseEventArgs& e) {
  // Enter and leave run before the move, so the move goes to the window now under the mouse.
  UpdateWindowContainingMouse();
  Window* window = window_containing_mouse_;
  if (!window) return false;
  e.window = window;
  e.handled = 0;
  window->OnMouseMove(e);
  return e.handled != 0;
}

bool UISystem::injectMouseLeaves() {
  Window* window = window_containing_mouse_;
  if (!window) return false;
  MouseEventArgs e = MouseRecord();
  e.window = window;
  window->OnMouseLeaves(e);
  // Cleared after the handler, so during the leave the window is still the containing window.
  window_containing_mouse_ = nullptr;
  return e.handled != 0;
}

bool UISystem::injectMouseButtonDown(MouseButton button, int clicks) {
  // The bit is set before the record is built, so the down event already reports the button held.
  system_keys_ |= MouseButtonToSyskey(button);
  MouseEventArgs e = MouseRecord();
  e.button = button;
  e.clicks = clicks;
  Window* target = GetTargetWindow(e.position, false);
  if (!target) return false;
  e.window = target;
  // Windows that do not want multi-clicks get every press as a plain down. Those that do get
  // double and triple clicks separately, and a count above 3 reaches no handler.
  if (!target->WantsMultiClickEvents() || clicks == 1)
    target->OnMouseButtonDown(e);
  else if (clicks == 2)
    target->OnMouseDoubleClicked(e);
  else if (clicks == 3)
    target->OnMouseTripleClicked(e);
  return e.handled != 0;
}

bool UISystem::injectMouseButtonUp(MouseButton button) {
  // The bit is cleared first, so the up event reports the button released.
  system_keys_ &= ~static_cast<uint32_t>(MouseButtonToSyskey(button));
  MouseEventArgs e = MouseRecord();
  e.button = button;
  e.clicks = 1;
  Window* target = GetTargetWindow(e.position, false);
  if (!target) return false;
  e.window = target;
  target->OnMouseButtonUp(e);
  return e.handled != 0;
}

bool UISystem::injectMouseWheelChange(float delta) {
  MouseEventArgs e = MouseRecord();
  e.wheelChange = delta;
  Window* target = GetTargetWindow(e.position, false);
  if (!target) return false;
  e.window = target;
  target->OnMouseWheel(e);
  return e.handled != 0;
}

SystemKey UISystem::MouseButtonToSyskey(MouseButton button) {
  switch (button) {
    case LeftButton:
      return LeftMouse;
    case RightButton:
      return RightMouse;
    case MiddleButton:
      return MiddleMouse;
    case X1Button:
      return X1Mouse;
    case X2Button:
      return X2Mouse;
    default:
      // Other buttons map to no bit, leaving the flags unchanged.
      return static_cast<SystemKey>(0);
  }
}

// ---- Keyboard --------------------------------------------------------------------------------------

SystemKey UISystem::KeyCodeToSyskey(unsigned key, bool pressed) {
  // Press left Shift, press right Shift, then release left Shift: the release finds the right key
  // held and returns 0. system_keys_ keeps Shift until the right key goes up too.
  for (const ModifierKey& m : kModifierKeys) {
    if (m.code != key) continue;
    keys_held_[m.held] = pressed;
    // While the other key of the pair is held, the bit stays as it is.
    return keys_held_[m.partner] ? static_cast<SystemKey>(0) : m.bit;
  }
  return static_cast<SystemKey>(0);
}

bool UISystem::InjectKeyEvent(KeyEventArgs& e, void (Window::*handler)(KeyEventArgs&)) {
  Window* target = GetKeyboardTargetWindow();
  if (!target) return false;
  e.window = target;
  e.systemKeys = system_keys_;
  (target->*handler)(e);
  return e.handled != 0;
}

bool UISystem::injectKeyDown(unsigned key) {
  system_keys_ |= KeyCodeToSyskey(key, true);
  KeyEventArgs e(nullptr);
  e.keyCode = key;
  return InjectKeyEvent(e, &Window::OnKeyDown);
}

bool UISystem::injectKeyUp(unsigned key) {
  system_keys_ &= ~static_cast<uint32_t>(KeyCodeToSyskey(key, false));
  KeyEventArgs e(nullptr);
  e.keyCode = key;
  return InjectKeyEvent(e, &Window::OnKeyUp);
}

bool UISystem::injectChar(unsigned character) {
  KeyEventArgs e(nullptr);
  // Characters leave the system key flags untouched.
  e.character = character;
  return InjectKeyEvent(e, &Window::OnCharacter);
}

void UISystem::injectFocusLost() {
  // Clears every modifier and mouse-button bit along with the per-key state, so the next press
  // starts from nothing held.
  system_keys_ = 0;
  for (bool& held : keys_held_) held = false;
}

}  // namespace KVSprocade

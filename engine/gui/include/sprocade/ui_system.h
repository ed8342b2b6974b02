#pragma once
// UISystem: the root of the GUI toolkit, one per process. It creates and
// destroys the other GUI singletons and registers the standard window
// factories; it holds the GUI sheet, the modal target, the window containing
// the mouse and the held system keys. The engine window turns mouse and
// keyboard messages into its inject operations, which pick the target
// window and call its notification handler; each returns whether a handler
// or subscriber counted the input as handled. The frame ticks call Update
// and Render.
//
// Key codes are Windows virtual-key codes from end to end: the engine window
// passes the wParam of WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP,
// and games read the same codes in KeyEventArgs::keyCode. Shift (VK_SHIFT,
// VK_LSHIFT, VK_RSHIFT), Control (VK_CONTROL, VK_LCONTROL, VK_RCONTROL) and
// Alt (VK_MENU, VK_LMENU, VK_RMENU) set their SystemKey bit while a key of
// the pair is held; the plain codes count as the left key of the pair. When
// the engine window loses the keyboard focus every held key and system key
// is forgotten, since its release will not arrive.
//
// Ownership: the window factory manager, window manager, global event set,
// mouse cursor and font cache (and the factories it creates); one engine
// core reference. The font cache goes last, after the labels that draw
// with its fonts. The sheet, modal target and window containing the mouse are
// windows of the window manager, which tells the UI system when it destroys
// one of them.
//
// User-interface thread only; nothing is locked.

#include <cstdint>
#include <string>

#include "sprocade/event_args.h"
#include "sprocade/event_set.h"
#include "sprocade/export.h"
#include "sprocade/geometry.h"
#include "sprocade/singleton.h"

namespace KVSprocade {

class Window;

class SPROCADE_API UISystem : public Singleton<UISystem>, public EventSet {
 public:
  static const std::string EventNamespace;
  static const std::string EventDisplaySizeChanged;
  static const std::string EventGUISheetChanged;

  // Creates the GUI singletons (the font cache last) and the six standard
  // factories ("DefaultWindow", "PushButton", "ProgressBar", "FrameWindow",
  // "Timer", "Label"), takes one core reference and starts taking the
  // engine window's input.
  UISystem();
  // Deletes the window manager (and so every window), the global event set,
  // the cursor and the factory manager, frees the factories it created,
  // deletes the font cache and gives the core reference back.
  ~UISystem() override;
  UISystem(const UISystem&) = delete;
  UISystem& operator=(const UISystem&) = delete;

  Window* getGUISheet() const { return sheet_; }
  // Fires "GUISheetChanged" with the previous sheet (also when unchanged);
  // returns the previous sheet.
  Window* setGUISheet(Window* sheet);

  Window* GetModalTarget() const { return modal_target_; }
  void SetModalTarget(Window* target) { modal_target_ = target; }
  unsigned GetSystemKeys() const { return system_keys_; }
  Window* GetWindowContainingMouse() const { return window_containing_mouse_; }

  void signalRedraw() {}

  // The sheet's Update while it exists and is visible.
  void Update(float elapsed);
  // The sheet's Render, then the window manager empties its dead pool.
  void Render();

  // ---- Input ----
  bool injectMouseMove(float dx, float dy);
  // Engine-window client pixels.
  bool injectMousePosition(float x, float y);
  bool injectMouseLeaves();
  bool injectMouseButtonDown(MouseButton button, int clicks);
  bool injectMouseButtonUp(MouseButton button);
  bool injectMouseWheelChange(float delta);
  // Virtual-key codes.
  bool injectKeyDown(unsigned key);
  bool injectKeyUp(unsigned key);
  bool injectChar(unsigned character);
  bool injectTimePulse(float elapsed);
  // The engine window lost the keyboard focus: no key or button counts as
  // held any more.
  void injectFocusLost();

  // True when the window containing the mouse changed ("MouseLeave" on the
  // old one, then "MouseEnter" on the new one).
  bool UpdateWindowContainingMouse();

  void NotifyWindowDestroyed(const Window* window);
  void NotifyDisplaySizeChanged(const Size& size);

  static UISystem& getSingleton();
  static UISystem* getSingletonPtr();

 protected:
  void OnGUISheetChanged(WindowEventArgs& e);

 private:
  void CreateSingletons();
  void DestroySingletons();
  void addStandardWindowFactories();
  SystemKey KeyCodeToSyskey(unsigned key, bool pressed);
  static SystemKey MouseButtonToSyskey(MouseButton button);
  Window* GetKeyboardTargetWindow() const;
  Window* GetTargetWindow(const Vector2& position, bool allowDisabled) const;
  // Updates the window containing the mouse and gives it OnMouseMove.
  bool MouseMoveInjection_impl(MouseEventArgs& e);
  // A mouse record at the cursor with the held system keys.
  MouseEventArgs MouseRecord() const;
  // The keyboard target's handler with a record of the key or character.
  bool InjectKeyEvent(KeyEventArgs& e, void (Window::*handler)(KeyEventArgs&));
  static Vector2 CursorPosition();

  uint32_t system_keys_ = 0;
  bool keys_held_[6] = {};  // left and right Shift, Control and Alt
  Window* window_containing_mouse_ = nullptr;
  Window* sheet_ = nullptr;
  Window* modal_target_ = nullptr;
  float mouse_move_scaling_ = 1.0f;
};

// Window coordinates: a point given where a window's own position is given,
// to and from the coordinates of its root.
class SPROCADE_API CoordConverter {
 public:
  // Adds the positions of the window's parent, its parent's parent and so
  // on up to the root; the window's own position is not added.
  static void ClientToScreen(const Window* window, float& x, float& y);
  // Subtracts the same sum.
  static void ScreenToClient(const Window* window, float& x, float& y);
};

}  // namespace KVSprocade

#pragma once
// Window: the base class of everything on screen in the GUI toolkit. A
// window has a type name and a unique name, a position and size, visibility
// and enabled flags, a parent and children (kept in the order of addition
// and in drawing order), an activation state and a share in the
// process-wide input capture. It fires its events in the namespace "Window";
// the UI system delivers input through the protected notification handlers.
//
// Ownership: the WindowManager owns every window it created (and its dead
// pool); parent, children, draw-list and capture pointers own nothing. A
// window the manager destroys is taken out of the tree at once: it leaves
// its parent, its children lose their parent, and the capture forgets it.
// Its destructor does the same without notifications for a window deleted
// some other way.
//
// Coordinates: a window's position is given in the coordinates in which it
// is placed; nothing adds an ancestor's position (hit tests compare the
// cursor with the window's own rectangle).
//
// Tree and z-order operations may be re-entered from the handlers and
// subscribers they call: lists are walked by index or over a copy, and a
// window is moved in a list only while it is still there.
//
// Callers depend on the order of the virtual operations: keep it.
//
// User-interface thread only; nothing is locked.

#include <windows.h>

#include <string>
#include <vector>

#include "sprocade/event_args.h"
#include "sprocade/event_set.h"
#include "sprocade/export.h"
#include "sprocade/geometry.h"

namespace KVSprocade {

class SPROCADE_API Window : public EventSet {
 public:
  // ---- Event names (namespace "Window") ----
  static const std::string EventNamespace;
  static const std::string EventWindowUpdated;
  static const std::string EventParentSized;
  static const std::string EventSized;
  static const std::string EventMoved;
  static const std::string EventTextChanged;
  static const std::string EventFontChanged;
  static const std::string EventActivated;
  static const std::string EventDeactivated;
  static const std::string EventShown;
  static const std::string EventHidden;
  static const std::string EventEnabled;
  static const std::string EventDisabled;
  static const std::string EventDestroyedByParentChanged;
  static const std::string EventAlwaysOnTopChanged;
  static const std::string EventInputCaptureGained;
  static const std::string EventInputCaptureLost;
  static const std::string EventRenderingStarted;
  static const std::string EventRenderingEnded;
  static const std::string EventChildAdded;
  static const std::string EventChildRemoved;
  static const std::string EventDestructionStarted;
  static const std::string EventZOrderChanged;
  static const std::string EventDragDropItemEnters;
  static const std::string EventDragDropItemLeaves;
  static const std::string EventDragDropItemDropped;
  static const std::string EventVerticalAlignmentChanged;
  static const std::string EventHorizontalAlignmentChanged;
  static const std::string EventMouseEnters;
  static const std::string EventMouseLeaves;
  static const std::string EventMouseMove;
  static const std::string EventMouseWheel;
  static const std::string EventMouseButtonDown;
  static const std::string EventMouseButtonUp;
  static const std::string EventMouseClick;
  static const std::string EventMouseDoubleClick;
  static const std::string EventMouseTripleClick;
  static const std::string EventKeyDown;
  static const std::string EventKeyUp;
  static const std::string EventCharacterKey;

  // Active, visible and enabled, at (0, 0) with size 0 x 0, no ID.
  Window(const std::string& type, const std::string& name);
  // Copies the type, name, text, ID, geometry and flags; the copy has no
  // parent, children, events or capture.
  Window(const Window& other);
  Window& operator=(const Window&) = delete;
  ~Window() override;

  // ---- Frames ----
  // Draws the children from back to front; nothing while hidden. Window
  // itself draws nothing.
  virtual void Render();
  // UpdateSelf, "WindowUpdate", then every child (also children added
  // during the walk).
  virtual void Update(float elapsed);
  virtual void UpdateSelf(float elapsed);

  // ---- Tree ----
  // Ignores null, the window itself and its ancestors. A child of another
  // parent leaves that parent first.
  virtual void AddChildWindow(const std::string& name);
  virtual void AddChildWindow(Window* window);
  // Fires "RemovedChild" also when the window was not a child (not for
  // null); by name, the first child of that name.
  virtual void RemoveChildWindow(const std::string& name);
  virtual void RemoveChildWindow(Window* window);

  // ---- Identity ----
  virtual const std::string& GetName() const;
  // Through the window manager when it files this window; otherwise only
  // when no filed window has the new name.
  virtual void Rename(const std::string& newName);
  // 0 until SetID; HasID tells an ID of 0 from none.
  virtual int GetID() const;
  virtual void SetID(int id);

  // ---- State (flags only: no notification, no event) ----
  virtual bool IsVisible() const;
  virtual void SetVisible(bool visible);
  virtual bool IsDisabled() const;
  virtual void SetEnable(bool enable);

  // ---- Geometry (every setter fires "Moved" before "Sized" as they apply) ----
  virtual void SetPosition(const Vector2& position);
  virtual void SetPosition(const float& x, const float& y);
  virtual const Vector2& GetPosition() const;
  virtual void SetSize(const Size& size);
  virtual void SetSize(const float& width, const float& height);
  virtual const Size& GetSize() const;
  virtual void setWindowRect(const Rect& rect);
  virtual void setWindowRect(const float& x, const float& y, const float& width, const float& height);
  // (x, y, x + width, y + height) in the coordinates the window is placed in.
  virtual void getWindowRect(Rect& rect) const;
  virtual void moveWindow(const float& x, const float& y);
  virtual void SetCursor(HICON cursor);
  virtual void SetDragArea(Rect area);
  virtual void initialiseComponents();
  // Called by the window manager when it destroys the window.
  virtual void destroy();

  // ---- Non-virtual operations ----
  std::string GetType() const { return type_; }
  const std::string& GetWindowText() const { return text_; }
  bool HasID() const { return has_id_; }

  Window* GetParent() const { return parent_; }
  // The pointer only; no list changes.
  void SetParent(Window* parent) { parent_ = parent; }
  unsigned GetChildCount() const { return static_cast<unsigned>(children_.size()); }
  // In the order of addition; null past the end.
  Window* GetChildAtIdx(unsigned index) const;
  // The children in drawing order, from back to front; null past the end.
  Window* GetDrawnChildAtIdx(unsigned index) const;
  Window* GetRootWindow();
  const Window* GetRootWindow() const;
  bool IsAncestor(const Window* window) const;

  void show() { SetVisible(true); }
  void hide() { SetVisible(false); }

  const float& GetXPosition() const { return position_.x; }
  const float& GetYPosition() const { return position_.y; }
  float GetWidth() const { return size_.width; }
  float GetHeight() const { return size_.height; }
  void SetXPosition(const float& x);
  void SetYPosition(const float& y);
  void SetWidth(const float& width);
  void SetHeight(const float& height);
  const Rect& GetDragArea() const { return drag_area_; }

  // ---- Activation and drawing order ----
  bool IsActive() const { return active_; }
  // Nothing while hidden. Clears another window's input capture, then brings
  // this window and its ancestors to the front and activates them.
  void Activate();
  void Deactivate();
  void MoveToFront();
  // Deactivates, then sends this window and every ancestor to the back of
  // its layer.
  void MoveToBack();
  Window* GetActiveChild();
  const Window* GetActiveChild() const;
  Window* GetActiveSibling();
  bool IsAlwaysOnTop() const { return always_on_top_; }
  void SetAlwaysOnTop(bool setting);

  // ---- Input capture (one for the process) ----
  static Window* GetCaptureWindow() { return s_pCaptureWindow; }
  bool IsCapturedByThis() const { return s_pCaptureWindow == this; }
  // False unless active. The previous holder gets the capture back at
  // ReleaseInput.
  bool CaptureInput();
  void ReleaseInput();
  bool DistributesCapturedInputs() const { return distributes_captured_inputs_; }
  void SetDistributesCapturedInputs(bool setting) { distributes_captured_inputs_ = setting; }
  bool WantsMultiClickEvents() const { return wants_multi_click_; }
  void SetWantsMultiClickEvents(bool setting) { wants_multi_click_ = setting; }
  bool IsMousePassThroughEnabled() const { return mouse_pass_through_; }
  void SetMousePassThroughEnabled(bool setting) { mouse_pass_through_ = setting; }

  // ---- Hit tests over the children ----
  // The frontmost visible window under position, searched depth first so
  // that a child wins over its parent; null when none is hit.
  Window* GetChildAtPosition(const Vector2& position) const;
  // The same, where a disabled window counts only with allowDisabled and a
  // mouse-pass-through window is never itself the result.
  Window* GetTargetChildAtPosition(const Vector2& position, bool allowDisabled) const;

  void Invalidate() {}

  // Windows alive in the process: a diagnostic for leaks.
  static size_t GetLiveWindowCount();

  // Takes the window out of the tree: it leaves its parent (which gets
  // "RemovedChild"), its children lose their parent, and the input capture
  // and its chain forget it. The window manager calls it when it destroys
  // the window.
  void DetachFromTree();

 protected:
  friend class UISystem;

  // ---- Notification handlers ----
  virtual void OnSized(WindowEventArgs& e);
  virtual void OnMoved(WindowEventArgs& e);
  virtual void OnTextChanged(WindowEventArgs& e);
  virtual void OnFontChanged(WindowEventArgs& e);
  virtual void OnShown(WindowEventArgs& e);
  virtual void OnHidden(WindowEventArgs& e);
  virtual void OnEnabled(WindowEventArgs& e);
  virtual void OnDisabled(WindowEventArgs& e);
  virtual void OnCaptureGained(WindowEventArgs& e);
  virtual void OnCaptureLost(WindowEventArgs& e);
  virtual void OnActivated(ActivationEventArgs& e);
  virtual void OnDeactivated(ActivationEventArgs& e);
  virtual void OnParentSized(WindowEventArgs& e);
  virtual void OnChildAdded(WindowEventArgs& e);
  virtual void OnChildRemoved(WindowEventArgs& e);
  virtual void OnMouseEnters(MouseEventArgs& e);
  virtual void OnMouseLeaves(MouseEventArgs& e);
  virtual void OnMouseMove(MouseEventArgs& e);
  virtual void OnMouseWheel(MouseEventArgs& e);
  virtual void OnMouseButtonDown(MouseEventArgs& e);
  virtual void OnMouseButtonUp(MouseEventArgs& e);
  virtual void OnMouseClicked(MouseEventArgs& e);
  virtual void OnMouseDoubleClicked(MouseEventArgs& e);
  virtual void OnMouseTripleClicked(MouseEventArgs& e);
  virtual void OnKeyDown(KeyEventArgs& e);
  virtual void OnKeyUp(KeyEventArgs& e);
  virtual void OnCharacter(KeyEventArgs& e);
  virtual void OnZChanged(WindowEventArgs& e);
  virtual void OnAlwaysOnTopChanged(WindowEventArgs& e);

  // ---- Hit tests ----
  // The point inside the window's rectangle (right and bottom edges
  // outside), with neither the disabled nor the empty-rectangle test.
  virtual bool HitTest(const int& x, const int& y);
  virtual bool HitTest(const POINT& point);
  // False for a disabled window unless allowDisabled and for an empty
  // rectangle; else the point inside the rectangle.
  virtual bool IsHit(const Vector2& position, bool allowDisabled) const;

  // ---- Tree steps ----
  virtual void AddChild_impl(Window* window);
  virtual void RemoveChild_impl(Window* window);
  // Brings the ancestors, then this window, to the front of their layers
  // and activates them; true when anything changed.
  virtual bool MoveToFront_impl(bool wasClicked);
  virtual void OnZChange_impl();

  bool IsTopOfZOrder() const;
  // At the front (or back) of the window's layer: always-on-top windows stay
  // after every other.
  void AddWindowToDrawList(Window& window, bool atBack);
  // False when the window was not in the draw list.
  bool RemoveWindowFromDrawList(const Window& window);

  // Stores the area, fires "Moved" then "Sized" (as they apply) when
  // fireEvents, and on any change updates the window containing the mouse.
  // The first flag has no effect.
  void SetArea_impl(const Vector2& position, const Size& size, bool, bool fireEvents);
  Rect GetHitTestRect() const;

  // Fires an event of the "Window" namespace.
  void FireWindowEvent(const std::string& name, EventArgs& e) { fireEvent(name, e, EventNamespace); }

  static Window* s_pCaptureWindow;

 private:
  // Lets go of the list pointers without notifications (destructor).
  void ForgetTree();
  void ForgetCapture();
  // The hit-test walk of GetChildAtPosition and GetTargetChildAtPosition.
  Window* FindChildAt(const Vector2& position, bool allowDisabled, bool skipPassThrough) const;
  // Passes an unhandled key event on to the parent, unless the parent is the
  // UI system's modal target.
  void BubbleKey(KeyEventArgs& e, void (Window::*handler)(KeyEventArgs&));
  // OnParentSized for every child, each with a record whose window is this.
  void TellChildrenParentSized();
  // The handler for every child whose enabled flag is set.
  void PassToEnabledChildren(void (Window::*handler)(WindowEventArgs&));

  Window* parent_ = nullptr;
  std::vector<Window*> children_;   // in the order of addition
  std::vector<Window*> draw_list_;  // the children from back to front
  std::string type_;
  int id_ = 0;
  bool has_id_ = false;
  std::string name_;
  bool enabled_ = true;
  bool visible_ = true;
  Vector2 position_;
  Size size_;
  Rect drag_area_;
  std::string text_;
  bool active_ = true;
  bool mouse_pass_through_ = false;
  bool wants_multi_click_ = true;
  bool distributes_captured_inputs_ = true;
  bool always_on_top_ = false;
  bool front_on_press_ = true;
  bool reorderable_ = true;
  Window* previous_capture_ = nullptr;  // the holder before this one
  mutable Rect hit_test_rect_;          // of the last hit test
};

}  // namespace KVSprocade

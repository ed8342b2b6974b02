// Window: the notification handlers. Each does its part of the work and
// fires the matching event in the namespace "Window".

#include "sprocade/ui_system.h"
#include "sprocade/window.h"

namespace KVSprocade {

// ---- Area and tree ------------------------------------------------------------------------------

void Window::TellChildrenParentSized() {
  for (Window* child : std::vector<Window*>(children_)) {
    WindowEventArgs e(this);
    child->OnParentSized(e);
  }
}

// Children hear of the change before this window's own subscribers do.
void Window::OnSized(WindowEventArgs& e) {
  TellChildrenParentSized();
  FireWindowEvent(EventSized, e);
}

// A move also sends OnParentSized to every child, the same as a resize does.
void Window::OnMoved(WindowEventArgs& e) {
  TellChildrenParentSized();
  FireWindowEvent(EventMoved, e);
}

void Window::OnParentSized(WindowEventArgs& e) { FireWindowEvent(EventParentSized, e); }
void Window::OnChildAdded(WindowEventArgs& e) { FireWindowEvent(EventChildAdded, e); }
void Window::OnChildRemoved(WindowEventArgs& e) { FireWindowEvent(EventChildRemoved, e); }
void Window::OnZChanged(WindowEventArgs& e) { FireWindowEvent(EventZOrderChanged, e); }
void Window::OnAlwaysOnTopChanged(WindowEventArgs& e) { FireWindowEvent(EventAlwaysOnTopChanged, e); }

// ---- State ---------------------------------------------------------------------------------------

void Window::OnTextChanged(WindowEventArgs& e) { FireWindowEvent(EventTextChanged, e); }
void Window::OnFontChanged(WindowEventArgs& e) { FireWindowEvent(EventFontChanged, e); }
void Window::OnShown(WindowEventArgs& e) { FireWindowEvent(EventShown, e); }

// An active window is deactivated before the Hidden event fires, so its subscribers already see it
// inactive.
void Window::OnHidden(WindowEventArgs& e) {
  if (active_) Deactivate();
  FireWindowEvent(EventHidden, e);
}

// Walks a copy of the child list, so a handler that adds or removes children cannot break the
// loop. Disabled children are skipped together with their whole subtree. Each call gets fresh args
// that name the child.
void Window::PassToEnabledChildren(void (Window::*handler)(WindowEventArgs&)) {
  for (Window* child : std::vector<Window*>(children_)) {
    if (!child->enabled_) continue;
    WindowEventArgs e(child);
    (child->*handler)(e);
  }
}

// This recurses: enabled descendants fire EventEnabled depth-first before this window does.
void Window::OnEnabled(WindowEventArgs& e) {
  PassToEnabledChildren(&Window::OnEnabled);
  FireWindowEvent(EventEnabled, e);
}

// This uses the same walk as OnEnabled, so a child already marked disabled gets no Disabled event
// and neither do its descendants.
void Window::OnDisabled(WindowEventArgs& e) {
  PassToEnabledChildren(&Window::OnDisabled);
  FireWindowEvent(EventDisabled, e);
}

// ---- Capture and activation -------------------------------------------------------------------------

void Window::OnCaptureGained(WindowEventArgs& e) { FireWindowEvent(EventInputCaptureGained, e); }

void Window::OnCaptureLost(WindowEventArgs& e) {
  // A lost capture ends the chain below it.
  if (Window* previous = previous_capture_) {
    // The link is cleared before the call, so the whole remembered chain loses capture once, and a
    // call that comes back to this window stops here.
    previous_capture_ = nullptr;
    previous->OnCaptureLost(e);
  }
  FireWindowEvent(EventInputCaptureLost, e);
}

void Window::OnActivated(ActivationEventArgs& e) {
  // The flag is set before the event fires, so subscribers see the window as active.
  active_ = true;
  FireWindowEvent(EventActivated, e);
}

// Active children are deactivated first, depth-first. Each gets its own args that carry the same
// counterpart. Only then is this window cleared and its event fired, so no active descendant
// remains under a deactivated window.
void Window::OnDeactivated(ActivationEventArgs& e) {
  for (Window* child : std::vector<Window*>(children_)) {
    if (!child->active_) continue;
    ActivationEventArgs child_record(child);
    child_record.counterpart = e.counterpart;
    child->OnDeactivated(child_record);
  }
  active_ = false;
  FireWindowEvent(EventDeactivated, e);
}

// ---- Mouse ---------------------------------------------------------------------------------------------

void Window::OnMouseEnters(MouseEventArgs& e) { FireWindowEvent(EventMouseEnters, e); }
void Window::OnMouseLeaves(MouseEventArgs& e) { FireWindowEvent(EventMouseLeaves, e); }

void Window::OnMouseMove(MouseEventArgs& e) {
  FireWindowEvent(EventMouseMove, e);
  // The count goes up whether or not any subscriber acted, so each window that receives a mouse
  // move counts it as handled.
  ++e.handled;
}

void Window::OnMouseWheel(MouseEventArgs& e) {
  FireWindowEvent(EventMouseWheel, e);
  ++e.handled;
}

void Window::OnMouseButtonDown(MouseEventArgs& e) {
  // A left press that activates or reorders bumps the count once more. For example, handled goes
  // from 0 to 1 here and then to 2 below.
  if (e.button == LeftButton && MoveToFront_impl(true)) ++e.handled;
  FireWindowEvent(EventMouseButtonDown, e);
  ++e.handled;
}

void Window::OnMouseButtonUp(MouseEventArgs& e) {
  FireWindowEvent(EventMouseButtonUp, e);
  ++e.handled;
}

void Window::OnMouseClicked(MouseEventArgs& e) { FireWindowEvent(EventMouseClick, e); }
void Window::OnMouseDoubleClicked(MouseEventArgs& e) { FireWindowEvent(EventMouseDoubleClick, e); }
// No event fires and the handled count is left as it is.
void Window::OnMouseTripleClicked(MouseEventArgs&) {}

// ---- Keys ----------------------------------------------------------------------------------------------

void Window::BubbleKey(KeyEventArgs& e, void (Window::*handler)(KeyEventArgs&)) {
  // Bubbling stops once any subscriber has set handled, or at the root.
  if (e.handled != 0 || !parent_) return;
  UISystem* ui = UISystem::getSingletonPtr();
  // Without a UI system there is no modal check. Otherwise the key never reaches the window
  // reported as the modal target.
  if (ui && parent_ == ui->GetModalTarget()) return;
  // The same args object travels up, with its window rewritten each step. A handled mark set at
  // any level therefore ends the climb.
  e.window = parent_;
  (parent_->*handler)(e);
}

void Window::OnKeyDown(KeyEventArgs& e) {
  FireWindowEvent(EventKeyDown, e);
  // Firing first and then bubbling means the key reaches the deepest window before its ancestors.
  BubbleKey(e, &Window::OnKeyDown);
}

void Window::OnKeyUp(KeyEventArgs& e) {
  FireWindowEvent(EventKeyUp, e);
  BubbleKey(e, &Window::OnKeyUp);
}

void Window::OnCharacter(KeyEventArgs& e) {
  FireWindowEvent(EventCharacterKey, e);
  BubbleKey(e, &Window::OnCharacter);
}

}  // namespace KVSprocade

// Button: the capture while pressed, and the pushed and hovering flags.

#include "sprocade/button.h"

#include "sprocade/ui_system.h"

namespace KVSprocade {

// Tracks a pressed state and a hovering state for a left-button push. Pressing takes the input
// capture and sets pushed_, letting go of the button releases the capture, and losing the capture
// clears pushed_. Mouse moves recompute hovering_ through UpdateInternalState, which asks who
// holds the capture or, when nobody does, which window the UI system sees under the mouse.
Button::Button(const std::string& type, const std::string& name) : Window(type, name) {}

Button::Button(const Button& other) : Window(other), pushed_(other.pushed_), hovering_(other.hovering_) {}

Button::~Button() = default;

void Button::Render() { Window::Render(); }

void Button::Update(float elapsed) { Window::Update(elapsed); }

void Button::OnCaptureLost(WindowEventArgs& e) {
  Window::OnCaptureLost(e);
  pushed_ = false;
  ++e.handled;
}

void Button::OnMouseLeaves(MouseEventArgs& e) {
  Window::OnMouseLeaves(e);
  hovering_ = false;
  ++e.handled;
}

void Button::OnMouseMove(MouseEventArgs& e) {
  Window::OnMouseMove(e);
  UpdateInternalState(e.position);
  ++e.handled;
}

void Button::OnMouseButtonDown(MouseEventArgs& e) {
  Window::OnMouseButtonDown(e);
  // Other buttons return before handled is raised, so the event counts as not handled here.
  if (e.button != LeftButton) return;
  if (CaptureInput()) {
    pushed_ = true;
    UpdateInternalState(e.position);
  }
  ++e.handled;
}

void Button::OnMouseButtonUp(MouseEventArgs& e) {
  Window::OnMouseButtonUp(e);
  if (e.button != LeftButton) return;
  ReleaseInput();
  ++e.handled;
}

void Button::UpdateInternalState(const Vector2& mousePosition) {
  const Window* capture = GetCaptureWindow();
  bool under_mouse = capture == this;
  // While another window holds the capture, under_mouse stays false, so the button cannot hover.
  if (!capture) {
    const UISystem* ui = UISystem::getSingletonPtr();
    under_mouse = ui && ui->GetWindowContainingMouse() == this;
  }
  const bool hovering = under_mouse && IsHit(mousePosition, false);
  if (hovering == hovering_) return;
  hovering_ = hovering;
  Invalidate();
}

}  // namespace KVSprocade

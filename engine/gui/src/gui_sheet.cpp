// GUISheet: the root window.

#include "sprocade/gui_sheet.h"

namespace KVSprocade {

GUISheet::GUISheet(const std::string& type, const std::string& name) : Window(type, name) {}

void GUISheet::OnMouseMove(MouseEventArgs& e) {
  Window::OnMouseMove(e);
  UpdateMouseEventHandled(e);
}

void GUISheet::OnMouseWheel(MouseEventArgs& e) {
  Window::OnMouseWheel(e);
  UpdateMouseEventHandled(e);
}

void GUISheet::OnMouseButtonDown(MouseEventArgs& e) {
  Window::OnMouseButtonDown(e);
  UpdateMouseEventHandled(e);
}

void GUISheet::OnMouseButtonUp(MouseEventArgs& e) {
  Window::OnMouseButtonUp(e);
  UpdateMouseEventHandled(e);
}

// Only a sheet with no parent takes one off a positive handled count after the base handler has
// run, so the root's own handling is not counted; a count of 1 becomes 0, and 0 stays 0.
void GUISheet::UpdateMouseEventHandled(MouseEventArgs& e) const {
  if (!GetParent() && e.handled > 0) --e.handled;
}

}  // namespace KVSprocade

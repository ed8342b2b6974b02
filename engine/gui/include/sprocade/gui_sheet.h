#pragma once
// GUISheet: the root window type "DefaultWindow". A root sheet takes back
// the one count of handled that the base mouse handlers add for the window
// itself, so that mouse input that reaches only the sheet, with no
// subscriber consuming it, counts as not handled.

#include "sprocade/window.h"

namespace KVSprocade {

class SPROCADE_API GUISheet : public Window {
 public:
  static const std::string WidgetTypeName;

  GUISheet(const std::string& type, const std::string& name);

 protected:
  void OnMouseMove(MouseEventArgs& e) override;
  void OnMouseWheel(MouseEventArgs& e) override;
  void OnMouseButtonDown(MouseEventArgs& e) override;
  void OnMouseButtonUp(MouseEventArgs& e) override;

  // Without a parent: handled - 1 when above 0.
  void UpdateMouseEventHandled(MouseEventArgs& e) const;
};

}  // namespace KVSprocade

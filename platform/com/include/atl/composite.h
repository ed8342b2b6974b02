#pragma once
// Composite controls: controls whose window is a dialog made from one of
// their module's dialog templates (what the module's resource script holds
// under the control's dialog id; here the module registers it in code with
// RegisterDialogTemplateA before the first control is activated).
//
//   class CThing : public atl::Control<CThing, atl::CompositeControlBase>, ... {
//    public:
//     static constexpr WORD IDD = 103;
//     CThing() : Control(CLSID_Thing, kMiscStatus, IDD) {}
//     bool ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) override;
//   };
//
// The dialog is made when the control is activated in place, as a child of
// the site's window, placed at the site's position and shown. A composite
// control is window-only: it never activates windowless. Its window's
// messages go first to the control's ProcessWindowMessage; what that leaves
// gets the dialog manager's default handling (DefDlgProcA). The control
// sees its window's messages from WM_INITDIALOG on; an answer it gives goes
// back through DWLP_MSGRESULT (or as the procedure's result for the
// messages that answer that way, such as WM_INITDIALOG).
//
// A dialog template the module lacks makes activation fail with E_FAIL.
// Apartment threaded, as every control.

#include "atl/control.h"

namespace atl {

class CompositeControlBase : public ControlBase {
 public:
  // The dialog template the control's window is made from.
  WORD DialogId() const { return dialog_id_; }

 protected:
  CompositeControlBase(REFCLSID clsid, DWORD misc_status, WORD dialog_id);

  HWND CreateControlWindow(HWND parent, const RECT& pos) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  INT_PTR HandleDialogMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  WORD dialog_id_;
};

}  // namespace atl

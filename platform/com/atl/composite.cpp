// Composite controls: the control's window as a dialog from its module's
// template.

#include "atl/composite.h"

#include "atl/module.h"

namespace atl {

namespace {

// Messages whose answer is the dialog procedure's own result rather than
// DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) {
  // Only these messages take the dialog procedure's own return value as their answer. Every other
  // message reads DWLP_MSGRESULT, which HandleDialogMessage sets.
  return msg == WM_INITDIALOG || msg == WM_COMPAREITEM || msg == WM_QUERYDRAGICON ||
         (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
}

}  // namespace

CompositeControlBase::CompositeControlBase(REFCLSID clsid, DWORD misc_status, WORD dialog_id)
    : ControlBase(clsid, misc_status), dialog_id_(dialog_id) {
  // InPlaceActivate goes windowless only when window_only_ is unset, so this keeps every composite
  // control in its own dialog window.
  SetWindowOnly(true);
}

HWND CompositeControlBase::CreateControlWindow(HWND parent, const RECT& pos) {
  HINSTANCE module = ThisModule() ? ThisModule()->Instance() : nullptr;
  // The pointer is passed as ControlBase* because DialogProc reads it back as ControlBase* before
  // casting down. A missing module gives a null instance.
  HWND dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(dialog_id_), parent, &CompositeControlBase::DialogProc,
                                   reinterpret_cast<LPARAM>(static_cast<ControlBase*>(this)));
  if (!dialog) return nullptr;
  SetWindowPos(dialog, nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(dialog, SW_SHOWNA);
  return dialog;
}

INT_PTR CALLBACK CompositeControlBase::DialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before WM_INITDIALOG find no user data, return FALSE and get default
  // dialog handling.
  if (msg == WM_INITDIALOG) SetWindowLongPtrA(hwnd, GWLP_USERDATA, lparam);
  auto* control = static_cast<CompositeControlBase*>(
      reinterpret_cast<ControlBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
  if (!control) return FALSE;
  return control->HandleDialogMessage(hwnd, msg, wparam, lparam);
}

INT_PTR CompositeControlBase::HandleDialogMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCDESTROY) {
    ForgetWindow(hwnd);
    return FALSE;
  }
  LRESULT result = 0;
  if (!ProcessWindowMessage(hwnd, msg, wparam, lparam, &result)) return FALSE;
  if (AnswersDirectly(msg)) return result;
  // TRUE tells the dialog manager the message was handled, while the answer itself travels in
  // DWLP_MSGRESULT.
  SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace atl

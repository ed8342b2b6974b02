// Dialogs: modeless and modal creation from registered templates, the
// modal loop, OK and Cancel, and dialog data exchange.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "afximpl.h"

// Builds dialog windows from templates found in the resource handle or given directly. Create and
// CreateIndirect make a modeless dialog. DoModal copies the template, disables the owner, creates
// the window and runs the modal loop until EndDialog stops it, then hides the dialog, re-enables
// and reactivates the owner, and destroys the window. Both paths set the creation hook around the
// create call and then check that m_hWnd equals the returned handle. DialogProc routes
// WM_INITDIALOG to PreInitDialog and OnInitDialog. The DDX_ and DDV_ functions move one member to
// or from one control through a CDataExchange, which records the last control so Fail can focus it
// before throwing.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

// The template ID also becomes the help ID, and MAKEINTRESOURCEA turns it into an integer resource
// name.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {
  // Only integer resource names give a help ID; a string name leaves m_nIDHelp unchanged.
  if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = LOWORD(reinterpret_cast<UINT_PTR>(lpszTemplateName));
}

CDialog::~CDialog() {
  // The window is destroyed only when the permanent map points at this object, so a handle owned
  // by another CWnd is left alone.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) CWnd::DestroyWindow();
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
  // Every message except WM_INITDIALOG returns FALSE, so the default dialog processing handles it.
  if (message != WM_INITDIALOG) return FALSE;
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
  // With no CDialog mapped to the handle, TRUE still lets the system set the initial focus.
  if (dialog == nullptr) return TRUE;
  dialog->PreInitDialog();
  return dialog->OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
  // Controls get the members' values; a failed exchange does not stop the dialog.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed save leaves the dialog open, so the user can correct the control that Fail focused.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // Before creation there is no window whose input could be translated.
  if (m_hWnd == nullptr) return FALSE;
  return PreTranslateInput(pMsg);
}

// ---- Modeless ---------------------------------------------------------------------------

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  m_lpszTemplateName = lpszTemplateName;
  if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0) {
    m_nIDHelp = LOWORD(reinterpret_cast<UINT_PTR>(lpszTemplateName));
  }
  const DialogTemplateA* t = FindDialogTemplateA(AfxGetResourceHandle(), lpszTemplateName);
  if (t == nullptr) return FALSE;
  // The template is copied to a local before it is passed to CreateIndirect.
  const DialogTemplateA copy = *t;
  return CreateIndirect(&copy, pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd) {
  // A second create on an object that already has a window fails instead of replacing the handle.
  if (m_hWnd != nullptr || lpDialogTemplate == nullptr) return FALSE;
  if (pParentWnd == nullptr) pParentWnd = AfxGetMainWnd();
  HWND parent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  // A parent handle that is no longer a window is dropped, so the dialog is created unowned, but
  // m_pParentWnd still records the CWnd.
  if (parent != nullptr && !::IsWindow(parent)) parent = nullptr;
  m_pParentWnd = pParentWnd;
  afx::HookWindowCreate(this);
  HWND hWnd = ::CreateDialogIndirectParamA(AfxGetInstanceHandle(), lpDialogTemplate, parent, &CDialog::DialogProc, 0);
  afx::UnhookWindowCreate();
  if (hWnd == nullptr) {
    // When creation failed after a handle was attached, the dead handle is detached so the object
    // can be created again.
    if (m_hWnd != nullptr && !::IsWindow(m_hWnd)) Detach();
    return FALSE;
  }
  // Success needs the hook to have attached exactly the handle that creation returned.
  return m_hWnd == hWnd;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd) {
  // Only the pointer is stored, so the template must stay valid until DoModal has copied it.
  m_lpDialogTemplate = lpDialogTemplate;
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
  return lpDialogTemplate != nullptr;
}

// ---- Modal ------------------------------------------------------------------------------------

HWND CDialog::PreModal() {
  HWND top = nullptr;
  // GetSafeOwner gives the owner CWnd and also reports the top-level window, which is kept in
  // m_hWndTop until PostModal clears it.
  CWnd* owner = CWnd::GetSafeOwner(m_pParentWnd, &top);
  m_hWndTop = top;
  return owner ? owner->m_hWnd : nullptr;
}

void CDialog::PostModal() { m_hWndTop = nullptr; }

INT_PTR CDialog::DoModal() {
  const DialogTemplateA* t = m_lpDialogTemplate;
  // A template set by InitModalIndirect takes precedence over the named template.
  if (t == nullptr && m_lpszTemplateName != nullptr) t = FindDialogTemplateA(AfxGetResourceHandle(), m_lpszTemplateName);
  // A missing template, or a window that already exists, returns -1 before the owner is touched.
  if (t == nullptr || m_hWnd != nullptr) return -1;
  const DialogTemplateA copy = *t;

  HWND parent = PreModal();
  bool enable_parent = false;
  // The owner is disabled only if it was enabled, so an owner that was already disabled stays
  // disabled afterwards.
  if (parent != nullptr && ::IsWindowEnabled(parent)) {
    ::EnableWindow(parent, FALSE);
    enable_parent = true;
  }
  // m_nModalResult stays -1 when the loop ends without a result being set.
  m_nModalResult = -1;
  m_nFlags |= WF_CONTINUEMODAL;
  afx::HookWindowCreate(this);
  HWND hWnd = ::CreateDialogIndirectParamA(AfxGetInstanceHandle(), &copy, parent, &CDialog::DialogProc, 0);
  afx::UnhookWindowCreate();
  // If WF_CONTINUEMODAL was cleared while the window was being created, for example by EndDialog
  // during OnInitDialog, the modal loop is skipped.
  if (hWnd != nullptr && m_hWnd == hWnd && (m_nFlags & WF_CONTINUEMODAL)) {
    DWORD flags = MLF_SHOWONIDLE;
    // A dialog styled DS_NOIDLEMSG adds MLF_NOIDLEMSG to the loop flags.
    if (GetStyle() & DS_NOIDLEMSG) flags |= MLF_NOIDLEMSG;
    RunModalLoop(flags);
  }
  m_nFlags &= ~static_cast<UINT>(WF_CONTINUEMODAL);
  if (m_hWnd != nullptr) {
    // The dialog is hidden before the owner is re-enabled and reactivated.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  if (enable_parent) ::EnableWindow(parent, TRUE);
  // The owner is active again (hiding the dialog left no window active
  // while the owner was still disabled).
  if (parent != nullptr) {
    HWND active = ::GetActiveWindow();
    // Activation is moved to the owner only when no window is active or the dialog still is, so
    // another window the user activated keeps the focus.
    if (active == nullptr || active == m_hWnd) ::SetActiveWindow(parent);
  }
  // The window is destroyed after the owner is restored.
  if (m_hWnd != nullptr) DestroyWindow();
  PostModal();
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  // For a modal dialog, the loop is ended with the result. ::EndDialog is called in both the modal
  // and the modeless case.
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(nResult);
  ::EndDialog(m_hWnd, nResult);
}

// WM_NEXTDLGCTL with lParam 0 reads wParam as a direction: 0 moves to the next control.
void CDialog::NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }

// wParam 1 moves to the previous control.
void CDialog::PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  // lParam TRUE makes wParam a control handle, and a null pointer sends nothing.
  if (pWndCtrl != nullptr) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE);
}

void CDialog::SetDefID(UINT nID) { ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0); }

// DM_GETDEFID returns the default button's ID in the low word and DC_HASDEFID in the high word.
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }

void CDialog::MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

// ---- Data exchange -------------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  // An ID with no control in the dialog throws instead of returning null.
  if (control == nullptr) AfxThrowNotSupportedException();
  m_hWndLastControl = control;
  // Each prepare clears the edit flag, so only PrepareEditCtrl marks the last control as an edit.
  m_bEditLastControl = FALSE;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND control = PrepareCtrl(nIDC);
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  // Focus moves only while saving, and only if some control was prepared. In the edit case all of
  // its text is also selected.
  if (m_bSaveAndValidate && m_hWndLastControl != nullptr) {
    if (m_bEditLastControl) {
      ::SetFocus(m_hWndLastControl);
      ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    } else {
      ::SetFocus(m_hWndLastControl);
    }
  }
  // Fail always throws, so callers never continue past it.
  AfxThrowUserException();
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // A control that is already attached is skipped, so repeated exchanges subclass it only once.
  if (rControl.m_hWnd != nullptr) return;
  HWND control = pDX->PrepareCtrl(nIDC);
  if (!rControl.SubclassWindow(control)) AfxThrowNotSupportedException();
}

namespace {

CString ControlText(HWND control) {
  CString text;
  const int n = ::GetWindowTextLengthA(control);
  ::GetWindowTextA(control, text.GetBufferSetLength(n), n + 1);
  text.ReleaseBuffer();
  return text;
}

// Sets the text only when it differs (no change notification otherwise).
void SetControlText(HWND control, const char* text) {
  // The text is compared with the control's current text before it is set.
  if (ControlText(control) != text) ::SetWindowTextA(control, text);
}

// One number in the text, blanks around it allowed.
template <class T>
bool ParseNumber(const CString& text, T* out) {
  const char* p = text.GetString();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  errno = 0;
  if constexpr (std::is_floating_point_v<T>) {
    const double v = std::strtod(p, &end);
    // Overflow sets errno, and "inf" or "nan" are rejected by the isfinite check.
    if (end == p || errno != 0 || !std::isfinite(v)) return false;
    *out = static_cast<T>(v);
  } else if constexpr (std::is_signed_v<T>) {
    const long long v = std::strtoll(p, &end, 10);
    // The range is checked against T, so for a short, "40000" fails even though strtoll accepts
    // it.
    if (end == p || errno != 0 || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    *out = static_cast<T>(v);
  } else {
    // A leading minus is rejected here, because strtoull would otherwise wrap "-1" to the largest
    // value.
    if (*p == '-') return false;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (end == p || errno != 0 || v > std::numeric_limits<T>::max()) return false;
    *out = static_cast<T>(v);
  }
  while (*end == ' ' || *end == '\t') ++end;
  // Only blanks may follow the number: " 42 " parses to 42, but "42x" fails.
  return *end == '\0';
}

template <class T>
void ExchangeNumber(CDataExchange* pDX, int nIDC, T& value, const char* prompt) {
  HWND control = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    // The result is parsed into a temporary, so the member changes only after validation succeeds,
    // since Fail throws.
    T parsed{};
    if (!ParseNumber(ControlText(control), &parsed)) {
      AfxMessageBox(prompt, MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    value = parsed;
  } else {
    CString text;
    if constexpr (std::is_floating_point_v<T>) {
      // %.15g prints up to 15 significant digits, so 0.1 appears as "0.1".
      text.Format("%.15g", static_cast<double>(value));
    } else {
      // A BYTE is promoted before to_string, so 7 shows as "7" and not as a character.
      text = std::to_string(value).c_str();
    }
    SetControlText(control, text);
  }
}

constexpr const char* kIntegerPrompt = "Please enter an integer.";
constexpr const char* kNumberPrompt = "Please enter a number.";

}  // namespace

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND control = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = ControlText(control);
  } else {
    SetControlText(control, value);
  }
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  ExchangeNumber(pDX, nIDC, value, kIntegerPrompt);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  ExchangeNumber(pDX, nIDC, value, "Please enter a positive integer.");
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
  ExchangeNumber(pDX, nIDC, value, kIntegerPrompt);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
  ExchangeNumber(pDX, nIDC, value, "Please enter an integer between 0 and 255.");
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
  ExchangeNumber(pDX, nIDC, value, kNumberPrompt);
}

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    // BM_GETCHECK gives 0 (unchecked), 1 (checked) or 2 (indeterminate).
    value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
  } else {
    // Values outside 0 to 2 are reset to 0 in the member itself before being sent.
    if (value < 0 || value > 2) value = 0;
    ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND control = pDX->PrepareCtrl(nIDC);
  // If no button in the group is checked, the saved value stays -1.
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  // The walk goes through the following siblings until the next WS_GROUP control. Only radio
  // buttons count, so with three radios where the second is checked, the saved value is 1.
  for (HWND h = control; h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (h != control && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
    if (!(::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

// When loading, the limit goes to the last prepared edit control, so this call must follow the
// DDX_Text call for the same control.
void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (pDX->m_bSaveAndValidate) {
    if (value.GetLength() > nChars) {
      CString prompt;
      prompt.Format("Enter no more than %d characters.", nChars);
      AfxMessageBox(prompt, MB_ICONEXCLAMATION);
      pDX->Fail();
    }
  } else if (pDX->m_hWndLastControl != nullptr && pDX->m_bEditLastControl) {
    ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
  }
}

void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  // Both bounds are inclusive: with 1 and 10, the value 10 passes and 11 fails.
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
    CString prompt;
    prompt.Format("Please enter an integer between %d and %d.", minVal, maxVal);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    pDX->Fail();
  }
}

void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
    CString prompt;
    prompt.Format("Please enter an integer between %u and %u.", minVal, maxVal);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    pDX->Fail();
  }
}

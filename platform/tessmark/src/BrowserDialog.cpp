/*
 * Builds a modeless dialog from a template registered at run time, hosts the Web Browser control
 * in it by CLSID and drives it through IDispatch. OnInitDialog creates the control and sizes the
 * dialog around it, SetWebPageSize can resize both later, and OnShowWindow navigates to the stored
 * address whenever the dialog is shown with m_bShowPage set. Closing only hides the window, which
 * lasts until the destructor.
 */
#include "Tessmark/BrowserDialog.h"

#include <afxdisp.h>

namespace {

const CLSID kWebBrowser = MakeGuid("8856F961-340A-11D0-A96B-00C04FD705A2");
// The Navigate DISPID of the Web Browser control.
constexpr DISPID kNavigate = 104;

// Template 9009: a captioned popup; the browser is made at initialisation.
void RegisterTemplate() {
  // A function-local static, so the template is registered once per process however many dialogs
  // are built.
  static const bool registered = [] {
    DialogTemplateA t;
    t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 320;
    t.cy = 240;
    t.font_face = "MS Shell Dlg";
    t.font_point_size = 8;
    return RegisterDialogTemplateA(AfxGetResourceHandle(), MAKEINTRESOURCEA(CBrowserDialog::IDD), t) != FALSE;
  }();
  (void)registered;
}

}  // namespace

BEGIN_MESSAGE_MAP(CBrowserDialog, CDialog)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CBrowserDialog::CBrowserDialog(CWnd* pParent) : CDialog(static_cast<UINT>(IDD), pParent) { RegisterTemplate(); }

CBrowserDialog::~CBrowserDialog() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CBrowserDialog::Create(CWnd* pParent) { return CDialog::Create(IDD, pParent); }

BOOL CBrowserDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // With the default 472 x 362 page the control gets the rectangle (4, 4)-(476, 366).
  const CRect place(kMargin, kMargin, kMargin + m_PageSize.cx, kMargin + m_PageSize.cy);
  m_Browser.CreateControl(kWebBrowser, nullptr, WS_CHILD | WS_VISIBLE, place, this, IDC_BROWSER);
  // The template's size is in dialog units, so the dialog is resized here to the page plus
  // margins.
  SetWebPageSize(m_PageSize.cx, m_PageSize.cy);
  return TRUE;
}

void CBrowserDialog::SetURL(const char* url) { m_strURL = url ? url : ""; }

void CBrowserDialog::SetWebPageSize(int cx, int cy) {
  m_PageSize = CSize(cx, cy);
  // Before Create the size is only stored; OnInitDialog applies it.
  if (m_hWnd == nullptr) return;
  if (m_Browser.m_hWnd != nullptr) {
    m_Browser.SetWindowPos(nullptr, kMargin, kMargin, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The client area is the page plus a margin on each side, 480 x 370 by default;
  // AdjustWindowRectEx adds caption and borders to get the window size.
  RECT frame{0, 0, cx + 2 * kMargin, cy + 2 * kMargin};
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBrowserDialog::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  // Every show with the flag set navigates again.
  if (bShow && m_bShowPage) Navigate();
}

void CBrowserDialog::Navigate() {
  if (m_Browser.m_hWnd == nullptr || m_strURL.empty()) return;
  VARIANT none{};  // VT_EMPTY
  // The four empty VARIANTs go by pointer, so the control sees VT_BYREF | VT_VARIANT options;
  // without a control or an address nothing is sent.
  static const BYTE parameters[] = VTS_BSTR VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT;
  m_Browser.InvokeHelper(kNavigate, DISPATCH_METHOD, VT_EMPTY, nullptr, parameters, m_strURL.c_str(), &none, &none,
                         &none, &none);
}

// Escape and the close button both arrive here; hiding instead of ending keeps the window and
// browser for the next show.
void CBrowserDialog::OnCancel() { ShowWindow(SW_HIDE); }

/*
 * Forwards the browser control's creation, navigation and two properties to MFC's ActiveX
 * container calls, by class id and dispatch id.
 */
#include "web_browser.h"

const CLSID CWebBrowser::kClassId = MakeGuid("8856F961-340A-11D0-A96B-00C04FD705A2");

BOOL CWebBrowser::Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // CreateControl hosts the control only after AfxEnableControlContainer has been called, as the
  // application object does.
  return CreateControl(kClassId, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

void CWebBrowser::Navigate(LPCTSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                           VARIANT* Headers) {
  // Parameter types in call order: the URL as a BSTR, then four variant pointers.
  static const BYTE parameters[] = VTS_BSTR VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT;
  InvokeHelper(104, DISPATCH_METHOD, VT_EMPTY, nullptr, parameters, URL, Flags, TargetFrameName, PostData, Headers);
}

void CWebBrowser::SetSilent(BOOL bNewValue) { SetProperty(551, VT_BOOL, bNewValue); }

BOOL CWebBrowser::GetSilent() {
  BOOL result = FALSE;
  GetProperty(551, VT_BOOL, &result);
  return result;
}

CString CWebBrowser::GetLocationURL() {
  CString result;
  GetProperty(211, VT_BSTR, &result);
  return result;
}

#pragma once
// The window wrapper of the Web Browser ActiveX control.

#include <afxdisp.h>
#include <afxwin.h>

class CWebBrowser : public CWnd {
 public:
  static const CLSID kClassId;  // {8856F961-340A-11D0-A96B-00C04FD705A2}

  // Creates the control as a child window (style, rectangle, parent, id).
  BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // Method 104: shows the page at URL; the other four are passed as they
  // are (empty variants for none).
  void Navigate(LPCTSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData, VARIANT* Headers);
  // Property 551: a silent browser shows no dialogs of its own.
  void SetSilent(BOOL bNewValue);
  BOOL GetSilent();
  // Property 211: the address shown.
  CString GetLocationURL();
};

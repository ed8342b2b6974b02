#pragma once
// The framework's automation support for control containers: the switch
// that lets dialogs contain ActiveX controls, the argument type codes of
// CWnd::InvokeHelper and the exception its calls throw.

#include "afxwin.h"
#include "oaidl.h"

// Enters an OLE apartment on the calling thread (once), so that its windows
// can contain ActiveX controls.
void AFXAPI AfxEnableControlContainer();

// Argument types of InvokeHelper, one byte each; concatenate them:
// VTS_BSTR VTS_PVARIANT is "\x08\x4C".
#define VTS_I2 "\x02"        // short
#define VTS_I4 "\x03"        // LONG
#define VTS_BSTR "\x08"      // LPCTSTR (GBK text, passed as a BSTR)
#define VTS_BOOL "\x0B"      // BOOL (passed as VARIANT_BOOL)
#define VTS_VARIANT "\x0C"   // const VARIANT* (passed by value)
#define VTS_UI4 "\x13"       // ULONG
#define VTS_PVARIANT "\x4C"  // VARIANT* (passed by reference)
#define VTS_NONE ""

// A failed OLE call, with its status code.
class COleException : public CException {
  DECLARE_DYNAMIC(COleException)

 public:
  explicit COleException(SCODE sc = E_FAIL) : m_sc(sc) {}
  BOOL GetErrorMessage(LPTSTR buffer, UINT max, PUINT help_context = nullptr) override;

  SCODE m_sc;
};

[[noreturn]] void AFXAPI AfxThrowOleException(SCODE sc);

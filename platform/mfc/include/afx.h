#pragma once
// The application framework's base: CObject with run-time class
// information, the exception classes, module state (one per process here)
// and the small macros every framework source uses. Text is GBK.

#include <windows.h>

#include "afxstr.h"
#include "atltypes.h"

#ifndef _T
#define _T(x) x
#endif
#ifndef TEXT
#define TEXT(x) x
#endif

#define AFXAPI
#ifndef PASCAL
#define PASCAL
#endif
#define AFX_DATA
#define AFX_CDECL
#define AFX_EXT_CLASS
#define AFX_EXT_API
#define AFX_EXT_DATA
#define afx_msg
#define DEBUG_NEW new

// Checks of the debug build: ASSERT and ASSERT_VALID compile to nothing,
// VERIFY still evaluates its argument. TRACE output goes nowhere.
#define ASSERT(f) ((void)0)
#define ASSERT_VALID(p) ((void)0)
#define ASSERT_KINDOF(c, p) ((void)0)
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)
#define TRACE0(s) ((void)0)
#define TRACE1(s, a) ((void)0)
#define TRACE2(s, a, b) ((void)0)
#define TRACE3(s, a, b, c) ((void)0)

class CObject;

// ---- Run-time class information --------------------------------------------
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* (*m_pfnGetBaseClass)();

  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                \
 public:                                           \
  static CRuntimeClass* GetThisClass();            \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define AFX_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, create)                                        \
  CRuntimeClass* class_name::GetThisClass() {                                                                  \
    static CRuntimeClass rc = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, create,               \
                               &base_class_name::GetThisClass};                                                 \
    return &rc;                                                                                                 \
  }                                                                                                             \
  CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  AFX_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                  \
  CObject* class_name::CreateObject() { return new class_name; }          \
  AFX_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, &class_name::CreateObject)

#define DYNAMIC_DOWNCAST(class_name, object) \
  (::AfxDynamicDownCast<class_name>(object))
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

class CObject {
 public:
  virtual ~CObject() = default;
  static CRuntimeClass* GetThisClass();
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  virtual void AssertValid() const {}

 protected:
  CObject() = default;

 private:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

template <class T, class U>
T* AfxDynamicDownCast(U* object) {
  return object != nullptr && object->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(object) : nullptr;
}

// ---- Exceptions --------------------------------------------------------------
// Thrown as pointers, as the framework does: catch (CException* e) { ...;
// e->Delete(); }.
class CException : public CObject {
  DECLARE_DYNAMIC(CException)

 public:
  explicit CException(BOOL auto_delete = TRUE) : m_bAutoDelete(auto_delete) {}
  // The text of the failure; FALSE when there is none.
  virtual BOOL GetErrorMessage(LPTSTR buffer, UINT max, PUINT help_context = nullptr);
  // Shows the text in a message box (a default text when there is none).
  virtual int ReportError(UINT type = MB_OK, UINT message_id = 0);
  void Delete();

  BOOL m_bAutoDelete;
};

class CSimpleException : public CException {
  DECLARE_DYNAMIC(CSimpleException)

 public:
  CSimpleException() = default;
  explicit CSimpleException(const char* text) : m_strMessage(text) {}
  BOOL GetErrorMessage(LPTSTR buffer, UINT max, PUINT help_context = nullptr) override;

 protected:
  CString m_strMessage;
};

class CMemoryException : public CSimpleException {
  DECLARE_DYNAMIC(CMemoryException)

 public:
  CMemoryException() : CSimpleException("Out of memory.") {}
};

class CNotSupportedException : public CSimpleException {
  DECLARE_DYNAMIC(CNotSupportedException)

 public:
  CNotSupportedException() : CSimpleException("An unsupported operation was attempted.") {}
};

class CInvalidArgException : public CSimpleException {
  DECLARE_DYNAMIC(CInvalidArgException)

 public:
  CInvalidArgException() : CSimpleException("Encountered an improper argument.") {}
};

// Thrown after the user has already been told (a failed data exchange).
class CUserException : public CSimpleException {
  DECLARE_DYNAMIC(CUserException)
};

[[noreturn]] void AFXAPI AfxThrowMemoryException();
[[noreturn]] void AFXAPI AfxThrowNotSupportedException();
[[noreturn]] void AFXAPI AfxThrowInvalidArgException();
[[noreturn]] void AFXAPI AfxThrowUserException();

// ---- Module state ---------------------------------------------------------------
// One state serves the whole process: switching states is a no-op.
struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle;
  HINSTANCE m_hCurrentResourceHandle;
};
AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState();
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();

class AfxStateScope {
 public:
  explicit AfxStateScope(AFX_MODULE_STATE*) {}
};
#define AFX_MANAGE_STATE(p) AfxStateScope afx_state_scope_(p)

// The module whose dialog templates and resources the framework uses: the
// program's own (GetModuleHandleA(NULL)) unless set.
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
void AFXAPI AfxSetResourceHandle(HINSTANCE resources);

// ---- Extension libraries ------------------------------------------------------------
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized;
  HMODULE hModule;
  HMODULE hResource;
};
BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

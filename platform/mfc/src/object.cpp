// CObject and run-time classes, exceptions, module state and extension
// libraries.

#include <cstring>

#include "afximpl.h"

// ---- Run-time classes ---------------------------------------------------------------

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Walks the chain of base classes from this one, stopping at a class with no base getter or one
// that returns null; a class counts as derived from itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

CRuntimeClass* CObject::GetThisClass() {
  // Built once on first call; every call returns the same pointer, so run-time classes are
  // compared by address.
  static CRuntimeClass rc = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
  return &rc;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return GetThisClass(); }

// Goes through the virtual GetRuntimeClass, so it tests the class the object's own type reports.
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

// ---- Exceptions ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)

BOOL CException::GetErrorMessage(LPTSTR buffer, UINT max, PUINT help_context) {
  // Clears the outputs and reports no message; derived classes override to give one.
  if (help_context) *help_context = 0;
  if (buffer && max > 0) buffer[0] = '\0';
  return FALSE;
}

int CException::ReportError(UINT type, UINT) {
  char text[512];
  // Falls back to fixed text when the exception gives no message.
  if (!GetErrorMessage(text, sizeof(text))) std::strcpy(text, "No error message is available.");
  return AfxMessageBox(text, type);
}

void CException::Delete() {
  // The AfxThrow functions throw heap objects, which are freed here only when auto-delete is set.
  if (m_bAutoDelete) delete this;
}

BOOL CSimpleException::GetErrorMessage(LPTSTR buffer, UINT max, PUINT help_context) {
  if (help_context) *help_context = 0;
  if (!buffer || max == 0) return FALSE;
  // Truncates to leave room for the terminator: a 10-character message with max 4 copies 3
  // characters.
  const size_t n = std::min(static_cast<size_t>(m_strMessage.GetLength()), static_cast<size_t>(max - 1));
  std::memcpy(buffer, m_strMessage.GetString(), n);
  buffer[n] = '\0';
  // The buffer is always terminated, but success means there was a message to copy.
  return !m_strMessage.IsEmpty();
}

// Each throws a pointer to a new heap object; the catcher must call Delete.
void AFXAPI AfxThrowMemoryException() { throw new CMemoryException; }
void AFXAPI AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AFXAPI AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AFXAPI AfxThrowUserException() { throw new CUserException; }

// ---- Module state ---------------------------------------------------------------------------

namespace {

AFX_MODULE_STATE& ModuleState() {
  static AFX_MODULE_STATE state{nullptr, nullptr};
  return state;
}

}  // namespace

AFX_MODULE_STATE* AFXAPI AfxGetModuleState() { return &ModuleState(); }
// All three return the one shared state, so resource and instance settings are the same whichever
// getter is used.
AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState() { return &ModuleState(); }
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState() { return &ModuleState(); }

HINSTANCE AFXAPI AfxGetInstanceHandle() {
  AFX_MODULE_STATE& s = ModuleState();
  // Filled lazily with the handle of the executable module.
  if (s.m_hCurrentInstanceHandle == nullptr) s.m_hCurrentInstanceHandle = GetModuleHandleA(nullptr);
  return s.m_hCurrentInstanceHandle;
}

HINSTANCE AFXAPI AfxGetResourceHandle() {
  AFX_MODULE_STATE& s = ModuleState();
  // Null falls back to the instance handle; AfxSetResourceHandle(nullptr) restores that default.
  return s.m_hCurrentResourceHandle ? s.m_hCurrentResourceHandle : AfxGetInstanceHandle();
}

void AFXAPI AfxSetResourceHandle(HINSTANCE resources) { ModuleState().m_hCurrentResourceHandle = resources; }

// ---- Extension libraries -----------------------------------------------------------------------

BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  // Calling again keeps the first module.
  if (state.bInitialized) return TRUE;
  state.hModule = module;
  state.hResource = module;
  state.bInitialized = TRUE;
  return TRUE;
}

// Only clears the flag, so a later AfxInitExtensionModule takes the module again.
void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL) { state.bInitialized = FALSE; }

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL)
    : m_hModule(state.hModule), m_hResource(state.hResource) {}

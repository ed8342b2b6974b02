#pragma once
// The module object of an in-process server: its lock count, its object map
// (the classes it serves, with their registration) and its type library; and
// the helpers behind the four library exports.
//
// A server defines one Module and the exports:
//
//   static atl::Module g_module({ .classes = {...}, .type_library = ... });
//   STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }
//   STDAPI DllGetClassObject(REFCLSID c, REFIID i, LPVOID* p) { return g_module.DllGetClassObject(c, i, p); }
//   STDAPI DllRegisterServer() { return g_module.DllRegisterServer(); }
//   STDAPI DllUnregisterServer() { return g_module.DllUnregisterServer(); }
//
// Servers are built with hidden visibility (com_server() in CMake), so each
// has its own module and only the exports are seen from outside.

#include <string>
#include <vector>

#include "atl/object.h"
#include "com/typelib.h"
#include "oaidl.h"

namespace atl {

typedef HRESULT (*CreatorFunction)(IUnknown* outer, REFIID riid, void** ppv);

// One class of the object map and what registration writes for it, all
// under HKEY_CLASSES_ROOT:
//   <prog_id> = description, \CLSID = {clsid}
//   <version_independent_prog_id> = description, \CLSID, \CurVer = prog_id
//   CLSID\{clsid} = description, with ProgID, VersionIndependentProgID,
//     AppID (when the module has one), the empty keys Programmable, Control
//     and Insertable as flagged, InprocServer32 = the module path with
//     ThreadingModel, ToolboxBitmap32 = "<module path>, <id>", MiscStatus
//     "0" with "1" = misc_status, TypeLib = the library id and Version.
// Unregistration removes the two ProgID keys and CLSID\{clsid} whole.
struct ClassInfo {
  const CLSID* clsid = nullptr;
  CreatorFunction create = nullptr;
  std::wstring description;
  std::wstring prog_id;
  std::wstring version_independent_prog_id;
  std::wstring threading_model = L"Apartment";
  bool programmable = false;
  bool control = false;
  bool insertable = false;
  int toolbox_bitmap = 0;  // resource id, 0 for none
  DWORD misc_status = 0;   // 0 for none
  std::wstring version = L"1.0";
};

struct ModuleInfo {
  std::vector<ClassInfo> classes;
  // The module's application id (none when null): AppID\{app_id} = app_name
  // and AppID\<app_key> with AppID = {app_id}, app_key being the name the
  // server's registration script gives the module ("Glimmet.DLL"), or the
  // module's file name when empty.
  const GUID* app_id = nullptr;
  std::wstring app_name;
  std::wstring app_key;
  // The type library (none when its libid is GUID_NULL).
  com::TypeLibDesc type_library;
};

// The class factory entry for T.
template <class T>
HRESULT Creator(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<T>(outer, riid, ppv);
}

class Module {
 public:
  explicit Module(ModuleInfo info);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  LONG Lock();
  LONG Unlock();
  LONG LockCount() const;

  // S_OK when nothing holds the module, else S_FALSE.
  HRESULT DllCanUnloadNow() const;
  HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
  HRESULT DllRegisterServer(bool type_library = true);
  HRESULT DllUnregisterServer(bool type_library = true);

  // The module's file in Windows form ("\opt\hall\Glimmet.dll").
  std::wstring ModulePath() const;
  // The module's handle, as DllMain receives it (its HINSTANCE).
  HINSTANCE Instance() const;
  // The module's type library (E_FAIL when it has none).
  HRESULT GetTypeLib(ITypeLib** lib) const;
  const ModuleInfo& Info() const { return info_; }

 private:
  // The name of the module's key under AppID.
  std::wstring AppKey(const std::wstring& path) const;

  ModuleInfo info_;
  std::atomic<LONG> locks_{0};
};

// The module of the server this code is linked into (null before it exists).
Module* ThisModule();

}  // namespace atl

// The module object, its class factories and self-registration.
//
// This file is linked into every server (a static library built with hidden
// visibility), so each server has its own current module and lock count.

#include "atl/module.h"

#include <cstring>

#include "objbase.h"
#include "standin/detail/modules.h"
#include "win32/codepage.h"
#include "win32/module.h"
#include "oleauto.h"
#include "winreg.h"

namespace atl {

namespace {

// Set by the Module constructor and cleared by its destructor.
Module* g_this_module = nullptr;
// Locks taken before the module object exists (static objects built earlier).
std::atomic<LONG> g_early_locks{0};

std::wstring GuidString(REFGUID guid) {
  wchar_t text[40];
  // The braced GUID form is 38 characters plus the terminator, so 40 is enough.
  StringFromGUID2(guid, text, 40);
  return text;
}

// Creates or opens the key under HKEY_CLASSES_ROOT and writes a REG_SZ value; a null name writes
// the key's default value. The byte count includes the terminator, so "abc" gives 4 *
// sizeof(wchar_t).
bool SetText(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  LSTATUS s = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return s == ERROR_SUCCESS;
}

// Creates an empty marker key, such as Programmable or Control.
bool MakeKey(const std::wstring& path) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

void RemoveTree(const std::wstring& path) {
  // Skipping an empty path keeps an unset ProgID from naming HKEY_CLASSES_ROOT itself.
  if (!path.empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
}

// A class factory over one creator function. Factories do not hold the
// module; LockServer does.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CreatorFunction create) : create_(create) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 0, so the creator's first AddRef brings it to 1.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return create_(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    // Server locks share the module lock count that DllCanUnloadNow reads.
    if (lock) ModuleLock();
    else ModuleUnlock();
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{0};
  CreatorFunction create_;
};

}  // namespace

// Locks taken before any Module exists collect in g_early_locks. For example, two early locks mean
// the module starts with locks_ at 2.
LONG ModuleLock() {
  if (g_this_module) return g_this_module->Lock();
  return ++g_early_locks;
}

LONG ModuleUnlock() {
  if (g_this_module) return g_this_module->Unlock();
  return --g_early_locks;
}

Module* ThisModule() { return g_this_module; }

Module::Module(ModuleInfo info) : info_(std::move(info)) {
  // The exchange moves the early count over, so no lock is counted twice.
  locks_ = g_early_locks.exchange(0);
  g_this_module = this;
}

Module::~Module() {
  // The pointer is cleared only if this module is still the current one.
  if (g_this_module == this) g_this_module = nullptr;
}

LONG Module::Lock() { return ++locks_; }
LONG Module::Unlock() { return --locks_; }
LONG Module::LockCount() const { return locks_; }

HRESULT Module::DllCanUnloadNow() const { return locks_ == 0 ? S_OK : S_FALSE; }

HRESULT Module::DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassInfo& c : info_.classes) {
    // The first class with a matching clsid and a creator wins; entries without either are
    // skipped.
    if (c.clsid && *c.clsid == clsid && c.create) {
      // A new factory is made per request. AddRef, then QueryInterface, then Release leaves it
      // owned only by *ppv on success. On failure the count drops from 1 to 0 and the factory is
      // deleted.
      auto* factory = new ClassFactory(c.create);
      factory->AddRef();
      HRESULT hr = factory->QueryInterface(riid, ppv);
      factory->Release();
      return hr;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HINSTANCE Module::Instance() const {
  // Finds the module that contains this library's code, which is the server it is linked into.
  return standin::detail::ModuleFromAddress(reinterpret_cast<const void*>(&ThisModule));
}

std::wstring Module::ModulePath() const {
  HMODULE self = Instance();
  char path[MAX_PATH * 2];
  DWORD n = self ? GetModuleFileNameA(self, path, sizeof(path)) : 0;
  // A zero length or a full buffer (possible truncation) gives an empty path, and
  // DllRegisterServer treats that as failure.
  if (n == 0 || n >= sizeof(path)) return std::wstring();
  std::wstring wide(n, L'\0');
  int chars = MultiByteToWideChar(CP_ACP, 0, path, static_cast<int>(n), wide.data(), static_cast<int>(n));
  wide.resize(chars > 0 ? static_cast<size_t>(chars) : 0);
  return wide;
}

HRESULT Module::GetTypeLib(ITypeLib** lib) const {
  if (!lib) return E_POINTER;
  *lib = nullptr;
  // GUID_NULL as the libid means the module has no library. Otherwise a new library is built from
  // the description on each call.
  if (info_.type_library.libid == GUID_NULL) return E_FAIL;
  return com::MakeTypeLib(info_.type_library, lib);
}

std::wstring Module::AppKey(const std::wstring& path) const {
  if (!info_.app_key.empty()) return info_.app_key;
  // Without an explicit app_key, the key is the file name after the last backslash:
  // "C:\\x\\thing.dll" gives "thing.dll". With no backslash, npos + 1 is 0 and the whole path is
  // used.
  return path.substr(path.find_last_of(L'\\') + 1);
}

HRESULT Module::DllRegisterServer(bool type_library) {
  std::wstring path = ModulePath();
  if (path.empty()) return SELFREG_E_CLASS;
  // Chaining with && stops all further writes after the first failure, and the call returns
  // SELFREG_E_CLASS. Keys already written are left in place.
  bool ok = true;
  std::wstring app_id = info_.app_id ? GuidString(*info_.app_id) : std::wstring();
  if (info_.app_id) {
    ok = ok && SetText(L"AppID\\" + app_id, nullptr, info_.app_name);
    // Links the executable's file name to the AppID.
    ok = ok && SetText(L"AppID\\" + AppKey(path), L"AppID", app_id);
  }
  const bool has_library = info_.type_library.libid != GUID_NULL;
  std::wstring libid = has_library ? GuidString(info_.type_library.libid) : std::wstring();
  for (const ClassInfo& c : info_.classes) {
    std::wstring clsid = GuidString(*c.clsid);
    if (!c.prog_id.empty()) {
      ok = ok && SetText(c.prog_id, nullptr, c.description) && SetText(c.prog_id + L"\\CLSID", nullptr, clsid);
    }
    if (!c.version_independent_prog_id.empty()) {
      const std::wstring& vi = c.version_independent_prog_id;
      ok = ok && SetText(vi, nullptr, c.description) && SetText(vi + L"\\CLSID", nullptr, clsid);
      // CurVer points the version-independent ProgID at the versioned one.
      if (!c.prog_id.empty()) ok = ok && SetText(vi + L"\\CurVer", nullptr, c.prog_id);
    }
    std::wstring key = L"CLSID\\" + clsid;
    ok = ok && SetText(key, nullptr, c.description);
    if (!c.prog_id.empty()) ok = ok && SetText(key + L"\\ProgID", nullptr, c.prog_id);
    if (!c.version_independent_prog_id.empty()) {
      ok = ok && SetText(key + L"\\VersionIndependentProgID", nullptr, c.version_independent_prog_id);
    }
    if (info_.app_id) ok = ok && SetText(key, L"AppID", app_id);
    if (c.programmable) ok = ok && MakeKey(key + L"\\Programmable");
    if (c.control) ok = ok && MakeKey(key + L"\\Control");
    if (c.insertable) ok = ok && MakeKey(key + L"\\Insertable");
    ok = ok && SetText(key + L"\\InprocServer32", nullptr, path);
    if (!c.threading_model.empty()) ok = ok && SetText(key + L"\\InprocServer32", L"ThreadingModel", c.threading_model);
    if (c.toolbox_bitmap) {
      // For example, a bitmap id of 1 is written as "<path>, 1".
      ok = ok && SetText(key + L"\\ToolboxBitmap32", nullptr, path + L", " + std::to_wstring(c.toolbox_bitmap));
    }
    if (c.misc_status) {
      // The MiscStatus default is "0"; subkey "1" holds the status bits for DVASPECT_CONTENT.
      ok = ok && SetText(key + L"\\MiscStatus", nullptr, L"0") &&
           SetText(key + L"\\MiscStatus\\1", nullptr, std::to_wstring(c.misc_status));
    }
    if (has_library) ok = ok && SetText(key + L"\\TypeLib", nullptr, libid);
    if (!c.version.empty()) ok = ok && SetText(key + L"\\Version", nullptr, c.version);
  }
  if (!ok) return SELFREG_E_CLASS;
  // The type library is registered only after every class key has been written, and only when
  // asked for.
  if (type_library && has_library) {
    ITypeLib* lib = nullptr;
    HRESULT hr = GetTypeLib(&lib);
    if (SUCCEEDED(hr)) {
      hr = RegisterTypeLib(lib, path.c_str(), nullptr);
      lib->Release();
    }
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
  }
  return S_OK;
}

HRESULT Module::DllUnregisterServer(bool type_library) {
  // Unregistration is best effort: RemoveTree results are not checked.
  for (const ClassInfo& c : info_.classes) {
    RemoveTree(c.prog_id);
    RemoveTree(c.version_independent_prog_id);
    RemoveTree(L"CLSID\\" + GuidString(*c.clsid));
  }
  if (info_.app_id) {
    RemoveTree(L"AppID\\" + GuidString(*info_.app_id));
    RemoveTree(L"AppID\\" + AppKey(ModulePath()));
  }
  if (type_library && info_.type_library.libid != GUID_NULL) {
    const com::TypeLibDesc& t = info_.type_library;
    HRESULT hr = UnRegisterTypeLib(t.libid, t.major, t.minor, t.lcid, SYS_WIN32);
    // A library that is not registered is no failure of unregistration.
    if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS) return SELFREG_E_TYPELIB;
  }
  return S_OK;
}

}  // namespace atl

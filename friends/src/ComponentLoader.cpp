/*
 * Loads a component from a module in this module's folder. CreateComponent finds the module's
 * entry in a process-wide registry, loads the module on first use, looks up the create function by
 * name and calls it with the interface ID and version. Each loader holds at most one component:
 * CreateComponent releases the previous one first. The registry counts live components per module,
 * and every failure is kept as the last error text.
 */
#include "Palnest/ComponentLoader.h"

#include <windows.h>

#include <map>

namespace {

const char kLoadFailed[] = "%s 加载失败，错误代码：%ld ！";
const char kNoFunction[] = "%s 组件创建函数 %s 不存在，错误代码：%ld ！";
const char kNotCreated[] = "%s 组件创建函数 %s 创建组件失败 ！";
const char kException[] = "%s 组件创建函数 %s 发生了异常错误！";

// handle stays null until the first successful load. liveComponents rises with each created
// component and falls with each release.
struct ModuleEntry {
  HMODULE handle = nullptr;
  int liveComponents = 0;
};

// Module file name -> its entry. At process exit the modules that no
// component still needs are freed; the others stay loaded.
class ModuleRegistry {
 public:
  // Runs at static destruction. A module that still has a live component stays loaded, so that
  // component's code is not unmapped while it is in use.
  ~ModuleRegistry() {
    for (auto& [name, entry] : m_entries) {
      if (entry.handle != nullptr && entry.liveComponents == 0) ::FreeLibrary(entry.handle);
      entry.handle = nullptr;
    }
  }
  // Adds an empty entry for a new name. The constructor calls it, so Find later succeeds for every
  // constructed loader.
  ModuleEntry& Entry(const std::string& moduleName) { return m_entries[moduleName]; }
  ModuleEntry* Find(const std::string& moduleName) {
    auto it = m_entries.find(moduleName);
    return it == m_entries.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, ModuleEntry> m_entries;
};

ModuleRegistry& Registry() {
  static ModuleRegistry registry;
  return registry;
}

// The failure texts, one form each.
CString LoadFailedText(const std::string& module, long code) {
  CString text;
  text.Format(kLoadFailed, module.c_str(), code);
  return text;
}

CString NoFunctionText(const std::string& module, const std::string& function, long code) {
  CString text;
  text.Format(kNoFunction, module.c_str(), function.c_str(), code);
  return text;
}

CString FunctionText(const char* format, const std::string& module, const std::string& function) {
  CString text;
  text.Format(format, module.c_str(), function.c_str());
  return text;
}

}  // namespace

CComponentLoaderBase::CComponentLoaderBase(const GUID* iid, DWORD version, const char* moduleName,
                                           const char* functionName)
    : m_strFunctionName(functionName ? functionName : ""),
      m_strModuleName(moduleName ? moduleName : ""),
      m_pInterfaceID(iid),
      m_nInterfaceVersion(version) {
  Registry().Entry(m_strModuleName);
}

CComponentLoaderBase::~CComponentLoaderBase() = default;

void CComponentLoaderBase::ReleaseComponent() {
  if (m_pComponent == nullptr) return;
  // The pointer is cleared before DestroyComponent runs, so a ReleaseComponent reached again finds
  // nothing and the count falls only once.
  void* component = m_pComponent;
  m_pComponent = nullptr;
  DestroyComponent(component);
  if (ModuleEntry* entry = Registry().Find(m_strModuleName)) --entry->liveComponents;
}

// Returns this module's folder with m_strModuleName appended (a module at C:\game\a.dll and the
// name b.dll give C:\game\b.dll), or an empty string when this module's file name cannot be read.
std::string CComponentLoaderBase::ModulePath() const {
  static const char anchor = 0;  // any address inside this module
  HMODULE self = nullptr;
  char path[MAX_PATH] = "";
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &anchor, &self) ||
      ::GetModuleFileNameA(self, path, sizeof path) == 0) {
    return std::string();
  }
  std::string folder(path);
  folder.erase(folder.find_last_of('\\') + 1);
  return folder + m_strModuleName;
}

// Records the text, shows it in a message box with no owner, and returns false so a caller can
// write return Fail(...).
bool CComponentLoaderBase::Fail(const CString& text) {
  m_strLastError = text;
  ::MessageBoxA(nullptr, text, kCaption, MB_ICONINFORMATION);
  return false;
}

bool CComponentLoaderBase::CreateComponent() {
  ReleaseComponent();
  ModuleEntry* entry = Registry().Find(m_strModuleName);
  if (entry == nullptr) return Fail(LoadFailedText(m_strModuleName, static_cast<long>(::GetLastError())));
  try {
    if (entry->handle == nullptr) {
      // By full path only: a module of that name elsewhere on the search
      // path is never taken instead.
      const std::string path = ModulePath();
      HMODULE module = path.empty() ? nullptr : ::LoadLibraryA(path.c_str());
      if (module == nullptr) return Fail(LoadFailedText(m_strModuleName, static_cast<long>(::GetLastError())));
      entry->handle = module;
    }
    const FARPROC create = ::GetProcAddress(entry->handle, m_strFunctionName.c_str());
    if (create == nullptr) {
      return Fail(NoFunctionText(m_strModuleName, m_strFunctionName, static_cast<long>(::GetLastError())));
    }
    m_pComponent = CallCreateFunction(create, m_pInterfaceID, m_nInterfaceVersion);
  } catch (...) {
    m_pComponent = nullptr;
    m_strLastError = FunctionText(kException, m_strModuleName, m_strFunctionName);
    return false;
  }
  if (m_pComponent == nullptr) return Fail(FunctionText(kNotCreated, m_strModuleName, m_strFunctionName));
  // Counted only once a component exists, to pair with the decrement in ReleaseComponent.
  ++entry->liveComponents;
  return true;
}

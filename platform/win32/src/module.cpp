// Modules over dlopen, with load counts and built-in system modules.
//
// Two locks: the loader lock (recursive) is held for a whole LoadLibraryA or
// FreeLibrary, including dlopen and dlclose, so a module's constructors may
// load further modules; the table lock guards the table only and is never
// held across dlopen or dlclose, so constructors and destructors can call
// ModuleFromAddress.

#include "win32/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel_util.h"
#include "standin/detail/handles.h"
#include "standin/detail/modules.h"
#include "standin/detail/paths.h"
#include "standin/win32.h"
#include "win32/handle.h"
#include "win32/system.h"
#include "win32/winerror.h"

namespace standin::detail {
namespace {

struct Module {
  enum class Kind { Program, Library, Builtin } kind = Kind::Library;
  std::string key;        // canonical host path, or "builtin:" + lower-case name
  std::string file_name;  // Windows-form path (GBK) for GetModuleFileNameA
  void* dl = nullptr;     // our dlopen reference (one per module), if any
  int loads = 0;          // LoadLibraryA count
  std::map<std::string, FARPROC> exports;  // built-in modules only
};

class Modules {
 public:
  static Modules& Get() {
    static auto* modules = new Modules();  // lives until exit
    return *modules;
  }

  std::recursive_mutex loader;
  std::mutex lock;
  HandleTable<Module> table;
  std::map<std::string, uint32_t> by_key;  // guarded by lock
  // Folders searched for a bare name in place of the usual ones (test
  // control); guarded by lock.
  std::optional<std::vector<std::string>> search_folders;
  // File names (lower case) that LoadLibraryA treats as missing (test
  // control); guarded by lock.
  std::vector<std::string> missing;

  bool IsMissing(const std::string& file_name) {
    std::lock_guard<std::mutex> g(lock);
    return std::find(missing.begin(), missing.end(), AsciiLower(file_name)) != missing.end();
  }

  // The entry for key, created by make() when missing. Call with lock held.
  template <class Make>
  uint32_t FindOrAdd(const std::string& key, Make make) {
    auto it = by_key.find(key);
    if (it != by_key.end()) return it->second;
    auto m = std::make_shared<Module>();
    m->key = key;
    make(*m);
    uint32_t value = table.Insert(m);
    if (value != 0) by_key[key] = value;
    return value;
  }

  uint32_t Program() {
    std::lock_guard<std::mutex> g(lock);
    return ProgramLocked();
  }

  // Call with lock held.
  uint32_t ProgramLocked() {
    return FindOrAdd(ProgramKey(), [](Module& m) {
      m.kind = Module::Kind::Program;
      m.file_name = WindowsPath(ProgramPath()).value_or(std::string());
      m.dl = dlopen(nullptr, RTLD_NOW);
    });
  }

  // Call with lock held.
  uint32_t Library(const std::string& canonical) {
    if (canonical == ProgramKey()) return ProgramLocked();
    return FindOrAdd(canonical, [&](Module& m) {
      m.file_name = WindowsPath(canonical).value_or(std::string());
    });
  }

  // Call with lock held. `name` is lower case with its extension.
  uint32_t Builtin(const std::string& name) {
    return FindOrAdd("builtin:" + name, [&](Module& m) {
      m.kind = Module::Kind::Builtin;
      m.file_name = "\\windows\\system32\\" + name;
    });
  }

  bool IsBuiltin(const std::string& name) {
    std::lock_guard<std::mutex> g(lock);
    return by_key.count("builtin:" + name) != 0;
  }

  static const std::string& ProgramKey() {
    static const std::string key = Canonical(ProgramPath());
    return key;
  }

  static std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf) == nullptr) return path;
    return buf;
  }

 private:
  Modules() {
    std::lock_guard<std::mutex> g(lock);
    uint32_t k32 = Builtin("kernel32.dll");
    table.Get(k32)->exports["GetSystemPowerStatus"] = reinterpret_cast<FARPROC>(&GetSystemPowerStatus);
  }
};

// The name with ".dll" added when its file part has no extension (a final
// '.' means "no extension" and is dropped).
std::string WithExtension(std::string_view name) {
  size_t sep = LastSeparator(name);
  std::string_view file = sep == std::string_view::npos ? name : name.substr(sep + 1);
  std::string out(name);
  if (!file.empty() && file.back() == '.') {
    out.pop_back();
  } else if (file.find('.') == std::string_view::npos) {
    out += ".dll";
  }
  return out;
}

std::string BaseName(std::string_view name) {
  size_t sep = LastSeparator(name);
  return std::string(sep == std::string_view::npos ? name : name.substr(sep + 1));
}

bool IsFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Host path of the file a Windows module name stands for, or empty.
std::string FindModuleFile(const std::string& name) {
  if (LastSeparator(name) != std::string::npos) {
    std::optional<std::string> host = HostPath(name);
    return host && IsFile(*host) ? *host : std::string();
  }
  std::optional<std::vector<std::string>> chosen;
  {
    Modules& mods = Modules::Get();
    std::lock_guard<std::mutex> g(mods.lock);
    chosen = mods.search_folders;
  }
  std::vector<std::string> folders;
  if (chosen) {
    folders = std::move(*chosen);
  } else {
    if (std::optional<std::string> program = WindowsPath(ProgramFolder())) folders.push_back(*program + "\\");
    folders.push_back(".\\");
  }
  for (const std::string& folder : folders) {
    std::optional<std::string> host = HostPath(folder + name);
    if (host && IsFile(*host)) return *host;
  }
  return std::string();
}

void* LinkMapOf(void* dl) {
  struct link_map* map = nullptr;
  if (dl == nullptr || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return map;
}

// Host path of the object whose link map is `map` (the program for the main map).
std::string PathOfLinkMap(const struct link_map* map) {
  if (map->l_name == nullptr || map->l_name[0] == '\0') return Modules::ProgramKey();
  return Modules::Canonical(map->l_name);
}

HMODULE ToHandle(uint32_t value) { return MakeHandle<HMODULE>(value); }

}  // namespace

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (address == nullptr ||
      dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
    return nullptr;
  }
  std::string path = PathOfLinkMap(map);
  Modules& mods = Modules::Get();
  if (path == Modules::ProgramKey()) return ToHandle(mods.Program());
  std::lock_guard<std::mutex> g(mods.lock);
  return ToHandle(mods.Library(path));
}

void AddBuiltinExport(const std::string& module, const std::string& name, FARPROC function) {
  Modules& mods = Modules::Get();
  std::lock_guard<std::mutex> g(mods.lock);
  uint32_t value = mods.Builtin(AsciiLower(WithExtension(module)));
  if (auto m = mods.table.Get(value)) m->exports[name] = function;
}

}  // namespace standin::detail

namespace standin::win32 {

void SetModuleSearchFolders(std::optional<std::vector<std::string>> folders) {
  if (folders) {
    for (std::string& folder : *folders) {
      if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    }
  }
  detail::Modules& mods = detail::Modules::Get();
  std::lock_guard<std::mutex> g(mods.lock);
  mods.search_folders = std::move(folders);
}

void SetMissingModules(std::vector<std::string> file_names) {
  for (std::string& name : file_names) name = detail::AsciiLower(name);
  detail::Modules& mods = detail::Modules::Get();
  std::lock_guard<std::mutex> g(mods.lock);
  mods.missing = std::move(file_names);
}

}  // namespace standin::win32

using namespace standin::detail;

extern "C" {

HMODULE LoadLibraryA(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Modules& mods = Modules::Get();
  std::lock_guard<std::recursive_mutex> loader(mods.loader);
  std::string full = WithExtension(name);
  std::string builtin = AsciiLower(BaseName(full));
  if (mods.IsBuiltin(builtin)) {
    std::lock_guard<std::mutex> g(mods.lock);
    uint32_t value = mods.Builtin(builtin);
    mods.table.Get(value)->loads++;
    return ToHandle(value);
  }
  std::string host = mods.IsMissing(BaseName(full)) ? std::string() : FindModuleFile(full);
  if (host.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::string canonical = Modules::Canonical(host);
  {
    std::lock_guard<std::mutex> g(mods.lock);
    // The program itself cannot be opened again; it is always loaded.
    if (canonical == Modules::ProgramKey()) mods.ProgramLocked();
    auto it = mods.by_key.find(canonical);
    if (it != mods.by_key.end()) {
      auto m = mods.table.Get(it->second);
      if (m && (m->dl != nullptr || m->kind == Module::Kind::Program)) {
        m->loads++;
        return ToHandle(it->second);
      }
    }
  }
  void* dl = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    const char* why = dlerror();
    std::string text = std::string("LoadLibraryA: ") + (why ? why : canonical.c_str()) + "\n";
    OutputDebugStringA(text.c_str());
    bool missing = why && std::string(why).find("cannot open shared object file") != std::string::npos;
    SetLastError(missing ? ERROR_MOD_NOT_FOUND : 193 /* ERROR_BAD_EXE_FORMAT */);
    return nullptr;
  }
  void* extra = nullptr;
  uint32_t value;
  {
    std::lock_guard<std::mutex> g(mods.lock);
    // The module's constructors may have registered it already.
    value = mods.Library(canonical);
    auto m = mods.table.Get(value);
    if (!m) {
      extra = dl;
      value = 0;
    } else {
      if (m->dl == nullptr) {
        m->dl = dl;
      } else {
        extra = dl;
      }
      m->loads++;
    }
  }
  if (extra) dlclose(extra);
  if (value == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return ToHandle(value);
}

BOOL FreeLibrary(HMODULE module) {
  Modules& mods = Modules::Get();
  std::lock_guard<std::recursive_mutex> loader(mods.loader);
  void* dl = nullptr;
  std::shared_ptr<Module> m;
  {
    std::lock_guard<std::mutex> g(mods.lock);
    m = mods.table.Get(HandleValue(module));
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (m->loads == 0) return TRUE;  // in the process without LoadLibraryA
    if (--m->loads > 0 || m->kind != Module::Kind::Library || m->dl == nullptr) return TRUE;
    dl = m->dl;
  }
  // Destructors run here and may still look the module up.
  dlclose(dl);
  std::lock_guard<std::mutex> g(mods.lock);
  mods.table.Remove(HandleValue(module));
  mods.by_key.erase(m->key);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  Modules& mods = Modules::Get();
  std::shared_ptr<Module> m;
  {
    std::lock_guard<std::mutex> g(mods.lock);
    m = module == nullptr ? nullptr : mods.table.Get(HandleValue(module));
  }
  if (module == nullptr) m = mods.table.Get(mods.Program());
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {  // ordinals are not kept
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (m->kind == Module::Kind::Builtin) {
    std::lock_guard<std::mutex> g(mods.lock);
    auto it = m->exports.find(name);
    if (it == m->exports.end()) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return it->second;
  }
  void* dl = m->dl;
  void* temporary = nullptr;
  if (dl == nullptr) dl = temporary = dlopen(m->key.c_str(), RTLD_NOW | RTLD_NOLOAD);
  void* symbol = dl ? dlsym(dl, name) : nullptr;
  // dlsym also searches the module's dependencies; only its own symbols count.
  if (symbol != nullptr) {
    Dl_info info;
    struct link_map* owner = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != LinkMapOf(dl)) {
      symbol = nullptr;
    }
  }
  if (temporary) dlclose(temporary);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR name) {
  Modules& mods = Modules::Get();
  if (name == nullptr) return ToHandle(mods.Program());
  std::string full = WithExtension(name);
  std::string builtin = AsciiLower(BaseName(full));
  if (mods.IsBuiltin(builtin)) {
    std::lock_guard<std::mutex> g(mods.lock);
    return ToHandle(mods.Builtin(builtin));
  }
  // Objects in the process, by path or by file name.
  std::string wanted_path;
  if (LastSeparator(full) != std::string::npos) {
    std::optional<std::string> host = HostPath(full);
    if (host) wanted_path = Modules::Canonical(*host);
  }
  std::optional<std::string> wanted_file = GbkToUtf8(BaseName(full));
  struct Search {
    std::string wanted_path, wanted_file, found;
  } search{wanted_path, wanted_file.value_or(std::string()), std::string()};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        std::string path = (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
                               ? Modules::ProgramKey()
                               : Modules::Canonical(info->dlpi_name);
        size_t slash = path.rfind('/');
        std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        bool match = s->wanted_path.empty() ? SameNameNoCase(file, s->wanted_file) : path == s->wanted_path;
        if (!match) return 0;
        s->found = path;
        return 1;
      },
      &search);
  if (search.found.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (search.found == Modules::ProgramKey()) return ToHandle(mods.Program());
  std::lock_guard<std::mutex> g(mods.lock);
  return ToHandle(mods.Library(search.found));
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  Modules& mods = Modules::Get();
  uint32_t value = module == nullptr ? mods.Program() : HandleValue(module);
  std::string file;
  {
    std::lock_guard<std::mutex> g(mods.lock);
    auto m = mods.table.Get(value);
    if (!m) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    file = m->file_name;
  }
  if (file.empty()) {
    SetLastError(ERROR_INVALID_NAME);  // a host path GBK cannot spell
    return 0;
  }
  return CopyOutTruncated(file, buffer, size);
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? ModuleFromAddress(name) : GetModuleHandleA(name);
  if (*module == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN))) {
    Modules& mods = Modules::Get();
    std::lock_guard<std::mutex> g(mods.lock);
    if (auto m = mods.table.Get(HandleValue(*module)); m && m->kind == Module::Kind::Library) m->loads++;
  }
  return TRUE;
}

BOOL DisableThreadLibraryCalls(HMODULE module) {
  (void)module;
  return TRUE;
}

}  // extern "C"

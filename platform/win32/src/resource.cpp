// Resources registered by modules in code, found and locked by the system.

#include "win32/resource.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "standin/detail/handles.h"
#include "win32/handle.h"
#include "win32/module.h"
#include "win32/winerror.h"

namespace {

using standin::detail::HandleTable;
using standin::detail::HandleValue;
using standin::detail::MakeHandle;

struct Resource {
  std::vector<BYTE> bytes;
};

// Type and name keys: "#<id>" for ids (and for "#<digits>" texts), else the
// text in upper case.
std::string IdKey(unsigned long id) {
  std::string key(1, '#');
  key.append(std::to_string(id & 0xFFFF));
  return key;
}

std::string Key(LPCSTR text) {
  if (IS_INTRESOURCE(text)) return IdKey(reinterpret_cast<ULONG_PTR>(text));
  std::string key(text);
  if (key.size() > 1 && key[0] == '#' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
    return IdKey(std::strtoul(key.c_str() + 1, nullptr, 10));
  }
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

uint32_t ModuleKey(HMODULE module) { return HandleValue(module ? module : GetModuleHandleA(nullptr)); }

struct Store {
  std::mutex lock;
  HandleTable<Resource> table;
  // (module, type, name) -> language -> handle value of the table.
  std::map<std::tuple<uint32_t, std::string, std::string>, std::map<WORD, uint32_t>> index;
};

Store& TheStore() {
  static auto* store = new Store();  // lives until exit
  return *store;
}

}  // namespace

BOOL RegisterResourceA(HMODULE module, LPCSTR type, LPCSTR name, WORD language, const void* data, DWORD size) {
  if (type == nullptr || name == nullptr || (data == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto resource = std::make_shared<Resource>();
  const auto* first = static_cast<const BYTE*>(data);
  resource->bytes.assign(first, first + size);
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.lock);
  const uint32_t value = s.table.Insert(resource);
  if (value == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // A replaced resource keeps its bytes (someone may hold them locked);
  // lookups find the new one.
  s.index[{ModuleKey(module), Key(type), Key(name)}][language] = value;
  return TRUE;
}

extern "C" {

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (type == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint32_t owner = ModuleKey(module);
  const std::string type_key = Key(type);
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.index.find({owner, type_key, Key(name)});
  if (it != s.index.end() && !it->second.empty()) return MakeHandle<HRSRC>(it->second.begin()->second);
  bool type_known = false;
  for (const auto& [key, languages] : s.index) {
    if (std::get<0>(key) == owner && std::get<1>(key) == type_key && !languages.empty()) type_known = true;
  }
  SetLastError(type_known ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!TheStore().table.Get(HandleValue(resource))) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return MakeHandle<HGLOBAL>(HandleValue(resource));
}

LPVOID LockResource(HGLOBAL loaded) {
  std::shared_ptr<Resource> r = TheStore().table.Get(HandleValue(loaded));
  if (!r) return nullptr;
  // A resource's bytes never move or change once registered; an empty one
  // still has an address.
  static BYTE empty = 0;
  return r->bytes.empty() ? &empty : r->bytes.data();
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  std::shared_ptr<Resource> r = TheStore().table.Get(HandleValue(resource));
  return r ? static_cast<DWORD>(r->bytes.size()) : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"

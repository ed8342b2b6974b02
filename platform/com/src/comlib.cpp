// The COM library: apartments, activation through the registry, GUID text
// and task memory.

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "ole2.h"
#include "standin/com.h"
#include "win32/module.h"
#include "winreg.h"

namespace {

// One thread's CoInitialize nesting count and the threading model from its first call.
struct Apartment {
  int count = 0;
  DWORD model = 0;
};
// Thread-local, so each thread must initialize on its own before CoGetClassObject succeeds there.
thread_local Apartment t_apartment;

struct Servers {
  std::mutex lock;
  std::map<std::string, HMODULE> by_path;  // the path as registered -> module
  // by_path keeps each path once; order lists paths in the order they were first loaded, for
  // LoadedServers.
  std::vector<std::string> order;
};

Servers& LoadedServerTable() {
  // Never deleted, so the table stays valid for the whole life of the process.
  static auto* servers = new Servers();  // servers stay loaded until exit
  return *servers;
}

typedef HRESULT (*GetClassObjectProc)(REFCLSID, REFIID, LPVOID*);

// A value of HKEY_CLASSES_ROOT\path as text; false when missing or not text.
bool ReadClassesText(const std::wstring& path, const wchar_t* name, std::wstring* out) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // size is in bytes; the buffer rounds it to characters plus one zero, so the text stays
    // terminated. For example, 12 bytes give 4 elements and 16 bytes of room.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD room = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &room) ==
        ERROR_SUCCESS) {
      *out = buffer.data();
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

bool KeyExists(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Copies the text and its terminator into CoTaskMemAlloc memory, which the caller frees with
// CoTaskMemFree; null when allocation fails.
LPOLESTR TaskString(const std::wstring& text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return out;
}

}  // namespace

namespace com_internal {

std::wstring GuidText(const GUID& g) {
  wchar_t buffer[40];
  // The braced form is 38 characters plus the terminator, which fits the 40-character buffer.
  std::swprintf(buffer, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buffer;
}

bool ParseGuid(const std::wstring& text, GUID* out) {
  // 38 = two braces plus the 36 characters of the 8-4-4-4-12 form.
  if (text.size() != 38 || text[0] != L'{' || text[37] != L'}') return false;
  char ascii[39];  // the braced form, so the parser never looks past the text
  ascii[0] = '{';
  for (int i = 0; i < 36; ++i) {
    wchar_t c = text[1 + i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Dashes must sit at inner offsets 8, 13, 18 and 23, and every other character must be an
    // ASCII hex digit; the > 0x7F test rejects wide characters that iswxdigit might accept.
    if (dash ? c != L'-' : !std::iswxdigit(c) || c > 0x7F) return false;
    ascii[1 + i] = static_cast<char>(c);
  }
  ascii[37] = '}';
  ascii[38] = 0;
  *out = MakeGuid(ascii);
  return true;
}

void* LoadServerModule(const std::wstring& path) {
  // The kernel part maps the Windows-form path to the host and loads the
  // library once; loading it again only counts, and nothing frees it.
  std::string ansi = WideToAnsi(path);
  HMODULE module = LoadLibraryA(ansi.c_str());
  if (!module) return nullptr;
  Servers& s = LoadedServerTable();
  std::lock_guard<std::mutex> g(s.lock);
  // emplace inserts only on the first load, so repeated loads of one path add nothing to order.
  if (s.by_path.emplace(ansi, module).second) s.order.push_back(ansi);
  return module;
}

void* ServerExport(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace com_internal

using com_internal::GuidText;
using com_internal::ParseGuid;

extern "C" {

HRESULT CoInitializeEx(LPVOID, DWORD co_init) {
  // Only the COINIT_APARTMENTTHREADED bit is kept and compared; other flags are ignored.
  DWORD model = co_init & COINIT_APARTMENTTHREADED;
  Apartment& a = t_apartment;
  if (a.count > 0) {
    // A nested call with another model fails without counting. A matching call counts and returns
    // S_FALSE, so two CoInitialize calls give S_OK, then S_FALSE, with count 2.
    if (a.model != model) return RPC_E_CHANGED_MODE;
    ++a.count;
    return S_FALSE;
  }
  a.count = 1;
  a.model = model;
  return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Calls beyond the count do nothing, so the count never goes below zero.
  if (t_apartment.count > 0) --t_apartment.count;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
void OleUninitialize() { CoUninitialize(); }

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
  // Only in-process contexts are served; other contexts report the class as not registered.
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  std::wstring key = L"CLSID\\" + GuidText(clsid);
  std::wstring path;
  // Reads the default (unnamed) value of CLSID\{guid}\InprocServer32.
  if (!ReadClassesText(key + L"\\InprocServer32", nullptr, &path)) return REGDB_E_CLASSNOTREG;
  // A registered key with an empty path is reported as a missing DLL, not as an unregistered
  // class.
  if (path.empty()) return CO_E_DLLNOTFOUND;
  void* module = com_internal::LoadServerModule(path);
  if (!module) return CO_E_DLLNOTFOUND;
  auto get = reinterpret_cast<GetClassObjectProc>(com_internal::ServerExport(module, "DllGetClassObject"));
  if (!get) return CO_E_ERRORINDLL;
  HRESULT hr = get(clsid, riid, ppv);
  // Clears the output on failure even if the server wrote to it.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  // The factory is always requested as IClassFactory, whatever riid is. It is released after
  // CreateInstance whether or not that call succeeds.
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() {}  // servers stay loaded until the process ends

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) {
  std::wstring t = GuidText(guid);
  // size counts characters including the terminator: 39 are needed, 39 is returned, and 0 when the
  // buffer is too small.
  if (!text || size < static_cast<int>(t.size() + 1)) return 0;
  std::memcpy(text, t.c_str(), (t.size() + 1) * sizeof(OLECHAR));
  return static_cast<int>(t.size() + 1);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  *text = TaskString(GuidText(clsid));
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromCLSID(iid, text); }

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid) {
  if (!prog_id || !clsid) return E_INVALIDARG;
  std::wstring text;
  // An empty ProgID fails before any registry lookup; every failure leaves clsid as CLSID_NULL.
  if (!*prog_id || !ReadClassesText(std::wstring(prog_id) + L"\\CLSID", nullptr, &text) ||
      !ParseGuid(text, clsid)) {
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!clsid) return E_INVALIDARG;
  *clsid = CLSID_NULL;
  if (!text || !*text) return S_OK;  // as on Windows: an empty string is CLSID_NULL
  // A leading brace means literal GUID text; anything else is looked up as a ProgID, so "Foo.Bar"
  // reads Foo.Bar\CLSID.
  if (text[0] == L'{') return ParseGuid(text, clsid) ? S_OK : CO_E_CLASSSTRING;
  return CLSIDFromProgID(text, clsid);
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
  if (!iid) return E_INVALIDARG;
  *iid = IID_NULL;
  // Null gives IID_NULL with S_OK, but an empty string fails the 38-character check and returns
  // CO_E_IIDSTRING.
  if (!text) return S_OK;
  return ParseGuid(text, iid) ? S_OK : CO_E_IIDSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id) {
  if (!prog_id) return E_INVALIDARG;
  *prog_id = nullptr;
  std::wstring key = L"CLSID\\" + GuidText(clsid);
  std::wstring text;
  if (!ReadClassesText(key + L"\\ProgID", nullptr, &text) || text.empty()) {
    // Tells a registered class that lacks a ProgID apart from a class that is not registered at
    // all.
    return KeyExists(key) ? REGDB_E_KEYMISSING : REGDB_E_CLASSNOTREG;
  }
  *prog_id = TaskString(text);
  return *prog_id ? S_OK : E_OUTOFMEMORY;
}

// Zero sizes are rounded up to 1, so a zero request still returns a block and a zero realloc does
// not free it.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) { return std::realloc(block, size ? size : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

}  // extern "C"

namespace standin::com {

int ApartmentCount() { return t_apartment.count; }

std::vector<std::string> LoadedServers() {
  Servers& s = LoadedServerTable();
  std::lock_guard<std::mutex> g(s.lock);
  return s.order;
}

void Reset() {
  ResetRegistry();
  com_internal::ResetPropertyFrames();
}

}  // namespace standin::com

// Type libraries described in code, and their registration.

#include <atomic>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "com/typelib.h"
#include "internal.h"
#include "oleauto.h"
#include "winreg.h"

using com_internal::GuidText;
using com_internal::NameEquals;

namespace {

// One immutable description is shared by a library and every type info made from it, so each of
// them keeps it alive.
typedef std::shared_ptr<const com::TypeLibDesc> Desc;

// Supplies the IUnknown reference counting for a single COM interface I.
template <class I>
class RefCounted : public I {
 public:
  // An atomic count, so AddRef and Release may be called from any thread.
  ULONG AddRef() override { return ++refs_; }
  // The object deletes itself when the count reaches zero; the returned count must not be followed
  // by any use of the object.
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // The destructor is protected so that objects are destroyed only through Release.
  virtual ~RefCounted() = default;
  HRESULT Answer(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == uuidof<I>()) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // The count starts at 1, so whoever calls new owns the first reference and hands it out without
  // an AddRef.
  std::atomic<ULONG> refs_{1};
};

// A null out pointer is treated as "not wanted" and succeeds; otherwise the string is allocated
// with its exact length, so embedded nulls are kept.
HRESULT SetBstr(BSTR* out, const std::wstring& text) {
  if (!out) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Returns the position of the first type with this GUID, or -1 if there is none. The position also
// serves as the HREFTYPE passed between GetRefTypeOfImplType and GetRefTypeInfo.
int IndexOf(const Desc& desc, REFGUID guid) {
  for (size_t i = 0; i < desc->types.size(); ++i) {
    if (desc->types[i].guid == guid) return static_cast<int>(i);
  }
  return -1;
}

class TypeLib;

// Presents one entry of the shared description, chosen by its index, as an ITypeInfo.
class TypeInfo final : public RefCounted<ITypeInfo> {
 public:
  TypeInfo(Desc desc, size_t index) : desc_(std::move(desc)), index_(index) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv); }

  // The attribute block is allocated with new, so it must be returned through ReleaseTypeAttr and
  // not freed any other way.
  HRESULT GetTypeAttr(TYPEATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    const com::TypeInfoDesc& t = Type();
    auto* a = new TYPEATTR{};
    a->guid = t.guid;
    a->lcid = desc_->lcid;
    a->memidConstructor = DISPID_UNKNOWN;
    a->memidDestructor = DISPID_UNKNOWN;
    a->typekind = t.kind;
    // Every member is counted as a function; the count is truncated to a WORD.
    a->cFuncs = static_cast<WORD>(t.members.size());
    // Types other than coclasses report one implemented type, whatever their implements list
    // holds.
    a->cImplTypes = static_cast<WORD>(t.kind == TKIND_COCLASS ? t.implements.size() : 1);
    a->wTypeFlags = t.flags;
    a->wMajorVerNum = desc_->major;
    a->wMinorVerNum = desc_->minor;
    *attr = a;
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

  // Members carry a single name, so at most one name is returned even when max allows more.
  HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    for (const auto& m : Type().members) {
      if (m.id == id) {
        // When max is 0, the member was found but nothing is copied, so count stays 0 and the call
        // still succeeds.
        if (max == 0) return S_OK;
        *count = 1;
        return SetBstr(names, m.name);
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }

  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_INVALIDARG;
    const com::TypeInfoDesc& t = Type();
    if (t.kind != TKIND_COCLASS || index >= t.implements.size()) return TYPE_E_ELEMENTNOTFOUND;
    // An implemented interface is resolved by its IID within the same description; one that is not
    // described there has no reference.
    int i = IndexOf(desc_, t.implements[index].iid);
    if (i < 0) return TYPE_E_ELEMENTNOTFOUND;
    *ref = i;
    return S_OK;
  }

  HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_INVALIDARG;
    const com::TypeInfoDesc& t = Type();
    if (t.kind != TKIND_COCLASS || index >= t.implements.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = t.implements[index].flags;
    return S_OK;
  }

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    // Every slot is reset first, so slots that are not resolved read as DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const auto& m : Type().members) {
      // Only the first name is looked up, case-insensitively for ASCII letters. Any further names
      // count as unknown, so with count 2 the call sets ids[0] but returns DISP_E_UNKNOWNNAME.
      if (names[0] && NameEquals(m.name, names[0])) {
        ids[0] = m.id;
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }

  // Calls go through the object's own IDispatch; the description holds no code.
  HRESULT Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override {
    if (help_context) *help_context = 0;
    if (help_file) *help_file = nullptr;
    const com::TypeInfoDesc& t = Type();
    if (id == DISPID_UNKNOWN) {  // MEMBERID_NIL: the type itself
      // The result of allocating the name is not checked; the HRESULT returned comes from the doc
      // string.
      SetBstr(name, t.name);
      return SetBstr(doc, t.help);
    }
    for (const auto& m : t.members) {
      if (m.id == id) {
        SetBstr(name, m.name);
        return SetBstr(doc, m.help);
      }
    }
    if (name) *name = nullptr;
    if (doc) *doc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }

  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // Valid references are indices into the description's types, such as those given by
    // GetRefTypeOfImplType.
    if (ref < 0 || static_cast<size_t>(ref) >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = new TypeInfo(desc_, static_cast<size_t>(ref));
    return S_OK;
  }

  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;

 private:
  // index_ is checked by the creators and the description never changes, so this lookup stays in
  // range.
  const com::TypeInfoDesc& Type() const { return desc_->types[index_]; }
  Desc desc_;
  size_t index_;
};

// Presents a whole description as an ITypeLib; every type info it hands out shares the same
// description.
class TypeLib final : public RefCounted<ITypeLib> {
 public:
  explicit TypeLib(Desc desc) : desc_(std::move(desc)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv); }

  UINT GetTypeInfoCount() override { return static_cast<UINT>(desc_->types.size()); }

  // Indices run from 0 to GetTypeInfoCount() - 1; the type info is a new object that the caller
  // must release.
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = new TypeInfo(desc_, index);
    return S_OK;
  }

  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = desc_->types[index].kind;
    return S_OK;
  }

  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    int i = IndexOf(desc_, guid);
    if (i < 0) return TYPE_E_ELEMENTNOTFOUND;
    *info = new TypeInfo(desc_, static_cast<size_t>(i));
    return S_OK;
  }

  HRESULT GetLibAttr(TLIBATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = new TLIBATTR{desc_->libid, desc_->lcid, SYS_WIN32, desc_->major, desc_->minor, 0};
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override {
    if (help_context) *help_context = 0;
    if (help_file) *help_file = nullptr;
    // Index -1 describes the library itself; any other index names a type.
    if (index == -1) {
      SetBstr(name, desc_->name);
      return SetBstr(doc, desc_->help);
    }
    if (index < 0 || static_cast<size_t>(index) >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    SetBstr(name, desc_->types[index].name);
    return SetBstr(doc, desc_->types[index].help);
  }

 private:
  Desc desc_;
};

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_INVALIDARG;
  *lib = new TypeLib(desc_);
  if (index) *index = static_cast<UINT>(index_);
  return S_OK;
}

// ---- Registration -----------------------------------------------------------

bool SetText(HKEY base, const std::wstring& sub_key, const wchar_t* name, const std::wstring& value) {
  HKEY key;
  // The key is created if it is missing, along with any missing parent keys.
  if (RegCreateKeyExW(base, sub_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The size in bytes includes the terminating null. For example, "0" is written as 4 bytes when
  // wchar_t is 2 bytes.
  LSTATUS s = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return s == ERROR_SUCCESS;
}

bool GetText(HKEY base, const std::wstring& sub_key, const wchar_t* name, std::wstring* out) {
  HKEY key;
  if (RegOpenKeyExW(base, sub_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  wchar_t buffer[1024];
  // One character is held back from the size given to the registry, so there is always room for
  // the terminator added below.
  DWORD size = sizeof(buffer) - sizeof(wchar_t), type = 0;
  LSTATUS s = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (s != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // Registry strings need not end in a null, so one is placed after the returned bytes. For
  // example, 10 bytes of 2-byte characters put it at index 5.
  buffer[size / sizeof(wchar_t)] = 0;
  *out = buffer;
  return true;
}

std::wstring Hex(unsigned v) {
  wchar_t buffer[16];
  // Lower-case hex with no prefix. For example, a locale of 0x409 gives "409".
  std::swprintf(buffer, 16, L"%x", v);
  return buffer;
}

// For example, version 10.2 is written "a.2".
std::wstring VersionText(WORD major, WORD minor) { return Hex(major) + L"." + Hex(minor); }

// The oleaut marshaler, named as the proxy of every automation interface.
constexpr const wchar_t* kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";

}  // namespace

namespace com {

// The description is copied into shared, const storage, so the caller's copy may change or go away
// afterwards.
HRESULT MakeTypeLib(const TypeLibDesc& desc, ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = new TypeLib(std::make_shared<const TypeLibDesc>(desc));
  return S_OK;
}

}  // namespace com

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR full_path, LPCOLESTR help_dir) {
  if (!lib || !full_path) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr))) return TYPE_E_REGISTRYACCESS;
  // The attributes are copied out so the block can be released at once.
  TLIBATTR a = *attr;
  lib->ReleaseTLibAttr(attr);

  BSTR name = nullptr, doc = nullptr;
  lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  // The library's doc string is preferred; when it is empty the library name is used, and an empty
  // string when neither exists.
  std::wstring text = doc && *doc ? doc : (name ? name : L"");
  SysFreeString(name);
  SysFreeString(doc);

  std::wstring path = full_path;
  // Without a help directory, the folder of the library file is used. "C:\x\lib.tlb" gives
  // "C:\x\", and a path with no slash gives an empty string because npos + 1 is 0.
  std::wstring dir = help_dir ? std::wstring(help_dir) : path.substr(0, path.find_last_of(L"\\/") + 1);
  // One trailing separator is removed, but a directory that is only a separator keeps it.
  if (dir.size() > 1 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  std::wstring libid = GuidText(a.guid);
  std::wstring version = VersionText(a.wMajorVerNum, a.wMinorVerNum);
  std::wstring base = L"TypeLib\\" + libid + L"\\" + version;
  // Each write runs only if the previous ones succeeded; the path is stored under the library's
  // locale in hex.
  bool ok = SetText(HKEY_CLASSES_ROOT, base, nullptr, text) &&
            SetText(HKEY_CLASSES_ROOT, base + L"\\FLAGS", nullptr, L"0") &&
            SetText(HKEY_CLASSES_ROOT, base + L"\\HELPDIR", nullptr, dir) &&
            SetText(HKEY_CLASSES_ROOT, base + L"\\" + Hex(a.lcid) + L"\\win32", nullptr, path);

  // Stops at the first failed write; a type info that cannot be fetched is skipped and is not
  // counted as a failure.
  for (UINT i = 0, n = lib->GetTypeInfoCount(); ok && i < n; ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* t = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&t))) {
      // Only dispatch interfaces, and interfaces marked dual or OLE-automation, get Interface keys
      // routed to the automation marshaler.
      bool automation = t->typekind == TKIND_DISPATCH ||
                        (t->typekind == TKIND_INTERFACE && (t->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
      if (automation) {
        BSTR type_name = nullptr;
        info->GetDocumentation(DISPID_UNKNOWN, &type_name, nullptr, nullptr, nullptr);
        std::wstring key = L"Interface\\" + GuidText(t->guid);
        // The library and its version are recorded against each interface; UnRegisterTypeLib
        // matches on both.
        ok = SetText(HKEY_CLASSES_ROOT, key, nullptr, type_name ? type_name : L"") &&
             SetText(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid", nullptr, kAutomationProxy) &&
             SetText(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32", nullptr, kAutomationProxy) &&
             SetText(HKEY_CLASSES_ROOT, key + L"\\TypeLib", nullptr, libid) &&
             SetText(HKEY_CLASSES_ROOT, key + L"\\TypeLib", L"Version", version);
        SysFreeString(type_name);
      }
      info->ReleaseTypeAttr(t);
    }
    info->Release();
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND) {
  (void)lcid;
  std::wstring lib_text = GuidText(libid);
  std::wstring version = VersionText(major, minor);
  std::wstring base = L"TypeLib\\" + lib_text;
  HKEY check;
  // An unregistered version fails before anything is deleted.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (base + L"\\" + version).c_str(), 0, KEY_READ, &check) != ERROR_SUCCESS) {
    return TYPE_E_REGISTRYACCESS;
  }
  RegCloseKey(check);

  // The interfaces that name this library and version.
  std::vector<std::wstring> interfaces;
  HKEY all;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Interface", 0, KEY_READ, &all) == ERROR_SUCCESS) {
    wchar_t name[256];
    // Interface GUIDs fit in 256 characters; a longer name or the end of the list ends the scan.
    for (DWORD i = 0;; ++i) {
      DWORD size = 256;
      if (RegEnumKeyExW(all, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      std::wstring key = std::wstring(L"Interface\\") + name + L"\\TypeLib";
      std::wstring owner, owner_version;
      // The GUID text is compared without regard to ASCII case, but the version must match
      // exactly.
      if (GetText(HKEY_CLASSES_ROOT, key, nullptr, &owner) && NameEquals(owner, lib_text) &&
          GetText(HKEY_CLASSES_ROOT, key, L"Version", &owner_version) && owner_version == version) {
        interfaces.push_back(std::wstring(L"Interface\\") + name);
      }
    }
    RegCloseKey(all);
  }
  // Keys are deleted only after the scan, so deleting them does not shift the indices the
  // enumeration walks.
  for (const auto& key : interfaces) RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());

  RegDeleteTreeW(HKEY_CLASSES_ROOT, (base + L"\\" + version).c_str());
  // The library's key goes too when no other version remains.
  HKEY lib_key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, base.c_str(), 0, KEY_READ, &lib_key) == ERROR_SUCCESS) {
    wchar_t name[64];
    DWORD size = 64;
    // The library key is empty when not even its first subkey exists.
    bool empty = RegEnumKeyExW(lib_key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    RegCloseKey(lib_key);
    if (empty) RegDeleteTreeW(HKEY_CLASSES_ROOT, base.c_str());
  }
  return S_OK;
}

// Returns the path stored by RegisterTypeLib; the caller frees the BSTR.
HRESULT QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, BSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  std::wstring key = L"TypeLib\\" + GuidText(libid) + L"\\" + VersionText(major, minor) + L"\\";
  std::wstring text;
  // The exact locale is tried first, then locale 0. For example, 0x409 looks under "...\409\win32"
  // and then "...\0\win32".
  if (!GetText(HKEY_CLASSES_ROOT, key + Hex(lcid) + L"\\win32", nullptr, &text) &&
      !GetText(HKEY_CLASSES_ROOT, key + L"0\\win32", nullptr, &text)) {
    return TYPE_E_LIBNOTREGISTERED;
  }
  *path = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *path ? S_OK : E_OUTOFMEMORY;
}

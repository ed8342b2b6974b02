// The running object table and item monikers.

#include <atomic>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "objbase.h"
#include "standin/com.h"

namespace {

// A moniker named by a delimiter and an item ("!" and "FilterGraph ...").
class ItemMoniker final : public IMoniker {
 public:
  // The name is the delimiter followed by the item. The count starts at 1, so the creator owns the
  // first reference.
  explicit ItemMoniker(std::wstring name) : name_(std::move(name)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // All four interfaces answer with the same IMoniker pointer, which works because IMoniker
    // derives from IPersistStream and IPersist.
    if (riid != IID_IUnknown && riid != IID_IMoniker && riid != IID_IPersistStream && riid != IID_IPersist) {
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IMoniker*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = MakeGuid("00000304-0000-0000-C000-000000000046");  // the item moniker class
    return S_OK;
  }
  // Not persistable: IsDirty reports nothing to save, and Load, Save and GetSizeMax are not
  // implemented.
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override;
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT IsEqual(IMoniker* other) override;
  HRESULT Hash(DWORD* hash) override {
    if (!hash) return E_POINTER;
    DWORD h = 0;
    // Wraps modulo 2^32; for example, "ab" gives 97*31+98 = 3105. Equal names give equal hashes,
    // which matches IsEqual.
    for (wchar_t c : name_) h = h * 31 + static_cast<DWORD>(c);
    *hash = h;
    return S_OK;
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (!name) return E_POINTER;
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(OLECHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::wmemcpy(*name, name_.c_str(), name_.size() + 1);
    return S_OK;
  }

 private:
  // Private so that only Release can delete the moniker.
  ~ItemMoniker() = default;
  std::atomic<LONG> refs_{1};
  std::wstring name_;
};

// A null moniker or a failed call gives the empty string. The table matches entries by this text,
// so different moniker objects with the same display name are treated as the same name.
std::wstring DisplayNameOf(IMoniker* moniker) {
  LPOLESTR text = nullptr;
  if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &text)) || !text) return {};
  std::wstring out = text;
  CoTaskMemFree(text);
  return out;
}

struct Entry {
  DWORD cookie;
  std::wstring name;
  IUnknown* object;  // one reference, held until revoked
};

class RunningObjectTable final : public IRunningObjectTable {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IRunningObjectTable) return E_NOINTERFACE;
    *ppv = static_cast<IRunningObjectTable*>(this);
    return S_OK;
  }
  // The table lives as long as the process.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // Flags are ignored. Duplicate names are stored as separate entries with separate cookies, and
  // the success code MK_S_MONIKERALREADYREGISTERED reports that the name was already present.
  // Cookies count up from 1.
  HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!object || !name || !cookie) return E_INVALIDARG;
    std::wstring text = DisplayNameOf(name);
    object->AddRef();
    std::lock_guard<std::mutex> g(lock_);
    bool taken = Find(text) != nullptr;
    *cookie = ++last_cookie_;
    entries_.push_back({*cookie, text, object});
    return taken ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }

  HRESULT Revoke(DWORD cookie) override {
    IUnknown* object = nullptr;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->cookie == cookie) {
          object = it->object;
          entries_.erase(it);
          break;
        }
      }
    }
    if (!object) return E_INVALIDARG;
    object->Release();  // outside the lock: the object may go now
    return S_OK;
  }

  HRESULT IsRunning(IMoniker* name) override {
    std::lock_guard<std::mutex> g(lock_);
    // A null name matches only an entry registered under an empty display name.
    return Find(DisplayNameOf(name)) ? S_OK : S_FALSE;
  }

  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    std::lock_guard<std::mutex> g(lock_);
    // With duplicate names, Find returns the entry registered first.
    const Entry* e = Find(DisplayNameOf(name));
    if (!e) return MK_E_UNAVAILABLE;
    *object = e->object;
    (*object)->AddRef();
    return S_OK;
  }

  std::vector<std::wstring> Names() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::wstring> out;
    // Names come in registration order, with duplicates repeated.
    for (const Entry& e : entries_) out.push_back(e.name);
    return out;
  }

 private:
  const Entry* Find(const std::wstring& name) const {
    for (const Entry& e : entries_) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }

  std::mutex lock_;
  std::vector<Entry> entries_;
  DWORD last_cookie_ = 0;
};

RunningObjectTable& Table() {
  // Never deleted, so objects can still be revoked from the table during static destruction.
  static auto* table = new RunningObjectTable();  // objects may be revoked at exit
  return *table;
}

HRESULT ItemMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* object = nullptr;
  // The entry registered under this moniker's display name is asked for riid, and the table's
  // added reference is dropped whether the query succeeds or fails.
  HRESULT hr = Table().GetObject(this, &object);
  if (FAILED(hr)) return hr;
  hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Compares display names only, so a moniker of another class with the same name is equal.
HRESULT ItemMoniker::IsEqual(IMoniker* other) { return other && DisplayNameOf(other) == name_ ? S_OK : S_FALSE; }

}  // namespace

extern "C" {

HRESULT GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE* table) {
  if (!table) return E_INVALIDARG;
  *table = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *table = &Table();
  return S_OK;
}

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, LPMONIKER* moniker) {
  if (!moniker) return E_INVALIDARG;
  *moniker = new ItemMoniker(std::wstring(delimiter ? delimiter : L"") + (item ? item : L""));
  return S_OK;
}

}  // extern "C"

namespace standin::com {

std::vector<std::wstring> RunningObjectNames() { return Table().Names(); }

}  // namespace standin::com

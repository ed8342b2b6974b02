#pragma once
// Reference counting and QueryInterface for the stand-in's objects. A class
// T implements its interfaces' methods, `IUnknown* Identity()` and
// `void* Find(REFIID)` (the interface it offers for an id other than
// IUnknown, or null); New<T>(...) makes the counted object with one
// reference, which the caller owns.

#include <atomic>
#include <utility>

#include "unknwn.h"

namespace dshow {

template <class T>
class Object final : public T {
 public:
  template <class... A>
  explicit Object(A&&... args) : T(std::forward<A>(args)...) {}

  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown ? this->Identity() : this->Find(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<LONG> refs_{1};
};

template <class T, class... A>
T* New(A&&... args) {
  return new Object<T>(std::forward<A>(args)...);
}

// Adds a reference and hands the pointer out (for out parameters).
template <class I>
I* Share(I* p) {
  if (p) p->AddRef();
  return p;
}

// The class factory entry of a class: no aggregation.
template <class T>
HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* object = New<T>()->Identity();
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace dshow

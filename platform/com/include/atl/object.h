#pragma once
// COM objects: reference counting, FinalConstruct/FinalRelease, the ordered
// interface map that drives QueryInterface, and creation (plain or
// aggregated).
//
// A class derives from atl::Object<T> and from its interfaces, and lists its
// interfaces in order:
//
//   class CThing : public atl::Object<CThing>, public IThing, public IOther {
//    public:
//     static std::span<const atl::InterfaceEntry> Interfaces() {
//       static const atl::InterfaceEntry map[] = {
//           atl::Entry<CThing, IThing>(),
//           atl::Entry<CThing, IDispatch, IThing>(),  // IDispatch through IThing
//           atl::Entry<CThing, IOther>(),
//       };
//       return map;
//     }
//   };
//
// The first entry is the object's identity (its IUnknown). The class itself
// stays abstract: atl::CreateInstance<T> makes the most-derived object that
// implements AddRef, Release and QueryInterface, and takes a module lock for
// the object's lifetime.

#include <atomic>
#include <span>
#include <utility>

#include "unknwn.h"

namespace atl {

struct InterfaceEntry {
  const IID* iid;
  void* (*cast)(void* self);  // self is the T*, as void*
};

template <class T, class I, class Via = I>
void* CastTo(void* self) {
  return static_cast<I*>(static_cast<Via*>(static_cast<T*>(self)));
}

template <class T, class I, class Via = I>
constexpr InterfaceEntry Entry() {
  return {&uuidof<I>(), &CastTo<T, I, Via>};
}

// The lock count of the module this code is linked into (module.h).
LONG ModuleLock();
LONG ModuleUnlock();

class ObjectRoot {
 public:
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

  ULONG InternalAddRef() { return static_cast<ULONG>(++refs_); }
  ULONG InternalRelease() { return static_cast<ULONG>(--refs_); }
  // The outer object when aggregated, else null.
  IUnknown* Outer() const { return outer_; }
  void SetOuter(IUnknown* outer) { outer_ = outer; }

 protected:
  ObjectRoot() = default;
  ~ObjectRoot() = default;
  // Guards the final release against a temporary AddRef/Release pair in
  // FinalRelease deleting the object twice.
  static constexpr LONG kDestroying = 0x40000000;
  std::atomic<LONG> refs_{0};
  IUnknown* outer_ = nullptr;

  template <class>
  friend class Created;
  template <class>
  friend class Aggregate;
};

template <class T>
class Object : public ObjectRoot {
 public:
  // Classes that refuse aggregation say so with their own kAggregatable.
  static constexpr bool kAggregatable = true;

  // QueryInterface over T's interface map.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::span<const InterfaceEntry> map = T::Interfaces();
    if (map.empty()) return E_NOINTERFACE;
    T* self = static_cast<T*>(this);
    if (riid == IID_IUnknown) {
      *ppv = map[0].cast(self);
    } else {
      for (const InterfaceEntry& e : map) {
        if (*e.iid == riid) {
          *ppv = e.cast(self);
          break;
        }
      }
    }
    if (!*ppv) return E_NOINTERFACE;
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }

  // The object's own IUnknown (its first interface).
  IUnknown* GetUnknown() { return static_cast<IUnknown*>(T::Interfaces()[0].cast(static_cast<T*>(this))); }
  // Who counts references: the outer object when aggregated, else this one.
  IUnknown* ControllingUnknown() { return outer_ ? outer_ : GetUnknown(); }
};

// The most-derived form of a plain object.
template <class T>
class Created final : public T {
 public:
  template <class... A>
  explicit Created(A&&... args) : T(std::forward<A>(args)...) {
    ModuleLock();
  }
  ~Created() { ModuleUnlock(); }

  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG n = this->InternalRelease();
    if (n == 0) {
      this->refs_ = ObjectRoot::kDestroying;
      this->FinalRelease();
      delete this;
    }
    return n;
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->InternalQueryInterface(riid, ppv); }
};

// An object inside an aggregate: its interfaces delegate to the outer object.
template <class T>
class Contained final : public T {
 public:
  ULONG AddRef() override { return this->outer_->AddRef(); }
  ULONG Release() override { return this->outer_->Release(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->outer_->QueryInterface(riid, ppv); }
};

// The inner (non-delegating) unknown of an aggregated object.
template <class T>
class Aggregate final : public IUnknown {
 public:
  explicit Aggregate(IUnknown* outer) {
    contained_.SetOuter(outer);
    ModuleLock();
  }
  ~Aggregate() { ModuleUnlock(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return contained_.InternalQueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    ULONG n = static_cast<ULONG>(--refs_);
    if (n == 0) {
      refs_ = ObjectRoot::kDestroying;
      contained_.FinalRelease();
      delete this;
    }
    return n;
  }
  T& Inner() { return contained_; }

 private:
  std::atomic<LONG> refs_{0};
  Contained<T> contained_;
};

// Creates a T: FinalConstruct runs with a guard reference; when it fails the
// object is deleted without FinalRelease. With an outer object the class must
// allow aggregation (T::kAggregatable) and riid must be IID_IUnknown.
template <class T>
HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) {
    if constexpr (!T::kAggregatable) {
      return CLASS_E_NOAGGREGATION;
    } else {
      if (riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
      auto* a = new Aggregate<T>(outer);
      a->AddRef();
      HRESULT hr = a->Inner().FinalConstruct();
      if (FAILED(hr)) {
        delete a;
        return hr;
      }
      *ppv = static_cast<IUnknown*>(a);
      return S_OK;
    }
  }
  auto* p = new Created<T>();
  p->InternalAddRef();
  HRESULT hr = p->FinalConstruct();
  p->InternalRelease();
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  p->AddRef();
  hr = p->QueryInterface(riid, ppv);
  p->Release();  // deletes the object when the interface was refused
  return hr;
}

// Creates a T for use inside this module and returns it with one reference.
template <class T>
HRESULT CreateObject(T** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* p = new Created<T>();
  p->InternalAddRef();
  HRESULT hr = p->FinalConstruct();
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *out = p;
  return S_OK;
}

// A reference-holding pointer.
template <class I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(I* p) : p_(p) {  // NOLINT: adopts an extra reference like a plain assignment
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr o) {
    std::swap(p_, o.p_);
    return *this;
  }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // Takes over a reference the caller already owns.
  void Attach(I* p) {
    Reset();
    p_ = p;
  }
  I* Detach() { return std::exchange(p_, nullptr); }
  I** operator&() {
    Reset();
    return &p_;
  }
  I* operator->() const { return p_; }
  I* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

}  // namespace atl

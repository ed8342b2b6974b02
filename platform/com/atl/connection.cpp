// Connection points, their container and the enumerators.

#include "atl/connection.h"

#include <algorithm>
#include <atomic>

namespace atl {

namespace {

// An enumerator over a snapshot of items, each holding a reference.
template <class IEnum, class Item>
class Enumerator final : public IEnum {
 public:
  // Each item gets one reference here, and the destructor releases it. Next adds a further
  // reference for every item it hands out, which the caller then owns.
  explicit Enumerator(std::vector<Item> items, size_t position = 0) : items_(std::move(items)), position_(position) {
    for (Item& item : items_) Ref(item);
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == uuidof<IEnum>()) {
      *ppv = static_cast<IEnum*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // refs_ starts at zero, so whoever creates an Enumerator calls AddRef once, as Clone,
  // EnumConnections and EnumConnectionPoints do.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    // A null fetched pointer is accepted only when one item is asked for.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && position_ < items_.size()) {
      out[n] = items_[position_++];
      Ref(out[n]);
      ++n;
    }
    if (fetched) *fetched = n;
    // Example: with 3 items, position 2 and count 2, one item is copied, fetched is 1 and the
    // result is S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = items_.size() - position_;
    // The skip is clamped to what is left. With 5 items, position 3 and count 4, left is 2,
    // position becomes 5 and S_FALSE is returned.
    position_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnum** clone) override {
    if (!clone) return E_POINTER;
    // The copy starts at the same position and takes its own references through the constructor.
    auto* copy = new Enumerator(items_, position_);
    copy->AddRef();
    *clone = copy;
    return S_OK;
  }

 private:
  ~Enumerator() {
    for (Item& item : items_) Unref(item);
  }
  static void Ref(CONNECTDATA& d) { d.pUnk->AddRef(); }
  static void Unref(CONNECTDATA& d) { d.pUnk->Release(); }
  static void Ref(IConnectionPoint* p) { p->AddRef(); }
  static void Unref(IConnectionPoint* p) { p->Release(); }

  std::atomic<ULONG> refs_{0};
  std::vector<Item> items_;
  size_t position_;
};

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID iid)
    : container_(container), iid_(iid) {}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The point has no count of its own: it lives exactly as long as its container.
ULONG ConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  void* p = nullptr;
  // The reference that QueryInterface adds is the one sinks_ keeps, and it is released by Unadvise
  // or UnadviseAll. Cookies come from a counter, so each one is new.
  if (FAILED(sink->QueryInterface(iid_, &p)) || !p) return CONNECT_E_CANNOTCONNECT;
  *cookie = next_cookie_++;
  sinks_.push_back({*cookie, static_cast<IDispatch*>(p)});
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie == cookie) {
      IDispatch* sink = it->sink;
      sinks_.erase(it);
      sink->Release();  // may call back into this point: the entry is gone already
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  std::vector<CONNECTDATA> items;
  // CONNECTDATA adds no references here; the Enumerator's constructor takes them.
  for (const Sink& s : sinks_) items.push_back({s.sink, s.cookie});
  auto* e = new Enumerator<IEnumConnections, CONNECTDATA>(std::move(items));
  e->AddRef();
  *connections = e;
  return S_OK;
}

void ConnectionPoint::Fire(DISPID id, std::span<const VARIANT> args) {
  // Each sink is held by the snapshot, so a sink that unadvises itself or another sink during
  // Invoke is not freed before its call.
  std::vector<IDispatch*> snapshot;
  for (const Sink& s : sinks_) {
    s.sink->AddRef();
    snapshot.push_back(s.sink);
  }
  if (snapshot.empty()) return;
  // Keep the owner alive while sinks run.
  container_->AddRef();
  std::vector<VARIANT> reversed(args.begin(), args.end());
  // DISPPARAMS lists arguments last to first, so args[0] ends up in the final slot.
  std::reverse(reversed.begin(), reversed.end());
  for (IDispatch* sink : snapshot) {
    // Each sink gets its own copy: a sink may change its arguments.
    std::vector<VARIANT> copy = reversed;
    // There are no named arguments, and the result and exception info are ignored.
    DISPPARAMS params = {copy.empty() ? nullptr : copy.data(), nullptr, static_cast<UINT>(copy.size()), 0};
    sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    sink->Release();
  }
  container_->Release();
}

void ConnectionPoint::FireLongs(DISPID id, std::initializer_list<LONG> args) {
  std::vector<VARIANT> values;
  for (LONG a : args) {
    VARIANT v;
    VariantInit(&v);
    // VT_I4 holds no resource, so the copies made by Fire need no clearing.
    v.vt = VT_I4;
    v.lVal = a;
    values.push_back(v);
  }
  Fire(id, std::span<const VARIANT>(values));
}

void ConnectionPoint::UnadviseAll() {
  std::vector<Sink> sinks;
  // Emptying sinks_ before releasing means a Release that calls back in finds no sinks.
  sinks.swap(sinks_);
  for (Sink& s : sinks) s.sink->Release();
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  // The first point whose interface matches is returned, with a reference that goes to the
  // container.
  for (ConnectionPoint* p : points_) {
    if (p->Iid() == riid) {
      p->AddRef();
      *point = p;
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  std::vector<IConnectionPoint*> items(points_.begin(), points_.end());
  auto* e = new Enumerator<IEnumConnectionPoints, IConnectionPoint*>(std::move(items));
  e->AddRef();
  *points = e;
  return S_OK;
}

}  // namespace atl

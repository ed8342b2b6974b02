// Handle maps and per-thread state.

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "afximpl.h"

namespace afx {

namespace {

// Identifies a permanent binding; the same handle value can be bound under different kinds without
// clashing, since equality compares both fields.
struct PermanentKey {
  MapKind kind;
  const void* handle;
  bool operator==(const PermanentKey& o) const { return kind == o.kind && handle == o.handle; }
};
struct PermanentKeyHash {
  size_t operator()(const PermanentKey& k) const {
    return std::hash<const void*>()(k.handle) ^ (static_cast<size_t>(k.kind) << 1);
  }
};

// Process-wide map from kind and handle to the object bound to that handle; every access takes
// lock, since any thread may attach or look up.
struct Permanent {
  std::mutex lock;
  std::unordered_map<PermanentKey, CObject*, PermanentKeyHash> objects;
};

Permanent& Perm() {
  // Allocated and never deleted, so lookups made from the destructors of other static objects at
  // exit still find a live map.
  static auto* p = new Permanent();  // lives until exit
  return *p;
}

using TempKey = std::tuple<int, const void*, const CRuntimeClass*>;
// Owns a temporary wrapper together with the callback that detaches it from its handle before the
// object is deleted.
struct TempEntry {
  std::unique_ptr<CObject> object;
  ReleaseFn release;
};

// One per thread and unlocked: each thread sees only the temporaries it created itself.
struct Temporaries {
  std::map<TempKey, TempEntry> objects;
  ~Temporaries() { Clear(); }
  void Clear() {
    // Moving the map out and then calling clear() leaves objects empty, so release callbacks see
    // an empty map and anything they add waits for the next Clear; each object is deleted after
    // its release, when all goes out of scope.
    auto all = std::move(objects);
    objects.clear();
    for (auto& [key, entry] : all) entry.release(entry.object.get());
  }
};

Temporaries& Temps() {
  thread_local Temporaries t;
  return t;
}

// Installed by HookWindowCreate: at the next window creation on this thread it binds the pending
// CWnd to the new HWND, before the window gets its creation messages.
LRESULT CALLBACK CbtFilterHook(int code, WPARAM wparam, LPARAM lparam) {
  ThreadState& st = State();
  if (code == HCBT_CREATEWND && st.wnd_init != nullptr) {
    CWnd* wnd = st.wnd_init;
    // Cleared before subclassing so windows created during the subclass, or later on this thread,
    // are not bound to the same CWnd.
    st.wnd_init = nullptr;
    wnd->SubclassWindow(reinterpret_cast<HWND>(wparam));
  }
  return CallNextHookEx(st.create_hook, code, wparam, lparam);
}

}  // namespace

CObject* FindPermanent(MapKind kind, const void* handle) {
  if (handle == nullptr) return nullptr;
  Permanent& p = Perm();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.objects.find(PermanentKey{kind, handle});
  return it == p.objects.end() ? nullptr : it->second;
}

bool AddPermanent(MapKind kind, const void* handle, CObject* object) {
  Permanent& p = Perm();
  std::lock_guard<std::mutex> g(p.lock);
  // Succeeds for a new key, or when the key is already bound to this same object; fails when
  // another object holds the handle.
  auto [it, inserted] = p.objects.emplace(PermanentKey{kind, handle}, object);
  return inserted || it->second == object;
}

void SetPermanent(MapKind kind, const void* handle, CObject* object) {
  Permanent& p = Perm();
  std::lock_guard<std::mutex> g(p.lock);
  // Overwrites any existing binding, unlike AddPermanent.
  p.objects[PermanentKey{kind, handle}] = object;
}

void RemovePermanent(MapKind kind, const void* handle, const CObject* object) {
  Permanent& p = Perm();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.objects.find(PermanentKey{kind, handle});
  // Only the bound object removes its entry, so a stale caller can't evict an object that has
  // since taken the handle.
  if (it != p.objects.end() && it->second == object) p.objects.erase(it);
}

CObject* FindTemporary(MapKind kind, const void* handle, const CRuntimeClass* cls) {
  auto& objects = Temps().objects;
  // The class is part of the key, so one handle can have temporary wrappers of several runtime
  // classes at once.
  auto it = objects.find(TempKey{static_cast<int>(kind), handle, cls});
  return it == objects.end() ? nullptr : it->second.object.get();
}

void AddTemporary(MapKind kind, const void* handle, const CRuntimeClass* cls, std::unique_ptr<CObject> object,
                  ReleaseFn release) {
  Temps().objects[TempKey{static_cast<int>(kind), handle, cls}] = TempEntry{std::move(object), release};
}

void DeleteTemporaries() { Temps().Clear(); }

size_t TemporaryCount() { return Temps().objects.size(); }

void PurgeTemporaries(MapKind kind, bool (*alive)(const void*)) {
  auto& objects = Temps().objects;
  for (auto it = objects.begin(); it != objects.end();) {
    if (std::get<0>(it->first) == static_cast<int>(kind) && !alive(std::get<1>(it->first))) {
      // Erased before release runs, so the callback sees the map without this entry; the object
      // itself is deleted when entry leaves scope, after release.
      TempEntry entry = std::move(it->second);
      it = objects.erase(it);
      entry.release(entry.object.get());
    } else {
      ++it;
    }
  }
}

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

void HookWindowCreate(CWnd* wnd) {
  ThreadState& st = State();
  st.wnd_init = wnd;
  // One hook per thread, installed on first use and kept until UnhookWindowCreate.
  if (st.create_hook == nullptr) {
    st.create_hook = SetWindowsHookExA(WH_CBT, CbtFilterHook, nullptr, GetCurrentThreadId());
  }
}

bool UnhookWindowCreate() {
  ThreadState& st = State();
  if (st.create_hook != nullptr) {
    UnhookWindowsHookEx(st.create_hook);
    st.create_hook = nullptr;
  }
  // The hook clears wnd_init when it binds a window, so null here means the pending CWnd was taken
  // by a creation.
  const bool created = st.wnd_init == nullptr;
  st.wnd_init = nullptr;
  return created;
}

CWinApp*& AppPointer() {
  // Returned by reference so the application object can store itself here.
  static CWinApp* app = nullptr;
  return app;
}

}  // namespace afx

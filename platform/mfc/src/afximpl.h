#pragma once
// Internal state of the framework: the handle maps (permanent objects
// process-wide, temporary objects per thread) and the per-thread state.

#include <memory>

#include "afxwin.h"

namespace afx {

enum class MapKind { Window, Menu, Dc, Gdi };

// Drop dead handles' temporaries when the thread holds more than this many.
constexpr size_t kTemporaryPurgeThreshold = 256;

// ---- Permanent objects: attached with Attach, process-wide -------------------------
CObject* FindPermanent(MapKind kind, const void* handle);
// False when another object holds the handle.
bool AddPermanent(MapKind kind, const void* handle, CObject* object);
void RemovePermanent(MapKind kind, const void* handle, const CObject* object);
// Makes object the handle's object, whoever held it (GDI objects: two
// objects may attach one stock object; the later one is found).
void SetPermanent(MapKind kind, const void* handle, CObject* object);

// ---- Temporary objects: per thread, until DeleteTemporaries --------------------------
// release: forgets the handle inside the object, so that deleting it leaves
// the handle alone.
using ReleaseFn = void (*)(CObject*);
CObject* FindTemporary(MapKind kind, const void* handle, const CRuntimeClass* cls);
void AddTemporary(MapKind kind, const void* handle, const CRuntimeClass* cls, std::unique_ptr<CObject> object,
                  ReleaseFn release);
void DeleteTemporaries();
size_t TemporaryCount();
// Deletes the temporaries whose handles `alive` reports dead.
void PurgeTemporaries(MapKind kind, bool (*alive)(const void* handle));

// The object for a handle: the permanent one when it is a T, else the
// thread's temporary T for it (made on first use). set stores the handle;
// alive (may be null) tells handles that are gone, whose temporaries are
// dropped when the thread has many.
template <class T, class H>
T* WrapHandle(MapKind kind, H handle, void (*set)(T*, H), ReleaseFn release, bool (*alive)(const void*)) {
  if (handle == nullptr) return nullptr;
  if (alive != nullptr && TemporaryCount() > kTemporaryPurgeThreshold) PurgeTemporaries(kind, alive);
  if (CObject* p = FindPermanent(kind, handle)) {
    if (T* t = dynamic_cast<T*>(p)) return t;
  }
  if (CObject* o = FindTemporary(kind, handle, RUNTIME_CLASS(T))) return static_cast<T*>(o);
  auto made = std::make_unique<T>();
  set(made.get(), handle);
  T* raw = made.get();
  AddTemporary(kind, handle, RUNTIME_CLASS(T), std::move(made), release);
  return raw;
}

// ---- Per-thread state ---------------------------------------------------------------
struct ThreadState {
  MSG msg_cur{};        // last message the pump retrieved
  MSG last_sent{};      // message being handled by the innermost AfxWndProc
  CWinThread* thread = nullptr;
  CWnd* wnd_init = nullptr;  // object waiting for the window being created
  HHOOK create_hook = nullptr;
  HMENU tracking_menu = nullptr;  // popup menu being tracked by CMenu
};
ThreadState& State();

// Subclasses the next window the thread creates with `wnd`.
void HookWindowCreate(CWnd* wnd);
// True when the hooked window was created.
bool UnhookWindowCreate();

// Closes the ActiveX control a window object holds (its window goes with
// it) and lets go of its site; nothing for a plain window.
class ControlSite;
void ReleaseControlSite(ControlSite*& site);

// Process-wide application pointer (the first CWinApp constructed).
CWinApp*& AppPointer();

}  // namespace afx

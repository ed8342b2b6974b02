#pragma once
// The per-thread record of the kernel stand-in (not for the system's own
// code).
//
// Every thread that touches the stand-in (created by CreateThread or
// _beginthreadex, or any other thread on its first call) gets one
// ThreadRecord: its thread id (never reused within the process), the eventfd
// that wakes it from waits, the mutexes it owns and its thread object (the
// Waitable that a thread handle names).
//
// Other parts attach per-thread state through extension slots: user32 keeps
// the thread's message queue in kThreadSlotMessageQueue. When the thread
// ends, each attached extension's OnThreadEnd runs on the ending thread and
// the slot is emptied; then the thread's mutexes are abandoned and its
// thread object becomes signalled. An extension may outlive the thread
// while someone else still holds it (slots hold shared pointers).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "standin/detail/kernel_object.h"

namespace standin::detail {

class ThreadExtension {
 public:
  virtual ~ThreadExtension() = default;
  // Runs on the ending thread, before the slot lets go of the extension.
  virtual void OnThreadEnd() {}
};

enum ThreadSlot : int {
  kThreadSlotMessageQueue = 0,  // user32: the thread's message queue
  kThreadSlotSockets = 1,       // winsock: per-thread socket state
  kThreadSlotSpare = 2,
  kThreadSlotCount = 4,
};

class ThreadObject;
class MutexObject;

class ThreadRecord {
 public:
  // A record for thread `id` (from NewThreadId). `started` is false for a
  // thread created here that has not passed its start gate yet.
  ThreadRecord(DWORD id, bool started);
  ~ThreadRecord();
  ThreadRecord(const ThreadRecord&) = delete;
  ThreadRecord& operator=(const ThreadRecord&) = delete;

  const DWORD id;
  // Written to (by Wake) to end the thread's current wait; read by the wait.
  const int wake_fd;
  // The thread object (what its handles name): signalled once the thread
  // has ended. waitable() is the same object as a Waitable.
  const std::shared_ptr<ThreadObject> object;
  Waitable* waitable() const;

  // Wakes the thread from a wait so that it re-checks what it waits for.
  void Wake() const;

  std::shared_ptr<ThreadExtension> GetExtension(int slot) const;
  // Stores ext in the slot and returns what was there. Fails (returns ext
  // back, storing nothing) once the thread has ended.
  std::shared_ptr<ThreadExtension> SetExtension(int slot, std::shared_ptr<ThreadExtension> ext);
  // Stores ext only when the slot is empty; returns what the slot holds
  // afterwards (null once the thread has ended).
  std::shared_ptr<ThreadExtension> SetExtensionIfEmpty(int slot, std::shared_ptr<ThreadExtension> ext);

  // Mutexes owned by the thread (WaitLock() held).
  std::vector<std::shared_ptr<MutexObject>> owned_mutexes;
  // The thread's exit code, reported once it ends (ExitThread, or the value
  // its start routine returned).
  DWORD exit_code = 0;
  // True while the thread blocks in a wait (WaitForWaitables, Sleep), and
  // how many waits it has blocked in; both change under WaitLock().
  std::atomic<bool> waiting{false};
  std::atomic<uint64_t> waits{0};

 private:
  friend void EndCurrentThread();
  mutable std::mutex ext_lock_;
  std::array<std::shared_ptr<ThreadExtension>, kThreadSlotCount> ext_;
  bool ended_ = false;
};

// A fresh thread id: ids are handed out in increasing order and never
// reused.
DWORD NewThreadId();

// The calling thread's record (created on first use).
ThreadRecord& CurrentThreadRecord();
// The record of a live thread by id; null once it has ended or when the id
// is unknown.
std::shared_ptr<ThreadRecord> FindThreadRecord(DWORD tid);

// The current thread's object: what the pseudo handle GetCurrentThread()
// names (GetKernelObject resolves that handle to it).
std::shared_ptr<KernelObject> CurrentThreadObject();
inline HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace standin::detail

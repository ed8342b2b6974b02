#pragma once
// Kernel objects and the one wait mechanism (not for the system's own code).
//
// Every kernel HANDLE (event, semaphore, mutex, thread, process, file, ...)
// names a KernelObject in one process-wide table. Objects that can be waited
// on derive from Waitable. All waitable state is read and changed under one
// process-wide lock, WaitLock(), so a wait on several objects sees a
// consistent picture and consumes exactly one of them.
//
// Each thread has one wake-up eventfd. A waiting thread registers with the
// objects it waits on and polls its eventfd (plus any descriptors the objects
// offer, such as sockets); whoever changes an object's state calls
// NotifyWaiters(), which writes to the eventfd of every registered waiter.
// Message queues (MsgWaitForMultipleObjects) and socket events
// (WSAEventSelect) are Waitables too, so all waits share this mechanism.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "win32/types.h"

namespace standin::detail {

class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  virtual ~KernelObject() = default;
  // Called when the last handle to the object is closed (CloseHandle). The
  // object itself lives on while anything else still holds it.
  virtual void OnLastHandleClosed() {}

  // Number of open handles; maintained by InsertKernelObject, CloseHandle
  // and DuplicateHandle only.
  std::atomic<int> handle_count{0};
};

// The process-wide lock around all waitable state.
std::mutex& WaitLock();

struct WaiterRecord;  // one waiting thread (defined by the implementation)

class Waitable : public KernelObject {
 public:
  ~Waitable() override;

  // Both called with WaitLock() held. IsSignaled tells whether a wait by
  // thread `tid` would be satisfied now; Acquire consumes the signal for that
  // thread (auto-reset event, semaphore count, mutex ownership). Acquire is
  // called only right after IsSignaled returned true.
  virtual bool IsSignaled(DWORD tid) const = 0;
  virtual void Acquire(DWORD tid) { (void)tid; }

  // True when the signal a wait would take is that of an abandoned mutex
  // (its owner ended without releasing it). Checked with WaitLock() held,
  // right before Acquire, which clears it.
  virtual bool IsAbandoned() const { return false; }

  // Descriptors whose readability may change IsSignaled (a socket's). A
  // waiter polls them for POLLIN and re-checks. Called with WaitLock() held.
  // A descriptor that stays readable while IsSignaled stays false makes the
  // waiter spin, so list only descriptors whose readiness IsSignaled takes in.
  // IsSignaled learns their readiness from DescriptorReadable.
  virtual void PollFds(std::vector<int>& out) const { (void)out; }

  // Wakes every thread waiting on this object. Call with WaitLock() held
  // after changing what IsSignaled would answer.
  void NotifyWaiters();

  // Used by the wait implementation only (WaitLock() held).
  void AddWaiter(WaiterRecord* w);
  void RemoveWaiter(WaiterRecord* w);

 private:
  std::vector<WaiterRecord*> waiters_;
};

// For IsSignaled (WaitLock() held): whether a descriptor that PollFds lists
// is readable (a datagram or an error waiting). Inside a wait that is about
// to block this comes from the wait's own poll, which takes in every listed
// descriptor: none counts before that poll (it returns at once for one that
// is readable), and after it those it saw readable do. Elsewhere (a wait
// whose time is up, a descriptor the poll did not cover, a caller outside
// any wait) the descriptor is probed.
bool DescriptorReadable(int fd);

// The core wait. Waits until one (wait_all = false; the lowest index that is
// signalled wins and only it is acquired) or all (wait_all = true, acquired
// together) of objects are signalled, or timeout_ms passes (INFINITE waits
// for ever). Returns WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 + index for an
// abandoned mutex, WAIT_TIMEOUT or WAIT_FAILED. Time-outs use the stand-in
// clock (standin::win32 clock control), so a manual clock governs them too.
DWORD WaitForWaitables(std::span<Waitable* const> objects, bool wait_all, DWORD timeout_ms);

// The stand-in clock as a 64-bit count of milliseconds that never wraps and
// never goes back (the reading before the test offset is added). Deadlines
// are kept in these units.
uint64_t ClockTicks();
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// As WaitForWaitables, with an absolute deadline in ClockTicks() units
// (kNoDeadline waits for ever). A deadline computed before the call is not
// stretched by clock advances that happen in between, so loops that compute
// "the next due time" (timer threads) lose no wake-up.
DWORD WaitForWaitablesUntil(std::span<Waitable* const> objects, bool wait_all, uint64_t deadline);

// Functions run by standin::win32::ResetKernel, in the order they were added
// (each kernel area registers the reset of its own test state).
void AddKernelResetHook(void (*reset)());

// Kernel handle table access for other stand-ins (winsock's WSAEVENT is a
// kernel event handle; user32 waits on thread handles). InsertKernelObject
// returns a new handle (null when the table is full, with
// ERROR_NOT_ENOUGH_MEMORY set).
HANDLE InsertKernelObject(std::shared_ptr<KernelObject> obj);
std::shared_ptr<KernelObject> GetKernelObject(HANDLE h);
template <class T>
std::shared_ptr<T> GetKernelObjectAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(GetKernelObject(h));
}

// The current thread's stand-in thread id (the value GetCurrentThreadId
// returns; ids are never reused within a process).
DWORD CurrentThreadId();

}  // namespace standin::detail

#pragma once
// Kernel objects shared between the sync, thread and wait sources of the
// stand-in (private to the library).

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "standin/detail/kernel_object.h"
#include "standin/detail/thread_record.h"
#include "win32/types.h"

namespace standin::detail {

// Wakes every wait that has a deadline, so that it re-reads the clock
// (the clock was advanced, or its mode, scale or offset changed).
void WakeTimedWaiters();

// How long poll() should block, in real milliseconds, for `ticks` of the
// stand-in clock to pass: -1 when only an advance of the manual clock can
// bring them.
int RealMillisFor(uint64_t ticks);

// The 32-bit clock reading (what timeGetTime returns) at a ClockTicks value.
uint32_t ClockReadingAt(uint64_t ticks);

// Ends the calling thread's record: its extensions end and it leaves the
// registry; its mutexes are abandoned and its thread object signalled
// after that (see EndLater). Runs once per thread, at its end.
void EndCurrentThread();

// Events, semaphores and mutexes may carry a name, shared by every handle
// of the process that creates the same name while one is open.
class NamedWaitable : public Waitable {
 public:
  void OnLastHandleClosed() override;
  // The name left the process (its last handle closed).
  virtual void OnNameReleased() {}
  std::string name;  // empty when unnamed
};

class EventObject : public NamedWaitable {
 public:
  EventObject(bool manual_reset, bool initial) : manual_reset_(manual_reset), signaled_(initial) {}
  bool IsSignaled(DWORD) const override { return signaled_; }
  void Acquire(DWORD) override {
    if (!manual_reset_) signaled_ = false;
  }
  // WaitLock() held.
  void Set() {
    signaled_ = true;
    NotifyWaiters();
  }
  void Reset() { signaled_ = false; }

 private:
  const bool manual_reset_;
  bool signaled_;
};

class SemaphoreObject : public NamedWaitable {
 public:
  SemaphoreObject(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}
  bool IsSignaled(DWORD) const override { return count_ > 0; }
  void Acquire(DWORD) override { --count_; }
  // WaitLock() held. False (nothing changed) when the count would pass the
  // maximum.
  bool Release(LONG n, LONG* previous) {
    if (n > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += n;
    NotifyWaiters();
    return true;
  }

 private:
  LONG count_;
  const LONG maximum_;
};

class MutexObject : public NamedWaitable {
 public:
  ~MutexObject() override;
  bool IsSignaled(DWORD tid) const override { return owner_ == 0 || owner_ == tid; }
  bool IsAbandoned() const override { return abandoned_; }
  void Acquire(DWORD tid) override;
  void OnNameReleased() override;
  // WaitLock() held. False when the calling thread does not own it.
  bool Release();
  // WaitLock() held: the owner ended without releasing it.
  void Abandon();

  // Named mutexes: the lock file that makes the name visible to other
  // processes (-1 when there is none).
  int lock_fd = -1;
  std::string lock_path;

 private:
  DWORD owner_ = 0;
  int recursion_ = 0;
  bool abandoned_ = false;
};

class ThreadObject : public Waitable {
 public:
  ThreadObject(DWORD tid, bool started) : tid_(tid), started_(started) {}
  DWORD tid() const { return tid_; }

  bool IsSignaled(DWORD) const override { return exited_; }
  // WaitLock() held.
  bool exited() const { return exited_; }
  DWORD exit_code() const { return exit_code_; }
  void MarkExited(DWORD code) {
    exit_code_ = code;
    exited_ = true;
    NotifyWaiters();
  }

  // The start gate of a thread created suspended.
  void SetSuspendCount(DWORD n);
  DWORD Resume();                   // the previous count
  bool SuspendBeforeStart(DWORD* previous);  // false once the thread runs
  void PassGate();                  // on the new thread, before its routine

  std::atomic<int> priority{0};

 private:
  const DWORD tid_;
  bool exited_ = false;
  DWORD exit_code_ = 0;

  std::mutex gate_lock_;
  std::condition_variable gate_cv_;
  DWORD suspend_count_ = 0;
  bool started_;
};

}  // namespace standin::detail

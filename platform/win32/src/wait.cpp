// The one wait mechanism: every wait registers with the objects it waits on
// and polls its thread's eventfd plus the descriptors those objects offer;
// whoever changes an object's state wakes the registered threads, which
// re-check under WaitLock().

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "kernel_internal.h"
#include "win32/handle.h"
#include "win32/sync.h"
#include "win32/winerror.h"

namespace standin::detail {

struct WaiterRecord {
  ThreadRecord* thread;
};

namespace {

// Waits with a deadline, so that clock changes can wake them (WaitLock()).
std::vector<WaiterRecord*>& TimedWaiters() {
  static auto* waiters = new std::vector<WaiterRecord*>();  // lives until exit
  return *waiters;
}

void Erase(std::vector<WaiterRecord*>& v, WaiterRecord* w) {
  auto it = std::find(v.begin(), v.end(), w);
  if (it != v.end()) {
    *it = v.back();
    v.pop_back();
  }
}

void Drain(int fd) {
  uint64_t value;
  while (read(fd, &value, sizeof value) > 0) {
  }
}

// With WaitLock() held: takes what the wait is satisfied by, if it is.
// Returns the wait result, or WAIT_TIMEOUT when nothing was taken.
DWORD TryTake(std::span<Waitable* const> objects, bool wait_all, DWORD tid) {
  if (!wait_all) {
    for (size_t i = 0; i < objects.size(); ++i) {
      Waitable* o = objects[i];
      if (!o->IsSignaled(tid)) continue;
      bool abandoned = o->IsAbandoned();
      o->Acquire(tid);
      return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
    }
    return WAIT_TIMEOUT;
  }
  for (Waitable* o : objects) {
    if (!o->IsSignaled(tid)) return WAIT_TIMEOUT;
  }
  DWORD result = WAIT_OBJECT_0;
  for (size_t i = objects.size(); i-- > 0;) {
    if (objects[i]->IsAbandoned()) result = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    objects[i]->Acquire(tid);
  }
  return result;
}

}  // namespace

std::mutex& WaitLock() {
  static auto* lock = new std::mutex();  // lives until exit
  return *lock;
}

Waitable::~Waitable() = default;  // waits hold the objects they wait on

void Waitable::NotifyWaiters() {
  for (WaiterRecord* w : waiters_) w->thread->Wake();
}

void Waitable::AddWaiter(WaiterRecord* w) { waiters_.push_back(w); }

void Waitable::RemoveWaiter(WaiterRecord* w) {
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) waiters_.erase(it);
}

void WakeTimedWaiters() {
  std::lock_guard<std::mutex> g(WaitLock());
  for (WaiterRecord* w : TimedWaiters()) w->thread->Wake();
}

DWORD WaitForWaitables(std::span<Waitable* const> objects, bool wait_all, DWORD timeout_ms) {
  uint64_t deadline = timeout_ms == INFINITE ? kNoDeadline : ClockTicks() + timeout_ms;
  return WaitForWaitablesUntil(objects, wait_all, deadline);
}

DWORD WaitForWaitablesUntil(std::span<Waitable* const> objects, bool wait_all, uint64_t deadline) {
  if (wait_all) {
    for (size_t i = 0; i < objects.size(); ++i) {
      for (size_t j = i + 1; j < objects.size(); ++j) {
        if (objects[i] == objects[j]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
  }
  ThreadRecord& me = CurrentThreadRecord();
  WaiterRecord waiter{&me};
  std::vector<pollfd> fds;
  std::vector<int> object_fds;

  std::unique_lock<std::mutex> lock(WaitLock());
  DWORD result = TryTake(objects, wait_all, me.id);
  if (result != WAIT_TIMEOUT || (deadline != kNoDeadline && ClockTicks() >= deadline)) return result;

  for (Waitable* o : objects) o->AddWaiter(&waiter);
  if (deadline != kNoDeadline) TimedWaiters().push_back(&waiter);
  me.waiting = true;
  ++me.waits;
  for (;;) {
    object_fds.clear();
    for (Waitable* o : objects) o->PollFds(object_fds);
    int timeout = -1;
    if (deadline != kNoDeadline) {
      uint64_t now = ClockTicks();
      timeout = now >= deadline ? 0 : RealMillisFor(deadline - now);
    }
    lock.unlock();

    fds.assign(1, pollfd{me.wake_fd, POLLIN, 0});
    for (int fd : object_fds) fds.push_back(pollfd{fd, POLLIN, 0});
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) {
      int error = errno;
      lock.lock();
      result = WAIT_FAILED;
      SetLastError(error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
      break;
    }
    if (n > 0 && (fds[0].revents & POLLIN)) Drain(me.wake_fd);

    lock.lock();
    result = TryTake(objects, wait_all, me.id);
    if (result != WAIT_TIMEOUT) break;
    if (deadline != kNoDeadline && ClockTicks() >= deadline) break;
  }
  for (Waitable* o : objects) o->RemoveWaiter(&waiter);
  if (deadline != kNoDeadline) Erase(TimedWaiters(), &waiter);
  me.waiting = false;
  return result;
}

}  // namespace standin::detail

using namespace standin::detail;

namespace {

// Resolves handles to waitable objects (kept alive for the wait). False with
// ERROR_INVALID_HANDLE set when one is not a waitable object.
bool Resolve(const HANDLE* handles, DWORD count, std::vector<std::shared_ptr<Waitable>>& keep,
             std::vector<Waitable*>& raw) {
  for (DWORD i = 0; i < count; ++i) {
    auto w = std::dynamic_pointer_cast<Waitable>(GetKernelObject(handles[i]));
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    raw.push_back(w.get());
    keep.push_back(std::move(w));
  }
  return true;
}

}  // namespace

extern "C" {

DWORD WaitForSingleObject(HANDLE h, DWORD timeout_ms) { return WaitForMultipleObjects(1, &h, FALSE, timeout_ms); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> keep;
  std::vector<Waitable*> raw;
  if (!Resolve(handles, count, keep, raw)) return WAIT_FAILED;
  return WaitForWaitables(raw, wait_all != FALSE, timeout_ms);
}

}  // extern "C"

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

bool Probe(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLERR));
}

// What the calling thread's wait knows of the descriptors it polls (see
// DescriptorReadable): nothing, so each is probed; that its poll is still
// to come; or what its last poll saw.
struct PollView {
  enum class Mode { Probe, BeforePoll, Polled };
  Mode mode = Mode::Probe;
  const std::vector<pollfd>* polled = nullptr;
};
thread_local PollView t_view;

// Sets the calling thread's view for one scope, and back to probing after.
class ViewScope {
 public:
  ViewScope(PollView::Mode mode, const std::vector<pollfd>* polled = nullptr) { t_view = {mode, polled}; }
  ~ViewScope() { t_view = {}; }
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;
};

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

bool DescriptorReadable(int fd) {
  switch (t_view.mode) {
    case PollView::Mode::Probe:
      break;
    case PollView::Mode::BeforePoll:
      return false;
    case PollView::Mode::Polled:
      for (size_t i = 1; i < t_view.polled->size(); ++i) {
        const pollfd& p = (*t_view.polled)[i];
        if (p.fd == fd) return (p.revents & (POLLIN | POLLERR)) != 0;
      }
      break;
  }
  return Probe(fd);
}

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
  DWORD result;
  if (deadline != kNoDeadline && ClockTicks() >= deadline) return TryTake(objects, wait_all, me.id);
  {
    // The poll below tells about the descriptors (and returns at once for a
    // readable one), so they are not probed one by one before it.
    ViewScope view(PollView::Mode::BeforePoll);
    result = TryTake(objects, wait_all, me.id);
  }
  if (result != WAIT_TIMEOUT) return result;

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
    {
      ViewScope view(n < 0 ? PollView::Mode::Probe : PollView::Mode::Polled, &fds);
      result = TryTake(objects, wait_all, me.id);
    }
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

// Multimedia timers: one timer thread runs every timer's callback, driven by
// the stand-in clock (so a manual clock drives them too).

#include <condition_variable>
#include <map>
#include <thread>

#include "kernel_internal.h"
#include "standin/win32.h"
#include "win32/clock.h"
#include "win32/sync.h"

namespace standin::detail {

namespace {

struct MmTimer {
  UINT id;
  UINT delay;
  uint64_t due;
  bool periodic;
  bool sets_event;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
};

struct TimerService {
  std::mutex lock;
  std::condition_variable changed;  // a callback ended, or the thread caught up
  std::map<UINT, MmTimer> timers;
  UINT next_id = 1;
  UINT in_flight = 0;        // the timer whose callback runs now
  DWORD thread_id = 0;       // the timer thread's id, 0 until it runs
  bool started = false;
  // WaitForTimerCallbacks asks by counting up `requested`; the thread sets
  // `served` to the count it saw before it last read the clock and found
  // nothing more due.
  uint64_t requested = 0;
  uint64_t served = 0;
  // Wakes the timer thread when the timer list changes.
  std::shared_ptr<EventObject> wake = std::make_shared<EventObject>(false, false);
  // Signalled while no callback runs (timeKillEvent waits on it).
  std::shared_ptr<EventObject> idle = std::make_shared<EventObject>(true, true);
};

TimerService& Service() {
  static auto* service = new TimerService();  // lives until exit, with its thread
  return *service;
}

void WakeService(TimerService& s) {
  std::lock_guard<std::mutex> g(WaitLock());
  s.wake->Set();
}

void Fire(const MmTimer& t) {
  if (t.sets_event) {
    SetEvent(reinterpret_cast<HANDLE>(t.callback));
  } else {
    t.callback(t.id, 0, t.user, 0, 0);
  }
}

void ServiceLoop(TimerService& s) {
  std::unique_lock<std::mutex> lk(s.lock);
  s.thread_id = CurrentThreadId();
  for (;;) {
    uint64_t request = s.requested;
    uint64_t now = ClockTicks();
    MmTimer* next = nullptr;
    for (auto& [id, t] : s.timers) {
      if (!next || t.due < next->due) next = &t;  // ties: the lowest id
    }
    if (next && next->due <= now) {
      MmTimer fire = *next;
      if (fire.periodic) {
        next->due += fire.delay;
      } else {
        s.timers.erase(fire.id);
      }
      s.in_flight = fire.id;
      {
        std::lock_guard<std::mutex> g(WaitLock());
        s.idle->Reset();
      }
      lk.unlock();
      Fire(fire);
      lk.lock();
      s.in_flight = 0;
      {
        std::lock_guard<std::mutex> g(WaitLock());
        s.idle->Set();
      }
      s.changed.notify_all();
      continue;
    }
    s.served = request;
    s.changed.notify_all();
    uint64_t deadline = next ? next->due : kNoDeadline;
    lk.unlock();
    Waitable* wake = s.wake.get();
    WaitForWaitablesUntil(std::span<Waitable* const>(&wake, 1), false, deadline);
    lk.lock();
  }
}

}  // namespace

}  // namespace standin::detail

namespace standin::win32 {

void WaitForTimerCallbacks() {
  auto& s = detail::Service();
  uint64_t request;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.started || s.thread_id == detail::CurrentThreadId()) return;
    request = ++s.requested;
  }
  detail::WakeService(s);
  std::unique_lock<std::mutex> lk(s.lock);
  s.changed.wait(lk, [&] { return s.served >= request && s.in_flight == 0; });
}

}  // namespace standin::win32

using namespace standin::detail;

extern "C" {

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  (void)resolution;
  UINT kind = flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE);
  if (delay < 1 || delay > 1000000 || !callback || kind == TIME_CALLBACK_EVENT_PULSE ||
      kind == (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) {
    return 0;
  }
  auto& s = Service();
  UINT id;
  {
    std::lock_guard<std::mutex> g(s.lock);
    id = s.next_id++;
    if (s.next_id == 0) s.next_id = 1;
    s.timers[id] = MmTimer{id,        delay, ClockTicks() + delay, (flags & TIME_PERIODIC) != 0,
                           kind != 0, callback, user};
    if (!s.started) {
      s.started = true;
      std::thread(ServiceLoop, std::ref(s)).detach();
    }
  }
  WakeService(s);
  return id;
}

MMRESULT timeKillEvent(UINT timer_id) {
  auto& s = Service();
  std::unique_lock<std::mutex> lk(s.lock);
  bool found = s.timers.erase(timer_id) > 0;
  if (timer_id == 0 || s.in_flight != timer_id) return found ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
  // Its callback runs now: wait for it to end, unless this is the timer
  // thread itself.
  if (s.thread_id == CurrentThreadId()) return TIMERR_NOERROR;
  while (s.in_flight == timer_id) {
    lk.unlock();
    Waitable* idle = s.idle.get();
    WaitForWaitables(std::span<Waitable* const>(&idle, 1), false, INFINITE);
    lk.lock();
  }
  return TIMERR_NOERROR;
}

}  // extern "C"

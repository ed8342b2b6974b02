// TEMPORARY: weak stand-ins for the kernel's wait mechanism, thread ids and
// clock, so that the window manager builds and runs before the kernel part
// lands. The kernel part's own (strong) definitions replace every one of
// these at link time; this file is removed once they are in.

#include <chrono>
#include <condition_variable>
#include <thread>

#include "standin/detail/kernel_object.h"
#include "standin/win32.h"

#define WEAK __attribute__((weak))

namespace standin::detail {

namespace {
std::condition_variable_any& ShimCv() {
  static auto* cv = new std::condition_variable_any();
  return *cv;
}
std::atomic<DWORD> g_next_tid{1};
thread_local DWORD t_tid = 0;
}  // namespace

WEAK std::mutex& WaitLock() {
  static auto* m = new std::mutex();
  return *m;
}

WEAK Waitable::~Waitable() {}
WEAK void Waitable::NotifyWaiters() { ShimCv().notify_all(); }
WEAK void Waitable::AddWaiter(WaiterRecord*) {}
WEAK void Waitable::RemoveWaiter(WaiterRecord*) {}

WEAK DWORD WaitForWaitables(std::span<Waitable* const> objects, bool wait_all, DWORD timeout_ms) {
  const DWORD tid = CurrentThreadId();
  const uint32_t start = standin::win32::Now();
  std::unique_lock<std::mutex> lock(WaitLock());
  for (;;) {
    if (wait_all) {
      bool all = !objects.empty();
      for (Waitable* w : objects) all = all && w->IsSignaled(tid);
      if (all) {
        for (Waitable* w : objects) w->Acquire(tid);
        return 0;
      }
    } else {
      for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignaled(tid)) {
          objects[i]->Acquire(tid);
          return static_cast<DWORD>(i);
        }
      }
    }
    if (timeout_ms != 0xFFFFFFFFu && standin::win32::Now() - start >= timeout_ms) return 258;
    ShimCv().wait_for(lock, std::chrono::milliseconds(1));
  }
}

WEAK DWORD CurrentThreadId() {
  if (t_tid == 0) t_tid = g_next_tid.fetch_add(1);
  return t_tid;
}

}  // namespace standin::detail

namespace standin::win32 {

namespace {
std::atomic<int> g_mode{0};
std::atomic<uint32_t> g_manual{0};
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

WEAK void SetClockMode(ClockMode mode) { g_mode = static_cast<int>(mode); }
WEAK ClockMode GetClockMode() { return static_cast<ClockMode>(g_mode.load()); }
WEAK void AdvanceClock(uint32_t ms) {
  g_manual += ms;
  std::lock_guard<std::mutex> g(standin::detail::WaitLock());
  standin::detail::ShimCv().notify_all();
}
WEAK void SetManualTime(uint32_t ms) { g_manual = ms; }
WEAK void SetClockScale(double) {}
WEAK void SetClockOffset(uint32_t) {}
WEAK uint32_t Now() {
  if (g_mode == static_cast<int>(ClockMode::Manual)) return g_manual;
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count());
}
WEAK void ResetKernel() { g_mode = 0; }

}  // namespace standin::win32

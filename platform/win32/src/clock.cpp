// The one stand-in clock (real, manual or scaled, plus an offset), the
// millisecond readings and timer periods built on it, the wall-clock date
// and time, and the kernel part's reset.

#include <time.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <map>

#include "kernel_internal.h"
#include "standin/win32.h"
#include "win32/clock.h"

namespace standin::detail {

namespace {

using Steady = std::chrono::steady_clock;

// Shared state of the one clock. Every field is read and written only under `lock`, and each
// reading comes from TicksLocked.
struct Clock {
  std::mutex lock;
  win32::ClockMode mode = win32::ClockMode::Real;
  double scale = 1.0;
  // Real and scaled modes: the reading was base_ticks at base_real.
  uint64_t base_ticks = 0;
  Steady::time_point base_real = Steady::now();
  uint64_t manual_ticks = 0;
  // Added to readings by Now, GetTickCount64 and ClockReadingAt but not by ClockTicks. It is added
  // before the result is cut to 32 bits, so a large offset makes the 32-bit readings wrap early.
  uint32_t offset = 0;
  // Each period maps to the number of timeBeginPeriod calls not yet ended for it. A period is
  // erased once its count reaches zero.
  std::map<UINT, int> periods;  // timeBeginPeriod balance per period

  // The caller must hold `lock`. Manual mode returns manual_ticks as is. The other modes add the
  // elapsed microseconds, times the factor and divided by 1000, to base_ticks. For example, 1500
  // µs at scale 2 adds 3 ms.
  uint64_t TicksLocked() const {
    if (mode == win32::ClockMode::Manual) return manual_ticks;
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - base_real).count();
    double factor = mode == win32::ClockMode::Scaled ? scale : 1.0;
    return base_ticks + static_cast<uint64_t>(static_cast<double>(elapsed) * factor / 1000.0);
  }
  // Restarts the running modes from the current reading.
  void Rebase() {
    // Rebase keeps the reading continuous across a change of mode or scale. A reading of 5000
    // stays 5000 and then grows at the new rate. Because manual_ticks is set too, a switch to
    // Manual freezes the clock at the current reading.
    uint64_t now = TicksLocked();
    base_ticks = now;
    manual_ticks = now;
    base_real = Steady::now();
  }
};

Clock& TheClock() {
  static auto* clock = new Clock();  // lives until exit; created at load
  return *clock;
}

// Forces the clock to be built during static initialisation, so base_real is the load time rather
// than the time of the first call.
[[maybe_unused]] const bool g_clock_started = (TheClock(), true);

std::vector<void (*)()>& ResetHooks() {
  static auto* hooks = new std::vector<void (*)()>();  // lives until exit
  return *hooks;
}
std::mutex& ResetHooksLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

// A leap second (tm_sec 60) is clamped to 59. The milliseconds are taken from the nanoseconds, so
// 999999999 ns becomes 999.
void ToSystemTime(const struct tm& tm, long nanoseconds, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

}  // namespace

// The raw reading, without the offset.
uint64_t ClockTicks() {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  return c.TicksLocked();
}

// Adds the offset to a tick count and truncates to 32 bits. With an offset of 0xFFFFFF00, ticks of
// 0x200 give 0x100.
uint32_t ClockReadingAt(uint64_t ticks) {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  return static_cast<uint32_t>(ticks + c.offset);
}

// Gives the real milliseconds that a span of clock ticks takes. Manual mode returns -1 because
// real time never moves that clock. Scaled mode divides by the scale and rounds up, so 10 ticks at
// scale 4 give 3. The result is capped at INT_MAX.
int RealMillisFor(uint64_t ticks) {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  double ms = static_cast<double>(ticks);
  switch (c.mode) {
    case win32::ClockMode::Manual:
      return -1;
    case win32::ClockMode::Scaled:
      ms = std::ceil(ms / c.scale);
      break;
    case win32::ClockMode::Real:
      break;
  }
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void AddKernelResetHook(void (*reset)()) {
  std::lock_guard<std::mutex> g(ResetHooksLock());
  ResetHooks().push_back(reset);
}

}  // namespace standin::detail

namespace standin::win32 {

using detail::TheClock;

void SetClockMode(ClockMode mode) {
  {
    auto& c = TheClock();
    std::lock_guard<std::mutex> g(c.lock);
    c.Rebase();
    c.mode = mode;
  }
  // Waiters are woken after the lock is released, so they recompute their deadlines against the
  // new mode.
  detail::WakeTimedWaiters();
}

ClockMode GetClockMode() {
  auto& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  return c.mode;
}

void AdvanceClock(uint32_t ms) {
  {
    auto& c = TheClock();
    std::lock_guard<std::mutex> g(c.lock);
    // Both counters are advanced, so the step takes effect in every mode.
    c.manual_ticks += ms;
    c.base_ticks += ms;
  }
  detail::WakeTimedWaiters();
}

void SetManualTime(uint32_t ms) {
  {
    auto& c = TheClock();
    std::lock_guard<std::mutex> g(c.lock);
    // No Rebase happens here. A later SetClockMode rebases from manual_ticks, so the running modes
    // continue from the time set here.
    c.mode = ClockMode::Manual;
    c.manual_ticks = ms;
  }
  detail::WakeTimedWaiters();
}

void SetClockScale(double factor) {
  // The negated test also rejects NaN as well as zero and negative factors.
  if (!(factor > 0)) return;
  {
    auto& c = TheClock();
    std::lock_guard<std::mutex> g(c.lock);
    c.Rebase();
    c.scale = factor;
  }
  detail::WakeTimedWaiters();
}

void SetClockOffset(uint32_t offset) {
  auto& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  // Waiters are not woken, because timed waits depend on ticks without the offset.
  c.offset = offset;
}

uint32_t Now() {
  auto& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  return static_cast<uint32_t>(c.TicksLocked() + c.offset);
}

int TimerPeriodBalance() {
  auto& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  int total = 0;
  for (auto& [period, count] : c.periods) total += count;
  return total;
}

// Restores the default mode, scale, offset and periods. The reading itself carries on from where
// it was and does not return to zero.
void ResetKernel() {
  {
    auto& c = TheClock();
    std::lock_guard<std::mutex> g(c.lock);
    c.Rebase();
    c.mode = ClockMode::Real;
    c.scale = 1.0;
    c.offset = 0;
    c.periods.clear();
  }
  detail::WakeTimedWaiters();
  ResetKernelFiles();
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> g(detail::ResetHooksLock());
    // The hooks are copied under the lock and called outside it, so a hook may call
    // AddKernelResetHook without deadlocking.
    hooks = detail::ResetHooks();
  }
  for (auto hook : hooks) hook();
}

}  // namespace standin::win32

extern "C" {

DWORD timeGetTime() { return standin::win32::Now(); }
DWORD GetTickCount() { return standin::win32::Now(); }

ULONGLONG GetTickCount64() {
  auto& c = standin::detail::TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  // Unlike GetTickCount, this keeps all 64 bits of the reading.
  return c.TicksLocked() + c.offset;
}

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_STRUCT;
  caps->wPeriodMin = 1;
  caps->wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
  if (period < 1 || period > 1000000) return TIMERR_NOCANDO;
  auto& c = standin::detail::TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  // Each call is counted against its period, so every begin needs a matching end.
  ++c.periods[period];
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  auto& c = standin::detail::TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  auto it = c.periods.find(period);
  // Ending a period that has no outstanding begin fails.
  if (it == c.periods.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) c.periods.erase(it);
  return TIMERR_NOERROR;
}

void GetLocalTime(LPSYSTEMTIME out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  standin::detail::ToSystemTime(tm, ts.tv_nsec, out);
}

void GetSystemTime(LPSYSTEMTIME out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  gmtime_r(&ts.tv_sec, &tm);
  standin::detail::ToSystemTime(tm, ts.tv_nsec, out);
}

}  // extern "C"

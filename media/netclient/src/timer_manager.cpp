/*
 * Runs many repeating timers on one thread: the thread wakes at each base tick (from the
 * millisecond clock or a multimedia timer), the level cascade turns those ticks into a mask of the
 * levels that tick, and RunLevels checks only the timers in those levels. m_lock guards the id
 * map, the per-level lists and every node. Callbacks run with that lock released. A node marked
 * busy is picked for a call, so KillTimer only marks it dead and the timer thread frees it
 * afterwards. Start must come before SetTimer, which returns 0 while the manager is stopped.
 */
#include "timer_manager.h"

#include <mmsystem.h>

#include <algorithm>

#include "base/log_file.h"

// ---- Timing rules ------------------------------------------------------------

namespace timer_rules {

// Example: base 10 and maximum 10000 give four levels, with ticks 10, 100, 1000 and 10000. The
// 64-bit tick keeps the loop from wrapping near the top of the unsigned range.
unsigned LevelCount(unsigned base, unsigned maximum) {
  if (base == 0 || base > maximum) return 0;
  unsigned levels = 1;
  for (uint64_t tick = uint64_t(base) * 10; tick <= maximum; tick *= 10) ++levels;
  return levels;
}

unsigned PlaceLevel(unsigned interval, unsigned base, unsigned levels) {
  if (levels == 0 || base == 0) return 0;
  // The largest k with base × 10^k not above the interval; 0 below the base.
  unsigned k = 0;
  for (uint64_t tick = uint64_t(base) * 10; tick <= interval; tick *= 10) ++k;
  if (k >= levels) k = levels - 1;
  auto tickOf = [base](unsigned level) {
    uint64_t t = base;
    while (level--) t *= 10;
    return t;
  };
  // Example with base 10: 1500 first gets k = 2, but it is under 5 × 1000 and (1500 / 100) % 10 is
  // 5, so it drops to k = 1. 1000 and 3000 stay at k = 2 because their digit there is 0.
  uint64_t r = interval;
  while (k > 0 && r < 5 * tickOf(k)) {
    if ((r / tickOf(k - 1)) % 10 == 0) break;
    r = interval % tickOf(k);
    --k;
  }
  return k;
}

// The unsigned subtraction keeps `since` right across a clock wrap. Example: interval 1000 and
// half 50 make the timer due at since = 960 (40 ms left), but not at since = 940 (60 ms left).
bool IsDue(uint32_t now, uint32_t lastRun, unsigned interval, unsigned halfTick) {
  const uint32_t since = now - lastRun;
  return !(since < interval && interval - since >= halfTick);
}

}  // namespace timer_rules

uint32_t CLevelCascade::Tick() {
  if (m_counters.empty()) return 0;
  // Bit 0 is always set. counters[k] counts level k - 1's ticks, and a carry past 9 ticks level k
  // and goes on upward; the loop stops at the first level that does not carry.
  uint32_t mask = 1;
  for (size_t k = 1; k < m_counters.size(); ++k) {
    if (++m_counters[k] < 10) break;
    m_counters[k] = 0;
    mask |= 1u << k;
  }
  return mask;
}

void CLevelCascade::Reset() { std::fill(m_counters.begin(), m_counters.end(), 0); }

uint32_t CTickClock::Advance(uint32_t now, unsigned base) {
  if (base == 0) return 0;
  // Example: base 10 and origin 0 give due 3 at now = 35, so 3 ticks are returned; at now = 41,
  // due is 4 and 1 tick is returned.
  const uint32_t elapsed = now - m_origin;
  const uint32_t due = elapsed / base;
  const uint32_t ticks = due >= m_ticks ? due - m_ticks : 0;
  m_ticks = due;
  // Once `now` is below the origin, the origin moves back to the last boundary and the count
  // restarts from zero.
  if (now < m_origin) {
    m_origin = now - elapsed % base;
    m_ticks = 0;
  }
  return ticks;
}

uint32_t CTickClock::UntilNextTick(uint32_t now, unsigned base) const {
  if (base == 0) return 1;
  // Example: base 10, origin 0 and now = 35 give 5; exactly on a boundary (now = 40) the result is
  // a full 10.
  return base - (now - m_origin) % base;
}

// ---- CTimerManager -----------------------------------------------------------

CTimerManager::CTimerManager(unsigned baseTick, unsigned maxInterval, CLogFile* logger)
    : CWorkerThread(nullptr, 0),
      m_baseTick(baseTick),
      m_logger(logger),
      m_cascade(timer_rules::LevelCount(baseTick, maxInterval)) {
  InitializeCriticalSection(&m_lock);
  const unsigned levels = timer_rules::LevelCount(baseTick, maxInterval);
  uint64_t tick = baseTick;
  for (unsigned k = 0; k < levels; ++k, tick *= 10) {
    Level level;
    level.tick = static_cast<unsigned>(tick);
    // The half tick sets how early a timer may run in IsDue; it is at least 1 so that a 1 ms level
    // still has a margin.
    level.half = level.tick < 2 ? 1 : level.tick / 2;
    m_levels.push_back(level);
  }
  m_wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CTimerManager::~CTimerManager() {
  Stop();
  if (m_wake) CloseHandle(m_wake);
  DeleteCriticalSection(&m_lock);
}

bool CTimerManager::Start(int useMultimediaTimer) {
  if (m_levels.empty() || !m_wake) return false;
  if (m_running.load()) return true;
  if (useMultimediaTimer) {
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) {
      Log("Start timer failed,timeGetDevCaps failed.\n");
      return false;
    }
    // The period is kept inside the device's range; every later failure undoes what was already
    // set up.
    const UINT period = std::clamp<UINT>(m_baseTick, caps.wPeriodMin, caps.wPeriodMax);
    if (timeBeginPeriod(period) != TIMERR_NOERROR) {
      Log("Start timer failed,timeBeginPeriod failed.\n");
      return false;
    }
    m_mmPeriod = period;
    m_mmTimer = timeSetEvent(period, period, &CTimerManager::MultimediaTick, reinterpret_cast<DWORD_PTR>(this),
                             TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    if (m_mmTimer == 0) {
      timeEndPeriod(m_mmPeriod);
      m_mmPeriod = 0;
      Log("Start timer failed,time set event failed.\n");
      return false;
    }
  }
  m_useMultimedia = useMultimediaTimer != 0;
  m_quit = false;
  m_pendingTicks = 0;
  m_baseTicks = 0;
  m_cascade.Reset();
  ResetEvent(m_wake);
  // m_running is set only after the thread exists, and under the lock, so SetTimer never accepts a
  // timer that no thread would serve.
  if (!StartThread(nullptr)) {
    StopMultimediaTimer();
    return false;
  }
  EnterCriticalSection(&m_lock);
  m_running = true;
  LeaveCriticalSection(&m_lock);
  Log("Timer manager started.\n");
  return true;
}

void CTimerManager::Stop() {
  // The timer thread cannot wait for itself.
  if (IsRunning() && GetCurrentThreadId() == GetThreadId()) return;
  EnterCriticalSection(&m_lock);
  // Clearing m_running first makes SetTimer and KillTimer refuse from here on, while the thread is
  // shut down and every node is forgotten.
  const bool wasRunning = m_running.exchange(false);
  LeaveCriticalSection(&m_lock);
  StopMultimediaTimer();
  if (IsRunning()) {
    m_quit = true;
    SetEvent(m_wake);
    WaitForExit();
  }
  EnterCriticalSection(&m_lock);
  ForgetAll();
  LeaveCriticalSection(&m_lock);
  if (wasRunning) Log("Timer manager stoped.\n");
}

void CTimerManager::StopMultimediaTimer() {
  if (m_mmTimer) {
    timeKillEvent(m_mmTimer);
    m_mmTimer = 0;
  }
  if (m_mmPeriod) {
    timeEndPeriod(m_mmPeriod);
    m_mmPeriod = 0;
  }
}

void CTimerManager::ForgetAll() {
  m_timers.clear();
  for (Level& level : m_levels) level.head = nullptr;
  // All nodes go back to the pool together; the map and list heads are cleared above, so no node
  // stays reachable.
  m_pool.FreeAll();
  m_cascade.Reset();
}

unsigned CTimerManager::SetTimer(TimerCallback callback, DWORD_PTR user, unsigned interval) {
  return callback ? Add(nullptr, callback, user, interval) : 0;
}

unsigned CTimerManager::SetTimer(ITimerSink* sink, unsigned interval) {
  return sink ? Add(sink, nullptr, 0, interval) : 0;
}

unsigned CTimerManager::Add(ITimerSink* sink, TimerCallback callback, DWORD_PTR user, unsigned interval) {
  // The level depends only on the interval, so it is worked out before the lock is taken.
  const uint32_t now = timeGetTime();
  const unsigned level = timer_rules::PlaceLevel(interval, m_baseTick, static_cast<unsigned>(m_levels.size()));
  EnterCriticalSection(&m_lock);
  if (!m_running.load()) {
    LeaveCriticalSection(&m_lock);
    return 0;
  }
  TimerNode* node = m_pool.Get();
  if (!node) {
    LeaveCriticalSection(&m_lock);
    return 0;
  }
  // A new id every time; 0 and ids still in use are skipped after a wrap.
  do {
    node->id = m_nextId++;
  } while (node->id == 0 || m_timers.count(node->id));
  node->sink = sink;
  node->callback = callback;
  node->user = user;
  node->interval = interval;
  node->level = level;
  // lastRun = now delays the first call by about one interval.
  node->lastRun = now;
  node->active = true;
  node->busy = false;
  m_timers[node->id] = node;
  Level& l = m_levels[level];
  node->prev = nullptr;
  node->next = l.head;
  if (l.head) l.head->prev = node;
  l.head = node;
  const unsigned id = node->id;
  LeaveCriticalSection(&m_lock);
  return id;
}

void CTimerManager::KillTimer(unsigned timerId) {
  EnterCriticalSection(&m_lock);
  auto it = m_running.load() ? m_timers.find(timerId) : m_timers.end();
  if (it != m_timers.end()) {
    // Erasing the id at once lets GetTimerLevel and a second KillTimer see no live timer, even
    // while a busy node still waits in its level list.
    TimerNode* node = it->second;
    m_timers.erase(it);
    node->active = false;
    // A node the timer thread is calling is freed by that thread afterwards.
    if (!node->busy) Free(node);
  }
  LeaveCriticalSection(&m_lock);
}

void CTimerManager::Unlink(TimerNode* node) {
  Level& l = m_levels[node->level];
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    l.head = node->next;
  }
  if (node->next) node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

void CTimerManager::Free(TimerNode* node) {
  Unlink(node);
  node->active = false;
  node->sink = nullptr;
  node->callback = nullptr;
  m_pool.Release(node);
}

int CTimerManager::GetTimerLevel(unsigned timerId) {
  EnterCriticalSection(&m_lock);
  auto it = m_timers.find(timerId);
  const int level = it == m_timers.end() ? -1 : static_cast<int>(it->second->level);
  LeaveCriticalSection(&m_lock);
  return level;
}

size_t CTimerManager::GetTimerCount() {
  EnterCriticalSection(&m_lock);
  const size_t n = m_timers.size();
  LeaveCriticalSection(&m_lock);
  return n;
}

void CALLBACK CTimerManager::MultimediaTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<CTimerManager*>(user);
  // The counter carries the ticks because SetEvent on the auto-reset event can merge several wakes
  // into one.
  ++self->m_pendingTicks;
  SetEvent(self->m_wake);
}

DWORD CTimerManager::Run() {
  m_clock.Reset(timeGetTime());
  while (!m_quit.load()) {
    // In clock mode the wait simply times out at the next tick boundary; m_wake then only serves
    // to quit.
    const DWORD timeout = m_useMultimedia ? INFINITE : m_clock.UntilNextTick(timeGetTime(), m_baseTick);
    if (WaitForSingleObject(m_wake, timeout) == WAIT_FAILED) break;
    if (m_quit.load()) break;
    const uint32_t now = timeGetTime();
    const uint32_t ticks = m_useMultimedia ? m_pendingTicks.exchange(0) : m_clock.Advance(now, m_baseTick);
    uint32_t mask = 0;
    // The masks of all ticks counted since the last wake are ORed together, so a late wake checks
    // each level that ticked once, not once per tick.
    for (uint32_t i = 0; i < ticks && !m_quit.load(); ++i) {
      mask |= m_cascade.Tick();
      ++m_baseTicks;
    }
    if (mask) RunLevels(mask, now);
  }
  return 0;
}

void CTimerManager::RunLevels(uint32_t mask, uint32_t now) {
  m_due.clear();
  EnterCriticalSection(&m_lock);
  for (size_t k = 0; k < m_levels.size(); ++k) {
    if (!(mask & (1u << k))) continue;
    for (TimerNode* node = m_levels[k].head; node; node = node->next) {
      if (node->active && timer_rules::IsDue(now, node->lastRun, node->interval, m_levels[k].half)) {
        // A busy node is not freed by KillTimer, so it stays valid for the call below with the
        // lock released.
        node->busy = true;
        m_due.push_back(node);
      }
    }
  }
  LeaveCriticalSection(&m_lock);

  for (TimerNode* node : m_due) {
    EnterCriticalSection(&m_lock);
    // A kill that came after the walk still keeps the timer from running.
    const bool run = node->active && !m_quit.load();
    LeaveCriticalSection(&m_lock);
    int result = 0;
    if (run) result = node->sink ? node->sink->OnTimer(node->id) : node->callback(node->id, node->user);
    EnterCriticalSection(&m_lock);
    node->busy = false;
    if (!node->active) {
      Free(node);  // killed before or during its call
    } else if (run) {
      // lastRun is the wake time, not the time of the call, so a slow callback does not push later
      // runs back.
      node->lastRun = now;
      if (result == 1) {
        m_timers.erase(node->id);
        Free(node);
      }
    }
    LeaveCriticalSection(&m_lock);
  }
  m_due.clear();
}

void CTimerManager::Log(const char* text) {
  // Linkora gives its managers no logger; an owner that passes one gets
  // the start, stop and failure texts there.
  if (m_logger) WriteLog(m_logger, "%s", text);
}

#pragma once
// CTimerManager runs many millisecond-scale repeating timers on one thread
// of its own and calls each timer's sink (or callback function) from that
// thread; the callback's result says whether the timer goes on.
//
// Timers are sorted into decimal levels by interval (level k ticks every
// base × 10^k ms) so that a timer is looked at only when its level ticks; a
// timer runs at the first check of its level at which less than half of the
// level's tick remains of its interval.
//
// Callbacks run with no lock of the manager held, so a callback may set and
// kill timers (its own too) and a callback's sink may take its owner's locks
// while other threads call SetTimer and KillTimer under them. KillTimer
// never waits: the timer is dead at once (it does not run again) and its
// node is freed by the timer thread after a callback that is running now.
// Every SetTimer returns a new id (never 0, never one handed out before by
// this manager), so a stale id never kills another timer.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "base/worker_thread.h"
#include "object_pool.h"

class CLogFile;

// The receiver of timer calls. OnTimer returns 1 to end the timer; any other
// value lets it run on.
class ITimerSink {
 public:
  virtual ~ITimerSink() = default;
  virtual int OnTimer(unsigned timerId) = 0;
};

// The callback-function form: the same meaning as ITimerSink::OnTimer.
typedef int (*TimerCallback)(unsigned timerId, DWORD_PTR user);

class ITimerManager {
 public:
  virtual ~ITimerManager() = default;
  virtual bool Start(int useMultimediaTimer) = 0;
  virtual void Stop() = 0;
  // The new timer's id, or 0 (not running, no target, out of memory).
  virtual unsigned SetTimer(TimerCallback callback, DWORD_PTR user, unsigned interval) = 0;
  virtual unsigned SetTimer(ITimerSink* sink, unsigned interval) = 0;
  virtual void KillTimer(unsigned timerId) = 0;
};

// The timing rules, apart from threads and clocks.
namespace timer_rules {

// Levels for a base tick and a maximum interval: one more than the largest
// k with base × 10^k not above the maximum (0 when the base is 0 or above
// the maximum).
unsigned LevelCount(unsigned base, unsigned maximum);

// The level of a timer of `interval` ms: the largest k with base × 10^k not
// above the interval (level 0 for intervals below the base tick), at most
// the coarsest; then a timer shorter than five ticks of its level moves down
// to a finer level unless it is a whole multiple of ten ticks of that finer
// level.
unsigned PlaceLevel(unsigned interval, unsigned base, unsigned levels);

// Whether a timer last run at lastRun runs at a check at `now` of a level
// whose half tick is halfTick: unless less than its interval has passed and
// at least halfTick of it remains. Clock values wrap at 32 bits.
bool IsDue(uint32_t now, uint32_t lastRun, unsigned interval, unsigned halfTick);

}  // namespace timer_rules

// The level counters: level 0 ticks with every base tick, level k with every
// tenth tick of level k - 1.
class CLevelCascade {
 public:
  explicit CLevelCascade(unsigned levels) : m_counters(levels, 0) {}
  // One base tick; bit k of the result is set when level k ticks.
  uint32_t Tick();
  void Reset();

 private:
  std::vector<unsigned> m_counters;  // [0] unused; [k] ticks of level k - 1
};

// Base ticks counted from an origin on the 32-bit millisecond clock.
class CTickClock {
 public:
  void Reset(uint32_t now) {
    m_origin = now;
    m_ticks = 0;
  }
  // The base ticks that have come since the last call. When the clock has
  // wrapped past the origin the origin moves to the last tick boundary, so
  // the ticks keep their pace across the wrap.
  uint32_t Advance(uint32_t now, unsigned base);
  // Milliseconds from now to the next tick boundary (1 to base).
  uint32_t UntilNextTick(uint32_t now, unsigned base) const;

 private:
  uint32_t m_origin = 0;
  uint32_t m_ticks = 0;  // ticks since the origin already counted
};

// One timer. Nodes come from the manager's pool and are reused.
struct TimerNode {
  unsigned id = 0;
  unsigned interval = 0;
  unsigned level = 0;
  uint32_t lastRun = 0;
  ITimerSink* sink = nullptr;
  TimerCallback callback = nullptr;
  DWORD_PTR user = 0;
  bool active = false;  // false once killed or ended: it never runs again
  bool busy = false;    // the timer thread is about to call it or calls it
  TimerNode* next = nullptr;
  TimerNode* prev = nullptr;
};

class CTimerManager : public CWorkerThread, public ITimerManager {
 public:
  // The logger is optional and not owned; the start and stop texts are
  // written only when one is given.
  CTimerManager(unsigned baseTick, unsigned maxInterval, CLogFile* logger);
  // Stops the manager. Must not run on the timer thread.
  ~CTimerManager() override;
  CTimerManager(const CTimerManager&) = delete;
  CTimerManager& operator=(const CTimerManager&) = delete;

  // Starts the timer thread, driven by the millisecond clock, or with a flag
  // set by a multimedia timer of the base tick's period.
  bool Start(int useMultimediaTimer) override;
  // Ends the timer thread (waiting for a callback that runs) and forgets
  // every timer. Refused on the timer thread itself.
  void Stop() override;
  unsigned SetTimer(TimerCallback callback, DWORD_PTR user, unsigned interval) override;
  unsigned SetTimer(ITimerSink* sink, unsigned interval) override;
  void KillTimer(unsigned timerId) override;

  bool IsStarted() const { return m_running.load(); }
  unsigned GetLevelCount() const { return static_cast<unsigned>(m_levels.size()); }
  unsigned GetLevelTick(unsigned level) const { return level < m_levels.size() ? m_levels[level].tick : 0; }
  // The level a timer sits in, or -1 when the id names no live timer.
  int GetTimerLevel(unsigned timerId);
  // Live timers (set, not killed or ended).
  size_t GetTimerCount();
  // Base ticks the timer thread has counted since its start.
  uint32_t GetBaseTicks() const { return m_baseTicks.load(); }

 protected:
  // The timer thread.
  DWORD Run() override;

 private:
  struct Level {
    unsigned tick = 0;
    unsigned half = 0;
    TimerNode* head = nullptr;
  };

  unsigned Add(ITimerSink* sink, TimerCallback callback, DWORD_PTR user, unsigned interval);
  // Manager lock held.
  void Unlink(TimerNode* node);
  void Free(TimerNode* node);
  void ForgetAll();

  static void CALLBACK MultimediaTick(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  // Runs every due timer of the levels in `mask`, in level order.
  void RunLevels(uint32_t mask, uint32_t now);
  void StopMultimediaTimer();
  void Log(const char* text);

  CObjectPool<TimerNode> m_pool{10};
  CRITICAL_SECTION m_lock;  // the id map, the level lists and every node
  std::vector<Level> m_levels;
  unsigned m_nextId = 1;
  std::map<unsigned, TimerNode*> m_timers;
  const unsigned m_baseTick;
  CLogFile* const m_logger;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_quit{false};
  bool m_useMultimedia = false;
  UINT m_mmTimer = 0;
  UINT m_mmPeriod = 0;
  std::atomic<uint32_t> m_pendingTicks{0};  // from the multimedia timer
  HANDLE m_wake = nullptr;                  // auto-reset: quit, multimedia ticks

  // Timer thread only.
  CLevelCascade m_cascade;
  CTickClock m_clock;
  std::atomic<uint32_t> m_baseTicks{0};
  std::vector<TimerNode*> m_due;
};

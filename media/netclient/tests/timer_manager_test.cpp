#include "timer_manager.h"

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/log_file.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using hall::testing::WaitUntil;

namespace {

// ---- Rules ---------------------------------------------------------------------

TEST(TimerRulesTest, LevelsAreDecimalStepsUpToTheMaximum) {
  struct Case {
    unsigned base, maximum, levels;
  };
  const Case cases[] = {{1000, 10000, 2}, {1000, 9999, 1}, {1000, 100000, 3}, {1000, 1000, 1},
                        {1000, 999, 0},   {0, 10000, 0},   {1, 1000, 4},      {10, 100, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(timer_rules::LevelCount(c.base, c.maximum), c.levels) << c.base << " up to " << c.maximum;
  }
}

TEST(TimerRulesTest, PlacementByInterval) {
  struct Case {
    unsigned interval, levels, level;
  };
  // Base tick 1000 ms.
  const Case cases[] = {
      {2000, 2, 0},    {6000, 2, 0},    {20000, 2, 1},   {25000, 2, 0},   {10000, 2, 1},
      {15000, 2, 0},   {60000, 2, 1},   {100000, 2, 1},  {1000, 2, 0},    {9999, 2, 0},
      {500, 2, 0},     {100, 2, 0},     {1, 2, 0},       {0, 2, 0},       {0xFFFFFFFF, 2, 1},
      {200000, 3, 2},  {300000, 3, 2},  {150000, 3, 1},  {250000, 3, 1},  {550000, 3, 2},
      {25000, 3, 0},   {120000, 3, 1},  {20000, 1, 0},   {5000, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timer_rules::PlaceLevel(c.interval, 1000, c.levels), c.level)
        << c.interval << " ms with " << c.levels << " levels";
  }
}

TEST(TimerRulesTest, ATimerRunsOnceLessThanHalfALevelTickRemains) {
  struct Case {
    uint32_t now, lastRun;
    unsigned interval, half;
    bool due;
  };
  const Case cases[] = {
      {1000, 0, 2000, 500, false},   // 1000 ms remain
      {1500, 0, 2000, 500, false},   // exactly half a tick remains
      {1501, 0, 2000, 500, true},    // less than half
      {2000, 0, 2000, 500, true},    // the interval has passed
      {9000, 0, 2000, 500, true},    // long overdue
      {15000, 0, 20000, 5000, false},
      {15001, 0, 20000, 5000, true},
      {10000, 0, 6000, 500, true},
      {5499, 0, 6000, 500, false},
      {0, 0, 0, 500, true},          // interval 0 runs at every check
      {300, 0, 200, 500, true},      // shorter than half a tick
      {100, 0, 200, 500, true},
      {20, 0xFFFFFFF0, 30, 5, true},    // 36 ms across the wrap
      {20, 0xFFFFFFF0, 1000, 5, false}, // 36 of 1000 ms across the wrap
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timer_rules::IsDue(c.now, c.lastRun, c.interval, c.half), c.due)
        << "now " << c.now << " last " << c.lastRun << " interval " << c.interval << " half " << c.half;
  }
}

TEST(TimerRulesTest, CoarserLevelsTickEveryTenthTickOfTheFinerOne) {
  CLevelCascade cascade(3);
  std::vector<int> fired(3, 0);
  for (int tick = 1; tick <= 250; ++tick) {
    const uint32_t mask = cascade.Tick();
    EXPECT_TRUE(mask & 1);
    EXPECT_EQ((mask & 2) != 0, tick % 10 == 0) << "tick " << tick;
    EXPECT_EQ((mask & 4) != 0, tick % 100 == 0) << "tick " << tick;
    for (int k = 0; k < 3; ++k) fired[k] += (mask >> k) & 1;
  }
  EXPECT_EQ(fired, (std::vector<int>{250, 25, 2}));
  cascade.Reset();
  for (int tick = 1; tick < 10; ++tick) EXPECT_EQ(cascade.Tick(), 1u);
  EXPECT_EQ(cascade.Tick(), 3u);
  EXPECT_EQ(CLevelCascade(0).Tick(), 0u);
}

TEST(TimerRulesTest, BaseTicksKeepTheirPaceAcrossTheClockWrap) {
  struct Step {
    uint32_t now, ticks;
  };
  // Origin 1024 ms before the wrap, base 1000: boundaries at -24, 976, 1976.
  CTickClock clock;
  clock.Reset(0xFFFFFC00);
  const Step steps[] = {{0xFFFFFC00 + 999, 0}, {0xFFFFFFFF, 1}, {0x10, 0}, {975, 0},
                        {976, 1},              {1975, 0},       {5000, 4}, {5976, 1}};
  for (const auto& s : steps) EXPECT_EQ(clock.Advance(s.now, 1000), s.ticks) << "at " << s.now;
  EXPECT_EQ(clock.UntilNextTick(5976, 1000), 1000u);
  EXPECT_EQ(clock.UntilNextTick(6000, 1000), 976u);

  // Walking across the wrap in odd steps counts every tick exactly once.
  CTickClock walk;
  const uint32_t start = 0xFFFF0000;
  walk.Reset(start);
  uint64_t counted = 0;
  uint32_t now = start;
  for (int i = 0; i < 40000; ++i) {
    now += 7;
    counted += walk.Advance(now, 1000);
  }
  EXPECT_EQ(counted, uint64_t(40000) * 7 / 1000);
}

// ---- The manager -----------------------------------------------------------------

// Counts calls and runs an optional action on the timer thread.
class Sink : public ITimerSink {
 public:
  explicit Sink(std::function<int(unsigned)> action = nullptr) : action_(std::move(action)) {}
  int OnTimer(unsigned id) override {
    {
      std::lock_guard<std::mutex> g(lock_);
      runs_.push_back(timeGetTime());
      ids_.insert(id);
    }
    ++count_;
    return action_ ? action_(id) : 0;
  }
  int count() const { return count_.load(); }
  std::vector<uint32_t> runs() {
    std::lock_guard<std::mutex> g(lock_);
    return runs_;
  }

 private:
  std::function<int(unsigned)> action_;
  std::atomic<int> count_{0};
  std::mutex lock_;
  std::vector<uint32_t> runs_;
  std::set<unsigned> ids_;
};

// Base tick 10 ms, maximum 100 ms: levels of 10 ms (half 5) and 100 ms
// (half 50), so that tests run in real time quickly.
class TimerManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { standin::win32::ResetKernel(); }
  // Waits until the timer thread has counted n more base ticks.
  void WaitTicks(CTimerManager& m, uint32_t n) {
    const uint32_t target = m.GetBaseTicks() + n;
    ASSERT_TRUE(WaitUntil([&] { return m.GetBaseTicks() >= target; }));
  }
};

TEST_F(TimerManagerTest, SetsTimersOnlyWhileRunning) {
  CTimerManager m(10, 100, nullptr);
  Sink sink;
  EXPECT_EQ(m.SetTimer(&sink, 20), 0u);
  ASSERT_TRUE(m.Start(0));
  EXPECT_TRUE(m.IsStarted());
  EXPECT_EQ(m.SetTimer(static_cast<ITimerSink*>(nullptr), 20), 0u);
  EXPECT_EQ(m.SetTimer(static_cast<TimerCallback>(nullptr), 0, 20), 0u);
  EXPECT_NE(m.SetTimer(&sink, 20), 0u);
  m.Stop();
  EXPECT_FALSE(m.IsStarted());
  EXPECT_EQ(m.SetTimer(&sink, 20), 0u);
  EXPECT_EQ(m.GetTimerCount(), 0u);

  CTimerManager none(1000, 999, nullptr);
  EXPECT_EQ(none.GetLevelCount(), 0u);
  EXPECT_FALSE(none.Start(0));
}

TEST_F(TimerManagerTest, TimersSitInTheLevelOfTheirInterval) {
  CTimerManager m(1000, 10000, nullptr);
  ASSERT_EQ(m.GetLevelCount(), 2u);
  EXPECT_EQ(m.GetLevelTick(0), 1000u);
  EXPECT_EQ(m.GetLevelTick(1), 10000u);
  ASSERT_TRUE(m.Start(0));
  Sink sink;
  struct Case {
    unsigned interval;
    int level;
  };
  const Case cases[] = {{2000, 0}, {6000, 0}, {20000, 1}, {25000, 0}, {100, 0}};
  for (const auto& c : cases) EXPECT_EQ(m.GetTimerLevel(m.SetTimer(&sink, c.interval)), c.level) << c.interval;
  EXPECT_EQ(m.GetTimerLevel(12345), -1);
  m.Stop();
}

TEST_F(TimerManagerTest, RepeatingTimersNeverRunEarly) {
  CTimerManager m(10, 100, nullptr);
  ASSERT_TRUE(m.Start(0));
  Sink fine, coarse;
  const uint32_t set = timeGetTime();
  ASSERT_NE(m.SetTimer(&fine, 30), 0u);     // level 0, half 5
  ASSERT_NE(m.SetTimer(&coarse, 200), 0u);  // level 1, half 50
  ASSERT_TRUE(WaitUntil([&] { return fine.count() >= 5 && coarse.count() >= 2; }));
  m.Stop();
  const uint32_t span = timeGetTime() - set;
  // A run comes only once less than half a level tick of the interval
  // remains, counted from the set or the last run: the first run is never
  // early, and there are never more runs than such spans fit in the time.
  auto check = [&](Sink& sink, uint32_t earliest, const char* name) {
    auto runs = sink.runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(runs[0] - set, earliest) << name;
    EXPECT_LE(runs.size(), span / earliest + 1) << name;
  };
  check(fine, 30 - 5, "30 ms timer");
  check(coarse, 200 - 50, "200 ms timer");
}

TEST_F(TimerManagerTest, ATimerEndsWhenItsCallbackSaysSo) {
  CTimerManager m(10, 100, nullptr);
  ASSERT_TRUE(m.Start(0));
  Sink once([](unsigned) { return 1; });
  std::atomic<int> calls{0};
  const unsigned viaFunction = m.SetTimer(
      [](unsigned, DWORD_PTR user) {
        ++*reinterpret_cast<std::atomic<int>*>(user);
        return 1;
      },
      reinterpret_cast<DWORD_PTR>(&calls), 0);
  ASSERT_NE(viaFunction, 0u);
  ASSERT_NE(m.SetTimer(&once, 0), 0u);
  ASSERT_TRUE(WaitUntil([&] { return once.count() == 1 && calls == 1; }));
  WaitTicks(m, 5);
  EXPECT_EQ(once.count(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m.GetTimerCount(), 0u);
  m.Stop();
}

TEST_F(TimerManagerTest, CallbacksSetAndKillTimers) {
  CTimerManager m(10, 100, nullptr);
  ASSERT_TRUE(m.Start(0));
  Sink victim;
  Sink child;
  std::atomic<unsigned> victimId{0}, childId{0};
  // The killer kills the victim, which is due in the same check and comes
  // after it in the level, and sets a child timer; then it kills itself.
  Sink killer([&](unsigned self) {
    m.KillTimer(victimId);
    childId = m.SetTimer(&child, 0);
    m.KillTimer(self);
    return 0;
  });
  // Setting both from a callback keeps every check from seeing only one.
  Sink setup([&](unsigned) {
    victimId = m.SetTimer(&victim, 0);
    m.SetTimer(&killer, 0);  // set last: first in its level
    return 1;
  });
  ASSERT_NE(m.SetTimer(&setup, 0), 0u);
  ASSERT_TRUE(WaitUntil([&] { return child.count() >= 3; }));
  EXPECT_EQ(killer.count(), 1);
  EXPECT_EQ(victim.count(), 0);
  EXPECT_EQ(m.GetTimerCount(), 1u);  // the child
  EXPECT_NE(childId, 0u);
  m.Stop();
}

TEST_F(TimerManagerTest, OtherThreadsKillAndSetWithoutWaitingForARunningCallback) {
  CTimerManager m(10, 100, nullptr);
  ASSERT_TRUE(m.Start(0));
  HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Sink blocker([&](unsigned) {
    SetEvent(inside);
    WaitForSingleObject(release, 10000);
    return 0;
  });
  Sink other;
  const unsigned blockerId = m.SetTimer(&blocker, 0);
  const unsigned otherId = m.SetTimer(&other, 0);
  ASSERT_EQ(WaitForSingleObject(inside, 10000), WAIT_OBJECT_0);
  // The callback is blocked: these return at once.
  const int otherRuns = other.count();
  m.KillTimer(blockerId);
  m.KillTimer(otherId);
  EXPECT_EQ(m.GetTimerLevel(blockerId), -1);
  Sink late;
  const unsigned lateId = m.SetTimer(&late, 0);
  EXPECT_NE(lateId, 0u);
  EXPECT_EQ(late.count(), 0);
  SetEvent(release);
  ASSERT_TRUE(WaitUntil([&] { return late.count() >= 2; }));
  EXPECT_EQ(blocker.count(), 1);
  EXPECT_EQ(other.count(), otherRuns) << "killed while another callback ran: never again";
  EXPECT_EQ(m.GetTimerCount(), 1u);
  m.Stop();
  CloseHandle(inside);
  CloseHandle(release);
}

TEST_F(TimerManagerTest, StopIsRefusedOnTheTimerThread) {
  CTimerManager m(10, 100, nullptr);
  ASSERT_TRUE(m.Start(0));
  Sink stopper([&](unsigned) {
    m.Stop();
    return 0;
  });
  ASSERT_NE(m.SetTimer(&stopper, 0), 0u);
  ASSERT_TRUE(WaitUntil([&] { return stopper.count() >= 3; }));
  EXPECT_TRUE(m.IsStarted());
  m.Stop();
  EXPECT_FALSE(m.IsStarted());
}

TEST_F(TimerManagerTest, IdsAreNeverZeroAndNeverHandedOutTwice) {
  CTimerManager m(10, 100, nullptr);
  Sink sink;
  std::set<unsigned> seen;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(m.Start(0));
    for (int i = 0; i < 25; ++i) {
      const unsigned id = m.SetTimer(&sink, 1000);
      EXPECT_NE(id, 0u);
      EXPECT_TRUE(seen.insert(id).second) << "id " << id << " again in round " << round;
      if (i % 2) m.KillTimer(id);  // killed ids are not reused either
    }
    // A stopped manager forgets its timers; a stale id from before the
    // restart can never name a new timer.
    m.Stop();
  }
  EXPECT_EQ(*seen.begin(), 1u);
}

TEST_F(TimerManagerTest, TimersKeepRunningAcrossTheClockWrap) {
  // The 32-bit millisecond clock wraps about 200 ms after the start.
  standin::win32::SetClockOffset(0);
  standin::win32::SetClockOffset(0xFFFFFFFFu - standin::win32::Now() - 200);
  CTimerManager m(10, 100, nullptr);
  const uint32_t start = timeGetTime();
  ASSERT_TRUE(m.Start(0));
  Sink sink;
  ASSERT_NE(m.SetTimer(&sink, 20), 0u);
  ASSERT_TRUE(WaitUntil([&] {
    auto runs = sink.runs();
    int after = 0;
    for (uint32_t r : runs) after += r < start ? 1 : 0;  // wrapped readings are small
    return after >= 5;
  }));
  m.Stop();
  const uint32_t elapsed = timeGetTime() - start;
  // No burst of ticks at the wrap: never more ticks than time has passed.
  EXPECT_LE(m.GetBaseTicks(), elapsed / 10 + 1);
  EXPECT_LE(sink.runs().size(), elapsed / 15 + 1);
}

// Drives a manager on the manual clock one base tick (10 ms) at a time and
// notes at which steps each sink ran.
class ManualDriver {
 public:
  ManualDriver(CTimerManager& m, bool multimedia) : m_(m), multimedia_(multimedia) {
    EXPECT_TRUE(WaitUntil([&] { return standin::win32::IsThreadWaiting(m_.GetThreadId()); }));
  }
  void Watch(Sink* sink) { sinks_.push_back({sink, sink->count(), {}}); }
  // One base tick: the clock moves on and the timer thread has handled it
  // and waits again.
  void Step() {
    ++step_;
    standin::win32::AdvanceClock(10);
    if (multimedia_) standin::win32::WaitForTimerCallbacks();
    ASSERT_TRUE(WaitUntil([&] {
      return m_.GetBaseTicks() == step_ && standin::win32::IsThreadWaiting(m_.GetThreadId());
    })) << "step " << step_;
    for (auto& w : sinks_) {
      if (w.sink->count() != w.seen) w.steps.push_back(step_);
      w.seen = w.sink->count();
    }
  }
  void StepTo(uint32_t step) {
    while (step_ < step) Step();
  }
  std::vector<uint32_t> Steps(size_t i) const { return sinks_[i].steps; }

 private:
  struct Watched {
    Sink* sink;
    int seen;
    std::vector<uint32_t> steps;
  };
  CTimerManager& m_;
  const bool multimedia_;
  uint32_t step_ = 0;
  std::vector<Watched> sinks_;
};

TEST_F(TimerManagerTest, ACoarseLevelLooksAtItsTimersOnlyWhenItTicks) {
  for (int multimedia : {0, 1}) {
    standin::win32::SetManualTime(5000);
    CTimerManager m(10, 100, nullptr);
    ASSERT_TRUE(m.Start(multimedia));
    ManualDriver drive(m, multimedia);
    drive.StepTo(5);
    // Set half way between two ticks of level 1 (every 10 steps).
    Sink coarse, fine, refined;
    ASSERT_EQ(m.GetTimerLevel(m.SetTimer(&coarse, 600)), 1);
    ASSERT_EQ(m.GetTimerLevel(m.SetTimer(&fine, 440)), 0);
    ASSERT_EQ(m.GetTimerLevel(m.SetTimer(&refined, 250)), 0);
    drive.Watch(&coarse);
    drive.Watch(&fine);
    drive.Watch(&refined);
    drive.StepTo(140);
    m.Stop();
    // 600 ms set at step 5: at step 65 half a level-1 tick still remains,
    // so it waits for the level's next tick; then every 600 ms.
    EXPECT_EQ(drive.Steps(0), (std::vector<uint32_t>{70, 130})) << "multimedia " << multimedia;
    // Level 0 looks every step: once less than 5 ms remain.
    EXPECT_EQ(drive.Steps(1), (std::vector<uint32_t>{49, 93, 137})) << "multimedia " << multimedia;
    EXPECT_EQ(drive.Steps(2), (std::vector<uint32_t>{30, 55, 80, 105, 130})) << "multimedia " << multimedia;
    standin::win32::ResetKernel();
  }
}

TEST_F(TimerManagerTest, TicksKeepTheirPaceAcrossTheWrapOfAManualClock) {
  standin::win32::SetManualTime(0);
  standin::win32::SetClockOffset(0xFFFFFFFFu - 95);  // wraps during step 10
  CTimerManager m(10, 100, nullptr);
  ASSERT_TRUE(m.Start(0));
  ManualDriver drive(m, false);
  Sink every3;
  ASSERT_NE(m.SetTimer(&every3, 30), 0u);
  drive.Watch(&every3);
  drive.StepTo(40);
  m.Stop();
  EXPECT_EQ(drive.Steps(0), (std::vector<uint32_t>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39}));
}

TEST_F(TimerManagerTest, AMultimediaTimerCanDriveTheTicks) {
  CTimerManager m(10, 100, nullptr);
  ASSERT_TRUE(m.Start(1));
  Sink sink;
  ASSERT_NE(m.SetTimer(&sink, 20), 0u);
  ASSERT_TRUE(WaitUntil([&] { return sink.count() >= 3; }));
  m.Stop();
  EXPECT_FALSE(m.IsStarted());
}

TEST_F(TimerManagerTest, AGivenLoggerGetsTheStartAndStopTexts) {
  hall::testing::TempDir dir;
  const std::string path = dir.WinPath() + "timers.log";
  {
    CLogFile log(LOG_TO_FILE, 2, path.c_str(), 0);
    CTimerManager m(10, 100, &log);
    ASSERT_TRUE(m.Start(0));
    m.Stop();
    m.Stop();  // stopping a stopped manager says nothing more
  }
  const std::string text = dir.Read("timers.log");
  const size_t started = text.find("Timer manager started.\r\n");
  const size_t stopped = text.find("Timer manager stoped.\r\n");
  ASSERT_NE(started, std::string::npos) << text;
  ASSERT_NE(stopped, std::string::npos) << text;
  EXPECT_LT(started, stopped);
  EXPECT_EQ(text.find("Timer manager stoped.", stopped + 1), std::string::npos) << text;
}

}  // namespace

// The multimedia timer manager: ticks by key on the timer thread, driven by
// the stand-in's manual clock, and kills that wait for a tick in flight.

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sprocade/mm_timer.h"
#include "standin/win32.h"
#include "testing/wait.h"

namespace {

// A TimerOwner that records each ticked key, can run a hook during a tick, and can hold a tick
// open until Release so that a test can keep a tick in flight.
class Recorder : public TimerOwner {
 public:
  void onTimer(int key) override {
    std::unique_lock<std::mutex> lock(mu_);
    ticks_.push_back(key);
    entered_ = true;
    if (on_tick_) {
      // The hook is copied and then called with the lock released. Recorder's own methods lock the
      // non-recursive mu_ and can be called from inside it, and a concurrent OnTick cannot destroy
      // the function while it runs.
      auto f = on_tick_;
      lock.unlock();
      f(key);
      lock.lock();
    }
    while (blocked_) released_.wait(lock);
    events_.push_back("tick done");
  }

  std::vector<int> Ticks() {
    std::lock_guard<std::mutex> lock(mu_);
    return ticks_;
  }
  void Block() {
    std::lock_guard<std::mutex> lock(mu_);
    blocked_ = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      blocked_ = false;
    }
    // Notifying after the lock is dropped lets the woken tick take mu_ at once.
    released_.notify_all();
  }
  bool Entered() {
    std::lock_guard<std::mutex> lock(mu_);
    return entered_;
  }
  void Note(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(e);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  void OnTick(std::function<void(int)> f) {
    std::lock_guard<std::mutex> lock(mu_);
    on_tick_ = std::move(f);
  }

 private:
  std::mutex mu_;
  std::condition_variable released_;
  std::vector<int> ticks_;
  std::vector<std::string> events_;
  bool blocked_ = false;
  bool entered_ = false;
  std::function<void(int)> on_tick_;
};

class MMTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetKernel();
    standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  }
  void TearDown() override { standin::win32::ResetKernel(); }

  // Waiting for the callbacks after moving the clock means every tick due by then has been
  // recorded before the test asserts.
  static void Advance(uint32_t ms) {
    standin::win32::AdvanceClock(ms);
    standin::win32::WaitForTimerCallbacks();
  }
};

TEST_F(MMTimerTest, PeriodicAndOneShotTimersTickWithTheirKeys) {
  Recorder owner;
  MMTimerManager timers(&owner);
  ASSERT_TRUE(timers.set(1, 10, false));
  ASSERT_TRUE(timers.set(2, 15, true));
  Advance(35);
  // Key 1 ticks every 10 ms at 10, 20 and 30, and one-shot key 2 fires once at 15, giving 1, 2, 1,
  // 1 by 35 ms.
  EXPECT_EQ(owner.Ticks(), (std::vector<int>{1, 2, 1, 1}));
  EXPECT_FALSE(timers.kill(2));  // the one-shot timer is over
  EXPECT_TRUE(timers.kill(1));
  Advance(100);
  EXPECT_EQ(owner.Ticks().size(), 4u);
}

TEST_F(MMTimerTest, SettingAKeyAgainReplacesItsTimer) {
  Recorder owner;
  MMTimerManager timers(&owner);
  ASSERT_TRUE(timers.set(7, 10, false));
  ASSERT_TRUE(timers.set(7, 25, false));
  // The second set with 25 ms replaced the 10 ms timer, so nothing ticks at 10 or 20 and the first
  // tick comes at 25.
  Advance(24);
  EXPECT_TRUE(owner.Ticks().empty());
  Advance(1);
  EXPECT_EQ(owner.Ticks(), (std::vector<int>{7}));
}

TEST_F(MMTimerTest, KillsReportWhatTheyKilled) {
  Recorder owner;
  MMTimerManager timers(&owner);
  // Both kill and killAll report false when there is no timer to remove.
  EXPECT_FALSE(timers.kill(3));
  EXPECT_FALSE(timers.killAll());
  timers.set(1, 10, false);
  timers.set(2, 10, false);
  EXPECT_TRUE(timers.killAll());
  EXPECT_FALSE(timers.killAll());
  Advance(50);
  EXPECT_TRUE(owner.Ticks().empty());
}

TEST_F(MMTimerTest, TheManagerHoldsItsResolutionForItsLife) {
  int before = standin::win32::TimerPeriodBalance();
  {
    Recorder owner;
    MMTimerManager timers(&owner);
    // The balance rises by one while a manager lives and falls back when it is destroyed.
    EXPECT_EQ(standin::win32::TimerPeriodBalance(), before + 1);
    timers.set(1, 10, false);
  }
  EXPECT_EQ(standin::win32::TimerPeriodBalance(), before);
  // Had the timer outlived its manager, this advance would tick into the destroyed Recorder.
  Advance(50);  // the destroyed manager's timer is gone
}

TEST_F(MMTimerTest, ATickMayKillItsOwnTimer) {
  Recorder owner;
  MMTimerManager timers(&owner);
  std::atomic<bool> killed{false};
  // A kill made from inside its own timer's tick returns true rather than waiting on itself. Over
  // 30 ms only the first tick arrives.
  owner.OnTick([&](int key) { killed = timers.kill(key); });
  timers.set(4, 10, false);
  Advance(30);
  EXPECT_TRUE(killed);
  EXPECT_EQ(owner.Ticks(), (std::vector<int>{4}));
}

// kill returns only after a tick of its timer that is running has ended; a
// one-shot timer's tick counts as well, though the timer is over.
class KillWaitTest : public MMTimerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KillWaitTest, KillWaitsForATickInFlight) {
  bool one_shot = GetParam();
  Recorder owner;
  MMTimerManager timers(&owner);
  // Block is set before the timer, so the first tick stays inside onTick.
  owner.Block();
  ASSERT_TRUE(timers.set(1, 10, one_shot));
  // Only the clock moves here, because waiting for callbacks would never end while the tick is
  // blocked.
  standin::win32::AdvanceClock(10);
  ASSERT_TRUE(hall::testing::WaitUntil([&] { return owner.Entered(); }));

  std::atomic<DWORD> killer_id{0};
  std::atomic<bool> returned{false};
  std::thread killer([&] {
    killer_id = GetCurrentThreadId();
    timers.kill(1);
    owner.Note("kill returned");
    returned = true;
  });
  ASSERT_TRUE(hall::testing::WaitUntil(
      [&] { return killer_id != 0 && standin::win32::IsThreadWaiting(killer_id); }));
  EXPECT_FALSE(returned);
  owner.Release();
  killer.join();
  // This order shows that kill returned only after the tick finished.
  EXPECT_EQ(owner.Events(), (std::vector<std::string>{"tick done", "kill returned"}));
}

INSTANTIATE_TEST_SUITE_P(Timers, KillWaitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OneShot" : "Periodic");
                         });

}  // namespace

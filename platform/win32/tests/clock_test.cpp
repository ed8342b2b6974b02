// The stand-in clock, timer periods and multimedia timers.

#include <gtest/gtest.h>
#include <mmsystem.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "standin/win32.h"
#include "testing/wait.h"

namespace {

using hall::testing::WaitUntil;
namespace sw = standin::win32;

// Tests the test-controlled kernel clock through the Win32 time calls: manual, real and scaled
// modes, offsets that wrap the 32-bit reading, timer period balancing, and multimedia timers
// driven by that clock. Each test starts and ends with ResetKernel, so mode, time, periods and
// timers never carry from one test into the next. Manual-time tests move the clock with
// AdvanceClock. They keep in step with other threads by waiting until sw::IsThreadWaiting reports
// them blocked, or with WaitForTimerCallbacks for timers. Timer callbacks report into a Fired
// record through g_fired, which MmTimerTest points at its own member.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { sw::ResetKernel(); }
  void TearDown() override { sw::ResetKernel(); }
};

TEST_F(ClockTest, ManualClockStandsStillUntilAdvanced) {
  sw::SetClockMode(sw::ClockMode::Manual);
  EXPECT_EQ(sw::GetClockMode(), sw::ClockMode::Manual);
  // In manual mode the reading changes only through AdvanceClock or SetManualTime, and
  // timeGetTime, GetTickCount and sw::Now all read that one clock.
  DWORD t = timeGetTime();
  EXPECT_EQ(timeGetTime(), t);
  EXPECT_EQ(GetTickCount(), t);
  sw::AdvanceClock(25);
  EXPECT_EQ(timeGetTime(), t + 25);
  sw::SetManualTime(5);
  EXPECT_EQ(timeGetTime(), 5u);
  EXPECT_EQ(sw::Now(), 5u);
}

TEST_F(ClockTest, SwitchingModesKeepsTheReading) {
  sw::SetManualTime(100000);
  // Switching modes carries the reading over. After manual time 100000, real mode continues from
  // there, with up to a minute of slack allowed, and manual mode then starts no earlier than the
  // real reading.
  sw::SetClockMode(sw::ClockMode::Real);
  DWORD real = timeGetTime();
  EXPECT_GE(real, 100000u);
  EXPECT_LT(real, 100000u + 60000u);
  sw::SetClockMode(sw::ClockMode::Manual);
  EXPECT_GE(timeGetTime(), real);
  sw::ResetKernel();
  EXPECT_EQ(sw::GetClockMode(), sw::ClockMode::Real);
  EXPECT_GE(timeGetTime(), real);  // the reset never takes the clock back
}

TEST_F(ClockTest, OffsetWrapsThe32BitReadingButNotWaits) {
  sw::SetManualTime(0);
  // At manual time 0, this offset puts the 32-bit reading 10 ms before the wrap. GetTickCount64
  // shows the same value but does not wrap.
  sw::SetClockOffset(0xFFFFFFFFu - 9);
  DWORD before = timeGetTime();
  EXPECT_EQ(before, 0xFFFFFFF6u);
  EXPECT_EQ(GetTickCount64(), 0xFFFFFFF6ull);

  // A wait that starts before the wrap times out after it, on time.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Atomic because the waiting thread writes it and this thread reads it.
  std::atomic<DWORD> result{0};
  DWORD id = 0;
  struct Args {
    HANDLE ev;
    std::atomic<DWORD>* result;
  } args{ev, &result};
  HANDLE h = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        *a->result = WaitForSingleObject(a->ev, 30);
        return 0;
      },
      &args, 0, &id);
  // The clock is moved only once the thread is blocked, so its 30 ms timeout counts from the
  // pre-wrap reading.
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  // 20 ms in, the 32-bit reading wraps from 0xFFFFFFF6 to 10, while the wait is still pending.
  sw::AdvanceClock(20);
  DWORD after = timeGetTime();
  EXPECT_EQ(after, 10u);
  EXPECT_EQ(after - before, 20u);  // unsigned arithmetic across the wrap
  // Waits until the thread is blocked again before the last 10 ms, which brings the total to
  // exactly the 30 ms timeout.
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  sw::AdvanceClock(10);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(h);
  CloseHandle(ev);
  // The 64-bit count has crossed 2^32: 0xFFFFFFF6 + 30 = 0x100000000 + 20.
  EXPECT_EQ(GetTickCount64(), 0x100000000ull + 20);
}

TEST_F(ClockTest, ScaledClockRunsFaster) {
  // A scale of 1000 runs the clock faster than wall time, so a Sleep of 20000 ms on it returns
  // quickly. The reading must still show at least 20000 ms passed.
  sw::SetClockScale(1000.0);
  sw::SetClockMode(sw::ClockMode::Scaled);
  DWORD start = timeGetTime();
  Sleep(20000);
  EXPECT_GE(timeGetTime() - start, 20000u);
}

TEST_F(ClockTest, TimerPeriodsAreBalanced) {
  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_GE(caps.wPeriodMax, 1000u);
  // A size smaller than TIMECAPS and a null pointer are both refused with TIMERR_STRUCT.
  EXPECT_EQ(timeGetDevCaps(&caps, 2), static_cast<MMRESULT>(TIMERR_STRUCT));
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), static_cast<MMRESULT>(TIMERR_STRUCT));

  struct Step {
    bool begin;
    UINT period;
    MMRESULT result;
    int balance;
  };
  // Each row gives a call, its expected result and the balance after it. Successful begins raise
  // the balance and matching ends lower it. Ending 5, never begun, fails with TIMERR_NOCANDO and
  // leaves 3. A second end of 10 fails because its single begin is already used up. Period 0 is
  // refused.
  const Step steps[] = {
      {true, 1, TIMERR_NOERROR, 1},   {true, 1, TIMERR_NOERROR, 2},   {true, 10, TIMERR_NOERROR, 3},
      {false, 5, TIMERR_NOCANDO, 3},  {false, 10, TIMERR_NOERROR, 2}, {false, 10, TIMERR_NOCANDO, 2},
      {true, 0, TIMERR_NOCANDO, 2},   {false, 1, TIMERR_NOERROR, 1},  {false, 1, TIMERR_NOERROR, 0},
      {true, 1000, TIMERR_NOERROR, 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.begin ? timeBeginPeriod(s.period) : timeEndPeriod(s.period), s.result)
        << (s.begin ? "begin " : "end ") << s.period;
    EXPECT_EQ(sw::TimerPeriodBalance(), s.balance);
  }
  // The reset drops outstanding periods, including the final 1000.
  sw::ResetKernel();
  EXPECT_EQ(sw::TimerPeriodBalance(), 0);
}

TEST_F(ClockTest, LocalAndSystemTimeAreTheMachines) {
  SYSTEMTIME local{}, utc{};
  GetLocalTime(&local);
  GetSystemTime(&utc);
  time_t now = time(nullptr);
  struct tm tm;
  gmtime_r(&now, &tm);
  // Only the year is compared with gmtime, and the other fields only by range, because the two
  // readings are taken at slightly different moments.
  EXPECT_EQ(utc.wYear, tm.tm_year + 1900);
  EXPECT_GE(utc.wMonth, 1);
  EXPECT_LE(utc.wMonth, 12);
  EXPECT_LE(utc.wDayOfWeek, 6);
  EXPECT_LT(utc.wMilliseconds, 1000);
  EXPECT_GE(local.wYear, 2020);
}

// ---- Multimedia timers ---------------------------------------------------

struct Fired {
  // Guards the three parallel vectors, which get one entry per callback: timer id, calling thread
  // and user value.
  std::mutex lock;
  std::vector<UINT> ids;
  std::vector<DWORD> threads;
  std::vector<DWORD_PTR> users;
  size_t count() {
    std::lock_guard<std::mutex> g(lock);
    return ids.size();
  }
};

// Lets the plain callback Record reach the running test's fired_. It is null outside MmTimerTest.
Fired* g_fired = nullptr;

void CALLBACK Record(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  std::lock_guard<std::mutex> g(g_fired->lock);
  g_fired->ids.push_back(id);
  g_fired->threads.push_back(GetCurrentThreadId());
  g_fired->users.push_back(user);
}

class MmTimerTest : public ClockTest {
 protected:
  void SetUp() override {
    ClockTest::SetUp();
    g_fired = &fired_;
    // Timers start from manual time 1000, so only Advance decides when they come due.
    sw::SetManualTime(1000);
  }
  void TearDown() override {
    // Drains callbacks still pending before g_fired is cleared, so none of them finds it null.
    sw::WaitForTimerCallbacks();
    g_fired = nullptr;
    ClockTest::TearDown();
  }
  // Moves the clock and waits for the callbacks that became due.
  void Advance(uint32_t ms) {
    sw::AdvanceClock(ms);
    sw::WaitForTimerCallbacks();
  }
  Fired fired_;
};

TEST_F(MmTimerTest, PeriodicTimerRunsOncePerPeriodOnTheTimerThread) {
  // User value 77 is checked on every callback below, and the first expiry comes 10 ms after
  // setting.
  MMRESULT id = timeSetEvent(10, 1, Record, 77, TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  ASSERT_NE(id, 0u);
  Advance(9);
  EXPECT_EQ(fired_.count(), 0u);
  Advance(1);
  EXPECT_EQ(fired_.count(), 1u);
  Advance(35);  // periods end at 20, 30 and 40
  EXPECT_EQ(fired_.count(), 4u);
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
  Advance(100);
  EXPECT_EQ(fired_.count(), 4u);
  // A killed id is no longer known, so a second kill fails with MMSYSERR_INVALPARAM.
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  // Every callback carried this timer's id and user value, and all of them ran on one thread other
  // than the test's.
  for (size_t i = 0; i < fired_.ids.size(); ++i) {
    EXPECT_EQ(fired_.ids[i], id);
    EXPECT_EQ(fired_.users[i], 77u);
    EXPECT_NE(fired_.threads[i], GetCurrentThreadId());
    EXPECT_EQ(fired_.threads[i], fired_.threads[0]);
  }
}

TEST_F(MmTimerTest, OneShotTimerRunsOnce) {
  MMRESULT id = timeSetEvent(50, 10, Record, 0, TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  Advance(49);
  EXPECT_EQ(fired_.count(), 0u);
  Advance(200);
  EXPECT_EQ(fired_.count(), 1u);
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));  // already over
}

TEST_F(MmTimerTest, TimersDueTogetherRunInTheOrderTheyWereSet) {
  // late is set first but comes due last. a and b, due together, run in the order they were
  // created, and late runs after them.
  MMRESULT late = timeSetEvent(30, 1, Record, 0, TIME_ONESHOT);
  MMRESULT a = timeSetEvent(20, 1, Record, 0, TIME_ONESHOT);
  MMRESULT b = timeSetEvent(20, 1, Record, 0, TIME_ONESHOT);
  EXPECT_NE(a, b);
  Advance(100);
  EXPECT_EQ(fired_.ids, (std::vector<UINT>{a, b, late}));
}

TEST_F(MmTimerTest, EventTimerSetsTheEvent) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // With TIME_CALLBACK_EVENT_SET the callback argument is an event handle, and expiry signals that
  // event instead of calling a function.
  MMRESULT id = timeSetEvent(5, 1, reinterpret_cast<LPTIMECALLBACK>(ev), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  Advance(5);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  CloseHandle(ev);
}

TEST_F(MmTimerTest, BadRequestsAreRefused) {
  // A zero delay or a null callback makes timeSetEvent return 0. Id 0 and an id never issued are
  // refused by timeKillEvent.
  EXPECT_EQ(timeSetEvent(0, 1, Record, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(timeKillEvent(0x7FFFFFFF), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

// State for a callback that blocks until released. entered tells the test the callback is running.
// finished_at_kill records whether the callback had completed when timeKillEvent returned.
struct Blocking {
  HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  std::atomic<bool> finished_at_kill{false};
  std::atomic<UINT> id{0};
  ~Blocking() {
    CloseHandle(entered);
    CloseHandle(release);
  }
};

void CALLBACK BlockInCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* b = reinterpret_cast<Blocking*>(user);
  SetEvent(b->entered);
  WaitForSingleObject(b->release, INFINITE);
  b->finished = true;
}

TEST_F(MmTimerTest, KillWaitsForACallbackInFlight) {
  Blocking b;
  b.id = timeSetEvent(10, 1, BlockInCallback, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
  // Uses AdvanceClock rather than Advance, because waiting for callbacks here would wait on one
  // that blocks until this test releases it.
  sw::AdvanceClock(10);
  ASSERT_EQ(WaitForSingleObject(b.entered, INFINITE), WAIT_OBJECT_0);
  DWORD killer_id = 0;
  HANDLE killer = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* b = static_cast<Blocking*>(p);
        MMRESULT r = timeKillEvent(b->id);
        b->finished_at_kill = b->finished.load();
        return r;
      },
      &b, 0, &killer_id);
  // The killer is parked inside timeKillEvent while the callback runs.
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(killer_id); }));
  // The killer thread has not finished, so timeKillEvent has not returned yet.
  EXPECT_EQ(WaitForSingleObject(killer, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(b.release);
  EXPECT_EQ(WaitForSingleObject(killer, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(killer, &code);
  EXPECT_EQ(code, static_cast<DWORD>(TIMERR_NOERROR));
  // True shows that timeKillEvent returned only after the running callback completed.
  EXPECT_TRUE(b.finished_at_kill);
  CloseHandle(killer);
}

std::atomic<int> g_self_kills{0};

void CALLBACK KillSelf(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  // Only a successful kill counts, so the expected count of one also shows that no later callback
  // killed the timer again.
  if (timeKillEvent(id) == TIMERR_NOERROR) ++g_self_kills;
}

TEST_F(MmTimerTest, ACallbackCanKillItsOwnTimer) {
  g_self_kills = 0;
  MMRESULT id = timeSetEvent(10, 1, KillSelf, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  Advance(100);  // ten periods pass, but the first callback ended the timer
  EXPECT_EQ(g_self_kills, 1);
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

TEST_F(MmTimerTest, RealClockDrivesTimersToo) {
  sw::SetClockMode(sw::ClockMode::Real);
  // In real mode a 1 ms periodic timer fires with no AdvanceClock call, and the test waits in wall
  // time for three callbacks.
  MMRESULT id = timeSetEvent(1, 1, Record, 0, TIME_PERIODIC);
  EXPECT_TRUE(WaitUntil([&] { return fired_.count() >= 3; }));
  timeKillEvent(id);
}

}  // namespace

// Waits, events, semaphores, mutexes, critical sections and interlocked
// operations.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "standin/win32.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using hall::testing::WaitUntil;
namespace sw = standin::win32;

class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override { sw::ResetKernel(); }
  void TearDown() override {
    for (HANDLE h : handles_) CloseHandle(h);
    sw::ResetKernel();
  }
  // Records the handle for TearDown and flags a failed creation as a nonfatal failure; the handle
  // is returned even when null, so the test carries on.
  HANDLE Keep(HANDLE h) {
    EXPECT_NE(h, nullptr);
    handles_.push_back(h);
    return h;
  }
  HANDLE AutoEvent(bool set = false) { return Keep(CreateEventA(nullptr, FALSE, set, nullptr)); }
  HANDLE ManualEvent(bool set = false) { return Keep(CreateEventA(nullptr, TRUE, set, nullptr)); }
  // A zero-timeout wait, so on an auto-reset event, a semaphore or a mutex this check itself takes
  // the object; tests that call it twice in a row rely on that.
  static bool Signalled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

  std::vector<HANDLE> handles_;
};

// A thread that runs fn and records what it returned, for waits that must
// block until another thread acts.
class Waiter {
 public:
  // The thread starts at once with this object as its argument; fn_ is set in the member list,
  // before the body creates the thread.
  explicit Waiter(std::function<DWORD()> fn) : fn_(std::move(fn)) {
    handle_ = CreateThread(nullptr, 0, &Waiter::Entry, this, 0, &tid_);
  }
  // Joins the thread, so lambdas that capture the test's locals by reference stay valid for the
  // whole run; a wait that never ends makes this hang.
  ~Waiter() {
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
  }
  // Blocks until the thread is inside its wait.
  bool Blocked() const {
    return WaitUntil([&] { return sw::IsThreadWaiting(tid_); });
  }
  bool Done() const { return done_.load(); }
  DWORD Result() {
    // result_ is a plain field, but Entry writes it before setting done_, and it is read only
    // after done_ is seen true; the atomic store and load order the two.
    WaitUntil([&] { return done_.load(); });
    return result_;
  }
  DWORD tid() const { return tid_; }

 private:
  // Runs on the new thread; the value fn_ returns goes to result_, while the thread's own exit
  // code is always 0.
  static DWORD WINAPI Entry(LPVOID p) {
    auto* self = static_cast<Waiter*>(p);
    self->result_ = self->fn_();
    self->done_ = true;
    return 0;
  }
  std::function<DWORD()> fn_;
  HANDLE handle_ = nullptr;
  DWORD tid_ = 0;
  DWORD result_ = 0;
  std::atomic<bool> done_{false};
};

// Each case lists which of four auto-reset events are set before a zero-timeout wait-any. For {1,
// 2} the call returns WAIT_OBJECT_0 + 1, event 1 is taken and event 2 stays set; for the empty set
// it times out and none is set.
TEST_F(WaitTest, AnyOfReturnsTheLowestSignalledIndexAndTakesOnlyThatObject) {
  struct Case {
    std::vector<int> set;
    DWORD expected;
  };
  const Case cases[] = {
      {{0}, WAIT_OBJECT_0},
      {{3}, WAIT_OBJECT_0 + 3},
      {{1, 2}, WAIT_OBJECT_0 + 1},
      {{0, 1, 2, 3}, WAIT_OBJECT_0},
      {{2, 3}, WAIT_OBJECT_0 + 2},
      {{}, static_cast<DWORD>(WAIT_TIMEOUT)},
  };
  HANDLE events[4];
  for (HANDLE& e : events) e = AutoEvent();
  for (const Case& c : cases) {
    // Clears whatever the previous case, or its Signalled checks, left set.
    for (HANDLE e : events) ResetEvent(e);
    for (int i : c.set) SetEvent(events[i]);
    EXPECT_EQ(WaitForMultipleObjects(4, events, FALSE, 0), c.expected);
    for (int i = 0; i < 4; ++i) {
      bool was_set = std::find(c.set.begin(), c.set.end(), i) != c.set.end();
      bool won = c.expected == WAIT_OBJECT_0 + i;
      // An object should still be set only if it was set and did not win; for the winner the check
      // fails because the wait already took it.
      EXPECT_EQ(Signalled(events[i]), was_set && !won) << "object " << i;
    }
  }
}

TEST_F(WaitTest, AnyOfConsumesOneUnitOfEachKind) {
  HANDLE sem = Keep(CreateSemaphoreA(nullptr, 2, 5, nullptr));
  HANDLE mutex = Keep(CreateMutexA(nullptr, FALSE, nullptr));
  HANDLE manual = ManualEvent(true);
  HANDLE autoev = AutoEvent(true);
  HANDLE all[] = {sem, mutex, manual, autoev};

  // The semaphore wins twice (its count was 2), then the mutex (which this
  // thread then owns and wins again, recursively).
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  // The other objects were not touched.
  EXPECT_TRUE(Signalled(manual));
  // A manual event stays set through zero-timeout checks, so both pass; the auto event passes only
  // its first check, which takes it.
  EXPECT_TRUE(Signalled(manual));
  EXPECT_TRUE(Signalled(autoev));
  EXPECT_FALSE(Signalled(autoev));
  // Another thread cannot take the mutex until both recursions are released.
  DWORD other = 0;
  // A separate thread with a zero timeout reports WAIT_TIMEOUT instead of blocking while this
  // thread holds the mutex.
  std::thread([&] { other = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // The mutex was acquired twice, so the third release finds this thread no longer the owner.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

TEST_F(WaitTest, WaitAllTakesEverythingTogetherOrNothing) {
  HANDLE a = Keep(CreateSemaphoreA(nullptr, 1, 1, nullptr));
  HANDLE b = Keep(CreateSemaphoreA(nullptr, 0, 1, nullptr));
  HANDLE both[] = {a, b};
  // a is available and b is not, so wait-all times out without taking a.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(Signalled(a));  // untouched by the failed wait-all
  // The Signalled check above took a's only unit, so it is released again before the blocking
  // wait-all.
  EXPECT_TRUE(ReleaseSemaphore(a, 1, nullptr));

  Waiter w([&] { return WaitForMultipleObjects(2, both, TRUE, INFINITE); });
  ASSERT_TRUE(w.Blocked());
  EXPECT_FALSE(w.Done());
  // Freeing b completes the set, so the waiter takes one unit of each and both counts end at zero.
  EXPECT_TRUE(ReleaseSemaphore(b, 1, nullptr));
  EXPECT_EQ(w.Result(), WAIT_OBJECT_0);
  EXPECT_FALSE(Signalled(a));
  EXPECT_FALSE(Signalled(b));

  HANDLE twice[] = {a, a};
  // One handle listed twice in a wait-all is refused outright, not treated as a timeout.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WaitTest, ManualEventsReleaseEveryWaiterAutoEventsOne) {
  HANDLE manual = ManualEvent();
  HANDLE autoev = AutoEvent();
  {
    Waiter w1([&] { return WaitForSingleObject(manual, INFINITE); });
    Waiter w2([&] { return WaitForSingleObject(manual, INFINITE); });
    ASSERT_TRUE(w1.Blocked() && w2.Blocked());
    // One set wakes both blocked waiters, and the event stays set until reset.
    SetEvent(manual);
    EXPECT_EQ(w1.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(w2.Result(), WAIT_OBJECT_0);
    EXPECT_TRUE(Signalled(manual));
    ResetEvent(manual);
    EXPECT_FALSE(Signalled(manual));
  }
  std::atomic<int> woken{0};
  auto take = [&] {
    DWORD r = WaitForSingleObject(autoev, INFINITE);
    ++woken;
    return r;
  };
  Waiter w1(take);
  Waiter w2(take);
  ASSERT_TRUE(w1.Blocked() && w2.Blocked());
  SetEvent(autoev);
  ASSERT_TRUE(WaitUntil([&] { return woken == 1; }));
  // The single set was consumed by the thread that woke, so the event is clear again while the
  // other waiter stays blocked.
  EXPECT_FALSE(Signalled(autoev));
  SetEvent(autoev);
  ASSERT_TRUE(WaitUntil([&] { return woken == 2; }));
}

TEST_F(WaitTest, AnotherThreadEndsAnInfiniteWait) {
  HANDLE data = AutoEvent();
  HANDLE stop = ManualEvent();
  HANDLE both[] = {data, stop};
  Waiter w([&] { return WaitForMultipleObjects(2, both, FALSE, INFINITE); });
  ASSERT_TRUE(w.Blocked());
  EXPECT_FALSE(w.Done());
  SetEvent(stop);
  EXPECT_EQ(w.Result(), WAIT_OBJECT_0 + 1);
}

TEST_F(WaitTest, ClosingAHandleDuringAWaitLeavesTheWaitIntact) {
  // Not kept: this handle is closed by hand mid-test, and the duplicate is closed at the end.
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), ev, GetCurrentProcess(), &dup, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  Waiter w([&] { return WaitForSingleObject(ev, INFINITE); });
  ASSERT_TRUE(w.Blocked());
  // Closing one handle while a thread waits on it does not end the wait; the object lives on
  // through the duplicate, whose SetEvent wakes the waiter.
  CloseHandle(ev);
  SetEvent(dup);
  EXPECT_EQ(w.Result(), WAIT_OBJECT_0);
  CloseHandle(dup);
}

TEST_F(WaitTest, TimeOutsFollowTheRealClock) {
  HANDLE ev = AutoEvent();
  // Elapsed time is an unsigned difference of timeGetTime values, so it stays right across a wrap
  // of the counter.
  DWORD start = timeGetTime();
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(ev, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(timeGetTime() - start, 30u);  // never ends early
}

TEST_F(WaitTest, TimeOutsFollowTheManualClock) {
  // The clock is manual from 1000 ms, so the 100 ms timeout falls due only once it is advanced to
  // 1100.
  sw::SetManualTime(1000);
  HANDLE ev = AutoEvent();
  Waiter w([&] { return WaitForSingleObject(ev, 100); });
  ASSERT_TRUE(w.Blocked());
  sw::AdvanceClock(99);
  ASSERT_TRUE(w.Blocked());
  EXPECT_FALSE(w.Done());
  sw::AdvanceClock(1);
  EXPECT_EQ(w.Result(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(sw::Now(), 1100u);
}

TEST_F(WaitTest, TimeOutsFollowTheScaledClock) {
  // With a scale of 1000 the measured 60000 ms comes from timeGetTime, which reads the scaled
  // clock, not real time.
  sw::SetClockScale(1000.0);
  sw::SetClockMode(sw::ClockMode::Scaled);
  HANDLE ev = AutoEvent();
  DWORD start = timeGetTime();
  // A minute of stand-in time passes in a few tens of real milliseconds.
  EXPECT_EQ(WaitForSingleObject(ev, 60000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(timeGetTime() - start, 60000u);
}

TEST_F(WaitTest, SemaphoreRefusesToPassItsMaximum) {
  // Count 1 of a maximum 2: one release reaches the maximum and reports the old count 1; the next
  // would pass it.
  HANDLE sem = Keep(CreateSemaphoreA(nullptr, 1, 2, nullptr));
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(sem, 1, &previous));
  EXPECT_EQ(previous, 1);
  previous = -1;
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(previous, -1);
  // The count stayed at 2.
  EXPECT_TRUE(Signalled(sem));
  EXPECT_TRUE(Signalled(sem));
  EXPECT_FALSE(Signalled(sem));
  // A release of several at once is all or nothing.
  EXPECT_FALSE(ReleaseSemaphore(sem, 3, nullptr));
  EXPECT_FALSE(Signalled(sem));
  EXPECT_TRUE(ReleaseSemaphore(sem, 2, &previous));
  EXPECT_EQ(previous, 0);

  struct Bad {
    LONG initial, maximum;
  };
  // Each is refused: a zero maximum, a negative initial count, and an initial count above the
  // maximum.
  for (Bad b : {Bad{0, 0}, Bad{-1, 2}, Bad{3, 2}}) {
    EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(ReleaseSemaphore(sem, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WaitTest, MutexOfAnEndedThreadIsAbandonedToTheNextWaiter) {
  HANDLE ev = AutoEvent();
  HANDLE mutex = Keep(CreateMutexA(nullptr, FALSE, nullptr));
  // This thread takes the mutex twice and ends without releasing, leaving it held by a thread that
  // no longer exists.
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // held twice
  }).join();
  HANDLE both[] = {ev, mutex};
  // The event is clear, so the mutex at index 1 completes the wait, and the abandoned code is
  // offset by that index.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
  // The waiter now owns it, once, and the abandonment is reported once.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // Two releases match the wait-any above and the recursive wait after it.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
}

TEST_F(WaitTest, ABlockedWaiterTakesAMutexWhenItsOwnerEnds) {
  HANDLE mutex = Keep(CreateMutexA(nullptr, FALSE, nullptr));
  HANDLE taken = ManualEvent();
  HANDLE go = ManualEvent();
  HANDLE args[] = {mutex, taken, go};
  // The owner thread gets the three handles through args, which lives on this stack; the test
  // waits for that thread to end before returning.
  HANDLE owner = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* h = static_cast<HANDLE*>(p);
        WaitForSingleObject(h[0], INFINITE);  // take the mutex
        SetEvent(h[1]);
        WaitForSingleObject(h[2], INFINITE);  // end on "go"
        return 0;
      },
      args, 0, nullptr);
  ASSERT_NE(owner, nullptr);
  // Makes sure the owner holds the mutex before the waiter starts, so the waiter blocks.
  ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
  Waiter w([&] { return WaitForSingleObject(mutex, INFINITE); });
  ASSERT_TRUE(w.Blocked());
  // The owner returns without releasing, so the blocked waiter is handed the mutex with the
  // abandoned result.
  SetEvent(go);
  EXPECT_EQ(w.Result(), WAIT_ABANDONED_0);
  WaitForSingleObject(owner, INFINITE);
  CloseHandle(owner);
}

TEST_F(WaitTest, MutexCreatedOwnedBelongsToItsCreator) {
  // The creating thread owns the mutex from the start, so another thread's zero-timeout wait times
  // out until this thread releases it.
  HANDLE mutex = Keep(CreateMutexA(nullptr, TRUE, nullptr));
  DWORD other = 0;
  std::thread([&] { other = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread([&] {
    other = WaitForSingleObject(mutex, 0);
    ReleaseMutex(mutex);
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
}

TEST_F(WaitTest, NamedEventsAreSharedWithinTheProcess) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "hall-test-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateEventA(nullptr, TRUE, FALSE, "Local\\hall-test-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  SetEvent(a);
  EXPECT_TRUE(Signalled(b));
  // The name belongs to an event: a semaphore cannot have it.
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, "hall-test-event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(a);
  CloseHandle(b);
  // Both handles were closed, so the name is free again and this creates a new, unsignalled event.
  HANDLE c = Keep(CreateEventA(nullptr, TRUE, FALSE, "hall-test-event"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(Signalled(c));
}

TEST_F(WaitTest, BadHandlesAndCountsFail) {
  // Closed at once, so ev is a handle value that no longer refers to any object.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(ev);
  struct Case {
    DWORD count;
    HANDLE handle;
    DWORD error;
  };
  const Case cases[] = {
      {1, ev, ERROR_INVALID_HANDLE},
      {1, nullptr, ERROR_INVALID_HANDLE},
      {1, INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE},
      {0, AutoEvent(), ERROR_INVALID_PARAMETER},
      {MAXIMUM_WAIT_OBJECTS + 1, AutoEvent(), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // The array holds max(count, 1) copies, so the zero-count case still passes a valid pointer
    // and only the count fails.
    std::vector<HANDLE> handles(std::max<DWORD>(c.count, 1), c.handle);
    EXPECT_EQ(WaitForMultipleObjects(c.count, handles.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(SetEvent(ev));
  // An event handle given where a mutex is needed fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(ReleaseMutex(AutoEvent()));  // not a mutex
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WaitTest, SixtyFourObjectsCanBeWaitedOn) {
  std::vector<HANDLE> events;
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) events.push_back(AutoEvent());
  // The last of the maximum number of objects is the only one set, so it is reported at index 63.
  SetEvent(events[63]);
  EXPECT_EQ(WaitForMultipleObjects(64, events.data(), FALSE, 0), WAIT_OBJECT_0 + 63);
}

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The owning thread can enter again without blocking; the section now counts two entries.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  BOOL other = TRUE;
  // Another thread's try fails while any entry is held: after one leave one entry remains and it
  // still fails, and only after the second leave does it succeed.
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&cs);
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);  // still held once
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other);

  // Guarded increments from several threads add up.
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EnterCriticalSection(&cs);
        ++total;
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 4000);
  DeleteCriticalSection(&cs);
}

TEST(InterlockedTest, ReturnValuesAndConcurrentUpdates) {
  volatile LONG v = 5;
  // Increment and decrement return the new value, exchange and exchange-add the old one, so v goes
  // 5, 6, 5, 9, then 12.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  // CompareExchange takes the new value before the comparand and returns the old value; 7 does not
  // match 12, so v stays 12, then 12 matches and v becomes 1.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);

  int a = 0, b = 0;
  PVOID volatile p = &a;
  // The pointer forms follow the same rules: the swap with comparand &a fails because p holds &b,
  // and the one with comparand &b succeeds.
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);

  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // 4 threads of 10000 atomic increments must total 40000, with no update lost.
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace

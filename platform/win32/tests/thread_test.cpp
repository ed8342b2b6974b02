// Threads: exit codes, the start gate, ids, priorities, per-thread records,
// Sleep.

#include <gtest/gtest.h>
#include <process.h>
#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

#include "standin/detail/thread_record.h"
#include "standin/win32.h"
#include "testing/wait.h"

namespace {

using hall::testing::WaitUntil;
namespace sw = standin::win32;
namespace sd = standin::detail;

// Checks thread support: exit codes and signalling, unwinding through ExitThread and _endthreadex,
// the suspend count at start, unique ids for created and std::thread threads, priorities, waits on
// thread handles, per-thread records with extensions, wait-state snapshots, and Sleep under a
// manual clock. The fixture calls ResetKernel before and after each test. Gate pairs a
// manual-reset event with a flag: WaitThenReturn42 sets ran, blocks on the event and returns 42,
// so a test decides when a worker ends. Tests usually wait until IsThreadWaiting reports the
// worker blocked before checking its running state.
class ThreadTest : public ::testing::Test {
 protected:
  // Resetting in SetUp as well means the starting state of a test does not depend on what ran
  // before it.
  void SetUp() override { sw::ResetKernel(); }
  void TearDown() override { sw::ResetKernel(); }
};

// The event is manual-reset and starts unset: once set it stays set, so a thread that reaches the
// wait after SetEvent still passes.
struct Gate {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ran{false};
  ~Gate() { CloseHandle(release); }
};

DWORD WINAPI WaitThenReturn42(LPVOID p) {
  auto* gate = static_cast<Gate*>(p);
  gate->ran = true;
  WaitForSingleObject(gate->release, INFINITE);
  return 42;
}

// Gives the body the signature _beginthreadex takes, so both start paths run the same code and
// return 42.
unsigned __stdcall CrtWaitThenReturn42(void* p) { return WaitThenReturn42(p); }

// Its destructor raises the flag, showing that the frame holding it was unwound.
struct Destroyed {
  std::atomic<bool>* flag;
  ~Destroyed() { *flag = true; }
};

// Global because ExitsWith7 is started with a null parameter and ExitDeepInside takes none.
std::atomic<bool> g_unwound{false};

void ExitDeepInside() {
  Destroyed d{&g_unwound};
  // Leaves the thread from a nested frame; the test then expects d's destructor to have run.
  ExitThread(7);
}

DWORD WINAPI ExitsWith7(LPVOID) {
  ExitDeepInside();
  return 1;  // never reached
}

unsigned __stdcall CrtEndsWith9(void*) {
  // Ends through _endthreadex with code 9 instead of returning.
  _endthreadex(9);
}

TEST_F(ThreadTest, ExitCodeIsStillActiveUntilTheThreadEndsThenItsResult) {
  using Start = HANDLE (*)(Gate*, DWORD*);
  // Both creation paths go through the same checks; each lambda returns the handle and reports the
  // thread id.
  const std::pair<const char*, Start> starts[] = {
      {"CreateThread", [](Gate* g, DWORD* id) { return CreateThread(nullptr, 0, WaitThenReturn42, g, 0, id); }},
      {"_beginthreadex",
       [](Gate* g, DWORD* id) {
         unsigned uid = 0;
         // _beginthreadex gives a uintptr_t and an unsigned id, so both are converted to the
         // HANDLE and DWORD the checks use.
         HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, CrtWaitThenReturn42, g, 0, &uid));
         *id = uid;
         return h;
       }},
  };
  for (auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    Gate gate;
    DWORD id = 0;
    HANDLE h = start(&gate, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(h), id);
    // Waiting until the worker is blocked means the STILL_ACTIVE and timeout checks see a thread
    // that has started and not yet ended.
    ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(gate.release);
    // Releasing the gate lets WaitThenReturn42 return 42, which becomes the exit code.
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(h));
  }
}

TEST_F(ThreadTest, ExitThreadUnwindsAndSetsTheExitCode) {
  HANDLE h = CreateThread(nullptr, 0, ExitsWith7, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 7u);
  // Set by Destroyed's destructor inside ExitDeepInside, so ExitThread unwound the stack before
  // the thread ended.
  EXPECT_TRUE(g_unwound);
  CloseHandle(h);

  h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, CrtEndsWith9, nullptr, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 9u);
  CloseHandle(h);
}

// What a library keeps per thread (a thread-specific value with a
// destructor, as a TLS library keeps its error state): the destructor
// reports that it runs and holds on until the test lets it finish.
struct LibraryThreadState {
  pthread_key_t key;
  std::atomic<bool> destroying{false}, release{false}, destroyed{false};
  // Destroy is the key's destructor; pthreads run it at thread end for each thread whose value for
  // the key is non-null.
  LibraryThreadState() { pthread_key_create(&key, &Destroy); }
  ~LibraryThreadState() { pthread_key_delete(key); }
  static void Destroy(void* p) {
    auto* self = static_cast<LibraryThreadState*>(p);
    self->destroying = true;
    while (!self->release) std::this_thread::yield();
    self->destroyed = true;
  }
};

DWORD WINAPI UsesALibrary(LPVOID p) {
  auto* state = static_cast<LibraryThreadState*>(p);
  // A non-null value makes Destroy run when this thread ends, after it has returned 5.
  pthread_setspecific(state->key, state);
  return 5;
}

TEST_F(ThreadTest, AThreadCountsAsEndedOnlyOnceItsLibrariesLetGoOfIt) {
  // A program that waits for its worker and then exits must not end while
  // the worker's libraries still free what they kept for it.
  LibraryThreadState state;
  HANDLE h = CreateThread(nullptr, 0, UsesALibrary, &state, 0, nullptr);
  // Once destroying is set, the thread function has returned but its key destructor is still
  // running.
  ASSERT_TRUE(WaitUntil([&] { return state.destroying.load(); }));
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  // Neither the handle nor the exit code shows the end yet, even though 5 has already been
  // returned.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  state.release = true;
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  // The wait returned only after Destroy finished, so signalling comes after the library cleanup.
  EXPECT_TRUE(state.destroyed);
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(h);
}

TEST_F(ThreadTest, ASuspendedThreadStartsOnlyWhenItsCountReachesZero) {
  Gate gate;
  SetEvent(gate.release);
  DWORD id = 0;
  // The gate is set first, so once the thread runs it passes straight through; CREATE_SUSPENDED
  // starts it with a suspend count of 1.
  HANDLE h = CreateThread(nullptr, 0, WaitThenReturn42, &gate, CREATE_SUSPENDED, &id);
  ASSERT_NE(h, nullptr);
  // The thread exists (its id is known and it can be found) but has not run.
  EXPECT_NE(sd::FindThreadRecord(id), nullptr);
  // SuspendThread returns the count before the call: 1, and the count is now 2.
  EXPECT_EQ(SuspendThread(h), 1u);
  // ResumeThread also returns the earlier count: 2, and the count is now 1, so the thread still
  // has not run.
  EXPECT_EQ(ResumeThread(h), 2u);
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(gate.ran);
  // The count goes from 1 to 0, which lets the thread start.
  EXPECT_EQ(ResumeThread(h), 1u);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(gate.ran);
  // Resuming a thread that has ended returns 0.
  EXPECT_EQ(ResumeThread(h), 0u);
  CloseHandle(h);
}

TEST_F(ThreadTest, SuspendingARunningThreadIsRefused) {
  // The calling thread is running, so the call fails with -1 and ERROR_NOT_SUPPORTED.
  EXPECT_EQ(SuspendThread(GetCurrentThread()), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  Gate gate;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, WaitThenReturn42, &gate, 0, &id);
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  // A worker blocked in a wait is refused as well.
  EXPECT_EQ(SuspendThread(h), static_cast<DWORD>(-1));
  SetEvent(gate.release);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}

TEST_F(ThreadTest, IdsAreNeverReusedAndForeignThreadsGetThemToo) {
  std::set<DWORD> seen;
  DWORD main_id = GetCurrentThreadId();
  EXPECT_NE(main_id, 0u);
  EXPECT_EQ(GetCurrentThreadId(), main_id);
  seen.insert(main_id);
  // Each of the twenty rounds adds one CreateThread id and one std::thread id to seen; a failed
  // insert means an id was given out again.
  for (int i = 0; i < 20; ++i) {
    DWORD inside = 0, returned = 0;
    // The thread writes its own id into inside and returns it, so the id seen inside can be
    // compared with the one CreateThread reported.
    HANDLE h = CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD { return *static_cast<DWORD*>(p) = GetCurrentThreadId(); }, &inside, 0,
        &returned);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(inside, returned);
    EXPECT_TRUE(seen.insert(returned).second) << "id " << returned << " reused";
    std::thread([&] {
      // This thread was not made by CreateThread, yet it gets an id the first time it asks and the
      // same id the second time.
      DWORD id = GetCurrentThreadId();
      EXPECT_EQ(GetCurrentThreadId(), id);
      EXPECT_TRUE(seen.insert(id).second) << "id " << id << " reused";
    }).join();
  }
}

TEST_F(ThreadTest, PrioritiesAreRecordedAndReadBack) {
  Gate gate;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, WaitThenReturn42, &gate, 0, &id);
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_NORMAL);
  const int valid[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                       THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
                       THREAD_PRIORITY_NORMAL};
  // The list ends on NORMAL, which leaves the worker at its starting priority.
  for (int p : valid) {
    EXPECT_TRUE(SetThreadPriority(h, p));
    EXPECT_EQ(GetThreadPriority(h), p);
    EXPECT_EQ(sw::ThreadPriorityOf(id), p);
  }
  // 5 is not one of the listed levels, so it is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetThreadPriority(h, 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(sw::ThreadPriorityOf(GetCurrentThreadId()), THREAD_PRIORITY_HIGHEST);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  SetEvent(gate.release);
  WaitForSingleObject(h, INFINITE);
  // Once the worker has ended, its priority reads as the error value even while the handle is
  // still open.
  EXPECT_EQ(sw::ThreadPriorityOf(id), THREAD_PRIORITY_ERROR_RETURN);  // ended
  CloseHandle(h);
  // After CloseHandle, the closed handle gives the error value too.
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
}

TEST_F(ThreadTest, ThreadHandlesCanBeWaitedOnTogether) {
  Gate a, b;
  HANDLE threads[] = {CreateThread(nullptr, 0, WaitThenReturn42, &a, 0, nullptr),
                      CreateThread(nullptr, 0, WaitThenReturn42, &b, 0, nullptr)};
  SetEvent(b.release);
  // Only b is released, so waiting for any returns index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  // Waiting for all with a zero timeout fails while a is still blocked.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(a.release);
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE h : threads) CloseHandle(h);
}

TEST_F(ThreadTest, AHandleClosedEarlyLeavesTheThreadRunning) {
  Gate gate;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, WaitThenReturn42, &gate, 0, &id);
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  HANDLE dup = nullptr;
  // The duplicate holds its own reference to the thread object, so it still works after the
  // original is closed.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(h));
  // Closing a handle does not end the thread: the thread is still waiting.
  EXPECT_EQ(WaitForSingleObject(dup, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(dup, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(dup, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(dup);
}

// Records which thread ran OnThreadEnd and counts destructions, so the test can see when and where
// the extension was released.
struct Probe : sd::ThreadExtension {
  std::atomic<DWORD>* ended_on;
  std::atomic<int>* destroyed;
  Probe(std::atomic<DWORD>* e, std::atomic<int>* d) : ended_on(e), destroyed(d) {}
  void OnThreadEnd() override { *ended_on = GetCurrentThreadId(); }
  ~Probe() override { ++*destroyed; }
};

TEST_F(ThreadTest, ExtensionsEndWithTheirThread) {
  std::atomic<DWORD> ended_on{0};
  std::atomic<int> destroyed{0};
  DWORD id = 0;
  std::shared_ptr<sd::ThreadRecord> rec;
  std::thread([&] {
    id = GetCurrentThreadId();
    auto& me = sd::CurrentThreadRecord();
    auto probe = std::make_shared<Probe>(&ended_on, &destroyed);
    // An empty slot takes the probe, and the call returns what the slot holds afterwards.
    EXPECT_EQ(me.SetExtensionIfEmpty(sd::kThreadSlotMessageQueue, probe), probe);
    // A second one does not replace it.
    EXPECT_EQ(me.SetExtensionIfEmpty(sd::kThreadSlotMessageQueue, std::make_shared<Probe>(&ended_on, &destroyed)),
              probe);
    // Held as a shared_ptr, the record outlives the thread and can be inspected after join.
    rec = sd::FindThreadRecord(id);
  }).join();
  // OnThreadEnd ran on the ending thread itself.
  EXPECT_EQ(ended_on, id);
  // Two destructions: the rejected second probe, and the stored probe at thread end.
  EXPECT_EQ(destroyed, 2);
  ASSERT_NE(rec, nullptr);
  // The ended thread's slot is emptied and refuses new extensions: SetExtensionIfEmpty returns
  // null.
  EXPECT_EQ(rec->GetExtension(sd::kThreadSlotMessageQueue), nullptr);
  EXPECT_EQ(rec->SetExtensionIfEmpty(sd::kThreadSlotMessageQueue, std::make_shared<Probe>(&ended_on, &destroyed)),
            nullptr);
  // The id no longer finds the record, even though rec still holds it.
  EXPECT_EQ(sd::FindThreadRecord(id), nullptr);
  // Its thread object is signalled.
  sd::Waitable* obj = rec->waitable();
  EXPECT_EQ(sd::WaitForWaitables(std::span<sd::Waitable* const>(&obj, 1), false, 0), WAIT_OBJECT_0);
}

TEST_F(ThreadTest, AWaitStateTellsWhetherTheThreadStayedInOneWait) {
  // The thread waits on the first event, then on the second, then ends.
  HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE h = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* e = static_cast<HANDLE*>(p);
        WaitForSingleObject(e[0], INFINITE);
        WaitForSingleObject(e[1], INFINITE);
        return 0;
      },
      events, 0, &id);
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  const sw::WaitState first = sw::ThreadWaitState(id);
  EXPECT_TRUE(first.blocked);
  EXPECT_FALSE(first.ended);
  EXPECT_TRUE(first.Idle());
  // Two snapshots taken during one wait compare equal, so equality tells that the thread has not
  // moved on.
  EXPECT_EQ(sw::ThreadWaitState(id), first) << "still in the same wait";

  SetEvent(events[0]);
  // Waiting for the count to rise first keeps the next check from seeing the first wait's blocked
  // state.
  ASSERT_TRUE(WaitUntil([&] { return sw::ThreadWaitState(id).waits > first.waits; }));
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  const sw::WaitState second = sw::ThreadWaitState(id);
  EXPECT_TRUE(second.blocked);
  EXPECT_EQ(second.waits, first.waits + 1) << "blocked again, in another wait";
  EXPECT_NE(second, first);

  SetEvent(events[1]);
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  // An ended thread's state also counts as Idle.
  EXPECT_TRUE(sw::ThreadWaitState(id).ended);
  EXPECT_TRUE(sw::ThreadWaitState(id).Idle());
  // A wait that is satisfied at once never blocks.
  const sw::WaitState mine = sw::ThreadWaitState(GetCurrentThreadId());
  EXPECT_FALSE(mine.blocked);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  // The wait that was satisfied at once left the main thread's state unchanged.
  EXPECT_EQ(sw::ThreadWaitState(GetCurrentThreadId()), mine);
  CloseHandle(h);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
}

TEST_F(ThreadTest, SleepFollowsTheManualClock) {
  // Time here moves only through SetManualTime and AdvanceClock, starting at 0.
  sw::SetManualTime(0);
  std::atomic<bool> woke{false};
  DWORD id = 0;
  HANDLE h = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        Sleep(100);
        *static_cast<std::atomic<bool>*>(p) = true;
        return 0;
      },
      &woke, 0, &id);
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  sw::AdvanceClock(60);
  // After 60 of the 100 ms, the sleeper is still blocked and woke stays false.
  ASSERT_TRUE(WaitUntil([&] { return sw::IsThreadWaiting(id); }));
  EXPECT_FALSE(woke);
  // 60 + 40 reaches the 100 ms the sleeper asked for, so it wakes and ends.
  sw::AdvanceClock(40);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(woke);
  CloseHandle(h);
  Sleep(0);  // only yields, whatever the clock
  EXPECT_TRUE(SwitchToThread());
}

TEST_F(ThreadTest, TheCurrentThreadPseudoHandleDuplicatesToARealOne) {
  HANDLE real = nullptr;
  DWORD id = 0;
  std::thread([&] {
    id = GetCurrentThreadId();
    // Duplicating the pseudo handle gives a real handle that differs from it and is not signalled
    // while the thread runs.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(real, GetCurrentThread());
    EXPECT_EQ(WaitForSingleObject(real, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }).join();
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(GetThreadId(real), id);
  // The real handle outlives the std::thread and is signalled once the thread ends.
  EXPECT_EQ(WaitForSingleObject(real, INFINITE), WAIT_OBJECT_0);
  // Starting at 1 shows that the 0 comes from GetExitCodeThread: a std::thread's exit code reads
  // as 0.
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(real, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(real);
}

TEST_F(ThreadTest, BadThreadHandlesFail) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD code = 0;
  // An event handle is not a thread handle, so the thread calls fail, the first one with
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(GetExitCodeThread(ev, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ResumeThread(ev), static_cast<DWORD>(-1));
  EXPECT_FALSE(SetThreadPriority(ev, 0));
  CloseHandle(ev);
  // A null start routine is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The current thread's pseudo handle: running, not signalled.
  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
}

}  // namespace

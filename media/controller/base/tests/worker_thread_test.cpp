// Worker threads, critical sections and lock guards.

#include "base/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "standin/win32.h"
#include "testing/wait.h"

namespace {

using hall::testing::WaitUntil;

// A worker whose Run waits for its stop event and returns a chosen code.
class StoppableWorker : public CWorkerThread {
 public:
  explicit StoppableWorker(DWORD code = 0) : CWorkerThread(nullptr, 0), code_(code) {
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~StoppableWorker() override { CloseHandle(stop_); }
  void Stop() { SetEvent(stop_); }
  DWORD Run() override {
    ++runs;
    id_seen_in_run = GetThreadId();
    thread_in_run = GetCurrentThreadId();
    WaitForSingleObject(stop_, INFINITE);
    return code_;
  }
  std::atomic<int> runs{0};
  std::atomic<DWORD> id_seen_in_run{0};
  std::atomic<DWORD> thread_in_run{0};

 private:
  HANDLE stop_;
  DWORD code_;
};

TEST(WorkerThreadTest, NamesAreCopiedWithABound) {
  struct Case {
    const char* given;
    std::string expected;
  };
  std::string longest(259, 'n');
  std::string too_long(300, 'm');
  const Case cases[] = {
      {nullptr, "No name"},
      {"audio", "audio"},
      {"", ""},
      {longest.c_str(), longest},
      {too_long.c_str(), std::string(259, 'm')},
  };
  for (const Case& c : cases) {
    CWorkerThread w(c.given, 7);
    EXPECT_EQ(w.GetName(), c.expected);
  }
}

TEST(WorkerThreadTest, StartRunWaitAndTheExitCode) {
  StoppableWorker w(1234);
  EXPECT_EQ(w.IsRunning(), 0);
  EXPECT_EQ(w.GetThreadId(), 0u);
  ASSERT_EQ(w.StartThread(nullptr), 1);
  EXPECT_EQ(w.IsRunning(), 1);
  DWORD id = w.GetThreadId();
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(WaitUntil([&] { return standin::win32::IsThreadWaiting(id); }));
  // Run runs on the new thread and already sees its id.
  EXPECT_EQ(w.thread_in_run, id);
  EXPECT_EQ(w.id_seen_in_run, id);
  // A second start creates no second thread.
  EXPECT_EQ(w.StartThread(nullptr), 1);
  EXPECT_EQ(w.GetThreadId(), id);
  DWORD code = 0;
  EXPECT_TRUE(w.GetExitCode(&code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  w.Stop();
  w.WaitForExit();
  EXPECT_EQ(w.runs, 1);
  EXPECT_EQ(w.IsRunning(), 0);
  EXPECT_EQ(w.GetThreadId(), 0u);
  EXPECT_FALSE(w.GetExitCode(&code));  // the handle is gone
  w.WaitForExit();                      // again: returns at once
}

TEST(WorkerThreadTest, ExitCodeIsWhatRunReturned) {
  for (DWORD expected : {0u, 1u, 42u, 0xFFFFFFFEu}) {
    StoppableWorker w(expected);
    w.Stop();
    ASSERT_EQ(w.StartThread(nullptr), 1);
    ASSERT_TRUE(WaitUntil([&] {
      DWORD code = 0;
      return w.GetExitCode(&code) && code != static_cast<DWORD>(STILL_ACTIVE);
    }));
    DWORD code = 0;
    w.GetExitCode(&code);
    EXPECT_EQ(code, expected);
    w.WaitForExit();
  }
}

TEST(WorkerThreadTest, WaitForExitOnANeverStartedWorkerReturns) {
  CWorkerThread w(nullptr, 0);
  w.WaitForExit();
  EXPECT_EQ(w.GetThreadId(), 0u);
  EXPECT_EQ(w.IsRunning(), 0);
}

TEST(WorkerThreadTest, AWorkerCanBeStartedAgainAfterItsWait) {
  StoppableWorker w;
  w.Stop();
  ASSERT_EQ(w.StartThread(nullptr), 1);
  DWORD first = w.GetThreadId();
  w.WaitForExit();
  ASSERT_EQ(w.StartThread(nullptr), 1);
  EXPECT_NE(w.GetThreadId(), first);
  w.WaitForExit();
  EXPECT_EQ(w.runs, 2);
}

// Calls WaitForExit on itself from Run, which must not wait for itself.
class SelfWaitingWorker : public CWorkerThread {
 public:
  SelfWaitingWorker() : CWorkerThread("self", 0) {}
  DWORD Run() override {
    WaitForExit();
    still_held = IsRunning();
    return 5;
  }
  std::atomic<int> still_held{-1};
};

TEST(WorkerThreadTest, WaitForExitFromTheWorkersOwnThreadReturns) {
  SelfWaitingWorker w;
  ASSERT_EQ(w.StartThread(nullptr), 1);
  w.WaitForExit();  // the owner's wait still works afterwards
  EXPECT_EQ(w.still_held, 1);
  EXPECT_EQ(w.IsRunning(), 0);
}

// An auto-delete worker reports its handle and its end.
class AutoDeleteWorker : public CWorkerThread {
 public:
  AutoDeleteWorker(HANDLE* handle, HANDLE deleted) : CWorkerThread(nullptr, 0), handle_(handle), deleted_(deleted) {
    SetAutoDelete(1);
  }
  ~AutoDeleteWorker() override { SetEvent(deleted_); }
  DWORD Run() override {
    *handle_ = m_hThread;
    return 0;
  }

 private:
  HANDLE* handle_;
  HANDLE deleted_;
};

TEST(WorkerThreadTest, AnAutoDeleteWorkerClosesItsHandleAndDeletesItself) {
  HANDLE deleted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE handle = nullptr;
  auto* w = new AutoDeleteWorker(&handle, deleted);
  ASSERT_EQ(w->StartThread(nullptr), 1);  // w must not be touched from here on
  ASSERT_EQ(WaitForSingleObject(deleted, INFINITE), WAIT_OBJECT_0);
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(CloseHandle(handle));  // already closed by the worker
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(deleted);
}

TEST(WorkerThreadTest, PriorityAndResumeGoToTheThread) {
  StoppableWorker w;
  ASSERT_EQ(w.StartThread(nullptr), 1);
  EXPECT_TRUE(w.SetPriority(THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(standin::win32::ThreadPriorityOf(w.GetThreadId()), THREAD_PRIORITY_HIGHEST);
  EXPECT_EQ(w.Resume(), 0u);  // a running thread is not suspended
  w.Stop();
  w.WaitForExit();
  EXPECT_FALSE(w.SetPriority(THREAD_PRIORITY_NORMAL));  // no thread
}

TEST(LockTest, GuardsExcludeOtherThreadsAndNestOnTheirOwn) {
  CCritSection section;
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        CLockGuard outer(&section);
        CLockGuard inner(&section);  // recursive for its owner
        ++total;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 8000);

  // Guards on null lock nothing, nested or not.
  CLockGuard none(nullptr);
  CLockGuard again(nullptr);
}

}  // namespace

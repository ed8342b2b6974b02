// Messages: queues per thread, sending across threads, posting, waiting,
// timers on the stand-in clock, painting and quitting.

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "testing/wait.h"
#include "user_test_support.h"

namespace {

using hall::testing::WaitUntil;
using usertest::MakeWindow;
using usertest::Recorder;
using usertest::UserTest;

// kWaitObject0 and kWaitTimeout are the wait results for the first handle and for a timeout.
constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE;
constexpr DWORD kWaitObject0 = 0;
constexpr DWORD kWaitTimeout = 258;

// The high word of GetQueueStatus holds the kinds of messages now in the queue; tests poll this so
// they act only after a cross-thread send has arrived.
bool SendPending() { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }

TEST_F(UserTest, SendingOnTheSameThreadCallsTheProcedureDirectly) {
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  // Each WM_APP carrying n sends n-1 to the same window and adds one, so 3→2→1→0 returns 1, 2, 3,
  // 4. A depth of 4 shows the sends nested on the stack rather than being queued.
  int depth = 0, max_depth = 0;
  Recorder::Get().SetHandler([&](HWND hwnd, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_APP) return std::nullopt;
    max_depth = std::max(max_depth, ++depth);
    LRESULT r = wp == 0 ? 1 : SendMessageA(hwnd, WM_APP, wp - 1, 0) + 1;
    --depth;
    return r;
  });
  EXPECT_EQ(SendMessageA(h, WM_APP, 3, 0), 4);
  EXPECT_EQ(max_depth, 4);
  EXPECT_FALSE(InSendMessage());
}

TEST_F(UserTest, CrossThreadSendBlocksUntilTheReceiverRetrievesMessages) {
  std::atomic<HWND> target{nullptr};
  std::atomic<bool> returned{false};
  std::atomic<bool> blocked_while_queued{false};
  std::atomic<bool> blocked_in_handler{false};
  std::atomic<bool> in_send{false};
  std::thread::id handler_thread;
  Recorder::Get().SetHandler([&](HWND, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_APP) return std::nullopt;
    handler_thread = std::this_thread::get_id();
    // True only if the sender had not yet returned when the handler ran.
    blocked_in_handler = !returned;
    in_send = InSendMessage() != FALSE;
    return static_cast<LRESULT>(wp * 10);
  });
  std::thread::id receiver_id;
  std::thread receiver([&] {
    receiver_id = std::this_thread::get_id();
    target = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    // Reads returned only after the send is queued, so blocked_while_queued shows the sender still
    // waiting.
    ASSERT_TRUE(WaitUntil(SendPending));
    blocked_while_queued = !returned;
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // runs the sent message
    // Keeps the window alive until the sender has its result, so the sender is released by the
    // reply and not by the window going away.
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    DestroyWindow(target);
  });
  // The window belongs to the receiver thread, so this send crosses threads and the handler runs
  // there: 5 * 10 = 50.
  ASSERT_TRUE(WaitUntil([&] { return target.load() != nullptr; }));
  LRESULT result = SendMessageA(target, WM_APP, 5, 0);
  returned = true;
  receiver.join();
  EXPECT_EQ(result, 50);
  EXPECT_TRUE(blocked_while_queued);
  EXPECT_TRUE(blocked_in_handler);
  EXPECT_TRUE(in_send);
  EXPECT_EQ(handler_thread, receiver_id);
}

TEST_F(UserTest, SentMessagesGoBeforePostedOnes) {
  std::atomic<HWND> target{nullptr};
  std::atomic<bool> sent{false};
  std::vector<UINT> order;
  std::thread receiver([&] {
    target = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    ASSERT_TRUE(WaitUntil(SendPending));
    MSG m;
    // GetMessageA runs pending sent messages before it returns a posted one, so WM_APP + 2 is
    // handled inside this call and m holds WM_APP + 1.
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    DispatchMessageA(&m);
    order = Recorder::Get().Messages({WM_APP + 1, WM_APP + 2}, target);
    // The window stays until the sender's call has returned.
    ASSERT_TRUE(WaitUntil([&] { return sent.load(); }));
    DestroyWindow(target);
  });
  ASSERT_TRUE(WaitUntil([&] { return target.load() != nullptr; }));
  ASSERT_TRUE(PostMessageA(target, WM_APP + 1, 0, 0));
  SendMessageA(target, WM_APP + 2, 0, 0);
  sent = true;
  receiver.join();
  EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 2, WM_APP + 1}));
}

TEST_F(UserTest, ASenderWaitingOnADestroyedWindowIsReleasedWithZero) {
  enum class End { DestroyWindow, ThreadEnds };
  // In both rounds the receiver never retrieves messages, so the handler's 99 is never produced
  // and the sender must get 0.
  for (End end : {End::DestroyWindow, End::ThreadEnds}) {
    Recorder::Get().Clear();
    Recorder::Get().SetHandler([](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_APP) return 99;
      return std::nullopt;
    });
    std::atomic<HWND> target{nullptr};
    std::atomic<bool> returned{false};
    std::thread receiver([&] {
      target = MakeWindow(WS_POPUP, 0, 0, 10, 10);
      ASSERT_TRUE(WaitUntil(SendPending));
      // In the ThreadEnds round the thread returns at once and its window goes with it.
      if (end == End::DestroyWindow) {
        DestroyWindow(target);
        // Keeps the thread alive until the sender is released, so in this round the release comes
        // from DestroyWindow alone.
        ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
      }
    });
    ASSERT_TRUE(WaitUntil([&] { return target.load() != nullptr; }));
    LRESULT result = SendMessageA(target, WM_APP, 0, 0);
    returned = true;
    receiver.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Recorder::Get().Count(WM_APP), 0u);
    EXPECT_FALSE(IsWindow(target));
  }
}

TEST_F(UserTest, ASenderRunsMessagesSentBackToItWhileItWaits) {
  HWND mine = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  std::atomic<HWND> theirs{nullptr};
  Recorder::Get().SetHandler([&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_APP && h == mine) return 7;
    // Sends back to mine while the main thread is blocked in its own send to theirs. The main
    // thread must run that incoming send while it waits, or both threads would block; the result
    // is 7 + 1 = 8.
    if (msg == WM_APP && h == theirs) return SendMessageA(mine, WM_APP, 0, 0) + 1;
    return std::nullopt;
  });
  std::thread other([&] {
    theirs = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
    DestroyWindow(theirs);
  });
  ASSERT_TRUE(WaitUntil([&] { return theirs.load() != nullptr; }));
  EXPECT_EQ(SendMessageA(theirs, WM_APP, 0, 0), 8);
  // WM_QUIT makes GetMessageA return FALSE, ending the other thread's loop so it can be joined.
  ASSERT_TRUE(PostThreadMessageA(GetWindowThreadProcessId(theirs, nullptr), WM_QUIT, 0, 0));
  other.join();
}

TEST_F(UserTest, ThreadMessagesReachLiveThreadsAndFailForEndedOnes) {
  std::atomic<DWORD> tid{0};
  MSG got{};
  std::thread t([&] {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here
    tid = GetCurrentThreadId();
    GetMessageA(&got, nullptr, 0, 0);
  });
  ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0; }));
  EXPECT_TRUE(PostThreadMessageA(tid, WM_APP + 3, 11, 22));
  t.join();
  EXPECT_EQ(got.hwnd, nullptr);
  EXPECT_EQ(got.message, static_cast<UINT>(WM_APP + 3));
  EXPECT_EQ(got.wParam, 11u);
  EXPECT_EQ(got.lParam, 22);
  SetLastError(0);
  // The thread has ended after join, so the same id is refused with ERROR_INVALID_THREAD_ID.
  EXPECT_FALSE(PostThreadMessageA(tid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(UserTest, AThreadGetsItsQueueWhenAMessageIsPostedToIt) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> tid{0};
  MSG got{};
  std::thread t([&] {
    tid = GetCurrentThreadId();
    WaitForSingleObject(go, INFINITE);  // has not touched its queue yet
    GetMessageA(&got, nullptr, 0, 0);
  });
  ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0; }));
  // The post comes before the thread has touched any message function; it still succeeds and waits
  // for the thread's first GetMessageA.
  EXPECT_TRUE(PostThreadMessageA(tid, WM_APP, 1, 0));
  SetEvent(go);
  t.join();
  EXPECT_EQ(got.message, static_cast<UINT>(WM_APP));
  CloseHandle(go);
}

TEST_F(UserTest, MsgWaitForMultipleObjectsWakesForPostedMessagesAndForObjects) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::atomic<DWORD> tid{0};
  std::atomic<int> stage{0};
  DWORD by_message = 0, by_event = 0, both = 0, masked = 0;
  std::thread waiter([&] {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    tid = GetCurrentThreadId();
    // Only the posted message can end this wait, so the result is one past the handle count:
    // kWaitObject0 + 1.
    by_message = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
    // Removes the message so the next wait is not ended by it at once.
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    stage = 1;
    by_event = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
    // Now both a message and the already signaled event are ready.
    PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
    both = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
    // A message the mask does not ask for does not end the wait.
    masked = MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_KEY);
  });
  // IsThreadWaiting makes sure the post lands while the waiter is blocked, not before its wait
  // began.
  ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0 && standin::win32::IsThreadWaiting(tid); }));
  ASSERT_TRUE(PostThreadMessageA(tid, WM_APP, 0, 0));
  // Stage 1 shows the first wait ended and its message was removed before the event is set.
  ASSERT_TRUE(WaitUntil([&] { return stage.load() == 1 && standin::win32::IsThreadWaiting(tid); }));
  SetEvent(event);
  waiter.join();
  EXPECT_EQ(by_message, kWaitObject0 + 1);
  EXPECT_EQ(by_event, kWaitObject0);
  EXPECT_EQ(both, kWaitObject0);  // the lowest index wins
  EXPECT_EQ(masked, kWaitTimeout);
  CloseHandle(event);
}

// Fixture on a manual clock starting at 1000 ms, so timers become due only when a test advances
// the clock.
class TimerTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
    standin::win32::SetManualTime(1000);
    window_ = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  }
  // The WM_TIMER messages that can be retrieved now, removed.
  std::vector<WPARAM> TakeTimers() {
    std::vector<WPARAM> ids;
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ids.push_back(m.wParam);
    return ids;
  }
  HWND window_ = nullptr;
};

TEST_F(TimerTest, WmTimerComesWhenDueAndIsCoalesced) {
  ASSERT_EQ(SetTimer(window_, 1, 100, nullptr), 1u);
  EXPECT_TRUE(TakeTimers().empty());
  standin::win32::AdvanceClock(350);  // three periods: one message
  EXPECT_EQ(TakeTimers(), (std::vector<WPARAM>{1}));
  // The timer was taken at 1350, and its next due time counts from then: 1449 gives nothing and
  // 1450 gives one message.
  standin::win32::AdvanceClock(99);
  EXPECT_TRUE(TakeTimers().empty());
  standin::win32::AdvanceClock(1);
  EXPECT_EQ(TakeTimers(), (std::vector<WPARAM>{1}));
  // A message that is only peeked stays due.
  standin::win32::AdvanceClock(100);
  MSG m;
  // PM_NOREMOVE leaves the WM_TIMER in place, so TakeTimers still finds it.
  ASSERT_TRUE(PeekMessageA(&m, window_, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(TakeTimers(), (std::vector<WPARAM>{1}));
  EXPECT_TRUE(KillTimer(window_, 1));
  standin::win32::AdvanceClock(1000);
  EXPECT_TRUE(TakeTimers().empty());
  // A second kill of the same id fails.
  EXPECT_FALSE(KillTimer(window_, 1));
}

TEST_F(TimerTest, ReArmingReplacesTheTimerAndShortIntervalsTakeTheMinimum) {
  SetTimer(window_, 1, 100, nullptr);
  // The same window and id replace the 100 ms timer, so nothing comes at 1100 and the timer fires
  // at 1500.
  SetTimer(window_, 1, 500, nullptr);
  standin::win32::AdvanceClock(100);
  EXPECT_TRUE(TakeTimers().empty());
  standin::win32::AdvanceClock(400);
  EXPECT_EQ(TakeTimers(), (std::vector<WPARAM>{1}));
  // An interval of 1 is raised to USER_TIMER_MINIMUM, so the timer first fires after that many
  // milliseconds.
  SetTimer(window_, 2, 1, nullptr);
  standin::win32::AdvanceClock(USER_TIMER_MINIMUM - 1);
  EXPECT_TRUE(TakeTimers().empty());
  standin::win32::AdvanceClock(1);
  EXPECT_EQ(TakeTimers(), (std::vector<WPARAM>{2}));
  // Firing does not remove timers; 1 and 2 are both still live.
  EXPECT_EQ(standin::win32::LiveTimerCount(), 2u);

  // A thread timer is re-armed by the id it was given; an unknown id or 0
  // gives a new timer.
  ASSERT_TRUE(KillTimer(window_, 1));
  ASSERT_TRUE(KillTimer(window_, 2));
  // With no window and id 0, SetTimer makes a new timer and returns its id.
  UINT_PTR thread_timer = SetTimer(nullptr, 0, 100, nullptr);
  ASSERT_NE(thread_timer, 0u);
  // Re-arming by the returned id keeps that id and keeps the count at one; the timer is now due
  // 300 ms later.
  EXPECT_EQ(SetTimer(nullptr, thread_timer, 300, nullptr), thread_timer);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 1u);
  standin::win32::AdvanceClock(299);
  EXPECT_TRUE(TakeTimers().empty());
  standin::win32::AdvanceClock(1);
  EXPECT_EQ(TakeTimers(), (std::vector<WPARAM>{thread_timer}));
  UINT_PTR other = SetTimer(nullptr, 0x7777, 100, nullptr);  // not a timer of this thread
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, thread_timer);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 2u);
  // Another thread cannot kill this thread's timers.
  BOOL killed_elsewhere = TRUE;
  // The thread is joined at once, so killed_elsewhere is read only after the call.
  std::thread([&] { killed_elsewhere = KillTimer(nullptr, thread_timer); }).join();
  EXPECT_FALSE(killed_elsewhere);
  EXPECT_TRUE(KillTimer(nullptr, thread_timer));
  EXPECT_TRUE(KillTimer(nullptr, other));
}

// Filled by RecordTimer in dispatch order; cleared by the test before use.
std::vector<std::pair<HWND, UINT_PTR>> g_timer_calls;

void CALLBACK RecordTimer(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER) g_timer_calls.emplace_back(hwnd, id);
}

TEST_F(TimerTest, ATimerProcedureIsCalledByDispatchInsteadOfTheWindowProcedure) {
  g_timer_calls.clear();
  // A window timer of 50 ms and a thread timer of 80 ms; after 100 ms each is due, with one
  // message apiece.
  SetTimer(window_, 3, 50, RecordTimer);
  UINT_PTR thread_timer = SetTimer(nullptr, 0, 80, RecordTimer);
  ASSERT_NE(thread_timer, 0u);
  standin::win32::AdvanceClock(100);
  // Both messages are dispatched to RecordTimer, and the window procedure records no WM_TIMER.
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 2u);
  EXPECT_EQ(g_timer_calls, (std::vector<std::pair<HWND, UINT_PTR>>{{window_, 3}, {nullptr, thread_timer}}));
  EXPECT_EQ(Recorder::Get().Count(WM_TIMER, window_), 0u);
  // A posted WM_TIMER naming a procedure that no timer registered calls nothing.
  g_timer_calls.clear();
  PostMessageA(window_, WM_TIMER, 9, reinterpret_cast<LPARAM>(RecordTimer));
  standin::win32::PumpUntilIdle();
  EXPECT_TRUE(g_timer_calls.empty());
  EXPECT_TRUE(KillTimer(nullptr, thread_timer));
}

TEST_F(TimerTest, TimersWaitUntilNothingElseIsQueued) {
  // The timer is due before the post and the invalidation, yet it is retrieved last: posted
  // messages first, then WM_PAINT, then WM_TIMER.
  SetTimer(window_, 1, 10, nullptr);
  standin::win32::AdvanceClock(10);
  PostMessageA(window_, WM_APP, 0, 0);
  ShowWindow(window_, SW_SHOWNA);  // needs painting
  std::vector<UINT> order;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_APP, WM_PAINT, WM_TIMER}));
}

// A wait for a message ends when the earliest timer it may take comes due,
// not at a later one.
TEST_F(TimerTest, AWaitEndsAtTheEarliestTimerItMayTake) {
  // Child with id 7 of window_; the window filter in the first and third cases must match its
  // timer as well.
  HWND child = MakeWindow(WS_CHILD, 0, 0, 5, 5, window_, 7);
  struct Case {
    const char* what;
    HWND filter;
    UINT min, max;
  } cases[] = {
      {"by window", window_, 0, 0},
      {"by range", nullptr, WM_TIMER, WM_TIMER},
      {"by window and range", window_, WM_TIMER, WM_TIMER},
      {"none", nullptr, 0, 0},
  };
  const DWORD me = GetCurrentThreadId();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Due in 5000, 300 and 2000 ms; the child's timer at 300 ms is the earliest, and every filter
    // in the cases admits it.
    SetTimer(window_, 1, 5000, nullptr);
    SetTimer(child, 2, 300, nullptr);  // the child's counts for its parent
    SetTimer(window_, 3, 2000, nullptr);
    std::atomic<bool> done{false};
    bool woke_in_time = false;
    std::thread clock([&] {
      // Advances only once the main thread is blocked in GetMessageA, so the wake comes from the
      // clock moving, not from a timer already due on entry.
      if (!WaitUntil([&] { return standin::win32::IsThreadWaiting(me); })) return;
      standin::win32::AdvanceClock(300);
      woke_in_time = WaitUntil([&] { return done.load(); });
      if (!woke_in_time) standin::win32::AdvanceClock(5000);  // let the test end
    });
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, c.filter, c.min, c.max));
    done = true;
    clock.join();
    EXPECT_TRUE(woke_in_time);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 2u);
    // Kills each case's timers so the next case starts with the same three.
    for (UINT_PTR id : {1, 3}) KillTimer(window_, id);
    KillTimer(child, 2);
  }
}

TEST_F(TimerTest, GetMessageIsWokenWhenTheClockMakesATimerDue) {
  SetTimer(window_, 4, 1000, nullptr);
  // Moves the clock from another thread; the blocked GetMessageA must notice the timer becoming
  // due.
  std::thread clock([] { standin::win32::AdvanceClock(1000); });
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, window_, WM_TIMER, WM_TIMER));
  EXPECT_EQ(m.wParam, 4u);
  clock.join();
}

TEST_F(UserTest, WmPaintComesFromInvalidAreasAndStopsOnceValidated) {
  HWND h = MakeWindow(kPopup, 0, 0, 100, 100);
  standin::win32::PumpUntilIdle();
  Recorder::Get().Clear();
  PAINTSTRUCT seen{};
  bool erased_first = false;
  Recorder::Get().SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_PAINT) return std::nullopt;
    BeginPaint(hwnd, &seen);
    // BeginPaint sends WM_ERASEBKGND while an erase is pending; it is counted here, inside the
    // handler.
    erased_first = Recorder::Get().Count(WM_ERASEBKGND, hwnd) == 1;
    EndPaint(hwnd, &seen);
    return 0;
  });
  RECT a{10, 10, 20, 20}, b{50, 50, 60, 60};
  // The two rectangles merge into their bounding box {10,10,60,60}, and the erase asked for by the
  // first stays pending even though the second asks for none.
  InvalidateRect(h, &a, TRUE);
  InvalidateRect(h, &b, FALSE);
  // One WM_PAINT covers both invalidations.
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 1u);
  EXPECT_EQ(seen.rcPaint, (RECT{10, 10, 60, 60}));
  EXPECT_NE(seen.hdc, nullptr);
  EXPECT_TRUE(erased_first);
  EXPECT_TRUE(seen.fErase);  // the class has no brush: nothing erased it
  // EndPaint validated the area, so no further WM_PAINT comes.
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 0u);

  // Hidden windows wait with their painting until shown.
  ShowWindow(h, SW_HIDE);
  // A null rectangle invalidates the whole 100x100 client area.
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 0u);
  ShowWindow(h, SW_SHOWNA);
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 1u);
  EXPECT_EQ(seen.rcPaint, (RECT{0, 0, 100, 100}));

  InvalidateRect(h, nullptr, FALSE);
  // Validating before the pump cancels the pending paint.
  ValidateRect(h, nullptr);
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 0u);

  InvalidateRect(h, &a, FALSE);
  Recorder::Get().Clear();
  UpdateWindow(h);  // at once, without the queue
  EXPECT_EQ(Recorder::Get().Count(WM_PAINT, h), 1u);
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 0u);
}

TEST_F(UserTest, QuitComesAfterPostedMessagesWithItsExitCode) {
  PostMessageA(nullptr, WM_APP, 0, 0);
  PostQuitMessage(7);
  MSG m;
  // PM_NOREMOVE shows the quit pending, yet GetMessageA first returns the WM_APP posted earlier,
  // then returns FALSE with WM_QUIT and exit code 7 in wParam.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  // That GetMessageA removed the quit, so nothing is left.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserTest, PumpingDispatchesUntilTheConditionHoldsAndLeavesTheQuitQueued) {
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  std::atomic<int> seen{0};
  Recorder::Get().SetHandler([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_APP) return std::nullopt;
    ++seen;
    return 0;
  });
  // Messages that another thread posts while this one pumps.
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) PostMessageA(h, WM_APP, static_cast<WPARAM>(i), 0);
  });
  // PumpUntil returns true once the condition holds, after dispatching the messages that arrive
  // from the poster thread.
  EXPECT_TRUE(standin::win32::PumpUntil([&] { return seen.load() == 3; }));
  poster.join();
  // Key messages are translated on the way.
  SetFocus(h);
  // The key-down is translated during the pump into WM_CHAR; 'Q' with no shift gives 'q'.
  standin::win32::PressKey('Q');
  EXPECT_TRUE(standin::win32::PumpUntil([] { return Recorder::Get().Count(WM_CHAR) == 1; }));
  standin::win32::ReleaseKey('Q');
  ASSERT_EQ(Recorder::Get().Of(WM_CHAR).size(), 1u);
  EXPECT_EQ(Recorder::Get().Of(WM_CHAR)[0].wparam, static_cast<WPARAM>('q'));
  // A condition that never holds gives up at the bound.
  EXPECT_FALSE(standin::win32::PumpUntil([] { return false; }, std::chrono::milliseconds(20)));

  // Pumping until idle dispatches what is queued and leaves the quit there.
  PostMessageA(h, WM_APP, 0, 0);
  PostMessageA(h, WM_APP, 0, 0);
  PostQuitMessage(3);
  seen = 0;
  // PumpUntilIdle returns the number it dispatched and stops at WM_QUIT without removing it.
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 2u);
  EXPECT_EQ(seen.load(), 2);
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 0u);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  // The bound on the number of messages holds.
  for (int i = 0; i < 5; ++i) PostMessageA(h, WM_APP, 0, 0);
  // The argument caps the count: 2 of the 5 messages, then the remaining 3.
  EXPECT_EQ(standin::win32::PumpUntilIdle(2), 2u);
  EXPECT_EQ(standin::win32::PumpUntilIdle(), 3u);
}

// The scheduler's state letter of a thread of this process ('S' while it
// sleeps in a wait, 'R' while it runs).
char HostThreadState(pid_t tid) {
  // Reads the kernel's per-thread stat file for this process.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The state letter comes one space after the last ')'; rfind is used because the name in
  // parentheses may itself contain ')'. For "12 (x) S ..." this gives 'S'.
  size_t paren = stat.rfind(')');
  // A missing or short file gives '?'.
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

TEST_F(UserTest, AFilteredGetMessageSleepsUntilAMessageItWantsComes) {
  std::atomic<pid_t> host_tid{0};
  std::atomic<HWND> wanted{nullptr};
  MSG got{}, timer{}, left{};
  BOOL left_there = FALSE;
  std::thread waiter([&] {
    HWND a = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    HWND b = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    PostMessageA(b, WM_APP + 1, 0, 0);  // not for the filter: must not keep it awake
    // gettid gives the kernel thread id that HostThreadState needs.
    host_tid = gettid();
    wanted = a;
    GetMessageA(&got, a, 0, 0);
    // A timer of the filtered window ends the wait while others stay queued.
    SetTimer(b, 2, USER_TIMER_MINIMUM, nullptr);
    SetTimer(a, 1, 2 * USER_TIMER_MINIMUM, nullptr);
    GetMessageA(&timer, a, WM_TIMER, WM_TIMER);
    // b's posted message and its timer stayed behind through both filtered waits.
    left_there = PeekMessageA(&left, b, WM_APP + 1, WM_APP + 1, PM_REMOVE);
    DestroyWindow(a);
    DestroyWindow(b);
  });
  ASSERT_TRUE(WaitUntil([&] { return wanted.load() != nullptr; }));
  // Asleep, not spinning over the message it leaves (three looks in a row).
  int asleep = 0;
  EXPECT_TRUE(WaitUntil([&] {
    asleep = HostThreadState(host_tid) == 'S' ? asleep + 1 : 0;
    return asleep >= 3;
  }));
  ASSERT_TRUE(PostMessageA(wanted, WM_APP + 2, 5, 0));
  waiter.join();
  EXPECT_EQ(got.message, static_cast<UINT>(WM_APP + 2));
  EXPECT_EQ(got.wParam, 5u);
  EXPECT_EQ(timer.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(timer.wParam, 1u);
  EXPECT_TRUE(left_there);
}

TEST_F(UserTest, PeekMessageFiltersByWindowAndRange) {
  HWND a = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  HWND a_child = MakeWindow(WS_CHILD, 0, 0, 5, 5, a, 1);
  HWND b = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  PostMessageA(b, WM_APP + 1, 0, 0);
  PostMessageA(a_child, WM_APP + 2, 0, 0);
  PostMessageA(a, WM_APP + 3, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 2));  // a's child counts as a
  // The range filter picks a's message even though b's was posted earlier.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_APP + 3, WM_APP + 3, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
  // Destroying a window drops what was posted to it.
  DestroyWindow(a);
  // a_child's message was only peeked, and destroying a takes a_child with it, so that message is
  // dropped too.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
}

// Once nothing needs painting the queue says so, and a message loop sleeps.
TEST_F(UserTest, NothingToPaintLeavesNoPaintBit) {
  HWND h = MakeWindow(kPopup, 0, 0, 50, 50);
  auto paint_bit = [] { return (HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) != 0; };
  // A new visible window starts out needing paint.
  EXPECT_TRUE(paint_bit());
  standin::win32::PumpUntilIdle();
  EXPECT_FALSE(paint_bit());
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), kWaitTimeout);
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_TRUE(paint_bit());
  ValidateRect(h, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));  // finds nothing to paint
  EXPECT_FALSE(paint_bit());
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), kWaitTimeout);
}

// Filters by window hold for every kind of message: posted ones, WM_PAINT
// and WM_TIMER; the filter -1 takes thread messages only.
TEST_F(UserTest, WindowFiltersHoldForPostedPaintAndTimerMessages) {
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  HWND a = MakeWindow(kPopup, 0, 0, 10, 10);
  HWND b = MakeWindow(kPopup, 0, 0, 10, 10);
  standin::win32::PumpUntilIdle();
  // -1 as the window filter accepts only messages that have no window.
  const HWND thread_only = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  struct Case {
    const char* what;
    std::function<void()> queue;  // leaves one message for a
  } cases[] = {
      {"posted", [&] { PostMessageA(a, WM_APP, 0, 0); }},
      {"paint", [&] { InvalidateRect(a, nullptr, FALSE); }},
      {"timer", [&] {
         SetTimer(a, 1, 100, nullptr);
         standin::win32::AdvanceClock(100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.queue();
    MSG m;
    // Both b and -1 reject a's message, whatever its kind.
    EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_FALSE(PeekMessageA(&m, thread_only, 0, 0, PM_NOREMOVE));
    // What the filters left is still announced to an unfiltered wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), kWaitObject0);
    ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    DispatchMessageA(&m);
    // Only the timer case has a timer 1; in the other cases this call just fails.
    KillTimer(a, 1);
    standin::win32::PumpUntilIdle();
  }
  // Thread messages and thread timers pass -1; window messages wait.
  PostMessageA(a, WM_APP + 1, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_APP + 2, 0, 0);
  MSG m;
  // -1 takes the thread message and passes over a's WM_APP + 1, which stays queued until the
  // unfiltered peek at the end.
  ASSERT_TRUE(PeekMessageA(&m, thread_only, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 2));
  EXPECT_FALSE(PeekMessageA(&m, thread_only, 0, 0, PM_NOREMOVE));
  UINT_PTR thread_timer = SetTimer(nullptr, 0, 100, nullptr);
  standin::win32::AdvanceClock(100);
  ASSERT_TRUE(PeekMessageA(&m, thread_only, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_TRUE(KillTimer(nullptr, thread_timer));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
}

// A queue takes 10000 posted messages and refuses the next one.
TEST_F(UserTest, AQueueHoldsTenThousandPostedMessages) {
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageA(h, WM_APP, static_cast<WPARAM>(i), 0)) << i;
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(h, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), 1816u);  // ERROR_NOT_ENOUGH_QUOTA
  // Window posts and thread posts share the same queue, so the thread post is refused too.
  EXPECT_FALSE(PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0));
  MSG m;
  WPARAM taken = 0;
  while (PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_REMOVE)) {
    // Messages come out in posting order, 0 through 9999.
    ASSERT_EQ(m.wParam, taken);
    ++taken;
  }
  EXPECT_EQ(taken, 10000u);
  // Once drained, the queue accepts posts again.
  EXPECT_TRUE(PostMessageA(h, WM_APP, 0, 0));
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

DWORD WINAPI EndsWithAQueue(LPVOID) {
  MSG m;
  // Gives this thread a queue before it ends; EndsWithoutAQueue never touches one.
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
  return 0;
}
DWORD WINAPI EndsWithoutAQueue(LPVOID) { return 0; }

// A thread that has ended takes no messages, whether or not it ever had a
// queue, while its handle is still open.
TEST_F(UserTest, PostingToAThreadThatHasEndedFails) {
  for (LPTHREAD_START_ROUTINE body : {EndsWithAQueue, EndsWithoutAQueue}) {
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, body, nullptr, 0, &tid);
    ASSERT_NE(thread, nullptr);
    // The handle stays open until after the post, so the id still names this ended thread.
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), kWaitObject0);
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(tid, WM_APP, 0, 0)) << (body == EndsWithAQueue ? "had a queue" : "had none");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    CloseHandle(thread);
  }
}

// Posts to its own thread when the thread's last thread-locals go, after
// the thread's queue has ended (it is made before the thread's first call,
// so it is destroyed after the thread's own state).
struct PostAtThreadExit {
  std::atomic<int>* posted = nullptr;  // -1 until the post was tried
  ~PostAtThreadExit() {
    // Records 1 if the post is accepted and 0 if it is refused.
    if (posted) *posted = PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0) ? 1 : 0;
  }
};

// Nor does a thread that ends take messages posted while its last
// destructors run, from itself or, once it is gone, from anyone else.
TEST_F(UserTest, PostingToAThreadFromItsLastDestructorsFails) {
  std::atomic<int> posted{-1};
  std::atomic<DWORD> tid{0};
  std::thread t([&] {
    // A function-local thread_local is built here, before PeekMessageA makes the queue, so its
    // destructor runs after the queue has ended.
    static thread_local PostAtThreadExit late;
    late.posted = &posted;
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    tid = GetCurrentThreadId();
  });
  t.join();
  // 0 means the post from the destructor was tried and refused, not left untried (-1).
  EXPECT_EQ(posted.load(), 0);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(tid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// Each CBT hook call as (code, wParam); g_refuse_creation makes the hook reject window creation.
std::vector<std::pair<int, WPARAM>> g_hook_calls;
bool g_refuse_creation = false;

LRESULT CALLBACK CbtHook(int code, WPARAM wp, LPARAM lp) {
  g_hook_calls.emplace_back(code, wp);
  // A nonzero result for HCBT_CREATEWND makes window creation fail.
  if (code == HCBT_CREATEWND && g_refuse_creation) return 1;
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(UserTest, ACbtHookSeesWindowsBeforeTheyAreCreatedAndCanRefuseThem) {
  g_hook_calls.clear();
  g_refuse_creation = false;
  HHOOK hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  ASSERT_FALSE(g_hook_calls.empty());
  // The hook sees HCBT_CREATEWND with the new handle before any message reaches the window, whose
  // first recorded message is WM_NCCREATE.
  EXPECT_EQ(g_hook_calls[0], (std::pair<int, WPARAM>{HCBT_CREATEWND, reinterpret_cast<WPARAM>(h)}));
  auto all = Recorder::Get().All();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].msg, static_cast<UINT>(WM_NCCREATE));
  g_refuse_creation = true;
  EXPECT_EQ(MakeWindow(WS_POPUP, 0, 0, 10, 10), nullptr);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  // After unhooking, the refusal no longer applies.
  EXPECT_NE(MakeWindow(WS_POPUP, 0, 0, 10, 10), nullptr);
}

TEST_F(UserTest, TheWindowsOfAnEndedThreadAreGone) {
  HWND h = nullptr;
  // The window's thread ends before join returns.
  std::thread([&] { h = MakeWindow(kPopup, 0, 0, 10, 10); }).join();
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(IsWindow(h));
  // A send to the dead handle gives 0, and a post to it fails.
  EXPECT_EQ(SendMessageA(h, WM_APP, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(h, WM_APP, 0, 0));
  EXPECT_EQ(standin::win32::LiveWindowCount(), 0u);
}

}  // namespace

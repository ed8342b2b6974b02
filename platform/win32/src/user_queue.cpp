// Message queues: one per thread, created on first use. Sending, posting,
// retrieving and dispatching messages; timers; waiting with
// MsgWaitForMultipleObjects; window hooks.

#include <algorithm>
#include <map>

#include "standin/detail/thread_record.h"
#include "standin/win32.h"
#include "user_internal.h"

namespace standin::user {

namespace {

// Returned by MsgWaitForMultipleObjectsEx when a handle cannot be waited on.
constexpr DWORD kWaitFailed = 0xFFFFFFFFu;
// Compared with WaitForWaitablesUntil's result to tell a timer-bound timeout from a real one.
constexpr DWORD kWaitTimeout = 258;
constexpr DWORD kErrorNotEnoughQuota = 1816;
// The cap is per list, posted and input each. PostToQueue fails with kErrorNotEnoughQuota once a
// list holds this many messages.
constexpr size_t kPostLimit = 10000;

// Maps each thread id to its live queue. Entries are added by AttachQueue and removed when the
// thread ends.
struct Registry {
  std::map<DWORD, std::shared_ptr<MessageQueue>> queues;
};

Registry& Queues() {
  static auto* r = new Registry();
  return *r;
}

// A null hwnd marks a thread timer. due is a ClockNow() time in wrapping 32-bit milliseconds and
// moves forward by interval each time the timer is taken.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  DWORD tid;
  UINT interval;
  TIMERPROC proc;
  uint32_t due;
};

std::vector<Timer>& Timers() {
  static auto* v = new std::vector<Timer>();
  return *v;
}

// A wrap-safe comparison through the signed difference. For example, due 0xFFFFFFF0 and now 0x10
// differ by 0x20, which is not negative, so the timer is due.
bool Due(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }

void EndThreadQueue(const std::shared_ptr<MessageQueue>& q);

// The queue hangs in its thread's record and ends with the thread, before
// the thread counts as ended.
struct QueueExtension : detail::ThreadExtension {
  explicit QueueExtension(std::shared_ptr<MessageQueue> queue) : q(std::move(queue)) {}
  // Runs from the thread's record as it ends, so the queue is torn down before the thread counts
  // as ended.
  void OnThreadEnd() override { EndThreadQueue(q); }
  std::shared_ptr<MessageQueue> q;
};

void EndThreadQueue(const std::shared_ptr<MessageQueue>& q) {
  // Windows are destroyed first, while the queue can still take the messages that destruction
  // sends.
  DestroyThreadWindows(q->tid);
  {
    Guard g(UserLock());
    auto& t = Timers();
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.tid == q->tid; }), t.end());
    q->hooks.clear();
    Queues().queues.erase(q->tid);
  }
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> lk(detail::WaitLock());
    // Once ended is set, IsSignaled is false and QueueSend and PostToQueue refuse. Every send
    // still pending completes with result 0, so blocked senders return.
    q->ended = true;
    pending.swap(q->sent);
    q->posted.clear();
    q->input.clear();
    for (auto& s : pending) {
      s->result = 0;
      s->done = true;
      s->NotifyWaiters();
    }
  }
}

// A 0,0 filter matches every message. Any other range is inclusive, and one with min greater than
// max matches nothing.
bool InRange(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

// Runs every message that other threads sent to this one.
void DispatchIncomingSends(const std::shared_ptr<MessageQueue>& q) {
  // One message is taken at a time under WaitLock, and the procedure runs without it, so it may
  // send or post in turn. A message for a destroyed window completes with 0.
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> lk(detail::WaitLock());
      if (q->sent.empty()) return;
      s = q->sent.front();
      q->sent.pop_front();
    }
    LRESULT r = 0;
    if (IsWindow(s->hwnd)) {
      {
        Guard g(UserLock());
        // send_depth is what InSendMessage reports while a procedure handles a message sent from
        // another thread.
        q->send_depth++;
      }
      r = CallWindowProcedure(s->hwnd, s->msg, s->wparam, s->lparam);
      Guard g(UserLock());
      q->send_depth--;
    }
    std::lock_guard<std::mutex> lk(detail::WaitLock());
    s->result = r;
    s->done = true;
    s->NotifyWaiters();
  }
}

// Applies the key or button change of a retrieved input message to the
// thread's key state.
void ApplyKey(MessageQueue& q, const QueuedMessage& m) {
  // Key codes outside 0..255 are ignored. Bit 0x80 means down, and bit 0x01 flips only on a press
  // from the up state. For example, 0x00 becomes 0x81 on a press, stays 0x81 on a repeat, and
  // becomes 0x01 on release.
  if (m.vk < 0 || m.vk > 255) return;
  BYTE& k = q.key_state[static_cast<size_t>(m.vk)];
  if (m.down) {
    if (!(k & 0x80)) k ^= 0x01;  // toggle on each new press
    k |= 0x80;
  } else {
    k &= static_cast<BYTE>(~0x80);
  }
}

// Returns the oldest message that passes both filters. A peek without removal leaves the key state
// untouched. UserLock is taken before WaitLock.
bool TakeQueued(const std::shared_ptr<MessageQueue>& q, std::deque<QueuedMessage>& list, MSG* out, HWND hwnd,
                UINT min, UINT max, bool remove, bool input) {
  Guard g(UserLock());
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!InRange(it->msg.message, min, max) || !FilterTakes(hwnd, it->msg.hwnd)) continue;
    *out = it->msg;
    if (remove) {
      if (input) ApplyKey(*q, *it);
      list.erase(it);
    }
    return true;
  }
  return false;
}

// Sources are tried in a fixed order: posted, input, quit, paint, then timers. WM_QUIT is
// therefore returned only when neither list has a matching message.
bool TakeMessage(const std::shared_ptr<MessageQueue>& q, MSG* out, HWND hwnd, UINT min, UINT max, bool remove) {
  if (TakeQueued(q, q->posted, out, hwnd, min, max, remove, false)) return true;
  if (TakeQueued(q, q->input, out, hwnd, min, max, remove, true)) return true;
  const uint32_t now = ClockNow();
  POINT cursor;
  {
    Guard g(UserLock());
    cursor = Input().cursor;
  }
  {
    std::lock_guard<std::mutex> lk(detail::WaitLock());
    if (q->quit && InRange(WM_QUIT, min, max)) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0, now, cursor};
      if (remove) q->quit = false;
      return true;
    }
  }
  {
    // The hint says whether any window of the thread needs painting, what
    // ever this retrieval's filter lets through.
    Guard g(UserLock());
    // The hint is recomputed unfiltered, so a window-filtered retrieval still keeps the thread
    // marked as needing paint.
    q->paint_hint = FindWindowNeedingPaint(q->tid, nullptr) != nullptr;
    HWND p = q->paint_hint ? FindWindowNeedingPaint(q->tid, hwnd) : nullptr;
    // WM_PAINT is never removed here; it keeps coming until the window is validated.
    if (p && InRange(WM_PAINT, min, max)) {
      *out = MSG{p, WM_PAINT, 0, 0, now, cursor};
      return true;
    }
  }
  if (!InRange(WM_TIMER, min, max)) return false;
  Guard g(UserLock());
  Timer* best = nullptr;
  for (auto& t : Timers()) {
    if (t.tid != q->tid || !Due(t.due, now) || !FilterTakes(hwnd, t.hwnd)) continue;
    // Picks the earliest due timer, comparing through a signed difference so it stays correct
    // across wraparound.
    if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
  }
  if (!best) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, cursor};
  if (remove) {
    // The next due time counts from this retrieval, not from the old due time.
    best->due = now + best->interval;
    UpdateTimerHint(q->tid);
  }
  return true;
}

// The core of MsgWaitForMultipleObjects: waits for objs and the calling
// thread's queue (last index).
DWORD WaitWithQueue(std::vector<detail::Waitable*> objs, bool wait_all, DWORD timeout, DWORD mask) {
  // The queue is appended last, so a wake from it returns index equal to the number of objects
  // passed in. wake_mask is set again on each round because IsSignaled reads it.
  auto q = CurrentQueue();
  const uint64_t deadline = timeout == INFINITE ? detail::kNoDeadline : detail::ClockTicks() + timeout;
  objs.push_back(q.get());
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(detail::WaitLock());
      q->wake_mask = mask;
    }
    // A timer coming due ends the wait too.
    uint64_t until = deadline;
    bool timer_bound = false;
    if ((mask & QS_TIMER) && q->timer_armed) {
      // A negative amount left means the timer is already due, giving a wait of zero.
      int32_t left = static_cast<int32_t>(q->timer_due.load() - ClockNow());
      uint64_t due = detail::ClockTicks() + static_cast<uint64_t>(std::max(left, 0));
      if (due < until) {
        until = due;
        timer_bound = true;
      }
    }
    DWORD r = detail::WaitForWaitablesUntil(objs, wait_all, until);
    // A timeout caused only by the timer bound loops once more, and IsSignaled then reports the
    // due timer as the queue's index.
    if (r == kWaitTimeout && timer_bound) continue;  // look again: the timer is due
    return r;
  }
}

// Queues a message sent from another thread; null when the receiving thread
// has ended.
std::shared_ptr<SentMessage> QueueSend(DWORD tid, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Only a registered queue takes sends. The ended check under WaitLock keeps a send from slipping
  // in after EndThreadQueue has completed the pending ones.
  auto target = QueueOf(tid);
  if (!target) return nullptr;
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wparam = wparam;
  sm->lparam = lparam;
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  if (target->ended) return nullptr;
  target->sent.push_back(sm);
  // Bumping changes also wakes a WaitForChange waiter.
  target->changes++;
  target->NotifyWaiters();
  return sm;
}

// When the earliest timer of thread tid that the filter lets through comes
// due, in ClockTicks() units (kNoDeadline: none).
uint64_t NextTimerDeadline(DWORD tid, HWND hwnd, UINT min, UINT max) {
  // When the filter excludes WM_TIMER there is no timer deadline. Otherwise the nearest due time
  // among the thread's matching timers is used, and one already overdue counts as now.
  if (!InRange(WM_TIMER, min, max)) return detail::kNoDeadline;
  Guard g(UserLock());
  const uint32_t now = ClockNow();
  bool any = false;
  int32_t left = 0;
  for (auto& t : Timers()) {
    if (t.tid != tid || !FilterTakes(hwnd, t.hwnd)) continue;
    int32_t l = static_cast<int32_t>(t.due - now);
    if (!any || l < left) left = l;
    any = true;
  }
  if (!any) return detail::kNoDeadline;
  return detail::ClockTicks() + static_cast<uint64_t>(std::max(left, 0));
}

// Waits until the queue changes after the count `seen`, or until deadline.
void WaitForChange(const std::shared_ptr<MessageQueue>& q, uint64_t seen, uint64_t deadline) {
  {
    std::lock_guard<std::mutex> lk(detail::WaitLock());
    // While waiting_for_change is set, IsSignaled ignores wake_mask and fires on any change after
    // seen. A filtered retrieval therefore wakes for any new message and checks again.
    q->waiting_for_change = true;
    q->change_wait = seen;
  }
  detail::Waitable* self = q.get();
  detail::WaitForWaitablesUntil(std::span<detail::Waitable* const>(&self, 1), false, deadline);
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  q->waiting_for_change = false;
}

HHOOK NewHookHandle() {
  static std::atomic<uint32_t> next{1};
  // Handles come from a counter shifted left by two, so their low two bits are always zero.
  return detail::MakeHandle<HHOOK>(next.fetch_add(1) << 2);
}

}  // namespace

bool MessageQueue::IsSignaled(DWORD) const {
  if (ended) return false;
  // The change count takes precedence over the mask checks while a filtered retrieval waits.
  if (waiting_for_change) return changes != change_wait;
  const DWORD m = wake_mask;
  if ((m & QS_SENDMESSAGE) && !sent.empty()) return true;
  // A pending quit counts as a posted message.
  if ((m & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!posted.empty() || quit)) return true;
  if ((m & QS_INPUT) && !input.empty()) return true;
  if ((m & QS_PAINT) && paint_hint) return true;
  if ((m & QS_TIMER) && timer_armed && Due(timer_due, ClockNow())) return true;
  return false;
}

void MessageQueue::Wake() {
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  changes++;
  NotifyWaiters();
}

// A null filter takes everything. -1 takes only thread messages, which have a null hwnd. A window
// filter takes that window and its descendants.
bool FilterTakes(HWND filter, HWND hwnd) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return hwnd == nullptr;
  return hwnd == filter || IsDescendant(filter, hwnd);
}

DWORD CurrentTid() { return detail::CurrentThreadId(); }

uint32_t ClockNow() { return standin::win32::Now(); }

// The queue of a live thread's record, attached on first use; null once the
// thread has ended.
std::shared_ptr<MessageQueue> AttachQueue(detail::ThreadRecord& rec) {
  // A thread record that is not the one registered for its id gets no queue. SetExtensionIfEmpty
  // settles a race between two attaching threads: both end up with whichever extension landed
  // first.
  auto current = rec.GetExtension(detail::kThreadSlotMessageQueue);
  if (!current) {
    // A thread that calls in from its last destructors, after its queue
    // ended, gets a record of its own that no longer counts as live; a queue
    // there would take posts for the ended thread for ever.
    if (detail::FindThreadRecord(rec.id).get() != &rec) return nullptr;
    auto fresh = std::make_shared<QueueExtension>(std::make_shared<MessageQueue>(rec.id));
    current = rec.SetExtensionIfEmpty(detail::kThreadSlotMessageQueue, fresh);
    if (!current) return nullptr;
  }
  auto q = std::static_pointer_cast<QueueExtension>(current)->q;
  Guard g(UserLock());
  {
    std::lock_guard<std::mutex> lk(detail::WaitLock());
    // An ended queue is returned but not registered again.
    if (q->ended) return q;
  }
  auto& slot = Queues().queues[q->tid];
  // An existing registry entry is kept.
  if (!slot) slot = q;
  return q;
}

std::shared_ptr<MessageQueue> CurrentQueue() {
  if (auto q = AttachQueue(detail::CurrentThreadRecord())) return q;
  // Called while the thread ends: a queue that takes nothing.
  auto q = std::make_shared<MessageQueue>(CurrentTid());
  q->ended = true;
  return q;
}

// A live thread that has never used its queue gets one attached here, so posting to it can
// succeed.
std::shared_ptr<MessageQueue> QueueForThread(DWORD tid) {
  if (auto q = QueueOf(tid)) return q;
  auto rec = detail::FindThreadRecord(tid);
  return rec ? AttachQueue(*rec) : nullptr;
}

std::shared_ptr<MessageQueue> QueueOf(DWORD tid) {
  Guard g(UserLock());
  auto it = Queues().queues.find(tid);
  return it == Queues().queues.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<MessageQueue>> AllQueues() {
  Guard g(UserLock());
  std::vector<std::shared_ptr<MessageQueue>> out;
  for (auto& [tid, q] : Queues().queues) out.push_back(q);
  return out;
}

void ClearCurrentQueue() {
  auto q = CurrentQueue();
  // Pending sends are answered first, so blocked senders return. Timers survive the reset.
  DispatchIncomingSends(q);
  {
    Guard g(UserLock());
    q->key_state.fill(0);
    q->hooks.clear();
  }
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  q->posted.clear();
  q->input.clear();
  q->quit = false;
  q->quit_code = 0;
  q->paint_hint = false;
}

BOOL PostToQueue(const std::shared_ptr<MessageQueue>& q, const QueuedMessage& m, bool input) {
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  // An ended queue fails with ERROR_INVALID_THREAD_ID; a full list fails with the quota error.
  if (q->ended) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  auto& list = input ? q->input : q->posted;
  if (list.size() >= kPostLimit) {
    SetLastError(kErrorNotEnoughQuota);
    return FALSE;
  }
  list.push_back(m);
  q->changes++;
  q->NotifyWaiters();
  return TRUE;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc;
  {
    Guard g(UserLock());
    auto w = FindWindowPtr(hwnd);
    if (!w) return 0;
    // The procedure is read under the lock and called without it, so it may reenter this code. A
    // missing window or procedure gives 0.
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

// Every queue loses its posted and input messages for hwnd. Sends pending to hwnd complete with
// result 0.
void PurgeWindowMessages(HWND hwnd) {
  std::vector<std::shared_ptr<SentMessage>> released;
  for (auto& q : AllQueues()) {
    std::lock_guard<std::mutex> lk(detail::WaitLock());
    auto drop = [&](std::deque<QueuedMessage>& list) {
      list.erase(std::remove_if(list.begin(), list.end(), [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; }),
                 list.end());
    };
    drop(q->posted);
    drop(q->input);
    for (auto it = q->sent.begin(); it != q->sent.end();) {
      if ((*it)->hwnd == hwnd) {
        (*it)->result = 0;
        (*it)->done = true;
        (*it)->NotifyWaiters();
        released.push_back(*it);
        it = q->sent.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// On the owning thread the procedure runs at once; otherwise the message is queued and the caller
// does not wait for it.
void Notify(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return;
  if (w->tid == CurrentTid()) {
    CallWindowProcedure(hwnd, msg, wparam, lparam);
  } else {
    SendNotifyMessageA(hwnd, msg, wparam, lparam);
  }
}

void HintPaint(DWORD tid) {
  auto q = QueueOf(tid);
  if (!q) return;
  // The hint only wakes the waiter; TakeMessage recomputes it from the windows.
  q->paint_hint = true;
  q->Wake();
}

void UpdateTimerHint(DWORD tid) {
  auto q = QueueOf(tid);
  if (!q) return;
  Guard g(UserLock());
  const uint32_t now = ClockNow();
  bool armed = false;
  uint32_t due = 0;
  for (auto& t : Timers()) {
    if (t.tid != tid) continue;
    // Both due times are compared through their distance from now, which picks the earliest across
    // wraparound. For example, with now 100, a due time of 120 wins over 150 because 20 - 50 is
    // negative.
    if (!armed || static_cast<int32_t>((t.due - now) - (due - now)) < 0) due = t.due;
    armed = true;
  }
  q->timer_due = due;
  q->timer_armed = armed;
}

void KillWindowTimers(HWND hwnd) {
  Guard g(UserLock());
  auto& t = Timers();
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

void KillAllTimers() {
  std::vector<DWORD> tids;
  {
    Guard g(UserLock());
    // A thread id is listed once per timer it had, so its hint may be refreshed more than once.
    for (auto& t : Timers()) tids.push_back(t.tid);
    Timers().clear();
  }
  for (DWORD tid : tids) UpdateTimerHint(tid);
}

size_t TimerCount() {
  Guard g(UserLock());
  return Timers().size();
}

LRESULT CallCbtHooks(int code, WPARAM wparam, LPARAM lparam) {
  std::vector<MessageQueue::Hook> hooks;
  {
    auto q = CurrentQueue();
    Guard g(UserLock());
    for (auto& h : q->hooks) {
      // Hooks are copied out under the lock, and the first one runs without it. Newest hooks come
      // first because SetWindowsHookExA inserts at the front. With no hook, the result is 0.
      if (h.id == WH_CBT) hooks.push_back(h);
    }
  }
  if (hooks.empty()) return 0;
  // The first hook runs; it passes on with CallNextHookEx.
  return hooks.front().proc(code, wparam, lparam);
}

void RemoveAllHooks() {
  for (auto& q : AllQueues()) {
    Guard g(UserLock());
    q->hooks.clear();
  }
}

bool NextMessage(MSG* out, HWND hwnd, UINT min, UINT max, bool remove, bool wait) {
  auto q = CurrentQueue();
  const bool filtered = hwnd != nullptr || min != 0 || max != 0;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lk(detail::WaitLock());
      // The change count is read before sends are run and messages taken. A message that arrives
      // in between makes the wait return at once instead of being missed.
      seen = q->changes;
    }
    DispatchIncomingSends(q);
    if (TakeMessage(q, out, hwnd, min, max, remove)) {
      // Only a retrieval that removes updates what GetMessagePos and GetMessageTime report.
      if (remove) {
        Guard g(UserLock());
        q->last_pos = out->pt;
        q->last_time = out->time;
      }
      return true;
    }
    if (!wait) return false;
    // A filtered retrieval waits for any change or for its next matching timer. An unfiltered one
    // waits for any queue wake.
    if (filtered) {
      WaitForChange(q, seen, NextTimerDeadline(q->tid, hwnd, min, max));
    } else {
      WaitWithQueue({}, false, INFINITE, QS_ALLINPUT);
    }
  }
}

}  // namespace standin::user

using namespace standin::user;
namespace detail = standin::detail;

extern "C" {

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // A broadcast goes to the top-level windows one after another, and the result is always 0.
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      Guard g(UserLock());
      tops = FindWindowPtr(DesktopHwnd())->children;
    }
    for (HWND h : tops) SendMessageA(h, msg, wparam, lparam);
    return 0;
  }
  auto w = CheckWindow(hwnd);
  if (!w || w->desktop) return 0;
  // A window on the calling thread is called directly, with no queuing.
  if (w->tid == CurrentTid()) return CallWindowProcedure(hwnd, msg, wparam, lparam);
  auto sm = QueueSend(w->tid, hwnd, msg, wparam, lparam);
  // When the receiving thread has ended, the result is 0.
  if (!sm) return 0;
  auto me = CurrentQueue();
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(detail::WaitLock());
      me->wake_mask = QS_SENDMESSAGE;
    }
    // Index 1 means messages sent to this thread arrived while it waited. They are run before
    // waiting again, so two threads sending to each other do not block each other. wake_mask is
    // set again on each round because a procedure run in between may have changed it.
    detail::Waitable* objs[2] = {sm.get(), me.get()};
    DWORD r = detail::WaitForWaitables(objs, false, INFINITE);
    if (r == 1) {
      DispatchIncomingSends(me);
      continue;
    }
    break;
  }
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  return sm->result;
}

BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto w = CheckWindow(hwnd);
  if (!w) return FALSE;
  if (w->tid == CurrentTid()) {
    CallWindowProcedure(hwnd, msg, wparam, lparam);
    return TRUE;
  }
  // TRUE only means the message was queued.
  return QueueSend(w->tid, hwnd, msg, wparam, lparam) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // A null window posts a thread message to the calling thread.
  if (hwnd == nullptr) return PostThreadMessageA(CurrentTid(), msg, wparam, lparam);
  POINT cursor;
  {
    Guard g(UserLock());
    cursor = Input().cursor;
  }
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      Guard g(UserLock());
      tops = FindWindowPtr(DesktopHwnd())->children;
    }
    for (HWND h : tops) PostMessageA(h, msg, wparam, lparam);
    // A broadcast reports TRUE whatever the single posts return.
    return TRUE;
  }
  auto w = CheckWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  // The window's thread must already have a queue; this does not attach one.
  auto q = QueueOf(w->tid);
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QueuedMessage m;
  m.msg = MSG{hwnd, msg, wparam, lparam, ClockNow(), cursor};
  return PostToQueue(q, m, false);
}

BOOL PostThreadMessageA(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto q = thread_id == CurrentTid() ? CurrentQueue() : QueueForThread(thread_id);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  POINT cursor;
  {
    Guard g(UserLock());
    cursor = Input().cursor;
  }
  QueuedMessage m;
  m.msg = MSG{nullptr, msg, wparam, lparam, ClockNow(), cursor};
  return PostToQueue(q, m, false);
}

void PostQuitMessage(int exit_code) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lk(detail::WaitLock());
  // Quit is a flag, not a queued message. A second call before retrieval only replaces the exit
  // code.
  q->quit = true;
  q->quit_code = exit_code;
  q->changes++;
  q->NotifyWaiters();
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // -1 as the window filter is allowed without a window check, meaning thread messages only.
  if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !CheckWindow(hwnd)) return -1;
  NextMessage(msg, hwnd, filter_min, filter_max, true, true);
  // A waiting NextMessage always fills msg, so FALSE means only that WM_QUIT arrived.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the PM_REMOVE bit of remove is used.
  return NextMessage(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL WaitMessage(void) {
  WaitWithQueue({}, false, INFINITE, QS_ALLINPUT);
  return TRUE;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake_mask,
                                  DWORD flags) {
  // hold keeps the objects alive through the wait. A null handles array with a nonzero count fails
  // on the first entry.
  std::vector<std::shared_ptr<detail::Waitable>> hold;
  std::vector<detail::Waitable*> objs;
  hold.reserve(count);
  objs.reserve(count + 1);  // and the queue, which WaitWithQueue adds
  for (DWORD i = 0; i < count; ++i) {
    auto w = detail::GetKernelObjectAs<detail::Waitable>(handles ? handles[i] : nullptr);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return kWaitFailed;
    }
    objs.push_back(w.get());
    hold.push_back(std::move(w));
  }
  // A return of count means the queue woke the wait.
  return WaitWithQueue(std::move(objs), (flags & MWMO_WAITALL) != 0, milliseconds, wake_mask);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wake_mask, wait_all ? MWMO_WAITALL : 0);
}

DWORD GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  DWORD bits = 0;
  {
    std::lock_guard<std::mutex> lk(detail::WaitLock());
    if (!q->posted.empty() || q->quit) bits |= QS_POSTMESSAGE;
    if (!q->sent.empty()) bits |= QS_SENDMESSAGE;
    for (auto& m : q->input) {
      // Keyboard messages set QS_KEY, mouse moves QS_MOUSEMOVE, and every other input message
      // QS_MOUSEBUTTON.
      if (m.msg.message >= WM_KEYFIRST && m.msg.message <= WM_KEYLAST) bits |= QS_KEY;
      else if (m.msg.message == WM_MOUSEMOVE || m.msg.message == WM_NCMOUSEMOVE) bits |= QS_MOUSEMOVE;
      else bits |= QS_MOUSEBUTTON;
    }
  }
  if (q->paint_hint) bits |= QS_PAINT;
  if (q->timer_armed && Due(q->timer_due, ClockNow())) bits |= QS_TIMER;
  bits &= flags;
  // Both words carry the same bits, masked by flags.
  return MAKELONG(bits, bits);
}

DWORD GetMessagePos(void) {
  auto q = CurrentQueue();
  Guard g(UserLock());
  // The coordinates are packed as 16-bit words: x low, y high.
  return static_cast<DWORD>(MAKELONG(q->last_pos.x, q->last_pos.y));
}

LONG GetMessageTime(void) {
  auto q = CurrentQueue();
  Guard g(UserLock());
  return static_cast<LONG>(q->last_time);
}

BOOL InSendMessage(void) {
  auto q = CurrentQueue();
  Guard g(UserLock());
  return q->send_depth > 0;
}

BOOL TranslateMessage(const MSG* msg);  // user_input.cpp

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A WM_TIMER carrying a procedure calls it only if a timer of this thread matches the window, id
  // and procedure. The time argument is ClockNow(), and the window procedure is not called.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a timer procedure that this thread registered is called.
    TIMERPROC proc = nullptr;
    {
      Guard g(UserLock());
      for (auto& t : Timers()) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.tid == CurrentTid() &&
            reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
          proc = t.proc;
        }
      }
    }
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, ClockNow());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  auto w = FindWindowPtr(msg->hwnd);
  // Messages for another thread's window are not dispatched, and the result is 0.
  if (!w || w->tid != CurrentTid()) return 0;
  return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  DWORD tid = CurrentTid();
  if (hwnd) {
    auto w = CheckWindow(hwnd);
    if (!w) return 0;
    // A timer cannot be set on another thread's window.
    if (w->tid != tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  } else {
    // Makes sure the calling thread has a queue to receive the timer.
    CurrentQueue();
  }
  // Intervals outside USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM are clamped to that range.
  elapse_ms = std::clamp<UINT>(elapse_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const uint32_t due = ClockNow() + elapse_ms;
  UINT_PTR result = 0;
  {
    Guard g(UserLock());
    auto& timers = Timers();
    Timer* existing = nullptr;
    for (auto& t : timers) {
      // Window timers are keyed by window and id. Thread timers are keyed by id within the calling
      // thread.
      if (t.hwnd == hwnd && t.id == id && (hwnd || t.tid == tid)) existing = &t;
    }
    // A thread timer with id 0 or an id it does not own gets a fresh one. Ids cycle through
    // 0x100..0x7FFF, skipping ids other thread timers already hold, and the timer is always added
    // as new.
    if (!hwnd && (id == 0 || !existing)) {
      static UINT_PTR next_id = 0x100;
      for (;;) {
        UINT_PTR candidate = next_id++;
        if (next_id > 0x7FFF) next_id = 0x100;
        bool used = std::any_of(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.hwnd == nullptr && t.id == candidate; });
        if (!used) {
          id = candidate;
          break;
        }
      }
      existing = nullptr;
    }
    if (existing) {
      existing->interval = elapse_ms;
      existing->proc = proc;
      existing->due = due;
    } else {
      timers.push_back(Timer{hwnd, id, tid, elapse_ms, proc, due});
    }
    // A window timer returns its id, or 1 when the id is 0. A thread timer returns the id it was
    // given.
    result = hwnd ? (id ? id : 1) : id;
  }
  UpdateTimerHint(tid);
  // The wake makes a thread waiting in WaitWithQueue recompute its timer bound.
  if (auto q = QueueOf(tid)) q->Wake();
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  const DWORD me = CurrentTid();
  DWORD tid = 0;
  bool found = false;
  {
    Guard g(UserLock());
    auto& timers = Timers();
    for (auto it = timers.begin(); it != timers.end(); ++it) {
      // Timers match as in SetTimer, and only the first match is removed.
      if (it->hwnd == hwnd && it->id == id && (hwnd || it->tid == me)) {
        tid = it->tid;
        timers.erase(it);
        found = true;
        break;
      }
    }
  }
  if (!found) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UpdateTimerHint(tid);
  return TRUE;
}

HHOOK SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE module, DWORD thread_id) {
  (void)module;
  // Only WH_CBT hooks for the calling thread, given as its id or 0, are accepted; module is
  // ignored.
  if (proc == nullptr || id != WH_CBT || (thread_id != 0 && thread_id != CurrentTid())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto q = CurrentQueue();
  Guard g(UserLock());
  HHOOK h = NewHookHandle();
  // New hooks go to the front, so the latest one runs first.
  q->hooks.insert(q->hooks.begin(), MessageQueue::Hook{h, id, proc});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  // Every thread's queue is searched, so a hook can be removed from any thread.
  for (auto& q : AllQueues()) {
    Guard g(UserLock());
    auto& hooks = q->hooks;
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](auto& h) { return h.handle == hook; });
    if (it != hooks.end()) {
      hooks.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
  HOOKPROC next = nullptr;
  {
    auto q = CurrentQueue();
    Guard g(UserLock());
    auto& hooks = q->hooks;
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](auto& h) { return h.handle == hook; });
    if (it != hooks.end()) {
      int id = it->id;
      // The next hook is the next one with the same id in the calling thread's list. An unknown
      // handle or the last hook gives 0.
      for (++it; it != hooks.end(); ++it) {
        if (it->id == id) {
          next = it->proc;
          break;
        }
      }
    }
  }
  return next ? next(code, wparam, lparam) : 0;
}

}  // extern "C"

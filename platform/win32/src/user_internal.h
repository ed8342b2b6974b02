#pragma once
// Internal state of the window manager, shared by the user_*.cpp sources.
//
// Locking: one recursive lock, UserLock(), guards every window, class, timer
// and the input state. The contents of the message queues (sent, posted and
// input messages, the quit flag) are guarded by the kernel's WaitLock(), so
// that a queue can be waited on together with kernel objects. Order: the user
// lock may be held when WaitLock() is taken, never the other way round.
// Window procedures, hooks and timer procedures are always called with
// neither lock held.
//
// A thread's queue lives in the kernel's record of that thread (its message
// queue slot) and ends with the thread: its windows go, senders waiting on
// it are released.

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/detail/handles.h"
#include "standin/detail/kernel_object.h"
#include "standin/detail/region.h"
#include "win32/handle.h"
#include "win32/user.h"
#include "win32/winerror.h"

namespace standin::user {

std::recursive_mutex& UserLock();
using Guard = std::lock_guard<std::recursive_mutex>;

// ---- Classes --------------------------------------------------------------
struct WindowClass {
  std::string name;
  ATOM atom = 0;
  HINSTANCE instance = nullptr;
  bool global = false;  // CS_GLOBALCLASS
  bool system = false;  // a class of the window manager itself
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HICON icon = nullptr;
  HICON icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menu_name;
  std::vector<uint8_t> extra;
  int windows = 0;  // live windows of the class
};

// Finds a class by name or atom for creating a window of `instance`.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance);
// Registers the classes of the standard controls and dialogs (idempotent).
void RegisterSystemClasses();
ATOM AddAtom(const std::string& name);
std::string AtomName(ATOM atom);
// Case-insensitive comparison of ASCII/GBK names.
bool NamesEqual(const std::string& a, const std::string& b);
// A class or resource name argument as text ("#123" for an integer one).
std::string NameArg(LPCSTR name);

// ---- Windows --------------------------------------------------------------
struct ScrollBarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  UINT disabled = ESB_ENABLE_BOTH;
};

struct DialogState;  // user_dialog.cpp

struct Window {
  HWND hwnd = nullptr;
  DWORD tid = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // z-order, topmost first
  // Window and client rectangles in the parent's client coordinates.
  RECT rect{};
  RECT client{};
  DWORD style = 0;
  DWORD ex_style = 0;
  std::string text;
  LONG_PTR id = 0;
  LONG_PTR userdata = 0;
  std::vector<uint8_t> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  std::shared_ptr<detail::Region> region;  // window coordinates
  HICON icon_big = nullptr;
  HICON icon_small = nullptr;
  HFONT font = nullptr;  // WM_SETFONT of the standard controls
  // Painting: the update area (client coordinates) as a bounding rectangle.
  bool update_pending = false;
  RECT update{};
  bool erase_pending = false;
  bool frame_pending = false;
  bool internal_paint = false;
  bool redraw = true;
  // Restore rectangle while minimised or maximised.
  RECT normal_rect{};
  ScrollBarState hscroll;
  ScrollBarState vscroll;
  bool destroying = false;
  bool message_only = false;
  bool desktop = false;
  std::shared_ptr<DialogState> dialog;
  std::shared_ptr<void> control;  // state of a standard control
};

detail::HandleTable<Window>& WindowTable();
// The live window behind hwnd (null for stale handles).
std::shared_ptr<Window> FindWindowPtr(HWND hwnd);
// As FindWindowPtr, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
std::shared_ptr<Window> CheckWindow(HWND hwnd);
HWND DesktopHwnd();
HWND MessageRootHwnd();

bool IsTopLevel(const Window& w);
bool IsVisibleChain(const Window& w);
bool IsDescendant(HWND ancestor, HWND hwnd);
// Screen position of the top-left corner of w's client area.
POINT ClientOrigin(const Window& w);
RECT ScreenWindowRect(const Window& w);
RECT ScreenClientRect(const Window& w);
// Every window of thread tid (0: all), parents before children.
std::vector<HWND> ThreadWindows(DWORD tid);
// Descendants of hwnd, depth first, parents before children.
std::vector<HWND> Descendants(HWND hwnd);
// The top-level window that contains hwnd.
HWND TopLevelOf(HWND hwnd);

// Frame sizes of a style (caption included in top, scroll bars not).
RECT FrameInsets(DWORD style, DWORD ex_style);

// Internal entry points of window position changes.
BOOL SetWindowPosInternal(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
// Brings a window to the top of its siblings without messages.
void RaiseQuietly(HWND hwnd);
// Destroys every window of an ended thread without messages.
void DestroyThreadWindows(DWORD tid);
// Removes a window from the tree without messages (thread end, reset).
void ForgetWindow(HWND hwnd);

// ---- Messages -------------------------------------------------------------
class SentMessage : public detail::Waitable {
 public:
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;  // WaitLock
  bool done = false;   // WaitLock
  bool IsSignaled(DWORD) const override { return done; }
};

struct QueuedMessage {
  MSG msg{};
  int vk = -1;  // input: the key or button whose state the message changes
  bool down = false;
};

class MessageQueue : public detail::Waitable {
 public:
  explicit MessageQueue(DWORD t) : tid(t) {}
  bool IsSignaled(DWORD) const override;
  // Wakes threads waiting on this queue. Takes WaitLock().
  void Wake();

  const DWORD tid;
  // Guarded by WaitLock().
  bool ended = false;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<QueuedMessage> posted;
  std::deque<QueuedMessage> input;
  bool quit = false;
  int quit_code = 0;
  DWORD wake_mask = QS_ALLINPUT;
  // Counts what may bring a message: sends, posts, input, quit requests and
  // wake-ups (paint and timer changes). While a filtered GetMessageA waits
  // (waiting_for_change), only a count other than change_wait, the one it
  // last looked at, signals the queue: messages its filter leaves do not
  // keep it awake.
  uint64_t changes = 0;
  bool waiting_for_change = false;
  uint64_t change_wait = 0;
  // Hints read while waiting: a window of the thread may need painting; the
  // earliest due time of the thread's timers.
  std::atomic<bool> paint_hint{false};
  std::atomic<bool> timer_armed{false};
  std::atomic<uint32_t> timer_due{0};

  // Guarded by UserLock(): the thread's view of the keyboard and mouse.
  std::array<BYTE, 256> key_state{};
  POINT last_pos{};
  DWORD last_time = 0;
  int send_depth = 0;  // > 0 while a message sent by another thread runs
  struct Hook {
    HHOOK handle;
    int id;
    HOOKPROC proc;
  };
  std::vector<Hook> hooks;  // most recently installed first
};

// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
DWORD CurrentTid();
// The queue of thread tid, or null when that thread has none or ended.
std::shared_ptr<MessageQueue> QueueOf(DWORD tid);
// As QueueOf, giving a live thread without a queue its queue.
std::shared_ptr<MessageQueue> QueueForThread(DWORD tid);
// Every live queue.
std::vector<std::shared_ptr<MessageQueue>> AllQueues();
// Empties the calling thread's queue (reset).
void ClearCurrentQueue();

// Posts to a window's or thread's queue (posted or input list).
BOOL PostToQueue(const std::shared_ptr<MessageQueue>& q, const QueuedMessage& m, bool input);
// Calls a window procedure on this thread with the bookkeeping of a send.
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Removes the posted and input messages for hwnd and releases senders
// waiting on it (they get 0).
void PurgeWindowMessages(HWND hwnd);
// Marks the thread's paint hint and wakes it.
void HintPaint(DWORD tid);
// Recomputes the earliest timer due time of thread tid (UserLock held).
void UpdateTimerHint(DWORD tid);
// Kills every timer of hwnd.
void KillWindowTimers(HWND hwnd);
// Kills every timer (reset).
void KillAllTimers();
size_t TimerCount();
// Calls the CBT hooks of the calling thread; returns their result.
LRESULT CallCbtHooks(int code, WPARAM wparam, LPARAM lparam);
void RemoveAllHooks();
// The next message of the calling thread, as PeekMessageA; `wait` blocks
// until one arrives.
bool NextMessage(MSG* out, HWND hwnd, UINT min, UINT max, bool remove, bool wait);
// Whether a retrieval filtered by window `filter` takes a message of hwnd:
// any with no filter; thread messages only (hwnd null) with -1; else the
// window and its descendants. UserLock held.
bool FilterTakes(HWND filter, HWND hwnd);

// ---- Painting -------------------------------------------------------------
// Invalidates rect (client coordinates; null = all) of hwnd, and of its
// children when `children` is set.
void InvalidateInternal(HWND hwnd, const RECT* rect, bool erase, bool children);
// The first window of thread tid that needs WM_PAINT and matches the filter.
HWND FindWindowNeedingPaint(DWORD tid, HWND filter);

// ---- Signals --------------------------------------------------------------
// From the first call on, SIGINT and SIGTERM (where their handling is still
// the default) close the process's main windows as a user would; see
// user_signals.cpp. Called when a top-level window is created.
void CloseOnSignals();

// ---- Input ----------------------------------------------------------------
struct InputState {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND foreground = nullptr;
  HWND capture = nullptr;
  POINT cursor{};
  HCURSOR cursor_handle = nullptr;
  int show_count = 0;
  std::array<BYTE, 256> async_keys{};
  // Double-click detection.
  HWND click_hwnd = nullptr;
  UINT click_msg = 0;
  uint32_t click_time = 0;
  POINT click_pt{};
  bool click_valid = false;
  // TrackMouseEvent: leave tracking per window and area.
  struct Tracker {
    HWND hwnd;
    bool nonclient;
  };
  std::vector<Tracker> trackers;
};
InputState& Input();  // UserLock held
// Called when a window goes away or is hidden/disabled: focus, activation and
// capture leave it.
void WindowGone(HWND hwnd);
void ResetInput();
// Activates a top-level window (WM_NCACTIVATE, WM_ACTIVATE...).
void ActivateWindow(HWND hwnd, int how);
// Re-checks mouse leave tracking against the window now under the cursor.
void CheckMouseLeave();

// ---- Metrics --------------------------------------------------------------
int Metric(int index);
RECT WorkArea();
void ResetMetrics();
// The stand-in clock (milliseconds).
uint32_t ClockNow();

// ---- Controls and dialogs -------------------------------------------------
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RichEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);
void ResetMessageBoxes();
void UnregisterAllClasses();
// Destroys every window, without messages, and every class (reset).
void DestroyAllWindows();
size_t LiveWindowCount();
// The window that receives mouse input at pt (screen) and its hit-test code.
HWND MouseTargetAt(POINT pt, int* hit);
// Injected input, routed as the hardware's would be.
void InjectMouseMove(POINT pt);
void InjectMouseButton(int button, bool down);
void InjectMouseWheel(int delta);
void InjectKey(UINT vk, bool down);
void InjectChar(BYTE ch);
void SetScreenSizeInternal(int width, int height);
void SetWorkAreaInternal(const RECT& r);
void SetMetricInternal(int index, int value);
// Rich edit runs (text, effects) with their colours; tooltip tools.
std::vector<std::pair<std::string, DWORD>> RichRuns(HWND hwnd, std::vector<COLORREF>* colors);
std::vector<std::pair<UINT_PTR, std::string>> TooltipTexts(HWND hwnd, bool* active);

// Sends on the calling thread or across threads as SendMessageA does.
inline LRESULT Send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return SendMessageA(hwnd, msg, wparam, lparam);
}

// Tells a window of something without waiting when it belongs to another
// thread (SendNotifyMessageA); on this thread, sends.
void Notify(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

inline int RectWidth(const RECT& r) { return r.right - r.left; }
inline int RectHeight(const RECT& r) { return r.bottom - r.top; }
inline bool RectContains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline RECT OffsetBy(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}
// Reads or writes a value of window or class extra bytes at index; false
// (with ERROR_INVALID_INDEX) when it does not lie inside them.
template <class T>
bool ExtraValue(std::vector<uint8_t>& extra, int index, T* read, const T* write) {
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  if (read) std::memcpy(read, extra.data() + index, sizeof(T));
  if (write) std::memcpy(extra.data() + index, write, sizeof(T));
  return true;
}

// The WM_CTLCOLORxxx messages.
inline bool IsCtlColor(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

// (a * b) / c rounded to nearest, as MulDiv.
int MulDivRound(int a, int b, int c);

}  // namespace standin::user

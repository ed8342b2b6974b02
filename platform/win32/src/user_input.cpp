// Input: focus, activation, capture, the cursor, key state, mouse tracking,
// character translation, and the routing of injected mouse and keyboard
// input to windows.

#include <algorithm>
#include <cstring>

#include "standin/user32.h"
#include "user_internal.h"

namespace standin::user {

namespace {

// One record per distinct (instance, name, kind) load. The handle returned to callers is this
// record's value in the Cursors() table.
struct CursorObject {
  std::string key;  // module value and name
  bool icon = false;
};

// Allocated once and never deleted, so the table outlives static destructors. It is not cleared by
// ResetInput, so handles stay stable across resets.
detail::HandleTable<CursorObject>& Cursors() {
  static auto* t = new detail::HandleTable<CursorObject>();
  return *t;
}

// A handle per (module, name, kind), the same one on every load.
HICON LoadShared(HINSTANCE instance, LPCSTR name, bool icon) {
  // A null name fails with ERROR_INVALID_PARAMETER before any lookup.
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The key is the instance's numeric value, a colon, then the name text. For example, a null
  // instance with integer name 123 gives "0:#123". CursorName relies on the first colon as the
  // separator.
  std::string key = std::to_string(reinterpret_cast<uintptr_t>(instance)) + ":" + NameArg(name);
  // The lock covers both the search and the insert, so two threads loading the same name end up
  // with one handle. The lock is recursive, so ResetInput can call in while already holding it.
  Guard g(UserLock());
  // A linear scan over every entry, matching kind as well as key. A cursor and an icon with the
  // same name therefore get different handles.
  for (auto& [v, c] : Cursors().Snapshot()) {
    if (c->icon == icon && c->key == key) return detail::MakeHandle<HICON>(v);
  }
  auto c = std::make_shared<CursorObject>();
  c->key = key;
  c->icon = icon;
  return detail::MakeHandle<HICON>(Cursors().Insert(c));
}

// The keyboard layout: the character of each key, plain and with Shift.
struct KeyChar {
  char plain;
  char shifted;
  BYTE vk;
};
// Shared by CharOfKey (key to character) and VkKeyScanA (character to key). VkKeyScanA takes the
// first match, checking plain before shifted, so ' ', '\r', '\t', '\b' and 27 resolve to their
// unshifted key.
constexpr KeyChar kKeys[] = {
    {'0', ')', '0'},         {'1', '!', '1'},         {'2', '@', '2'},         {'3', '#', '3'},
    {'4', '$', '4'},         {'5', '%', '5'},         {'6', '^', '6'},         {'7', '&', '7'},
    {'8', '*', '8'},         {'9', '(', '9'},         {';', ':', VK_OEM_1},    {'=', '+', VK_OEM_PLUS},
    {',', '<', VK_OEM_COMMA}, {'-', '_', VK_OEM_MINUS}, {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},
    {'`', '~', VK_OEM_3},    {'[', '{', VK_OEM_4},    {'\\', '|', VK_OEM_5},   {']', '}', VK_OEM_6},
    {'\'', '"', VK_OEM_7},   {' ', ' ', VK_SPACE},    {'\r', '\r', VK_RETURN}, {'\t', '\t', VK_TAB},
    {'\b', '\b', VK_BACK},   {27, 27, VK_ESCAPE},
};

// The character a key press makes, or 0.
int CharOfKey(UINT vk, const std::array<BYTE, 256>& keys) {
  // In a key state byte, 0x80 means the key is down and 0x01 is the toggle (Caps Lock on).
  const bool shift = keys[VK_SHIFT] & 0x80;
  const bool ctrl = keys[VK_CONTROL] & 0x80;
  const bool caps = keys[VK_CAPITAL] & 0x01;
  // Letters: Ctrl gives control codes, e.g. Ctrl+C is 'C'-'A'+1 = 3. Otherwise Shift XOR Caps
  // picks the case, so Shift with Caps on gives lowercase.
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    return (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  // Numpad digits and operators are checked before the Ctrl test, so they give characters even
  // with Ctrl down. NumLock is not consulted.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<int>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DECIMAL:
      return '.';
    case VK_DIVIDE:
      return '/';
    case VK_RETURN:
      // Ctrl+Enter gives '\n' (10), plain Enter '\r'.
      return ctrl ? '\n' : '\r';
    default:
      break;
  }
  // Any remaining key with Ctrl down, digits and punctuation included, makes no character.
  if (ctrl) return 0;
  for (auto& k : kKeys) {
    // The cast through unsigned char keeps the result non-negative. A key absent from the table
    // falls through to 0.
    if (k.vk == vk) return static_cast<unsigned char>(shift ? k.shifted : k.plain);
  }
  return 0;
}

// Builds the MK_ flags of mouse messages from the down bits of the global async key array. Alt is
// never reported.
WPARAM MouseKeyState(const std::array<BYTE, 256>& keys) {
  WPARAM mk = 0;
  if (keys[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

// Callers hold UserLock. The toggle bit flips only on an up-to-down transition, so repeated downs
// while held leave it alone; two full Caps Lock presses give 0x01 and then 0x00.
void SetAsyncKey(UINT vk, bool down) {
  auto& keys = Input().async_keys;
  auto set = [&](UINT k) {
    if (down) {
      if (!(keys[k] & 0x80)) keys[k] ^= 0x01;
      keys[k] |= 0x80;
    } else {
      keys[k] &= static_cast<BYTE>(~0x80);
    }
  };
  set(vk);
  // Left and right Shift, Control and Alt also drive the generic VK_SHIFT, VK_CONTROL and VK_MENU
  // entries that CharOfKey and MouseKeyState read.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
}

// Returns false when the window is stale or its thread has no live queue. The message is stamped
// with ClockNow() and the cursor position, and goes on the input list; vk and down record the key
// or button it changes.
bool PostInput(HWND target, UINT msg, WPARAM wparam, LPARAM lparam, int vk, bool down) {
  auto w = FindWindowPtr(target);
  if (!w) return false;
  auto q = QueueOf(w->tid);
  if (!q) return false;
  QueuedMessage m;
  POINT cursor;
  {
    Guard g(UserLock());
    cursor = Input().cursor;
  }
  m.msg = MSG{target, msg, wparam, lparam, ClockNow(), cursor};
  m.vk = vk;
  m.down = down;
  return PostToQueue(q, m, true) != FALSE;
}

// Posts with no position, on the posted list rather than the input list. It does nothing if the
// window or its queue is gone.
void PostLeave(HWND hwnd, bool nonclient) {
  if (auto w = FindWindowPtr(hwnd)) {
    if (auto q = QueueOf(w->tid)) {
      QueuedMessage m;
      m.msg = MSG{hwnd, static_cast<UINT>(nonclient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE), 0, 0, ClockNow(), {}};
      PostToQueue(q, m, false);
    }
  }
}

// Posts the leave messages of trackers whose window and area the cursor left.
void CheckLeave(HWND under, int hit) {
  std::vector<InputState::Tracker> left;
  {
    Guard g(UserLock());
    auto& t = Input().trackers;
    for (auto it = t.begin(); it != t.end();) {
      // A tracker stays only while the cursor is over the same window and the same area. A
      // client-area tracker leaves when the hit code becomes HTCAPTION, even inside the same
      // window.
      const bool over = it->hwnd == under && it->nonclient == (hit != HTCLIENT);
      if (!over) {
        left.push_back(*it);
        // Each tracker is removed as it fires, so a leave is reported once; TrackMouseEvent must
        // be called again to re-arm it.
        it = t.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The leave messages are posted only after UserLock is released.
  for (auto& l : left) PostLeave(l.hwnd, l.nonclient);
}

// Focus is preferred, falling back to the active window. Stale handles are skipped, and null is
// returned if neither is live.
HWND FocusOrActiveTarget() {
  Guard g(UserLock());
  auto& in = Input();
  if (in.focus && FindWindowPtr(in.focus)) return in.focus;
  if (in.active && FindWindowPtr(in.active)) return in.active;
  return nullptr;
}

}  // namespace

// A leaked singleton, so it survives static destruction. Every access must hold UserLock.
InputState& Input() {
  static auto* s = new InputState();
  return *s;
}

// Focus and capture are cleared if they lie anywhere in hwnd's subtree. Active, foreground and the
// pending click are cleared only for hwnd itself. Its trackers are dropped without leave messages,
// and no messages are sent.
void WindowGone(HWND hwnd) {
  Guard g(UserLock());
  auto& in = Input();
  auto within = [&](HWND h) { return h != nullptr && (h == hwnd || IsDescendant(hwnd, h)); };
  if (within(in.focus)) in.focus = nullptr;
  if (in.active == hwnd) in.active = nullptr;
  if (in.foreground == hwnd) in.foreground = nullptr;
  if (within(in.capture)) in.capture = nullptr;
  if (in.click_hwnd == hwnd) in.click_valid = false;
  auto& t = in.trackers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](auto& x) { return x.hwnd == hwnd; }), t.end());
}

void ResetInput() {
  Guard g(UserLock());
  // Everything returns to defaults, then the arrow cursor is loaded. Because the cursor table
  // survives, it is the same handle on every reset.
  Input() = InputState{};
  Input().cursor_handle = LoadCursorA(nullptr, IDC_ARROW);
}

void ActivateWindow(HWND hwnd, int how) {
  HWND old;
  DWORD old_tid = 0, new_tid = 0;
  {
    Guard g(UserLock());
    auto& in = Input();
    old = in.active;
    // Re-activating the active window sends nothing. A non-null but stale hwnd is ignored, while
    // null deactivates.
    if (old == hwnd) return;
    auto nw = FindWindowPtr(hwnd);
    if (hwnd && !nw) return;
    if (auto ow = FindWindowPtr(old)) old_tid = ow->tid;
    if (nw) new_tid = nw->tid;
    // Active and foreground change under the lock before any notification. Window procedures
    // therefore already see the new state, and they run with no lock held.
    in.active = hwnd;
    in.foreground = hwnd;
  }
  // Windows of other threads hear of it without this thread waiting for them.
  if (old && IsWindow(old)) {
    Notify(old, WM_NCACTIVATE, FALSE, 0);
    // The HIWORD of wParam is 1 when the window is minimised, and lParam names the window gaining
    // activation. WM_ACTIVATEAPP goes only when the thread changes, carrying the other thread's
    // id.
    Notify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
    if (old_tid != new_tid) Notify(old, WM_ACTIVATEAPP, FALSE, new_tid);
  }
  if (hwnd && IsWindow(hwnd)) {
    // On the caller's thread the raise goes through SetWindowPosInternal. A window of another
    // thread is raised without messages.
    if (new_tid == CurrentTid()) {
      SetWindowPosInternal(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
      RaiseQuietly(hwnd);
    }
    if (old_tid != new_tid) Notify(hwnd, WM_ACTIVATEAPP, TRUE, old_tid);
    Notify(hwnd, WM_NCACTIVATE, TRUE, 0);
    Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  }
  // Keyboard focus belongs to the active window or nobody.
  HWND stale = nullptr;
  {
    Guard g(UserLock());
    HWND f = Input().focus;
    // Focus is stale when activation was cleared, or when focus lies outside the new active window
    // and its descendants.
    if (f && (!hwnd || (f != hwnd && !IsDescendant(hwnd, f)))) stale = f;
  }
  if (stale) {
    {
      Guard g(UserLock());
      // Focus is cleared only if it still holds the stale window, since the activation messages
      // may already have moved it.
      if (Input().focus == stale) Input().focus = nullptr;
    }
    Notify(stale, WM_KILLFOCUS, 0, 0);
  }
}

void CheckMouseLeave() {
  POINT pt;
  {
    Guard g(UserLock());
    // With no trackers there is nothing to check, so the hit test is skipped.
    if (Input().trackers.empty()) return;
    pt = Input().cursor;
  }
  int hit = HTNOWHERE;
  HWND under = MouseTargetAt(pt, &hit);
  CheckLeave(under, hit);
}

// ---- Injection (test control) ------------------------------------------------

// Routes one mouse event at the cursor: kind is the client message
// (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...); vk and down name the button change.
void RouteMouse(UINT kind, int vk, bool down) {
  POINT pt;
  HWND capture;
  {
    Guard g(UserLock());
    // The button's async state is updated first, so the MK_ flags in wParam include a button being
    // pressed but not one being released.
    if (vk >= 0) SetAsyncKey(static_cast<UINT>(vk), down);
    pt = Input().cursor;
    capture = Input().capture;
    // A stale capture handle is dropped here, so later code only ever sees a live capture window.
    if (capture && !FindWindowPtr(capture)) capture = Input().capture = nullptr;
  }
  // While a window holds the capture nothing is hit-tested, except to tell
  // tracked windows that the mouse left them.
  bool tracking;
  {
    Guard g(UserLock());
    tracking = !Input().trackers.empty();
  }
  int hit = HTNOWHERE;
  // Hit testing is skipped only when a capture exists and nothing is tracked.
  HWND under = (!capture || tracking) ? MouseTargetAt(pt, &hit) : nullptr;
  if (tracking) CheckLeave(under, hit);
  HWND target = capture ? capture : under;
  if (!target) return;
  // The capture window always gets client-area messages, wherever the cursor is.
  const int thit = capture ? HTCLIENT : hit;
  const bool press = kind != WM_MOUSEMOVE && down;
  if (!capture) {
    auto tw = FindWindowPtr(target);
    bool disabled;
    {
      Guard g(UserLock());
      disabled = tw && (tw->style & WS_DISABLED);
    }
    // Over an error area, nowhere, or a disabled window, the target gets only WM_SETCURSOR with
    // HTERROR, and the click or move is dropped.
    if (thit == HTERROR || disabled || thit == HTNOWHERE) {
      Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTERROR, kind));
      return;
    }
    Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(thit, kind));
  }
  // Only a press (not a move or release) on an inactive top-level window asks WM_MOUSEACTIVATE.
  // The two ...ANDEAT answers swallow the click after optional activation.
  if (press && !capture) {
    HWND top = TopLevelOf(target);
    HWND active;
    {
      Guard g(UserLock());
      active = Input().active;
    }
    if (top && top != active) {
      LRESULT ma = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(thit, kind));
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) ActivateWindow(top, WA_CLICKACTIVE);
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    }
  }
  // Looked up again because the sends above may have destroyed the window.
  auto tw = FindWindowPtr(target);
  if (!tw) return;
  const bool client = thit == HTCLIENT;
  // A non-client message is found by a fixed offset. For example, WM_LBUTTONDOWN 0x201 minus
  // (0x200 - 0xA0) gives WM_NCLBUTTONDOWN 0xA1.
  UINT msg = client ? kind : kind - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
  WPARAM wparam;
  LPARAM lparam;
  {
    Guard g(UserLock());
    auto& in = Input();
    if (press) {
      const uint32_t now = ClockNow();
      // The client area needs CS_DBLCLKS; non-client areas always get double-clicks.
      const bool wants = client ? (tw->cls && (tw->cls->style & CS_DBLCLKS)) : true;
      const bool near = std::abs(pt.x - in.click_pt.x) <= Metric(SM_CXDOUBLECLK) / 2 &&
                        std::abs(pt.y - in.click_pt.y) <= Metric(SM_CYDOUBLECLK) / 2;
      // The second press must match window and message, fall within GetDoubleClickTime(), and lie
      // within half the double-click metrics on each axis. Presses at t=1000 and t=1400 give 400
      // <= 500, a double-click. Unsigned subtraction tolerates clock wrap.
      if (in.click_valid && in.click_hwnd == target && in.click_msg == msg && now - in.click_time <= GetDoubleClickTime() &&
          near && wants) {
        // The double-click clears the pending click, so a third quick press starts a new pair
        // instead of a second double-click.
        msg += 2;  // xBUTTONDOWN to xBUTTONDBLCLK
        in.click_valid = false;
      } else {
        in.click_valid = true;
        in.click_hwnd = target;
        in.click_msg = msg;
        in.click_time = now;
        in.click_pt = pt;
      }
    }
    if (client) {
      POINT o = ClientOrigin(*tw);
      wparam = MouseKeyState(in.async_keys);
      // Client coordinates are relative to the client origin: cursor (150,120) with origin
      // (100,100) gives (50,20). Non-client messages carry screen coordinates and the hit code in
      // wParam.
      lparam = MAKELPARAM(static_cast<short>(pt.x - o.x), static_cast<short>(pt.y - o.y));
    } else {
      wparam = static_cast<WPARAM>(thit);
      lparam = MAKELPARAM(static_cast<short>(pt.x), static_cast<short>(pt.y));
    }
  }
  PostInput(target, msg, wparam, lparam, vk, down);
}

void InjectMouseMove(POINT pt) {
  {
    Guard g(UserLock());
    RECT screen{0, 0, Metric(SM_CXSCREEN), Metric(SM_CYSCREEN)};
    // The cursor is clamped to the screen: with a width of 800, x=900 becomes 799 and x=-5 becomes
    // 0.
    pt.x = std::clamp<LONG>(pt.x, screen.left, screen.right - 1);
    pt.y = std::clamp<LONG>(pt.y, screen.top, screen.bottom - 1);
    Input().cursor = pt;
  }
  RouteMouse(WM_MOUSEMOVE, -1, false);
}

void InjectMouseButton(int button, bool down) {
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr int kVk[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  // Buttons 0, 1 and 2 are left, right and middle; other values are ignored. Each up message is
  // its down message plus 1.
  if (button < 0 || button > 2) return;
  RouteMouse(down ? kDown[button] : kDown[button] + 1, kVk[button], down);
}

void InjectMouseWheel(int delta) {
  // The wheel goes to the focus or active window, not the window under the cursor. The delta is
  // truncated to a short in the HIWORD.
  HWND target = FocusOrActiveTarget();
  if (!target) return;
  WPARAM mk;
  POINT pt;
  {
    Guard g(UserLock());
    mk = MouseKeyState(Input().async_keys);
    pt = Input().cursor;
  }
  PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(mk, static_cast<short>(delta)),
            MAKELPARAM(static_cast<short>(pt.x), static_cast<short>(pt.y)), -1, false);
}

void InjectKey(UINT vk, bool down) {
  bool was_down, alt, ctrl, has_focus;
  HWND target;
  {
    Guard g(UserLock());
    auto& keys = Input().async_keys;
    // Only the low byte indexes the key arrays, though wParam carries the full vk.
    was_down = (keys[vk & 0xFF] & 0x80) != 0;
    SetAsyncKey(vk & 0xFF, down);
    alt = keys[VK_MENU] & 0x80;
    ctrl = keys[VK_CONTROL] & 0x80;
    has_focus = Input().focus && FindWindowPtr(Input().focus);
  }
  target = FocusOrActiveTarget();
  if (!target) return;
  // Alt without Ctrl, F10, Alt itself, or having no focus window (only an active one) makes a
  // WM_SYS* message.
  const bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU || !has_focus;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1; bit 29 for Alt held; bit 30 for previous state down; bit 31 for release. A
  // first press is 1, a held repeat 0x40000001, a release 0xC0000001.
  LPARAM lp = 1;
  if (alt) lp |= 1 << 29;
  if (down ? was_down : true) lp |= 1 << 30;
  if (!down) lp |= static_cast<LPARAM>(1u << 31);
  PostInput(target, msg, vk, lp, static_cast<int>(vk & 0xFF), down);
}

void InjectChar(BYTE ch) {
  HWND target = FocusOrActiveTarget();
  if (!target) return;
  // Posted as an ordinary message with lParam 1. Key state is not changed.
  PostMessageA(target, WM_CHAR, ch, 1);
}

}  // namespace standin::user

using namespace standin::user;

extern "C" {

HWND SetFocus(HWND hwnd) {
  // Null skips these checks and just clears focus. Windows of other threads fail, and so does a
  // veto by a nonzero CBT hook.
  if (hwnd) {
    auto w = CheckWindow(hwnd);
    if (!w) return nullptr;
    if (w->tid != CurrentTid()) return nullptr;
    if (CallCbtHooks(HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), 0) != 0) return nullptr;
    HWND top = TopLevelOf(hwnd);
    HWND active;
    {
      Guard g(UserLock());
      active = Input().active;
    }
    // Focusing a window of an inactive top-level activates it first. Activation messages may
    // destroy hwnd, in which case null is returned.
    if (top && top != active) ActivateWindow(top, WA_ACTIVE);
    if (!IsWindow(hwnd)) return nullptr;
  }
  HWND old;
  {
    Guard g(UserLock());
    old = Input().focus;
    if (old == hwnd) return old;
    Input().focus = hwnd;
  }
  if (old && IsWindow(old)) Notify(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  bool still;
  {
    Guard g(UserLock());
    // WM_SETFOCUS is sent only if the WM_KILLFOCUS handler left focus on hwnd.
    still = hwnd && Input().focus == hwnd;
  }
  if (still) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  auto ow = FindWindowPtr(old);
  // The previous focus is returned only when it belongs to the calling thread.
  return (ow && ow->tid == CurrentTid()) ? old : nullptr;
}

HWND GetFocus(void) {
  Guard g(UserLock());
  auto w = FindWindowPtr(Input().focus);
  // Focus held by another thread's window reads as null.
  return (w && w->tid == CurrentTid()) ? w->hwnd : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old;
  {
    Guard g(UserLock());
    old = Input().active;
  }
  if (hwnd) {
    auto w = CheckWindow(hwnd);
    if (!w || w->tid != CurrentTid()) return nullptr;
    // A child is replaced by its top-level window; null deactivates.
    hwnd = TopLevelOf(hwnd);
  }
  ActivateWindow(hwnd, WA_ACTIVE);
  auto ow = FindWindowPtr(old);
  return (ow && ow->tid == CurrentTid()) ? old : nullptr;
}

HWND GetActiveWindow(void) {
  Guard g(UserLock());
  auto w = FindWindowPtr(Input().active);
  return (w && w->tid == CurrentTid()) ? w->hwnd : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // Unlike SetActiveWindow, any thread's window is accepted.
  if (!CheckWindow(hwnd)) return FALSE;
  HWND top = TopLevelOf(hwnd);
  if (!top) return FALSE;
  ActivateWindow(top, WA_ACTIVE);
  return TRUE;
}

HWND GetForegroundWindow(void) {
  Guard g(UserLock());
  return FindWindowPtr(Input().foreground) ? Input().foreground : nullptr;
}

HWND SetCapture(HWND hwnd) {
  // Null is accepted and clears the capture. The previous capture is returned even when it belongs
  // to another thread.
  if (hwnd && !CheckWindow(hwnd)) return nullptr;
  HWND old;
  {
    Guard g(UserLock());
    old = Input().capture;
    Input().capture = hwnd;
  }
  // WM_CAPTURECHANGED goes to the old holder with the new one in lParam, only when the holder
  // actually changes.
  if (old && old != hwnd && IsWindow(old)) Notify(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture(void) {
  HWND old;
  {
    Guard g(UserLock());
    old = Input().capture;
    Input().capture = nullptr;
  }
  // Returns TRUE even when there was no capture.
  if (old && IsWindow(old)) Notify(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture(void) {
  Guard g(UserLock());
  auto w = FindWindowPtr(Input().capture);
  return (w && w->tid == CurrentTid()) ? w->hwnd : nullptr;
}

BOOL GetCursorPos(LPPOINT point) {
  // A null point fails.
  if (point == nullptr) return FALSE;
  Guard g(UserLock());
  *point = Input().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Moves through the injection path, so the position is clamped and WM_MOUSEMOVE reaches the
  // window under the cursor.
  InjectMouseMove(POINT{x, y});
  return TRUE;
}

// Only stores the handle (null included); nothing is redrawn.
HCURSOR SetCursor(HCURSOR cursor) {
  Guard g(UserLock());
  HCURSOR old = Input().cursor_handle;
  Input().cursor_handle = cursor;
  return old;
}

HCURSOR GetCursor(void) {
  Guard g(UserLock());
  return Input().cursor_handle;
}

int ShowCursor(BOOL show) {
  Guard g(UserLock());
  // The counter starts at 0 and the new value is returned: two FALSE calls give -2.
  return show ? ++Input().show_count : --Input().show_count;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return LoadShared(instance, name, false); }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadShared(instance, name, true); }

// Reports whether the handle is in the table and leaves the entry in place, so the shared handle
// returned by later loads stays the same.
BOOL DestroyCursor(HCURSOR cursor) { return Cursors().Get(standin::detail::HandleValue(cursor)) != nullptr; }

BOOL DestroyIcon(HICON icon) { return Cursors().Get(standin::detail::HandleValue(icon)) != nullptr; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool nonclient = (track->dwFlags & TME_NONCLIENT) != 0;
  // A query ORs the flags of every tracker and reports the window of the last one, whatever thread
  // owns it.
  if (track->dwFlags & TME_QUERY) {
    Guard g(UserLock());
    track->dwFlags = 0;
    track->hwndTrack = nullptr;
    for (auto& t : Input().trackers) {
      track->dwFlags |= TME_LEAVE | (t.nonclient ? TME_NONCLIENT : 0);
      track->hwndTrack = t.hwnd;
    }
    return TRUE;
  }
  // An invalid window fails via CheckWindow, which sets ERROR_INVALID_WINDOW_HANDLE.
  if (!CheckWindow(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    Guard g(UserLock());
    auto& t = Input().trackers;
    // Cancelling removes only the tracker for the requested area of the window.
    t.erase(std::remove_if(t.begin(), t.end(),
                           [&](auto& x) { return x.hwnd == track->hwndTrack && x.nonclient == nonclient; }),
            t.end());
    return TRUE;
  }
  // Requests without TME_LEAVE succeed and track nothing.
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  {
    Guard g(UserLock());
    auto& t = Input().trackers;
    // A tracker is added once per window and area.
    if (std::none_of(t.begin(), t.end(),
                     [&](auto& x) { return x.hwnd == track->hwndTrack && x.nonclient == nonclient; })) {
      t.push_back(InputState::Tracker{track->hwndTrack, nonclient});
    }
  }
  // Not over the window's area now: the leave message comes at once.
  CheckMouseLeave();
  return TRUE;
}

SHORT GetKeyState(int vk) {
  auto q = CurrentQueue();
  Guard g(UserLock());
  // Uses the calling thread's key state. A byte of 0x81 gives 0x8001, negative as a SHORT.
  BYTE k = q->key_state[static_cast<size_t>(vk & 0xFF)];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  Guard g(UserLock());
  BYTE k = Input().async_keys[static_cast<size_t>(vk & 0xFF)];
  // Only the down bit is reported; the toggle bit is ignored.
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(PBYTE state) {
  if (state == nullptr) return FALSE;
  auto q = CurrentQueue();
  Guard g(UserLock());
  // The caller's buffer must hold 256 bytes.
  std::memcpy(state, q->key_state.data(), 256);
  return TRUE;
}

SHORT VkKeyScanA(CHAR ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  // The high byte holds modifiers: 1 Shift, 2 Ctrl. 'a' gives 0x41, 'A' 0x141, and code 3 gives
  // 0x243 (Ctrl+C).
  if (c >= 'a' && c <= 'z') return static_cast<SHORT>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<SHORT>(0x100 | c);
  // Tab, CR and backspace are excluded here so that they fall through to their own keys in the
  // table.
  if (c >= 1 && c <= 26 && c != '\t' && c != '\r' && c != '\b') return static_cast<SHORT>(0x200 | (c - 1 + 'A'));
  for (auto& k : kKeys) {
    if (k.plain == ch) return k.vk;
    if (k.shifted == ch) return static_cast<SHORT>(0x100 | k.vk);
  }
  return -1;
}

UINT GetDoubleClickTime(void) { return 500; }

BOOL MessageBeep(UINT) { return TRUE; }

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  const UINT m = msg->message;
  // Key-ups return TRUE without posting; other messages return FALSE.
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP;
  int ch;
  {
    auto q = CurrentQueue();
    Guard g(UserLock());
    // Characters come from the thread's key state, not the async state.
    ch = CharOfKey(static_cast<UINT>(msg->wParam), q->key_state);
  }
  // The character is posted to the key message's window with its lParam unchanged; a key that
  // makes no character still returns TRUE.
  if (ch != 0) PostMessageA(msg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(ch), msg->lParam);
  return TRUE;
}

}  // extern "C"

namespace standin::win32 {

std::string CursorName(HCURSOR cursor) {
  auto c = standin::user::Cursors().Get(standin::detail::HandleValue(cursor));
  if (!c) return std::string();
  // The text after the first colon is the name part: "0:#123" gives "#123". An unknown handle
  // gives an empty string.
  return c->key.substr(c->key.find(':') + 1);
}

}  // namespace standin::win32

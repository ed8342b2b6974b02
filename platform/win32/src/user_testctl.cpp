// Test control of the window manager: reset, screen, injected input,
// pumping and inspection.

#include <cstdio>
#include <sstream>
#include <thread>

#include "standin/user32.h"
#include "user_internal.h"

namespace standin::win32 {

using namespace standin::user;

namespace {

// Left gives 0, Right gives 1, and every other button gives 2. These are the indexes
// InjectMouseButton takes.
int ButtonIndex(Mouse b) { return b == Mouse::Left ? 0 : b == Mouse::Right ? 1 : 2; }

// Dispatches one message if there is one; false when the queue had nothing
// (or only WM_QUIT, which stays).
bool PumpOne() {
  MSG m;
  if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) return false;
  if (m.message == WM_QUIT) {
    // Re-posting with the same exit code puts WM_QUIT back, so the test's own loop still sees it
    // and pumping stops here.
    PostQuitMessage(static_cast<int>(m.wParam));
    return false;
  }
  TranslateMessage(&m);
  DispatchMessageA(&m);
  return true;
}

// Writes one line per window, indented two spaces per level: handle, quoted class and text, screen
// rectangle, style bits, flags, owner and thread. It recurses depth-first in child order and is
// called with UserLock held by DumpWindowTree.
void DumpTree(std::ostringstream& out, HWND hwnd, int depth) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return;
  RECT r = ScreenWindowRect(*w);
  char line[160];
  std::snprintf(line, sizeof(line), "%08x ", detail::HandleValue(hwnd));
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << line << '"' << (w->cls ? w->cls->name : "") << "\" \""
      << w->text << "\" ";
  std::snprintf(line, sizeof(line), "(%d,%d)-(%d,%d) style=%08x ex=%08x", r.left, r.top, r.right, r.bottom, w->style,
                w->ex_style);
  out << line;
  if (!(w->style & WS_VISIBLE)) out << " hidden";
  if (w->style & WS_DISABLED) out << " disabled";
  if (w->style & WS_CHILD) out << " id=" << w->id;
  if (w->owner) {
    std::snprintf(line, sizeof(line), " owner=%08x", detail::HandleValue(w->owner));
    out << line;
  }
  out << " thread=" << w->tid << '\n';
  for (HWND k : w->children) DumpTree(out, k, depth + 1);
}

}  // namespace

void ResetUser() {
  // Windows go first, and without running any window procedure. Timers, hooks, the calling
  // thread's queue, input state, metrics and message box answers are then cleared.
  DestroyAllWindows();
  KillAllTimers();
  RemoveAllHooks();
  ClearCurrentQueue();
  ResetInput();
  ResetMetrics();
  ResetMessageBoxes();
}

void SetScreenSize(int width, int height) { SetScreenSizeInternal(width, height); }

void SetWorkArea(const RECT& area) { SetWorkAreaInternal(area); }

void SetSystemMetric(int index, int value) { SetMetricInternal(index, value); }

void MoveMouse(int x, int y) { InjectMouseMove(POINT{x, y}); }

void PressMouse(Mouse button) { InjectMouseButton(ButtonIndex(button), true); }

void ReleaseMouse(Mouse button) { InjectMouseButton(ButtonIndex(button), false); }

void ClickMouse(int x, int y, Mouse button) {
  POINT now;
  GetCursorPos(&now);
  // The move is injected only when the cursor is elsewhere, so a click in place adds no extra
  // move.
  if (now.x != x || now.y != y) MoveMouse(x, y);
  PressMouse(button);
  ReleaseMouse(button);
}

void RollMouseWheel(int delta) { InjectMouseWheel(delta); }

void PressKey(UINT vk) { InjectKey(vk, true); }

void ReleaseKey(UINT vk) { InjectKey(vk, false); }

void TapKey(UINT vk) {
  PressKey(vk);
  ReleaseKey(vk);
}

void TypeText(const std::string& text) {
  // Each byte is injected as a character; no key down or up events are produced.
  for (char c : text) InjectChar(static_cast<BYTE>(c));
}

// done is checked after every dispatched message and again once the queue is empty. With no
// messages and done false, a bound of 0 returns false after one look.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    while (PumpOne()) {
      if (done()) return true;
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Other threads may be what we wait for: look again shortly.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Stops at max_messages, at an empty queue, or at WM_QUIT, and returns how many messages were
// dispatched.
size_t PumpUntilIdle(size_t max_messages) {
  size_t n = 0;
  while (n < max_messages && PumpOne()) ++n;
  return n;
}

std::string DumpWindowTree() {
  std::ostringstream out;
  Guard g(UserLock());
  // The roots themselves are not listed. Top-level windows come first in z-order, then the
  // message-only windows.
  for (HWND root : {DesktopHwnd(), MessageRootHwnd()}) {
    auto r = FindWindowPtr(root);
    if (!r) continue;
    for (HWND h : r->children) DumpTree(out, h, 0);
  }
  return out.str();
}

size_t LiveWindowCount() { return standin::user::LiveWindowCount(); }

size_t LiveTimerCount() { return TimerCount(); }

std::vector<RichTextRun> RichEditRuns(HWND rich_edit) {
  std::vector<COLORREF> colors;
  auto runs = RichRuns(rich_edit, &colors);
  std::vector<RichTextRun> out;
  // Each run is paired with the color at the same index of the vector RichRuns fills.
  for (size_t i = 0; i < runs.size(); ++i) out.push_back(RichTextRun{runs[i].first, colors[i], runs[i].second});
  return out;
}

std::vector<TooltipTool> TooltipTools(HWND tooltip, bool* active) {
  std::vector<TooltipTool> out;
  for (auto& [id, text] : TooltipTexts(tooltip, active)) out.push_back(TooltipTool{id, text});
  return out;
}

}  // namespace standin::win32

#pragma once
// Test control of the window manager (namespace standin::win32). Production
// code never calls this.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "win32/user.h"

namespace standin::win32 {

// Destroys every window left over, without messages (no window procedure
// runs), unregisters the classes the system's code registered, kills every
// timer and hook, empties the calling thread's queue, forgets focus,
// capture, cursor and keys, restores the 1024 x 768 screen and the default
// metrics, and clears the message-box responder and its records. Dialog
// templates and registered messages stay.
void ResetUser();

// ---- Screen and metrics -----------------------------------------------------
// Also moves the work area to the screen minus a 30-pixel taskbar at the
// bottom, unless SetWorkArea chose one.
void SetScreenSize(int width, int height);
void SetWorkArea(const RECT& area);
void SetSystemMetric(int index, int value);

// ---- Injected input ---------------------------------------------------------
// Routed as Windows routes hardware input: to the capture window, else to the
// window under the cursor (WM_NCHITTEST first, then WM_SETCURSOR, click
// activation with WM_MOUSEACTIVATE, double clicks for CS_DBLCLKS classes),
// keys to the focus window (WM_SYSKEYxxx with Alt, or to the active window
// when nothing has the focus). The messages are queued on the window's
// thread: pump to deliver them.
enum class Mouse { Left, Right, Middle };
void MoveMouse(int x, int y);  // screen coordinates
void PressMouse(Mouse button);
void ReleaseMouse(Mouse button);
// Moves to (x, y), presses and releases.
void ClickMouse(int x, int y, Mouse button = Mouse::Left);
void RollMouseWheel(int delta);  // WHEEL_DELTA per notch
void PressKey(UINT vk);
void ReleaseKey(UINT vk);
void TapKey(UINT vk);
// WM_CHAR for every byte (GBK characters as two), to the focus window.
void TypeText(const std::string& text);

// ---- Pumping the calling thread's queue ------------------------------------------
// Translates and dispatches messages until done() holds or `bound` of real
// time passes; true when done() held. A WM_QUIT stays in the queue.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(10));
// Dispatches until nothing is left to retrieve now (due timers and paints
// included) or max_messages were dispatched; returns how many were.
size_t PumpUntilIdle(size_t max_messages = 100000);

// ---- Message boxes ------------------------------------------------------------
struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT flags;
};
// Answers every MessageBoxA after the queued answers are used up. Without a
// responder a box answers with its default button.
void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder);
// Answers for the next boxes, in order.
void QueueMessageBoxAnswers(std::vector<int> answers);
// Every box shown since the last reset, in order.
std::vector<MessageBoxCall> MessageBoxCalls();

// ---- Inspection -------------------------------------------------------------------
// One line per window, children indented under their parent, in z-order:
// handle, class, text, window rectangle in screen coordinates, state.
std::string DumpWindowTree();
size_t LiveWindowCount();
size_t LiveTimerCount();
// The name a cursor or icon was loaded with ("#32512" for IDC_ARROW), or "".
std::string CursorName(HCURSOR cursor);

struct RichTextRun {
  std::string text;
  COLORREF color;
  DWORD effects;  // CFE_xxx
};
// The text of a rich edit control in runs of equal format.
std::vector<RichTextRun> RichEditRuns(HWND rich_edit);

struct TooltipTool {
  UINT_PTR id;
  std::string text;
};
std::vector<TooltipTool> TooltipTools(HWND tooltip, bool* active = nullptr);

}  // namespace standin::win32

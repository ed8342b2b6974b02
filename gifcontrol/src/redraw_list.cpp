#include "redraw_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "atl/module.h"
#include "gif_image.h"

namespace glimmet {

namespace {

constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kRedrawPeriodMs = 200;

std::vector<CGifImage*> g_list;
HWND g_timer_window = nullptr;

LRESULT CALLBACK GifTimerWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER) {
    // A redraw may release controls (a container's paint or view change can
    // drop one): walk a snapshot, each control held until the walk is over.
    std::vector<CGifImage*> snapshot = g_list;
    for (CGifImage* control : snapshot) control->Hold();
    for (CGifImage* control : snapshot) control->Redraw();
    for (CGifImage* control : snapshot) control->Unhold();
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// A hidden window of a class of its own, named after the tick count and two
// random numbers; null when the class or the window cannot be made.
HWND MakeTimerWindow() {
  const DWORD tick = GetTickCount();
  std::srand(tick);
  const int first = std::rand();
  const int second = std::rand();
  char name[256];
  std::snprintf(name, sizeof(name),
                "CGifImageShowGifWnd-6B720386-3A24-4136-8957-F88C8D418013-{0x6b720386, 0x3a24, 0x4136, { 0x89, "
                "0x57, 0xf8, 0x8c, 0x8d, 0x41, 0x80, 0x13 } }%d%d%d",
                static_cast<int>(tick), second, first);
  HINSTANCE instance = atl::ThisModule() ? atl::ThisModule()->Instance() : nullptr;
  WNDCLASSA wc{};
  wc.style = 0;
  wc.lpfnWndProc = &GifTimerWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = "MainMenu";
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc)) return nullptr;
  return CreateWindowExA(0, name, name, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

}  // namespace

bool ListForRedraw(CGifImage* control) {
  if (g_timer_window && IsWindow(g_timer_window)) {
    g_list.push_back(control);
    return true;
  }
  HWND window = MakeTimerWindow();
  if (!window) return false;
  g_timer_window = window;
  g_list.push_back(control);
  SetTimer(window, kRedrawTimer, kRedrawPeriodMs, nullptr);
  return true;
}

void UnlistForRedraw(CGifImage* control) { std::erase(g_list, control); }

const std::vector<CGifImage*>& GifRedrawList() { return g_list; }

HWND TimerWindow() { return g_timer_window; }

}  // namespace glimmet

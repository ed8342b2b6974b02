// Painting: update areas, WM_PAINT, BeginPaint/EndPaint, and the placeholder
// device contexts used until the GDI part provides real ones.

#include <algorithm>

#include "standin/detail/window_dc.h"
#include "user_internal.h"

#define WEAK __attribute__((weak))

namespace standin::detail {

// The area is folded into the value, so a window's client and whole-window DCs differ; the clip is
// ignored.
WEAK HDC AcquireWindowDC(HWND hwnd, WindowDcArea area, const RECT* clip) {
  (void)clip;
  // Handle values are multiples of 4; the low bits mark a placeholder that
  // no handle table ever hands out.
  return MakeHandle<HDC>(HandleValue(hwnd) | (area == WindowDcArea::Client ? 1u : 2u));
}
WEAK void ReleaseWindowDC(HWND, HDC) {}
WEAK void OnWindowDestroyed(HWND) {}
// Reports the erase as done whenever a brush is given, without drawing anything.
WEAK BOOL EraseWindowBackground(HWND, HDC, HBRUSH brush) { return brush != nullptr; }
WEAK HFONT DialogFont(const char*, int) { return nullptr; }
WEAK HBRUSH ControlColorBrush(UINT, HDC, HWND) { return nullptr; }

}  // namespace standin::detail

namespace standin::user {

namespace {

// Clips to the client area in client coordinates, then widens any pending update to the bounding
// box of both. {0,0,10,10} then {50,50,60,60} leave {0,0,60,60} pending. An area outside the
// client adds nothing, not even the erase flag.
void AddUpdate(Window& w, const RECT& r, bool erase) {
  RECT client{0, 0, RectWidth(w.client), RectHeight(w.client)};
  RECT clipped;
  if (!IntersectRect(&clipped, &r, &client)) return;
  if (w.update_pending) {
    UnionRect(&w.update, &w.update, &clipped);
  } else {
    w.update = clipped;
    w.update_pending = true;
  }
  if (erase) w.erase_pending = true;
}

}  // namespace

// Updates are added under the lock, and each involved thread is woken once, after the lock is
// released. Descendants are compared in screen coordinates and receive the overlap in their own
// client coordinates. With no rect, each descendant gets its whole client area. The desktop takes
// no update.
void InvalidateInternal(HWND hwnd, const RECT* rect, bool erase, bool children) {
  std::vector<DWORD> tids;
  {
    Guard g(UserLock());
    auto w = FindWindowPtr(hwnd);
    if (!w || w->desktop) return;
    RECT r = rect ? *rect : RECT{0, 0, RectWidth(w->client), RectHeight(w->client)};
    AddUpdate(*w, r, erase);
    tids.push_back(w->tid);
    if (children) {
      POINT origin = ClientOrigin(*w);
      RECT screen_area = OffsetBy(r, origin.x, origin.y);
      for (HWND k : Descendants(hwnd)) {
        auto c = FindWindowPtr(k);
        if (!c) continue;
        RECT cs = ScreenClientRect(*c);
        RECT part;
        if (!IntersectRect(&part, &screen_area, &cs) && rect) continue;
        if (!rect) part = cs;
        AddUpdate(*c, OffsetBy(part, -cs.left, -cs.top), erase);
        if (std::find(tids.begin(), tids.end(), c->tid) == tids.end()) tids.push_back(c->tid);
      }
    }
  }
  for (DWORD t : tids) HintPaint(t);
}

// Returns the first window of the thread, in ThreadWindows order, that needs painting. It must
// have an update or internal paint pending, allow redraw, pass the filter, and be visible along
// with all its ancestors.
HWND FindWindowNeedingPaint(DWORD tid, HWND filter) {
  Guard g(UserLock());
  for (HWND h : ThreadWindows(tid)) {
    auto w = FindWindowPtr(h);
    if (!w || !(w->update_pending || w->internal_paint) || !w->redraw) continue;
    if (!FilterTakes(filter, h)) continue;
    if (!IsVisibleChain(*w)) continue;
    return h;
  }
  return nullptr;
}

}  // namespace standin::user

using namespace standin::user;

extern "C" {

// Top-level windows are copied under the lock and invalidated after it is released. Each one's
// children are included regardless of WS_CLIPCHILDREN.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (hwnd == nullptr) {
    // The whole screen: every top-level window.
    std::vector<HWND> tops;
    {
      Guard g(UserLock());
      tops = FindWindowPtr(DesktopHwnd())->children;
    }
    for (HWND h : tops) InvalidateInternal(h, nullptr, erase != FALSE, true);
    return TRUE;
  }
  auto w = CheckWindow(hwnd);
  if (!w) return FALSE;
  bool children;
  {
    Guard g(UserLock());
    // WS_CLIPCHILDREN leaves the children's own update areas untouched.
    children = !(w->style & WS_CLIPCHILDREN);
  }
  InvalidateInternal(hwnd, rect, erase != FALSE, children);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto w = CheckWindow(hwnd);
  if (!w) return FALSE;
  Guard g(UserLock());
  // A null rect validates everything, including the frame and internal paint.
  if (rect == nullptr) {
    w->update_pending = false;
    w->erase_pending = false;
    w->internal_paint = false;
    w->frame_pending = false;
    return TRUE;
  }
  // The update area is kept as a rectangle: validating part of it leaves the
  // rest, so only a rectangle that covers it all empties it.
  RECT covered;
  // With {0,0,100,50} pending, validating {0,0,100,20} leaves all of it pending, while
  // {0,0,200,200} clears it.
  if (w->update_pending && IntersectRect(&covered, rect, &w->update) && EqualRect(&covered, &w->update)) {
    w->update_pending = false;
    w->erase_pending = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  auto w = CheckWindow(hwnd);
  if (!w) return FALSE;
  bool pending;
  {
    Guard g(UserLock());
    pending = w->update_pending;
    if (rect) *rect = pending ? w->update : RECT{0, 0, 0, 0};
  }
  // Erasing runs only on the window's own thread. The flag is cleared before WM_ERASEBKGND is
  // sent, so a handler that calls this again does not erase twice.
  if (pending && erase && w->tid == CurrentTid()) {
    bool do_erase;
    {
      Guard g(UserLock());
      do_erase = w->erase_pending;
      w->erase_pending = false;
    }
    if (do_erase) {
      HDC dc = standin::detail::AcquireWindowDC(hwnd, standin::detail::WindowDcArea::Client, nullptr);
      Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      standin::detail::ReleaseWindowDC(hwnd, dc);
    }
  }
  return pending ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  // A null window means the desktop, and the desktop invalidates every top-level window instead of
  // itself.
  if (hwnd == nullptr) hwnd = DesktopHwnd();
  auto w = FindWindowPtr(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT area;
  const RECT* part = rect;
  // A region is reduced to its bounding box, since update areas are single rectangles. An explicit
  // rect takes precedence over the region.
  if (!part && region) {
    if (auto r = standin::detail::GetRegion(region)) {
      area = r->Box();
      part = &area;
    }
  }
  bool children;
  {
    Guard g(UserLock());
    // RDW_ALLCHILDREN forces children in; otherwise RDW_NOCHILDREN or WS_CLIPCHILDREN keeps them
    // out.
    children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  }
  if (flags & RDW_INVALIDATE) {
    if (w->desktop) {
      InvalidateRect(nullptr, nullptr, (flags & RDW_ERASE) != 0);
    } else {
      InvalidateInternal(hwnd, part, (flags & RDW_ERASE) != 0, children);
    }
    // Recorded so that the next BeginPaint sends WM_NCPAINT before painting.
    if (flags & RDW_FRAME) {
      Guard g(UserLock());
      w->frame_pending = true;
    }
  }
  if (flags & RDW_INTERNALPAINT) {
    {
      Guard g(UserLock());
      w->internal_paint = true;
    }
    HintPaint(w->tid);
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, part);
  // Paints at once, the window first and then each descendant. Each is painted only if it needs it
  // and belongs to this thread.
  if (flags & RDW_UPDATENOW) {
    UpdateWindow(hwnd);
    if (children) {
      for (HWND k : Descendants(hwnd)) UpdateWindow(k);
    }
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = CheckWindow(hwnd);
  if (!w) return FALSE;
  bool needs;
  {
    Guard g(UserLock());
    // WM_PAINT is sent directly, only from the owning thread and only to a visible window with
    // something pending. Otherwise nothing is sent and TRUE is still returned.
    needs = (w->update_pending || w->internal_paint) && IsVisibleChain(*w) && w->tid == CurrentTid();
  }
  if (needs) Send(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  auto w = CheckWindow(hwnd);
  if (!w || ps == nullptr) return nullptr;
  RECT update;
  bool erase, frame;
  {
    // The pending state is taken and cleared under the lock before any message goes out. An
    // invalidation made by the paint handlers therefore becomes a new update instead of being
    // lost.
    Guard g(UserLock());
    update = w->update_pending ? w->update : RECT{0, 0, 0, 0};
    erase = w->erase_pending;
    frame = w->frame_pending;
    w->update_pending = false;
    w->erase_pending = false;
    w->internal_paint = false;
    w->frame_pending = false;
  }
  if (frame) Send(hwnd, WM_NCPAINT, 1, 0);
  HDC dc = standin::detail::AcquireWindowDC(hwnd, standin::detail::WindowDcArea::Client, &update);
  BOOL erased = FALSE;
  if (erase) erased = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  // fErase tells the painter the background still needs erasing. It is set when an erase was
  // pending but WM_ERASEBKGND returned 0.
  ps->fErase = erase && !erased;
  ps->rcPaint = update;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps == nullptr) return FALSE;
  standin::detail::ReleaseWindowDC(hwnd, ps->hdc);
  return TRUE;
}

}  // extern "C"

// Window positions: SetWindowPos and friends, showing, enabling, z-order,
// coordinates and hit tests.

#include <algorithm>

#include "user_internal.h"

namespace standin::user {

namespace {

struct DeferList {
  std::vector<WINDOWPOS> items;
};

detail::HandleTable<DeferList>& DeferTable() {
  static auto* t = new detail::HandleTable<DeferList>();
  return *t;
}

// Moves hwnd within its siblings as SetWindowPos's insert-after asks.
void Reorder(Window& w, HWND after, bool owner_zorder) {
  // The sibling list runs from the top of the z-order (front) to the bottom (back). A window whose
  // parent record is missing, or that is not listed among its parent's children, is left where it
  // is.
  auto p = FindWindowPtr(w.parent);
  if (!p) return;
  auto& kids = p->children;
  auto pos = std::find(kids.begin(), kids.end(), w.hwnd);
  if (pos == kids.end()) return;
  // Only non-message-only children of the desktop have a topmost band. For any other window, the
  // insert-after choices below ignore and clear nothing of WS_EX_TOPMOST except through
  // HWND_NOTOPMOST.
  const bool top_level = p->desktop && !w.message_only;
  // HWND_NOTOPMOST on a window that is not topmost returns before the erase, so its place in the
  // list stays unchanged.
  if (after == HWND_NOTOPMOST && !(w.ex_style & WS_EX_TOPMOST)) return;
  kids.erase(pos);
  // band_top(true) is the front of the list. band_top(false) skips the leading run of topmost
  // windows and returns the first slot below them. For example, with kids [T1, T2, N1],
  // band_top(false) points at N1.
  auto band_top = [&](bool topmost) {
    auto it = kids.begin();
    if (!topmost) {
      while (it != kids.end()) {
        auto s = FindWindowPtr(*it);
        if (!s || !(s->ex_style & WS_EX_TOPMOST)) break;
        ++it;
      }
    }
    return it;
  };
  // HWND_TOPMOST always goes to the very front. The topmost flag is set only for top-level
  // windows.
  if (after == HWND_TOPMOST) {
    if (top_level) w.ex_style |= WS_EX_TOPMOST;
    kids.insert(kids.begin(), w.hwnd);
  } else if (after == HWND_NOTOPMOST) {
    w.ex_style &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    kids.insert(band_top(false), w.hwnd);
  } else if (after == HWND_TOP) {
    // For a top-level window, HWND_TOP keeps the band: a topmost window goes to the front, and a
    // non-topmost one goes just in front of the first non-topmost sibling. A child window simply
    // goes to the front.
    kids.insert(top_level ? band_top((w.ex_style & WS_EX_TOPMOST) != 0) : kids.begin(), w.hwnd);
  } else if (after == HWND_BOTTOM) {
    if (top_level) w.ex_style &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    kids.push_back(w.hwnd);
  } else {
    // A window handle as insert-after means "just behind that sibling". If it is not a sibling,
    // the window goes to the front instead.
    auto it = std::find(kids.begin(), kids.end(), after);
    kids.insert(it == kids.end() ? kids.begin() : it + 1, w.hwnd);
  }
  // Owned windows follow only when a top-level window is reordered and the caller did not ask for
  // SWP_NOOWNERZORDER.
  if (!top_level || !owner_zorder) return;
  // Owned windows stay above their owner, in their own order.
  std::vector<HWND> owned;
  for (HWND h : kids) {
    auto o = FindWindowPtr(h);
    if (o && o->owner == w.hwnd) owned.push_back(h);
  }
  // Walking the owned list backwards and inserting each window directly before w leaves them all
  // above w in their old relative order. For example, owned [A, B] gives B, w and then A, B, w.
  // Owned windows also take on w's topmost flag.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    auto o = FindWindowPtr(*it);
    kids.erase(std::find(kids.begin(), kids.end(), *it));
    if (w.ex_style & WS_EX_TOPMOST) o->ex_style |= WS_EX_TOPMOST;
    kids.insert(std::find(kids.begin(), kids.end(), w.hwnd), *it);
  }
}

// False when nothing has focus; otherwise true when the focus window is hwnd itself or lies inside
// it.
bool FocusWithin(HWND hwnd) {
  HWND f = Input().focus;
  return f != nullptr && (f == hwnd || IsDescendant(hwnd, f));
}

// The top-level window to activate when `leaving` stops being active: its
// owner when that is visible and enabled, else the topmost such window.
HWND NextActivation(HWND leaving) {
  // The owner is accepted only when its whole parent chain is visible and it is enabled. Otherwise
  // the desktop's children are scanned from the top of the z-order, skipping hidden, disabled,
  // minimized, tool and no-activate windows. The result is null when none qualifies.
  Guard g(UserLock());
  auto w = FindWindowPtr(leaving);
  if (w && w->owner) {
    auto o = FindWindowPtr(w->owner);
    if (o && IsVisibleChain(*o) && !(o->style & WS_DISABLED)) return o->hwnd;
  }
  auto d = FindWindowPtr(DesktopHwnd());
  for (HWND h : d->children) {
    auto c = FindWindowPtr(h);
    if (!c || h == leaving || !(c->style & WS_VISIBLE) || (c->style & (WS_DISABLED | WS_MINIMIZE))) continue;
    if (c->ex_style & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) continue;
    // Only windows of leaving's thread are candidates. When leaving is no longer a window, any
    // thread's window may be chosen.
    if (w && c->tid != w->tid) continue;
    return h;
  }
  return nullptr;
}

// A point in hwnd's window coordinates lies in its region (or it has none).
bool InRegion(const Window& w, POINT screen) {
  // The region is held relative to the window's own top-left corner, so the screen point is
  // shifted by the window rectangle's origin first.
  if (!w.region) return true;
  RECT r = ScreenWindowRect(w);
  return w.region->Contains(screen.x - r.left, screen.y - r.top);
}

// The topmost visible child of parent whose window (and region) contains pt.
HWND ChildAt(HWND parent, POINT pt, const std::vector<HWND>& excluded) {
  Guard g(UserLock());
  auto p = FindWindowPtr(parent);
  if (!p) return nullptr;
  // Children are in z-order, front first, so the first match is the topmost window at pt.
  for (HWND h : p->children) {
    if (std::find(excluded.begin(), excluded.end(), h) != excluded.end()) continue;
    auto c = FindWindowPtr(h);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    // WS_EX_TRANSPARENT lets the point fall through only for child windows; a transparent
    // top-level window still counts.
    if ((c->ex_style & WS_EX_TRANSPARENT) && (c->style & WS_CHILD)) continue;
    if (!RectContains(ScreenWindowRect(*c), pt) || !InRegion(*c, pt)) continue;
    return h;
  }
  return nullptr;
}

// The deepest visible window at pt (screen), as mouse input is routed:
// passing over windows that answer WM_NCHITTEST with HTTRANSPARENT, and from
// a disabled child to its parent. With same_thread_only (WindowFromPoint),
// only windows of the calling thread are asked for their hit-test code.
HWND HitTestPoint(POINT pt, bool same_thread_only, int* hit) {
  std::vector<HWND> excluded;
  // Each round either returns or excludes one window that answered HTTRANSPARENT. After 64 such
  // answers the search gives up with null.
  for (int guard = 0; guard < 64; ++guard) {
    HWND found = ChildAt(DesktopHwnd(), pt, excluded);
    if (!found) return nullptr;
    // The search descends only while pt lies in the current window's client area. A disabled child
    // stops the descent, so its parent becomes the target.
    for (;;) {
      auto w = FindWindowPtr(found);
      if (!w || !RectContains(ScreenClientRect(*w), pt)) break;
      HWND c = ChildAt(found, pt, excluded);
      if (!c) break;
      auto cw = FindWindowPtr(c);
      if (!cw || (cw->style & WS_DISABLED)) break;
      found = c;
    }
    auto w = FindWindowPtr(found);
    if (!w) return nullptr;
    // Another thread's window is returned without being asked for its hit-test code, and *hit is
    // left untouched.
    if (same_thread_only && w->tid != CurrentTid()) return found;
    LRESULT h = Send(found, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    if (h == HTTRANSPARENT) {
      // The transparent window is skipped, and the search restarts from the desktop so the window
      // beneath it is found.
      excluded.push_back(found);
      continue;
    }
    if (hit) *hit = static_cast<int>(h);
    return found;
  }
  return nullptr;
}

}  // namespace

// Returns frame thicknesses as insets: left, right and bottom hold the frame, and top adds the
// caption height. A thick frame takes precedence over a dialog frame, which takes precedence over
// a plain border; the edge styles add on top. For example, with a thick frame of 4, a client edge
// of 2 and a caption of 19, the result is {6, 25, 6, 6}.
RECT FrameInsets(DWORD style, DWORD ex_style) {
  int bx = 0, by = 0;
  if (style & WS_THICKFRAME) {
    bx = Metric(SM_CXFRAME);
    by = Metric(SM_CYFRAME);
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    bx = Metric(SM_CXDLGFRAME);
    by = Metric(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    bx = Metric(SM_CXBORDER);
    by = Metric(SM_CYBORDER);
  }
  if (ex_style & WS_EX_CLIENTEDGE) {
    bx += Metric(SM_CXEDGE);
    by += Metric(SM_CYEDGE);
  }
  if (ex_style & WS_EX_STATICEDGE) {
    bx += Metric(SM_CXBORDER);
    by += Metric(SM_CYBORDER);
  }
  int caption = 0;
  // WS_CAPTION is the two bits WS_BORDER and WS_DLGFRAME, so a caption is counted only when both
  // are set.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    caption = (ex_style & WS_EX_TOOLWINDOW) ? Metric(SM_CYSMCAPTION) : Metric(SM_CYCAPTION);
  }
  return RECT{bx, by + caption, bx, by};
}

// Moves the window to the top of its band under the lock, without WM_WINDOWPOS* messages,
// activation or repaint.
void RaiseQuietly(HWND hwnd) {
  Guard g(UserLock());
  if (auto w = FindWindowPtr(hwnd)) Reorder(*w, HWND_TOP, true);
}

BOOL SetWindowPosInternal(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto w = CheckWindow(hwnd);
  // The desktop cannot be positioned.
  if (!w || w->desktop) return FALSE;
  WINDOWPOS wp{};
  bool was_visible;
  RECT old_rect, old_client;
  {
    Guard g(UserLock());
    was_visible = (w->style & WS_VISIBLE) != 0;
    old_rect = w->rect;
    old_client = w->client;
  }
  // A show request on a visible window and a hide request on a hidden one are dropped, so each
  // visibility flag that remains means a real change. The hiding and painting steps below rely on
  // this.
  if (was_visible) flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
  if (!was_visible) flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
  wp.hwnd = hwnd;
  wp.hwndInsertAfter = after;
  // SWP_NOMOVE and SWP_NOSIZE are filled in from the current rectangle, so the WINDOWPOS always
  // carries a full position. Negative sizes clamp to 0.
  wp.x = (flags & SWP_NOMOVE) ? old_rect.left : x;
  wp.y = (flags & SWP_NOMOVE) ? old_rect.top : y;
  wp.cx = (flags & SWP_NOSIZE) ? RectWidth(old_rect) : std::max(cx, 0);
  wp.cy = (flags & SWP_NOSIZE) ? RectHeight(old_rect) : std::max(cy, 0);
  // Any SWP_NOCLIENTSIZE or SWP_NOCLIENTMOVE from the caller is discarded; both are worked out
  // below from the real client change.
  wp.flags = flags & ~static_cast<UINT>(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
  if (!(flags & SWP_NOSENDCHANGING)) {
    // The handler may edit wp or destroy the window. Every later step uses wp as the handler left
    // it.
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!IsWindow(hwnd)) return FALSE;
  }
  // Sizes are clamped again because the WM_WINDOWPOSCHANGING handler may have written negative
  // values.
  RECT new_rect{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
  const bool sized = RectWidth(new_rect) != RectWidth(old_rect) || RectHeight(new_rect) != RectHeight(old_rect);
  const bool moved = new_rect.left != old_rect.left || new_rect.top != old_rect.top;
  // By default the client area keeps its place within the frame. For example, moving from (10,10)
  // to (30,15) shifts the client rectangle by (20,5).
  RECT new_client = OffsetBy(old_client, new_rect.left - old_rect.left, new_rect.top - old_rect.top);
  // The frame is recalculated only on a size change or SWP_FRAMECHANGED. rgrc[0] goes in as the
  // new window rectangle and comes back as the new client rectangle.
  if (sized || (wp.flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = new_rect;
    p.rgrc[1] = old_rect;
    p.rgrc[2] = old_client;
    p.lppos = &wp;
    Send(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    if (!IsWindow(hwnd)) return FALSE;
    new_client = p.rgrc[0];
    // An inverted client rectangle from the handler collapses to zero width or height.
    if (new_client.right < new_client.left) new_client.right = new_client.left;
    if (new_client.bottom < new_client.top) new_client.bottom = new_client.top;
  }
  if (RectWidth(new_client) == RectWidth(old_client) && RectHeight(new_client) == RectHeight(old_client))
    wp.flags |= SWP_NOCLIENTSIZE;
  if (new_client.left == old_client.left && new_client.top == old_client.top) wp.flags |= SWP_NOCLIENTMOVE;

  bool now_visible = was_visible;
  bool hidden = false;
  {
    Guard g(UserLock());
    w->rect = new_rect;
    w->client = new_client;
    // Reordering uses wp.hwndInsertAfter, which the WM_WINDOWPOSCHANGING handler may have changed.
    if (!(wp.flags & SWP_NOZORDER)) Reorder(*w, wp.hwndInsertAfter, !(wp.flags & SWP_NOOWNERZORDER));
    if (wp.flags & SWP_SHOWWINDOW) {
      w->style |= WS_VISIBLE;
      now_visible = true;
    }
    if (wp.flags & SWP_HIDEWINDOW) {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      now_visible = false;
      hidden = true;
    }
  }
  // Hiding the active window hands activation to NextActivation's pick. Focus held inside a window
  // that is not active is cleared, but only from the window's own thread.
  if (hidden) {
    HWND next = nullptr;
    bool was_active, lose_focus;
    {
      Guard g(UserLock());
      was_active = Input().active == hwnd;
      lose_focus = FocusWithin(hwnd) && !was_active;
      if (was_active) next = NextActivation(hwnd);
    }
    if (lose_focus && w->tid == CurrentTid()) SetFocus(nullptr);
    if (was_active) ActivateWindow(next, WA_ACTIVE);
    // Its parent's area where it stood shows again.
    auto p = FindWindowPtr(w->parent);
    // The area the window covered is invalidated in its parent, except when the parent is the
    // desktop.
    if (p && !p->desktop) InvalidateInternal(w->parent, &old_rect, true, false);
  }
  // frame_pending marks the non-client area as owed a WM_NCPAINT. It is cleared here only when
  // SWP_FRAMECHANGED lets WM_NCPAINT be sent right away on the owning thread.
  if (now_visible && !(wp.flags & SWP_NOREDRAW) &&
      (sized || moved || (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)))) {
    {
      Guard g(UserLock());
      w->frame_pending = true;
    }
    InvalidateInternal(hwnd, nullptr, true, true);
    if ((wp.flags & SWP_FRAMECHANGED) && IsWindowVisible(hwnd) && w->tid == CurrentTid()) {
      Send(hwnd, WM_NCPAINT, 1, 0);
      Guard g(UserLock());
      w->frame_pending = false;
    }
  }
  // Activation happens only for a visible, enabled, non-minimized top-level window of the calling
  // thread that is not already active.
  if (!(wp.flags & SWP_NOACTIVATE) && now_visible) {
    bool activate = false;
    {
      Guard g(UserLock());
      activate = IsTopLevel(*w) && !w->message_only && !(w->style & (WS_DISABLED | WS_MINIMIZE)) &&
                 !(w->ex_style & WS_EX_NOACTIVATE) && Input().active != hwnd && w->tid == CurrentTid();
    }
    if (activate) ActivateWindow(hwnd, WA_ACTIVE);
  }
  // WM_WINDOWPOSCHANGED is sent even with SWP_NOSENDCHANGING and carries the computed client
  // flags. TRUE is returned even if a handler destroyed the window after WM_NCCALCSIZE.
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

}  // namespace standin::user

using namespace standin::user;

extern "C" {

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  return SetWindowPosInternal(hwnd, insert_after, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // With SWP_NOZORDER the null insert-after is never used.
  return SetWindowPosInternal(hwnd, nullptr, x, y, width, height,
                              SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  // Activation is not suppressed, so a top-level window of the calling thread is also activated.
  return SetWindowPosInternal(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The return value is the previous visibility, not success.
BOOL ShowWindow(HWND hwnd, int cmd) {
  auto w = CheckWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  bool was_visible, minimized, maximized, top_level;
  {
    Guard g(UserLock());
    was_visible = (w->style & WS_VISIBLE) != 0;
    minimized = (w->style & WS_MINIMIZE) != 0;
    maximized = (w->style & WS_MAXIMIZE) != 0;
    top_level = IsTopLevel(*w);
  }
  UINT swp = SWP_NOZORDER;
  bool show = true;
  bool activate = true;
  // change describes the minimize/maximize transition. Keep alters only visibility and activation,
  // so position and size are left alone.
  enum { Keep, Minimize, Maximize, Restore } change = Keep;
  switch (cmd) {
    case SW_HIDE:
      // Hiding a window that is already hidden returns FALSE and sends nothing.
      if (!was_visible) return FALSE;
      show = false;
      activate = false;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      // Every minimize command leaves activation alone here; activation moves on afterwards if the
      // window was active.
      change = minimized ? Keep : Minimize;
      activate = false;
      break;
    case SW_SHOWMAXIMIZED:
      change = maximized ? Keep : Maximize;
      break;
    case SW_SHOWNOACTIVATE:
      activate = false;
      change = (minimized || maximized) ? Restore : Keep;
      break;
    case SW_SHOWNA:
      activate = false;
      break;
    case SW_SHOW:
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      change = (minimized || maximized) ? Restore : Keep;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  // WM_SHOWWINDOW goes out only when visibility actually changes. Its handler may destroy the
  // window, in which case the old visibility is returned without further work.
  if (show != was_visible) Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!IsWindow(hwnd)) return was_visible;

  int x = 0, y = 0, cx = 0, cy = 0;
  if (change != Keep) {
    Guard g(UserLock());
    // The restored rectangle is saved only while the window is restored, so going from minimized
    // to maximized keeps the old normal rectangle.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal_rect = w->rect;
    RECT r = w->normal_rect;
    if (change == Minimize) {
      w->style = (w->style | WS_MINIMIZE) & ~static_cast<DWORD>(WS_MAXIMIZE);
      // A minimized top-level window is parked at -32000,-32000; a minimized child sits at its
      // parent's client origin.
      if (top_level) {
        r = RECT{-32000, -32000, -32000 + Metric(SM_CXMINIMIZED), -32000 + Metric(SM_CYMINIMIZED)};
      } else {
        r = RECT{0, 0, Metric(SM_CXMINIMIZED), Metric(SM_CYMINIMIZED)};
      }
    } else if (change == Maximize) {
      w->style = (w->style | WS_MAXIMIZE) & ~static_cast<DWORD>(WS_MINIMIZE);
      RECT area;
      if (top_level) {
        area = WorkArea();
      } else {
        auto p = FindWindowPtr(w->parent);
        // A child window maximizes to fill its parent's client area.
        area = RECT{0, 0, RectWidth(p->client), RectHeight(p->client)};
      }
      RECT ins = FrameInsets(w->style, w->ex_style);
      // The bottom inset is the frame alone, without the caption, so the borders fall outside the
      // area on all four sides. For example, area {0,0,1920,1040} with a frame of 8 gives
      // {-8,-8,1928,1048}.
      int bx = ins.left, by = ins.bottom;
      r = RECT{area.left - bx, area.top - by, area.right + bx, area.bottom + by};
    } else {
      w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
    }
    x = r.left;
    y = r.top;
    cx = RectWidth(r);
    cy = RectHeight(r);
    // SWP_FRAMECHANGED forces WM_NCCALCSIZE even when the size stays the same, such as when
    // restoring to an unchanged rectangle.
    swp |= SWP_FRAMECHANGED;
  } else {
    swp |= SWP_NOMOVE | SWP_NOSIZE;
  }
  if (show && !was_visible) swp |= SWP_SHOWWINDOW;
  if (!show) swp |= SWP_HIDEWINDOW;
  // Child windows are never activated by ShowWindow.
  if (!activate || !top_level) swp |= SWP_NOACTIVATE;
  SetWindowPosInternal(hwnd, nullptr, x, y, cx, cy, swp);
  // Once an active window is minimized, activation passes to NextActivation's pick.
  if (change == Minimize) {
    HWND next = nullptr;
    bool was_active;
    {
      Guard g(UserLock());
      was_active = Input().active == hwnd;
      if (was_active) next = NextActivation(hwnd);
    }
    if (was_active) ActivateWindow(next, WA_ACTIVE);
  }
  return was_visible;
}

// The return value is the previous disabled state.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = CheckWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  bool was_disabled;
  {
    Guard g(UserLock());
    was_disabled = (w->style & WS_DISABLED) != 0;
  }
  if (enable && was_disabled) {
    {
      Guard g(UserLock());
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    }
    Send(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    // WM_CANCELMODE arrives while the window is still enabled. Focus and capture inside it are
    // released only from the window's own thread.
    Send(hwnd, WM_CANCELMODE, 0, 0);
    bool lose_focus, lose_capture;
    {
      Guard g(UserLock());
      w->style |= WS_DISABLED;
      lose_focus = FocusWithin(hwnd);
      lose_capture = Input().capture == hwnd;
    }
    if (lose_focus && w->tid == CurrentTid()) SetFocus(nullptr);
    if (lose_capture && w->tid == CurrentTid()) ReleaseCapture();
    Send(hwnd, WM_ENABLE, FALSE, 0);
  }
  // The window is repainted only when its state really changed, that is, when enabling a disabled
  // window or disabling an enabled one.
  if ((enable != FALSE) == was_disabled) InvalidateInternal(hwnd, nullptr, true, false);
  return was_disabled ? TRUE : FALSE;
}

// count is only checked for sign; it reserves nothing.
HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint32_t v = DeferTable().Insert(std::make_shared<DeferList>());
  return standin::detail::MakeHandle<HDWP>(v);
}

HDWP DeferWindowPos(HDWP dwp, HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  auto list = DeferTable().Get(standin::detail::HandleValue(dwp));
  // An unknown handle or a bad window returns null. Positions are stored exactly as given and
  // validated only when applied.
  if (!list || !CheckWindow(hwnd)) return nullptr;
  Guard g(UserLock());
  list->items.push_back(WINDOWPOS{hwnd, insert_after, x, y, cx, cy, flags});
  return dwp;
}

BOOL EndDeferWindowPos(HDWP dwp) {
  // Removing the handle makes a second EndDeferWindowPos fail. The entries are copied under the
  // lock and applied without it, in the order they were deferred. Failures of single entries are
  // ignored.
  auto list = DeferTable().Remove(standin::detail::HandleValue(dwp));
  if (!list) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::vector<WINDOWPOS> items;
  {
    Guard g(UserLock());
    items = list->items;
  }
  for (auto& p : items) SetWindowPosInternal(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags);
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  auto w = CheckWindow(hwnd);
  if (!w || placement == nullptr) return FALSE;
  Guard g(UserLock());
  placement->flags = 0;
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  // Minimized and maximized positions are always reported as -1,-1.
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  // While minimized or maximized, the saved normal rectangle is reported instead of the current
  // one.
  placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal_rect : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  auto w = CheckWindow(hwnd);
  if (!w || placement == nullptr) return FALSE;
  bool special;
  {
    Guard g(UserLock());
    special = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    // The normal rectangle is always stored. The window moves to it right away only when it is
    // currently restored; otherwise a later restore in ShowWindow uses it.
    w->normal_rect = placement->rcNormalPosition;
  }
  if (!special) {
    const RECT& r = placement->rcNormalPosition;
    SetWindowPosInternal(hwnd, nullptr, r.left, r.top, RectWidth(r), RectHeight(r), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // showCmd goes through ShowWindow's checks, so an unknown value sets ERROR_INVALID_PARAMETER,
  // yet TRUE is still returned.
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  auto w = CheckWindow(hwnd);
  if (!w || rect == nullptr) return FALSE;
  *rect = ScreenWindowRect(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = CheckWindow(hwnd);
  if (!w || rect == nullptr) return FALSE;
  Guard g(UserLock());
  *rect = RECT{0, 0, RectWidth(w->client), RectHeight(w->client)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  auto w = CheckWindow(hwnd);
  if (!w || point == nullptr) return FALSE;
  POINT o = ClientOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  auto w = CheckWindow(hwnd);
  if (!w || point == nullptr) return FALSE;
  POINT o = ClientOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// A null from or to stands for screen coordinates, whose origin is 0,0.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) {
    auto w = CheckWindow(from);
    if (!w) return 0;
    a = ClientOrigin(*w);
  }
  if (to) {
    auto w = CheckWindow(to);
    if (!w) return 0;
    b = ClientOrigin(*w);
  }
  // The return value packs dx in the low word and dy in the high word, each truncated to 16 bits.
  // For example, mapping from origin (100,50) to (20,10) gives dx 80 and dy 40. SetLastError(0)
  // lets a caller tell a zero offset from failure.
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(static_cast<short>(dx)), static_cast<WORD>(static_cast<short>(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) {
  if (rect == nullptr) return FALSE;
  RECT ins = FrameInsets(style, ex_style);
  rect->left -= ins.left;
  rect->top -= ins.top;
  rect->right += ins.right;
  rect->bottom += ins.bottom;
  // A menu row adds its height above the caption.
  if (menu) rect->top -= Metric(SM_CYMENU);
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Only the calling thread's windows are asked WM_NCHITTEST, and no hit code is returned.
HWND WindowFromPoint(POINT point) { return HitTestPoint(point, true, nullptr); }

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  auto p = CheckWindow(parent);
  if (!p) return nullptr;
  Guard g(UserLock());
  // point is in parent's client coordinates. Outside the client area the result is null; inside
  // it, with no matching child, it is parent itself.
  if (!RectContains(RECT{0, 0, RectWidth(p->client), RectHeight(p->client)}, point)) return nullptr;
  POINT screen{point.x, point.y};
  POINT o = ClientOrigin(*p);
  screen.x += o.x;
  screen.y += o.y;
  // Only direct children are tested, front first, and the CWP flags decide which of them are
  // skipped.
  for (HWND h : p->children) {
    auto c = FindWindowPtr(h);
    if (!c) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->ex_style & WS_EX_TRANSPARENT)) continue;
    if (RectContains(ScreenWindowRect(*c), screen) && InRegion(*c, screen)) return h;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

}  // extern "C"

namespace standin::user {

// Unlike WindowFromPoint, every thread's windows are asked for their hit-test code, and that code
// is reported through hit.
HWND MouseTargetAt(POINT pt, int* hit) { return HitTestPoint(pt, false, hit); }

}  // namespace standin::user

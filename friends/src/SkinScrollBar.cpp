/*
 * Replaces a window's standard scroll bars with skinned ones by subclassing its window procedure.
 * AttachSkinScrollBar stores a SkinScrollBarState under a window property and installs
 * SkinScrollBarProc; every message looks that state up again. DetachSkinScrollBar, called from
 * WM_NCDESTROY at the latest, puts the old procedure back and frees the state. Room for the bars
 * and their drawing are taken away from the previous procedure by hiding the scroll styles from
 * it. Hit testing, hot and pressed parts, auto-repeat timers and thumb dragging are handled here
 * and reported to the window as WM_VSCROLL or WM_HSCROLL. Geometry comes from SkinScrollBarRules,
 * pixels from SkinScrollBarPaint.
 */
#include "Palnest/SkinScrollBar.h"

#include <cctype>
#include <new>

#include "SkinScrollBarPaint.h"
#include "SkinScrollBarRules.h"

using namespace skinsb;

namespace {

// These are exactly the styles that WithoutScrollStyles strips and then restores.
constexpr DWORD kScrollStyles = WS_HSCROLL | WS_VSCROLL;

// Returns null when no skin is attached; SkinScrollBarProc then passes the message to
// DefWindowProc.
SkinScrollBarState* StateOf(HWND hWnd) { return static_cast<SkinScrollBarState*>(::GetPropA(hWnd, kProperty)); }

LRESULT CallPrevious(SkinScrollBarState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcA(s->pfnOldProc, s->hWnd, msg, wParam, lParam);
}

SCROLLINFO& InfoOf(SkinScrollBarState* s, int bar) { return bar == kVertical ? s->Vert : s->Horz; }

// The window's scroll information, read again: the window changes its
// range and position without telling the skin.
void ReadInfo(SkinScrollBarState* s) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(s->hWnd, GWL_STYLE));
  for (int bar : {kHorizontal, kVertical}) {
    SCROLLINFO& info = InfoOf(s, bar);
    const int track = info.nTrackPos;
    // The info is cleared first, so a bar whose style is off reads as an empty range and gets no
    // thumb.
    info = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    if (style & (bar == kVertical ? WS_VSCROLL : WS_HSCROLL)) ::GetScrollInfo(s->hWnd, bar == kVertical ? SB_VERT : SB_HORZ, &info);
    // GetScrollInfo reports the window's own track position. While this bar's thumb is being
    // dragged, the skin's value is kept instead.
    if (s->fPressed && s->nPressedPart == kThumb && s->nPressedBar == bar) info.nTrackPos = track;
  }
}

Frame FrameOf(const SkinScrollBarState* s) {
  Frame f;
  RECT client{};
  ::GetClientRect(s->hWnd, &client);
  POINT origin{0, 0};
  ::ClientToScreen(s->hWnd, &origin);
  // GetClientRect always returns left and top as 0, so right and bottom are the width and height
  // added to the screen origin.
  f.client = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(s->hWnd, GWL_STYLE));
  f.horizontal = (style & WS_HSCROLL) != 0;
  f.vertical = (style & WS_VSCROLL) != 0;
  f.leftScrollBar = s->fLeftScrollBar;
  f.cxVScroll = ::GetSystemMetrics(SM_CXVSCROLL);
  f.cyHScroll = ::GetSystemMetrics(SM_CYHSCROLL);
  f.cyVArrow = ::GetSystemMetrics(SM_CYVSCROLL);
  f.cxHArrow = ::GetSystemMetrics(SM_CXHSCROLL);
  return f;
}

// The bar's geometry; a thumb being dragged stands at its tracked position.
BarGeometry GeometryOf(SkinScrollBarState* s, int bar) {
  SCROLLINFO info = InfoOf(s, bar);
  // While this bar's thumb is dragged, it is placed at the dragged position instead of the
  // window's current one.
  if (s->fPressed && s->nPressedPart == kThumb && s->nPressedBar == bar) info.nPos = s->nTrackPos;
  const Frame f = FrameOf(s);
  return bar == kVertical ? VerticalBar(f, info) : HorizontalBar(f, info);
}

// Class names compare without case.
bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  // The strings are equal only when both ended together, so a prefix such as "RichEdit" does not
  // match "RichEdit20A".
  return *a == *b;
}

int Along(int bar, POINT pt) { return bar == kVertical ? pt.y : pt.x; }

// Casting through short keeps coordinates negative on monitors left of or above the primary one.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

// The right and bottom edges are exclusive, as with Windows rectangles.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// ---- Drawing ----------------------------------------------------------------------------------

void DrawPart(SkinScrollBarState* s, int bar, int part) {
  // Page parts are plain track and kNoPart is nothing at all, so only the arrows and the thumb are
  // redrawn on their own.
  if (part == kNoPart || part == kPageUp || part == kPageDown) return;
  Painter painter(s->hWnd, s->hBitmap);
  const BarGeometry g = GeometryOf(s, bar);
  const int look = LookOf(part, bar, s->fPressed, s->nHotPart, s->nHotBar);
  if (part == kThumb) {
    painter.Thumb(g, bar, look);
  } else {
    painter.Arrow(g, bar, part, look);
  }
}

void DrawThumb(SkinScrollBarState* s, int bar) { DrawPart(s, bar, kThumb); }

void DrawBar(Painter& painter, SkinScrollBarState* s, int bar) {
  const BarGeometry g = GeometryOf(s, bar);
  // A bar whose style is off has an empty rectangle and is skipped entirely.
  if (!g.Present()) return;
  painter.Track(bar == kVertical ? RECT{g.rect.left, g.trackStart, g.rect.right, g.trackEnd}
                                 : RECT{g.trackStart, g.rect.top, g.trackEnd, g.rect.bottom},
                bar);
  for (int part : {kLineUp, kLineDown}) painter.Arrow(g, bar, part, LookOf(part, bar, s->fPressed, s->nHotPart, s->nHotBar));
  // Painter::Thumb also repaints the track around the thumb, over the plain track drawn above.
  if (g.HasThumb()) painter.Thumb(g, bar, LookOf(kThumb, bar, s->fPressed, s->nHotPart, s->nHotBar));
}

void DrawAll(SkinScrollBarState* s) {
  Painter painter(s->hWnd, s->hBitmap);
  if (!painter.Ready()) return;
  // The corner box is drawn first; it stays empty when only one bar is shown.
  painter.SizeBox(SizeBox(FrameOf(s)));
  DrawBar(painter, s, kVertical);
  DrawBar(painter, s, kHorizontal);
}

// Makes (part, bar) the hot part and draws the old and the new one in their
// looks.
void SetHot(SkinScrollBarState* s, int part, int bar) {
  // Repeated mouse moves over the same part cause no redraw.
  if (part == s->nHotPart && bar == s->nHotBar) return;
  const int oldPart = s->nHotPart, oldBar = s->nHotBar;
  s->nHotPart = part;
  s->nHotBar = bar;
  // The old part is redrawn first, now in its plain look, then the new one in its hot look.
  DrawPart(s, oldBar, oldPart);
  DrawPart(s, bar, part);
}

// Runs the previous procedure with the scroll styles taken off, so that it
// leaves the bars' room and drawing to the skin.
template <class F>
LRESULT WithoutScrollStyles(SkinScrollBarState* s, F call) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(s->hWnd, GWL_STYLE));
  if (!(style & kScrollStyles)) return call();
  // The flag makes OnStyleChanged ignore the two style changes made around the call.
  s->fPreventStyleChange = true;
  ::SetWindowLongA(s->hWnd, GWL_STYLE, static_cast<LONG>(style & ~kScrollStyles));
  const LRESULT result = call();
  ::SetWindowLongA(s->hWnd, GWL_STYLE, static_cast<LONG>(style));
  s->fPreventStyleChange = false;
  return result;
}

// lParam 0 marks the message as coming from the window's own bars rather than from a scroll-bar
// control.
void SendScroll(SkinScrollBarState* s, int bar, int code, int position = 0) {
  ::SendMessageA(s->hWnd, bar == kVertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position), 0);
}

void RecomputeFrame(HWND hWnd) {
  ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---- Message handlers -------------------------------------------------------------------------

LRESULT OnStyleChanged(SkinScrollBarState* s, WPARAM wParam, LPARAM lParam) {
  // Style changes made by WithoutScrollStyles return here without calling the previous procedure.
  if (s->fPreventStyleChange) return 0;
  const auto* change = reinterpret_cast<const STYLESTRUCT*>(lParam);
  if (static_cast<int>(wParam) == GWL_EXSTYLE && change != nullptr) {
    const bool left = (change->styleNew & WS_EX_LEFTSCROLLBAR) != 0;
    if (left != s->fLeftScrollBar) {
      s->fLeftScrollBar = left;
      // When the vertical bar changes sides, its room must move from one edge to the other.
      RecomputeFrame(s->hWnd);
    }
  }
  return CallPrevious(s, WM_STYLECHANGED, wParam, lParam);
}

LRESULT OnNcCalcSize(SkinScrollBarState* s, WPARAM wParam, LPARAM lParam) {
  // The style is read beforehand; the previous procedure sees it without the scroll bits and so
  // leaves the whole area as client.
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(s->hWnd, GWL_STYLE));
  const LRESULT result = WithoutScrollStyles(s, [&] { return CallPrevious(s, WM_NCCALCSIZE, wParam, lParam); });
  // When wParam is true, lParam points to NCCALCSIZE_PARAMS, whose first rectangle becomes the
  // client area; otherwise lParam points to a single rectangle.
  RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
  if (r == nullptr) return result;
  const int cy = ::GetSystemMetrics(SM_CYHSCROLL), cx = ::GetSystemMetrics(SM_CXVSCROLL);
  // A bar's room is taken only from an area larger than the bar. With cy 17, an area 17 high keeps
  // its full height.
  if ((style & WS_HSCROLL) && r->bottom - r->top > cy) r->bottom -= cy;
  if ((style & WS_VSCROLL) && r->right - r->left > cx) {
    if (s->fLeftScrollBar) {
      r->left += cx;
    } else {
      r->right -= cx;
    }
  }
  return result;
}

LRESULT OnNcHitTest(SkinScrollBarState* s, LPARAM lParam) {
  const POINT pt = PointOf(lParam);
  const Frame f = FrameOf(s);
  // An empty SCROLLINFO is enough here, since only the bars' rectangles matter, not their thumbs.
  const SCROLLINFO none{};
  if (Inside(VerticalBar(f, none).rect, pt)) return HTVSCROLL;
  if (Inside(HorizontalBar(f, none).rect, pt)) return HTHSCROLL;
  if (Inside(SizeBox(f), pt)) return HTGROWBOX;
  return CallPrevious(s, WM_NCHITTEST, 0, lParam);
}

LRESULT OnNcPaint(SkinScrollBarState* s, WPARAM wParam, LPARAM lParam) {
  ReadInfo(s);
  // The previous procedure paints the frame without bars, and DrawAll then paints the skinned bars
  // over the reserved room.
  const LRESULT result = WithoutScrollStyles(s, [&] { return CallPrevious(s, WM_NCPAINT, wParam, lParam); });
  DrawAll(s);
  return result;
}

LRESULT OnNcMouseMove(SkinScrollBarState* s, WPARAM hit, LPARAM lParam) {
  ReadInfo(s);
  if (!s->fTracking && !s->fPressed) {
    // TME_NONCLIENT requests WM_NCMOUSELEAVE. It is requested once per entry into the frame, and
    // not while a part is pressed.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, s->hWnd, 0};
    s->fTracking = ::TrackMouseEvent(&track) != FALSE;
  }
  if (hit == HTVSCROLL || hit == HTHSCROLL) {
    const int bar = hit == HTVSCROLL ? kVertical : kHorizontal;
    SetHot(s, PartAt(GeometryOf(s, bar), Along(bar, PointOf(lParam))), bar);
  } else if (hit == HTGROWBOX) {
    // The size box has no hot look, so the hot part is cleared on whichever bar had it.
    SetHot(s, kNoPart, s->nHotBar);
  }
  return CallPrevious(s, WM_NCMOUSEMOVE, hit, lParam);
}

LRESULT OnNcMouseLeave(SkinScrollBarState* s) {
  s->fTracking = false;
  // While a part is pressed, OnMouseMove decides the hot part from the captured mouse.
  if (!s->fPressed) SetHot(s, kNoPart, s->nHotBar);
  return 0;
}

LRESULT OnNcLButtonDown(SkinScrollBarState* s, WPARAM hit, LPARAM lParam) {
  if (hit != HTVSCROLL && hit != HTHSCROLL) return CallPrevious(s, WM_NCLBUTTONDOWN, hit, lParam);
  ReadInfo(s);
  const int bar = hit == HTVSCROLL ? kVertical : kHorizontal;
  const BarGeometry g = GeometryOf(s, bar);
  const int part = PartAt(g, Along(bar, PointOf(lParam)));
  SetHot(s, part, bar);
  // A point that PartAt places on no part starts nothing.
  if (part == kNoPart) return 0;
  if (part == kThumb) {
    SCROLLINFO& info = InfoOf(s, bar);
    s->nTrackPos = info.nTrackPos = info.nPos;
    // The cursor's distance from the thumb's start is kept, so that dragging moves the thumb by
    // the same amount instead of snapping its start to the cursor.
    s->nOffsetPoint = Along(bar, PointOf(lParam)) - g.thumbStart;
  } else {
    s->nRepeatCode = ScrollCodeOf(part);
    // An arrow or page click scrolls once right away. After kDelay, the delay timer hands over to
    // the repeating one.
    SendScroll(s, bar, s->nRepeatCode);
    ::SetTimer(s->hWnd, kDelayTimer, kDelay, nullptr);
  }
  s->nPressedPart = part;
  s->nPressedBar = bar;
  s->fPressed = true;
  DrawPart(s, bar, part);
  ::SetCapture(s->hWnd);
  return 0;
}

LRESULT OnTimer(SkinScrollBarState* s, WPARAM id, LPARAM lParam) {
  if (id == kDelayTimer) {
    ::KillTimer(s->hWnd, kDelayTimer);
    ::SetTimer(s->hWnd, kRepeatTimer, kRepeat, nullptr);
    return 0;
  }
  // Timers with other ids belong to the window itself.
  if (id != kRepeatTimer) return CallPrevious(s, WM_TIMER, id, lParam);
  if (s->nPressedPart == kNoPart) {
    ::KillTimer(s->hWnd, kRepeatTimer);
  } else if (s->nPressedPart == s->nHotPart && s->nPressedBar == s->nHotBar) {
    SendScroll(s, s->nPressedBar, s->nRepeatCode);
  }
  return 0;
}

void DragThumb(SkinScrollBarState* s, POINT cursor) {
  const int bar = s->nPressedBar;
  SCROLLINFO& info = InfoOf(s, bar);
  // The cursor minus the kept offset is where the thumb's start should stand; DraggedPosition
  // turns that into a scroll position.
  const int position = DraggedPosition(info, GeometryOf(s, bar), Along(bar, cursor) - s->nOffsetPoint);
  // An unchanged position sends nothing, so small moves within one step cost nothing.
  if (position == s->nTrackPos) return;
  s->nTrackPos = info.nTrackPos = position;
  // Rich edit controls get SB_THUMBPOSITION on every step; other windows get SB_THUMBTRACK.
  SendScroll(s, bar, s->fRichEdit ? SB_THUMBPOSITION : SB_THUMBTRACK, position);
  // The info is read again because the window has just scrolled in answer.
  ReadInfo(s);
  DrawThumb(s, bar);
}

LRESULT OnMouseMove(SkinScrollBarState* s, WPARAM keys, LPARAM lParam) {
  if (!s->fPressed || !(keys & MK_LBUTTON)) return CallPrevious(s, WM_MOUSEMOVE, keys, lParam);
  ReadInfo(s);
  // GetMessagePos gives screen coordinates, which is what the bar geometry uses.
  const DWORD at = ::GetMessagePos();
  const POINT cursor{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  if (s->nPressedPart == kThumb) {
    DragThumb(s, cursor);
    return 0;
  }
  const BarGeometry g = GeometryOf(s, s->nPressedBar);
  // The part counts as under the cursor only inside the bar's rectangle and on the same part.
  const bool on = Inside(g.rect, cursor) && PartAt(g, Along(s->nPressedBar, cursor)) == s->nPressedPart;
  SetHot(s, on ? s->nPressedPart : kNoPart, s->nPressedBar);
  return 0;
}

LRESULT OnLButtonUp(SkinScrollBarState* s, WPARAM keys, LPARAM lParam) {
  if (s->nPressedPart == kNoPart) return CallPrevious(s, WM_LBUTTONUP, keys, lParam);
  ::ReleaseCapture();
  const int bar = s->nPressedBar, part = s->nPressedPart;
  if (part == kThumb) {
    // The final position is sent first, then the end of the scroll.
    SendScroll(s, bar, SB_THUMBPOSITION, s->nTrackPos);
    SendScroll(s, bar, SB_ENDSCROLL);
  } else {
    // A release before the first repeat leaves no delay timer behind.
    ::KillTimer(s->hWnd, kDelayTimer);
    ::KillTimer(s->hWnd, kRepeatTimer);
    SendScroll(s, bar, SB_ENDSCROLL);
  }
  s->nOffsetPoint = 0;
  s->nRepeatCode = 0;
  s->nPressedPart = kNoPart;
  s->fPressed = false;
  s->nTrackPos = 0;
  ReadInfo(s);
  // WM_LBUTTONUP under capture carries client coordinates, so they are converted to screen
  // coordinates for the geometry.
  POINT cursor = PointOf(lParam);
  ::ClientToScreen(s->hWnd, &cursor);
  const BarGeometry g = GeometryOf(s, bar);
  const int hot = Inside(g.rect, cursor) ? PartAt(g, Along(bar, cursor)) : kNoPart;
  // The hot part is cleared first so that SetHot never skips, even when the cursor is still on the
  // part that was pressed.
  s->nHotPart = kNoPart;
  SetHot(s, hot, bar);
  // The pressed part and the thumb are redrawn in their unpressed looks, now that fPressed is
  // false.
  DrawPart(s, bar, part);
  DrawThumb(s, bar);
  return 0;
}

LRESULT OnNcDestroy(SkinScrollBarState* s, WPARAM wParam, LPARAM lParam) {
  const HWND hWnd = s->hWnd;
  // The previous procedure runs while the subclass and state are still in place; the state is
  // freed only afterwards.
  const LRESULT result = CallPrevious(s, WM_NCDESTROY, wParam, lParam);
  DetachSkinScrollBar(hWnd);
  return result;
}

}  // namespace

LRESULT CALLBACK SkinScrollBarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  SkinScrollBarState* s = StateOf(hWnd);
  if (s == nullptr) return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
  switch (uMsg) {
    case WM_STYLECHANGED: return OnStyleChanged(s, wParam, lParam);
    case WM_NCDESTROY: return OnNcDestroy(s, wParam, lParam);
    case WM_NCCALCSIZE: return OnNcCalcSize(s, wParam, lParam);
    case WM_NCHITTEST: return OnNcHitTest(s, lParam);
    case WM_NCPAINT: return OnNcPaint(s, wParam, lParam);
    case WM_NCMOUSEMOVE: return OnNcMouseMove(s, wParam, lParam);
    case WM_NCLBUTTONDOWN: return OnNcLButtonDown(s, wParam, lParam);
    // Double-clicks on the frame are swallowed, so the previous procedure never acts on them.
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK: return 0;
    case WM_TIMER: return OnTimer(s, wParam, lParam);
    case WM_MOUSEMOVE: return OnMouseMove(s, wParam, lParam);
    case WM_LBUTTONUP: return OnLButtonUp(s, wParam, lParam);
    case WM_NCMOUSELEAVE: return OnNcMouseLeave(s);
    default: return CallPrevious(s, uMsg, wParam, lParam);
  }
}

bool AttachSkinScrollBar(HWND hWnd, HBITMAP hBitmap) {
  if (!::IsWindow(hWnd) || hBitmap == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A second attach is refused and leaves the first state as it is.
  if (StateOf(hWnd) != nullptr) return false;
  auto* s = new (std::nothrow) SkinScrollBarState{};
  if (s == nullptr) return false;
  // Both bars start from an empty range; a bar whose style is off stays that way.
  for (SCROLLINFO* info : {&s->Horz, &s->Vert}) *info = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, GWL_STYLE));
  if (style & WS_HSCROLL) ::GetScrollInfo(hWnd, SB_HORZ, &s->Horz);
  if (style & WS_VSCROLL) ::GetScrollInfo(hWnd, SB_VERT, &s->Vert);
  s->fLeftScrollBar = (::GetWindowLongA(hWnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
  s->hBitmap = hBitmap;
  s->hWnd = hWnd;
  char className[256] = "";
  ::GetClassNameA(hWnd, className, sizeof className);
  // The class name decides which scroll code DragThumb sends.
  s->fRichEdit = SameName(className, "RichEdit20A") || SameName(className, "RichEdit20W");
  s->pfnOldProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinScrollBarProc)));
  // Without the property, the new procedure could not find its state, so the old procedure is put
  // back and the state freed.
  if (!::SetPropA(hWnd, kProperty, reinterpret_cast<HANDLE>(s))) {
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->pfnOldProc));
    delete s;
    return false;
  }
  // Recomputing the frame now lets OnNcCalcSize reserve the bars' room straight away.
  RecomputeFrame(hWnd);
  return true;
}

void DetachSkinScrollBar(HWND hWnd) {
  SkinScrollBarState* s = StateOf(hWnd);
  if (s == nullptr) return;
  // Written back as the window has them now, not as they were last seen.
  ReadInfo(s);
  for (int bar : {SB_HORZ, SB_VERT}) {
    SCROLLINFO info = bar == SB_VERT ? s->Vert : s->Horz;
    // SIF_DISABLENOSCROLL keeps a bar shown but disabled when its range no longer calls for it,
    // rather than removing it.
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    ::SetScrollInfo(hWnd, bar, &info, TRUE);
  }
  ::EnableScrollBar(hWnd, SB_BOTH, ESB_ENABLE_BOTH);
  ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->pfnOldProc));
  ::RemovePropA(hWnd, kProperty);
  delete s;
}

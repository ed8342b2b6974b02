// Standard scroll bars as window state.

#include <algorithm>

#include "user_internal.h"

namespace standin::user {

namespace {

// SB_VERT and SB_CTL both map to the vertical state, so a scroll bar control keeps its values in
// its own window's vscroll. Any other value, SB_BOTH included, gives null, which every caller
// treats as a bad bar.
ScrollBarState* BarOf(Window& w, int bar) {
  switch (bar) {
    case SB_HORZ:
      return &w.hscroll;
    case SB_VERT:
    case SB_CTL:
      return &w.vscroll;
    default:
      return nullptr;
  }
}

// SB_CTL and any other value give 0. GetScrollInfo uses 0 to skip its style check, and
// ShowScrollBar uses it to reject the bar.
DWORD StyleOf(int bar) { return bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : 0; }

void Clamp(ScrollBarState& s) {
  // The range is computed in 64 bits so that max - min + 1 cannot overflow at INT_MIN/INT_MAX. An
  // empty or inverted range forces the page to 0.
  const int64_t range = static_cast<int64_t>(s.max) - s.min + 1;
  if (range <= 0) {
    s.page = 0;
  } else if (s.page > range) {
    s.page = static_cast<UINT>(range);
  }
  // The highest reachable position is where the last page starts. For min 0, max 100, page 10, top
  // is 91, so pos is held in [0, 91]. When max < min, top falls to min and pos becomes min.
  int top = s.max - std::max<int>(static_cast<int>(s.page) - 1, 0);
  if (top < s.min) top = s.min;
  s.pos = std::clamp(s.pos, s.min, top);
}

}  // namespace

}  // namespace standin::user

using namespace standin::user;

extern "C" {

// SB_CTL shows or hides the control window itself. The standard bars exist only as
// WS_HSCROLL/WS_VSCROLL style bits.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  auto w = CheckWindow(hwnd);
  if (!w) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : StyleOf(bar);
  if (bits == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool changed;
  {
    Guard g(UserLock());
    DWORD before = w->style;
    if (show) {
      w->style |= bits;
    } else {
      w->style &= ~bits;
    }
    changed = before != w->style;
  }
  // The frame is recomputed only when a bit actually changed, and only after the lock is released.
  if (changed) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return TRUE;
}

// cbSize must equal sizeof(SCROLLINFO) exactly. A standard bar whose style bit is off returns
// FALSE without setting an error. Only the fields named in fMask are written.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  auto w = CheckWindow(hwnd);
  if (!w || info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(UserLock());
  ScrollBarState* s = BarOf(*w, bar);
  if (!s || (StyleOf(bar) && !(w->style & StyleOf(bar)))) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->track;
  return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  (void)redraw;
  auto w = CheckWindow(hwnd);
  if (!w || info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool needed;
  int pos;
  {
    Guard g(UserLock());
    ScrollBarState* s = BarOf(*w, bar);
    if (!s) return 0;
    if (info->fMask & SIF_RANGE) {
      s->min = info->nMin;
      s->max = info->nMax;
    }
    if (info->fMask & SIF_PAGE) s->page = info->nPage;
    if (info->fMask & SIF_POS) s->pos = info->nPos;
    // Clamp runs after every update, so a position outside a new range is pulled back in. Track is
    // reset to the clamped position.
    Clamp(*s);
    s->track = s->pos;
    pos = s->pos;
    // The bar is needed when a page does not cover the whole range. With min 0 and max 100, page
    // 50 is needed; page 101 is not, and neither is page 0 over an empty range.
    needed = s->max > s->min && (s->page == 0 || static_cast<int64_t>(s->page) <= static_cast<int64_t>(s->max) - s->min);
  }
  // Visibility or enablement follows only when the range or page changed and the bar is a standard
  // one. SIF_DISABLENOSCROLL keeps the bar shown and disables it instead of hiding it.
  if (bar != SB_CTL && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
    if (info->fMask & SIF_DISABLENOSCROLL) {
      EnableScrollBar(hwnd, static_cast<UINT>(bar), needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    } else {
      ShowScrollBar(hwnd, bar, needed);
    }
  }
  return pos;
}

// arrows is stored as given. The result is TRUE only when some bar's value changed, so repeating
// the same call returns FALSE without setting an error.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  auto w = CheckWindow(hwnd);
  if (!w) return FALSE;
  Guard g(UserLock());
  bool changed = false;
  auto apply = [&](ScrollBarState& s) {
    if (s.disabled != arrows) changed = true;
    s.disabled = arrows;
  };
  if (bar == SB_BOTH) {
    apply(w->hscroll);
    apply(w->vscroll);
  } else if (ScrollBarState* s = BarOf(*w, static_cast<int>(bar))) {
    apply(*s);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return changed ? TRUE : FALSE;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
  // Failure also yields 0, the same as a position of 0.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

// The old position is read under the lock. The new one then goes through SetScrollInfo, so it is
// clamped, and the value returned is the one before the call.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  auto w = CheckWindow(hwnd);
  if (!w) return 0;
  int old;
  {
    Guard g(UserLock());
    ScrollBarState* s = BarOf(*w, bar);
    if (!s) return 0;
    old = s->pos;
  }
  SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min_pos, LPINT max_pos) {
  SCROLLINFO si{sizeof(si), SIF_RANGE, 0, 0, 0, 0, 0};
  BOOL ok = GetScrollInfo(hwnd, bar, &si);
  // On failure the outputs are zeroed rather than left untouched.
  if (min_pos) *min_pos = ok ? si.nMin : 0;
  if (max_pos) *max_pos = ok ? si.nMax : 0;
  return ok;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
  SCROLLINFO si{sizeof(si), SIF_RANGE, min_pos, max_pos, 0, 0, 0};
  // SetScrollInfo's result is discarded. Any existing window yields TRUE, whatever the bar.
  return CheckWindow(hwnd) ? (SetScrollInfo(hwnd, bar, &si, redraw), TRUE) : FALSE;
}

}  // extern "C"

// System metrics, the work area and the rectangle helpers.

#include <algorithm>

#include "user_internal.h"

namespace standin::user {

namespace {

// values is indexed directly by SM_ constant. custom_work_area stops later screen-size changes
// from replacing a work area set through SPI_SETWORKAREA.
struct Metrics {
  std::array<int, SM_CMETRICS> values{};
  RECT work_area{};
  bool custom_work_area = false;
};

// Subtracted from the screen height for the work area and the full-screen and maximized sizes.
constexpr int kTaskbarHeight = 30;

// A Windows XP desktop with the classic look at 96 DPI, on a Chinese system.
Metrics DefaultMetrics(int width, int height) {
  // Every metric not set below stays 0. Only the screen-dependent entries use width and height: at
  // 1024x768 the work area is {0,0,1024,738} and SM_CYFULLSCREEN is 768 - 30 - 19 = 719.
  Metrics m;
  auto& v = m.values;
  v[SM_CXSCREEN] = width;
  v[SM_CYSCREEN] = height;
  v[SM_CXVSCROLL] = 16;
  v[SM_CYHSCROLL] = 16;
  v[SM_CYCAPTION] = 19;
  v[SM_CXBORDER] = 1;
  v[SM_CYBORDER] = 1;
  v[SM_CXDLGFRAME] = 3;
  v[SM_CYDLGFRAME] = 3;
  v[SM_CYVTHUMB] = 16;
  v[SM_CXHTHUMB] = 16;
  v[SM_CXICON] = 32;
  v[SM_CYICON] = 32;
  v[SM_CXCURSOR] = 32;
  v[SM_CYCURSOR] = 32;
  v[SM_CYMENU] = 19;
  v[SM_CXFULLSCREEN] = width;
  v[SM_CYFULLSCREEN] = height - kTaskbarHeight - 19;
  v[SM_MOUSEPRESENT] = 1;
  v[SM_CYVSCROLL] = 16;
  v[SM_CXHSCROLL] = 16;
  v[SM_CXMIN] = 112;
  v[SM_CYMIN] = 27;
  v[SM_CXSIZE] = 18;
  v[SM_CYSIZE] = 18;
  v[SM_CXFRAME] = 4;
  v[SM_CYFRAME] = 4;
  v[SM_CXMINTRACK] = 112;
  v[SM_CYMINTRACK] = 27;
  v[SM_CXDOUBLECLK] = 4;
  v[SM_CYDOUBLECLK] = 4;
  v[SM_CXICONSPACING] = 75;
  v[SM_CYICONSPACING] = 75;
  v[SM_DBCSENABLED] = 1;
  v[SM_CMOUSEBUTTONS] = 3;
  v[SM_CXEDGE] = 2;
  v[SM_CYEDGE] = 2;
  v[SM_CXMINSPACING] = 160;
  v[SM_CYMINSPACING] = 24;
  v[SM_CXSMICON] = 16;
  v[SM_CYSMICON] = 16;
  v[SM_CYSMCAPTION] = 15;
  v[SM_CXSMSIZE] = 12;
  v[SM_CYSMSIZE] = 15;
  v[SM_CXMENUSIZE] = 18;
  v[SM_CYMENUSIZE] = 18;
  v[SM_ARRANGE] = 8;
  v[SM_CXMINIMIZED] = 160;
  v[SM_CYMINIMIZED] = 24;
  v[SM_CXMAXTRACK] = width + 12;
  v[SM_CYMAXTRACK] = height + 12;
  v[SM_CXMAXIMIZED] = width + 8;
  v[SM_CYMAXIMIZED] = height - kTaskbarHeight + 8;
  v[SM_NETWORK] = 3;
  v[SM_CXDRAG] = 4;
  v[SM_CYDRAG] = 4;
  v[SM_CXMENUCHECK] = 13;
  v[SM_CYMENUCHECK] = 13;
  v[SM_MOUSEWHEELPRESENT] = 1;
  v[SM_CXVIRTUALSCREEN] = width;
  v[SM_CYVIRTUALSCREEN] = height;
  v[SM_CMONITORS] = 1;
  v[SM_SAMEDISPLAYFORMAT] = 1;
  m.work_area = RECT{0, 0, width, height - kTaskbarHeight};
  return m;
}

// Built on first use for 1024x768 and kept until exit.
Metrics& State() {
  static auto* m = new Metrics(DefaultMetrics(1024, 768));
  return *m;
}

}  // namespace

// Out-of-range indexes read as 0 instead of failing.
int Metric(int index) {
  Guard g(UserLock());
  if (index < 0 || index >= SM_CMETRICS) return 0;
  return State().values[static_cast<size_t>(index)];
}

RECT WorkArea() {
  Guard g(UserLock());
  return State().work_area;
}

// Also forgets any custom work area, since the fresh defaults have the flag cleared.
void ResetMetrics() {
  Guard g(UserLock());
  State() = DefaultMetrics(1024, 768);
}

// Only the ten screen-dependent metrics are refreshed, so values changed through SetMetricInternal
// survive. Moving to 800x600 gives SM_CXMAXIMIZED 808 and, without a custom work area, a work area
// of {0,0,800,570}.
void SetScreenSizeInternal(int width, int height) {
  Guard g(UserLock());
  auto& s = State();
  Metrics fresh = DefaultMetrics(width, height);
  for (int i : {SM_CXSCREEN, SM_CYSCREEN, SM_CXFULLSCREEN, SM_CYFULLSCREEN, SM_CXMAXTRACK, SM_CYMAXTRACK,
                SM_CXMAXIMIZED, SM_CYMAXIMIZED, SM_CXVIRTUALSCREEN, SM_CYVIRTUALSCREEN}) {
    s.values[static_cast<size_t>(i)] = fresh.values[static_cast<size_t>(i)];
  }
  if (!s.custom_work_area) s.work_area = fresh.work_area;
}

void SetWorkAreaInternal(const RECT& r) {
  Guard g(UserLock());
  State().work_area = r;
  State().custom_work_area = true;
}

void SetMetricInternal(int index, int value) {
  Guard g(UserLock());
  if (index >= 0 && index < SM_CMETRICS) State().values[static_cast<size_t>(index)] = value;
}

}  // namespace standin::user

using namespace standin::user;

extern "C" {

int GetSystemMetrics(int index) { return Metric(index); }

// Only the two work-area actions are handled; anything else fails with ERROR_INVALID_PARAMETER.
// uparam and winini are ignored.
BOOL SystemParametersInfoA(UINT action, UINT uparam, PVOID pvparam, UINT winini) {
  (void)uparam;
  (void)winini;
  switch (action) {
    case SPI_GETWORKAREA:
      if (pvparam == nullptr) return FALSE;
      *static_cast<RECT*>(pvparam) = WorkArea();
      return TRUE;
    case SPI_SETWORKAREA:
      if (pvparam == nullptr) return FALSE;
      SetWorkAreaInternal(*static_cast<RECT*>(pvparam));
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (dst == nullptr || src == nullptr) return FALSE;
  *dst = *src;
  return TRUE;
}

// A null rectangle counts as empty, as does one with zero or negative width or height.
BOOL IsRectEmpty(const RECT* rect) { return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top; }

BOOL PtInRect(const RECT* rect, POINT point) { return rect != nullptr && RectContains(*rect, point); }

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  *rect = OffsetBy(*rect, dx, dy);
  return TRUE;
}

// Negative amounts shrink the rectangle, and no check stops it from turning inside out.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

// If either input is empty or they do not overlap, dst is zeroed and FALSE returned. Rectangles
// that only touch at an edge do not overlap: {0,0,5,5} and {5,0,9,5} share no column.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(a) || IsRectEmpty(b) || r.left >= r.right || r.top >= r.bottom) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

// Empty inputs are ignored, so the union of an empty rectangle and {1,1,3,3} is {1,1,3,3}, not a
// box stretched toward the origin.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  const bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (ea) {
    *dst = *b;
    return TRUE;
  }
  if (eb) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// The result must stay a rectangle, so only an overlap spanning a's full height or width and
// touching one side trims it. a {0,0,10,10} less {0,0,4,10} gives {4,0,10,10}, while a hole such
// as {2,2,4,4} leaves a unchanged. An empty result zeroes dst and returns FALSE.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  RECT r = *a;
  RECT i;
  if (IntersectRect(&i, a, b)) {
    // Only a full band across the rectangle can be taken off.
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

}  // extern "C"

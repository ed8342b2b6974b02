/*
 * Works out, from a window's frame and SCROLLINFO, where each skinned bar and its arrows, track
 * and thumb lie in screen coordinates. It also finds which part a point along a bar falls on, the
 * look a part is drawn in, the position a dragged thumb stands for, and the scroll code an arrow
 * or page click sends. None of these functions keeps any state between calls.
 */
#include "SkinScrollBarRules.h"

#include <algorithm>
#include <cmath>

namespace skinsb {

namespace {

// a * b / c with rounding, 0 for a divisor of 0 (MulDiv's -1 would be a
// position).
int Scale(int a, int b, int c) {
  if (c == 0) return 0;
  // The product is taken in double so that a times b cannot overflow int. For example, Scale(10,
  // 200, 100) is 20.
  return static_cast<int>(std::llround(static_cast<double>(a) * b / c));
}

// Fills in the track and thumb of a bar running from S to E.
BarGeometry Along(const RECT& rect, int start, int end, int arrow, const SCROLLINFO& info) {
  BarGeometry g;
  g.rect = rect;
  // A bar that is not shown keeps every position at zero and so has no thumb.
  if (!g.Present()) return g;
  g.start = start;
  g.end = end;
  g.arrow = arrow;
  g.trackStart = start + arrow;
  g.trackEnd = end - arrow;
  const ThumbPlace thumb = ThumbOf(info, g.trackEnd - g.trackStart);
  if (thumb.length > 0) {
    g.thumbStart = g.trackStart + thumb.offset;
    g.thumbEnd = g.thumbStart + thumb.length;
  }
  return g;
}

}  // namespace

ThumbPlace ThumbOf(const SCROLLINFO& info, int length) {
  const int64_t range = static_cast<int64_t>(info.nMax) - info.nMin + 1;
  // A thumb needs a range of more than one value and a page no larger than nMax.
  const bool has = range > 0 && info.nPage <= static_cast<UINT>(info.nMax) && info.nMax > info.nMin && info.nMax != 0;
  if (!has || length <= 0) return ThumbPlace{};
  const int r = static_cast<int>(range);
  ThumbPlace t;
  // The thumb is the page's share of the track, at least kMinThumb. For example, page 10 of range
  // 100 on a 200-pixel track gives 20.
  t.length = std::max(Scale(static_cast<int>(info.nPage), length, r), kMinThumb);
  if (t.length > length) return ThumbPlace{};  // a track shorter than the smallest thumb
  const int page = info.nPage == 0 ? 1 : static_cast<int>(info.nPage);
  // With nMin 0, nMax 99, page 10 and nPos 45, the offset is 45 × 180 / 90 = 90, kept between 0
  // and the free room.
  t.offset = std::clamp(Scale(info.nPos - info.nMin, length - t.length, r - page), 0, length - t.length);
  return t;
}

BarGeometry VerticalBar(const Frame& f, const SCROLLINFO& info) {
  if (!f.vertical) return BarGeometry{};
  const RECT& k = f.client;
  // The vertical bar lies just outside the client area, on its left or its right edge.
  const RECT rect = f.leftScrollBar ? RECT{k.left - f.cxVScroll, k.top, k.left, k.bottom}
                                    : RECT{k.right, k.top, k.right + f.cxVScroll, k.bottom};
  return Along(rect, k.top, k.bottom, f.cyVArrow, info);
}

BarGeometry HorizontalBar(const Frame& f, const SCROLLINFO& info) {
  if (!f.horizontal) return BarGeometry{};
  const RECT& k = f.client;
  return Along(RECT{k.left, k.bottom, k.right, k.bottom + f.cyHScroll}, k.left, k.right, f.cxHArrow, info);
}

RECT SizeBox(const Frame& f) {
  // The corner box exists only when both bars are shown; otherwise the rectangle is empty.
  if (!f.vertical || !f.horizontal) return RECT{};
  const SCROLLINFO none{};
  const BarGeometry v = VerticalBar(f, none), h = HorizontalBar(f, none);
  return RECT{v.rect.left, h.rect.top, v.rect.right, h.rect.bottom};
}

// Bar-relative positions: the thumb's "start at least 1" means the thumb
// exists, whatever the bar's place on the screen.
int PartAt(const BarGeometry& g, int p) {
  const int at = p - g.start;
  const int trackStart = g.trackStart - g.start, trackEnd = g.trackEnd - g.start;
  const int thumbStart = g.HasThumb() ? g.thumbStart - g.start : 0;
  const int thumbEnd = g.HasThumb() ? g.thumbEnd - g.start : 0;
  // Anything before the track is the first arrow.
  if (at < trackStart) return kLineUp;
  if (trackStart < at && at < thumbStart) return kPageUp;
  if ((at > trackStart || at >= thumbStart) && at <= thumbEnd && thumbStart >= 1 && thumbEnd > thumbStart) {
    return kThumb;
  }
  if (at <= thumbEnd) return at >= trackEnd ? kLineDown : kNoPart;
  // Past the thumb, the rest of the track pages down and the end arrow lies beyond it.
  return at < trackEnd ? kPageDown : kLineDown;
}

int LookOf(int part, int bar, bool pressed, int hotPart, int hotBar) {
  if (part == kNoPart) return 0;
  const bool hot = part == hotPart && bar == hotBar;
  // While a part is pressed, only that hot part looks pressed; every other part looks normal.
  if (pressed) return hot ? kPressed : kNormal;
  return hot ? kHot : kNormal;
}

int DraggedPosition(const SCROLLINFO& info, const BarGeometry& g, int along) {
  const int room = g.TrackLength() - g.ThumbLength();
  const int64_t range = static_cast<int64_t>(info.nMax) - info.nMin + 1;
  if (room <= 0 || range <= 0) return info.nMin;
  const int position = std::clamp(along - g.trackStart, 0, room);
  // This is the inverse of ThumbOf. With room 180, range 100 and page 10, a thumb 90 pixels down
  // the track gives 0 + 90 × 90 / 180 = 45.
  return info.nMin + Scale(position, static_cast<int>(range) - static_cast<int>(info.nPage), room);
}

int ScrollCodeOf(int part) {
  switch (part) {
    case kLineUp: return SB_LINEUP;
    case kLineDown: return SB_LINEDOWN;
    case kPageUp: return SB_PAGEUP;
    case kPageDown: return SB_PAGEDOWN;
    // The thumb and kNoPart have no click code; -1 is returned for them.
    default: return -1;
  }
}

}  // namespace skinsb

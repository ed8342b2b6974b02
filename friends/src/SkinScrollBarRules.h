#pragma once
// The skinned scroll bar's pure rules: where the bars, tracks and thumbs
// lie, which part a point is on, how a part looks, where a dragged thumb
// puts the position. No window is touched; the tests check them as tables.

#include "Palnest/SkinScrollBar.h"

namespace skinsb {

// One bar, positions along the bar in screen pixels (y for the vertical
// bar, x for the horizontal one).
struct BarGeometry {
  RECT rect{};      // the bar (screen); empty without the bar
  int start = 0;    // S
  int end = 0;      // E
  int arrow = 0;    // A, the arrows' length along the bar
  int trackStart = 0, trackEnd = 0;
  int thumbStart = 0, thumbEnd = 0;  // both 0 without a thumb
  bool Present() const { return rect.right > rect.left && rect.bottom > rect.top; }
  bool HasThumb() const { return thumbEnd > thumbStart; }
  int TrackLength() const { return trackEnd - trackStart; }
  int ThumbLength() const { return thumbEnd - thumbStart; }
};

// What the geometry of a window's bars rests on.
struct Frame {
  RECT client{};  // screen
  bool horizontal = false, vertical = false;  // WS_HSCROLL, WS_VSCROLL
  bool leftScrollBar = false;
  int cxVScroll = 0, cyHScroll = 0;  // bar thickness (SM_CXVSCROLL, SM_CYHSCROLL)
  int cyVArrow = 0, cxHArrow = 0;    // arrow length (SM_CYVSCROLL, SM_CXHSCROLL)
};

// The thumb's start and length inside a track of `length` pixels; {0, 0}
// when the information has no thumb or the track has no room.
struct ThumbPlace {
  int offset = 0;
  int length = 0;
};
ThumbPlace ThumbOf(const SCROLLINFO& info, int length);

BarGeometry VerticalBar(const Frame& f, const SCROLLINFO& info);
BarGeometry HorizontalBar(const Frame& f, const SCROLLINFO& info);
// The size box: the vertical bar's columns by the horizontal bar's rows;
// empty unless both bars are there.
RECT SizeBox(const Frame& f);

// The part at position p along the bar (p inside the bar's rectangle).
int PartAt(const BarGeometry& g, int p);
// The look of a part: 0 for no part.
int LookOf(int part, int bar, bool pressed, int hotPart, int hotBar);
// The position a thumb dragged to `along` (its start, screen) stands for.
int DraggedPosition(const SCROLLINFO& info, const BarGeometry& g, int along);
// The scroll code of an arrow or page part (-1 for the thumb or none).
int ScrollCodeOf(int part);

}  // namespace skinsb

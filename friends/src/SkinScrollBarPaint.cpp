/*
 * Draws the skinned bars by copying cells of the skin bitmap onto the window's whole-window device
 * context. A Painter takes that context and a memory context holding the skin when it is built,
 * and gives both back when destroyed, so each painter serves one drawing pass. Callers pass screen
 * rectangles, and ToWindow shifts them by the window's top-left corner. Arrows and the size box
 * copy a cell as it is, the track stretches one cell, and the thumb is assembled off screen from
 * caps, tiled body and grip.
 */
#include "SkinScrollBarPaint.h"

#include <algorithm>

namespace skinsb {

namespace {

// Vertical looks use rows 0 to 2 and horizontal looks rows 3 to 5, with look 1 in the first row of
// each. For example, horizontal look 2 is row 4.
int Row(int bar, int look) { return (bar == kVertical ? 0 : 3) + look - 1; }

// Copies n pixels along the bar (and `thickness` across) from the skin cell
// (column, row), starting at `from` along the cell, to `to` along the target.
void CopyAlong(HDC target, HDC skin, int bar, int to, int column, int row, int from, int n, int thickness) {
  if (n <= 0) return;
  // The cell's top-left pixel in the skin; `from` then moves along the bar inside that cell.
  const int x = column * kCell, y = row * kCell;
  if (bar == kVertical) {
    BitBlt(target, 0, to, thickness, n, skin, x, y + from, SRCCOPY);
  } else {
    BitBlt(target, to, 0, n, thickness, skin, x + from, y, SRCCOPY);
  }
}

RECT TrackPart(const BarGeometry& g, int bar, int from, int to) {
  return bar == kVertical ? RECT{g.rect.left, from, g.rect.right, to} : RECT{from, g.rect.top, to, g.rect.bottom};
}

}  // namespace

Painter::Painter(HWND window, HBITMAP skin) : window_(window) {
  RECT frame{};
  // With no skin or no window rectangle, both contexts stay null, Ready is false and every drawing
  // call returns at once.
  if (!skin || !GetWindowRect(window, &frame)) return;
  origin_ = POINT{frame.left, frame.top};
  window_dc_ = GetWindowDC(window);
  skin_dc_ = window_dc_ ? CreateCompatibleDC(window_dc_) : nullptr;
  // The skin's previous object is kept so the destructor can select it back before deleting the
  // context.
  if (skin_dc_) old_skin_ = SelectObject(skin_dc_, skin);
}

Painter::~Painter() {
  if (skin_dc_) {
    SelectObject(skin_dc_, old_skin_);
    DeleteDC(skin_dc_);
  }
  if (window_dc_) ReleaseDC(window_, window_dc_);
}

RECT Painter::ToWindow(const RECT& r) const {
  return RECT{r.left - origin_.x, r.top - origin_.y, r.right - origin_.x, r.bottom - origin_.y};
}

void Painter::Arrow(const BarGeometry& g, int bar, int part, int look) {
  // Look 0 is what LookOf gives kNoPart; nothing is drawn for it.
  if (!Ready() || !g.Present() || look == 0) return;
  const bool first = part == kLineUp;
  RECT r = bar == kVertical ? RECT{g.rect.left, first ? g.start : g.end - g.arrow, g.rect.right,
                                   first ? g.start + g.arrow : g.end}
                            : RECT{first ? g.start : g.end - g.arrow, g.rect.top, first ? g.start + g.arrow : g.end,
                                   g.rect.bottom};
  r = ToWindow(r);
  // Column 0 holds the first arrow and column 1 the second; the row picks the bar and look.
  BitBlt(window_dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, skin_dc_, (first ? 0 : 1) * kCell,
         Row(bar, look) * kCell, SRCCOPY);
}

void Painter::Track(const RECT& screen, int bar) {
  if (!Ready() || screen.right <= screen.left || screen.bottom <= screen.top) return;
  const RECT r = ToWindow(screen);
  // The track is stretched from one kTrackCell square with HALFTONE, and the old mode is restored
  // afterwards.
  const int mode = SetStretchBltMode(window_dc_, HALFTONE);
  StretchBlt(window_dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, skin_dc_, 4 * kCell,
             (bar == kVertical ? 0 : 3) * kCell, kTrackCell, kTrackCell, SRCCOPY);
  SetStretchBltMode(window_dc_, mode);
}

void Painter::SizeBox(const RECT& screen) {
  if (!Ready() || screen.right <= screen.left) return;
  const RECT r = ToWindow(screen);
  BitBlt(window_dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, skin_dc_, 2 * kCell, 3 * kCell, SRCCOPY);
}

void Painter::ComposeThumb(HDC dc, int bar, int look, int length, int thickness) {
  const int row = Row(bar, look);
  // The body is tiled in 8-pixel pieces between 4-pixel caps. For length 30, pieces land at 4, 12
  // and 20 with 8, 8 and 6 pixels, and the caps take 0 to 4 and 26 to 30.
  if (length - 4 > 4) {
    for (int at = 4; at < length - 4; at += 8) CopyAlong(dc, skin_dc_, bar, at, 2, row, 4, std::min(8, length - 4 - at), thickness);
  }
  CopyAlong(dc, skin_dc_, bar, 0, 2, row, 0, 4, thickness);
  CopyAlong(dc, skin_dc_, bar, length - 4, 2, row, 12, 4, thickness);
  // The grip is centred on the thumb and drawn only when the thumb reaches kGripFrom.
  if (length >= kGripFrom) CopyAlong(dc, skin_dc_, bar, (length - kThumbPiece) / 2, 3, row, 0, kThumbPiece, thickness);
}

void Painter::Thumb(const BarGeometry& g, int bar, int look) {
  if (!Ready() || !g.Present()) return;
  // With no thumb, or a thumb longer than its track, only the track is drawn.
  if (!g.HasThumb() || g.TrackLength() < g.ThumbLength()) {
    Track(TrackPart(g, bar, g.trackStart, g.trackEnd), bar);
    return;
  }
  Track(TrackPart(g, bar, g.trackStart, g.thumbStart), bar);
  Track(TrackPart(g, bar, g.thumbEnd, g.trackEnd), bar);
  const RECT place = ToWindow(TrackPart(g, bar, g.thumbStart, g.thumbEnd));
  const int w = place.right - place.left, h = place.bottom - place.top;
  const int length = bar == kVertical ? h : w, thickness = bar == kVertical ? w : h;
  HDC dc = CreateCompatibleDC(window_dc_);
  HBITMAP bitmap = CreateCompatibleBitmap(window_dc_, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The temporary bitmap is first filled white, so any pixels the skin does not cover show white.
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  ComposeThumb(dc, bar, look, length, thickness);
  BitBlt(window_dc_, place.left, place.top, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace skinsb

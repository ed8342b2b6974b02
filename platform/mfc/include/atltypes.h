/*
 * Value types over the Windows SIZE, POINT and RECT structures that add offset, inflate and set
 * arithmetic. Each derives from its structure, so a CRect converts to LPRECT and a CPoint passes
 * as a POINT without a conversion step. The three types refer to one another: a size plus a point
 * gives a point, a point minus a point gives a size, and a point or size added to a rect moves it.
 * For that reason CPoint and CRect are declared ahead, and the mixed operators are defined after
 * all three classes. The rect set operations store an empty result as (0, 0, 0, 0).
 */
#pragma once
// CSize, CPoint and CRect: the Windows SIZE, POINT and RECT with arithmetic.
// They derive from the plain structures, so they pass wherever those do.

#include "win32/types.h"

// Declared ahead because CSize returns CPoint and CRect from operators that are defined at the end
// of the file.
class CPoint;
class CRect;

class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int x, int y) : tagSIZE{x, y} {}
  CSize(SIZE s) : tagSIZE(s) {}  // NOLINT
  explicit CSize(POINT p) : tagSIZE{p.x, p.y} {}
  // Splits a packed DWORD into cx from the low word and cy from the high word, each sign-extended
  // through short, so 0xFFFF0001 gives (1, -1).
  explicit CSize(DWORD packed)
      : tagSIZE{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))} {}

  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  void operator+=(SIZE s) { cx += s.cx, cy += s.cy; }
  void operator-=(SIZE s) { cx -= s.cx, cy -= s.cy; }
  void SetSize(int x, int y) { cx = x, cy = y; }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
  CPoint operator+(POINT p) const;
  CPoint operator-(POINT p) const;
  // Adding a size to a rect moves the rect by that size. The body comes after CRect, because it
  // needs the complete type.
  CRect operator+(const RECT* r) const;
  CRect operator-(const RECT* r) const;
};

class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
  CPoint(POINT p) : tagPOINT(p) {}  // NOLINT
  explicit CPoint(SIZE s) : tagPOINT{s.cx, s.cy} {}
  // A packed point as in an LPARAM: low word x, high word y (signed).
  explicit CPoint(LPARAM packed)
      : tagPOINT{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))} {}

  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  void SetPoint(int x0, int y0) { x = x0, y = y0; }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  void operator+=(SIZE s) { Offset(s); }
  void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
  void operator+=(POINT p) { Offset(p); }
  void operator-=(POINT p) { Offset(-p.x, -p.y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator-() const { return CPoint(-x, -y); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // Point minus point is the distance between them, so the result is a size: (5, 7) - (2, 3) gives
  // CSize(3, 4).
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CRect operator+(const RECT* r) const;
  CRect operator-(const RECT* r) const;
};

class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT& r) : tagRECT(r) {}  // NOLINT
  // Copies through the pointer, so r must not be null.
  CRect(const RECT* r) : tagRECT(*r) {}  // NOLINT
  // The point is the top-left corner and the size is added for the other corner: (10, 20) with
  // size (30, 40) spans to (40, 60).
  CRect(POINT p, SIZE s) : tagRECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT top_left, POINT bottom_right) : tagRECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y} {}

  // Width and Height are plain differences and go negative for a reversed rect; NormalizeRect puts
  // the edges in order first.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Reinterprets left and top (right and bottom below) as a CPoint in place, relying on RECT
  // laying out left, top, right, bottom in that order. Writing through the returned reference
  // moves that corner.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer midpoint, rounded toward zero: (0, 0, 5, 5) gives (2, 2).
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

  operator LPRECT() { return this; }  // NOLINT
  operator LPCRECT() const { return this; }  // NOLINT

  // Empty means no area: zero or negative width or height. So (0, 0, 0, 10) is empty but not null.
  BOOL IsRectEmpty() const { return left >= right || top >= bottom; }
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  // Half-open: the left and top edges are inside and the right and bottom edges are not, so for
  // (0, 0, 10, 10) the point x = 10 is outside.
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRect(POINT top_left, POINT bottom_right) { SetRect(top_left.x, top_left.y, bottom_right.x, bottom_right.y); }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(const RECT* r) { *static_cast<RECT*>(this) = *r; }
  BOOL EqualRect(const RECT* r) const {
    return left == r->left && top == r->top && right == r->right && bottom == r->bottom;
  }

  // Moves each side outward by dx and dy, so the width grows by 2 * dx; negative values shrink the
  // rect.
  void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  // Each field of r is how far its own side moves outward, not a rectangle: r = (1, 2, 3, 4)
  // widens (10, 10, 20, 20) to (9, 8, 23, 24).
  void InflateRect(const RECT* r) { left -= r->left, top -= r->top, right += r->right, bottom += r->bottom; }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
  void DeflateRect(const RECT* r) { left += r->left, top += r->top, right -= r->right, bottom -= r->bottom; }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void OffsetRect(int dx, int dy) { left += dx, top += dy, right += dx, bottom += dy; }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  // Width is read before left changes, so the rect keeps its size: (2, 0, 7, 5) moved to x = 10
  // becomes (10, 0, 15, 5).
  void MoveToX(int x) { right = Width() + x, left = x; }
  void MoveToY(int y) { bottom = Height() + y, top = y; }
  void MoveToXY(int x, int y) { MoveToX(x), MoveToY(y); }
  void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
  void NormalizeRect();

  // Set operations as in the API: an empty result becomes (0, 0, 0, 0).
  BOOL IntersectRect(const RECT* a, const RECT* b);
  BOOL UnionRect(const RECT* a, const RECT* b);
  BOOL SubtractRect(const RECT* a, const RECT* b);

  bool operator==(const RECT& r) const { return EqualRect(&r) != 0; }
  bool operator!=(const RECT& r) const { return !EqualRect(&r); }
  void operator+=(POINT p) { OffsetRect(p); }
  void operator+=(SIZE s) { OffsetRect(s); }
  void operator+=(const RECT* r) { InflateRect(r); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
  void operator-=(const RECT* r) { DeflateRect(r); }
  // Passes this as the first input to IntersectRect. That works because IntersectRect builds the
  // result in a local rect before it writes *this.
  void operator&=(const RECT& r) { IntersectRect(this, &r); }
  void operator|=(const RECT& r) { UnionRect(this, &r); }
  CRect operator+(POINT p) const { CRect c(*this); c.OffsetRect(p); return c; }
  CRect operator-(POINT p) const { CRect c(*this); c.OffsetRect(-p.x, -p.y); return c; }
  CRect operator+(SIZE s) const { CRect c(*this); c.OffsetRect(s); return c; }
  CRect operator-(SIZE s) const { CRect c(*this); c.OffsetRect(-s.cx, -s.cy); return c; }
  CRect operator+(const RECT* r) const { CRect c(*this); c.InflateRect(r); return c; }
  CRect operator-(const RECT* r) const { CRect c(*this); c.DeflateRect(r); return c; }
  // Intersects into a fresh rect, leaving both operands unchanged; an empty overlap gives (0, 0,
  // 0, 0).
  CRect operator&(const RECT& r) const { CRect c; c.IntersectRect(this, &r); return c; }
  CRect operator|(const RECT& r) const { CRect c; c.UnionRect(this, &r); return c; }
};

inline CPoint CSize::operator+(POINT p) const { return CPoint(cx + p.x, cy + p.y); }
inline CPoint CSize::operator-(POINT p) const { return CPoint(cx - p.x, cy - p.y); }
// Size or point plus a rect offsets a copy of the rect, the same as rect plus size.
inline CRect CSize::operator+(const RECT* r) const { return CRect(r) + *this; }
inline CRect CSize::operator-(const RECT* r) const { return CRect(r) - *this; }
inline CRect CPoint::operator+(const RECT* r) const { return CRect(r) + *this; }
inline CRect CPoint::operator-(const RECT* r) const { return CRect(r) - *this; }

// Swaps reversed edges so that left <= right and top <= bottom: (10, 0, 2, 5) becomes (2, 0, 10,
// 5).
inline void CRect::NormalizeRect() {
  if (left > right) {
    LONG t = left;
    left = right;
    right = t;
  }
  if (top > bottom) {
    LONG t = top;
    top = bottom;
    bottom = t;
  }
}

// Takes the larger left and top and the smaller right and bottom. (0, 0, 10, 10) with (5, 5, 20,
// 20) gives (5, 5, 10, 10) and TRUE. Rects that only touch, such as (0, 0, 5, 5) and (5, 0, 9, 5),
// have zero width in common and give (0, 0, 0, 0) and FALSE.
inline BOOL CRect::IntersectRect(const RECT* a, const RECT* b) {
  CRect r(a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
          a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom);
  if (r.IsRectEmpty()) r.SetRectEmpty();
  *this = r;
  return !IsRectEmpty();
}

// Both inputs are copied before *this is written, so this may be one of them. An empty input is
// skipped instead of widening the result: the union of (0, 0, 0, 0) with (5, 5, 10, 10) is (5, 5,
// 10, 10), not (0, 0, 10, 10).
inline BOOL CRect::UnionRect(const RECT* a, const RECT* b) {
  const CRect ra(a), rb(b);
  if (ra.IsRectEmpty()) {
    *this = rb.IsRectEmpty() ? CRect() : rb;
  } else if (rb.IsRectEmpty()) {
    *this = ra;
  } else {
    *this = CRect(ra.left < rb.left ? ra.left : rb.left, ra.top < rb.top ? ra.top : rb.top,
                  ra.right > rb.right ? ra.right : rb.right, ra.bottom > rb.bottom ? ra.bottom : rb.bottom);
  }
  return !IsRectEmpty();
}

// a minus b, when b covers a whole side of a; otherwise a.
inline BOOL CRect::SubtractRect(const RECT* a, const RECT* b) {
  CRect r(a);
  CRect cut;
  // An empty a gives an empty result without looking at b.
  if (r.IsRectEmpty()) {
    SetRectEmpty();
    return FALSE;
  }
  // Trims only when the overlap spans a's full width and reaches its top or bottom, or spans its
  // full height and reaches its left or right. So (0, 0, 10, 10) minus (0, 0, 10, 4) leaves (0, 4,
  // 10, 10), while a b of (2, 2, 4, 4) inside a leaves a as it is.
  if (cut.IntersectRect(&r, b)) {
    if (cut.left == r.left && cut.right == r.right) {
      if (cut.top == r.top) {
        r.top = cut.bottom;
      } else if (cut.bottom == r.bottom) {
        r.bottom = cut.top;
      }
    } else if (cut.top == r.top && cut.bottom == r.bottom) {
      if (cut.left == r.left) {
        r.left = cut.right;
      } else if (cut.right == r.right) {
        r.right = cut.left;
      }
    }
  }
  // When b covers all of a, the trim leaves zero height, so the result is (0, 0, 0, 0) and FALSE.
  if (r.IsRectEmpty()) r.SetRectEmpty();
  *this = r;
  return !IsRectEmpty();
}

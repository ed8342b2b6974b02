// The GDI object table and regions as unions of rectangles.

#include <algorithm>

#include "standin/detail/handles.h"
#include "standin/detail/region.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::detail {

namespace {

// The table is allocated once and never deleted, so handles stay usable even from code that runs
// during static destruction at exit.
HandleTable<GdiObject>& GdiTable() {
  static auto* t = new HandleTable<GdiObject>();
  return *t;
}

// Right and bottom edges are exclusive, so a zero width or height counts as empty, and so does an
// inverted rectangle such as {5,0,2,3}.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// r without s, as up to four rectangles.
void Subtract(const RECT& r, const RECT& s, std::vector<RECT>& out) {
  // i is the overlap of r and s. For r={0,0,10,10} and s={5,5,20,20}, i={5,5,10,10}. The pieces
  // are then top {0,0,10,5}, bottom {0,10,10,10} (empty), left {0,5,5,10} and right {10,5,10,10}
  // (empty), so two pieces are kept. The top and bottom pieces span r's full width and the side
  // pieces only i's rows, so the pieces never overlap.
  RECT i{std::max(r.left, s.left), std::max(r.top, s.top), std::min(r.right, s.right), std::min(r.bottom, s.bottom)};
  if (Empty(i)) {
    out.push_back(r);
    return;
  }
  RECT parts[4] = {
      {r.left, r.top, r.right, i.top},
      {r.left, i.bottom, r.right, r.bottom},
      {r.left, i.top, i.left, i.bottom},
      {i.right, i.top, r.right, i.bottom},
  };
  for (auto& p : parts) {
    if (!Empty(p)) out.push_back(p);
  }
}

// Each rectangle of b is cut from every piece left by the previous one, so the piece count can
// grow up to fourfold per rectangle. An empty b returns a unchanged.
std::vector<RECT> Difference(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> pieces = a;
  for (const RECT& s : b) {
    std::vector<RECT> next;
    for (const RECT& p : pieces) Subtract(p, s, next);
    pieces.swap(next);
  }
  return pieces;
}

// Drops empty rectangles and those inside another one.
std::vector<RECT> Normalize(std::vector<RECT> v) {
  // Only empty and fully contained rectangles go. Partly overlapping ones stay, so after RGN_OR a
  // region can hold overlapping rectangles. For two copies of {0,0,5,5}, index 1 is dropped
  // because index 0 contains it and comes first.
  v.erase(std::remove_if(v.begin(), v.end(), Empty), v.end());
  std::vector<RECT> out;
  for (size_t i = 0; i < v.size(); ++i) {
    bool covered = false;
    for (size_t j = 0; j < v.size() && !covered; ++j) {
      if (i == j) continue;
      // Of two equal rectangles the first stays.
      covered = Inside(v[i], v[j]) && (!Inside(v[j], v[i]) || j < i);
    }
    if (!covered) out.push_back(v[i]);
  }
  return out;
}

}  // namespace

HGDIOBJ InsertGdiObject(std::shared_ptr<GdiObject> obj) {
  if (!obj) return nullptr;
  uint32_t v = GdiTable().Insert(std::move(obj));
  if (v == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return MakeHandle<HGDIOBJ>(v);
}

std::shared_ptr<GdiObject> GetGdiObject(HGDIOBJ h) { return h ? GdiTable().Get(HandleValue(h)) : nullptr; }

std::shared_ptr<GdiObject> RemoveGdiObject(HGDIOBJ h) { return h ? GdiTable().Remove(HandleValue(h)) : nullptr; }

size_t GdiObjectCount() { return GdiTable().Count(); }

// Edges are half-open: with the rectangle {0,0,10,10}, the point (9,9) is inside and (10,0) is
// not.
bool Region::Contains(int x, int y) const {
  for (const RECT& r : rects) {
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

// For {0,0,2,2} and {5,5,8,9} the box is {0,0,8,9}. An empty region gives the all-zero rectangle.
RECT Region::Box() const {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects.front();
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// This counts the stored rectangles, so two rectangles that together form one rectangle still
// report COMPLEXREGION.
int Region::Complexity() const {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

// RGN_AND pairs every rectangle of a with every one of b, and pairs that do not overlap give empty
// rectangles that Normalize removes. RGN_XOR is a−b plus b−a. An unknown mode yields an empty
// list.
std::vector<RECT> Region::Combine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  std::vector<RECT> out;
  switch (mode) {
    case RGN_COPY:
      out = a;
      break;
    case RGN_OR:
      out = a;
      out.insert(out.end(), b.begin(), b.end());
      break;
    case RGN_AND:
      for (const RECT& x : a) {
        for (const RECT& y : b) {
          out.push_back(RECT{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
                             std::min(x.bottom, y.bottom)});
        }
      }
      break;
    case RGN_DIFF:
      out = Difference(a, b);
      break;
    case RGN_XOR: {
      out = Difference(a, b);
      auto other = Difference(b, a);
      out.insert(out.end(), other.begin(), other.end());
      break;
    }
    default:
      break;
  }
  return Normalize(std::move(out));
}

std::shared_ptr<Region> GetRegion(HRGN h) { return GetGdiObjectAs<Region>(h); }

}  // namespace standin::detail

using namespace standin::detail;

extern "C" {

// Corners are put in order first, so swapped coordinates give the same region. A degenerate
// rectangle still gets a handle, to an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<Region>();
  RECT rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (!Empty(rect)) r->rects.push_back(rect);
  return static_cast<HRGN>(InsertGdiObject(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// For RGN_COPY, src2 is never looked up and may be anything. dst may be one of the sources,
// because Combine builds its whole result before the assignment.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  auto d = GetRegion(dst);
  auto a = GetRegion(src1);
  auto b = mode == RGN_COPY ? a : GetRegion(src2);
  if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  d->rects = Region::Combine(a->rects, b->rects, mode);
  return d->Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto r = GetRegion(region);
  return r && r->Contains(x, y);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto r = GetRegion(region);
  if (!r) return ERROR;
  r->Offset(dx, dy);
  return r->Complexity();
}

int GetRgnBox(HRGN region, LPRECT box) {
  auto r = GetRegion(region);
  if (!r || box == nullptr) return ERROR;
  *box = r->Box();
  return r->Complexity();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  auto r = GetRegion(region);
  if (!r) return FALSE;
  r->rects.clear();
  RECT rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (!Empty(rect)) r->rects.push_back(rect);
  return TRUE;
}

// Two regions are equal when their XOR covers nothing, so different rectangle lists covering the
// same area compare equal.
BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = GetRegion(a);
  auto rb = GetRegion(b);
  if (!ra || !rb) return ERROR;
  return Region::Combine(ra->rects, rb->rects, RGN_XOR).empty();
}

// Removing the handle does not end the object while a caller still holds a pointer from GetRegion.
BOOL DeleteObject(HGDIOBJ object) { return RemoveGdiObject(object) != nullptr; }

}  // extern "C"

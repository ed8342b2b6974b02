// Regions as canonical bands of rectangles, their set operations, and the
// region functions.

#include <algorithm>

#include "gdi_internal.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::gdi_impl {

namespace {

// Keeps each region as a canonical rectangle list. Rectangles are grouped into bands of equal top
// and bottom, and bands run top to bottom. Spans inside a band are sorted and disjoint, and
// touching bands with identical spans are merged. CombineRects splits both inputs into bands and
// cuts the plane at every band edge. It combines each slab's spans by a sweep over x and flattens
// the bands back to rectangles, which CombineRgn stores as they come. The exported functions take
// the GDI lock and look the region up by handle before touching its rects.
struct Span {
  LONG left, right;
  bool operator==(const Span& o) const { return left == o.left && right == o.right; }
};

struct Band {
  LONG top, bottom;
  std::vector<Span> spans;
};

// Decides whether a piece belongs to the result from whether it lies in a and in b; any other
// mode, RGN_COPY included, keeps a.
bool Keep(bool in_a, bool in_b, int mode) {
  switch (mode) {
    case RGN_AND:
      return in_a && in_b;
    case RGN_OR:
      return in_a || in_b;
    case RGN_XOR:
      return in_a != in_b;
    case RGN_DIFF:
      return in_a && !in_b;
    default:
      return in_a;
  }
}

// Spans of a (op) b, both sorted and disjoint.
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
  // Every span edge of both inputs becomes a cut, so between two neighbouring cuts each input is
  // wholly inside or outside. For a = [0,10) and b = [5,15) the cuts are 0, 5, 10, 15; XOR keeps
  // [0,5) and [10,15), while OR keeps all three pieces and merges them into [0,15).
  std::vector<LONG> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (const Span& s : a) xs.insert(xs.end(), {s.left, s.right});
  for (const Span& s : b) xs.insert(xs.end(), {s.left, s.right});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<Span> out;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    LONG x0 = xs[i], x1 = xs[i + 1];
    while (ia < a.size() && a[ia].right <= x0) ++ia;
    while (ib < b.size() && b[ib].right <= x0) ++ib;
    // The cursors only move forward because pieces are visited left to right; after skipping spans
    // that end at or before x0, the piece is inside a span only if that span starts at or before
    // x0.
    bool in_a = ia < a.size() && a[ia].left <= x0;
    bool in_b = ib < b.size() && b[ib].left <= x0;
    if (!Keep(in_a, in_b, mode)) continue;
    if (!out.empty() && out.back().right == x0) {
      out.back().right = x1;
    } else {
      out.push_back(Span{x0, x1});
    }
  }
  return out;
}

// Drops bands with no spans or no height, and grows the previous band when it ends at top with
// identical spans. This keeps the result canonical, so two stacked 10x10 squares joined by OR come
// out as one rectangle.
void AppendBand(std::vector<Band>& bands, LONG top, LONG bottom, std::vector<Span> spans) {
  if (spans.empty() || bottom <= top) return;
  if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
    bands.back().bottom = bottom;
    return;
  }
  bands.push_back(Band{top, bottom, std::move(spans)});
}

// Bands of a canonical list.
std::vector<Band> ToBands(const std::vector<RECT>& rects) {
  std::vector<Band> bands;
  for (const RECT& r : rects) {
    if (bands.empty() || bands.back().top != r.top || bands.back().bottom != r.bottom) {
      bands.push_back(Band{r.top, r.bottom, {}});
    }
    bands.back().spans.push_back(Span{r.left, r.right});
  }
  return bands;
}

std::vector<RECT> ToRects(const std::vector<Band>& bands) {
  std::vector<RECT> out;
  for (const Band& b : bands) {
    for (const Span& s : b.spans) out.push_back(RECT{s.left, b.top, s.right, b.bottom});
  }
  return out;
}

std::vector<LONG> Edges(const std::vector<Band>& a, const std::vector<Band>& b) {
  std::vector<LONG> ys;
  for (const Band& x : a) ys.insert(ys.end(), {x.top, x.bottom});
  for (const Band& x : b) ys.insert(ys.end(), {x.top, x.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  return ys;
}

// Returns the spans covering y, or null in a gap or past the last band. The cursor i is kept
// across calls and only moves forward, so y must increase from call to call.
const std::vector<Span>* SpansAt(const std::vector<Band>& bands, size_t& i, LONG y) {
  while (i < bands.size() && bands[i].bottom <= y) ++i;
  return i < bands.size() && bands[i].top <= y ? &bands[i].spans : nullptr;
}

}  // namespace

std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  if (mode == RGN_COPY) return a;
  std::vector<Band> ba = ToBands(a), bb = ToBands(b);
  std::vector<LONG> ys = Edges(ba, bb);
  std::vector<Band> out;
  const std::vector<Span> none;
  size_t ia = 0, ib = 0;
  // No band edge of either input falls strictly inside a slab [ys[i], ys[i+1]). Its spans are
  // therefore taken at its top and combined once for the whole slab, and a slab outside both
  // regions is skipped.
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const std::vector<Span>* sa = SpansAt(ba, ia, ys[i]);
    const std::vector<Span>* sb = SpansAt(bb, ib, ys[i]);
    if (!sa && !sb) continue;
    AppendBand(out, ys[i], ys[i + 1], CombineSpans(sa ? *sa : none, sb ? *sb : none, mode));
  }
  return ToRects(out);
}

std::vector<RECT> ClipRects(const std::vector<RECT>& a, const RECT& r) {
  if (IsEmpty(r)) return {};
  return CombineRects(a, {r}, RGN_AND);
}

int ComplexityOf(const std::vector<RECT>& rects) {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace standin::gdi_impl

namespace standin::detail {

using namespace standin::gdi_impl;

bool Region::Contains(int x, int y) const {
  for (const RECT& r : rects) {
    // Rectangles are ordered by top, so once one starts below y no later one can hold the point;
    // right and bottom edges are outside.
    if (r.top > y) break;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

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

int Region::Complexity() const { return ComplexityOf(rects); }

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects) r = gdi_impl::Offset(r, dx, dy);
}

std::vector<RECT> Region::Combine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  return CombineRects(a, b, mode);
}

std::shared_ptr<Region> GetRegion(HRGN h) { return GetGdiObjectAs<Region>(h); }

}  // namespace standin::detail

using namespace standin::gdi_impl;
using standin::detail::GetRegion;
using standin::detail::Region;

extern "C" {

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Guard g(Lock());
  auto r = std::make_shared<Region>();
  RECT rect = Ordered(left, top, right, bottom);
  if (!IsEmpty(rect)) r->rects.push_back(rect);
  return static_cast<HRGN>(Insert(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  Guard g(Lock());
  auto d = GetRegion(dst);
  auto a = GetRegion(src1);
  // RGN_COPY reads only src1, so src2 is not looked up. The range test relies on the Win32 mode
  // constants running from RGN_AND to RGN_COPY.
  auto b = mode == RGN_COPY ? a : GetRegion(src2);
  if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // The result is built in full before it replaces dst's list, so dst may be the same handle as a
  // source.
  d->rects = CombineRects(a->rects, b->rects, mode);
  return d->Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  Guard g(Lock());
  auto r = GetRegion(region);
  return r && r->Contains(x, y) ? TRUE : FALSE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  Guard g(Lock());
  auto r = GetRegion(region);
  if (!r) return ERROR;
  r->Offset(dx, dy);
  return r->Complexity();
}

int GetRgnBox(HRGN region, LPRECT box) {
  Guard g(Lock());
  auto r = GetRegion(region);
  if (!r || box == nullptr) return ERROR;
  *box = r->Box();
  return r->Complexity();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  Guard g(Lock());
  auto r = GetRegion(region);
  if (!r) return FALSE;
  r->rects.clear();
  RECT rect = Ordered(left, top, right, bottom);
  if (!IsEmpty(rect)) r->rects.push_back(rect);
  return TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Guard g(Lock());
  auto ra = GetRegion(a);
  auto rb = GetRegion(b);
  if (!ra || !rb) return ERROR;
  return SameRects(ra->rects, rb->rects) ? TRUE : FALSE;
}

}  // extern "C"

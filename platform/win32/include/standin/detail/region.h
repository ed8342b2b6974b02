#pragma once
// The region object behind HRGN (not for the system's own code): a union of
// non-empty rectangles, which may overlap.

#include <memory>
#include <vector>

#include "standin/detail/gdi_object.h"
#include "win32/region.h"

namespace standin::detail {

struct Region : GdiObject {
  std::vector<RECT> rects;

  DWORD Type() const override { return OBJ_REGION; }
  bool Contains(int x, int y) const;
  // Bounding box; all zero when empty.
  RECT Box() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Complexity() const;
  void Offset(int dx, int dy);
  // The set operations of CombineRgn.
  static std::vector<RECT> Combine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode);
};

std::shared_ptr<Region> GetRegion(HRGN h);

}  // namespace standin::detail

#pragma once
// Blit machinery shared by the drawing, DIB and text parts (lock held).

#include <functional>

#include "gdi_internal.h"

namespace standin::gdi_impl {

// Rows of pixels to copy from (argb).
struct Source {
  virtual ~Source() = default;
  int width = 0;
  int height = 0;
  // Fills out[0 .. width) with row y (0 <= y < height).
  virtual void ReadRow(int y, uint32_t* out) const = 0;
};

struct SurfaceSource : Source {
  std::shared_ptr<Surface> surface;
  std::function<uint32_t(uint32_t)> map;  // colour mapping, or none
  void ReadRow(int y, uint32_t* out) const override;
};

struct ArgbSource : Source {
  const uint32_t* pixels = nullptr;
  ptrdiff_t pitch = 0;  // in pixels
  void ReadRow(int y, uint32_t* out) const override;
};

// Scales the source rectangle (sx, sy, sw, sh) onto the logical rectangle
// (x, y, w, h) of the target and stores combine(source, destination) in
// every clipped destination pixel that has a source pixel (the source pixel
// itself when combine is empty). Negative extents mirror. halftone averages
// the source pixels when shrinking.
void Stretch(Target& t, int x, int y, int w, int h, const Source& src, int sx, int sy, int sw, int sh, bool halftone,
             const std::function<uint32_t(uint32_t s, uint32_t d)>& combine);

std::function<uint32_t(uint32_t)> MonoMapping(const Dc& src_dc, const Surface& src, const Dc& dst_dc,
                                              const Surface& dst);

// Runs f(dc, target) for a DC under the lock; `error` for an unknown DC.
template <class R, class F>
R WithTarget(HDC hdc, R error, F f) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return error;
  Target t = TargetOf(*dc);
  return f(dc, t);
}

// Fills with a pen colour through a binary raster operation (SetROP2).
void Rop2Rect(Target& t, const RECT& logical, uint32_t pen, int rop2);

}  // namespace standin::gdi_impl

#pragma once
// What the span code's two paths share (span.cpp, stages.cpp): the chunk
// size, the depth range, bilinear rows and the plain blends; and the sprite
// path's arguments, which the geometry (raster.cpp) keeps across the spans
// of a primitive.

#include <cstddef>
#include <cstdint>

#include "pixel.h"
#include "raster.h"

namespace standin::d3d8::impl {

// The sprite path's arguments: what holds for a primitive (FusedBegin), then
// for one span of it (FusedAt).
struct Rasterizer::FusedArgs {
  FusedRow loop = nullptr;
  FusedRow const* loops = nullptr;  // by sampling, for the primitive's colour
  uint32_t* dst = nullptr;
  int n = 0;
  pixel::BilinearRows rows;  // row0 alone for point sampling along a row
  const LevelView* level = nullptr;  // point sampling across rows
  int64_t u = 0, du = 0, v = 0, dv = 0, dz = 0;
  bool u_inside = false;  // every u of the span inside the level
  bool modulated = false;
  uint32_t color = 0xFFFFFFFFu;  // modulates the texel
  uint32_t dest_alpha_or = 0;
  const bool* alpha_pass = nullptr;
  uint32_t alpha_ref = 0;
  DWORD alpha_func = D3DCMP_ALWAYS;
};

}  // namespace standin::d3d8::impl

namespace standin::d3d8::impl::spans {

constexpr int kChunk = 64;  // pixels the general path takes at a time
constexpr int64_t kZMax = int64_t{65535} << 16;

inline bool DepthInRange(int64_t z, int64_t dz, int n) {
  int64_t last = z + dz * (n - 1);
  return z >= 0 && z <= kZMax && last >= 0 && last <= kZMax;
}

// The rows a bilinear sample at v (16.16 texels) reads from a level.
inline pixel::BilinearRows RowsAt(const LevelView& l, int64_t v, const RasterState& st) {
  pixel::BilinearRows r;
  int64_t vv = v - 0x8000;
  int r0 = pixel::Address(vv >> 16, l.height, st.address_v);
  int r1 = pixel::Address((vv >> 16) + 1, l.height, st.address_v);
  r.row0 = r0 < 0 ? nullptr : l.texels + static_cast<size_t>(r0) * l.pitch;
  r.row1 = r1 < 0 ? nullptr : l.texels + static_cast<size_t>(r1) * l.pitch;
  r.fv = static_cast<uint32_t>((vv >> 8) & 0xFF);
  r.width = l.width;
  r.alpha_or = l.alpha_or;
  r.address_u = st.address_u;
  r.border = st.border_color;
  return r;
}

// The plain blends of one pixel, and of four with SSE2. Additive blending
// reads a target without alpha as opaque.
template <BlendKind kBlend>
inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t dest_alpha_or) {
  if constexpr (kBlend == BlendKind::Replace) {
    return s;
  } else if constexpr (kBlend == BlendKind::SourceAlpha) {
    return pixel::BlendSrcAlpha(s, d);
  } else {
    return pixel::BlendAdditive(s, d | dest_alpha_or);
  }
}

#ifdef __SSE2__
template <BlendKind kBlend>
inline __m128i BlendPixels(__m128i s, __m128i d, __m128i dest_alpha_or) {
  if constexpr (kBlend == BlendKind::Replace) {
    return s;
  } else if constexpr (kBlend == BlendKind::SourceAlpha) {
    return pixel::sse2::BlendSrcAlpha(s, d);
  } else {
    return pixel::sse2::BlendAdditive(s, _mm_or_si128(d, dest_alpha_or));
  }
}
#endif

}  // namespace standin::d3d8::impl::spans

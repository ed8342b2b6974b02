#pragma once
// The software rasteriser behind the device: screen-space triangles, lines
// and points with Direct3D's conventions (pixel centres on integer
// coordinates, top-left fill rule), texture stage 0, alpha test, 16-bit depth
// and alpha blending into a surface in memory.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "d3d8types.h"

namespace standin::d3d8::impl {

// A vertex after transformation: pixels, depth 0..1, ARGB, texture coordinates.
struct ScreenVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// One mip level as ARGB texels for sampling.
struct LevelView {
  const uint32_t* texels = nullptr;
  int pitch = 0;  // in texels
  int width = 0;
  int height = 0;
  uint32_t alpha_or = 0;  // 0xFF000000 for formats without alpha
};

struct RasterState {
  // Colour target.
  uint8_t* target = nullptr;
  int target_pitch = 0;  // bytes
  int target_width = 0;
  int target_height = 0;
  D3DFORMAT target_format = D3DFMT_X8R8G8B8;
  // Depth target (D16) or null.
  uint16_t* depth = nullptr;
  int depth_pitch = 0;  // in elements
  // Pixels outside [left, right) x [top, bottom) are never touched.
  int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;

  // Texture stage 0 (no levels: no texture bound).
  std::vector<LevelView> levels;
  DWORD address_u = D3DTADDRESS_WRAP, address_v = D3DTADDRESS_WRAP;
  DWORD mag_filter = D3DTEXF_POINT, min_filter = D3DTEXF_POINT, mip_filter = D3DTEXF_NONE;
  uint32_t border_color = 0;
  DWORD color_op = D3DTOP_MODULATE, color_arg1 = D3DTA_TEXTURE, color_arg2 = D3DTA_CURRENT;
  DWORD alpha_op = D3DTOP_SELECTARG1, alpha_arg1 = D3DTA_TEXTURE, alpha_arg2 = D3DTA_CURRENT;
  uint32_t texture_factor = 0xFFFFFFFF;

  bool blend = false;
  DWORD src_blend = D3DBLEND_ONE, dest_blend = D3DBLEND_ZERO, blend_op = D3DBLENDOP_ADD;
  bool alpha_test = false;
  DWORD alpha_func = D3DCMP_ALWAYS;
  uint32_t alpha_ref = 0;
  bool z_test = false;
  DWORD z_func = D3DCMP_LESSEQUAL;
  bool z_write = false;
  bool flat = false;
  DWORD cull = D3DCULL_CCW;
  bool last_pixel = true;
  // Lighting on without normals: the vertex colour keeps only its alpha.
  bool lighting = false;
  bool fast_paths = true;
};

// An attribute (depth, texel position) in 16.16 fixed point. Whatever the
// vertices hold, the value and its step stay within 2^44, so that stepping
// across any span (at most 2^14 pixels) stays far inside 64 bits; NaN is 0.
// Rounds half away from zero, as llround does.
inline int64_t ToFixed(double v) {
  constexpr double kLimit = 17592186044416.0;  // 2^44
  if (!(v == v)) return 0;
  double c = std::clamp(v, -kLimit, kLimit);
  int64_t t = static_cast<int64_t>(c);
  double f = c - static_cast<double>(t);  // exact
  // Without branches: the fraction is anybody's guess.
  return t + static_cast<int64_t>(f >= 0.5) - static_cast<int64_t>(f <= -0.5);
}
// What a draw's blend does: replace, blend by source alpha, add by source
// alpha (each with the usual add), or anything else through the factors.
enum class BlendKind { Replace, SourceAlpha, Additive, Other };

// How the sprite path samples a span: point samples of consecutive texels,
// point samples a step apart along one texture row, point samples across
// texture rows (a turned sprite), or bilinear samples along one row.
enum class Sampling { PointRun, PointStep, PointTurned, Linear };
constexpr int kSamplings = 4;

class Rasterizer {
 public:
  void Begin(const RasterState& state);

  void Triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  // Two triangles (a0, a1, a2) and (b0, b1, b2): drawn as one rectangle when
  // they form an axis-aligned one with attributes that allow it, else as two
  // triangles. Same pixels either way.
  void TrianglePair(const ScreenVertex* const a[3], const ScreenVertex* const b[3]);
  void Line(const ScreenVertex& a, const ScreenVertex& b);
  void Point(const ScreenVertex& a);

 private:
  // Attributes at a span's first pixel and their steps.
  struct Span {
    bool const_color = true;
    uint32_t color = 0;
    int32_t c[4] = {0, 0, 0, 0}, dc[4] = {0, 0, 0, 0};  // a, r, g, b in 16.16
    int64_t u = 0, du = 0, v = 0, dv = 0;               // texels of the level, 16.16
    int64_t z = 0, dz = 0;                              // D16 units, 16.16

    void Advance(int n) {
      for (int i = 0; i < 4; ++i) c[i] += dc[i] * n;
      u += du * n;
      v += dv * n;
      z += dz * n;
    }
  };
  struct Plane {
    double f0 = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return f0 + dx * x + dy * y; }
  };
  struct Setup;  // per-primitive attribute planes
  struct Chunk;  // the general path's buffers for one chunk of a span
  // An axis-aligned rectangle's rows: the same span on each but for v.
  struct RectRows {
    int64_t first = 0, last = 0;
    int x = 0, n = 0;
    Span base;
    bool textured = false;
    double v0 = 0, top = 0, dvdy = 0, height = 1;  // v at row j: v0 + (j - top) * dvdy, in levels
    int64_t VAt(int64_t j) const { return ToFixed((v0 + (static_cast<double>(j) - top) * dvdy) * height * 65536.0); }
  };
  // The sprite path's arguments, and its loops: one per blend, alpha test,
  // modulation and sampling, the first two chosen once per draw and indexed
  // by [modulated][sampling] in fused_rows_.
  struct FusedArgs;
  using FusedRow = void (*)(const FusedArgs& args);

  // Geometry (raster.cpp).
  bool TryRect(const ScreenVertex* const a[3], const ScreenVertex* const b[3]);
  void ClippedTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  void RasterTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  void SelectLevel(double texels_per_pixel);
  uint32_t LitColor(uint32_t c) const { return st_.lighting ? (c & 0xFF000000u) : c; }

  // Spans (span.cpp): the sprite path when it applies, else chunks through
  // the stages of the general path.
  void ChooseSpanPaths();
  // A span through the general path (the sprite path was tried already).
  void DrawSpan(int y, int x, int n, Span& s);
  // The sprite path, the common sprite case in one loop (a constant colour,
  // point samples or bilinear ones along one texture row, an alpha test and
  // the usual blends), in two steps: what holds for every span of a primitive
  // whose steps and colour are s's, then one span of n pixels from (x, y)
  // starting with u, v and z (false where the path does not apply).
  bool FusedBegin(const Span& s, FusedArgs& a) const;
  bool FusedAt(int y, int x, int n, int64_t u, int64_t v, int64_t z, FusedArgs& a) const;
  void DrawRect(const RectRows& r);
  void SpanChunk(int y, int x, int n, Span& s);
  // The stages, in order. DepthStage clips and tests depth into the chunk's
  // mask and returns whether the depth is to be written.
  bool DepthStage(int y, int x, int n, const Span& s, Chunk& c) const;
  void DiffuseStage(int n, const Span& s, Chunk& c) const;
  void TextureStage(int n, const Span& s, Chunk& c) const;
  const uint32_t* CombineStage(int n, Chunk& c) const;
  const uint32_t* Argument(DWORD arg, int n, Chunk& c) const;
  const uint32_t* Operation(DWORD op, DWORD arg1, DWORD arg2, int n, Chunk& c, uint32_t* out) const;
  void AlphaTestStage(int n, const uint32_t* src, Chunk& c) const;
  void BlendStage(int y, int x, int n, const uint32_t* src, const Chunk& c);
  void DepthWrite(int y, int x, int n, const Chunk& c) const;

  RasterState st_;
  bool target32_ = true;
  uint32_t dest_alpha_or_ = 0;  // 0xFF000000 for targets without alpha
  bool need_texture_ = false;
  const LevelView* level_ = nullptr;
  bool linear_ = false;
  bool level_by_rho_ = false;  // SelectLevel's choice depends on its argument
  bool alpha_pass_[256] = {};
  BlendKind blend_ = BlendKind::Replace;
  // Sprite path: usable for this draw, the colour channels that modulate
  // the texture (the others select it), and its loops for this draw by
  // [modulated][sampling].
  bool fused_ = false;
  uint32_t fused_mask_ = 0;
  FusedRow fused_rows_[2][kSamplings] = {};
  std::vector<uint32_t> convert_;  // 16-bit targets: the span as ARGB
};


}  // namespace standin::d3d8::impl

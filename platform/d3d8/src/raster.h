#pragma once
// The software rasteriser behind the device: screen-space triangles, lines
// and points with Direct3D's conventions (pixel centres on integer
// coordinates, top-left fill rule), texture stage 0, alpha test, 16-bit depth
// and alpha blending into a surface in memory.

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
  struct Span;  // attributes at a span's first pixel and their steps
  struct Plane {
    double f0 = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return f0 + dx * x + dy * y; }
  };
  struct Setup;  // per-primitive attribute planes

  bool TryRect(const ScreenVertex* const a[3], const ScreenVertex* const b[3]);
  void ClippedTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  void RasterTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  void SelectLevel(double texels_per_pixel);
  void DrawSpan(int y, int x, int n, Span& s);
  void SpanChunk(int y, int x, int n, Span& s);
  // The common sprite case in one loop: a constant colour, point samples
  // along one texture row, an alpha test by table and the usual blends.
  bool FusedSpan(int y, int x, int n, const Span& s);
  struct FusedSource {
    const uint32_t* row0 = nullptr;  // texel row (and the one below it for linear)
    const uint32_t* row1 = nullptr;
    int width = 0;
    uint32_t alpha_or = 0;
    uint32_t fv = 0;  // linear: weight of row1 in 1/256
    DWORD address_u = D3DTADDRESS_WRAP;
    uint32_t border = 0;
  };
  template <int kBlend, bool kModulate, bool kAlphaTest, bool kLinear>
  void FusedRow(uint32_t* dst, const FusedSource& src, int64_t u, int64_t du, int n, uint32_t color);
  uint32_t LitColor(uint32_t c) const { return st_.lighting ? (c & 0xFF000000u) : c; }

  RasterState st_;
  bool target32_ = true;
  bool target_alpha_ = false;
  bool need_texture_ = false;
  bool need_diffuse_ = true;
  const LevelView* level_ = nullptr;
  bool linear_ = false;
  bool alpha_pass_[256] = {};
  // Fused path: usable for this state, which blend (0 none, 1 source alpha
  // over, 2 additive), and the colour channels that modulate the texture
  // (the others select it).
  bool fused_ = false;
  int fused_blend_ = 0;
  uint32_t fused_mask_ = 0;
  std::vector<uint32_t> convert_;  // 16-bit targets: the span as ARGB
};

}  // namespace standin::d3d8::impl

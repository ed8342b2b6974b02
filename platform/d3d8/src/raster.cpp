#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "format.h"
#include "pixel.h"
#include "span.h"

namespace standin::d3d8::impl {
namespace {

// Vertices beyond this many pixels from the origin are clipped in floating
// point before the fixed-point edge functions see them.
constexpr double kGuard = 16384.0;

// Colour channels in 16.16 span 0 to 255 << 16. A larger step per pixel only
// occurs in a sliver that covers one pixel per row.
constexpr int64_t kMaxColorStep = int64_t{256} << 16;
constexpr int64_t kMaxColorValue = int64_t{1} << 29;

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// floor((step * j + at0) / den) for j = first, first + 1, ...: the quotient
// and remainder move on exactly from row to row, without a division.
struct FloorSteps {
  int64_t q = 0, rem = 0, dq = 0, drem = 0, den = 1;

  void Start(int64_t step, int64_t at0, int64_t den_, int64_t first) {
    den = den_;
    q = FloorDiv(step * first + at0, den);
    rem = step * first + at0 - q * den;
    dq = FloorDiv(step, den);
    drem = step - dq * den;
  }
  void Next() {
    rem += drem;
    int64_t carry = rem >= den;  // without a branch: it goes either way
    q += dq + carry;
    rem -= carry * den;
  }
};

bool IsLinear(DWORD filter) {
  return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC || filter == D3DTEXF_FLATCUBIC ||
         filter == D3DTEXF_GAUSSIANCUBIC;
}

// Whether stage 0's operation reads an argument (D3DTA_TEXTURE or
// D3DTA_DIFFUSE, which stands for the current colour too).
bool Uses(DWORD op, DWORD a1, DWORD a2, DWORD which) {
  if (op == D3DTOP_DISABLE) return false;
  bool blend_tex = op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM;
  if (which == D3DTA_TEXTURE && blend_tex) return true;
  if (which == D3DTA_DIFFUSE && (op == D3DTOP_BLENDDIFFUSEALPHA || op == D3DTOP_BLENDCURRENTALPHA)) return true;
  auto is = [&](DWORD a) {
    DWORD s = a & D3DTA_SELECTMASK;
    return which == D3DTA_DIFFUSE ? (s == D3DTA_DIFFUSE || s == D3DTA_CURRENT) : s == which;
  };
  if (op == D3DTOP_SELECTARG1) return is(a1);
  if (op == D3DTOP_SELECTARG2) return is(a2);
  return is(a1) || is(a2);
}

bool SelectsTexture(DWORD op, DWORD a1, DWORD a2) {
  return (op == D3DTOP_SELECTARG1 && a1 == D3DTA_TEXTURE) || (op == D3DTOP_SELECTARG2 && a2 == D3DTA_TEXTURE);
}

bool ModulatesTexture(DWORD op, DWORD a1, DWORD a2) {
  auto diffuse = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
  return op == D3DTOP_MODULATE && ((a1 == D3DTA_TEXTURE && diffuse(a2)) || (a2 == D3DTA_TEXTURE && diffuse(a1)));
}

BlendKind KindOf(const RasterState& st) {
  if (!st.blend) return BlendKind::Replace;
  if (st.blend_op != D3DBLENDOP_ADD) return BlendKind::Other;
  if (st.src_blend == D3DBLEND_ONE && st.dest_blend == D3DBLEND_ZERO) return BlendKind::Replace;
  if (st.src_blend == D3DBLEND_SRCALPHA && st.dest_blend == D3DBLEND_INVSRCALPHA) return BlendKind::SourceAlpha;
  if (st.src_blend == D3DBLEND_SRCALPHA && st.dest_blend == D3DBLEND_ONE) return BlendKind::Additive;
  return BlendKind::Other;
}

}  // namespace

struct Rasterizer::Setup {
  Plane c[4];  // a, r, g, b
  bool const_color = true;
  uint32_t color = 0;
  Plane u, v, z;

  // Planes through three points (x_i, y_i) with values f_i.
  static Plane Fit(const double* x, const double* y, double f0, double f1, double f2) {
    double x1 = x[1] - x[0], y1 = y[1] - y[0], x2 = x[2] - x[0], y2 = y[2] - y[0];
    double det = x1 * y2 - x2 * y1;
    double a = ((f1 - f0) * y2 - (f2 - f0) * y1) / det;
    double b = ((f2 - f0) * x1 - (f1 - f0) * x2) / det;
    return Plane{f0 - a * x[0] - b * y[0], a, b};
  }
};

void Rasterizer::Begin(const RasterState& state) {
  st_ = state;
  target32_ = st_.target_format == D3DFMT_A8R8G8B8 || st_.target_format == D3DFMT_X8R8G8B8;
  dest_alpha_or_ = HasAlpha(st_.target_format) ? 0 : 0xFF000000u;
  need_texture_ = !st_.levels.empty() && st_.color_op != D3DTOP_DISABLE &&
                  (Uses(st_.color_op, st_.color_arg1, st_.color_arg2, D3DTA_TEXTURE) ||
                   Uses(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2, D3DTA_TEXTURE));
  for (uint32_t a = 0; a < 256; ++a)
    alpha_pass_[a] = !st_.alpha_test || pixel::Compare(a, st_.alpha_ref, st_.alpha_func);
  blend_ = KindOf(st_);

  // The sprite path: texture stage 0 either selects the texture or
  // modulates it with the diffuse colour, per colour and alpha, and a plain
  // blend.
  bool color_ok = SelectsTexture(st_.color_op, st_.color_arg1, st_.color_arg2) ||
                  ModulatesTexture(st_.color_op, st_.color_arg1, st_.color_arg2);
  bool alpha_ok = SelectsTexture(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2) ||
                  ModulatesTexture(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2);
  fused_mask_ = (ModulatesTexture(st_.color_op, st_.color_arg1, st_.color_arg2) ? 0x00FFFFFFu : 0) |
                (ModulatesTexture(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2) ? 0xFF000000u : 0);
  fused_ = st_.fast_paths && target32_ && need_texture_ && color_ok && alpha_ok && blend_ != BlendKind::Other &&
           !(st_.z_test && st_.depth);
  level_ = st_.levels.empty() ? nullptr : &st_.levels[0];
  linear_ = false;
  // SelectLevel gives the same level and filter whatever the texels per
  // pixel unless mip levels are chosen or the two filters differ.
  level_by_rho_ = (st_.levels.size() > 1 && st_.mip_filter != D3DTEXF_NONE) ||
                  IsLinear(st_.min_filter) != IsLinear(st_.mag_filter);
  ChooseSpanPaths();
}

void Rasterizer::SelectLevel(double rho) {
  if (st_.levels.empty()) {
    level_ = nullptr;
    return;
  }
  bool minify = rho > 1.0;
  DWORD filter = minify ? st_.min_filter : st_.mag_filter;
  size_t index = 0;
  if (minify && st_.mip_filter != D3DTEXF_NONE && st_.levels.size() > 1) {
    double l = std::floor(std::log2(rho) + 0.5);
    index = static_cast<size_t>(std::clamp(l, 0.0, static_cast<double>(st_.levels.size() - 1)));
  }
  level_ = &st_.levels[index];
  linear_ = IsLinear(filter);
}

// ---- Triangles ---------------------------------------------------------------------

void Rasterizer::Triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
  // Clockwise on screen (y down) has a positive area.
  if (st_.cull == D3DCULL_CCW && area < 0) return;
  if (st_.cull == D3DCULL_CW && area > 0) return;
  for (const ScreenVertex* v : {&a, &b, &c}) {
    if (!(std::fabs(v->x) <= kGuard && std::fabs(v->y) <= kGuard)) {
      ClippedTriangle(a, b, c);
      return;
    }
  }
  RasterTriangle(a, b, c);
}

void Rasterizer::ClippedTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  for (const ScreenVertex* v : {&a, &b, &c})
    if (!std::isfinite(v->x) || !std::isfinite(v->y)) return;
  // Sutherland-Hodgman against a rectangle one pixel around the clip rectangle.
  std::vector<ScreenVertex> poly = {a, b, c}, next;
  const double bounds[4] = {st_.clip_left - 1.0, st_.clip_top - 1.0, st_.clip_right + 1.0, st_.clip_bottom + 1.0};
  auto lerp_vertex = [](const ScreenVertex& p, const ScreenVertex& q, double t) {
    ScreenVertex r;
    r.x = static_cast<float>(p.x + (q.x - p.x) * t);
    r.y = static_cast<float>(p.y + (q.y - p.y) * t);
    r.z = static_cast<float>(p.z + (q.z - p.z) * t);
    r.u = static_cast<float>(p.u + (q.u - p.u) * t);
    r.v = static_cast<float>(p.v + (q.v - p.v) * t);
    uint32_t col = 0;
    for (int s = 0; s < 32; s += 8) {
      double pc = (p.color >> s) & 255, qc = (q.color >> s) & 255;
      col |= static_cast<uint32_t>(std::lround(pc + (qc - pc) * t)) << s;
    }
    r.color = col;
    return r;
  };
  for (int side = 0; side < 4; ++side) {
    next.clear();
    auto dist = [&](const ScreenVertex& v) {
      switch (side) {
        case 0: return v.x - bounds[0];
        case 1: return v.y - bounds[1];
        case 2: return bounds[2] - v.x;
        default: return bounds[3] - v.y;
      }
    };
    for (size_t i = 0; i < poly.size(); ++i) {
      const ScreenVertex& p = poly[i];
      const ScreenVertex& q = poly[(i + 1) % poly.size()];
      double dp = dist(p), dq = dist(q);
      if (dp >= 0) next.push_back(p);
      if ((dp >= 0) != (dq >= 0)) next.push_back(lerp_vertex(p, q, dp / (dp - dq)));
    }
    poly.swap(next);
    if (poly.size() < 3) return;
  }
  // The clipped polygon lies in the triangle's plane; draw it as a fan. The
  // pieces' attributes come from the same planes because the fan shares the
  // original triangle's flat colour when flat shading is on.
  for (size_t i = 1; i + 1 < poly.size(); ++i) {
    if (st_.flat) {
      ScreenVertex p0 = poly[0];
      p0.color = a.color;
      RasterTriangle(p0, poly[i], poly[i + 1]);
    } else {
      RasterTriangle(poly[0], poly[i], poly[i + 1]);
    }
  }
}

void Rasterizer::RasterTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  const ScreenVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    // Inside the guard band: rounds as llround does.
    X[i] = ToFixed(static_cast<double>(v[i]->x) * 256.0);
    Y[i] = ToFixed(static_cast<double>(v[i]->y) * 256.0);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }

  // Edge i runs from vertex i to vertex i+1; inside when A*px + B*py + C >= 0
  // at pixel centres (px, py integers), with the top-left rule as a bias.
  int64_t A[3], B[3], C[3];
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    A[i] = -256 * dy;
    B[i] = 256 * dx;
    C[i] = X[i] * dy - Y[i] * dx;
    bool top_left = (dy == 0 && dx > 0) || dy < 0;
    if (!top_left) C[i] -= 1;
  }

  int64_t ymin = std::min({Y[0], Y[1], Y[2]}), ymax = std::max({Y[0], Y[1], Y[2]});
  int64_t xmin = std::min({X[0], X[1], X[2]}), xmax = std::max({X[0], X[1], X[2]});
  int64_t row0 = std::max<int64_t>(CeilDiv(ymin, 256), st_.clip_top);
  int64_t row1 = std::min<int64_t>(FloorDiv(ymax, 256), st_.clip_bottom - 1);
  int64_t col0 = std::max<int64_t>(CeilDiv(xmin, 256), st_.clip_left);
  int64_t col1 = std::min<int64_t>(FloorDiv(xmax, 256), st_.clip_right - 1);
  if (row0 > row1 || col0 > col1) return;

  // Attribute planes over the snapped positions.
  Setup su;
  double px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    px[i] = X[i] / 256.0;
    py[i] = Y[i] / 256.0;
  }
  uint32_t col[3] = {LitColor(v[0]->color), LitColor(v[1]->color), LitColor(v[2]->color)};
  if (st_.flat) col[0] = col[1] = col[2] = LitColor(a.color);
  su.const_color = col[0] == col[1] && col[1] == col[2];
  su.color = col[0];
  if (!su.const_color) {
    for (int ch = 0; ch < 4; ++ch) {
      int shift = 24 - 8 * ch;
      su.c[ch] = Setup::Fit(px, py, (col[0] >> shift) & 255, (col[1] >> shift) & 255, (col[2] >> shift) & 255);
    }
  }
  su.z = Setup::Fit(px, py, v[0]->z, v[1]->z, v[2]->z);
  double tw = 1, th = 1;
  if (need_texture_) {
    su.u = Setup::Fit(px, py, v[0]->u, v[1]->u, v[2]->u);
    su.v = Setup::Fit(px, py, v[0]->v, v[1]->v, v[2]->v);
    const LevelView& l0 = st_.levels[0];
    double rho = 1.0;
    if (level_by_rho_)
      rho = std::max(std::hypot(su.u.dx * l0.width, su.v.dx * l0.height),
                     std::hypot(su.u.dy * l0.width, su.v.dy * l0.height));
    SelectLevel(rho);
    tw = level_->width;
    th = level_->height;
  }

  // The span of a row: its steps, the same on every row, are set here; its
  // values at the first pixel are set row by row.
  Span s;
  s.const_color = su.const_color;
  s.color = su.color;
  bool sliver[4] = {false, false, false, false};
  if (!su.const_color) {
    for (int ch = 0; ch < 4; ++ch) {
      int64_t dc = ToFixed(su.c[ch].dx * 65536.0);
      // A sliver: its one pixel a row takes the value at that pixel.
      sliver[ch] = dc > kMaxColorStep || dc < -kMaxColorStep;
      s.dc[ch] = static_cast<int32_t>(std::clamp(dc, -kMaxColorStep, kMaxColorStep));
    }
  }
  s.dz = ToFixed(su.z.dx * 65535.0 * 65536.0);
  if (need_texture_) {
    s.du = ToFixed(su.u.dx * tw * 65536.0);
    s.dv = ToFixed(su.v.dx * th * 65536.0);
  }

  FusedArgs fused;
  const bool sprite_path = FusedBegin(s, fused);

  // Each edge's bound on the columns of row j: floor((B j + C) / |A|).
  FloorSteps bound[3];
  for (int i = 0; i < 3; ++i)
    if (A[i] != 0) bound[i].Start(B[i], C[i], A[i] > 0 ? A[i] : -A[i], row0);
  const bool z_varies = su.z.dy != 0.0 || !std::isfinite(su.z.dx);
  bool z_ready = false;
  int64_t z_at0 = 0;
  for (int64_t j = row0; j <= row1; ++j, bound[0].Next(), bound[1].Next(), bound[2].Next()) {
    int64_t lo = col0, hi = col1;
    for (int i = 0; i < 3; ++i) {
      if (A[i] > 0) {
        lo = std::max(lo, -bound[i].q);
      } else if (A[i] < 0) {
        hi = std::min(hi, bound[i].q);
      } else if (B[i] * j + C[i] < 0) {
        hi = lo - 1;
      }
    }
    if (lo > hi) continue;
    // Fixed-point values are anchored at column 0 of the row, so a pixel's
    // attributes do not depend on where its span starts.
    double y0 = static_cast<double>(j);
    if (!su.const_color) {
      for (int ch = 0; ch < 4; ++ch) {
        int64_t c = sliver[ch] ? ToFixed(su.c[ch].At(static_cast<double>(lo), y0) * 65536.0)
                               : ToFixed(su.c[ch].At(0, y0) * 65536.0) + int64_t{s.dc[ch]} * lo;
        s.c[ch] = static_cast<int32_t>(std::clamp(c, -kMaxColorValue, kMaxColorValue));
      }
    }
    // Flat across the rows (sprites at one depth), the depth at column 0 is
    // the same on every row.
    if (z_varies || !z_ready) {
      z_at0 = ToFixed(su.z.At(0, y0) * 65535.0 * 65536.0);
      z_ready = true;
    }
    s.z = z_at0 + s.dz * lo;
    if (need_texture_) {
      s.u = ToFixed(su.u.At(0, y0) * tw * 65536.0) + s.du * lo;
      s.v = ToFixed(su.v.At(0, y0) * th * 65536.0) + s.dv * lo;
    }
    int y = static_cast<int>(j), x = static_cast<int>(lo), n = static_cast<int>(hi - lo + 1);
    if (sprite_path && FusedAt(y, x, n, s.u, s.v, s.z, fused)) {
      fused.loop(fused);
    } else {
      DrawSpan(y, x, n, s);
    }
  }
}

// ---- Rectangles ------------------------------------------------------------------------


void Rasterizer::TrianglePair(const ScreenVertex* const a[3], const ScreenVertex* const b[3]) {
  if (st_.fast_paths && TryRect(a, b)) return;
  Triangle(*a[0], *a[1], *a[2]);
  Triangle(*b[0], *b[1], *b[2]);
}

bool Rasterizer::TryRect(const ScreenVertex* const a[3], const ScreenVertex* const b[3]) {
  const ScreenVertex* all[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
  float xl = all[0]->x, xr = all[0]->x, yt = all[0]->y, yb = all[0]->y;
  for (const ScreenVertex* v : all) {
    xl = std::min(xl, v->x);
    xr = std::max(xr, v->x);
    yt = std::min(yt, v->y);
    yb = std::max(yb, v->y);
  }
  if (!(xl < xr && yt < yb)) return false;
  if (std::fabs(xl) > kGuard || std::fabs(xr) > kGuard || std::fabs(yt) > kGuard || std::fabs(yb) > kGuard)
    return false;
  // Every vertex on a corner; corner k = (right ? 1 : 0) | (bottom ? 2 : 0).
  const ScreenVertex* corner[4] = {nullptr, nullptr, nullptr, nullptr};
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    int seen = 0;
    for (int i = 0; i < 3; ++i) {
      const ScreenVertex* v = all[t * 3 + i];
      bool right = v->x == xr, bottom = v->y == yb;
      if (!(right || v->x == xl) || !(bottom || v->y == yt)) return false;
      int k = (right ? 1 : 0) | (bottom ? 2 : 0);
      if (seen & (1 << k)) return false;
      seen |= 1 << k;
      const ScreenVertex* c = corner[k];
      if (c && (c->color != v->color || c->u != v->u || c->v != v->v || c->z != v->z)) return false;
      corner[k] = v;
    }
    missing[t] = __builtin_ctz(~seen & 15);
  }
  // The two triangles must split the rectangle along a diagonal.
  if ((missing[0] ^ missing[1]) != 3) return false;
  // Back-face culling: both triangles have the same winding or it is not a
  // plain split; leave unusual cases to the triangle path.
  auto area = [](const ScreenVertex* const t[3]) {
    return (static_cast<double>(t[1]->x) - t[0]->x) * (static_cast<double>(t[2]->y) - t[0]->y) -
           (static_cast<double>(t[2]->x) - t[0]->x) * (static_cast<double>(t[1]->y) - t[0]->y);
  };
  double area_a = area(a), area_b = area(b);
  if ((area_a > 0) != (area_b > 0)) return false;
  if (st_.cull == D3DCULL_CCW && area_a < 0) return true;
  if (st_.cull == D3DCULL_CW && area_a > 0) return true;

  uint32_t color = corner[0]->color;
  float z = corner[0]->z;
  for (int k = 1; k < 4; ++k)
    if (corner[k]->color != color || corner[k]->z != z) return false;
  bool textured = need_texture_;
  if (textured) {
    if (corner[0]->u != corner[2]->u || corner[1]->u != corner[3]->u || corner[0]->v != corner[1]->v ||
        corner[2]->v != corner[3]->v)
      return false;
  }

  int64_t XL = std::llround(static_cast<double>(xl) * 256.0), XR = std::llround(static_cast<double>(xr) * 256.0);
  int64_t YT = std::llround(static_cast<double>(yt) * 256.0), YB = std::llround(static_cast<double>(yb) * 256.0);
  if (XL == XR || YT == YB) return true;  // nothing covered
  int64_t c0 = std::max<int64_t>(CeilDiv(XL, 256), st_.clip_left);
  int64_t c1 = std::min<int64_t>(CeilDiv(XR, 256) - 1, st_.clip_right - 1);
  int64_t r0 = std::max<int64_t>(CeilDiv(YT, 256), st_.clip_top);
  int64_t r1 = std::min<int64_t>(CeilDiv(YB, 256) - 1, st_.clip_bottom - 1);
  if (c0 > c1 || r0 > r1) return true;

  double fxl = XL / 256.0, fyt = YT / 256.0;
  double fxr = XR / 256.0, fyb = YB / 256.0;
  double dudx = 0, dvdy = 0, u_at0 = 0;
  double tw = 1, th = 1;
  if (textured) {
    dudx = (static_cast<double>(corner[1]->u) - corner[0]->u) / (fxr - fxl);
    dvdy = (static_cast<double>(corner[2]->v) - corner[0]->v) / (fyb - fyt);
    const LevelView& l0 = st_.levels[0];
    SelectLevel(std::max(std::fabs(dudx) * l0.width, std::fabs(dvdy) * l0.height));
    tw = level_->width;
    th = level_->height;
    u_at0 = corner[0]->u - fxl * dudx;  // u at column 0, as the triangle path anchors it
  }
  RectRows rows;
  rows.first = r0;
  rows.last = r1;
  rows.x = static_cast<int>(c0);
  rows.n = static_cast<int>(c1 - c0 + 1);
  rows.base.const_color = true;
  rows.base.color = LitColor(color);
  rows.base.z = ToFixed(static_cast<double>(z) * 65535.0 * 65536.0);
  rows.textured = textured;
  if (textured) {
    rows.base.du = ToFixed(dudx * tw * 65536.0);
    rows.base.u = ToFixed(u_at0 * tw * 65536.0) + rows.base.du * c0;
    rows.v0 = corner[0]->v;
    rows.top = fyt;
    rows.dvdy = dvdy;
    rows.height = th;
  }
  DrawRect(rows);
  return true;
}

// ---- Lines and points --------------------------------------------------------------------

void Rasterizer::Line(const ScreenVertex& a, const ScreenVertex& b) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  double x0 = std::llround(a.x * 256.0) / 256.0, y0 = std::llround(a.y * 256.0) / 256.0;
  double x1 = std::llround(b.x * 256.0) / 256.0, y1 = std::llround(b.y * 256.0) / 256.0;
  double dx = x1 - x0, dy = y1 - y0;
  bool x_major = std::fabs(dx) >= std::fabs(dy);
  double d0 = x_major ? x0 : y0, d1 = x_major ? x1 : y1;
  if (d0 == d1) {
    if (st_.last_pixel) Point(b);
    return;
  }
  // Pixel centres along the major axis from the start up to, not including,
  // the end; the end pixel itself follows with the last-pixel state.
  int64_t first, last;
  // Pixel indices of both axes must fit an int.
  if (!(std::fabs(x0) < 1e9 && std::fabs(y0) < 1e9 && std::fabs(x1) < 1e9 && std::fabs(y1) < 1e9)) return;
  if (d1 > d0) {
    first = static_cast<int64_t>(std::ceil(d0));
    last = static_cast<int64_t>(std::ceil(d1)) - 1;
  } else {
    first = static_cast<int64_t>(std::floor(d0));
    last = static_cast<int64_t>(std::floor(d1)) + 1;
  }
  int step = d1 > d0 ? 1 : -1;
  const int64_t range_begin = first, range_end = last;
  int64_t lo = x_major ? st_.clip_left : st_.clip_top;
  int64_t hi = (x_major ? st_.clip_right : st_.clip_bottom) - 1;
  uint32_t ca = LitColor(a.color), cb = st_.flat ? ca : LitColor(b.color);
  bool const_color = ca == cb;
  double tw = 1, th = 1;
  if (need_texture_) {
    const LevelView& l0 = st_.levels[0];
    double len = std::fabs(d1 - d0);
    SelectLevel(std::hypot((b.u - a.u) * l0.width, (b.v - a.v) * l0.height) / len);
    tw = level_->width;
    th = level_->height;
  }
  auto pixel_at = [&](double t, int px, int py) {
    if (px < st_.clip_left || px >= st_.clip_right || py < st_.clip_top || py >= st_.clip_bottom) return;
    Span s;
    s.const_color = true;
    if (const_color) {
      s.color = ca;
    } else {
      uint32_t c = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        double p = (ca >> sh) & 255, q = (cb >> sh) & 255;
        c |= static_cast<uint32_t>(std::lround(p + (q - p) * t)) << sh;
      }
      s.color = c;
    }
    s.z = ToFixed((a.z + (b.z - a.z) * t) * 65535.0 * 65536.0);
    if (need_texture_) {
      s.u = ToFixed((a.u + (b.u - a.u) * t) * tw * 65536.0);
      s.v = ToFixed((a.v + (b.v - a.v) * t) * th * 65536.0);
    }
    SpanChunk(py, px, 1, s);
  };
  if (step > 0) {
    first = std::max(first, lo);
    last = std::min(last, hi);
  } else {
    first = std::min(first, hi);
    last = std::max(last, lo);
  }
  for (int64_t i = first; step > 0 ? i <= last : i >= last; i += step) {
    double t = (static_cast<double>(i) - d0) / (d1 - d0);
    double minor = x_major ? y0 + dy * t : x0 + dx * t;
    int m = static_cast<int>(std::floor(minor + 0.5));
    if (x_major)
      pixel_at(t, static_cast<int>(i), m);
    else
      pixel_at(t, m, static_cast<int>(i));
  }
  if (st_.last_pixel) {
    int ex = static_cast<int>(std::floor(x1 + 0.5)), ey = static_cast<int>(std::floor(y1 + 0.5));
    int64_t major_end = x_major ? ex : ey;
    bool drawn = step > 0 ? (major_end >= range_begin && major_end <= range_end)
                          : (major_end <= range_begin && major_end >= range_end);
    if (!drawn) pixel_at(1.0, ex, ey);
  }
}

void Rasterizer::Point(const ScreenVertex& a) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
  double fx = std::floor(a.x + 0.5), fy = std::floor(a.y + 0.5);
  if (fx < st_.clip_left || fx >= st_.clip_right || fy < st_.clip_top || fy >= st_.clip_bottom) return;
  if (need_texture_) SelectLevel(1.0);
  Span s;
  s.const_color = true;
  s.color = LitColor(a.color);
  s.z = ToFixed(a.z * 65535.0 * 65536.0);
  if (need_texture_) {
    s.u = ToFixed(a.u * level_->width * 65536.0);
    s.v = ToFixed(a.v * level_->height * 65536.0);
  }
  SpanChunk(static_cast<int>(fy), static_cast<int>(fx), 1, s);
}

}  // namespace standin::d3d8::impl

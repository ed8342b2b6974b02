#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "format.h"

namespace standin::d3d8::impl {
namespace {

constexpr int kChunk = 64;
// Vertices beyond this many pixels from the origin are clipped in floating
// point before the fixed-point edge functions see them.
constexpr double kGuard = 16384.0;
constexpr int64_t kZMax = int64_t{65535} << 16;

// An attribute (depth, texel position) in 16.16 fixed point. Whatever the
// vertices hold, the value and its step stay within 2^44, so that stepping
// across any span (at most 2^14 pixels) stays far inside 64 bits; NaN is 0.
inline int64_t ToFixed(double v) {
  constexpr double kLimit = 17592186044416.0;  // 2^44
  if (!(v == v)) return 0;
  return std::llround(std::clamp(v, -kLimit, kLimit));
}
// Colour channels in 16.16 span 0 to 255 << 16. A larger step per pixel only
// occurs in a sliver that covers one pixel per row.
constexpr int64_t kMaxColorStep = int64_t{256} << 16;
constexpr int64_t kMaxColorValue = int64_t{1} << 29;

// round(t / 255) for t in 0..65025.
inline uint32_t Div255(uint32_t t) {
  t += 128;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t Mul8(uint32_t a, uint32_t b) { return Div255(a * b); }
inline uint32_t Ch(uint32_t c, int shift) { return (c >> shift) & 255u; }

template <class F>
inline uint32_t PerChannel(uint32_t x, uint32_t y, F f) {
  return (f(x >> 24, y >> 24) << 24) | (f(Ch(x, 16), Ch(y, 16)) << 16) | (f(Ch(x, 8), Ch(y, 8)) << 8) |
         f(x & 255u, y & 255u);
}

inline uint32_t Modulate(uint32_t x, uint32_t y) {
  return PerChannel(x, y, [](uint32_t a, uint32_t b) { return Mul8(a, b); });
}

// a + (b - a) * f / 256 on all four channels, f in 0..256.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// s * a + d * (255 - a), each channel divided by 255 with rounding.
inline uint32_t BlendSrcAlpha(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24, ia = 255 - a;
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
  uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

inline bool Compare(uint32_t a, uint32_t b, DWORD func) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
  }
}

// Texel index along one axis after addressing; -1 for the border colour.
inline int Address(int64_t i, int n, DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_CLAMP:
      return static_cast<int>(std::clamp<int64_t>(i, 0, n - 1));
    case D3DTADDRESS_BORDER:
      return (i < 0 || i >= n) ? -1 : static_cast<int>(i);
    case D3DTADDRESS_MIRROR: {
      int64_t p = int64_t{2} * n;
      int64_t m = ((i % p) + p) % p;
      return static_cast<int>(m < n ? m : p - 1 - m);
    }
    case D3DTADDRESS_MIRRORONCE: {
      int64_t m = i < 0 ? -i - 1 : i;
      return static_cast<int>(std::min<int64_t>(m, n - 1));
    }
    default: {  // wrap
      int64_t m = i % n;
      return static_cast<int>(m < 0 ? m + n : m);
    }
  }
}

inline uint32_t Fetch(const LevelView& l, int64_t iu, int64_t iv, DWORD au, DWORD av, uint32_t border) {
  int x = Address(iu, l.width, au);
  int y = Address(iv, l.height, av);
  if (x < 0 || y < 0) return border;
  return l.texels[static_cast<size_t>(y) * l.pitch + x] | l.alpha_or;
}

inline uint32_t ClampChannel(int32_t v) {
  v = (v + 0x8000) >> 16;
  return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

}  // namespace

struct Rasterizer::Span {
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
  target_alpha_ = HasAlpha(st_.target_format);
  auto uses = [](DWORD op, DWORD a1, DWORD a2, DWORD which) {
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
  };
  bool color_disabled = st_.color_op == D3DTOP_DISABLE;
  need_texture_ = !st_.levels.empty() && !color_disabled &&
                  (uses(st_.color_op, st_.color_arg1, st_.color_arg2, D3DTA_TEXTURE) ||
                   uses(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2, D3DTA_TEXTURE));
  need_diffuse_ = true;
  for (uint32_t a = 0; a < 256; ++a) alpha_pass_[a] = !st_.alpha_test || Compare(a, st_.alpha_ref, st_.alpha_func);

  // The fused path: texture stage 0 either selects the texture or modulates
  // it with the diffuse colour, per colour and alpha, and a plain blend.
  auto selects_texture = [](DWORD op, DWORD a1, DWORD a2) {
    return (op == D3DTOP_SELECTARG1 && a1 == D3DTA_TEXTURE) || (op == D3DTOP_SELECTARG2 && a2 == D3DTA_TEXTURE);
  };
  auto modulates = [](DWORD op, DWORD a1, DWORD a2) {
    auto diffuse = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
    return op == D3DTOP_MODULATE &&
           ((a1 == D3DTA_TEXTURE && diffuse(a2)) || (a2 == D3DTA_TEXTURE && diffuse(a1)));
  };
  bool color_ok = selects_texture(st_.color_op, st_.color_arg1, st_.color_arg2) ||
                  modulates(st_.color_op, st_.color_arg1, st_.color_arg2);
  bool alpha_ok = selects_texture(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2) ||
                  modulates(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2);
  fused_mask_ = (modulates(st_.color_op, st_.color_arg1, st_.color_arg2) ? 0x00FFFFFFu : 0) |
                (modulates(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2) ? 0xFF000000u : 0);
  fused_blend_ = -1;
  if (!st_.blend || (st_.src_blend == D3DBLEND_ONE && st_.dest_blend == D3DBLEND_ZERO && st_.blend_op == D3DBLENDOP_ADD))
    fused_blend_ = 0;
  else if (st_.src_blend == D3DBLEND_SRCALPHA && st_.dest_blend == D3DBLEND_INVSRCALPHA && st_.blend_op == D3DBLENDOP_ADD)
    fused_blend_ = 1;
  else if (st_.src_blend == D3DBLEND_SRCALPHA && st_.dest_blend == D3DBLEND_ONE && st_.blend_op == D3DBLENDOP_ADD)
    fused_blend_ = 2;
  fused_ = st_.fast_paths && target32_ && need_texture_ && color_ok && alpha_ok && fused_blend_ >= 0 && !(st_.z_test && st_.depth);
  level_ = st_.levels.empty() ? nullptr : &st_.levels[0];
  linear_ = false;
  if (!target32_) convert_.resize(kChunk);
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
  linear_ = filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC || filter == D3DTEXF_FLATCUBIC ||
            filter == D3DTEXF_GAUSSIANCUBIC;
}

// ---- Spans -------------------------------------------------------------------------

void Rasterizer::DrawSpan(int y, int x, int n, Span& s) {
  if (FusedSpan(y, x, n, s)) return;
  while (n > 0) {
    int m = std::min(n, kChunk);
    SpanChunk(y, x, m, s);
    s.Advance(m);
    x += m;
    n -= m;
  }
}

template <int kBlend, bool kModulate, bool kAlphaTest, bool kLinear>
void Rasterizer::FusedRow(uint32_t* dst, const FusedSource& src, int64_t u, int64_t du, int n, uint32_t color) {
  uint32_t ca = color >> 24, cr = Ch(color, 16), cg = Ch(color, 8), cb = color & 255;
  const uint32_t* row0 = src.row0;
  const uint32_t* row1 = src.row1;
  const uint32_t ao = src.alpha_or;
  const int w = src.width;
  for (int k = 0; k < n; ++k, u += du) {
    uint32_t t;
    if (kLinear) {
      int64_t uu = u - 0x8000;
      int64_t iu = uu >> 16;
      uint32_t fu = static_cast<uint32_t>((uu >> 8) & 0xFF);
      uint32_t t00, t10, t01, t11;
      if (iu >= 0 && iu + 1 < w) {
        t00 = row0[iu], t10 = row0[iu + 1], t01 = row1[iu], t11 = row1[iu + 1];
      } else {
        int a = Address(iu, w, src.address_u), b = Address(iu + 1, w, src.address_u);
        t00 = a < 0 ? src.border : row0[a];
        t10 = b < 0 ? src.border : row0[b];
        t01 = a < 0 ? src.border : row1[a];
        t11 = b < 0 ? src.border : row1[b];
      }
      t = Lerp(Lerp(t00 | ao, t10 | ao, fu), Lerp(t01 | ao, t11 | ao, fu), src.fv);
    } else {
      t = row0[u >> 16] | ao;
    }
    if (kModulate) {
      t = (Mul8(t >> 24, ca) << 24) | (Mul8(Ch(t, 16), cr) << 16) | (Mul8(Ch(t, 8), cg) << 8) | Mul8(t & 255, cb);
    }
    uint32_t a = t >> 24;
    if (kAlphaTest && !alpha_pass_[a]) continue;
    if (kBlend == 0) {
      dst[k] = t;
    } else if (kBlend == 1) {
      if (a == 255) {
        dst[k] = t;
      } else if (a != 0) {
        dst[k] = BlendSrcAlpha(t, dst[k]);
      }
    } else if (a != 0) {
      uint32_t d = dst[k];
      dst[k] = PerChannel(t, d, [a](uint32_t sc, uint32_t dc) { return std::min(255u, dc + Mul8(sc, a)); });
    }
  }
}

bool Rasterizer::FusedSpan(int y, int x, int n, const Span& s) {
  if (!fused_ || !s.const_color || s.dv != 0 || !level_) return false;
  const LevelView& l = *level_;
  int64_t u = s.u, v = s.v;
  bool linear = linear_;
  // Linear filtering that lands exactly on texel centres is point sampling.
  if (linear && (s.du & 0xFFFF) == 0 && ((u - 0x8000) & 0xFFFF) == 0 && ((v - 0x8000) & 0xFFFF) == 0) linear = false;
  int64_t z_last = s.z + s.dz * (n - 1);
  if (s.z < 0 || s.z > kZMax || z_last < 0 || z_last > kZMax) return false;
  FusedSource src;
  src.width = l.width;
  src.alpha_or = l.alpha_or;
  src.address_u = st_.address_u;
  src.border = st_.border_color;
  if (linear) {
    int64_t vv = v - 0x8000;
    int r0 = Address(vv >> 16, l.height, st_.address_v), r1 = Address((vv >> 16) + 1, l.height, st_.address_v);
    if (r0 < 0 || r1 < 0) return false;  // border rows: the general path
    src.row0 = l.texels + static_cast<size_t>(r0) * l.pitch;
    src.row1 = l.texels + static_cast<size_t>(r1) * l.pitch;
    src.fv = static_cast<uint32_t>((vv >> 8) & 0xFF);
  } else {
    int64_t u_last = u + s.du * (n - 1);
    if (std::min(u, u_last) < 0 || std::max(u, u_last) >= (int64_t{l.width} << 16) || v < 0 ||
        v >= (int64_t{l.height} << 16))
      return false;
    src.row0 = src.row1 = l.texels + static_cast<size_t>(v >> 16) * l.pitch;
  }
  uint32_t color = s.color | ~fused_mask_;  // channels that select the texture modulate by 255
  bool modulate = color != 0xFFFFFFFFu;
  uint32_t* dst = reinterpret_cast<uint32_t*>(st_.target + static_cast<size_t>(y) * st_.target_pitch) + x;
  int mode = fused_blend_ * 8 + (modulate ? 4 : 0) + (st_.alpha_test ? 2 : 0) + (linear ? 1 : 0);
#define HALL_FUSED(m, b, mod, t, lin) \
  case m: FusedRow<b, mod, t, lin>(dst, src, u, s.du, n, color); break;
  switch (mode) {
    HALL_FUSED(0, 0, false, false, false) HALL_FUSED(1, 0, false, false, true)
    HALL_FUSED(2, 0, false, true, false) HALL_FUSED(3, 0, false, true, true)
    HALL_FUSED(4, 0, true, false, false) HALL_FUSED(5, 0, true, false, true)
    HALL_FUSED(6, 0, true, true, false) HALL_FUSED(7, 0, true, true, true)
    HALL_FUSED(8, 1, false, false, false) HALL_FUSED(9, 1, false, false, true)
    HALL_FUSED(10, 1, false, true, false) HALL_FUSED(11, 1, false, true, true)
    HALL_FUSED(12, 1, true, false, false) HALL_FUSED(13, 1, true, false, true)
    HALL_FUSED(14, 1, true, true, false) HALL_FUSED(15, 1, true, true, true)
    HALL_FUSED(16, 2, false, false, false) HALL_FUSED(17, 2, false, false, true)
    HALL_FUSED(18, 2, false, true, false) HALL_FUSED(19, 2, false, true, true)
    HALL_FUSED(20, 2, true, false, false) HALL_FUSED(21, 2, true, false, true)
    HALL_FUSED(22, 2, true, true, false) HALL_FUSED(23, 2, true, true, true)
    default: return false;
  }
#undef HALL_FUSED
  return true;
}

void Rasterizer::SpanChunk(int y, int x, int n, Span& s) {
  uint8_t mask[kChunk];
  std::memset(mask, 1, static_cast<size_t>(n));

  // Depth: clip to 0..1, test, keep for writing.
  uint16_t zv[kChunk];
  uint16_t* zrow = st_.depth ? st_.depth + static_cast<size_t>(y) * st_.depth_pitch + x : nullptr;
  int64_t z_last = s.z + s.dz * (n - 1);
  bool z_clip = s.z < 0 || s.z > kZMax || z_last < 0 || z_last > kZMax;
  bool z_test = st_.z_test && zrow;
  bool z_write = st_.z_write && zrow && st_.z_test;
  if (z_clip || z_test || z_write) {
    int64_t z = s.z;
    for (int k = 0; k < n; ++k, z += s.dz) {
      if (z < 0 || z > kZMax) {
        mask[k] = 0;
        zv[k] = 0;
        continue;
      }
      zv[k] = static_cast<uint16_t>((z + 0x8000) >> 16);
    }
    if (z_test) {
      for (int k = 0; k < n; ++k) mask[k] &= Compare(zv[k], zrow[k], st_.z_func) ? 1 : 0;
    }
  }

  // Diffuse colour.
  uint32_t diffuse[kChunk];
  if (s.const_color) {
    for (int k = 0; k < n; ++k) diffuse[k] = s.color;
  } else {
    int32_t c[4] = {s.c[0], s.c[1], s.c[2], s.c[3]};
    for (int k = 0; k < n; ++k) {
      diffuse[k] = (ClampChannel(c[0]) << 24) | (ClampChannel(c[1]) << 16) | (ClampChannel(c[2]) << 8) |
                   ClampChannel(c[3]);
      for (int i = 0; i < 4; ++i) c[i] += s.dc[i];
    }
  }

  // Texture stage 0 sample (white without a texture).
  uint32_t tex[kChunk];
  if (need_texture_ && level_) {
    const LevelView& l = *level_;
    int64_t u = s.u, v = s.v;
    if (!linear_) {
      int64_t u_last = u + s.du * (n - 1), v_last = v + s.dv * (n - 1);
      int64_t w = int64_t{l.width} << 16, h = int64_t{l.height} << 16;
      bool inside = std::min(u, u_last) >= 0 && std::max(u, u_last) < w && std::min(v, v_last) >= 0 &&
                    std::max(v, v_last) < h;
      if (inside && s.dv == 0) {
        const uint32_t* row = l.texels + static_cast<size_t>(v >> 16) * l.pitch;
        uint32_t ao = l.alpha_or;
        for (int k = 0; k < n; ++k, u += s.du) tex[k] = row[u >> 16] | ao;
      } else if (inside) {
        for (int k = 0; k < n; ++k, u += s.du, v += s.dv)
          tex[k] = l.texels[static_cast<size_t>(v >> 16) * l.pitch + (u >> 16)] | l.alpha_or;
      } else {
        for (int k = 0; k < n; ++k, u += s.du, v += s.dv)
          tex[k] = Fetch(l, u >> 16, v >> 16, st_.address_u, st_.address_v, st_.border_color);
      }
    } else {
      for (int k = 0; k < n; ++k, u += s.du, v += s.dv) {
        int64_t uu = u - 0x8000, vv = v - 0x8000;
        int64_t iu = uu >> 16, iv = vv >> 16;
        uint32_t fu = static_cast<uint32_t>((uu >> 8) & 0xFF), fv = static_cast<uint32_t>((vv >> 8) & 0xFF);
        uint32_t t00, t10, t01, t11;
        if (iu >= 0 && iv >= 0 && iu + 1 < l.width && iv + 1 < l.height) {
          const uint32_t* p = l.texels + static_cast<size_t>(iv) * l.pitch + iu;
          t00 = p[0] | l.alpha_or;
          t10 = p[1] | l.alpha_or;
          t01 = p[l.pitch] | l.alpha_or;
          t11 = p[l.pitch + 1] | l.alpha_or;
        } else {
          t00 = Fetch(l, iu, iv, st_.address_u, st_.address_v, st_.border_color);
          t10 = Fetch(l, iu + 1, iv, st_.address_u, st_.address_v, st_.border_color);
          t01 = Fetch(l, iu, iv + 1, st_.address_u, st_.address_v, st_.border_color);
          t11 = Fetch(l, iu + 1, iv + 1, st_.address_u, st_.address_v, st_.border_color);
        }
        tex[k] = Lerp(Lerp(t00, t10, fu), Lerp(t01, t11, fu), fv);
      }
    }
  } else {
    for (int k = 0; k < n; ++k) tex[k] = 0xFFFFFFFFu;
  }

  // Stage 0 colour and alpha operations.
  uint32_t factor[kChunk];
  bool factor_ready = false;
  uint32_t scratch[4][kChunk];
  int scratch_used = 0;
  auto arg = [&](DWORD a) -> const uint32_t* {
    const uint32_t* p;
    switch (a & D3DTA_SELECTMASK) {
      case D3DTA_TEXTURE: p = tex; break;
      case D3DTA_TFACTOR:
        if (!factor_ready) {
          for (int k = 0; k < n; ++k) factor[k] = st_.texture_factor;
          factor_ready = true;
        }
        p = factor;
        break;
      case D3DTA_SPECULAR:
      case D3DTA_TEMP: {
        uint32_t* z = scratch[scratch_used++ & 3];
        std::memset(z, 0, sizeof(uint32_t) * static_cast<size_t>(n));
        p = z;
        break;
      }
      default: p = diffuse; break;  // diffuse, current
    }
    if (a & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) {
      uint32_t* q = scratch[scratch_used++ & 3];
      for (int k = 0; k < n; ++k) {
        uint32_t c = p[k];
        if (a & D3DTA_ALPHAREPLICATE) c = (c >> 24) * 0x01010101u;
        if (a & D3DTA_COMPLEMENT) c = ~c;
        q[k] = c;
      }
      p = q;
    }
    return p;
  };
  auto apply = [&](DWORD op, DWORD a1, DWORD a2, uint32_t* out) -> const uint32_t* {
    const uint32_t* x = arg(a1);
    const uint32_t* y = arg(a2);
    switch (op) {
      case D3DTOP_SELECTARG1: return x;
      case D3DTOP_SELECTARG2: return y;
      case D3DTOP_ADD:
        for (int k = 0; k < n; ++k)
          out[k] = PerChannel(x[k], y[k], [](uint32_t p, uint32_t q) { return std::min(255u, p + q); });
        return out;
      case D3DTOP_MODULATE2X:
      case D3DTOP_MODULATE4X: {
        uint32_t sh = op == D3DTOP_MODULATE2X ? 1 : 2;
        for (int k = 0; k < n; ++k)
          out[k] = PerChannel(x[k], y[k], [sh](uint32_t p, uint32_t q) { return std::min(255u, Mul8(p, q) << sh); });
        return out;
      }
      case D3DTOP_ADDSIGNED:
      case D3DTOP_ADDSIGNED2X: {
        int sh = op == D3DTOP_ADDSIGNED2X ? 1 : 0;
        for (int k = 0; k < n; ++k)
          out[k] = PerChannel(x[k], y[k], [sh](uint32_t p, uint32_t q) {
            int v = (static_cast<int>(p + q) - 128) * (1 << sh);
            return static_cast<uint32_t>(std::clamp(v, 0, 255));
          });
        return out;
      }
      case D3DTOP_SUBTRACT:
        for (int k = 0; k < n; ++k)
          out[k] = PerChannel(x[k], y[k], [](uint32_t p, uint32_t q) { return p > q ? p - q : 0u; });
        return out;
      case D3DTOP_ADDSMOOTH:
        for (int k = 0; k < n; ++k)
          out[k] = PerChannel(x[k], y[k], [](uint32_t p, uint32_t q) { return std::min(255u, p + q - Mul8(p, q)); });
        return out;
      case D3DTOP_BLENDDIFFUSEALPHA:
      case D3DTOP_BLENDCURRENTALPHA:
      case D3DTOP_BLENDTEXTUREALPHA:
      case D3DTOP_BLENDFACTORALPHA:
      case D3DTOP_BLENDTEXTUREALPHAPM: {
        const uint32_t* src = op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM
                                  ? tex
                                  : op == D3DTOP_BLENDFACTORALPHA ? arg(D3DTA_TFACTOR) : diffuse;
        bool pm = op == D3DTOP_BLENDTEXTUREALPHAPM;
        for (int k = 0; k < n; ++k) {
          uint32_t al = src[k] >> 24;
          out[k] = PerChannel(x[k], y[k], [al, pm](uint32_t p, uint32_t q) {
            return pm ? std::min(255u, p + Mul8(q, 255 - al)) : Div255(p * al + q * (255 - al));
          });
        }
        return out;
      }
      default:  // modulate and the operations this device does not offer
        for (int k = 0; k < n; ++k) out[k] = Modulate(x[k], y[k]);
        return out;
    }
  };

  uint32_t color_out[kChunk], alpha_out[kChunk], src_buf[kChunk];
  const uint32_t* src;
  if (st_.color_op == D3DTOP_DISABLE) {
    src = diffuse;
  } else if (st_.color_op == st_.alpha_op && st_.color_arg1 == st_.alpha_arg1 &&
             st_.color_arg2 == st_.alpha_arg2) {
    src = apply(st_.color_op, st_.color_arg1, st_.color_arg2, color_out);
  } else {
    const uint32_t* c = apply(st_.color_op, st_.color_arg1, st_.color_arg2, color_out);
    const uint32_t* a = st_.alpha_op == D3DTOP_DISABLE ? diffuse
                                                       : apply(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2, alpha_out);
    for (int k = 0; k < n; ++k) src_buf[k] = (c[k] & 0x00FFFFFFu) | (a[k] & 0xFF000000u);
    src = src_buf;
  }

  if (st_.alpha_test) {
    for (int k = 0; k < n; ++k) mask[k] &= alpha_pass_[src[k] >> 24] ? 1 : 0;
  }

  // Blend into the target.
  uint8_t* row_bytes = st_.target + static_cast<size_t>(y) * st_.target_pitch;
  uint32_t* dst;
  if (target32_) {
    dst = reinterpret_cast<uint32_t*>(row_bytes) + x;
  } else {
    dst = convert_.data();
    DecodeRow(st_.target_format, row_bytes + static_cast<size_t>(x) * BytesPerPixel(st_.target_format), dst, n);
  }

  DWORD sb = st_.src_blend, db = st_.dest_blend;
  if (!st_.blend || (sb == D3DBLEND_ONE && db == D3DBLEND_ZERO && st_.blend_op == D3DBLENDOP_ADD)) {
    for (int k = 0; k < n; ++k)
      if (mask[k]) dst[k] = src[k];
  } else if (sb == D3DBLEND_SRCALPHA && db == D3DBLEND_INVSRCALPHA && st_.blend_op == D3DBLENDOP_ADD) {
    for (int k = 0; k < n; ++k)
      if (mask[k]) dst[k] = BlendSrcAlpha(src[k], dst[k]);
  } else {
    uint32_t dest_alpha_or = target_alpha_ ? 0 : 0xFF000000u;
    DWORD op = st_.blend_op;
    for (int k = 0; k < n; ++k) {
      if (!mask[k]) continue;
      uint32_t s = src[k], d = dst[k] | dest_alpha_or;
      uint32_t sa = s >> 24, da = d >> 24;
      auto factor_of = [&](DWORD f, uint32_t sc, uint32_t dc, bool alpha) -> uint32_t {
        switch (f) {
          case D3DBLEND_ZERO: return 0;
          case D3DBLEND_ONE: return 255;
          case D3DBLEND_SRCCOLOR: return sc;
          case D3DBLEND_INVSRCCOLOR: return 255 - sc;
          case D3DBLEND_SRCALPHA: return sa;
          case D3DBLEND_INVSRCALPHA: return 255 - sa;
          case D3DBLEND_DESTALPHA: return da;
          case D3DBLEND_INVDESTALPHA: return 255 - da;
          case D3DBLEND_DESTCOLOR: return dc;
          case D3DBLEND_INVDESTCOLOR: return 255 - dc;
          case D3DBLEND_SRCALPHASAT: return alpha ? 255 : std::min(sa, 255 - da);
          default: return 255;
        }
      };
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
        bool alpha = shift == 24;
        uint32_t fs = factor_of(sb, sc, dc, alpha), fd = factor_of(db, sc, dc, alpha);
        uint32_t r;
        switch (op) {
          case D3DBLENDOP_SUBTRACT: {
            uint32_t p = sc * fs, q = dc * fd;
            r = p > q ? Div255(p - q) : 0;
            break;
          }
          case D3DBLENDOP_REVSUBTRACT: {
            uint32_t p = sc * fs, q = dc * fd;
            r = q > p ? Div255(q - p) : 0;
            break;
          }
          case D3DBLENDOP_MIN: r = std::min(sc, dc); break;
          case D3DBLENDOP_MAX: r = std::max(sc, dc); break;
          default: {
            uint32_t t = sc * fs + dc * fd;
            r = t >= 65025 ? 255 : Div255(t);
            break;
          }
        }
        out |= r << shift;
      }
      dst[k] = out;
    }
  }

  if (!target32_) {
    int bpp = BytesPerPixel(st_.target_format);
    uint8_t* p = row_bytes + static_cast<size_t>(x) * bpp;
    for (int k = 0; k < n; ++k)
      if (mask[k]) EncodePixel(st_.target_format, dst[k], p + k * bpp);
  }
  if (z_write) {
    for (int k = 0; k < n; ++k)
      if (mask[k]) zrow[k] = zv[k];
  }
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
    X[i] = std::llround(static_cast<double>(v[i]->x) * 256.0);
    Y[i] = std::llround(static_cast<double>(v[i]->y) * 256.0);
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
    double rho = std::max(std::hypot(su.u.dx * l0.width, su.v.dx * l0.height),
                          std::hypot(su.u.dy * l0.width, su.v.dy * l0.height));
    SelectLevel(rho);
    tw = level_->width;
    th = level_->height;
  }

  for (int64_t j = row0; j <= row1; ++j) {
    int64_t lo = col0, hi = col1;
    for (int i = 0; i < 3; ++i) {
      int64_t r = B[i] * j + C[i];
      if (A[i] > 0) {
        lo = std::max(lo, CeilDiv(-r, A[i]));
      } else if (A[i] < 0) {
        hi = std::min(hi, FloorDiv(r, -A[i]));
      } else if (r < 0) {
        hi = lo - 1;
      }
    }
    if (lo > hi) continue;
    // Fixed-point values are anchored at column 0 of the row, so a pixel's
    // attributes do not depend on where its span starts.
    double y0 = static_cast<double>(j);
    Span s;
    s.const_color = su.const_color;
    s.color = su.color;
    if (!su.const_color) {
      for (int ch = 0; ch < 4; ++ch) {
        int64_t dc = ToFixed(su.c[ch].dx * 65536.0);
        int64_t c = ToFixed(su.c[ch].At(0, y0) * 65536.0) + dc * lo;
        if (dc > kMaxColorStep || dc < -kMaxColorStep) {
          // A sliver: its one pixel takes the value at that pixel.
          dc = std::clamp(dc, -kMaxColorStep, kMaxColorStep);
          c = ToFixed(su.c[ch].At(static_cast<double>(lo), y0) * 65536.0);
        }
        s.dc[ch] = static_cast<int32_t>(dc);
        s.c[ch] = static_cast<int32_t>(std::clamp(c, -kMaxColorValue, kMaxColorValue));
      }
    }
    s.dz = ToFixed(su.z.dx * 65535.0 * 65536.0);
    s.z = ToFixed(su.z.At(0, y0) * 65535.0 * 65536.0) + s.dz * lo;
    if (need_texture_) {
      s.du = ToFixed(su.u.dx * tw * 65536.0);
      s.u = ToFixed(su.u.At(0, y0) * tw * 65536.0) + s.du * lo;
      s.dv = ToFixed(su.v.dx * th * 65536.0);
      s.v = ToFixed(su.v.At(0, y0) * th * 65536.0) + s.dv * lo;
    }
    DrawSpan(static_cast<int>(j), static_cast<int>(lo), static_cast<int>(hi - lo + 1), s);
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
  Span base;
  base.const_color = true;
  base.color = LitColor(color);
  base.z = ToFixed(static_cast<double>(z) * 65535.0 * 65536.0);
  if (textured) {
    base.du = ToFixed(dudx * tw * 65536.0);
    base.u = ToFixed(u_at0 * tw * 65536.0) + base.du * c0;
  }
  int n = static_cast<int>(c1 - c0 + 1);
  for (int64_t j = r0; j <= r1; ++j) {
    Span s = base;
    if (textured) {
      double v = corner[0]->v + (static_cast<double>(j) - fyt) * dvdy;
      s.v = ToFixed(v * th * 65536.0);
    }
    DrawSpan(static_cast<int>(j), static_cast<int>(c0), n, s);
  }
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

// Spans: the pixels of one row of a primitive. The sprite path draws the
// common case (a constant colour, samples along one texture row, a plain
// blend) in one loop chosen per draw; everything else goes through the
// stages of the general path a chunk at a time: depth, diffuse colour,
// texture sample, texture stage 0, alpha test, blend, depth write. Both give
// the same pixels.

#include <algorithm>
#include <cstring>

#include "format.h"
#include "pixel.h"
#include "pixel_wide.h"
#include "raster.h"

namespace standin::d3d8::impl {

namespace {

constexpr int kChunk = 64;
constexpr int64_t kZMax = int64_t{65535} << 16;

using pixel::Ch;
using pixel::Div255;
using pixel::Mul8;
using pixel::PerChannel;

inline uint32_t ClampChannel(int32_t v) {
  v = (v + 0x8000) >> 16;
  return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

inline bool DepthInRange(int64_t z, int64_t dz, int n) {
  int64_t last = z + dz * (n - 1);
  return z >= 0 && z <= kZMax && last >= 0 && last <= kZMax;
}

// The rows a bilinear sample at v (16.16 texels) reads from a level.
pixel::BilinearRows RowsAt(const LevelView& l, int64_t v, const RasterState& st) {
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

inline uint32_t Fetch(const LevelView& l, int64_t iu, int64_t iv, const RasterState& st) {
  int x = pixel::Address(iu, l.width, st.address_u);
  int y = pixel::Address(iv, l.height, st.address_v);
  if (x < 0 || y < 0) return st.border_color;
  return l.texels[static_cast<size_t>(y) * l.pitch + x] | l.alpha_or;
}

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

// Any blend through its factors, one channel at a time.
uint32_t BlendFactor(DWORD f, uint32_t sc, uint32_t dc, uint32_t sa, uint32_t da, bool alpha) {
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
}

uint32_t BlendAny(uint32_t s, uint32_t d, const RasterState& st) {
  uint32_t sa = s >> 24, da = d >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
    bool alpha = shift == 24;
    uint32_t fs = BlendFactor(st.src_blend, sc, dc, sa, da, alpha);
    uint32_t fd = BlendFactor(st.dest_blend, sc, dc, sa, da, alpha);
    uint32_t p = sc * fs, q = dc * fd, r;
    switch (st.blend_op) {
      case D3DBLENDOP_SUBTRACT: r = p > q ? Div255(p - q) : 0; break;
      case D3DBLENDOP_REVSUBTRACT: r = q > p ? Div255(q - p) : 0; break;
      case D3DBLENDOP_MIN: r = std::min(sc, dc); break;
      case D3DBLENDOP_MAX: r = std::max(sc, dc); break;
      default: r = p + q >= 65025 ? 255 : Div255(p + q); break;
    }
    out |= r << shift;
  }
  return out;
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

// Four mask bytes (0 or 1) as all-ones or zero 32-bit lanes.
inline __m128i MaskLanes(const uint8_t* mask) {
  int32_t m;
  std::memcpy(&m, mask, 4);
  __m128i b = _mm_cvtsi32_si128(m);
  b = _mm_unpacklo_epi8(b, b);
  b = _mm_unpacklo_epi16(b, b);
  return _mm_cmpgt_epi32(b, _mm_setzero_si128());
}
#endif

// dst[k] = blend(src[k], dst[k]) where mask[k] is set.
template <BlendKind kBlend>
void BlendRun(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n, uint32_t dest_alpha_or) {
  int k = 0;
#ifdef __SSE2__
  const __m128i alpha_or = _mm_set1_epi32(static_cast<int>(dest_alpha_or));
  for (; k + 4 <= n; k += 4) {
    __m128i d = pixel::sse2::Load(dst + k);
    __m128i out = BlendPixels<kBlend>(pixel::sse2::Load(src + k), d, alpha_or);
    pixel::sse2::Store(dst + k, pixel::sse2::Select(MaskLanes(mask + k), out, d));
  }
#endif
  for (; k < n; ++k)
    if (mask[k]) dst[k] = BlendPixel<kBlend>(src[k], dst[k], dest_alpha_or);
}

}  // namespace

// ---- The sprite path ------------------------------------------------------------------

struct Rasterizer::FusedArgs {
  FusedRow loop = nullptr;
  uint32_t* dst = nullptr;
  int n = 0;
  pixel::BilinearRows rows;  // row0 alone for point sampling
  int64_t u = 0, du = 0;
  bool u_inside = false;  // every u of the span inside the level
  bool modulated = false;
  uint32_t color = 0xFFFFFFFFu;  // modulates the texel
  uint32_t dest_alpha_or = 0;
  const bool* alpha_pass = nullptr;
  uint32_t alpha_ref = 0;
  DWORD alpha_func = D3DCMP_ALWAYS;
};

namespace {

template <Sampling kSampling>
inline uint32_t Texel(const pixel::BilinearRows& r, int64_t u) {
  if constexpr (kSampling == Sampling::Linear) {
    return pixel::Bilinear(r, u);
  } else {
    return r.row0[u >> 16] | r.alpha_or;
  }
}

template <BlendKind kBlend, bool kAlphaTest, bool kModulate, class Args>
inline void FusedPixel(uint32_t& d, uint32_t t, const Args& a) {
  if (kModulate) t = pixel::Modulate(t, a.color);
  if (kAlphaTest && !a.alpha_pass[t >> 24]) return;
  d = BlendPixel<kBlend>(t, d, a.dest_alpha_or);
}

#ifdef __SSE2__
// Four bilinear samples from u on, when each reads inside both rows.
inline bool Bilinear4Inside(const pixel::BilinearRows& r, int64_t u, int64_t du) {
  if (!r.row0 || !r.row1) return false;
  int64_t first = (u - 0x8000) >> 16, last = (u + 3 * du - 0x8000) >> 16;
  return std::min(first, last) >= 0 && std::max(first, last) + 1 < r.width;
}

inline __m128i Bilinear4(const pixel::BilinearRows& r, int64_t u, int64_t du) {
  alignas(16) uint32_t t00[4], t10[4], t01[4], t11[4];
  uint32_t fu[4];
  for (int j = 0; j < 4; ++j, u += du) {
    int64_t uu = u - 0x8000, iu = uu >> 16;
    fu[j] = static_cast<uint32_t>((uu >> 8) & 0xFF);
    t00[j] = r.row0[iu];
    t10[j] = r.row0[iu + 1];
    t01[j] = r.row1[iu];
    t11[j] = r.row1[iu + 1];
  }
  using namespace pixel::sse2;
  const __m128i ao = _mm_set1_epi32(static_cast<int>(r.alpha_or));
  auto load = [&](const uint32_t* t) { return _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(t)), ao); };
  __m128i f_lo = Weights(fu[0], fu[1]), f_hi = Weights(fu[2], fu[3]);
  __m128i top = Lerp(load(t00), load(t10), f_lo, f_hi);
  __m128i bottom = Lerp(load(t01), load(t11), f_lo, f_hi);
  __m128i fv = _mm_set1_epi16(static_cast<short>(r.fv));
  return Lerp(top, bottom, fv, fv);
}
#endif

#ifdef HALL_PIXEL_WIDE
// The point-sampled loops eight pixels at a time with AVX2; returns how many
// pixels it drew (whole groups of eight).
template <BlendKind kBlend, bool kAlphaTest, bool kModulate, Sampling kSampling, class Args>
HALL_AVX2 int WideLoop(const Args& a, const pixel::sse2::AlphaTest& narrow_test) {
  using namespace pixel::avx2;
  static_assert(kSampling != Sampling::Linear);
  uint32_t* dst = a.dst;
  const uint32_t* row = a.rows.row0;
  int64_t u = a.u;
  const int64_t du = a.du;
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(a.rows.alpha_or));
  const __m256i dest_alpha_or = _mm256_set1_epi32(static_cast<int>(a.dest_alpha_or));
  const __m256i color = _mm256_set1_epi32(static_cast<int>(a.color));
  const AlphaTest test = Widen(narrow_test.ref, narrow_test.greater, narrow_test.equal, narrow_test.less);
  int k = 0;
  for (; k + 8 <= a.n; k += 8, u += 8 * du) {
    __m256i t;
    if constexpr (kSampling == Sampling::PointRun) {
      t = Load(row + (u >> 16));
    } else {
      auto at = [&](int j) { return static_cast<int>(row[(u + j * du) >> 16]); };
      t = _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
    }
    t = _mm256_or_si256(t, alpha_or);
    if constexpr (kModulate) t = Modulate(t, color);
    __m256i d = Load(dst + k);
    __m256i out;
    if constexpr (kBlend == BlendKind::Replace) {
      out = t;
    } else if constexpr (kBlend == BlendKind::SourceAlpha) {
      out = BlendSrcAlpha(t, d);
    } else {
      out = BlendAdditive(t, _mm256_or_si256(d, dest_alpha_or));
    }
    if constexpr (kAlphaTest) out = Select(Pass(test, t), out, d);
    Store(dst + k, out);
  }
  return k;
}
#endif

template <BlendKind kBlend, bool kAlphaTest, bool kModulate, Sampling kSampling, class Args>
void FusedLoop(const Args& a) {
  uint32_t* dst = a.dst;
  const uint32_t* row = a.rows.row0;
  const int64_t du = a.du;
  int k = 0;
#ifdef __SSE2__
  using namespace pixel::sse2;
  const AlphaTest test(a.alpha_ref, a.alpha_func);
#ifdef HALL_PIXEL_WIDE
  if constexpr (kSampling != Sampling::Linear) {
    if (a.n >= 8 && pixel::avx2::Available()) k = WideLoop<kBlend, kAlphaTest, kModulate, kSampling>(a, test);
  }
#endif
  int64_t u = a.u + k * du;
  const __m128i alpha_or = _mm_set1_epi32(static_cast<int>(a.rows.alpha_or));
  const __m128i dest_alpha_or = _mm_set1_epi32(static_cast<int>(a.dest_alpha_or));
  const __m128i color = _mm_set1_epi32(static_cast<int>(a.color));
  for (; k + 4 <= a.n; k += 4, u += 4 * du) {
    __m128i t;
    if constexpr (kSampling == Sampling::PointRun) {
      t = _mm_or_si128(Load(row + (u >> 16)), alpha_or);
    } else if constexpr (kSampling == Sampling::PointStep) {
      t = _mm_setr_epi32(static_cast<int>(row[u >> 16]), static_cast<int>(row[(u + du) >> 16]),
                         static_cast<int>(row[(u + 2 * du) >> 16]), static_cast<int>(row[(u + 3 * du) >> 16]));
      t = _mm_or_si128(t, alpha_or);
    } else {
      if (!Bilinear4Inside(a.rows, u, du)) {
        for (int j = 0; j < 4; ++j)
          FusedPixel<kBlend, kAlphaTest, kModulate>(dst[k + j], Texel<kSampling>(a.rows, u + j * du), a);
        continue;
      }
      t = Bilinear4(a.rows, u, du);
    }
    if constexpr (kModulate) t = Modulate(t, color);
    __m128i d = Load(dst + k);
    __m128i out = BlendPixels<kBlend>(t, d, dest_alpha_or);
    if constexpr (kAlphaTest) out = Select(test.Pass(t), out, d);
    Store(dst + k, out);
  }
#else
  int64_t u = a.u;
#endif
  for (; k < a.n; ++k, u += du) FusedPixel<kBlend, kAlphaTest, kModulate>(dst[k], Texel<kSampling>(a.rows, u), a);
}

// The loops of one blend and alpha test, by [modulated][sampling].
template <BlendKind kBlend, bool kAlphaTest, bool kModulate, class Args, class Row>
void SamplingsFor(Row (&rows)[kSamplings]) {
  rows[static_cast<int>(Sampling::PointRun)] = &FusedLoop<kBlend, kAlphaTest, kModulate, Sampling::PointRun, Args>;
  rows[static_cast<int>(Sampling::PointStep)] = &FusedLoop<kBlend, kAlphaTest, kModulate, Sampling::PointStep, Args>;
  rows[static_cast<int>(Sampling::Linear)] = &FusedLoop<kBlend, kAlphaTest, kModulate, Sampling::Linear, Args>;
}
template <BlendKind kBlend, bool kAlphaTest, class Args, class Row>
void LoopsFor(Row (&rows)[2][kSamplings]) {
  SamplingsFor<kBlend, kAlphaTest, false, Args>(rows[0]);
  SamplingsFor<kBlend, kAlphaTest, true, Args>(rows[1]);
}

}  // namespace

void Rasterizer::ChooseSpanPaths() {
  // Blending by source alpha leaves the target as it is where alpha is 0:
  // a test that fails nothing else changes nothing here (the sprite path
  // writes no depth).
  bool only_transparent_fail = std::all_of(alpha_pass_ + 1, alpha_pass_ + 256, [](bool pass) { return pass; });
  bool test = st_.alpha_test && !(blend_ == BlendKind::SourceAlpha && only_transparent_fail);
  switch (blend_) {
    case BlendKind::Replace:
      test ? LoopsFor<BlendKind::Replace, true, FusedArgs>(fused_rows_)
           : LoopsFor<BlendKind::Replace, false, FusedArgs>(fused_rows_);
      break;
    case BlendKind::SourceAlpha:
      test ? LoopsFor<BlendKind::SourceAlpha, true, FusedArgs>(fused_rows_)
           : LoopsFor<BlendKind::SourceAlpha, false, FusedArgs>(fused_rows_);
      break;
    case BlendKind::Additive:
      test ? LoopsFor<BlendKind::Additive, true, FusedArgs>(fused_rows_)
           : LoopsFor<BlendKind::Additive, false, FusedArgs>(fused_rows_);
      break;
    case BlendKind::Other:  // the sprite path is off (Begin)
      break;
  }
  if (!target32_) convert_.resize(kChunk);
}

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

bool Rasterizer::FusedSpan(int y, int x, int n, const Span& s) {
  FusedArgs a;
  if (!FusedBegin(s, n, a) || !FusedAt(y, x, s.v, a)) return false;
  a.loop(a);
  return true;
}

bool Rasterizer::FusedBegin(const Span& s, int n, FusedArgs& a) const {
  // Only where the texture row stays the same along the span: rotated or
  // skewed sprites take the general path.
  if (!fused_ || !s.const_color || s.dv != 0 || !level_) return false;
  if (!DepthInRange(s.z, s.dz, n)) return false;
  const LevelView& l = *level_;
  a.n = n;
  a.u = s.u;
  a.du = s.du;
  int64_t u_last = s.u + s.du * (n - 1);
  a.u_inside = std::min(s.u, u_last) >= 0 && std::max(s.u, u_last) < (int64_t{l.width} << 16);
  a.color = s.color | ~fused_mask_;  // channels that select the texture modulate by 255
  a.modulated = a.color != 0xFFFFFFFFu;
  a.dest_alpha_or = dest_alpha_or_;
  a.alpha_pass = alpha_pass_;
  a.alpha_ref = st_.alpha_ref;
  a.alpha_func = st_.alpha_func;
  return true;
}

bool Rasterizer::FusedAt(int y, int x, int64_t v, FusedArgs& a) const {
  const LevelView& l = *level_;
  FusedRow const* loops = fused_rows_[a.modulated ? 1 : 0];
  // Linear filtering that lands exactly on texel centres is point sampling.
  bool linear = linear_ && !((a.du & 0xFFFF) == 0 && ((a.u - 0x8000) & 0xFFFF) == 0 && ((v - 0x8000) & 0xFFFF) == 0);
  if (linear) {
    a.rows = RowsAt(l, v, st_);
    a.loop = loops[static_cast<int>(Sampling::Linear)];
  } else {
    if (!a.u_inside || v < 0 || v >= (int64_t{l.height} << 16)) return false;
    a.rows.row0 = l.texels + static_cast<size_t>(v >> 16) * l.pitch;
    a.rows.alpha_or = l.alpha_or;
    a.loop = loops[static_cast<int>(a.du == 0x10000 ? Sampling::PointRun : Sampling::PointStep)];
  }
  a.dst = reinterpret_cast<uint32_t*>(st_.target + static_cast<size_t>(y) * st_.target_pitch) + x;
  return true;
}

void Rasterizer::DrawRect(const RectRows& r) {
  FusedArgs a;
  bool fused = FusedBegin(r.base, r.n, a);
  for (int64_t j = r.first; j <= r.last; ++j) {
    int64_t v = r.textured ? r.VAt(j) : r.base.v;
    int y = static_cast<int>(j);
    if (fused && FusedAt(y, r.x, v, a)) {
      // Rows far apart defeat the hardware's guess: ask for the target two
      // rows on while this one is drawn.
      if (j + 2 <= r.last) {
        const uint8_t* ahead = reinterpret_cast<const uint8_t*>(a.dst) + 2 * static_cast<ptrdiff_t>(st_.target_pitch);
        __builtin_prefetch(ahead, 1);
        __builtin_prefetch(ahead + 4 * static_cast<ptrdiff_t>(r.n) - 1, 1);
      }
      a.loop(a);
      continue;
    }
    Span s = r.base;
    s.v = v;
    DrawSpan(y, r.x, r.n, s);
  }
}

// ---- The general path -------------------------------------------------------------------

struct Rasterizer::Chunk {
  uint8_t mask[kChunk];  // pixels still drawn
  uint16_t z[kChunk];    // their depth
  uint32_t diffuse[kChunk];
  uint32_t tex[kChunk];
  // Texture stage 0's operands and results.
  uint32_t factor[kChunk];
  bool factor_ready = false;
  uint32_t scratch[4][kChunk];
  int scratch_used = 0;
  uint32_t color_out[kChunk], alpha_out[kChunk], combined[kChunk];
};

void Rasterizer::SpanChunk(int y, int x, int n, Span& s) {
  Chunk c;
  std::memset(c.mask, 1, static_cast<size_t>(n));
  bool z_write = DepthStage(y, x, n, s, c);
  DiffuseStage(n, s, c);
  TextureStage(n, s, c);
  const uint32_t* src = CombineStage(n, c);
  AlphaTestStage(n, src, c);
  BlendStage(y, x, n, src, c);
  if (z_write) DepthWrite(y, x, n, c);
}

bool Rasterizer::DepthStage(int y, int x, int n, const Span& s, Chunk& c) const {
  uint16_t* zrow = st_.depth ? st_.depth + static_cast<size_t>(y) * st_.depth_pitch + x : nullptr;
  bool z_test = st_.z_test && zrow;
  // No depth is written while the test is off.
  bool z_write = st_.z_write && zrow && st_.z_test;
  if (DepthInRange(s.z, s.dz, n) && !z_test && !z_write) return false;
  int64_t z = s.z;
  for (int k = 0; k < n; ++k, z += s.dz) {
    if (z < 0 || z > kZMax) {
      c.mask[k] = 0;
      c.z[k] = 0;
      continue;
    }
    c.z[k] = static_cast<uint16_t>((z + 0x8000) >> 16);
  }
  if (z_test) {
    for (int k = 0; k < n; ++k) c.mask[k] &= pixel::Compare(c.z[k], zrow[k], st_.z_func) ? 1 : 0;
  }
  return z_write;
}

void Rasterizer::DepthWrite(int y, int x, int n, const Chunk& c) const {
  uint16_t* zrow = st_.depth + static_cast<size_t>(y) * st_.depth_pitch + x;
  for (int k = 0; k < n; ++k)
    if (c.mask[k]) zrow[k] = c.z[k];
}

// Gouraud colours round to the nearest step.
void Rasterizer::DiffuseStage(int n, const Span& s, Chunk& c) const {
  if (s.const_color) {
    std::fill_n(c.diffuse, n, s.color);
    return;
  }
  int32_t v[4] = {s.c[0], s.c[1], s.c[2], s.c[3]};
  for (int k = 0; k < n; ++k) {
    c.diffuse[k] =
        (ClampChannel(v[0]) << 24) | (ClampChannel(v[1]) << 16) | (ClampChannel(v[2]) << 8) | ClampChannel(v[3]);
    for (int i = 0; i < 4; ++i) v[i] += s.dc[i];
  }
}

// Texture stage 0's sample; white without a texture.
void Rasterizer::TextureStage(int n, const Span& s, Chunk& c) const {
  if (!need_texture_ || !level_) {
    std::fill_n(c.tex, n, 0xFFFFFFFFu);
    return;
  }
  const LevelView& l = *level_;
  int64_t u = s.u, v = s.v;
  if (linear_) {
    if (s.dv == 0) {
      pixel::BilinearRows rows = RowsAt(l, v, st_);
      for (int k = 0; k < n; ++k, u += s.du) c.tex[k] = pixel::Bilinear(rows, u);
    } else {
      for (int k = 0; k < n; ++k, u += s.du, v += s.dv) c.tex[k] = pixel::Bilinear(RowsAt(l, v, st_), u);
    }
    return;
  }
  int64_t u_last = u + s.du * (n - 1), v_last = v + s.dv * (n - 1);
  int64_t w = int64_t{l.width} << 16, h = int64_t{l.height} << 16;
  bool inside = std::min(u, u_last) >= 0 && std::max(u, u_last) < w && std::min(v, v_last) >= 0 &&
                std::max(v, v_last) < h;
  if (inside && s.dv == 0) {
    const uint32_t* row = l.texels + static_cast<size_t>(v >> 16) * l.pitch;
    for (int k = 0; k < n; ++k, u += s.du) c.tex[k] = row[u >> 16] | l.alpha_or;
  } else if (inside) {
    for (int k = 0; k < n; ++k, u += s.du, v += s.dv)
      c.tex[k] = l.texels[static_cast<size_t>(v >> 16) * l.pitch + (u >> 16)] | l.alpha_or;
  } else {
    for (int k = 0; k < n; ++k, u += s.du, v += s.dv) c.tex[k] = Fetch(l, u >> 16, v >> 16, st_);
  }
}

// Texture stage 0's colour and alpha operations; returns the source colour.
const uint32_t* Rasterizer::CombineStage(int n, Chunk& c) const {
  if (st_.color_op == D3DTOP_DISABLE) return c.diffuse;
  if (st_.color_op == st_.alpha_op && st_.color_arg1 == st_.alpha_arg1 && st_.color_arg2 == st_.alpha_arg2)
    return Operation(st_.color_op, st_.color_arg1, st_.color_arg2, n, c, c.color_out);
  const uint32_t* rgb = Operation(st_.color_op, st_.color_arg1, st_.color_arg2, n, c, c.color_out);
  const uint32_t* alpha = st_.alpha_op == D3DTOP_DISABLE
                              ? c.diffuse
                              : Operation(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2, n, c, c.alpha_out);
  for (int k = 0; k < n; ++k) c.combined[k] = (rgb[k] & 0x00FFFFFFu) | (alpha[k] & 0xFF000000u);
  return c.combined;
}

const uint32_t* Rasterizer::Argument(DWORD arg, int n, Chunk& c) const {
  const uint32_t* p;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: p = c.tex; break;
    case D3DTA_TFACTOR:
      if (!c.factor_ready) {
        std::fill_n(c.factor, n, st_.texture_factor);
        c.factor_ready = true;
      }
      p = c.factor;
      break;
    case D3DTA_SPECULAR:
    case D3DTA_TEMP: {
      uint32_t* z = c.scratch[c.scratch_used++ & 3];
      std::fill_n(z, n, 0u);
      p = z;
      break;
    }
    default: p = c.diffuse; break;  // diffuse, current
  }
  if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) {
    uint32_t* q = c.scratch[c.scratch_used++ & 3];
    for (int k = 0; k < n; ++k) {
      uint32_t v = p[k];
      if (arg & D3DTA_ALPHAREPLICATE) v = (v >> 24) * 0x01010101u;
      if (arg & D3DTA_COMPLEMENT) v = ~v;
      q[k] = v;
    }
    p = q;
  }
  return p;
}

namespace {

template <class F>
const uint32_t* EachChannel(const uint32_t* x, const uint32_t* y, int n, uint32_t* out, F f) {
  for (int k = 0; k < n; ++k) out[k] = PerChannel(x[k], y[k], f);
  return out;
}

const uint32_t* ModulateRun(const uint32_t* x, const uint32_t* y, int n, uint32_t* out) {
  int k = 0;
#ifdef __SSE2__
  for (; k + 4 <= n; k += 4)
    pixel::sse2::Store(out + k, pixel::sse2::Modulate(pixel::sse2::Load(x + k), pixel::sse2::Load(y + k)));
#endif
  for (; k < n; ++k) out[k] = pixel::Modulate(x[k], y[k]);
  return out;
}

}  // namespace

const uint32_t* Rasterizer::Operation(DWORD op, DWORD arg1, DWORD arg2, int n, Chunk& c, uint32_t* out) const {
  const uint32_t* x = Argument(arg1, n, c);
  const uint32_t* y = Argument(arg2, n, c);
  switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_ADD:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, p + q); });
    case D3DTOP_MODULATE2X:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, Mul8(p, q) << 1); });
    case D3DTOP_MODULATE4X:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, Mul8(p, q) << 2); });
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X: {
      int sh = op == D3DTOP_ADDSIGNED2X ? 1 : 0;
      return EachChannel(x, y, n, out, [sh](uint32_t p, uint32_t q) {
        int v = (static_cast<int>(p + q) - 128) * (1 << sh);
        return static_cast<uint32_t>(std::clamp(v, 0, 255));
      });
    }
    case D3DTOP_SUBTRACT:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return p > q ? p - q : 0u; });
    case D3DTOP_ADDSMOOTH:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, p + q - Mul8(p, q)); });
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: {
      const uint32_t* weights = op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM ? c.tex
                                : op == D3DTOP_BLENDFACTORALPHA                                    ? Argument(D3DTA_TFACTOR, n, c)
                                                                                                   : c.diffuse;
      bool pm = op == D3DTOP_BLENDTEXTUREALPHAPM;
      for (int k = 0; k < n; ++k) {
        uint32_t al = weights[k] >> 24;
        out[k] = PerChannel(x[k], y[k], [al, pm](uint32_t p, uint32_t q) {
          return pm ? std::min(255u, p + Mul8(q, 255 - al)) : Div255(p * al + q * (255 - al));
        });
      }
      return out;
    }
    default:  // modulate and the operations this device does not offer
      return ModulateRun(x, y, n, out);
  }
}

void Rasterizer::AlphaTestStage(int n, const uint32_t* src, Chunk& c) const {
  if (!st_.alpha_test) return;
  for (int k = 0; k < n; ++k) c.mask[k] &= alpha_pass_[src[k] >> 24] ? 1 : 0;
}

void Rasterizer::BlendStage(int y, int x, int n, const uint32_t* src, const Chunk& c) {
  uint8_t* row = st_.target + static_cast<size_t>(y) * st_.target_pitch;
  uint32_t* dst;
  if (target32_) {
    dst = reinterpret_cast<uint32_t*>(row) + x;
  } else {
    dst = convert_.data();
    DecodeRow(st_.target_format, row + static_cast<size_t>(x) * BytesPerPixel(st_.target_format), dst, n);
  }
  switch (blend_) {
    case BlendKind::Replace: BlendRun<BlendKind::Replace>(dst, src, c.mask, n, dest_alpha_or_); break;
    case BlendKind::SourceAlpha: BlendRun<BlendKind::SourceAlpha>(dst, src, c.mask, n, dest_alpha_or_); break;
    case BlendKind::Additive: BlendRun<BlendKind::Additive>(dst, src, c.mask, n, dest_alpha_or_); break;
    case BlendKind::Other:
      for (int k = 0; k < n; ++k)
        if (c.mask[k]) dst[k] = BlendAny(src[k], dst[k] | dest_alpha_or_, st_);
      break;
  }
  if (!target32_) {
    int bpp = BytesPerPixel(st_.target_format);
    uint8_t* p = row + static_cast<size_t>(x) * bpp;
    for (int k = 0; k < n; ++k)
      if (c.mask[k]) EncodePixel(st_.target_format, dst[k], p + k * bpp);
  }
}

}  // namespace standin::d3d8::impl

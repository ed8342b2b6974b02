// Spans: the pixels of one row of a primitive. The sprite path draws the
// common case (a constant colour, point samples or bilinear ones along one
// texture row, a plain blend) in one loop chosen per draw; everything else goes through the
// stages of the general path (stages.cpp) a chunk at a time. Both give the
// same pixels.

#include <algorithm>

#include "pixel.h"
#include "pixel_wide.h"
#include "raster.h"
#include "span.h"

namespace standin::d3d8::impl {

namespace {
using spans::BlendPixel;
using spans::DepthInRange;
using spans::kChunk;
using spans::RowsAt;
#ifdef __SSE2__
using spans::BlendPixels;
#endif
}  // namespace

// ---- The sprite path ------------------------------------------------------------------

namespace {

// The texel at (u, v), without the level's alpha: v only counts across rows.
template <Sampling kSampling, class Args>
inline uint32_t PointTexel(const Args& a, int64_t u, int64_t v) {
  if constexpr (kSampling == Sampling::PointTurned) {
    return a.level->texels[static_cast<size_t>(v >> 16) * a.level->pitch + (u >> 16)];
  } else {
    return a.rows.row0[u >> 16];
  }
}

template <Sampling kSampling, class Args>
inline uint32_t Texel(const Args& a, int64_t u, int64_t v) {
  if constexpr (kSampling == Sampling::Linear) {
    return pixel::Bilinear(a.rows, u);
  } else {
    return PointTexel<kSampling>(a, u, v) | a.rows.alpha_or;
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
  int64_t u = a.u, v = a.v;
  const int64_t du = a.du, dv = a.dv;
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(a.rows.alpha_or));
  const __m256i dest_alpha_or = _mm256_set1_epi32(static_cast<int>(a.dest_alpha_or));
  const __m256i color = _mm256_set1_epi32(static_cast<int>(a.color));
  const AlphaTest test = Widen(narrow_test.ref, narrow_test.greater, narrow_test.equal, narrow_test.less);
  int k = 0;
  for (; k + 8 <= a.n; k += 8, u += 8 * du, v += 8 * dv) {
    __m256i t;
    if constexpr (kSampling == Sampling::PointRun) {
      t = Load(row + (u >> 16));
    } else {
      auto at = [&](int j) { return static_cast<int>(PointTexel<kSampling>(a, u + j * du, v + j * dv)); };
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
  const int64_t du = a.du, dv = a.dv;
  int k = 0;
#ifdef __SSE2__
  using namespace pixel::sse2;
  const AlphaTest test = kAlphaTest ? AlphaTest(a.alpha_ref, a.alpha_func) : AlphaTest();
#ifdef HALL_PIXEL_WIDE
  if constexpr (kSampling != Sampling::Linear) {
    if (a.n >= 8 && pixel::avx2::Available()) k = WideLoop<kBlend, kAlphaTest, kModulate, kSampling>(a, test);
  }
#endif
  int64_t u = a.u + k * du, v = a.v + k * dv;
  const __m128i alpha_or = _mm_set1_epi32(static_cast<int>(a.rows.alpha_or));
  const __m128i dest_alpha_or = _mm_set1_epi32(static_cast<int>(a.dest_alpha_or));
  const __m128i color = _mm_set1_epi32(static_cast<int>(a.color));
  auto four = [&](__m128i t, __m128i d) {
    if constexpr (kModulate) t = Modulate(t, color);
    __m128i out = BlendPixels<kBlend>(t, d, dest_alpha_or);
    if constexpr (kAlphaTest) out = Select(test.Pass(t), out, d);
    return out;
  };
  for (; k + 4 <= a.n; k += 4, u += 4 * du, v += 4 * dv) {
    __m128i t;
    if constexpr (kSampling == Sampling::PointRun) {
      t = _mm_or_si128(Load(row + (u >> 16)), alpha_or);
    } else if constexpr (kSampling != Sampling::Linear) {
      auto at = [&](int j) { return static_cast<int>(PointTexel<kSampling>(a, u + j * du, v + j * dv)); };
      t = _mm_or_si128(_mm_setr_epi32(at(0), at(1), at(2), at(3)), alpha_or);
    } else {
      if (!Bilinear4Inside(a.rows, u, du)) {
        for (int j = 0; j < 4; ++j)
          FusedPixel<kBlend, kAlphaTest, kModulate>(dst[k + j], Texel<kSampling>(a, u + j * du, v), a);
        continue;
      }
      t = Bilinear4(a.rows, u, du);
    }
    Store(dst + k, four(t, Load(dst + k)));
  }
  if (k < a.n) {
    // The last one to three pixels through the same steps, in a group of
    // four of which only they are written back.
    const int m = a.n - k;
    auto texel = [&](int j) { return j < m ? static_cast<int>(Texel<kSampling>(a, u + j * du, v + j * dv)) : 0; };
    auto pixel = [&](int j) { return j < m ? static_cast<int>(dst[k + j]) : 0; };
    __m128i out = four(_mm_setr_epi32(texel(0), texel(1), texel(2), 0), _mm_setr_epi32(pixel(0), pixel(1), pixel(2), 0));
    dst[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
    if (m > 1) dst[k + 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
    if (m > 2) dst[k + 2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 8)));
  }
#else
  int64_t u = a.u, v = a.v;
  for (; k < a.n; ++k, u += du, v += dv)
    FusedPixel<kBlend, kAlphaTest, kModulate>(dst[k], Texel<kSampling>(a, u, v), a);
#endif
}

// The loops of one blend and alpha test, by [modulated][sampling].
template <BlendKind kBlend, bool kAlphaTest, bool kModulate, class Args, class Row>
void SamplingsFor(Row (&rows)[kSamplings]) {
  rows[static_cast<int>(Sampling::PointRun)] = &FusedLoop<kBlend, kAlphaTest, kModulate, Sampling::PointRun, Args>;
  rows[static_cast<int>(Sampling::PointStep)] = &FusedLoop<kBlend, kAlphaTest, kModulate, Sampling::PointStep, Args>;
  rows[static_cast<int>(Sampling::PointTurned)] =
      &FusedLoop<kBlend, kAlphaTest, kModulate, Sampling::PointTurned, Args>;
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
  while (n > 0) {
    int m = std::min(n, kChunk);
    SpanChunk(y, x, m, s);
    s.Advance(m);
    x += m;
    n -= m;
  }
}

bool Rasterizer::FusedBegin(const Span& s, FusedArgs& a) const {
  // Bilinear samples only where the texture row stays the same along the
  // span: rotated or skewed sprites filtered so take the general path.
  if (!fused_ || !s.const_color || (s.dv != 0 && linear_) || !level_) return false;
  a.du = s.du;
  a.dv = s.dv;
  a.dz = s.dz;
  a.color = s.color | ~fused_mask_;  // channels that select the texture modulate by 255
  a.modulated = a.color != 0xFFFFFFFFu;
  a.loops = fused_rows_[a.modulated ? 1 : 0];
  a.dest_alpha_or = dest_alpha_or_;
  a.alpha_pass = alpha_pass_;
  a.alpha_ref = st_.alpha_ref;
  a.alpha_func = st_.alpha_func;
  return true;
}

bool Rasterizer::FusedAt(int y, int x, int n, int64_t u, int64_t v, int64_t z, FusedArgs& a) const {
  if (!DepthInRange(z, a.dz, n)) return false;
  const LevelView& l = *level_;
  a.n = n;
  a.u = u;
  int64_t u_last = u + a.du * (n - 1);
  a.u_inside = std::min(u, u_last) >= 0 && std::max(u, u_last) < (int64_t{l.width} << 16);
  FusedRow const* loops = a.loops;
  // Linear filtering that lands exactly on texel centres is point sampling.
  bool linear = linear_ && !((a.du & 0xFFFF) == 0 && ((a.u - 0x8000) & 0xFFFF) == 0 && ((v - 0x8000) & 0xFFFF) == 0);
  if (a.dv != 0) {  // across texture rows, point sampled (FusedBegin)
    int64_t v_last = v + a.dv * (a.n - 1);
    if (!a.u_inside || std::min(v, v_last) < 0 || std::max(v, v_last) >= (int64_t{l.height} << 16)) return false;
    a.level = &l;
    a.v = v;
    a.rows.alpha_or = l.alpha_or;
    a.loop = loops[static_cast<int>(Sampling::PointTurned)];
  } else if (linear) {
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
  bool fused = FusedBegin(r.base, a);
  for (int64_t j = r.first; j <= r.last; ++j) {
    int64_t v = r.textured ? r.VAt(j) : r.base.v;
    int y = static_cast<int>(j);
    if (fused && FusedAt(y, r.x, r.n, r.base.u, v, r.base.z, a)) {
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

}  // namespace standin::d3d8::impl

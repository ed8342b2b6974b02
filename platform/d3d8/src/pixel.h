#pragma once
// Pixel arithmetic of the rasteriser on ARGB values (8 bits a channel):
// products and blends whose division by 255 is rounded exactly, texel
// addressing, and bilinear filtering in 1/256 steps. Each operation comes in
// a scalar form and, where the span loops use it, an SSE2 form that works on
// four pixels at once and gives the same bits.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "d3d8types.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace standin::d3d8::impl::pixel {

// round(t / 255) for t in 0..65025, as a multiply and shifts.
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

// a + (b - a) * f / 256 on all four channels, f in 0..256, rounded down.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// s * a + d * (255 - a) with a the source alpha, each channel divided by 255
// with rounding: d itself for a = 0, s itself for a = 255.
inline uint32_t BlendSrcAlpha(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24, ia = 255 - a;
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
  uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// d + s * a / 255 with a the source alpha, each channel saturating at 255.
inline uint32_t BlendAdditive(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24;
  return PerChannel(s, d, [a](uint32_t sc, uint32_t dc) { return std::min(255u, dc + Mul8(sc, a)); });
}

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

// The two texel rows a bilinear sample reads (null for a border row), the
// weight of the second in 1/256, and how texels of the level read: OR-ed
// with alpha_or, the border colour as it is.
struct BilinearRows {
  const uint32_t* row0 = nullptr;
  const uint32_t* row1 = nullptr;
  uint32_t fv = 0;
  int width = 0;
  uint32_t alpha_or = 0;
  DWORD address_u = D3DTADDRESS_WRAP;
  uint32_t border = 0;
};

// Bilinear sample at u (16.16 texels, texel centres at .5) between the rows.
inline uint32_t Bilinear(const BilinearRows& r, int64_t u) {
  int64_t uu = u - 0x8000;
  int64_t iu = uu >> 16;
  uint32_t fu = static_cast<uint32_t>((uu >> 8) & 0xFF);
  uint32_t t00, t10, t01, t11;
  if (iu >= 0 && iu + 1 < r.width && r.row0 && r.row1) {
    t00 = r.row0[iu] | r.alpha_or;
    t10 = r.row0[iu + 1] | r.alpha_or;
    t01 = r.row1[iu] | r.alpha_or;
    t11 = r.row1[iu + 1] | r.alpha_or;
  } else {
    int a = Address(iu, r.width, r.address_u), b = Address(iu + 1, r.width, r.address_u);
    auto texel = [&](const uint32_t* row, int x) { return (!row || x < 0) ? r.border : row[x] | r.alpha_or; };
    t00 = texel(r.row0, a);
    t10 = texel(r.row0, b);
    t01 = texel(r.row1, a);
    t11 = texel(r.row1, b);
  }
  return Lerp(Lerp(t00, t10, fu), Lerp(t01, t11, fu), r.fv);
}

// n pixels of one value from p, as a clear fills them. The string store
// writes whole cache lines without reading them first, which matters when
// the target has left the cache since it was last drawn.
inline void Fill(uint32_t* p, size_t n, uint32_t value) {
#if defined(__x86_64__)
  asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(value) : "memory");
#else
  for (size_t k = 0; k < n; ++k) p[k] = value;
#endif
}

#ifdef __SSE2__
// The span loops' per-pixel steps: inlined wherever they are used, however
// large the loop that uses them.
#define HALL_PIXEL_STEP inline __attribute__((always_inline))

namespace sse2 {

// Four pixels as 16-bit channels: lo holds pixels 0 and 1, hi 2 and 3.
struct Wide {
  __m128i lo, hi;
};

inline Wide Widen(__m128i p) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(p, zero), _mm_unpackhi_epi8(p, zero)};
}
inline __m128i Narrow(Wide w) { return _mm_packus_epi16(w.lo, w.hi); }

// Div255 on 16-bit lanes holding 0..65025: ((t + 128) * 257) >> 16.
inline __m128i Div255(__m128i t) {
  return _mm_mulhi_epu16(_mm_add_epi16(t, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
inline Wide Div255(Wide t) { return {Div255(t.lo), Div255(t.hi)}; }

// Each pixel's alpha in all four of its 16-bit lanes.
inline __m128i Alphas(__m128i w) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xFF), 0xFF); }

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Channel products x * y / 255 of four pixel pairs.
HALL_PIXEL_STEP __m128i Modulate(__m128i x, __m128i y) {
  Wide a = Widen(x), b = Widen(y);
  return Narrow(Div255(Wide{_mm_mullo_epi16(a.lo, b.lo), _mm_mullo_epi16(a.hi, b.hi)}));
}

HALL_PIXEL_STEP __m128i BlendSrcAlpha(__m128i s, __m128i d) {
  Wide sw = Widen(s), dw = Widen(d);
  const __m128i full = _mm_set1_epi16(255);
  __m128i alo = Alphas(sw.lo), ahi = Alphas(sw.hi);
  Wide t{_mm_add_epi16(_mm_mullo_epi16(sw.lo, alo), _mm_mullo_epi16(dw.lo, _mm_sub_epi16(full, alo))),
         _mm_add_epi16(_mm_mullo_epi16(sw.hi, ahi), _mm_mullo_epi16(dw.hi, _mm_sub_epi16(full, ahi)))};
  return Narrow(Div255(t));
}

HALL_PIXEL_STEP __m128i BlendAdditive(__m128i s, __m128i d) {
  Wide sw = Widen(s);
  Wide t{_mm_mullo_epi16(sw.lo, Alphas(sw.lo)), _mm_mullo_epi16(sw.hi, Alphas(sw.hi))};
  return _mm_adds_epu8(d, Narrow(Div255(t)));
}

// Lerp of four pixel pairs with a weight per pixel (f0..f3 in 0..256).
inline __m128i Lerp(__m128i a, __m128i b, __m128i f_lo, __m128i f_hi) {
  Wide aw = Widen(a), bw = Widen(b);
  const __m128i whole = _mm_set1_epi16(256);
  __m128i lo = _mm_add_epi16(_mm_mullo_epi16(aw.lo, _mm_sub_epi16(whole, f_lo)), _mm_mullo_epi16(bw.lo, f_lo));
  __m128i hi = _mm_add_epi16(_mm_mullo_epi16(aw.hi, _mm_sub_epi16(whole, f_hi)), _mm_mullo_epi16(bw.hi, f_hi));
  return Narrow(Wide{_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)});
}
// Weights for Lerp: pixels 0 and 1 in the first, 2 and 3 in the second.
inline __m128i Weights(uint32_t f0, uint32_t f1) {
  return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(f0)), _mm_set1_epi16(static_cast<short>(f1)));
}

// The alpha test as compares: pass = (a > ref and greater) or (a == ref and
// equal) or (a < ref and less), all-ones lanes for pixels that pass.
struct AlphaTest {
  __m128i ref{}, greater{}, equal{}, less{};

  AlphaTest() = default;  // fails every pixel: for loops that test nothing
  AlphaTest(uint32_t reference, DWORD func) {
    ref = _mm_set1_epi32(static_cast<int>(std::min<uint32_t>(reference, 256)));
    auto all = [](bool on) { return _mm_set1_epi32(on ? -1 : 0); };
    greater = all(impl::pixel::Compare(1, 0, func));
    equal = all(impl::pixel::Compare(0, 0, func));
    less = all(impl::pixel::Compare(0, 1, func));
  }
  __m128i Pass(__m128i p) const {
    __m128i a = _mm_srli_epi32(p, 24);
    __m128i gt = _mm_cmpgt_epi32(a, ref), eq = _mm_cmpeq_epi32(a, ref);
    __m128i lt = _mm_andnot_si128(_mm_or_si128(gt, eq), _mm_set1_epi32(-1));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(gt, greater), _mm_and_si128(eq, equal)),
                        _mm_and_si128(lt, less));
  }
};

// Lanes of `yes` where mask is all ones, of `no` elsewhere.
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

}  // namespace sse2
#endif

}  // namespace standin::d3d8::impl::pixel

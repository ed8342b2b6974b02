#pragma once
// The sprite path's pixel operations of pixel.h eight pixels at a time with
// AVX2, on processors that have it (Available()), giving the same bits.
// Only these functions are compiled for AVX2, so the library still runs on
// any x86-64; they have internal linkage, so no other code shares their
// compiled copies.

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define HALL_PIXEL_WIDE 1
#include <immintrin.h>

#define HALL_AVX2 __attribute__((target("avx2")))

namespace standin::d3d8::impl::pixel::avx2 {

inline bool Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

// Eight pixels as 16-bit channels: within each 128-bit half, lo holds the
// first two pixels of four and hi the last two (the order packing restores).
struct Wide {
  __m256i lo, hi;
};

HALL_AVX2 static inline Wide Widen(__m256i p) {
  const __m256i zero = _mm256_setzero_si256();
  return {_mm256_unpacklo_epi8(p, zero), _mm256_unpackhi_epi8(p, zero)};
}
HALL_AVX2 static inline __m256i Narrow(Wide w) { return _mm256_packus_epi16(w.lo, w.hi); }

HALL_AVX2 static inline __m256i Div255(__m256i t) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(t, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}
HALL_AVX2 static inline Wide Div255(Wide t) { return {Div255(t.lo), Div255(t.hi)}; }

HALL_AVX2 static inline __m256i Alphas(__m256i w) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(w, 0xFF), 0xFF);
}

HALL_AVX2 static inline __m256i Load(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
HALL_AVX2 static inline void Store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

HALL_AVX2 static inline __m256i Modulate(__m256i x, __m256i y) {
  Wide a = Widen(x), b = Widen(y);
  return Narrow(Div255(Wide{_mm256_mullo_epi16(a.lo, b.lo), _mm256_mullo_epi16(a.hi, b.hi)}));
}

HALL_AVX2 static inline __m256i BlendSrcAlpha(__m256i s, __m256i d) {
  Wide sw = Widen(s), dw = Widen(d);
  const __m256i full = _mm256_set1_epi16(255);
  __m256i alo = Alphas(sw.lo), ahi = Alphas(sw.hi);
  Wide t{_mm256_add_epi16(_mm256_mullo_epi16(sw.lo, alo), _mm256_mullo_epi16(dw.lo, _mm256_sub_epi16(full, alo))),
         _mm256_add_epi16(_mm256_mullo_epi16(sw.hi, ahi), _mm256_mullo_epi16(dw.hi, _mm256_sub_epi16(full, ahi)))};
  return Narrow(Div255(t));
}

HALL_AVX2 static inline __m256i BlendAdditive(__m256i s, __m256i d) {
  Wide sw = Widen(s);
  Wide t{_mm256_mullo_epi16(sw.lo, Alphas(sw.lo)), _mm256_mullo_epi16(sw.hi, Alphas(sw.hi))};
  return _mm256_adds_epu8(d, Narrow(Div255(t)));
}

// The alpha test from pixel::sse2::AlphaTest's compare masks.
struct AlphaTest {
  __m256i ref, greater, equal, less;
};

HALL_AVX2 static inline AlphaTest Widen(__m128i ref, __m128i greater, __m128i equal, __m128i less) {
  return {_mm256_broadcastsi128_si256(ref), _mm256_broadcastsi128_si256(greater), _mm256_broadcastsi128_si256(equal),
          _mm256_broadcastsi128_si256(less)};
}

HALL_AVX2 static inline __m256i Pass(const AlphaTest& t, __m256i p) {
  __m256i a = _mm256_srli_epi32(p, 24);
  __m256i gt = _mm256_cmpgt_epi32(a, t.ref), eq = _mm256_cmpeq_epi32(a, t.ref);
  __m256i lt = _mm256_andnot_si256(_mm256_or_si256(gt, eq), _mm256_set1_epi32(-1));
  return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(gt, t.greater), _mm256_and_si256(eq, t.equal)),
                         _mm256_and_si256(lt, t.less));
}

HALL_AVX2 static inline __m256i Select(__m256i mask, __m256i yes, __m256i no) {
  return _mm256_blendv_epi8(no, yes, mask);
}

}  // namespace standin::d3d8::impl::pixel::avx2

#endif

/*
 * Implements the interpolating mix loops, with SSE2 paths for mono and stereo and a scalar loop
 * that finishes whatever they leave. MixRun hands a run to MixMono (whole pairs of frames) or
 * MixStereo. MixRunScalar then mixes the rest from the position and accumulator they advanced.
 * Both paths compute the same doubles and round in the current mode, so the split does not change
 * the output. MixFrame serves the single last frame from samples already decoded, and
 * FramesBeforeEnd tells callers how long such a run may be.
 */
#include "mix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace standin::bass::detail {

namespace {

constexpr double kFraction = 1.0 / 4294967296.0;  // exact: 2^-32

// Scales the low 32 bits to [0, 1): 0x40000000 gives 0.25.
inline double Fraction(uint64_t pos) { return static_cast<double>(static_cast<uint32_t>(pos)) * kFraction; }

inline int16_t Sample(const uint8_t* pcm, uint64_t index) {
  // Builds a little-endian sample byte by byte: bytes 0x34 then 0x12 give 0x1234.
  return static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8)));
}

// Rounds as lrint does, in the current rounding mode.
inline int32_t Round(double v) {
#ifdef __SSE2__
  // This conversion rounds in the current mode, as the SSE2 conversions in MixMono and MixStereo
  // do, which keeps the paths equal.
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  return static_cast<int32_t>(std::lrint(v));
#endif
}

inline void MixOne(int a0, int b0, int a1, int b1, double frac, double left, double right, int32_t* acc) {
  // Interpolates before applying the gain: a 100, b 200 and frac 0.25 give 125.
  double l = a0 + (b0 - a0) * frac;
  double r = a1 + (b1 - a1) * frac;
  acc[0] += Round(l * left);
  acc[1] += Round(r * right);
}

void MixRunScalar(const uint8_t* pcm, uint32_t chans, uint64_t pos, uint64_t step, uint32_t n, double left,
                  double right, int32_t* acc) {
  for (uint32_t j = 0; j < n; ++j, pos += step, acc += 2) {
    uint64_t at = pos >> 32;
    double frac = Fraction(pos);
    if (chans == 1) {
      // A mono pair feeds both sides.
      int a = Sample(pcm, at), b = Sample(pcm, at + 1);
      MixOne(a, b, a, b, frac, left, right, acc);
    } else {
      // Stereo samples are interleaved, so frame at holds samples 2*at and 2*at+1, and the next
      // frame holds 2*at+2 and 2*at+3.
      MixOne(Sample(pcm, 2 * at), Sample(pcm, 2 * at + 2), Sample(pcm, 2 * at + 1), Sample(pcm, 2 * at + 3), frac,
             left, right, acc);
    }
  }
}

#ifdef __SSE2__
static_assert(std::endian::native == std::endian::little, "16-bit samples are loaded as they lie in memory");

// Four 16-bit samples from p, sign-extended to 32 bits.
inline __m128i Load4(const uint8_t* p) {
  __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  // Unpacking x with itself puts each sample in the high half of a 32-bit lane; the arithmetic
  // shift by 16 brings it down with its sign.
  return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
}
// Two 16-bit samples from p, sign-extended to 32 bits.
inline __m128i Load2(const uint8_t* p) {
  int32_t v;
  // memcpy reads the 4 bytes without needing alignment.
  std::memcpy(&v, p, 4);
  __m128i x = _mm_cvtsi32_si128(v);
  return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
}

// Mono: two output frames per step, one in each double lane.
uint32_t MixMono(const uint8_t* pcm, uint64_t& pos, uint64_t step, uint32_t n, double left, double right,
                 int32_t*& acc) {
  const __m128d gl = _mm_set1_pd(left), gr = _mm_set1_pd(right);
  uint32_t j = 0;
  // Only whole pairs are mixed here; an odd last frame is left to the scalar loop, as the returned
  // count reports.
  for (; j + 2 <= n; j += 2, acc += 4) {
    uint64_t p0 = pos, p1 = pos + step;
    pos += 2 * step;
    // (a0, b0, a1, b1) as 32-bit integers.
    __m128i ab = _mm_unpacklo_epi64(Load2(pcm + 2 * (p0 >> 32)), Load2(pcm + 2 * (p1 >> 32)));
    // a gathers the first points and b the second points, each with frame p0 in lane 0 and frame
    // p1 in lane 1.
    __m128i a = _mm_shuffle_epi32(ab, _MM_SHUFFLE(2, 0, 2, 0));
    __m128i b = _mm_shuffle_epi32(ab, _MM_SHUFFLE(3, 1, 3, 1));
    // _mm_set_pd takes the high lane first, so lane 0 holds the fraction of p0.
    __m128d frac = _mm_set_pd(Fraction(p1), Fraction(p0));
    __m128d s = _mm_add_pd(_mm_cvtepi32_pd(a), _mm_mul_pd(_mm_cvtepi32_pd(_mm_sub_epi32(b, a)), frac));
    __m128i l = _mm_cvtpd_epi32(_mm_mul_pd(s, gl));
    __m128i r = _mm_cvtpd_epi32(_mm_mul_pd(s, gr));
    __m128i* out = reinterpret_cast<__m128i*>(acc);
    // Interleaving l and r gives L0 R0 L1 R1, which is added to two stereo accumulator frames.
    _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_unpacklo_epi32(l, r)));
  }
  return j;
}

// Stereo: one output frame per step, left and right in the two lanes.
uint32_t MixStereo(const uint8_t* pcm, uint64_t& pos, uint64_t step, uint32_t n, double left, double right,
                   int32_t*& acc) {
  const __m128d gains = _mm_set_pd(right, left);
  for (uint32_t j = 0; j < n; ++j, pos += step, acc += 2) {
    __m128i ab = Load4(pcm + 4 * (pos >> 32));  // (a_left, a_right, b_left, b_right)
    // Lanes 2 and 3 are copied over lanes 0 and 1 before subtracting, so lanes 0 and 1 hold b - a
    // for left and right; the upper lanes go unused.
    __m128i d = _mm_sub_epi32(_mm_shuffle_epi32(ab, _MM_SHUFFLE(3, 2, 3, 2)), ab);
    __m128d s = _mm_add_pd(_mm_cvtepi32_pd(ab), _mm_mul_pd(_mm_cvtepi32_pd(d), _mm_set1_pd(Fraction(pos))));
    __m128i* out = reinterpret_cast<__m128i*>(acc);
    // Only the low 64 bits, one left and right pair, are read and written.
    _mm_storel_epi64(out, _mm_add_epi32(_mm_loadl_epi64(out), _mm_cvtpd_epi32(_mm_mul_pd(s, gains))));
  }
  return n;
}
#endif

}  // namespace

void MixRun(const uint8_t* pcm, uint32_t chans, uint64_t pos, uint64_t step, uint32_t n, double left, double right,
            int32_t* acc) {
#ifdef __SSE2__
  uint32_t done = chans == 1 ? MixMono(pcm, pos, step, n, left, right, acc)
                             : MixStereo(pcm, pos, step, n, left, right, acc);
  // The scalar loop resumes from the position and accumulator that the SSE2 routine advanced
  // through its references.
  MixRunScalar(pcm, chans, pos, step, n - done, left, right, acc);
#else
  MixRunScalar(pcm, chans, pos, step, n, left, right, acc);
#endif
}

void MixFrame(const int16_t* a, const int16_t* b, uint32_t chans, uint32_t frac, double left, double right,
              int32_t* acc) {
  // For mono r is 0, so both sides take sample 0.
  int r = chans > 1 ? 1 : 0;
  MixOne(a[0], b[0], a[r], b[r], Fraction(frac), left, right, acc);
}

uint32_t FramesBeforeEnd(uint64_t pos, uint64_t step, uint64_t frames, uint32_t limit) {
  // With fewer than 2 frames no pair exists, so no frame can be mixed as part of a run.
  if (frames < 2) return 0;
  uint64_t end = (frames - 1) << 32;
  if (pos >= end) return 0;
  // A ceiling division counts the positions below end: pos 0, a step of half a frame and 3 frames
  // give an end of 2.0 and n 4 (0, 0.5, 1, 1.5).
  uint64_t n = (end - pos + step - 1) / step;
  return static_cast<uint32_t>(std::min<uint64_t>(n, limit));
}

}  // namespace standin::bass::detail

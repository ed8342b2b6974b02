#pragma once
// The mixer's inner loops: runs of output frames resampled from 16-bit
// source frames by linear interpolation, scaled by a left and a right gain
// and added to a stereo 32-bit accumulator. No state, no locks.
//
// Every output sample is exactly
//   lrint((a + (b - a) * frac) * gain)
// in double precision, with a and b the source samples around the position
// and frac its 32-bit fraction, so that the result does not depend on how
// frames are grouped (SSE2 works on two doubles at a time).

#include <cstdint>

namespace standin::bass::detail {

// Positions are in source frames << 32, so the low 32 bits are the fraction.
constexpr uint64_t kFrameOne = 1ull << 32;

// Mixes n output frames from `pcm`, interleaved little-endian 16-bit samples
// of chans (1 or 2) channels: output frame j takes source frames
// at = (pos + j * step) >> 32 and at + 1, both of which must lie in pcm.
// Mono sources go to both sides.
void MixRun(const uint8_t* pcm, uint32_t chans, uint64_t pos, uint64_t step, uint32_t n, double left, double right,
            int32_t* acc);

// One output frame between the source frames a and b (chans samples each)
// at the fraction frac of the way.
void MixFrame(const int16_t* a, const int16_t* b, uint32_t chans, uint32_t frac, double left, double right,
              int32_t* acc);

// How many frames from pos (stepping by step > 0) keep both interpolation
// points before `frames` (the source's length): those with pos >> 32 below
// frames - 1. At most limit.
uint32_t FramesBeforeEnd(uint64_t pos, uint64_t step, uint64_t frames, uint32_t limit);

}  // namespace standin::bass::detail

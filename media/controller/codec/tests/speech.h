#pragma once
// Speech for the voice tests and benchmarks: espeak-ng speaks a text at test
// time, and the result is filtered and brought down to 8000 Hz 16-bit mono,
// the rate of the system's voice. Also the measure the codec is judged by.

#include <cstdint>
#include <string>
#include <vector>

namespace mavrion_test {

constexpr uint32_t kVoiceRate = 8000;

// The text spoken at 8000 Hz; empty when espeak-ng is missing or fails.
std::vector<int16_t> Speak(const std::string& text);

// About ten seconds of speech (a fixed passage, made once per process).
const std::vector<int16_t>& Passage();

// Samples at from_rate brought to to_rate through a windowed-sinc low-pass
// below the lower of the two Nyquist rates.
std::vector<int16_t> Resample(const std::vector<int16_t>& in, uint32_t from_rate, uint32_t to_rate);

// Segmental SNR in dB of `test` against `reference` over segments of
// `segment` samples: each segment's SNR is clamped to [-10, 35] dB and
// segments whose reference energy is below `silence` (mean square) are left
// out, as speech codecs are usually measured. Lengths are cut to the shorter.
double SegmentalSnr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test,
                    size_t segment = 240, double silence = 1e4);

// Whole-signal SNR in dB (the shorter length).
double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test);

}  // namespace mavrion_test

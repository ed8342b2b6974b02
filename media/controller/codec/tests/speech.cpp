/*
 * Produces the test speech and the measures it is judged by. Speak runs espeak-ng into a WAV file
 * in a temporary directory, and ReadMono keeps the first channel of each frame. Resample then
 * brings the samples to kVoiceRate through a Blackman-windowed sinc low-pass. Passage speaks a
 * fixed text once per process and hands out the same vector after that. SegmentalSnr and Snr
 * compare a test signal with its reference sample for sample over the shorter length.
 */
#include "speech.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "standin/detail/wav.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"

namespace mavrion_test {

namespace {

const char* const kPassage =
    "The north wind and the sun were disputing which was the stronger, when a traveller came along "
    "wrapped in a warm cloak. They agreed that the one who first succeeded in making the traveller "
    "take his cloak off should be considered stronger than the other.";

constexpr int kHalfTaps = 48;  // input samples each side of an output sample

// At 0 the function returns its limit of 1 instead of dividing 0 by 0.
double Sinc(double x) { return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

// Blackman window over [-1, 1].
double Window(double x) {
  // Taps at or beyond kHalfTaps get no weight, so the filter ends at the window's edges.
  if (x <= -1 || x >= 1) return 0;
  const double t = (x + 1) / 2;
  return 0.42 - 0.5 * std::cos(2 * std::numbers::pi * t) + 0.08 * std::cos(4 * std::numbers::pi * t);
}

std::vector<int16_t> ReadMono(const std::string& path, uint32_t* rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  standin::detail::WavInfo info;
  // Any parse failure gives an empty vector, which Speak treats as no speech.
  if (standin::detail::ParseWav(bytes.data(), bytes.size(), &info) != standin::detail::WavStatus::Ok) return {};
  std::vector<int16_t> frames(static_cast<size_t>(info.frames) * info.chans);
  standin::detail::DecodeFrames(info.encoding, info.chans, info.data, 0, static_cast<uint32_t>(info.frames),
                                frames.data());
  std::vector<int16_t> mono(static_cast<size_t>(info.frames));
  // Interleaved frames keep only their first sample; for a stereo file that is the left channel.
  for (size_t f = 0; f < mono.size(); ++f) mono[f] = frames[f * info.chans];
  *rate = info.rate;
  return mono;
}

}  // namespace

std::vector<int16_t> Resample(const std::vector<int16_t>& in, uint32_t from_rate, uint32_t to_rate) {
  // Input samples per output sample. For example, 22050 Hz to 8000 Hz gives 2.75625, so output 2
  // is centred at input position 5.5125.
  const double step = static_cast<double>(from_rate) / to_rate;
  // Cut-off at 90% of the lower Nyquist rate, in cycles per input sample.
  const double cutoff = 0.45 * std::min(from_rate, to_rate) / from_rate;
  // For example, 22050 input samples at that step give 8000 outputs.
  const size_t n = static_cast<size_t>(in.size() / step);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = i * step;
    const long centre = static_cast<long>(std::floor(t));
    double sum = 0, weight = 0;
    // 96 taps, from centre-47 to centre+48, around the fractional position t.
    for (long k = centre - kHalfTaps + 1; k <= centre + kHalfTaps; ++k) {
      const double d = t - k;
      const double h = 2 * cutoff * Sinc(2 * cutoff * d) * Window(d / kHalfTaps);
      // The weight sums every tap, including taps outside the input. Dividing by it gives a
      // constant input a gain of 1 in the interior, while missing samples near the ends count as
      // zeros.
      weight += h;
      if (k >= 0 && static_cast<size_t>(k) < in.size()) sum += h * in[k];
    }
    // Clamping before rounding keeps the filter's overshoot from wrapping around int16.
    out[i] = static_cast<int16_t>(std::lround(std::clamp(sum / weight, -32768.0, 32767.0)));
  }
  return out;
}

std::vector<int16_t> Speak(const std::string& text) {
#ifdef HALL_ESPEAK_NG
  hall::testing::TempDir dir;
  const std::string wav = dir.File("speech.wav");
  if (hall::testing::RunProgram({HALL_ESPEAK_NG, "-v", "en", "-w", wav, text}) != 0) return {};
  uint32_t rate = 0;
  std::vector<int16_t> mono = ReadMono(wav, &rate);
  if (mono.empty()) return {};
  // A file already at kVoiceRate skips the filter.
  return rate == kVoiceRate ? mono : Resample(mono, rate, kVoiceRate);
#else
  (void)text;
  return {};
#endif
}

const std::vector<int16_t>& Passage() {
  // A function-local static: the passage is spoken on the first call only, and C++ makes that
  // initialisation thread-safe.
  static const std::vector<int16_t> passage = Speak(kPassage);
  return passage;
}

double SegmentalSnr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, size_t segment,
                    double silence) {
  const size_t n = std::min(reference.size(), test.size());
  double total = 0;
  int counted = 0;
  for (size_t at = 0; at + segment <= n; at += segment) {
    double signal = 0, noise = 0;
    for (size_t i = at; i < at + segment; ++i) {
      const double s = reference[i];
      const double e = s - test[i];
      signal += s * s;
      noise += e * e;
    }
    // With the defaults of 240 samples and 1e4, a segment with an RMS below 100 is skipped.
    if (signal / segment < silence) continue;
    // A segment that matches exactly counts as the 35 dB ceiling instead of the log of infinity.
    const double snr = noise == 0 ? 35.0 : 10 * std::log10(signal / noise);
    total += std::clamp(snr, -10.0, 35.0);
    ++counted;
  }
  // When every segment is silent the result is 0 dB.
  return counted ? total / counted : 0.0;
}

double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test) {
  const size_t n = std::min(reference.size(), test.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s = reference[i];
    const double e = s - test[i];
    signal += s * s;
    noise += e * e;
  }
  // Identical signals report 200 dB.
  if (noise == 0) return 200.0;
  return 10 * std::log10(signal / noise);
}

}  // namespace mavrion_test

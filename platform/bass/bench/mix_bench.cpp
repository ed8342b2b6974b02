// The "bass.dll" mixer beside a plain mixing loop doing the same work: 4, 16
// and 64 looping 16-bit channels (mono and stereo, at four rates, each with
// its own volume and pan) mixed into 60 ms blocks of 44100 Hz stereo. The
// plain loop reads the 16-bit samples directly, interpolates linearly,
// applies volume and pan and saturates; before timing, both mix the same
// blocks and must give the same samples. Prints microseconds per block side
// by side and the ratio (mixer / plain loop; below 1 means faster).
//
// The plain loop rounds with lrint, which this target's flags let the
// compiler turn into one conversion instruction, as the mixer's own
// conversions are (see CMakeLists.txt): a library call per sample would
// make the reference slower than any plain mixer need be.
//
// The summary's figures come from BM_SideBySide, batches of blocks of each
// in turn, five repetitions: the medians of each side's time and of the
// repetitions' ratios. Run it pinned to one core (taskset -c N).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bass.h"
#include "sound_files.h"
#include "standin/bass.h"
#include "standin/win32.h"
#include "testing/bench_times.h"

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr uint32_t kBlockMs = 60;
constexpr uint32_t kBlockFrames = kOutputRate * kBlockMs / 1000;
constexpr int kCounts[] = {4, 16, 64};
constexpr int kCheckedBlocks = 40;  // 2.4 s: every channel wraps at least once

// One channel of the scene: its sound and how it is played.
struct Voice {
  uint32_t rate;
  uint32_t chans;
  std::vector<int16_t> pcm;  // interleaved
  int volume;                // 0-100
  int pan;                   // -100..100
};

std::vector<Voice> Scene(int count) {
  static const uint32_t kRates[] = {22050, 44100, 11025, 32000};
  std::vector<Voice> voices;
  uint32_t seed = 2024;
  for (int i = 0; i < count; ++i) {
    Voice v;
    v.rate = kRates[i % 4];
    v.chans = i % 2 == 0 ? 1 : 2;
    uint32_t frames = v.rate + v.rate / 2 + static_cast<uint32_t>(i) * 37;  // about 1.5 s
    double hz = 110.0 * (1 + i % 7);
    for (uint32_t f = 0; f < frames; ++f) {
      for (uint32_t c = 0; c < v.chans; ++c) {
        seed = seed * 1103515245u + 12345u;
        double tone = 12000.0 * std::sin(2 * M_PI * hz * f / v.rate + c);
        int noise = static_cast<int>((seed >> 16) % 4001) - 2000;
        v.pcm.push_back(static_cast<int16_t>(tone + noise));
      }
    }
    v.volume = 30 + (i * 17) % 71;
    v.pan = (i * 37) % 201 - 100;
    voices.push_back(std::move(v));
  }
  return voices;
}

// ---- The mixer ---------------------------------------------------------------------------

// The library with the scene's channels playing from their start.
class Mixer {
 public:
  explicit Mixer(const std::vector<Voice>& voices) {
    standin::bass::Reset();
    standin::win32::SetManualTime(1000);
    if (!BASS_Init(-1, kOutputRate, 0, nullptr, nullptr)) Fail("BASS_Init");
    for (const Voice& v : voices) {
      std::string wav = bass_test::MakeWav(bass_test::WavFormat::Pcm16, v.rate, v.chans, v.pcm);
      HSAMPLE sample = BASS_SampleLoad(TRUE, wav.data(), 0, static_cast<DWORD>(wav.size()), 1, BASS_SAMPLE_LOOP);
      HCHANNEL ch = sample ? BASS_SampleGetChannel(sample, FALSE) : 0;
      if (!ch || !BASS_ChannelSetAttributes(ch, -1, v.volume, v.pan) || !BASS_ChannelPlay(ch, TRUE))
        Fail("setting up a channel");
    }
  }
  ~Mixer() { standin::bass::Reset(); }

  std::vector<int16_t> Block() {
    standin::win32::AdvanceClock(kBlockMs);
    return standin::bass::TakeOutput();
  }

 private:
  static void Fail(const char* what) {
    std::fprintf(stderr, "%s failed: error %d\n", what, standin::bass::LastError());
    std::exit(1);
  }
};

// ---- The plain loop ----------------------------------------------------------------------

struct PlainChannel {
  const int16_t* pcm;
  uint32_t chans;
  uint64_t frames;
  uint64_t pos;   // frames << 32
  uint64_t step;  // source frames per output frame << 32
  double left, right;
};

class PlainMixer {
 public:
  explicit PlainMixer(const std::vector<Voice>& voices) : acc_(2 * kBlockFrames) {
    for (const Voice& v : voices) {
      PlainChannel c;
      c.pcm = v.pcm.data();
      c.chans = v.chans;
      c.frames = v.pcm.size() / v.chans;
      c.pos = 0;
      c.step = (static_cast<uint64_t>(v.rate) << 32) / kOutputRate;
      double gain = v.volume / 100.0;
      c.left = gain * (v.pan > 0 ? (100.0 - v.pan) / 100.0 : 1.0);
      c.right = gain * (v.pan < 0 ? (100.0 + v.pan) / 100.0 : 1.0);
      channels_.push_back(c);
    }
  }

  void Block(int16_t* out) {
    std::fill(acc_.begin(), acc_.end(), 0);
    for (PlainChannel& c : channels_) {
      if (c.chans == 1)
        MixChannel<1>(c);
      else
        MixChannel<2>(c);
    }
    for (size_t i = 0; i < acc_.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(acc_[i], -32768, 32767));
  }

 private:
  // One loop per layout, as a plain mixer would have; mono goes to both sides.
  template <uint32_t kChans>
  void MixChannel(PlainChannel& c) {
    const uint64_t end = c.frames << 32;
    uint64_t pos = c.pos;
    int32_t* acc = acc_.data();
    for (uint32_t i = 0; i < kBlockFrames; ++i, pos += c.step) {
      if (pos >= end) pos %= end;
      uint64_t at = pos >> 32, next = at + 1 < c.frames ? at + 1 : 0;
      double frac = static_cast<uint32_t>(pos) / 4294967296.0;
      const int16_t* a = c.pcm + kChans * at;
      const int16_t* b = c.pcm + kChans * next;
      double l = a[0] + (b[0] - a[0]) * frac;
      double r = kChans == 2 ? a[1] + (b[1] - a[1]) * frac : l;
      acc[2 * i] += static_cast<int32_t>(std::lrint(l * c.left));
      acc[2 * i + 1] += static_cast<int32_t>(std::lrint(r * c.right));
    }
    c.pos = pos;
  }

  std::vector<PlainChannel> channels_;
  std::vector<int32_t> acc_;
};

// Both mix the first blocks of the scene; any sample that differs stops the
// benchmark.
void CheckSameOutput(int count) {
  std::vector<Voice> voices = Scene(count);
  Mixer mixer(voices);
  PlainMixer plain(voices);
  std::vector<int16_t> want(2 * kBlockFrames);
  for (int b = 0; b < kCheckedBlocks; ++b) {
    std::vector<int16_t> got = mixer.Block();
    plain.Block(want.data());
    if (got != want) {
      size_t i = 0;
      while (i < std::min(got.size(), want.size()) && got[i] == want[i]) ++i;
      std::fprintf(stderr, "%d channels, block %d: the mixer gives %zu samples, the plain loop %zu; first difference at %zu\n",
                   count, b, got.size(), want.size(), i);
      std::exit(1);
    }
  }
}

void BM_Mixer(benchmark::State& state) {
  std::vector<Voice> voices = Scene(static_cast<int>(state.range(0)));
  Mixer mixer(voices);
  for (auto _ : state) benchmark::DoNotOptimize(mixer.Block());
}
BENCHMARK(BM_Mixer)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state) {
  std::vector<Voice> voices = Scene(static_cast<int>(state.range(0)));
  PlainMixer plain(voices);
  std::vector<int16_t> out(2 * kBlockFrames);
  for (auto _ : state) {
    plain.Block(out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainLoop)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Batches of blocks of each in turn, for the summary: about 1000 channel
// blocks a batch.
void BM_SideBySide(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::vector<Voice> voices = Scene(count);
  Mixer mixer(voices);
  PlainMixer plain(voices);
  std::vector<int16_t> out(2 * kBlockFrames);
  hall::testing::SideBySide(
      state, 1000 / count, [&] { benchmark::DoNotOptimize(mixer.Block()); },
      [&] {
        plain.Block(out.data());
        benchmark::DoNotOptimize(out.data());
      });
}
BENCHMARK(BM_SideBySide)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;
  hall::testing::TimesReporter times([] {
    for (int count : kCounts) CheckSameOutput(count);
    std::printf("The mixer and the plain loop give the same samples for %d blocks of 4, 16 and 64 channels.\n",
                kCheckedBlocks);
    return true;
  });
  if (!hall::testing::RunPicked(&times)) return 2;
  hall::testing::SummaryTable table(
      "\n%u ms blocks of %u Hz stereo, microseconds per block, batches of blocks of each in turn,"
      " medians of the repetitions (ratio = mixer / plain loop):\n  %8s %12s %12s %8s\n",
      kBlockMs, kOutputRate, "channels", "bass.dll", "plain loop", "ratio");
  for (int count : kCounts) {
    std::string name = "BM_SideBySide/" + std::to_string(count);
    if (!times.Has(name)) continue;
    table.Row("  %8d %12.1f %12.1f %8.2f\n", count, times.MedianCounter(name, "ours_us"),
                times.MedianCounter(name, "reference_us"), times.MedianRatio(name, "ours_us", "reference_us"));
  }
  benchmark::Shutdown();
  return 0;
}

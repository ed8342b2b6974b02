// Voice speed, each beside a reference doing the same work, in turn within
// each iteration (testing/bench_times.h):
//   - iLBC encode and decode of 10 s of speech through the adapter, beside
//     the same frames through the codec library's own calls;
//   - one 960-byte block (60 ms) mixed from 16 receive channels (queue a
//     packet, decode the next, add with saturation), beside the library
//     decoding the same 16 frame pairs and a plain saturating sum.
// Before timing, both sides of each pair are checked to give the same
// frames and samples. The summary gives each side's time per call, how
// many times real time that is, and the ratio of times (ours / reference;
// the medians with --benchmark_repetitions).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "audio_mixer.h"
#include "ilbc_codec.h"
#include "ilbc_library.h"
#include "speech.h"
#include "testing/bench_times.h"

namespace {

constexpr int kChannels = 16;
constexpr double kBlockSeconds = 0.060;

const std::vector<int16_t>& TenSeconds() {
  static const std::vector<int16_t> speech = [] {
    std::vector<int16_t> s = mavrion_test::Passage();
    if (s.empty()) s = mavrion_test::Tone(80000, 300, 8000);  // no espeak-ng: a tone
    std::vector<int16_t> out;
    while (out.size() < 80000) out.insert(out.end(), s.begin(), s.end());
    out.resize(80000);
    return out;
  }();
  return speech;
}

// Encodes and decodes ten seconds through the adapter; the frames and
// samples go to the sinks when given.
void AdapterEncodeDecode(std::vector<uint8_t>* frames = nullptr, std::vector<int16_t>* samples = nullptr) {
  const std::vector<int16_t>& speech = TenSeconds();
  iLBC_Enc_Inst_t enc;
  iLBC_Dec_Inst_t dec;
  initEncode(&enc, 30);
  initDecode(&dec, 30, 0);
  float block[BLOCKL_30MS];
  unsigned char frame[NO_OF_BYTES_30MS];
  for (size_t at = 0; at + BLOCKL_30MS <= speech.size(); at += BLOCKL_30MS) {
    for (int i = 0; i < BLOCKL_30MS; ++i) block[i] = speech[at + i];
    iLBC_encode(frame, block, &enc);
    iLBC_decode(block, frame, &dec, 1);
    benchmark::DoNotOptimize(block);
    if (frames) frames->insert(frames->end(), frame, frame + NO_OF_BYTES_30MS);
    if (samples) samples->insert(samples->end(), block, block + BLOCKL_30MS);
  }
}

// The same through the library's own calls.
void LibraryEncodeDecode(std::vector<uint8_t>* frames = nullptr, std::vector<int16_t>* samples = nullptr) {
  const std::vector<int16_t>& speech = TenSeconds();
  void* enc = ilbc_library::NewEncoder(30);
  void* dec = ilbc_library::NewDecoder(30, false);
  int16_t out[BLOCKL_30MS];
  uint8_t frame[NO_OF_BYTES_30MS];
  for (size_t at = 0; at + BLOCKL_30MS <= speech.size(); at += BLOCKL_30MS) {
    ilbc_library::Encode(enc, &speech[at], BLOCKL_30MS, frame);
    ilbc_library::Decode(dec, frame, NO_OF_BYTES_30MS, out);
    benchmark::DoNotOptimize(out);
    if (frames) frames->insert(frames->end(), frame, frame + NO_OF_BYTES_30MS);
    if (samples) samples->insert(samples->end(), out, out + BLOCKL_30MS);
  }
  ilbc_library::FreeEncoder(enc);
  ilbc_library::FreeDecoder(dec);
}

const std::vector<mavrion_test::Packet>& Packets() {
  static const std::vector<mavrion_test::Packet> packets = mavrion_test::MakePackets(TenSeconds());
  return packets;
}

// Sixteen receive channels, started, each fed the same packets; Next mixes
// one block.
class ChannelMix {
 public:
  ChannelMix() {
    for (DWORD user = 1; user <= kChannels; ++user) {
      auto channel = std::make_unique<CAudioRecvChannel>();
      channel->StartChannel(user);
      channels_[user] = std::move(channel);
    }
    for (int i = 0; i < CAudioRecvChannel::kStartPackets; ++i) Push();
  }
  const short* Next() {
    Push();
    std::fill(std::begin(output_), std::end(output_), 0);
    MixChannels(channels_, mix_, reinterpret_cast<BYTE*>(output_), kAudioBlockBytes);
    return output_;
  }

 private:
  void Push() {
    const mavrion_test::Packet& p = Packets()[pushed_++ % Packets().size()];
    for (auto& [user, channel] : channels_) channel->PushPacket(p.data(), static_cast<int>(p.size()));
  }
  AudioChannelMap channels_;
  size_t pushed_ = 0;
  short mix_[kMixBufferSamples];
  short output_[kMixBufferSamples];
};

// Sixteen library decoders given the same packets in the same order, their
// samples added with saturation.
class LibrarySum {
 public:
  LibrarySum() {
    for (int i = 0; i < kChannels; ++i) decoders_.push_back(ilbc_library::NewDecoder(30, false));
  }
  ~LibrarySum() {
    for (void* dec : decoders_) ilbc_library::FreeDecoder(dec);
  }
  const short* Next() {
    const mavrion_test::Packet& p = Packets()[decoded_++ % Packets().size()];
    std::fill(std::begin(output_), std::end(output_), 0);
    for (void* dec : decoders_) {
      ilbc_library::Decode(dec, &p[kAudioHeaderSize], NO_OF_BYTES_30MS, samples_);
      ilbc_library::Decode(dec, &p[kAudioHeaderSize + NO_OF_BYTES_30MS], NO_OF_BYTES_30MS, samples_ + BLOCKL_30MS);
      AddSaturated(output_, samples_, kMixBufferSamples);
    }
    return output_;
  }

 private:
  std::vector<void*> decoders_;
  size_t decoded_ = 0;
  int16_t samples_[kMixBufferSamples];
  short output_[kMixBufferSamples];
};

// Whether the two sides of each pair give the same frames and samples.
bool SameOutput() {
  std::vector<uint8_t> frames, library_frames;
  std::vector<int16_t> samples, library_samples;
  AdapterEncodeDecode(&frames, &samples);
  LibraryEncodeDecode(&library_frames, &library_samples);
  if (frames != library_frames || samples != library_samples) {
    std::fprintf(stderr, "the adapter and the library give different frames or samples\n");
    return false;
  }
  ChannelMix mix;
  LibrarySum sum;
  for (size_t block = 0; block < Packets().size(); ++block) {
    const short* mixed = mix.Next();
    if (!std::equal(mixed, mixed + kMixBufferSamples, sum.Next())) {
      std::fprintf(stderr, "the mixer and the library's sum differ at block %zu\n", block);
      return false;
    }
  }
  return true;
}

void BM_EncodeDecode10s(benchmark::State& state) {
  hall::testing::SideBySide(state, 1, [] { AdapterEncodeDecode(); }, [] { LibraryEncodeDecode(); });
}

void BM_Mix16Channels(benchmark::State& state) {
  ChannelMix mix;
  LibrarySum sum;
  hall::testing::SideBySide(
      state, 20, [&] { benchmark::DoNotOptimize(mix.Next()); }, [&] { benchmark::DoNotOptimize(sum.Next()); });
}

BENCHMARK(BM_EncodeDecode10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix16Channels)->Unit(benchmark::kMillisecond);

void PrintPair(hall::testing::SummaryTable& table, const hall::testing::TimesReporter& times, const char* name,
               const char* what, double seconds) {
  if (!times.Has(name)) return;
  const double ours = times.Counter(name, "ours_us"), theirs = times.Counter(name, "reference_us");
  table.Row("  %-44s %10.1f %5.0fx %10.1f %5.0fx %7.2f\n", what, ours, seconds * 1e6 / ours, theirs,
            seconds * 1e6 / theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;
  hall::testing::TimesReporter times([] {
    if (!SameOutput()) return false;
    std::printf("The adapter and the library give the same frames and samples; so do the mixer and the library's"
                " sum.\n");
    return true;
  });
  if (!hall::testing::RunPicked(&times)) return 2;
  hall::testing::SummaryTable table(
      "\nMicroseconds per call and times real time, each side in turn (ratio = ours / reference):\n"
      "  %-44s %17s %17s %7s\n",
      "", "Mavrion", "library", "ratio");
  PrintPair(table, times, "BM_EncodeDecode10s", "iLBC encode and decode of 10 s", 10.0);
  PrintPair(table, times, "BM_Mix16Channels", "a 60 ms block mixed from 16 channels", kBlockSeconds * kChannels);
  benchmark::Shutdown();
  return 0;
}

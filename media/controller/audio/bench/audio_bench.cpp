// Voice speed, as multiples of real time (x_realtime: seconds of sound per
// second of work):
//   - iLBC encode and decode of 10 s of speech through the adapter, beside
//     the same frames through the codec library's own calls;
//   - one 960-byte block (60 ms) mixed from 16 receive channels (queue a
//     packet, decode it, add with saturation), beside the library decoding
//     16 frames pairs and a plain saturating sum. Its x_realtime counts the
//     16 channels' sound, so it is the figure per channel.
// The last lines give the ratio of each pair.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "audio_mixer.h"
#include "ilbc_codec.h"
#include "ilbc_library.h"
#include "speech.h"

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

void SetRealtime(benchmark::State& state, double seconds_per_iteration) {
  state.counters["x_realtime"] =
      benchmark::Counter(seconds_per_iteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AdapterEncodeDecode10s(benchmark::State& state) {
  const std::vector<int16_t>& speech = TenSeconds();
  for (auto _ : state) {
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
    }
  }
  SetRealtime(state, 10.0);
}

void BM_LibraryEncodeDecode10s(benchmark::State& state) {
  const std::vector<int16_t>& speech = TenSeconds();
  for (auto _ : state) {
    void* enc = ilbc_library::NewEncoder(30);
    void* dec = ilbc_library::NewDecoder(30, false);
    int16_t out[BLOCKL_30MS];
    uint8_t frame[NO_OF_BYTES_30MS];
    for (size_t at = 0; at + BLOCKL_30MS <= speech.size(); at += BLOCKL_30MS) {
      ilbc_library::Encode(enc, &speech[at], BLOCKL_30MS, frame);
      ilbc_library::Decode(dec, frame, NO_OF_BYTES_30MS, out);
      benchmark::DoNotOptimize(out);
    }
    ilbc_library::FreeEncoder(enc);
    ilbc_library::FreeDecoder(dec);
  }
  SetRealtime(state, 10.0);
}

void BM_Mix16Channels(benchmark::State& state) {
  const std::vector<mavrion_test::Packet> packets = mavrion_test::MakePackets(TenSeconds());
  AudioChannelMap channels;
  for (DWORD user = 1; user <= kChannels; ++user) {
    auto channel = std::make_unique<CAudioRecvChannel>();
    channel->StartChannel(user);
    for (int i = 0; i < CAudioRecvChannel::kStartPackets; ++i) {
      channel->PushPacket(packets[i].data(), static_cast<int>(packets[i].size()));
    }
    channels[user] = std::move(channel);
  }
  short mix[kMixBufferSamples];
  short output[kMixBufferSamples];
  size_t next = CAudioRecvChannel::kStartPackets;
  for (auto _ : state) {
    const mavrion_test::Packet& p = packets[next++ % packets.size()];
    for (auto& [user, channel] : channels) channel->PushPacket(p.data(), static_cast<int>(p.size()));
    std::fill(std::begin(output), std::end(output), 0);
    MixChannels(channels, mix, reinterpret_cast<BYTE*>(output), kAudioBlockBytes);
    benchmark::DoNotOptimize(output);
  }
  SetRealtime(state, kBlockSeconds * kChannels);
}

void BM_LibraryDecodeAndSum16(benchmark::State& state) {
  const std::vector<mavrion_test::Packet> packets = mavrion_test::MakePackets(TenSeconds());
  std::vector<void*> decoders;
  for (int i = 0; i < kChannels; ++i) decoders.push_back(ilbc_library::NewDecoder(30, false));
  int16_t decoded[kMixBufferSamples];
  short output[kMixBufferSamples];
  size_t next = 0;
  for (auto _ : state) {
    const mavrion_test::Packet& p = packets[next++ % packets.size()];
    std::fill(std::begin(output), std::end(output), 0);
    for (void* dec : decoders) {
      ilbc_library::Decode(dec, &p[kAudioHeaderSize], NO_OF_BYTES_30MS, decoded);
      ilbc_library::Decode(dec, &p[kAudioHeaderSize + NO_OF_BYTES_30MS], NO_OF_BYTES_30MS, decoded + BLOCKL_30MS);
      AddSaturated(output, decoded, kMixBufferSamples);
    }
    benchmark::DoNotOptimize(output);
  }
  for (void* dec : decoders) ilbc_library::FreeDecoder(dec);
  SetRealtime(state, kBlockSeconds * kChannels);
}

BENCHMARK(BM_AdapterEncodeDecode10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryEncodeDecode10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix16Channels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryDecodeAndSum16)->Unit(benchmark::kMicrosecond);

// Keeps each run's x_realtime for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("x_realtime");
      if (it != r.counters.end()) realtime[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> realtime;
};

void PrintRatio(const RatioReporter& r, const char* ours, const char* reference) {
  auto a = r.realtime.find(ours), b = r.realtime.find(reference);
  if (a == r.realtime.end() || b == r.realtime.end() || b->second == 0) return;
  std::printf("%s: %.0fx real time; %s: %.0fx; ratio %.2f\n", ours, a->second, reference, b->second,
              a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatio(reporter, "BM_AdapterEncodeDecode10s", "BM_LibraryEncodeDecode10s");
  PrintRatio(reporter, "BM_Mix16Channels", "BM_LibraryDecodeAndSum16");
  benchmark::Shutdown();
  return 0;
}

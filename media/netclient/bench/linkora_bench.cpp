// Media through "Linkora.dll" to a peer on loopback, beside plain UDP doing
// the same work. Two clients log in to the test media server and link
// directly; one writes audio packets of 104 bytes (the controller's iLBC
// packet) or video frames of 8 KB with the write exports, the other counts
// what its receive callbacks get. The plain loop sends the same datagrams
// (114 bytes for a packet, six of up to 1414 bytes for a frame) from one
// socket to another. Every run keeps the same number of datagrams in
// flight, so nothing is lost. The last lines give packets (frames) per
// second, MB/s and the ratio to plain UDP.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Linkora.h"
#include "bench_support.h"
#include "testing/media_server.h"
#include "wire.h"

namespace {

constexpr size_t kAudioPacket = 104;
constexpr size_t kVideoFrame = 8 * 1024;
constexpr size_t kFrameDatagrams = (kVideoFrame + kMaxVideoFragment - 1) / kMaxVideoFragment;
// Datagrams in flight towards the receiver.
constexpr int64_t kWindow = 30;
constexpr uint32_t kRoom = 1, kDesk = 1, kSender = 501, kReceiver = 502;

// What the receiving client's callbacks got.
struct Counts {
  std::atomic<int64_t> audio{0};
  std::atomic<int64_t> video{0};
};

void CALLBACK OnAudio(DWORD, const BYTE*, int, void* counts) {
  static_cast<Counts*>(counts)->audio.fetch_add(1, std::memory_order_release);
}
void CALLBACK OnVideo(DWORD, const BYTE*, int, void* counts) {
  static_cast<Counts*>(counts)->video.fetch_add(1, std::memory_order_release);
}

// Two clients linked through the media server: the sender's packets reach
// the receiver's callbacks directly.
class LinkedPair {
 public:
  LinkedPair() {
    m_receiver = Linkora_Open(kRoom, kDesk, kReceiver, "127.0.0.1", m_server.port(), nullptr, 0);
    m_sender = Linkora_Open(kRoom, kDesk, kSender, "127.0.0.1", m_server.port(), nullptr, 0);
    Linkora_StartRecvAudio(m_receiver, kSender, &OnAudio, &counts);
    Linkora_StartRecvVideo(m_receiver, kSender, &OnVideo, &counts);
    // Written until the first arrives: then the sender has heard the requests.
    const std::string packet(kAudioPacket, 'a');
    ready = Until([&] { return counts.audio.load() > 0; }, [&] { WriteAudio(packet); }) &&
            Until([&] { return counts.video.load() > 0; }, [&] { WriteVideo(packet); });
  }
  ~LinkedPair() {
    Linkora_Close(m_sender);
    Linkora_Close(m_receiver);
  }

  void WriteAudio(const std::string& p) {
    Linkora_WriteAudioData(m_sender, reinterpret_cast<const BYTE*>(p.data()), static_cast<unsigned>(p.size()));
  }
  void WriteVideo(const std::string& f) {
    Linkora_WriteVideoData(m_sender, reinterpret_cast<const BYTE*>(f.data()), static_cast<unsigned>(f.size()));
  }

  Counts counts;
  bool ready = false;

 private:
  template <class Done, class Step>
  static bool Until(Done done, Step step) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  hall::testing::MediaServer m_server;
  Linkora_Handle m_receiver = nullptr;
  Linkora_Handle m_sender = nullptr;
};

// Made by main before the benchmarks run.
LinkedPair* g_pair = nullptr;
LinkedPair& Pair() { return *g_pair; }

void Report(benchmark::State& state, int64_t items, size_t itemBytes, size_t datagramsPerItem) {
  state.SetItemsProcessed(items);
  state.SetBytesProcessed(items * static_cast<int64_t>(itemBytes));
  state.counters["datagrams"] = benchmark::Counter(static_cast<double>(items * static_cast<int64_t>(datagramsPerItem)),
                                                   benchmark::Counter::kIsRate);
}

void BM_LinkoraAudio(benchmark::State& state) {
  LinkedPair& pair = Pair();
  if (!pair.ready) return state.SkipWithError("the clients did not link");
  const std::string packet(kAudioPacket, 'a');
  const int64_t base = pair.counts.audio.load();
  int64_t sent = 0;
  for (auto _ : state) {
    bench::WaitForRoom(pair.counts.audio, base + sent, kWindow);
    pair.WriteAudio(packet);
    ++sent;
  }
  bench::WaitForAll(pair.counts.audio, base + sent);
  Report(state, sent, kAudioPacket, 1);
}

void BM_LinkoraVideo(benchmark::State& state) {
  LinkedPair& pair = Pair();
  if (!pair.ready) return state.SkipWithError("the clients did not link");
  const std::string frame(kVideoFrame, 'v');
  const int64_t base = pair.counts.video.load();
  int64_t sent = 0;
  for (auto _ : state) {
    bench::WaitForRoom(pair.counts.video, base + sent, kWindow / kFrameDatagrams);
    pair.WriteVideo(frame);
    ++sent;
  }
  bench::WaitForAll(pair.counts.video, base + sent);
  Report(state, sent, kVideoFrame, kFrameDatagrams);
}

// The datagrams the client sends for one item, sizes only: CON_DATA around
// a 'T' payload, or around each 'U' fragment.
std::vector<size_t> DatagramSizes(size_t item, bool video) {
  if (!video) return {kConShortSize + 1 + item};
  std::vector<size_t> sizes;
  for (size_t at = 0; at < item; at += kMaxVideoFragment) {
    sizes.push_back(kConShortSize + kVideoFragHeaderSize + std::min(kMaxVideoFragment, item - at));
  }
  return sizes;
}

void Plain(benchmark::State& state, size_t item, bool video) {
  const std::vector<size_t> sizes = DatagramSizes(item, video);
  const std::vector<char> data(kMaxDatagram, 'p');
  bench::PlainUdpPair pair;
  int64_t items = 0, sent = 0;
  for (auto _ : state) {
    for (size_t size : sizes) {
      bench::WaitForRoom(pair.received, sent, kWindow);
      pair.Send(data.data(), static_cast<int>(size));
      ++sent;
    }
    ++items;
  }
  bench::WaitForAll(pair.received, sent);
  Report(state, items, item, sizes.size());
}

void BM_PlainAudio(benchmark::State& state) { Plain(state, kAudioPacket, false); }
void BM_PlainVideo(benchmark::State& state) { Plain(state, kVideoFrame, true); }

BENCHMARK(BM_PlainAudio)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LinkoraAudio)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainVideo)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LinkoraVideo)->UseRealTime()->MinTime(2.0);

void PrintRatio(const bench::RateReporter& r, const char* what, const char* ours, const char* plain) {
  const double items = r.Rate(ours, "items_per_second"), plainItems = r.Rate(plain, "items_per_second");
  const double bytes = r.Rate(ours, "bytes_per_second"), plainBytes = r.Rate(plain, "bytes_per_second");
  if (items <= 0 || plainItems <= 0) return;
  std::printf("%s: Linkora %.0f/s, %.2f MB/s; plain UDP %.0f/s, %.2f MB/s; ratio %.2f\n", what, items, bytes / 1e6,
              plainItems, plainBytes / 1e6, items / plainItems);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto pair = std::make_unique<LinkedPair>();
  g_pair = pair.get();
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  pair.reset();
  PrintRatio(reporter, "Audio packets of 104 bytes", "BM_LinkoraAudio", "BM_PlainAudio");
  PrintRatio(reporter, "Video frames of 8 KB", "BM_LinkoraVideo", "BM_PlainVideo");
  benchmark::Shutdown();
  return 0;
}

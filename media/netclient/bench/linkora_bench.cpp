// Media through "Linkora.dll" to a peer on loopback, beside plain POSIX
// sockets doing the same work. Two clients log in to the test media server
// and link directly; one writes audio packets of 104 bytes (the
// controller's iLBC packet) or video frames of 8 KB with the write exports,
// the other's receive callbacks check what they get. The reference sends the
// very datagrams the client sends (CON_DATA around a 'T' packet, or around
// each of the six 'U' fragments of a frame) from one POSIX socket to another
// with sendto, and a thread of its own receives them with recvfrom and
// checks them: the same thread layout as the client's, whose caller sends
// and whose link thread receives. Both sides keep the same number of items
// in flight, so nothing is lost.
//
// Each benchmark runs interleaved rounds (bench_support.h); the last lines
// give, per packet (frame), our median time, the reference's, the median
// time ratio ours / reference, and whether both sides delivered every item
// intact.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Linkora.h"
#include "bench_support.h"
#include "posix_reference.h"
#include "testing/media_server.h"
#include "udp_socket.h"
#include "wire.h"

namespace {

constexpr size_t kAudioPacket = 104;
constexpr size_t kVideoFrame = 8 * 1024;
constexpr size_t kFrameDatagrams = (kVideoFrame + kMaxVideoFragment - 1) / kMaxVideoFragment;
// Datagrams in flight towards the receiver.
constexpr int64_t kWindow = 30;
constexpr int kRounds = 9;
constexpr int64_t kAudioBatch = 20000;
constexpr int64_t kVideoBatch = 4000;
constexpr uint32_t kRoom = 1, kDesk = 1, kSender = 501, kReceiver = 502;

// What one receive callback got, against what was written.
struct Delivery {
  std::vector<uint8_t> expected;
  std::atomic<int64_t> count{0};
  std::atomic<int64_t> mismatches{0};
};

void CALLBACK OnItem(DWORD, const BYTE* data, int length, void* delivery) {
  auto* d = static_cast<Delivery*>(delivery);
  if (static_cast<size_t>(length) != d->expected.size() || std::memcmp(data, d->expected.data(), length) != 0) {
    d->mismatches.fetch_add(1, std::memory_order_relaxed);
  }
  d->count.fetch_add(1, std::memory_order_release);
}

// Two clients linked through the media server: the sender's packets reach
// the receiver's callbacks directly.
class LinkedPair {
 public:
  LinkedPair() {
    audio.expected = bench::Pattern(kAudioPacket, 'a');
    video.expected = bench::Pattern(kVideoFrame, 'v');
    m_receiver = Linkora_Open(kRoom, kDesk, kReceiver, "127.0.0.1", m_server.port(), nullptr, 0);
    m_sender = Linkora_Open(kRoom, kDesk, kSender, "127.0.0.1", m_server.port(), nullptr, 0);
    Linkora_StartRecvAudio(m_receiver, kSender, &OnItem, &audio);
    Linkora_StartRecvVideo(m_receiver, kSender, &OnItem, &video);
    // Written until the first arrives: then the sender has heard the requests.
    ready = Until([&] { return audio.count.load() > 0; }, [&] { WriteAudio(); }) &&
            Until([&] { return video.count.load() > 0; }, [&] { WriteVideo(); });
  }
  ~LinkedPair() {
    Linkora_Close(m_sender);
    Linkora_Close(m_receiver);
  }

  void WriteAudio() {
    Linkora_WriteAudioData(m_sender, audio.expected.data(), static_cast<unsigned>(audio.expected.size()));
  }
  void WriteVideo() {
    Linkora_WriteVideoData(m_sender, video.expected.data(), static_cast<unsigned>(video.expected.size()));
  }

  Delivery audio, video;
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

// Made by the first benchmark that runs, kept for the others.
std::unique_ptr<LinkedPair> g_pair;
LinkedPair& Pair() {
  if (!g_pair) g_pair = std::make_unique<LinkedPair>();
  return *g_pair;
}

// The datagrams the sending client sends for one item, built as it builds
// them: CON_DATA around 'T' and the packet, or around each 'U' fragment.
std::vector<std::vector<uint8_t>> Datagrams(const std::vector<uint8_t>& item, bool video) {
  std::vector<std::vector<uint8_t>> out;
  uint8_t payload[kMaxDatagram];
  auto add = [&](size_t payloadLength) {
    std::vector<uint8_t> d(kMaxDatagram);
    d.resize(wire::BuildConData(d, kSender, kReceiver, std::span<const uint8_t>(payload, payloadLength)));
    out.push_back(std::move(d));
  };
  if (!video) {
    add(wire::BuildAudioData(payload, item));
    return out;
  }
  const auto count = static_cast<uint8_t>(kFrameDatagrams);
  for (uint8_t index = 0; index < count; ++index) {
    const size_t at = size_t(index) * kMaxVideoFragment;
    const auto piece = std::span(item).subspan(at, std::min(kMaxVideoFragment, item.size() - at));
    add(wire::BuildVideoFrag(payload, 0, count, index, piece));
  }
  return out;
}

template <class Write>
void Compare(benchmark::State& state, Delivery& delivery, Write write, bool video, int64_t batch) {
  LinkedPair& pair = Pair();
  if (!pair.ready) return state.SkipWithError("the clients did not link");
  bench::PosixDatagramPair reference(Datagrams(delivery.expected, video), CUdpSocket::kSystemReceiveBuffer);
  if (!reference.Ready()) return state.SkipWithError("no POSIX sockets on loopback");
  const int64_t window = video ? kWindow / static_cast<int64_t>(kFrameDatagrams) : kWindow;
  const int64_t oursBefore = delivery.count.load(), mismatchesBefore = delivery.mismatches.load();
  bench::Comparison c;
  for (auto _ : state) {
    c = bench::CompareBatches(
        kRounds, batch, window, write, [&] { return delivery.count.load(std::memory_order_acquire); },
        [&] { reference.SendItem(); }, [&] { return reference.Received(); });
  }
  const int64_t sent = state.iterations() * kRounds * batch;
  bench::Report(state, c,
                delivery.count.load() - oursBefore == sent && reference.Received() == sent &&
                    delivery.mismatches.load() == mismatchesBefore && reference.Mismatches() == 0);
}

void BM_Audio(benchmark::State& state) {
  Compare(state, Pair().audio, [] { Pair().WriteAudio(); }, false, kAudioBatch);
}
void BM_Video(benchmark::State& state) {
  Compare(state, Pair().video, [] { Pair().WriteVideo(); }, true, kVideoBatch);
}

BENCHMARK(BM_Audio)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Video)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;
  hall::testing::TimesReporter reporter;
  const bool ran = hall::testing::RunPicked(&reporter);
  g_pair.reset();
  const char* ours = "Linkora";
  const char* reference = "plain POSIX sendto/recvfrom";
  const bool audio = bench::PrintSummary(reporter, "BM_Audio", "Audio packets of 104 bytes", ours, reference, "packet");
  const bool video = bench::PrintSummary(reporter, "BM_Video", "Video frames of 8 KB", ours, reference, "frame");
  benchmark::Shutdown();
  if (!ran) return 2;
  return audio && video ? 0 : 1;
}

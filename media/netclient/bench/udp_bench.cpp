// Datagrams on loopback through CUdpSocket (sends under its lock, the owning
// thread's wait / reset / Receive / Pop cycle, a packet per datagram) beside
// plain POSIX sendto / recvfrom (posix_reference.h) doing the same work,
// in interleaved rounds. Both receivers check every datagram, and both keep
// at most kWindow datagrams in flight, so nothing is lost. The last line
// gives the median times per datagram and their ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "posix_reference.h"
#include "udp_socket.h"

namespace {

constexpr int kDatagram = 1000;
constexpr int64_t kWindow = 32;
constexpr int kRounds = 9;
constexpr int64_t kBatch = 20000;

// Two CUdpSocket on loopback and the receiver's owning thread, which counts
// (and checks) what arrives.
class WrappedPair {
 public:
  explicit WrappedPair(std::vector<uint8_t> datagram) : m_datagram(std::move(datagram)) {
    m_ready = m_sender.Create("127.0.0.1", 0) && m_receiver.Create("127.0.0.1", 0);
    m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_owner = std::thread([this] { Own(); });
  }
  ~WrappedPair() {
    SetEvent(m_stop);
    m_owner.join();
    CloseHandle(m_stop);
  }
  bool Ready() const { return m_ready; }
  void Send() {
    m_sender.SendTo(m_datagram.data(), static_cast<int>(m_datagram.size()), htonl(INADDR_LOOPBACK),
                    m_receiver.GetLocalPort());
  }

  std::atomic<int64_t> received{0};
  std::atomic<int64_t> mismatches{0};

 private:
  void Own() {
    HANDLE handles[2] = {m_stop, m_receiver.GetEvent()};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      m_receiver.Drain([this](const CUdpPacket& p) {
        if (p.GetLength() != m_datagram.size() || std::memcmp(p.GetData(), m_datagram.data(), p.GetLength()) != 0) {
          mismatches.fetch_add(1, std::memory_order_relaxed);
        }
        received.fetch_add(1, std::memory_order_release);
      });
    }
  }

  const std::vector<uint8_t> m_datagram;
  CUdpSocket m_sender, m_receiver;
  bool m_ready = false;
  HANDLE m_stop = nullptr;
  std::thread m_owner;
};

void BM_SendReceive(benchmark::State& state) {
  const std::vector<uint8_t> datagram = bench::Pattern(kDatagram, 0);
  WrappedPair ours(datagram);
  bench::PosixDatagramPair reference({datagram}, CUdpSocket::kSystemReceiveBuffer);
  if (!ours.Ready() || !reference.Ready()) return state.SkipWithError("no sockets on loopback");
  bench::Comparison c;
  for (auto _ : state) {
    c = bench::CompareBatches(
        kRounds, kBatch, kWindow, [&] { ours.Send(); }, [&] { return ours.received.load(std::memory_order_acquire); },
        [&] { reference.SendItem(); }, [&] { return reference.Received(); });
  }
  const int64_t sent = state.iterations() * kRounds * kBatch;
  bench::Report(state, c,
                ours.received.load() == sent && reference.Received() == sent && ours.mismatches.load() == 0 &&
                    reference.Mismatches() == 0);
}

BENCHMARK(BM_SendReceive)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;
  hall::testing::TimesReporter reporter;
  const bool ran = hall::testing::RunPicked(&reporter);
  const bool intact = bench::PrintSummary(reporter, "BM_SendReceive", "Datagrams of 1000 bytes", "CUdpSocket",
                                          "plain POSIX sendto/recvfrom", "datagram");
  benchmark::Shutdown();
  WSACleanup();
  if (!ran) return 2;
  return intact ? 0 : 1;
}

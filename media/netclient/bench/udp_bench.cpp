// Datagrams per second on loopback: through CUdpSocket (sends under its lock,
// the owning thread's wait / reset / Receive / Pop cycle, a packet per
// datagram) against a plain blocking sendto / recvfrom loop, in the same
// run. Both keep at most kWindow datagrams in flight, so nothing is lost.
// The last line gives the ratio of the two rates.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "udp_socket.h"

namespace {

constexpr int kDatagram = 1000;
constexpr int kWindow = 32;
using bench::kLoopback;

void BM_PlainSendReceive(benchmark::State& state) {
  bench::PlainUdpPair pair;
  std::vector<char> data(kDatagram, 'p');
  int64_t sent = 0;
  for (auto _ : state) {
    bench::WaitForRoom(pair.received, sent, kWindow);
    pair.Send(data.data(), kDatagram);
    ++sent;
  }
  bench::WaitForAll(pair.received, sent);
  state.SetItemsProcessed(sent);
}

void BM_UdpSocketSendReceive(benchmark::State& state) {
  CUdpSocket sender, receiver;
  sender.Create("127.0.0.1", 0);
  receiver.Create("127.0.0.1", 0);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int64_t> received{0};
  std::thread owner([&] {
    HANDLE handles[2] = {stop, receiver.GetEvent()};
    for (;;) {
      DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (r != WAIT_OBJECT_0 + 1) break;
      WSAResetEvent(receiver.GetEvent());
      receiver.Receive();
      int64_t n = 0;
      while (CUdpPacket* p = receiver.Pop()) {
        benchmark::DoNotOptimize(p->GetData()[0]);
        p->Release();
        ++n;
      }
      received.fetch_add(n, std::memory_order_release);
    }
  });
  std::vector<uint8_t> data(kDatagram, 'u');
  const uint16_t port = receiver.GetLocalPort();
  int64_t sent = 0;
  for (auto _ : state) {
    bench::WaitForRoom(received, sent, kWindow);
    sender.SendTo(data.data(), kDatagram, kLoopback, port);
    ++sent;
  }
  bench::WaitForAll(received, sent);
  SetEvent(stop);
  owner.join();
  CloseHandle(stop);
  state.SetItemsProcessed(sent);
}

BENCHMARK(BM_PlainSendReceive)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UdpSocketSendReceive)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.Rate("BM_PlainSendReceive", "items_per_second");
  const double wrapped = reporter.Rate("BM_UdpSocketSendReceive", "items_per_second");
  if (plain > 0 && wrapped > 0) {
    std::printf("CUdpSocket / plain loop: %.0f / %.0f datagrams per second, ratio %.2f\n", wrapped, plain,
                wrapped / plain);
  }
  benchmark::Shutdown();
  WSACleanup();
  return 0;
}

// Datagrams per second on loopback: through CUdpSocket (sends under its lock,
// the owning thread's wait / reset / Receive / Pop cycle, a packet per
// datagram) against a plain blocking sendto / recvfrom loop, in the same
// run. Both keep at most kWindow datagrams in flight, so nothing is lost.
// The last line gives the ratio of the two rates.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "udp_socket.h"

namespace {

constexpr int kDatagram = 1000;
constexpr int kWindow = 32;
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

void WaitForRoom(const std::atomic<int64_t>& received, int64_t sent) {
  while (sent - received.load(std::memory_order_acquire) >= kWindow) std::this_thread::yield();
}

SOCKET PlainSocket(u_short* port) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  int size = CUdpSocket::kSystemReceiveBuffer;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = kLoopback;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

void BM_PlainSendReceive(benchmark::State& state) {
  u_short sendPort = 0, receivePort = 0;
  SOCKET sender = PlainSocket(&sendPort);
  SOCKET receiver = PlainSocket(&receivePort);
  std::atomic<int64_t> received{0};
  std::thread reader([&] {
    char buf[CUdpSocket::kReceiveBufferSize];
    for (;;) {
      int n = recvfrom(receiver, buf, sizeof buf, 0, nullptr, nullptr);
      if (n < 0) break;
      if (n == 1) break;  // the end mark
      received.fetch_add(1, std::memory_order_release);
    }
  });
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(receivePort);
  std::vector<char> data(kDatagram, 'p');
  int64_t sent = 0;
  for (auto _ : state) {
    WaitForRoom(received, sent);
    sendto(sender, data.data(), kDatagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ++sent;
  }
  while (received.load() < sent) std::this_thread::yield();
  sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  reader.join();
  closesocket(sender);
  closesocket(receiver);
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
    WaitForRoom(received, sent);
    sender.SendTo(data.data(), kDatagram, kLoopback, port);
    ++sent;
  }
  while (received.load() < sent) std::this_thread::yield();
  SetEvent(stop);
  owner.join();
  CloseHandle(stop);
  state.SetItemsProcessed(sent);
}

BENCHMARK(BM_PlainSendReceive)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UdpSocketSendReceive)->UseRealTime()->MinTime(2.0);

// Prints the runs as usual and keeps each one's rate for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double plain = 0, wrapped = 0;
  for (const auto& [name, rate] : reporter.rates) {
    if (name.find("BM_PlainSendReceive") == 0) plain = rate;
    if (name.find("BM_UdpSocketSendReceive") == 0) wrapped = rate;
  }
  if (plain > 0 && wrapped > 0) {
    std::printf("CUdpSocket / plain loop: %.0f / %.0f datagrams per second, ratio %.2f\n", wrapped, plain,
                wrapped / plain);
  }
  benchmark::Shutdown();
  WSACleanup();
  return 0;
}

#pragma once
// What the network client's benchmarks share: the plain blocking sendto /
// recvfrom loop on loopback that they set beside their own figures, the
// window that keeps every run free of losses, and a reporter that keeps
// each run's rates for the ratios printed at the end.

#include <benchmark/benchmark.h>
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "udp_socket.h"

namespace bench {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Waits until fewer than `window` of the items sent have yet to arrive.
inline void WaitForRoom(const std::atomic<int64_t>& received, int64_t sent, int64_t window) {
  while (sent - received.load(std::memory_order_acquire) >= window) std::this_thread::yield();
}
inline void WaitForAll(const std::atomic<int64_t>& received, int64_t sent) { WaitForRoom(received, sent, 1); }

// Two plain sockets on loopback and a thread that counts what one of them
// receives.
class PlainUdpPair {
 public:
  PlainUdpPair() {
    m_sender = Open(nullptr);
    m_receiver = Open(&m_to);
    m_reader = std::thread([this] {
      char buf[CUdpSocket::kReceiveBufferSize];
      for (;;) {
        const int n = recvfrom(m_receiver, buf, sizeof buf, 0, nullptr, nullptr);
        if (n <= 1) break;  // an error or the end mark
        received.fetch_add(1, std::memory_order_release);
      }
    });
  }
  ~PlainUdpPair() {
    Send("x", 1);
    m_reader.join();
    closesocket(m_sender);
    closesocket(m_receiver);
  }
  PlainUdpPair(const PlainUdpPair&) = delete;
  PlainUdpPair& operator=(const PlainUdpPair&) = delete;

  void Send(const char* data, int length) {
    sendto(m_sender, data, length, 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
  }

  // Datagrams received.
  std::atomic<int64_t> received{0};

 private:
  static SOCKET Open(sockaddr_in* bound) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int size = CUdpSocket::kSystemReceiveBuffer;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    if (bound) *bound = a;
    return s;
  }

  SOCKET m_sender = INVALID_SOCKET;
  SOCKET m_receiver = INVALID_SOCKET;
  sockaddr_in m_to{};
  std::thread m_reader;
};

// Prints the runs as usual and keeps each one's counters by benchmark name.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      for (const auto& [name, counter] : r.counters) rates[r.benchmark_name()][name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The counter of the first run whose name starts with `benchmark`; 0 when none.
  double Rate(const std::string& benchmark, const std::string& counter) const {
    for (const auto& [name, counters] : rates) {
      if (name.rfind(benchmark, 0) != 0) continue;
      auto it = counters.find(counter);
      return it == counters.end() ? 0 : it->second;
    }
    return 0;
  }

  std::map<std::string, std::map<std::string, double>> rates;
};

}  // namespace bench

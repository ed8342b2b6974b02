#pragma once
// An impairment relay for tests, on loopback between media clients and a
// media server: clients send to the relay's port as if it were the server,
// and each client address gets a socket of its own towards the server, so
// the server still tells the clients apart. Every datagram, in either
// direction, can be sent twice, and each two that follow one another on the
// same path can be swapped (the first is held until the second came, or
// for at most kHoldMs when none follows).
//
// The relay is not a NAT: it answers the NAT address query with the
// client's own address, so direct traffic between the clients' links goes
// around it, and only the server's path is impaired.
//
// The relay's thread does all the work; the counters may be read from any
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace hall::testing {

class UdpRelay {
 public:
  struct Impairment {
    bool duplicate = true;
    bool reorder = true;
  };
  static constexpr int kHoldMs = 20;

  UdpRelay(uint16_t serverPort, Impairment impairment);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  uint16_t port() const { return m_port; }
  // Datagrams sent a second time, and pairs sent in swapped order.
  uint64_t Duplicated() const { return m_duplicated.load(); }
  uint64_t Swapped() const { return m_swapped.load(); }

 private:
  struct Held {
    bool present = false;
    int fd = -1;
    uint32_t ip = 0;
    uint16_t port = 0;
    std::string bytes;
    std::chrono::steady_clock::time_point since;
  };
  struct Client {
    int upstream = -1;  // its socket towards the server
    Held toServer, toClient;
  };

  void Run();
  void FromClient(uint32_t ip, uint16_t port, std::string bytes);
  void FromServer(uint64_t client, std::string bytes);
  // Sends (or holds) one datagram on a path.
  void Pass(Held& held, int fd, uint32_t ip, uint16_t port, const std::string& bytes);
  void Send(int fd, uint32_t ip, uint16_t port, const std::string& bytes);
  // Sends what was held for kHoldMs or longer.
  void ReleaseHeld();

  const uint16_t m_serverPort;
  const Impairment m_impairment;
  int m_front = -1;
  int m_wake = -1;
  uint16_t m_port = 0;
  std::map<uint64_t, Client> m_clients;  // key: ip << 16 | port; relay thread only
  std::atomic<uint64_t> m_duplicated{0};
  std::atomic<uint64_t> m_swapped{0};
  std::thread m_thread;
};

}  // namespace hall::testing

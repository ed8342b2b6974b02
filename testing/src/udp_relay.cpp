/*
 * Sits between clients and the server on loopback, optionally sending each datagram twice or
 * swapping neighbouring ones. Each client address gets its own upstream socket toward
 * m_serverPort, so the server sees every client as a distinct sender. Whatever comes back on that
 * socket goes out through m_front to the client. One thread owns the client table and runs until
 * the destructor writes the eventfd.
 */
#include "testing/udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "testing/loopback_udp.h"
#include "testing/le_bytes.h"

namespace hall::testing {

namespace {

constexpr uint8_t kNatAddr = 22;
constexpr size_t kNatAddrSize = 7;

// Packs a client's address into 48 bits, which FromServer unpacks: the port takes the low 16 bits
// and the ip the 32 bits above them.
uint64_t Key(uint32_t ip, uint16_t port) { return static_cast<uint64_t>(ip) << 16 | port; }

}  // namespace

UdpRelay::UdpRelay(uint16_t serverPort, Impairment impairment)
    : m_serverPort(serverPort), m_impairment(impairment) {
  m_front = LoopbackUdpSocket("relay");
  m_port = LocalPort(m_front);
  m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_thread = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
  m_thread.join();
  for (auto& [key, c] : m_clients) close(c.upstream);
  close(m_front);
  close(m_wake);
}

void UdpRelay::Run() {
  char buffer[65536];
  for (;;) {
    // The poll set is rebuilt on each turn because FromClient may have added clients; keys[j]
    // belongs to fds[j + 2].
    std::vector<pollfd> fds = {{m_wake, POLLIN, 0}, {m_front, POLLIN, 0}};
    std::vector<uint64_t> keys;
    for (auto& [key, c] : m_clients) {
      fds.push_back({c.upstream, POLLIN, 0});
      keys.push_back(key);
    }
    // The timeout lets held datagrams go out after kHoldMs even when nothing else arrives.
    const int ready = poll(fds.data(), fds.size(), kHoldMs);
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) return;
    ReleaseHeld();
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t got =
          recvfrom(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (got < 0) continue;
      std::string bytes(buffer, static_cast<size_t>(got));
      if (i == 1) {
        FromClient(from.sin_addr.s_addr, ntohs(from.sin_port), std::move(bytes));
      } else if (ntohs(from.sin_port) == m_serverPort) {
        FromServer(keys[i - 2], std::move(bytes));
      }
    }
  }
}

void UdpRelay::FromClient(uint32_t ip, uint16_t port, std::string bytes) {
  Client& c = m_clients[Key(ip, port)];
  // A client seen for the first time gets its own upstream socket here.
  if (c.upstream < 0) c.upstream = LoopbackUdpSocket("relay");
  Pass(c.toServer, c.upstream, htonl(INADDR_LOOPBACK), m_serverPort, bytes);
}

void UdpRelay::FromServer(uint64_t key, std::string bytes) {
  const auto ip = static_cast<uint32_t>(key >> 16);
  const auto port = static_cast<uint16_t>(key & 0xFFFF);
  // The server reports the address it saw, which is the upstream socket's. The answer is rebuilt
  // in the same 7-byte form with the client's address and port.
  if (bytes.size() == kNatAddrSize && static_cast<uint8_t>(bytes[0]) == kNatAddr) {
    // The client's own address, not the relay's socket.
    LeBytes answer;
    answer.u8(kNatAddr).raw(std::string(reinterpret_cast<const char*>(&ip), 4)).u16(port);
    bytes = answer;
  }
  Pass(m_clients[key].toClient, m_front, ip, port, bytes);
}

// With reordering, one datagram per client and direction is held, and the next one is sent ahead
// of it: A then B arrive as B then A, and m_swapped counts the swap. If nothing follows,
// ReleaseHeld sends the held datagram unswapped.
void UdpRelay::Pass(Held& held, int fd, uint32_t ip, uint16_t port, const std::string& bytes) {
  if (!m_impairment.reorder) return Send(fd, ip, port, bytes);
  if (!held.present) {
    held = Held{true, fd, ip, port, bytes, std::chrono::steady_clock::now()};
    return;
  }
  Send(fd, ip, port, bytes);
  Send(held.fd, held.ip, held.port, held.bytes);
  held.present = false;
  ++m_swapped;
}

void UdpRelay::Send(int fd, uint32_t ip, uint16_t port, const std::string& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = htons(port);
  const int copies = m_impairment.duplicate ? 2 : 1;
  for (int i = 0; i < copies; ++i) {
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // m_duplicated counts datagrams sent twice, not copies.
  if (copies == 2) ++m_duplicated;
}

void UdpRelay::ReleaseHeld() {
  const auto due = std::chrono::steady_clock::now() - std::chrono::milliseconds(kHoldMs);
  for (auto& [key, c] : m_clients) {
    for (Held* h : {&c.toServer, &c.toClient}) {
      // since > due means the datagram has been held for less than kHoldMs.
      if (!h->present || h->since > due) continue;
      Send(h->fd, h->ip, h->port, h->bytes);
      h->present = false;
    }
  }
}

}  // namespace hall::testing

#include "posix_reference.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bench {

namespace {

// A datagram socket bound to an ephemeral loopback port; -1 on failure.
int OpenLoopback(int receiveBuffer, uint16_t* port) {
  const int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if ((receiveBuffer > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) ||
      bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(s);
    return -1;
  }
  if (port) *port = a.sin_port;
  return s;
}

// The end mark: no datagram of an item is this short.
constexpr char kEnd = 'x';

}  // namespace

PosixDatagramPair::PosixDatagramPair(std::vector<std::vector<uint8_t>> item, int receiveBuffer)
    : m_item(std::move(item)) {
  m_sender = OpenLoopback(0, nullptr);
  m_receiver = OpenLoopback(receiveBuffer, &m_port);
  if (Ready() && !m_item.empty()) m_reader = std::thread([this] { Receive(); });
}

PosixDatagramPair::~PosixDatagramPair() {
  if (m_reader.joinable()) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = m_port;
    sendto(m_sender, &kEnd, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    m_reader.join();
  }
  if (m_sender >= 0) close(m_sender);
  if (m_receiver >= 0) close(m_receiver);
}

void PosixDatagramPair::SendItem() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = m_port;
  for (const auto& d : m_item) {
    sendto(m_sender, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
}

void PosixDatagramPair::Receive() {
  uint8_t buffer[2048];
  size_t next = 0;  // index in m_item of the datagram expected next
  for (;;) {
    const ssize_t n = recvfrom(m_receiver, buffer, sizeof buffer, 0, nullptr, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 1 && buffer[0] == kEnd) return;
    const auto& expected = m_item[next];
    if (static_cast<size_t>(n) != expected.size() || std::memcmp(buffer, expected.data(), expected.size()) != 0) {
      m_mismatches.fetch_add(1, std::memory_order_relaxed);
    }
    next = next + 1 == m_item.size() ? 0 : next + 1;
    m_datagrams.fetch_add(1, std::memory_order_release);
  }
}

}  // namespace bench

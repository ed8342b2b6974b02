/*
 * Implements the POSIX reference pair. The constructor opens a sending socket and a receiving
 * socket with the requested SO_RCVBUF, records the receiver's port, and starts a reader thread
 * running Receive. SendItem sends an item's datagrams in order from the caller's thread. The
 * reader compares each arrival with the datagram expected at that place. The destructor stops the
 * reader with a one-byte end mark before closing both sockets.
 */
#include "posix_reference.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "testing/loopback_udp.h"

namespace bench {

namespace {

// A datagram socket bound to an ephemeral loopback port; -1 on failure.
int OpenLoopback(int receiveBuffer) {
  int s = -1;
  try {
    s = hall::testing::LoopbackUdpSocket("reference");
  } catch (const std::exception&) {
    return -1;
  }
  if (receiveBuffer > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// The end mark: no datagram of an item is this short.
constexpr char kEnd = 'x';

}  // namespace

PosixDatagramPair::PosixDatagramPair(std::vector<std::vector<uint8_t>> item, int receiveBuffer)
    : m_item(std::move(item)) {
  m_sender = OpenLoopback(0);
  m_receiver = OpenLoopback(receiveBuffer);
  if (m_receiver >= 0) m_port = hall::testing::LocalPort(m_receiver);
  // Receive indexes m_item[next], so an empty item starts no reader.
  if (Ready() && !m_item.empty()) m_reader = std::thread([this] { Receive(); });
}

PosixDatagramPair::~PosixDatagramPair() {
  if (m_reader.joinable()) {
    const sockaddr_in to = hall::testing::LoopbackAddress(m_port);
    // The end mark wakes the blocking recvfrom so the reader returns; without it, join would wait
    // forever.
    sendto(m_sender, &kEnd, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    m_reader.join();
  }
  if (m_sender >= 0) close(m_sender);
  if (m_receiver >= 0) close(m_receiver);
}

void PosixDatagramPair::SendItem() {
  const sockaddr_in to = hall::testing::LoopbackAddress(m_port);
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
    // Wraps to 0 after the item's last datagram: with three datagrams, next runs 0, 1, 2, 0.
    next = next + 1 == m_item.size() ? 0 : next + 1;
    m_datagrams.fetch_add(1, std::memory_order_release);
  }
}

}  // namespace bench

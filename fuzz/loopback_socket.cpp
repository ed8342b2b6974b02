#include "loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/loopback_udp.h"

namespace fuzz_net {

LoopbackSocket::LoopbackSocket(const char* ip)
    : m_fd(hall::testing::LoopbackUdpSocket("fuzz target", ip)),
      m_ip(inet_addr(ip)),
      m_port(hall::testing::LocalPort(m_fd)) {}

LoopbackSocket::~LoopbackSocket() { close(m_fd); }

void LoopbackSocket::SendTo(uint16_t port, std::span<const uint8_t> bytes) {
  const sockaddr_in to = hall::testing::LoopbackAddress(port);
  // A datagram the receiver's buffer has no room for is lost, as on a network.
  sendto(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void LoopbackSocket::Drain() {
  uint8_t buffer[2048];
  while (recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
  }
}

}  // namespace fuzz_net

#include "loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_check.h"

namespace fuzz_net {

LoopbackSocket::LoopbackSocket(const char* ip) {
  m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  FUZZ_CHECK(m_fd >= 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr(ip);
  FUZZ_CHECK(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  socklen_t length = sizeof address;
  FUZZ_CHECK(getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
  m_ip = address.sin_addr.s_addr;
  m_port = ntohs(address.sin_port);
}

LoopbackSocket::~LoopbackSocket() { close(m_fd); }

void LoopbackSocket::SendTo(uint16_t port, std::span<const uint8_t> bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  // A datagram the receiver's buffer has no room for is lost, as on a network.
  sendto(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void LoopbackSocket::Drain() {
  uint8_t buffer[2048];
  while (recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
  }
}

}  // namespace fuzz_net

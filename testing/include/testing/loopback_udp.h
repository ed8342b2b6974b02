#pragma once
// Plain POSIX datagram sockets on loopback, for the programs that play the
// other side of the network client (the media server, the impairment relay,
// the fuzz targets, the benchmarks' reference).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hall::testing {

// A datagram socket on a port of the system's choosing on `ip` (dotted, a
// loopback address); throws, naming `who`, when it cannot be had.
inline int LoopbackUdpSocket(const char* who, const char* ip = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr(ip);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error(std::string(who) + " cannot bind: " + std::strerror(errno));
  }
  return fd;
}

// The port a bound socket has, in host order.
inline uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t len = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
  return ntohs(address.sin_port);
}

// 127.0.0.1:port (host order), as sendto takes it.
inline sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace hall::testing

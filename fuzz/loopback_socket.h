#pragma once
// A plain POSIX datagram socket on a loopback address, for a fuzz target
// that plays the other side of a conversation with code that runs on the
// Windows Sockets stand-in. Kept apart from the stand-in's headers, which
// define the same socket types; the stand-in never sees these sockets.

#include <cstdint>
#include <span>

namespace fuzz_net {

class LoopbackSocket {
 public:
  // Bound to `ip` (dotted, in 127.0.0.0/8) on a port of the system's
  // choosing; throws (ending the run) when it cannot be had.
  explicit LoopbackSocket(const char* ip);
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  uint32_t Ip() const { return m_ip; }      // network order
  uint16_t Port() const { return m_port; }  // host order
  // Sends one datagram to 127.0.0.1:port.
  void SendTo(uint16_t port, std::span<const uint8_t> bytes);
  // Reads and drops every datagram waiting now; never blocks.
  void Drain();

 private:
  int m_fd = -1;
  uint32_t m_ip = 0;
  uint16_t m_port = 0;
};

}  // namespace fuzz_net

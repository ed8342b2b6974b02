#pragma once
// The reference the network client's benchmarks measure against: plain
// POSIX datagram sockets on loopback, as a program without our Windows
// Sockets stand-in would use them. The calling thread sends with sendto; a
// thread of its own receives with a blocking recvfrom and checks each
// datagram against the one expected. Linux's socket headers and the Windows
// ones cannot meet in one source file, so this header names neither.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

class PosixDatagramPair {
 public:
  // `item`: the datagrams of one item (a packet, a frame), sent in this
  // order for every item. `receiveBuffer`: SO_RCVBUF of the receiving
  // socket, as our sockets ask for.
  PosixDatagramPair(std::vector<std::vector<uint8_t>> item, int receiveBuffer);
  ~PosixDatagramPair();
  PosixDatagramPair(const PosixDatagramPair&) = delete;
  PosixDatagramPair& operator=(const PosixDatagramPair&) = delete;

  // Both sockets are open and bound.
  bool Ready() const { return m_sender >= 0 && m_receiver >= 0; }
  // Sends the datagrams of one item.
  void SendItem();
  // Items whose every datagram has arrived.
  int64_t Received() const { return m_datagrams.load(std::memory_order_acquire) / Datagrams(); }
  // Datagrams that differed from the one expected at their place.
  int64_t Mismatches() const { return m_mismatches.load(); }

 private:
  int64_t Datagrams() const { return static_cast<int64_t>(m_item.size()); }
  void Receive();

  const std::vector<std::vector<uint8_t>> m_item;
  int m_sender = -1;
  int m_receiver = -1;
  uint16_t m_port = 0;  // the receiver's, host order
  std::atomic<int64_t> m_datagrams{0};
  std::atomic<int64_t> m_mismatches{0};
  std::thread m_reader;
};

}  // namespace bench

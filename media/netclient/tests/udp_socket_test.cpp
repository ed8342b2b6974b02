/*
 * Checks CUdpSocket on loopback: binding with Create, sending with SendTo, and receiving on the
 * owning thread. Receiving means waiting on GetEvent, resetting it, calling Receive and popping
 * CUdpPacket objects, or calling Drain with a handler. Packets are counted with AddRef and Release
 * and can outlive their socket. Cycle models one wake of the owning thread and Collect repeats it
 * until enough datagrams arrive. The standin::winsock socket count shows that a failed Create
 * leaves nothing open.
 */
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "standin/winsock.h"

namespace {

constexpr DWORD kBound = 10000;  // generous bound for waits that must succeed

// Network byte order, the same form GetSourceIp returns.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

class UdpSocketTest : public ::testing::Test {
 protected:
  // Each test starts Winsock itself and TearDown balances it with WSACleanup.
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

// Port 0 lets the system choose, so a nonzero local port shows the bind took effect; Create
// returns 1 on success.
void Open(CUdpSocket& s) {
  ASSERT_EQ(s.Create("127.0.0.1", 0), 1);
  ASSERT_TRUE(s.IsOpen());
  ASSERT_NE(s.GetLocalPort(), 0);
}

std::string Text(const CUdpPacket* p) {
  return std::string(reinterpret_cast<const char*>(p->GetData()), p->GetLength());
}

// One cycle of the owning thread: wait for the read event, reset it,
// receive, pop everything. Returns the datagrams of the cycle.
std::vector<std::string> Cycle(CUdpSocket& s, DWORD timeout = kBound) {
  std::vector<std::string> got;
  if (WaitForSingleObject(s.GetEvent(), timeout) != WAIT_OBJECT_0) return got;
  // Reset comes before Receive, so a datagram arriving after the reset signals the event again
  // rather than going unnoticed.
  WSAResetEvent(s.GetEvent());
  s.Receive();
  while (CUdpPacket* p = s.Pop()) {
    got.push_back(Text(p));
    // Pop hands over one reference, released once the text is copied.
    p->Release();
  }
  return got;
}

// Cycles until n datagrams came; counts the cycles.
std::vector<std::string> Collect(CUdpSocket& s, size_t n, int* cycles = nullptr) {
  std::vector<std::string> all;
  int c = 0;
  while (all.size() < n) {
    auto got = Cycle(s);
    // An empty cycle counts as a timeout only if the event is not set; an empty wake with the
    // event still set is retried.
    if (got.empty() && WaitForSingleObject(s.GetEvent(), 0) != WAIT_OBJECT_0) {
      // Nothing arrived within the bound.
      ADD_FAILURE() << "only " << all.size() << " of " << n << " datagrams";
      break;
    }
    ++c;
    all.insert(all.end(), got.begin(), got.end());
  }
  if (cycles) *cycles = c;
  return all;
}

TEST_F(UdpSocketTest, ReceivesUpTo1450BytesAndReadsWhatFollowsALongerDatagramAtTheNextWake) {
  CUdpSocket sender, receiver;
  Open(sender);
  Open(receiver);
  const std::string full(1450, 'a'), tooLong(1451, 'b');
  ASSERT_EQ(sender.SendTo(full.data(), 1450, kLoopback, receiver.GetLocalPort()), 1);
  ASSERT_EQ(sender.SendTo(tooLong.data(), 1451, kLoopback, receiver.GetLocalPort()), 1);
  ASSERT_EQ(sender.SendTo("behind", 6, kLoopback, receiver.GetLocalPort()), 1);

  auto first = Cycle(receiver);
  // The 1451-byte datagram is one byte over the limit; it ends the first cycle and is never handed
  // over at all.
  ASSERT_EQ(first.size(), 1u) << "the cycle stops at the long datagram";
  EXPECT_EQ(first[0], full);
  auto second = Cycle(receiver);
  ASSERT_EQ(second.size(), 1u) << "the read event was signalled again";
  EXPECT_EQ(second[0], "behind");
  // Timeout 0: the event is not set and nothing is left.
  EXPECT_TRUE(Cycle(receiver, 0).empty());
}

TEST_F(UdpSocketTest, PacketsCarryTheirSourceAndOwnTheirBytes) {
  CUdpSocket sender, receiver;
  Open(sender);
  Open(receiver);
  ASSERT_EQ(sender.SendTo("abc", 3, kLoopback, receiver.GetLocalPort()), 1);
  ASSERT_EQ(WaitForSingleObject(receiver.GetEvent(), kBound), WAIT_OBJECT_0);
  WSAResetEvent(receiver.GetEvent());
  receiver.Receive();
  CUdpPacket* p = receiver.Pop();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(receiver.Pop(), nullptr);
  EXPECT_EQ(p->GetSourceIp(), kLoopback);
  EXPECT_EQ(p->GetSourcePort(), sender.GetLocalPort());
  // A packet outlives its socket while referenced.
  p->AddRef();
  receiver.Close();
  p->Release();
  EXPECT_EQ(Text(p), "abc");
  p->Release();
}

TEST_F(UdpSocketTest, ABurstArrivesInOrderOverSeveralBoundedCycles) {
  CUdpSocket sender, receiver;
  Open(sender);
  Open(receiver);
  constexpr int kBurst = 100;
  // More datagrams than one cycle reads, so the burst must span at least two cycles and keep its
  // order across them.
  static_assert(kBurst > CUdpSocket::kMaxReceivePerCycle);
  for (int i = 0; i < kBurst; ++i) {
    std::string d = std::to_string(i);
    ASSERT_EQ(sender.SendTo(d.data(), static_cast<int>(d.size()), kLoopback, receiver.GetLocalPort()), 1);
  }
  int cycles = 0;
  auto got = Collect(receiver, kBurst, &cycles);
  ASSERT_EQ(got.size(), static_cast<size_t>(kBurst));
  for (int i = 0; i < kBurst; ++i) EXPECT_EQ(got[i], std::to_string(i));
  EXPECT_GE(cycles, 2);
}

// Drain reads each datagram into a packet that it takes back for later
// datagrams once handled, unless the handler kept it.
TEST_F(UdpSocketTest, DrainHandsOverEachDatagramWholeAndAKeptPacketStaysIntact) {
  CUdpSocket sender, receiver;
  Open(sender);
  Open(receiver);
  // Long then short, so that a reused packet that kept its old length or
  // bytes shows; one 1450-byte datagram fills a packet entirely.
  const std::vector<std::vector<std::string>> cycles = {
      {std::string(1450, 'L'), "first kept", std::string(300, 'm')},
      {"s", std::string(40, 'n'), ""},
      {std::string(1449, 'o'), "tail"},
  };
  CUdpPacket* kept = nullptr;
  for (const auto& datagrams : cycles) {
    std::vector<std::string> expected;
    for (const std::string& d : datagrams) {
      ASSERT_EQ(sender.SendTo(d.data(), static_cast<int>(d.size()), kLoopback, receiver.GetLocalPort()), 1);
      // The empty datagram is still sent, but Drain does not hand it over, so it is not expected.
      if (!d.empty()) expected.push_back(d);  // an empty datagram is not handed over
    }
    std::vector<std::string> got;
    while (got.size() < expected.size()) {
      ASSERT_EQ(WaitForSingleObject(receiver.GetEvent(), kBound), WAIT_OBJECT_0)
          << "only " << got.size() << " of " << expected.size() << " datagrams";
      // Drain runs once per wake until every expected datagram has come; the event is not reset
      // here.
      receiver.Drain([&](const CUdpPacket& p) {
        got.push_back(Text(&p));
        if (!kept && got.back() == "first kept") {
          // AddRef keeps this packet from being reused; the 1450- and 1449-byte datagrams that
          // follow would overwrite it if it were.
          kept = const_cast<CUdpPacket*>(&p);
          kept->AddRef();
        }
      });
    }
    EXPECT_EQ(got, expected);
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Text(kept), "first kept") << "a packet still held was read into again";
  receiver.Close();
  EXPECT_EQ(Text(kept), "first kept") << "closing freed a packet still held";
  kept->Release();
}

TEST_F(UdpSocketTest, ABindConflictLeavesNothingOpen) {
  CUdpSocket first, second;
  Open(first);
  const size_t open = standin::winsock::OpenSocketCount();
  // Binding a port already in use returns 0 and leaves no socket or event behind, so the open
  // count is unchanged.
  EXPECT_EQ(second.Create("127.0.0.1", first.GetLocalPort()), 0);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.GetEvent(), nullptr);
  EXPECT_EQ(standin::winsock::OpenSocketCount(), open);
  EXPECT_EQ(second.SendTo("x", 1, kLoopback, first.GetLocalPort()), 0);
  // Not a dotted address: refused the same way.
  EXPECT_EQ(second.Create("no.such.address", 0), 0);
  EXPECT_EQ(standin::winsock::OpenSocketCount(), open);
  // The next port is free.
  EXPECT_EQ(second.Create(nullptr, 0), 1);
}

TEST_F(UdpSocketTest, AClosedSocketSendsNothingAndCanBeOpenedAgain) {
  CUdpSocket sender, receiver;
  Open(sender);
  Open(receiver);
  sender.Close();
  EXPECT_FALSE(sender.IsOpen());
  EXPECT_EQ(sender.GetEvent(), nullptr);
  EXPECT_EQ(sender.SendTo("x", 1, kLoopback, receiver.GetLocalPort()), 0);
  // A second Close on a closed socket does no harm, and Open succeeds after it.
  sender.Close();
  Open(sender);
  ASSERT_EQ(sender.SendTo("again", 5, kLoopback, receiver.GetLocalPort()), 1);
  auto got = Collect(receiver, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "again");
  // Closing drops what was queued and not popped.
  ASSERT_EQ(sender.SendTo("queued", 6, kLoopback, receiver.GetLocalPort()), 1);
  ASSERT_EQ(WaitForSingleObject(receiver.GetEvent(), kBound), WAIT_OBJECT_0);
  // Receive queues the datagram without popping it; Close discards it, so Pop finds nothing.
  receiver.Receive();
  receiver.Close();
  EXPECT_EQ(receiver.Pop(), nullptr);
}

TEST_F(UdpSocketTest, ConcurrentSendsToDifferentDestinationsNeverMix) {
  constexpr int kSenders = 4, kEach = 50;
  CUdpSocket shared;
  Open(shared);
  std::vector<std::unique_ptr<CUdpSocket>> receivers;
  for (int i = 0; i < kSenders; ++i) {
    receivers.push_back(std::make_unique<CUdpSocket>());
    Open(*receivers.back());
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kSenders; ++t) {
    threads.emplace_back([&, t] {
      const uint16_t port = receivers[t]->GetLocalPort();
      for (int i = 0; i < kEach; ++i) {
        std::string d = std::to_string(t) + ":" + std::to_string(i);
        // One socket sends from four threads at once; each receiver must get only its own thread's
        // datagrams, in order.
        EXPECT_EQ(shared.SendTo(d.data(), static_cast<int>(d.size()), kLoopback, port), 1);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kSenders; ++t) {
    auto got = Collect(*receivers[t], kEach);
    ASSERT_EQ(got.size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(got[i], std::to_string(t) + ":" + std::to_string(i));
    EXPECT_TRUE(Cycle(*receivers[t], 0).empty());
  }
}

TEST_F(UdpSocketTest, CloseWhileOtherThreadsSendStopsEverySend) {
  CUdpSocket shared, receiver;
  Open(shared);
  Open(receiver);
  std::atomic<bool> closed{false};
  std::atomic<int> afterClose{0};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      ++started;
      for (int i = 0; i < 2000; ++i) {
        // closed is read before the send: a send that began after Close must return 0, while one
        // racing with Close may still succeed.
        const bool wasClosed = closed.load();
        const int rc = shared.SendTo("x", 1, kLoopback, receiver.GetLocalPort());
        if (wasClosed && rc != 0) ++afterClose;
      }
    });
  }
  while (started < 3) std::this_thread::yield();
  shared.Close();
  closed = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(afterClose, 0);
  EXPECT_FALSE(shared.IsOpen());
}

}  // namespace

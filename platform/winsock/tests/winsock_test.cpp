#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/win32.h"
#include "standin/winsock.h"
#include "testing/wait.h"

namespace hall::testing {
// The common test main's check after every test (testing/src/hooks.cpp).
void RunAfterHooks();
}  // namespace hall::testing

namespace {

// In milliseconds, so a wait that should succeed gets ten seconds before the test calls it a
// failure.
constexpr DWORD kBound = 10000;  // generous bound for waits that must succeed

// Port 0 lets bind pick a free port, and htons puts the port in the network order that sockaddr_in
// needs.
sockaddr_in Loopback(u_short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A UDP socket bound to a free loopback port.
struct Udp {
  Udp() {
    s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    sockaddr_in a = Loopback(0);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sockaddr_in got{};
    int len = sizeof got;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&got), &len), 0);
    port = ntohs(got.sin_port);
  }
  // Tests that close the socket themselves set s to INVALID_SOCKET so this does not close the same
  // number a second time.
  ~Udp() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
  // Copies are removed so that two objects never close the same SOCKET.
  Udp(const Udp&) = delete;
  Udp& operator=(const Udp&) = delete;

  // The full length is expected back. A send stopped by the loopback restriction would also report
  // the full length, but a destination on loopback always passes.
  void SendTo(const Udp& to, const std::string& bytes) const {
    sockaddr_in a = Loopback(to.port);
    ASSERT_EQ(sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
              static_cast<int>(bytes.size()));
  }
  // One recvfrom into a buffer of `room` bytes: the datagram, or an error.
  int Receive(std::string* out, int room = 1450, sockaddr_in* from = nullptr) const {
    std::vector<char> buf(room);
    sockaddr_in src{};
    int len = sizeof src;
    int n = recvfrom(s, buf.data(), room, 0, reinterpret_cast<sockaddr*>(&src), &len);
    if (from) *from = src;
    // On WSAEMSGSIZE the head of the datagram fills the whole buffer, so out takes room bytes. For
    // example, a 1451-byte datagram into room 1450 yields 1450 bytes, while any other error yields
    // an empty string.
    if (out) out->assign(buf.data(), n > 0 ? n : (n == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE ? room : 0));
    return n;
  }
  // A nonzero FIONBIO argument turns blocking off, so an empty socket fails with WSAEWOULDBLOCK
  // and the test does not hang.
  void NonBlocking() const {
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  }

  SOCKET s = INVALID_SOCKET;
  u_short port = 0;
};

// Each test gets its own startup, and because this cleanup is the last one it retires any socket
// the test left open.
class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  }
  void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }
};

// Uses no fixture, so the startup count must be 0 on entry. Two startups are counted and the
// rejected 0.9 is not; after one cleanup the count is 1 and sockets still open.
TEST(WinsockStartupTest, StartupsAreCountedAndSocketsNeedOne) {
  const int before = standin::winsock::StartupCount();
  ASSERT_EQ(before, 0);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  // A request below 2.2 gets back exactly the version it asked for.
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(standin::winsock::StartupCount(), 2);
  EXPECT_EQ(WSACleanup(), 0);
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(s, INVALID_SOCKET) << "one startup is still open";
  closesocket(s);
  // The last cleanup closes what is still open.
  const size_t open = standin::winsock::OpenSocketCount();
  ASSERT_NE(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(standin::winsock::OpenSocketCount(), open + 1);
  // The count goes from 1 to 0, and the loop in WSACleanup retires every socket in the table.
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(standin::winsock::StartupCount(), 0);
  EXPECT_EQ(standin::winsock::OpenSocketCount(), 0u);
}

TEST_F(WinsockTest, DatagramsCarryTheirBytesAndSourceAddress) {
  Udp a, b;
  // The explicit length 11 keeps the embedded NUL, which checks that the bytes pass through
  // unchanged.
  a.SendTo(b, std::string("hello\0world", 11));
  std::string got;
  sockaddr_in from{};
  ASSERT_EQ(b.Receive(&got, 1450, &from), 11);
  EXPECT_EQ(got, std::string("hello\0world", 11));
  EXPECT_EQ(from.sin_family, AF_INET);
  EXPECT_EQ(ntohs(from.sin_port), a.port);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  // An empty datagram is a datagram of 0 bytes.
  a.SendTo(b, "");
  EXPECT_EQ(b.Receive(&got), 0);
}

// The 1450-byte datagram exactly fills the buffer. The 1451-byte one fails with WSAEMSGSIZE but is
// still consumed, since "after" comes next. The socket is non-blocking so the last receive reports
// the empty queue instead of blocking.
TEST_F(WinsockTest, ALongDatagramIsConsumedAndReportedAsTooLong) {
  Udp a, b;
  b.NonBlocking();
  a.SendTo(b, std::string(1450, 'x'));
  a.SendTo(b, std::string(1451, 'y'));
  a.SendTo(b, "after");

  std::string got;
  EXPECT_EQ(b.Receive(&got), 1450);
  EXPECT_EQ(got, std::string(1450, 'x'));
  EXPECT_EQ(b.Receive(&got), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(got, std::string(1450, 'y')) << "the head of the long datagram fills the buffer";
  EXPECT_EQ(b.Receive(&got), 5);
  EXPECT_EQ(got, "after");
  EXPECT_EQ(b.Receive(&got), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// WSASetLastError and WSAGetLastError go through SetLastError and GetLastError, so another
// thread's error must not replace this thread's WSAEWOULDBLOCK.
TEST_F(WinsockTest, TheLastErrorBelongsToEachThread) {
  Udp a;
  a.NonBlocking();
  std::string got;
  ASSERT_EQ(a.Receive(&got), SOCKET_ERROR);
  ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  int seen = -1;
  std::thread([&] {
    WSASetLastError(WSAEINVAL);
    seen = WSAGetLastError();
  }).join();
  EXPECT_EQ(seen, WSAEINVAL);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(WinsockTest, ABoundPortCannotBeBoundAgainAndReuseIsNeverAllowed) {
  Udp a;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  BOOL on = TRUE;
  // setsockopt accepts only SO_RCVBUF and SO_SNDBUF, so SO_REUSEADDR fails before it reaches
  // Linux.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&on), sizeof on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  sockaddr_in same = Loopback(a.port);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&same), sizeof same), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  sockaddr_in any = Loopback(a.port);
  any.sin_addr.s_addr = INADDR_ANY;
  // The wildcard address also collides with the port already bound on 127.0.0.1.
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  // Only local addresses: not the broadcast one, nor a multicast group.
  for (const char* text : {"255.255.255.255", "224.0.0.1"}) {
    sockaddr_in other = Loopback(0);
    other.sin_addr.s_addr = inet_addr(text);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&other), sizeof other), SOCKET_ERROR) << text;
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL) << text;
  }
  EXPECT_EQ(closesocket(s), 0);
}

TEST_F(WinsockTest, OptionsAndControls) {
  Udp a;
  int size = 65536;
  ASSERT_EQ(setsockopt(a.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), sizeof size), 0);
  int got = 0, len = sizeof got;
  ASSERT_EQ(getsockopt(a.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&got), &len), 0);
  EXPECT_EQ(got, 65536);
  // Two bytes are shorter than an int, so the value is never read and the call fails with
  // WSAEFAULT.
  EXPECT_EQ(setsockopt(a.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

  Udp b;
  a.SendTo(b, "12345");
  u_long pending = 0;
  // Blocking recvfrom waits for the datagram; FIONREAD then sees nothing.
  std::string data;
  ASSERT_EQ(b.Receive(&data), 5);
  ASSERT_EQ(ioctlsocket(b.s, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(ioctlsocket(b.s, 0x1234, &pending), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  // socket() supports only SOCK_DGRAM; any other type gets WSAESOCKTNOSUPPORT, while a bad
  // protocol on a datagram socket gets WSAEPROTONOSUPPORT.
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
}

TEST_F(WinsockTest, AClosedSocketIsGoneAndItsNumberStale) {
  const size_t open = standin::winsock::OpenSocketCount();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(standin::winsock::OpenSocketCount(), open + 1);
  ASSERT_EQ(closesocket(s), 0);
  EXPECT_EQ(standin::winsock::OpenSocketCount(), open);
  // The number has left the table, so Find reports WSAENOTSOCK for it, as it does for every later
  // call on it.
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  sockaddr_in a = Loopback(9);
  EXPECT_EQ(sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // A new socket never takes the closed one's number.
  SOCKET t = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(t, s);
  closesocket(t);
}

// closesocket shuts the descriptor down, which wakes a recvfrom blocked on it. That recvfrom then
// sees the record closed and fails with WSAEINTR.
TEST_F(WinsockTest, ClosingWakesABlockedReceive) {
  Udp a;
  std::atomic<int> result{0};
  // Set just before recvfrom, so the close can land either before the reader blocks or while it is
  // blocked.
  std::atomic<bool> entered{false};
  std::thread reader([&] {
    char buf[16];
    entered = true;
    result = recvfrom(a.s, buf, sizeof buf, 0, nullptr, nullptr);
  });
  while (!entered) std::this_thread::yield();
  // Whether the reader is already blocked or not, it must come back.
  ASSERT_EQ(closesocket(a.s), 0);
  a.s = INVALID_SOCKET;
  reader.join();
  EXPECT_EQ(result, SOCKET_ERROR);
}

TEST_F(WinsockTest, SendsArgumentsAreChecked) {
  Udp a;
  sockaddr_in zero = Loopback(0);
  // sendto refuses port 0, or address 0, with WSAEADDRNOTAVAIL before anything is sent.
  EXPECT_EQ(sendto(a.s, "x", 1, 0, reinterpret_cast<sockaddr*>(&zero), sizeof zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
  sockaddr_in to = Loopback(a.port);
  // A length of 8 is below sizeof(sockaddr_in), which is 16, so ReadAddress reports WSAEFAULT.
  EXPECT_EQ(sendto(a.s, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), 8), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // 70000 bytes exceed what one UDP datagram can carry, so Linux's EMSGSIZE comes back as
  // WSAEMSGSIZE.
  std::string big(70000, 'z');
  EXPECT_EQ(sendto(a.s, big.data(), static_cast<int>(big.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
}

TEST_F(WinsockTest, SendsLeaveOnlyForLoopbackInTests) {
  Udp a;
  sockaddr_in outside{};
  outside.sin_family = AF_INET;
  outside.sin_port = htons(10000);
  outside.sin_addr.s_addr = inet_addr("10.1.2.3");
  // A stopped send still reports all 3 bytes as sent; it is only counted, and its destination is
  // kept in dotted form with the port in host order.
  EXPECT_EQ(sendto(a.s, "abc", 3, 0, reinterpret_cast<sockaddr*>(&outside), sizeof outside), 3);
  EXPECT_EQ(standin::winsock::BlockedSendCount(), 1u);
  EXPECT_EQ(standin::winsock::LastBlockedDestination(), "10.1.2.3:10000");
  // Any address of 127.0.0.0/8 is loopback.
  sockaddr_in other = Loopback(a.port);
  other.sin_addr.s_addr = inet_addr("127.0.0.2");
  EXPECT_EQ(sendto(a.s, "in", 2, 0, reinterpret_cast<sockaddr*>(&other), sizeof other), 2);
  EXPECT_EQ(standin::winsock::BlockedSendCount(), 1u);
  // The check at the end of every test fails the test that caused a stop.
  EXPECT_NONFATAL_FAILURE(hall::testing::RunAfterHooks(),
                          "1 send(s) to addresses outside 127.0.0.0/8 were stopped (last to 10.1.2.3:10000)");
  // This test caused the stop on purpose; forget it so the test passes.
  standin::winsock::ResetWinsock();
}

TEST_F(WinsockTest, TheTestBedsNetworksAreAllowedOnlyInsideANamespaceOfItsOwn) {
  // This binary runs in the machine's own network namespace: the networks
  // of the NAT test bed stay closed to it.
  const uint32_t documentation = inet_addr("192.0.2.0");
  // Refused because the thread is not in a separate named namespace, so the allowed list stays
  // empty and the send below is stopped.
  EXPECT_FALSE(standin::winsock::AllowNetworksInsideNamespace({{documentation, 24}}));
  Udp a;
  sockaddr_in bed{};
  bed.sin_family = AF_INET;
  bed.sin_port = htons(10000);
  bed.sin_addr.s_addr = inet_addr("192.0.2.7");
  EXPECT_EQ(sendto(a.s, "abc", 3, 0, reinterpret_cast<sockaddr*>(&bed), sizeof bed), 3);
  EXPECT_EQ(standin::winsock::BlockedSendCount(), 1u);
  // Clears the stopped-send count so the check run after the test has nothing to report.
  standin::winsock::ResetWinsock();
}

// ---- Socket events --------------------------------------------------------

struct Selected : Udp {
  // Selecting FD_READ also makes the socket non-blocking.
  Selected() {
    ev = WSACreateEvent();
    EXPECT_NE(ev, WSA_INVALID_EVENT);
    EXPECT_EQ(WSAEventSelect(s, ev, FD_READ), 0);
  }
  // Closing the socket first takes its record off the event before the event handle is closed.
  ~Selected() {
    if (s != INVALID_SOCKET) closesocket(s);
    s = INVALID_SOCKET;
    WSACloseEvent(ev);
  }
  // A zero timeout still runs the readiness test, so a waiting datagram is recorded and the event
  // set during this call.
  bool Signalled() const { return WaitForSingleObject(ev, 0) == WAIT_OBJECT_0; }
  WSAEVENT ev;
};

// The first wait records FD_READ and disables it. After the reset, nothing sets the event again
// until a recvfrom enables FD_READ. While datagrams remain, each recvfrom makes the event
// signalled again.
TEST_F(WinsockTest, ReadEventFollowsTheReEnablingRule) {
  Udp a;
  Selected b;
  EXPECT_FALSE(b.Signalled());
  a.SendTo(b, "1");
  a.SendTo(b, "2");
  a.SendTo(b, "3");
  ASSERT_EQ(WaitForSingleObject(b.ev, kBound), WAIT_OBJECT_0);
  EXPECT_TRUE(b.Signalled()) << "manual reset: the signal stays";
  ASSERT_TRUE(WSAResetEvent(b.ev));
  EXPECT_FALSE(b.Signalled()) << "no new record before the next recvfrom";

  std::string got;
  ASSERT_EQ(b.Receive(&got), 1);
  EXPECT_EQ(got, "1");
  EXPECT_TRUE(b.Signalled()) << "data remains after recvfrom";
  ASSERT_TRUE(WSAResetEvent(b.ev));
  ASSERT_EQ(b.Receive(&got), 1);
  EXPECT_EQ(got, "2");
  ASSERT_TRUE(WSAResetEvent(b.ev));
  ASSERT_EQ(b.Receive(&got), 1);
  EXPECT_EQ(got, "3");
  // FD_READ is enabled again, but no descriptor is readable, so the event stays clear.
  EXPECT_FALSE(b.Signalled()) << "nothing remains";
  EXPECT_EQ(b.Receive(&got), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK) << "selecting made the socket non-blocking";

  // The failed recvfrom re-enabled FD_READ: the next arrival signals.
  a.SendTo(b, "4");
  // FD_READ is already enabled at this point, so the new arrival sets the event without another
  // recvfrom.
  EXPECT_EQ(WaitForSingleObject(b.ev, kBound), WAIT_OBJECT_0);
}

TEST_F(WinsockTest, ADatagramWaitingAtSelectionSignalsAtOnce) {
  Udp a, b;
  a.SendTo(b, "early");
  std::string got;
  // Make sure it has arrived before selecting.
  u_long pending = 0;
  // Polls FIONREAD for up to 100000 tries so the datagram is certain to be queued before
  // selection.
  for (int i = 0; i < 100000 && pending == 0; ++i) ioctlsocket(b.s, FIONREAD, &pending);
  ASSERT_GT(pending, 0u);
  WSAEVENT ev = WSACreateEvent();
  ASSERT_EQ(WSAEventSelect(b.s, ev, FD_READ), 0);
  // WSAEventSelect wakes waiters, and this zero-timeout wait runs the readiness test, which
  // records the queued datagram at once.
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  u_long off = 0;
  // FIONBIO off is refused with WSAEINVAL while the socket's event mask is nonzero.
  EXPECT_EQ(ioctlsocket(b.s, FIONBIO, &off), SOCKET_ERROR) << "a selected socket stays non-blocking";
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  // Deselecting stops the signals.
  ASSERT_EQ(WSAEventSelect(b.s, nullptr, 0), 0);
  ASSERT_TRUE(WSAResetEvent(ev));
  a.SendTo(b, "late");
  ASSERT_EQ(b.Receive(&got), 5);
  EXPECT_FALSE(WaitForSingleObject(ev, 0) == WAIT_OBJECT_0);
  WSACloseEvent(ev);
}

TEST_F(WinsockTest, AWaitingThreadWakesForAnArrivingDatagram) {
  // The engine and link threads wait on their stop event and the socket's
  // event, with or without their message queue.
  const bool withQueue[] = {false, true};
  for (bool queue : withQueue) {
    Udp a;
    Selected b;
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(stop, nullptr);
    std::atomic<DWORD> result{WAIT_FAILED};
    std::atomic<DWORD> tid{0};
    std::thread waiter([&] {
      HANDLE handles[2] = {stop, b.ev};
      tid = GetCurrentThreadId();
      result = queue ? MsgWaitForMultipleObjects(2, handles, FALSE, kBound, QS_ALLINPUT)
                     : WaitForMultipleObjects(2, handles, FALSE, kBound);
    });
    while (!tid || !standin::win32::IsThreadWaiting(tid)) std::this_thread::yield();
    a.SendTo(b, "wake");
    waiter.join();
    // Index 1 is b.ev; index 0 would mean the stop event, which nobody sets.
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1) << (queue ? "MsgWaitForMultipleObjects" : "WaitForMultipleObjects");
    CloseHandle(stop);
  }
}

TEST_F(WinsockTest, OneEventServesSeveralSockets) {
  Udp a;
  Selected b;
  Udp c;
  ASSERT_EQ(WSAEventSelect(c.s, b.ev, FD_READ), 0);
  a.SendTo(c, "to c");
  ASSERT_EQ(WaitForSingleObject(b.ev, kBound), WAIT_OBJECT_0);
  WSANETWORKEVENTS events;
  // b's socket received nothing, so it has no recorded events even though the event it shares with
  // c is signalled.
  ASSERT_EQ(WSAEnumNetworkEvents(b.s, nullptr, &events), 0);
  EXPECT_EQ(events.lNetworkEvents, 0);
  // Passing the event resets it after the recorded events are copied out, and the memset leaves
  // every iErrorCode at 0.
  ASSERT_EQ(WSAEnumNetworkEvents(c.s, b.ev, &events), 0);
  EXPECT_EQ(events.lNetworkEvents, FD_READ);
  EXPECT_EQ(events.iErrorCode[FD_READ_BIT], 0);
  EXPECT_FALSE(b.Signalled()) << "enumerating reset the event";
  ASSERT_EQ(WSAEnumNetworkEvents(c.s, nullptr, &events), 0);
  EXPECT_EQ(events.lNetworkEvents, 0) << "recorded events are reported once";
  closesocket(c.s);
  c.s = INVALID_SOCKET;
}

TEST_F(WinsockTest, DatagramsSettleOnlyOnceTheirReaderHasHandledThem) {
  Udp a;
  Selected b;
  // No recvfrom has run yet, so no reader is known and only the sockets' readability counts.
  EXPECT_TRUE(standin::winsock::DatagramsSettled()) << "nothing sent";
  a.SendTo(b, "1");
  EXPECT_FALSE(standin::winsock::DatagramsSettled()) << "waiting in a socket nobody has read";

  // A reader as the network library's threads are: it waits on its stop
  // event and the socket's event, then receives until nothing is left and
  // handles each datagram, here behind a gate the test holds.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::mutex gate;
  std::atomic<int> handled{0};
  std::atomic<pid_t> reader_tid{0};
  // The test holds the gate, so the reader takes the datagram and then blocks while handling it,
  // which is neither idle nor settled.
  std::unique_lock<std::mutex> held(gate);
  std::thread reader([&] {
    // The kernel thread id is needed here because IsThreadAsleep takes a pid_t, not a Win32 thread
    // id.
    reader_tid = static_cast<pid_t>(syscall(SYS_gettid));
    HANDLE handles[2] = {stop, b.ev};
    // The loop ends when the stop event, index 0, fires. The reset comes before draining, so a
    // datagram arriving during the drain sets the event again.
    while (MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
      WSAResetEvent(b.ev);
      std::string got;
      // Selection made the socket non-blocking, so this loop ends with WSAEWOULDBLOCK once the
      // queue is empty.
      while (b.Receive(&got) >= 0) {
        std::lock_guard<std::mutex> g(gate);
        ++handled;
      }
    }
  });
  ASSERT_TRUE(hall::testing::WaitUntil([&] { return reader_tid != 0 && hall::testing::IsThreadAsleep(reader_tid); }));
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(standin::winsock::DatagramsSettled()) << "taken, and still being handled";
  held.unlock();
  // Settles only after the reader has finished handling, failed its next receive and gone back to
  // the same wait.
  ASSERT_TRUE(hall::testing::WaitUntil(standin::winsock::DatagramsSettled));
  EXPECT_EQ(handled, 1);

  // Settled means handled, each time.
  for (int i = 2; i <= 5; ++i) {
    a.SendTo(b, std::to_string(i));
    ASSERT_TRUE(hall::testing::WaitUntil(standin::winsock::DatagramsSettled));
    EXPECT_EQ(handled, i);
  }
  SetEvent(stop);
  reader.join();
  EXPECT_TRUE(standin::winsock::DatagramsSettled()) << "a reader that has ended is done";
  CloseHandle(stop);
}

TEST_F(WinsockTest, EventsCanBeSetAndResetByHand) {
  WSAEVENT ev = WSACreateEvent();
  ASSERT_NE(ev, WSA_INVALID_EVENT);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(WSASetEvent(ev));
  // Manual reset: the first wait leaves the event set, so the second one succeeds too.
  EXPECT_EQ(WSAWaitForMultipleEvents(1, &ev, FALSE, 0, FALSE), WSA_WAIT_EVENT_0);
  EXPECT_EQ(WSAWaitForMultipleEvents(1, &ev, FALSE, 0, FALSE), WSA_WAIT_EVENT_0);
  ASSERT_TRUE(WSAResetEvent(ev));
  EXPECT_EQ(WSAWaitForMultipleEvents(1, &ev, FALSE, 0, FALSE), WSA_WAIT_TIMEOUT);
  ASSERT_TRUE(WSACloseEvent(ev));
  // The handle is already closed, so CloseHandle fails and the error becomes WSA_INVALID_HANDLE.
  EXPECT_FALSE(WSACloseEvent(ev));
  EXPECT_EQ(WSAGetLastError(), WSA_INVALID_HANDLE);
}

// ---- Interface list -------------------------------------------------------

std::vector<INTERFACE_INFO> InterfaceList(DWORD room = 10) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  std::vector<INTERFACE_INFO> list(room);
  DWORD bytes = 0;
  // The buffer size passed is room × 76 bytes; an empty result means WSAIoctl failed and left its
  // error set.
  int rc = WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list.data(),
                    static_cast<DWORD>(list.size() * sizeof(INTERFACE_INFO)), &bytes, nullptr, nullptr);
  closesocket(s);
  if (rc != 0) return {};
  // The bytes returned divided by 76 give the number of entries actually written.
  list.resize(bytes / sizeof(INTERFACE_INFO));
  return list;
}

TEST_F(WinsockTest, TheInterfaceListIsLoopbackUnlessATestGivesOne) {
  static_assert(sizeof(INTERFACE_INFO) == 76, "the Windows layout");
  // With sends restricted, ResetWinsock installs only the loopback entry, not the machine's
  // interfaces.
  auto list = InterfaceList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].iiAddress.AddressIn.sin_addr.s_addr, inet_addr("127.0.0.1"));
  EXPECT_EQ(list[0].iiFlags & (IFF_UP | IFF_LOOPBACK), static_cast<u_long>(IFF_UP | IFF_LOOPBACK));

  standin::winsock::Interface lan{inet_addr("192.168.1.20"), inet_addr("255.255.255.0"), inet_addr("192.168.1.255"),
                                  IFF_UP | IFF_BROADCAST | IFF_MULTICAST};
  standin::winsock::Interface down = lan;
  down.address = inet_addr("10.0.0.7");
  down.flags = IFF_BROADCAST;
  standin::winsock::SetInterfaceList({lan, standin::winsock::LoopbackInterfaceList()[0], down});
  list = InterfaceList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].iiAddress.AddressIn.sin_family, AF_INET);
  EXPECT_EQ(list[0].iiAddress.AddressIn.sin_addr.s_addr, inet_addr("192.168.1.20"));
  EXPECT_EQ(list[0].iiNetmask.AddressIn.sin_addr.s_addr, inet_addr("255.255.255.0"));
  EXPECT_EQ(list[0].iiBroadcastAddress.AddressIn.sin_addr.s_addr, inet_addr("192.168.1.255"));
  EXPECT_EQ(list[0].iiFlags, static_cast<u_long>(IFF_UP | IFF_BROADCAST | IFF_MULTICAST));
  EXPECT_TRUE(list[1].iiFlags & IFF_LOOPBACK);
  EXPECT_EQ(list[2].iiAddress.AddressIn.sin_addr.s_addr, inet_addr("10.0.0.7"));
  EXPECT_EQ(list[2].iiFlags, static_cast<u_long>(IFF_BROADCAST));

  // Room for two entries is not enough for three.
  EXPECT_TRUE(InterfaceList(2).empty());
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// ---- Address helpers --------------------------------------------------------

TEST(WinsockAddressTest, DottedTextConvertsLikeWindows) {
  struct Case {
    const char* text;
    uint8_t bytes[4];
    bool valid;
  };
  // Shorter forms let the last part fill the remaining bytes. "1.2.3" is 1<<24 | 2<<16 | 3, giving
  // 1,2,0,3; "1.65535" gives 1,0,255,255; "16909060" is 0x01020304. A leading 0 means octal, so
  // "010" is 8, and "09" fails because 9 is not an octal digit.
  const Case cases[] = {
      {"127.0.0.1", {127, 0, 0, 1}, true},
      {"192.168.1.20", {192, 168, 1, 20}, true},
      {"0.0.0.0", {0, 0, 0, 0}, true},
      {"1.2.3", {1, 2, 0, 3}, true},
      {"1.65535", {1, 0, 255, 255}, true},
      {"16909060", {1, 2, 3, 4}, true},
      {"0x7f.1", {127, 0, 0, 1}, true},
      {"010.0.0.1", {8, 0, 0, 1}, true},
      {"1.2.3.4 ", {1, 2, 3, 4}, true},
      {"", {}, false},
      {"abc", {}, false},
      {"1.2.3.4.5", {}, false},
      {"256.1.1.1", {}, false},
      {"1..2.3", {}, false},
      {"1.2.3.4x", {}, false},
      {" 1.2.3.4", {}, false},
      {"09.1.1.1", {}, false},
      {"1.2.3.", {}, false},
  };
  for (const auto& c : cases) {
    u_long got = inet_addr(c.text);
    if (!c.valid) {
      EXPECT_EQ(got, INADDR_NONE) << '"' << c.text << '"';
      continue;
    }
    uint8_t bytes[4];
    // inet_addr returns network order, so the bytes in memory appear in dotted-text order.
    std::memcpy(bytes, &got, 4);
    EXPECT_EQ(std::memcmp(bytes, c.bytes, 4), 0) << '"' << c.text << '"';
  }
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST(WinsockAddressTest, ByteOrderAndDottedOutput) {
  // These values hold on a little-endian host, where the conversions swap the bytes.
  EXPECT_EQ(htons(10000), 0x1027);
  EXPECT_EQ(ntohs(0x1027), 10000);
  EXPECT_EQ(htonl(0x01020304), 0x04030201u);
  EXPECT_EQ(ntohl(0x04030201), 0x01020304u);
  in_addr a;
  a.s_addr = inet_addr("203.0.113.9");
  EXPECT_STREQ(inet_ntoa(a), "203.0.113.9");
  a.s_addr = INADDR_NONE;
  // INADDR_NONE has every bit set, so each of its bytes prints as 255.
  EXPECT_STREQ(inet_ntoa(a), "255.255.255.255");
}

}  // namespace

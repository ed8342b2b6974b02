// The test media server itself: its checks must catch what breaks the
// protocol, or a client fault would pass unseen.

#include "testing/media_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/le_bytes.h"
#include "testing/wait.h"

using hall::testing::LeBytes;
using hall::testing::MediaServer;

namespace {

// A client socket on loopback.
class ClientSocket {
 public:
  // Binds to a kernel-chosen loopback port and reads it back, so each client has a distinct
  // address the server can tell apart.
  ClientSocket() {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~ClientSocket() { close(m_fd); }
  void SendTo(uint16_t port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The next datagram, waiting for it up to `bound_ms`.
  std::string Receive(int bound_ms = 10000) {
    // A timeout or error yields an empty string, which the tests read as nothing having arrived. A
    // bound of 0 checks without waiting.
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, bound_ms) != 1) return {};
    char buf[2048];
    const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  uint16_t port() const { return m_port; }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

// The header is a 1-byte type, then room, desk and user as little-endian u32s: 13 bytes in all.
LeBytes Head(uint8_t type, uint32_t user, uint32_t room = 5, uint32_t desk = 6) {
  LeBytes b;
  b.u8(type).u32(room).u32(desk).u32(user);
  return b;
}

std::string Login(uint32_t user, uint8_t login = 1) { return Head(0, user).u8(login); }

TEST(MediaServerTest, EveryBreachOfTheProtocolIsRecorded) {
  // 21 bytes: a '0' byte, sender 1, target 2, then 12 zeros (1+4+4+12). This matches the u16(21)
  // length in the relay cases below.
  const std::string inner21 = LeBytes().u8('0').u32(1).u32(2).raw(std::string(12, 0));
  struct Case {
    const char* name;
    std::string bytes;
    const char* violation;  // null: none
  };
  // The connect relay of 41 bytes is header 13 + target 4 + length 2 + inner 21 = 40, plus one
  // extra byte.
  const Case cases[] = {
      {"a login", Login(1), nullptr},
      {"a keep-alive", Head(4, 1), nullptr},
      {"a NAT query", LeBytes().u8(6).u8(0), nullptr},
      {"a receive request", Head(1, 1).u32(2).u8(1).u8(1), nullptr},
      {"a send reply", Head(2, 1).u8(2).u8(0).u8(0), nullptr},
      {"a connect relay", Head(3, 1).u32(2).u16(21).raw(inner21), nullptr},
      {"relayed audio", Head(5, 1).u8(1).u8('T').raw(std::string(999, 'a')), nullptr},
      {"relayed video", Head(5, 1).u8(2).u8('U').u16(3).u8(2).u8(1).raw("x"), nullptr},
      {"a short login", Head(0, 1), "login of the wrong size"},
      {"a login byte of 2", Login(1, 2), "login byte"},
      {"a long keep-alive", Head(4, 1).u8(0), "wrong size"},
      {"a NAT query with a second byte", LeBytes().u8(6).u8(1), "NAT query"},
      {"video asked as media 3", Head(1, 1).u32(2).u8(3).u8(1), "wrong media"},
      {"own media asked for", Head(1, 1).u32(1).u8(1).u8(1), "its own media"},
      {"a send reply not ending in 0", Head(2, 1).u8(2).u8(0).u8(1), "send reply"},
      {"a connect relay of 41 bytes", Head(3, 1).u32(2).u16(21).raw(inner21).u8(0), "wrong size"},
      {"a wrapped length of 20", Head(3, 1).u32(2).u16(20).raw(inner21), "wrapped length"},
      {"a wrapped keep-alive", Head(3, 1).u32(2).u16(21).u8('2').raw(inner21.substr(1)), "neither a request"},
      {"a wrapped sender not the sender", Head(3, 1).u32(2).u16(21).u8('0').u32(9).u32(2).raw(std::string(12, 0)),
       "wrapped users"},
      {"audio of 1000 bytes", Head(5, 1).u8(1).u8('T').raw(std::string(1000, 'a')), "audio packet"},
      {"video as audio", Head(5, 1).u8(1).u8('U').u16(3).u8(1).u8(0).raw("x"), "no audio"},
      {"a fragment beyond its count", Head(5, 1).u8(2).u8('U').u16(3).u8(2).u8(2).raw("x"), "outside its count"},
      {"a short fragment before the last", Head(5, 1).u8(2).u8('U').u16(3).u8(2).u8(0).raw(std::string(1399, 'v')),
       "not 1400"},
      {"an unknown type", Head(7, 1), "not a message of a client"},
      {"a datagram over 1450 bytes", Head(5, 1).u8(1).u8('T').raw(std::string(1500, 'a')), "longer than 1450"},
  };
  // Each case gets a fresh server and client, so one case's violations or login state cannot carry
  // into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaServer server;
    ClientSocket client;
    client.SendTo(server.port(), c.bytes);
    // Waits on the count for the datagram's first byte, its type, so violations are read only
    // after the server has taken that message in.
    ASSERT_TRUE(server.WaitForCount(static_cast<uint8_t>(c.bytes[0]), 1));
    const auto v = server.Violations();
    if (!c.violation) {
      // The message is streamed only when the expectation fails, which is when v is non-empty, so
      // v[0] exists then.
      EXPECT_TRUE(v.empty()) << v[0];
    } else {
      ASSERT_EQ(v.size(), 1u);
      // Matched by substring, so only the key phrase of each violation is pinned.
      EXPECT_NE(v[0].find(c.violation), std::string::npos) << v[0];
    }
  }
}

TEST(MediaServerTest, AUserSpeaksOnlyFromTheAddressOfItsLoginInItsRoom) {
  MediaServer server;
  ClientSocket engine, other;
  engine.SendTo(server.port(), Login(1));
  // A login is answered with type 16 followed by the bytes 1 and 0.
  EXPECT_EQ(engine.Receive(), std::string(Head(16, 1).u8(1).u8(0)));
  // The same user 1 speaks from a second socket, then from its own socket with desk 99. This gives
  // one violation each, in send order.
  other.SendTo(server.port(), Head(4, 1));
  engine.SendTo(server.port(), Head(4, 1, 5, 99));
  ASSERT_TRUE(server.WaitForCount(4, 2));
  const auto v = server.Violations();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NE(v[0].find("another address"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("room or desk"), std::string::npos) << v[1];
}

TEST(MediaServerTest, ItAnswersForwardsAndRelays) {
  MediaServer server;
  ClientSocket a, b, linkOfA;
  a.SendTo(server.port(), Login(1));
  b.SendTo(server.port(), Login(2));
  // The login answers are taken first, so later Receive calls see only what follows.
  ASSERT_FALSE(a.Receive().empty());
  ASSERT_FALSE(b.Receive().empty());

  // The NAT address is where the query came from.
  linkOfA.SendTo(server.port(), LeBytes().u8(6).u8(0));
  // The NAT reply is type 22, the IPv4 address as 4 raw network-order bytes, then the querying
  // port as a little-endian u16.
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(linkOfA.Receive(),
            std::string(LeBytes().u8(22).raw(std::string(reinterpret_cast<const char*>(&loopback), 4)).u16(linkOfA.port())));

  // A connect request goes to the user it names, as it was.
  const std::string relay = Head(3, 1).u32(2).u16(21).u8('0').u32(1).u32(2).raw(std::string(12, 7));
  a.SendTo(server.port(), relay);
  EXPECT_EQ(b.Receive(), relay);

  // b asks for a's audio: b hears the answer, a is asked to send, and a's
  // audio reaches b.
  b.SendTo(server.port(), Head(1, 2).u32(1).u8(1).u8(1));
  // b gets type 17 echoing its request plus a trailing 0, and a gets type 18 asking it to send
  // media 1.
  EXPECT_EQ(b.Receive(), std::string(Head(17, 2).u32(1).u8(1).u8(1).u8(0)));
  EXPECT_EQ(a.Receive(), std::string(Head(18, 1).u8(1).u8(1)));
  const std::string audio = Head(5, 1).u8(1).u8('T').raw("pcm");
  a.SendTo(server.port(), audio);
  EXPECT_EQ(b.Receive(), audio);
  // Once the server has settled, what it relays is at b already.
  for (int i = 0; i < 20; ++i) {
    a.SendTo(server.port(), audio);
    ASSERT_TRUE(hall::testing::WaitUntil([&] { return server.Settled(); }));
    // Receive(0) does not wait, so this passes only if the relay had reached b's socket by the
    // time the server reported itself settled.
    EXPECT_EQ(b.Receive(0), audio) << i;
  }
  // Once b no longer wants it, a is told to stop.
  b.SendTo(server.port(), Head(1, 2).u32(1).u8(1).u8(0));
  EXPECT_EQ(b.Receive(), std::string(Head(17, 2).u32(1).u8(1).u8(0).u8(0)));
  EXPECT_EQ(a.Receive(), std::string(Head(18, 1).u8(1).u8(0)));
  EXPECT_TRUE(server.Violations().empty());
}

}  // namespace

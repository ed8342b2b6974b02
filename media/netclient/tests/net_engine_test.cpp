// The network engine against the test media server on loopback, on the
// manual clock: login, its repeats and refusal, keep-alives, the NAT address,
// a restart of the server, and peer links between engines of one process.
//
// Engines and links take the first free port of their ranges, so the binary
// runs in a network of its own when it can (as root): no other program on
// the machine holds a port there. The tests that expect particular ports to
// be free skip themselves when it cannot.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine_harness.h"
#include "testing/le_bytes.h"
#include "testing/own_network.h"
#include "testing/udp_relay.h"

using engine_test::Client;
using engine_test::ClockStepper;
using hall::testing::LeBytes;
using hall::testing::MediaServer;
using hall::testing::UdpRelay;
using hall::testing::WaitUntil;

namespace {

class OwnNetwork : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string missing = hall::testing::EnterOwnNetwork();
    if (!missing.empty()) std::printf("The tests share the machine's network: %s.\n", missing.c_str());
  }
};
const auto* const kOwnNetwork = ::testing::AddGlobalTestEnvironment(new OwnNetwork);

// Why a test that needs ports no one else takes while it runs is skipped.
constexpr const char* kSharedPorts =
    "other programs may hold or take Linkora's ports here (a network of its own needs root)";

class NetEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // The clock stands still unless a test steps it: whatever goes out
    // without a step went out at once.
    standin::win32::SetManualTime(100000);
  }
  void TearDown() override {
    clients.clear();
    for (const auto& v : server.Violations()) ADD_FAILURE() << "protocol violation: " << v;
    standin::win32::ResetKernel();
    WSACleanup();
  }
  Client& NewClient(uint32_t user) {
    clients.push_back(std::make_unique<Client>(user));
    return *clients.back();
  }
  // A reply of the server's kind, sent by the server to the client.
  void ServerSends(Client& c, const std::string& bytes) { server.SendTo(c.Address(), bytes); }

  MediaServer server;
  std::vector<std::unique_ptr<Client>> clients;
};

LeBytes Head(uint8_t type, uint32_t user) {
  LeBytes b;
  b.u8(type).u32(engine_test::kRoom).u32(engine_test::kDesk).u32(user);
  return b;
}

// ---- Login ---------------------------------------------------------------------------

TEST_F(NetEngineTest, TheFirstLoginAndNatQueryGoOutDuringLoginAndAnAcceptanceIsReportedOnce) {
  Client& c = NewClient(501);
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(c.LoggedIn());
  ASSERT_TRUE(server.WaitForCount(MSG_NAT_QUERY, 1));
  EXPECT_EQ(server.Count(MSG_LOGIN), 1u);
  EXPECT_TRUE(c.engine.IsLoggedIn());
  // A second acceptance changes nothing.
  ServerSends(c, Head(MSG_LOGIN_REP, 501).u8(1).u8(0));
  ServerSends(c, Head(MSG_SEND_REQ, 501).u8(1).u8(1));  // something to wait for
  ASSERT_TRUE(WaitUntil([&] { return c.sink.Messages().size() == 1; }));
  EXPECT_EQ(c.sink.Logins(), std::vector<int>{1});

  // The server told the engine where it saw the socket; the LAN side is the
  // loopback address (no other interface here) and the bound port.
  PeerAddress own;
  ASSERT_TRUE(WaitUntil([&] { return c.engine.GetLocalAddress(&own) && own.natIp != 0; }));
  EXPECT_EQ(own.natIp, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(own.natPort, c.engine.GetServerSocketPort());
  EXPECT_EQ(own.lanIp, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(own.lanPort, c.engine.GetServerSocketPort());
}

TEST_F(NetEngineTest, ALoginRepeatsEvery2000MsUntilAnsweredAndNeverAfter) {
  server.SetLoginAnswer(MediaServer::LoginAnswer::Silent);
  Client& c = NewClient(502);
  ClockStepper clock({&c.engine});
  ASSERT_TRUE(c.Login(server.port()));
  // The NAT address came before any time passed: no second query.
  ASSERT_TRUE(c.KnowsNatAddress());
  // Logins seen at 0, 1000, ... 5000 ms.
  const size_t expected[] = {1, 1, 2, 2, 3, 3};
  for (size_t want : expected) {
    ASSERT_TRUE(server.WaitForCount(MSG_LOGIN, want));
    EXPECT_EQ(server.Count(MSG_LOGIN), want) << "at " << clock.Now() << " ms";
    clock.Step();
  }
  // The fourth went out at 6000 ms unanswered (seen by the server before it
  // turns to answering); the fifth, at 8000 ms, is.
  ASSERT_TRUE(server.WaitForCount(MSG_LOGIN, 4));
  server.SetLoginAnswer(MediaServer::LoginAnswer::Accept);
  clock.StepBy(2000);
  ASSERT_TRUE(c.LoggedIn());
  const size_t answered = server.Count(MSG_LOGIN);
  clock.StepBy(10000);
  EXPECT_EQ(server.Count(MSG_LOGIN), answered);
  // The NAT query went out at the login and was answered at once.
  EXPECT_EQ(server.Count(MSG_NAT_QUERY), 1u);
}

TEST_F(NetEngineTest, TheNatQueryGoesOutAtTheLoginAndOnce2000MsLaterUnlessAnswered) {
  server.SetNatAnswer(false);
  Client& c = NewClient(511);
  ClockStepper clock({&c.engine});
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(c.LoggedIn());
  // Queries seen at 0, 1000, ... 5000 ms.
  const size_t expected[] = {1, 1, 2, 2, 2, 2};
  for (size_t want : expected) {
    ASSERT_TRUE(server.WaitForCount(MSG_NAT_QUERY, want));
    EXPECT_EQ(server.Count(MSG_NAT_QUERY), want) << "at " << clock.Now() << " ms";
    clock.Step();
  }
  PeerAddress own;
  c.engine.GetLocalAddress(&own);
  EXPECT_EQ(own.natIp, 0u);
  EXPECT_EQ(own.natPort, 0);
}

TEST_F(NetEngineTest, ARefusalIsReportedAndEndsTheAttempts) {
  server.SetLoginAnswer(MediaServer::LoginAnswer::Refuse);
  Client& c = NewClient(503);
  ClockStepper clock({&c.engine});
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(WaitUntil([&] { return c.sink.Logins() == std::vector<int>{0}; }));
  clock.StepBy(10000);
  EXPECT_EQ(server.Count(MSG_LOGIN), 1u);
  EXPECT_EQ(server.Count(MSG_KEEPALIVE), 0u);
  EXPECT_FALSE(c.engine.IsLoggedIn());
  EXPECT_FALSE(c.engine.SendToServer(reinterpret_cast<const unsigned char*>("x"), 1));
}

TEST_F(NetEngineTest, RepliesThatAreNotAnAnswerToTheLoginLeaveItRepeating) {
  struct Case {
    const char* name;
    std::string reply;
    bool stopsRepeats;
  };
  const Case cases[] = {
      {"14 bytes", Head(MSG_LOGIN_REP, 504).u8(1), false},
      {"16 bytes", Head(MSG_LOGIN_REP, 504).u8(1).u8(0).u8(0), false},
      {"answer to a logout", Head(MSG_LOGIN_REP, 504).u8(0).u8(0), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    server.SetLoginAnswer(MediaServer::LoginAnswer::Silent);
    clients.clear();
    const size_t before = server.Count(MSG_LOGIN) + 1;
    Client& c = NewClient(504);
    ClockStepper clock({&c.engine});
    ASSERT_TRUE(c.Login(server.port()));
    ASSERT_TRUE(server.WaitForCount(MSG_LOGIN, before));
    ServerSends(c, k.reply);
    const std::string marker = Head(MSG_SEND_REQ, 504).u8(2).u8(0);
    ServerSends(c, marker);  // arrives after the reply
    ASSERT_TRUE(WaitUntil([&] { return !c.sink.Messages().empty() && c.sink.Messages().back() == marker; }));
    clock.StepBy(4000);
    if (k.stopsRepeats) {
      EXPECT_EQ(server.Count(MSG_LOGIN), before);
    } else {
      EXPECT_TRUE(server.WaitForCount(MSG_LOGIN, before + 2));
    }
    EXPECT_FALSE(c.engine.IsLoggedIn());
    EXPECT_TRUE(c.sink.Logins().empty());
  }
}

TEST_F(NetEngineTest, KeepAlivesGoEvery6000MsWhileLoggedInAndStopAtLogout) {
  Client& c = NewClient(505);
  ClockStepper clock({&c.engine});
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(c.LoggedIn());
  // Keep-alives seen after each second; the first comes 6000 ms after the
  // acceptance, not at once.
  for (uint32_t second = 1; second <= 13; ++second) {
    clock.Step();
    const size_t want = second / 6;
    ASSERT_TRUE(server.WaitForCount(MSG_KEEPALIVE, want));
    EXPECT_EQ(server.Count(MSG_KEEPALIVE), want) << "at " << clock.Now() << " ms";
  }
  c.engine.Logout();
  // The logout goes out twice, back to back.
  ASSERT_TRUE(server.WaitUntil([](const auto& all) {
    int logouts = 0;
    for (const auto& d : all) logouts += d.type() == MSG_LOGIN && d.bytes[13] == 0 ? 1 : 0;
    return logouts == 2;
  }));
  const size_t keepAlives = server.Count(MSG_KEEPALIVE);
  clock.StepBy(12000);
  EXPECT_EQ(server.Count(MSG_KEEPALIVE), keepAlives);
  EXPECT_FALSE(server.IsLoggedIn(505));
}

TEST_F(NetEngineTest, ARefusalAfterAcceptanceStopsTheKeepAlives) {
  Client& c = NewClient(506);
  ClockStepper clock({&c.engine});
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(c.LoggedIn());
  ServerSends(c, Head(MSG_LOGIN_REP, 506).u8(1).u8(1));
  ASSERT_TRUE(WaitUntil([&] { return c.sink.Logins() == std::vector<int>{1, 0}; }));
  clock.StepBy(13000);
  EXPECT_EQ(server.Count(MSG_KEEPALIVE), 0u);
}

TEST_F(NetEngineTest, ARestartedServerGetsTheKeepAlivesAndANewLogin) {
  Client& c = NewClient(507);
  ClockStepper clock({&c.engine});
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(c.LoggedIn());
  ASSERT_TRUE(c.KnowsNatAddress());
  server.Stop();
  clock.StepBy(6000);  // a keep-alive into the void
  ASSERT_TRUE(WaitUntil([&] { return server.Ignored() == 1; }));
  server.Restart();
  clock.StepBy(6000);
  ASSERT_TRUE(server.WaitForCount(MSG_KEEPALIVE, 1));
  EXPECT_EQ(server.Count(MSG_KEEPALIVE), 1u);

  // The restarted server forgot the user: the owner logs in again.
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(WaitUntil([&] { return c.sink.Logins() == std::vector<int>{1, 1}; }));
  EXPECT_TRUE(server.IsLoggedIn(507));

  // While the server is down the login repeats; it is answered once it is back.
  server.Stop();
  ASSERT_TRUE(c.Login(server.port()));
  clock.StepBy(4000);
  // Two logouts, the NAT query at the login and 2000 ms later, and the
  // logins at 0, 2000 and 4000 ms: all gone before the server is back.
  ASSERT_TRUE(WaitUntil([&] { return server.Ignored() == 8; })) << server.Ignored();
  EXPECT_EQ(c.sink.Logins().size(), 2u);
  server.Restart();
  clock.StepBy(2000);
  ASSERT_TRUE(WaitUntil([&] { return c.sink.Logins() == std::vector<int>{1, 1, 1}; }));
}

TEST_F(NetEngineTest, OnlyTheServerIsHeardOnTheServerSocket) {
  Client& c = NewClient(508);
  server.SetLoginAnswer(MediaServer::LoginAnswer::Silent);
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(server.WaitForCount(MSG_LOGIN, 1));
  // A stranger answers the login and asks for media.
  MediaServer stranger;
  stranger.SendTo(c.Address(), Head(MSG_LOGIN_REP, 508).u8(1).u8(0));
  stranger.SendTo(c.Address(), Head(MSG_SEND_REQ, 508).u8(1).u8(1));
  // The server's own message comes after them.
  ServerSends(c, Head(MSG_SEND_REQ, 508).u8(2).u8(1));
  ASSERT_TRUE(WaitUntil([&] { return !c.sink.Messages().empty(); }));
  EXPECT_EQ(c.sink.Messages(), std::vector<std::string>{Head(MSG_SEND_REQ, 508).u8(2).u8(1)});
  EXPECT_TRUE(c.sink.Logins().empty());
  EXPECT_FALSE(c.engine.IsLoggedIn());
}

TEST_F(NetEngineTest, ServerMessagesTheEngineDoesNotHandleGoToTheOwner) {
  Client& c = NewClient(509);
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(c.LoggedIn());
  const std::string messages[] = {
      Head(MSG_SEND_REQ, 509).u8(1).u8(1),
      Head(MSG_RECV_REP, 509).u32(77).u8(2).u8(1).u8(0),
      Head(MSG_MEDIA_RELAY, 77).u8(1).u8('T').u8(9),
      Head(99, 509),  // unknown types too: the owner decides
  };
  for (const auto& m : messages) ServerSends(c, m);
  // A relayed request that is not for this user, and one of a malformed
  // length, are neither handled nor passed on.
  ServerSends(c, Head(MSG_CON_RELAY, 77).u32(12345).u16(21).u8(CON_REQ).u32(77).u32(12345).raw(std::string(12, 0)));
  ServerSends(c, Head(MSG_CON_RELAY, 77).u32(509).u16(20).u8(CON_REQ).u32(77).u32(509).raw(std::string(12, 0)));
  ServerSends(c, Head(MSG_SEND_REQ, 509).u8(2).u8(0));
  ASSERT_TRUE(WaitUntil([&] { return c.sink.Messages().size() == 5; }));
  EXPECT_EQ(c.sink.Messages()[4], std::string(Head(MSG_SEND_REQ, 509).u8(2).u8(0)));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(c.sink.Messages()[i], messages[i]);
  EXPECT_EQ(c.engine.GetLinkCount(), 0u);
}

TEST_F(NetEngineTest, SendingToTheServerNeedsALogin) {
  Client& c = NewClient(510);
  const std::string rep = Head(MSG_SEND_REP, 510).u8(1).u8(1).u8(0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(rep.data());
  EXPECT_FALSE(c.engine.SendToServer(bytes, static_cast<int>(rep.size())));
  ASSERT_TRUE(c.Login(server.port()));
  ASSERT_TRUE(c.LoggedIn());
  EXPECT_TRUE(c.engine.SendToServer(bytes, static_cast<int>(rep.size())));
  ASSERT_TRUE(server.WaitForCount(MSG_SEND_REP, 1));
  EXPECT_FALSE(c.engine.Login(nullptr, server.port(), 1, 1, 510));
  EXPECT_FALSE(c.engine.Login("127.0.0.1", 0, 1, 1, 510));
}

// ---- Peer links ---------------------------------------------------------------------------

class PeerLinkTest : public NetEngineTest {
 protected:
  // Two engines logged in; a links to b.
  void LinkUp(Client& a, Client& b) {
    const int upA = a.sink.ConnectsOf(b.user, 1), upB = b.sink.ConnectsOf(a.user, 1);
    ASSERT_TRUE(a.engine.ConnectPeer(b.user));
    ASSERT_TRUE(WaitUntil(
        [&] { return a.sink.ConnectsOf(b.user, 1) == upA + 1 && b.sink.ConnectsOf(a.user, 1) == upB + 1; }))
        << "link " << a.user << " to " << b.user;
    EXPECT_TRUE(a.engine.IsPeerConnected(b.user));
    EXPECT_TRUE(b.engine.IsPeerConnected(a.user));
  }
  Client& LoggedIn(uint32_t user) {
    Client& c = NewClient(user);
    EXPECT_TRUE(c.Login(server.port()));
    EXPECT_TRUE(c.LoggedIn());
    return c;
  }
  // An audio payload that names its sender.
  static std::string AudioFrom(uint32_t user) {
    std::string payload = std::to_string(user);
    payload.insert(payload.begin(), 'T');
    return payload;
  }
  static bool Send(Client& from, uint32_t to, const std::string& payload) {
    return from.engine.SendToPeer(to, reinterpret_cast<const unsigned char*>(payload.data()),
                                  static_cast<int>(payload.size()));
  }
};

TEST_F(PeerLinkTest, TwoEnginesLinkThroughTheServersRelayAndExchangeData) {
  Client& a = LoggedIn(601);
  Client& b = LoggedIn(602);
  ClockStepper clock({&a.engine, &b.engine});
  ASSERT_TRUE(a.engine.ConnectPeer(602));
  // The connect requests go out every 2000 ms: a few steps bring them.
  for (int i = 0; i < 4 && !(a.engine.IsPeerConnected(602) && b.engine.IsPeerConnected(601)); ++i) clock.Step();
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(602, 1) == 1 && b.sink.ConnectsOf(601, 1) == 1; }));

  // Each side knows the other's link socket.
  PeerAddress ofB, ofA;
  ASSERT_TRUE(a.engine.GetPeerAddress(602, &ofB));
  ASSERT_TRUE(b.engine.GetPeerAddress(601, &ofA));
  EXPECT_EQ(ofB.lanPort, b.engine.GetLinkPort(601));
  EXPECT_EQ(ofA.lanPort, a.engine.GetLinkPort(602));
  EXPECT_EQ(ofB.natPort, ofB.lanPort);  // no NAT on loopback

  ASSERT_TRUE(Send(a, 602, "Ta"));
  ASSERT_TRUE(Send(b, 601, std::string(kMaxConPayload, 'U')));
  EXPECT_FALSE(Send(b, 601, std::string(kMaxConPayload + 1, 'U')));
  EXPECT_FALSE(Send(a, 603, "Tx"));  // no link
  ASSERT_TRUE(WaitUntil([&] { return b.sink.Data().size() == 1 && a.sink.Data().size() == 1; }));
  EXPECT_EQ(b.sink.Data()[0].user, 601u);
  EXPECT_EQ(b.sink.Data()[0].bytes, "Ta");
  EXPECT_EQ(a.sink.Data()[0].bytes, std::string(kMaxConPayload, 'U'));

  // Keep-alives hold the link over a long quiet time.
  clock.StepBy(60000);
  EXPECT_TRUE(a.engine.IsPeerConnected(602));
  EXPECT_TRUE(b.engine.IsPeerConnected(601));
  EXPECT_EQ(a.sink.ConnectsOf(602, 0), 0);
}

TEST_F(PeerLinkTest, ADisconnectSaysByeSoThePeerDropsTheLinkAtOnce) {
  Client& a = LoggedIn(611);
  Client& b = LoggedIn(612);
  LinkUp(a, b);
  a.engine.DisconnectPeer(612);
  // The clock stands still: only the bye can end b's side.
  ASSERT_TRUE(WaitUntil([&] { return b.sink.ConnectsOf(611, 0) == 1; }));
  EXPECT_FALSE(b.engine.IsPeerConnected(611));
  ASSERT_TRUE(WaitUntil([&] { return a.engine.GetLinkCount() == 0 && b.engine.GetLinkCount() == 0; }));
  // The side that asked for it hears nothing of its own link.
  EXPECT_EQ(a.sink.ConnectsOf(612, 0), 0);

  // A new link to the same user comes up afresh.
  LinkUp(a, b);
}

TEST_F(PeerLinkTest, ClosingAnEngineSaysByeToEveryLinkedPeer) {
  Client& a = LoggedIn(621);
  Client& b = LoggedIn(622);
  Client& c = LoggedIn(623);
  LinkUp(a, b);
  LinkUp(c, a);
  LinkUp(b, c);
  a.engine.Close();
  ASSERT_TRUE(WaitUntil([&] { return b.sink.ConnectsOf(621, 0) == 1 && c.sink.ConnectsOf(621, 0) == 1; }));
  EXPECT_TRUE(b.engine.IsPeerConnected(623));
  EXPECT_TRUE(c.engine.IsPeerConnected(622));
}

TEST_F(PeerLinkTest, ALinkThatNeverHearsItsPeerGivesUpAfter20SecondsAndFreesItsPort) {
  if (!hall::testing::InOwnNetwork()) GTEST_SKIP() << kSharedPorts;
  Client& a = LoggedIn(631);
  ClockStepper clock({&a.engine});
  // User 632 is not logged in: the server has nobody to relay to.
  ASSERT_TRUE(a.engine.ConnectPeer(632));
  const uint16_t port = a.engine.GetLinkPort(632);
  ASSERT_NE(port, 0);
  clock.StepBy(10000);
  EXPECT_EQ(a.engine.GetLinkCount(), 1u);
  EXPECT_EQ(a.sink.ConnectsOf(632, 0), 0);
  clock.StepBy(11000);
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(632, 0) == 1; }));
  EXPECT_EQ(a.engine.GetLinkCount(), 0u);
  // The port is free again: the next link takes it.
  ASSERT_TRUE(a.engine.ConnectPeer(632));
  EXPECT_EQ(a.engine.GetLinkPort(632), port);
  clock.StepBy(30000);
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(632, 0) == 2; }));
}

TEST_F(PeerLinkTest, TheLossOfAnEarlierLinkOfAUserDoesNotEndItsNewLink) {
  Client& a = LoggedIn(691);
  ClockStepper clock({&a.engine});
  ASSERT_TRUE(a.engine.ConnectPeer(692));  // 692 is nowhere: this link gives up
  // The engine thread is kept busy, so the loss waits in its queue.
  a.sink.Hold(true);
  ServerSends(a, Head(MSG_SEND_REQ, 691).u8(1).u8(1));
  ASSERT_TRUE(WaitUntil([&] { return a.sink.Messages().size() == 1; }));
  clock.StepBy(21000);
  ASSERT_TRUE(WaitUntil([&] { return a.engine.GetLinkState(692) == link_rules::LinkState::Lost; }));
  // The owner drops that link and starts another before the loss is handled.
  const uint16_t oldPort = a.engine.GetLinkPort(692);
  a.engine.DisconnectPeer(692);
  ASSERT_TRUE(a.engine.ConnectPeer(692));
  auto attempting = [&] {
    const auto state = a.engine.GetLinkState(692);
    return state == link_rules::LinkState::Starting || state == link_rules::LinkState::Connecting;
  };
  EXPECT_TRUE(attempting());
  a.sink.Hold(false);
  // The old link is closed (its port free again) only after the engine
  // thread handled the loss queued before the request to close it.
  ASSERT_TRUE(WaitUntil([&] {
    CUdpSocket probe;
    return probe.Create(nullptr, oldPort) == 1;
  }));
  EXPECT_EQ(a.engine.GetLinkCount(), 1u);
  EXPECT_TRUE(attempting());
  EXPECT_EQ(a.sink.ConnectsOf(692, 0), 0);
}

TEST_F(PeerLinkTest, ConnectRequestsThatMustNotStartALinkAreRefused) {
  Client& a = LoggedIn(641);
  // Not for the own user, and not before a login.
  EXPECT_FALSE(a.engine.ConnectPeer(641));
  Client& idle = NewClient(642);
  EXPECT_FALSE(idle.engine.ConnectPeer(641));
  // A relayed request that names this user as the requester.
  const std::string self = Head(MSG_CON_RELAY, 641).u32(641).u16(21).u8(CON_REQ).u32(641).u32(641).raw(std::string(12, 1));
  ServerSends(a, self);
  ServerSends(a, Head(MSG_SEND_REQ, 641).u8(1).u8(1));
  ASSERT_TRUE(WaitUntil([&] { return a.sink.Messages().size() == 1; }));
  EXPECT_EQ(a.engine.GetLinkCount(), 0u);
}

TEST_F(PeerLinkTest, ThreeUsersLinkPairwiseAndEachPairCarriesItsOwnData) {
  Client& a = LoggedIn(651);
  Client& b = LoggedIn(652);
  Client& c = LoggedIn(653);
  // Both ends of a pair may start at once.
  ASSERT_TRUE(a.engine.ConnectPeer(652));
  ASSERT_TRUE(b.engine.ConnectPeer(651));
  ASSERT_TRUE(b.engine.ConnectPeer(653));
  ASSERT_TRUE(c.engine.ConnectPeer(651));
  ClockStepper clock({&a.engine, &b.engine, &c.engine});
  for (int i = 0; i < 4; ++i) clock.Step();
  Client* all[] = {&a, &b, &c};
  for (Client* x : all) {
    for (Client* y : all) {
      if (x == y) continue;
      ASSERT_TRUE(WaitUntil([&] { return x->engine.IsPeerConnected(y->user); })) << x->user << " to " << y->user;
      ASSERT_TRUE(Send(*x, y->user, AudioFrom(x->user)));
    }
  }
  for (Client* y : all) {
    ASSERT_TRUE(WaitUntil([&] { return y->sink.Data().size() == 2; }));
    for (const auto& d : y->sink.Data()) EXPECT_EQ(d.bytes, AudioFrom(d.user));
    EXPECT_EQ(y->engine.GetLinkCount(), 2u);
  }
}

TEST_F(PeerLinkTest, DuplicatedAndReorderedServerTrafficStillLinksOnceAndCarriesData) {
  UdpRelay relay(server.port(), UdpRelay::Impairment{true, true});
  Client& a = NewClient(661);
  Client& b = NewClient(662);
  ASSERT_TRUE(a.Login(relay.port()));
  ASSERT_TRUE(b.Login(relay.port()));
  ASSERT_TRUE(a.LoggedIn());
  ASSERT_TRUE(b.LoggedIn());
  ASSERT_TRUE(a.engine.ConnectPeer(662));
  ClockStepper clock({&a.engine, &b.engine});
  for (int i = 0; i < 4 && !(a.engine.IsPeerConnected(662) && b.engine.IsPeerConnected(661)); ++i) clock.Step();
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(662, 1) == 1 && b.sink.ConnectsOf(661, 1) == 1; }));
  ASSERT_TRUE(Send(a, 662, "Tdirect"));
  ASSERT_TRUE(WaitUntil([&] { return !b.sink.Data().empty(); }));
  EXPECT_EQ(b.sink.Data()[0].bytes, "Tdirect");

  // The relayed media path: b asks for a's audio, a sends through the server.
  const auto want = wire::BuildRecvReq(engine_test::kRoom, engine_test::kDesk, 662, 661, MEDIA_AUDIO, 1);
  ASSERT_TRUE(b.engine.SendToServer(want.data(), static_cast<int>(want.size())));
  ASSERT_TRUE(server.WaitForCount(MSG_RECV_REQ, 1));
  uint8_t datagram[kMaxDatagram];
  const uint8_t packet[] = {'T', 1, 2, 3};
  const size_t size = wire::BuildMediaRelay(datagram, engine_test::kRoom, engine_test::kDesk, 661, MEDIA_AUDIO, packet);
  ASSERT_TRUE(a.engine.SendToServer(datagram, static_cast<int>(size)));
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& m : b.sink.Messages()) {
      if (m == std::string(reinterpret_cast<const char*>(datagram), size)) return true;
    }
    return false;
  }));

  // Time passes with duplicated keep-alives and requests: one login, one
  // link each, and nothing stale.
  clock.StepBy(20000);
  EXPECT_EQ(a.sink.Logins(), std::vector<int>{1});
  EXPECT_EQ(b.sink.Logins(), std::vector<int>{1});
  EXPECT_EQ(a.sink.Connects(), (std::vector<std::pair<unsigned, int>>{{662, 1}}));
  EXPECT_EQ(b.sink.Connects(), (std::vector<std::pair<unsigned, int>>{{661, 1}}));
  EXPECT_EQ(a.engine.GetLinkCount(), 1u);
  EXPECT_EQ(b.engine.GetLinkCount(), 1u);
  EXPECT_GT(relay.Duplicated(), 0u);
  EXPECT_GT(relay.Swapped(), 0u);
}

// ---- Ports ---------------------------------------------------------------------------------

// Holds ports of the Linkora range on every address, as other programs would.
class PortHog {
 public:
  void Take(uint16_t first, uint16_t last) {
    for (int p = first; p <= last; ++p) {
      CUdpSocket* s = new CUdpSocket;
      if (s->Create(nullptr, p)) {
        m_sockets.emplace_back(s);
      } else {
        delete s;
      }
    }
  }
  void Free(uint16_t port) {
    for (auto& s : m_sockets) {
      if (s && s->GetLocalPort() == port) s.reset();
    }
  }

 private:
  std::vector<std::unique_ptr<CUdpSocket>> m_sockets;
};

TEST_F(NetEngineTest, TheEngineTakesTheFirstFreePortFrom10000To10049) {
  if (!hall::testing::InOwnNetwork()) GTEST_SKIP() << kSharedPorts;
  PortHog hog;
  hog.Take(10000, 10049);
  hog.Free(10001);
  {
    CNetEngine engine;
    engine_test::RecordingSink sink;
    ASSERT_TRUE(engine.Open(&sink, 0));
    EXPECT_EQ(engine.GetServerSocketPort(), 10001);
    engine.Close();
  }
  hog.Take(10001, 10001);
  CNetEngine engine;
  engine_test::RecordingSink sink;
  EXPECT_FALSE(engine.Open(&sink, 0));
  engine.Close();
}

TEST_F(PeerLinkTest, ALinkWithoutAFreePortIsReportedLostSoTheOwnerTurnsToTheRelay) {
  Client& a = LoggedIn(671);
  PortHog hog;
  hog.Take(10001, 10099);
  EXPECT_FALSE(a.engine.ConnectPeer(672));
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(672, 0) == 1; }));
  EXPECT_EQ(a.engine.GetLinkCount(), 0u);
  // A peer's relayed request finds no port either: no link waits for it,
  // and the owner hears that the user cannot be reached directly.
  ServerSends(a, Head(MSG_CON_RELAY, 673).u32(671).u16(21).u8(CON_REQ).u32(673).u32(671).raw(std::string(12, 1)));
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(673, 0) == 1; }));
  EXPECT_EQ(a.engine.GetLinkCount(), 0u);
}

// ---- A peer played by the test -------------------------------------------------------------

// A socket of the test that speaks the peer's side of the protocol by hand.
class HandPeer {
 public:
  explicit HandPeer(const char* ip = "127.0.0.1", uint16_t port = 0) {
    EXPECT_EQ(m_socket.Create(ip, port), 1);
    m_ip = inet_addr(ip);
  }
  link_rules::Endpoint Address() { return {m_ip, m_socket.GetLocalPort()}; }
  template <size_t N>
  void SendTo(const std::array<uint8_t, N>& bytes, const link_rules::Endpoint& to) {
    m_socket.SendTo(bytes.data(), static_cast<int>(N), to.ip, to.port);
  }
  void SendTo(const std::string& bytes, const link_rules::Endpoint& to) {
    m_socket.SendTo(bytes.data(), static_cast<int>(bytes.size()), to.ip, to.port);
  }
  // Datagrams until pred accepts one (which is returned) or none comes.
  std::optional<std::string> Next(const std::function<bool(const std::string&)>& pred) {
    for (;;) {
      while (!m_queue.empty()) {
        std::string d = m_queue.front();
        m_queue.erase(m_queue.begin());
        if (pred(d)) return d;
      }
      if (WaitForSingleObject(m_socket.GetEvent(), 10000) != WAIT_OBJECT_0) return std::nullopt;
      ReadWaiting();
    }
  }
  // Every datagram that has come and was not taken yet, without waiting: a
  // send on loopback is in the receiving socket when it returns.
  std::vector<std::string> Pending() {
    ReadWaiting();
    return std::exchange(m_queue, {});
  }

 private:
  void ReadWaiting() {
    m_socket.Drain([this](const CUdpPacket& p) {
      m_queue.emplace_back(reinterpret_cast<const char*>(p.GetData()), p.GetLength());
    });
  }

  CUdpSocket m_socket;
  uint32_t m_ip = 0;
  std::vector<std::string> m_queue;
};

std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

template <size_t N>
std::string Text(const std::array<uint8_t, N>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string ConData(uint32_t sender, uint32_t receiver, const std::string& payload) {
  uint8_t data[kMaxDatagram];
  return std::string(reinterpret_cast<const char*>(data), wire::BuildConData(data, sender, receiver, Span(payload)));
}

bool IsConRelay(const std::string& d) { return wire::ParseConRelay(Span(d)).has_value(); }

// What a hand peer announces: the address it sends from, as NAT and LAN.
PeerAddress AnnouncedBy(HandPeer& peer) {
  const link_rules::Endpoint p = peer.Address();
  return PeerAddress{p.ip, p.port, p.ip, p.port};
}

// Engine a links to a peer played by the test.
class HandPeerTest : public PeerLinkTest {
 protected:
  // The hand peer logs in as `user`; a asks for a link to it. Returns the
  // address of a's link socket, as a's request relayed by the server names it.
  link_rules::Endpoint LinkTo(Client& a, HandPeer& peer, uint32_t user) {
    EXPECT_TRUE(LogIn(peer, user));
    EXPECT_TRUE(a.engine.ConnectPeer(user));
    const auto relayed = peer.Next(IsConRelay);
    if (!relayed) {
      ADD_FAILURE() << "no request of " << a.user << " came through the server";
      return {};
    }
    const PeerAddress link = wire::ParseConRelay(Span(*relayed))->inner.address;
    EXPECT_EQ(link.natPort, a.engine.GetLinkPort(user));
    return {link.natIp, link.natPort};
  }
  // Then the peer's own request, announcing where it sends from, reaches
  // the link directly and brings it up.
  bool Connect(Client& a, HandPeer& peer, uint32_t user, const link_rules::Endpoint& link) {
    peer.SendTo(wire::BuildConMessage(CON_REQ, user, a.user, AnnouncedBy(peer)), link);
    return WaitUntil([&] { return a.sink.ConnectsOf(user, 1) == 1; });
  }
  bool LogIn(HandPeer& peer, uint32_t user) {
    const link_rules::Endpoint serverAddress{htonl(INADDR_LOOPBACK), server.port()};
    peer.SendTo(wire::BuildLogin(engine_test::kRoom, engine_test::kDesk, user, true), serverAddress);
    return WaitUntil([&] { return server.IsLoggedIn(user); });
  }
};

bool IsConShort(const std::string& d, uint8_t type, uint32_t sender, uint32_t receiver) {
  return d == Text(wire::BuildConShort(type, sender, receiver));
}

TEST_F(HandPeerTest, ALinkTakesItsNatAddressOnlyFromTheServer) {
  server.SetNatAnswer(false);  // the test answers the link's query itself
  Client& a = LoggedIn(691);
  HandPeer peer, stranger;
  ASSERT_TRUE(LogIn(peer, 692));
  ASSERT_TRUE(a.engine.ConnectPeer(692));
  const uint16_t port = a.engine.GetLinkPort(692);
  ASSERT_NE(port, 0);

  // Someone else answers first; then the server. Only the server's answer
  // starts the connect requests, and they carry its address.
  const uint32_t strangerSays = inet_addr("127.0.0.77"), serverSays = inet_addr("127.0.0.5");
  stranger.SendTo(wire::BuildNatAddr(strangerSays, 4444), {htonl(INADDR_LOOPBACK), port});
  const auto answer = wire::BuildNatAddr(serverSays, 5555);
  server.SendTo({htonl(INADDR_LOOPBACK), port}, Text(answer));
  auto relayed = peer.Next(IsConRelay);
  ASSERT_TRUE(relayed);
  const PeerAddress own = wire::ParseConRelay(Span(*relayed))->inner.address;
  EXPECT_EQ(own.natIp, serverSays);
  EXPECT_EQ(own.natPort, 5555);
}

TEST_F(HandPeerTest, OnceConnectedOnlyThePeersSourceIsHeardAndSilenceDropsTheLinkAfter40Seconds) {
  Client& a = LoggedIn(681);
  HandPeer peer, stranger;
  const link_rules::Endpoint link = LinkTo(a, peer, 682);
  ASSERT_TRUE(Connect(a, peer, 682, link));
  // Its first keep-alive comes at once, to where the request came from.
  ASSERT_TRUE(peer.Next([](const std::string& d) { return IsConShort(d, CON_KEEPALIVE, 681, 682); }));

  // Someone else who knows both user ids can neither end the link nor feed it.
  stranger.SendTo(ConData(682, 681, "Tspoof"), link);
  stranger.SendTo(wire::BuildConShort(CON_BYE, 682, 681), link);
  peer.SendTo(ConData(682, 681, "Treal"), link);
  ASSERT_TRUE(WaitUntil([&] { return !a.sink.Data().empty(); }));
  EXPECT_EQ(a.sink.Data().size(), 1u);
  EXPECT_EQ(a.sink.Data()[0].bytes, "Treal");
  EXPECT_TRUE(a.engine.IsPeerConnected(682));

  // The peer falls silent: after 40 s the link goes and says bye three times.
  ClockStepper clock({&a.engine});
  clock.StepBy(30000);
  EXPECT_TRUE(a.engine.IsPeerConnected(682));
  clock.StepBy(11000);
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(682, 0) == 1; }));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(peer.Next([](const std::string& d) { return IsConShort(d, CON_BYE, 681, 682); })) << "bye " << i;
  }
}

TEST_F(HandPeerTest, AfterThePeersByeTheLinkClosesWithoutAByeOfItsOwn) {
  Client& a = LoggedIn(683);
  HandPeer peer;
  const link_rules::Endpoint link = LinkTo(a, peer, 684);
  ASSERT_TRUE(Connect(a, peer, 684, link));
  peer.SendTo(wire::BuildConShort(CON_BYE, 684, 683), link);
  // The engine reports the loss once it has closed the link.
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(684, 0) == 1; }));
  EXPECT_EQ(a.engine.GetLinkCount(), 0u);
  for (const std::string& d : peer.Pending()) EXPECT_FALSE(IsConShort(d, CON_BYE, 683, 684)) << "a bye came back";
}

TEST_F(HandPeerTest, PeerMessagesForAnotherUserNeitherConnectALinkNorDeliverData) {
  Client& a = LoggedIn(687);
  HandPeer peer, other("127.0.0.2");
  const link_rules::Endpoint link = LinkTo(a, peer, 688);
  struct Case {
    const char* name;
    uint32_t sender, receiver;
  };
  const Case cases[] = {
      {"to another user", 688, 9999},
      {"from another user", 9999, 687},
      {"to its own sender", 688, 688},
  };
  for (const Case& k : cases) {
    peer.SendTo(wire::BuildConMessage(CON_REQ, k.sender, k.receiver, AnnouncedBy(peer)), link);
    peer.SendTo(wire::BuildConMessage(CON_REP, k.sender, k.receiver, AnnouncedBy(peer)), link);
    peer.SendTo(wire::BuildConShort(CON_KEEPALIVE, k.sender, k.receiver), link);
    peer.SendTo(ConData(k.sender, k.receiver, std::string("T") + k.name), link);
  }
  // Data of the right users from an address nobody announced: only a link
  // that is still connecting takes it, and comes up.
  other.SendTo(ConData(688, 687, "Tright"), link);
  ASSERT_TRUE(WaitUntil([&] { return !a.sink.Data().empty(); }));
  EXPECT_EQ(a.sink.Data().size(), 1u);
  EXPECT_EQ(a.sink.Data()[0].bytes, "Tright");
  EXPECT_EQ(a.engine.GetPeerSource(688), other.Address());
  PeerAddress learnt;
  ASSERT_TRUE(a.engine.GetPeerAddress(688, &learnt));
  EXPECT_EQ(learnt, PeerAddress{});
  // The owner hears of it from the engine thread, once.
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(688, 1) == 1; }));
}

TEST_F(HandPeerTest, SpoofedConnectMessagesLeaveAConnectedLinkItsMediaAndItsKeepAlives) {
  Client& a = LoggedIn(693);
  // Senders that know both user ids: another address, and another port of
  // the peer's own address.
  HandPeer peer, otherAddress("127.0.0.3"), otherPort("127.0.0.1");
  const link_rules::Endpoint link = LinkTo(a, peer, 694);
  ASSERT_TRUE(Connect(a, peer, 694, link));
  ClockStepper clock({&a.engine});
  struct Case {
    const char* name;
    HandPeer* from;
    uint8_t type;
  };
  const Case cases[] = {
      {"CON_REQ from another address", &otherAddress, CON_REQ},
      {"CON_REP from another address", &otherAddress, CON_REP},
      {"CON_REQ from another port", &otherPort, CON_REQ},
      {"CON_REP from another port", &otherPort, CON_REP},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    peer.Pending();
    k.from->SendTo(wire::BuildConMessage(k.type, 694, 693, AnnouncedBy(*k.from)), link);
    // The peer is still heard, and the link still knows it where it was.
    const std::string heard = std::string("T") + k.name;
    peer.SendTo(ConData(694, 693, heard), link);
    ASSERT_TRUE(WaitUntil([&] { return !a.sink.Data().empty() && a.sink.Data().back().bytes == heard; }));
    EXPECT_EQ(a.engine.GetPeerSource(694), peer.Address());
    PeerAddress known;
    ASSERT_TRUE(a.engine.GetPeerAddress(694, &known));
    EXPECT_EQ(known, AnnouncedBy(peer));
    // Media and keep-alives go to the peer, and nothing to the spoofer.
    ASSERT_TRUE(Send(a, 694, "Tmedia"));
    ASSERT_TRUE(peer.Next([](const std::string& d) { return d == ConData(693, 694, "Tmedia"); }));
    clock.StepBy(link_rules::kLinkKeepAliveInterval);
    ASSERT_TRUE(peer.Next([](const std::string& d) { return IsConShort(d, CON_KEEPALIVE, 693, 694); }));
    EXPECT_TRUE(k.from->Pending().empty());
  }
  EXPECT_EQ(a.sink.ConnectsOf(694, 0), 0);

  // The server's relay still names new addresses of the peer while connected.
  const PeerAddress moved{peer.Address().ip, peer.Address().port, inet_addr("127.0.0.4"), 4444};
  const PeerAddress movedAgain{peer.Address().ip, peer.Address().port, inet_addr("127.0.0.5"), 5555};
  ServerSends(a, Text(wire::BuildConRelay(engine_test::kRoom, engine_test::kDesk, 694, 693,
                                          wire::BuildConMessage(CON_REQ, 694, 693, moved))));
  PeerAddress known;
  ASSERT_TRUE(WaitUntil([&] { return a.engine.GetPeerAddress(694, &known) && known == moved; }));
  ServerSends(a, Text(wire::BuildConRelay(engine_test::kRoom, engine_test::kDesk, 694, 693,
                                          wire::BuildConMessage(CON_REP, 694, 693, movedAgain))));
  ASSERT_TRUE(WaitUntil([&] { return a.engine.GetPeerAddress(694, &known) && known == movedAgain; }));
  EXPECT_TRUE(a.engine.IsPeerConnected(694));
  EXPECT_EQ(a.engine.GetPeerSource(694), peer.Address());
}

TEST_F(HandPeerTest, APeerReachableAtItsNatAndItsLanAddressIsHeardFromBoth) {
  Client& a = LoggedIn(685);
  // One peer at two addresses of its own, as two users on one host or
  // behind a router that loops NAT traffic back see each other.
  HandPeer nat("127.0.0.1");
  HandPeer lan("127.0.0.2", nat.Address().port);
  HandPeer stranger("127.0.0.3", nat.Address().port);
  const link_rules::Endpoint link = LinkTo(a, nat, 686);

  const PeerAddress announced{nat.Address().ip, nat.Address().port, lan.Address().ip, lan.Address().port};
  nat.SendTo(wire::BuildConMessage(CON_REQ, 686, 685, announced), link);
  ASSERT_TRUE(WaitUntil([&] { return a.sink.ConnectsOf(686, 1) == 1; }));
  stranger.SendTo(ConData(686, 685, "Tstranger"), link);
  lan.SendTo(ConData(686, 685, "Tlan"), link);
  nat.SendTo(ConData(686, 685, "Tnat"), link);
  ASSERT_TRUE(WaitUntil([&] { return a.sink.Data().size() == 2; }));
  EXPECT_EQ(a.sink.Data()[0].bytes, "Tlan");
  EXPECT_EQ(a.sink.Data()[1].bytes, "Tnat");

  // A request from its LAN address still counts: the peer is heard there now.
  lan.SendTo(wire::BuildConMessage(CON_REQ, 686, 685, announced), link);
  ASSERT_TRUE(WaitUntil([&] { return a.engine.GetPeerSource(686) == lan.Address(); }));
}

}  // namespace

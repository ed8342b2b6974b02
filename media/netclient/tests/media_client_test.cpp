// The client object over a recording engine, whose reports the test makes
// itself: opening, the login message, the fan-out of audio packets and video
// fragments to peers and to the server's relay, the server's requests and
// replies, and the sessions' comings and goings.

#include "media_client.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "client_fakes.h"
#include "notify_window.h"
#include "standin/win32.h"

using client_test::FakeEngine;
using client_test::NotifyWindow;
using client_test::Receiver;
using hall::testing::LeBytes;

namespace {

// These fill the room, desk and user fields of the datagrams built below, and kOwn is also the
// engine's own user, so a relay built with it is the client's own.
constexpr uint32_t kRoom = 7, kDesk = 3, kOwn = 100;
using PeerSend = FakeEngine::PeerSend;
using Strings = std::vector<std::string>;

// Seeded, so a test can rebuild the same bytes for its expectations. Any byte value can appear,
// zero included, so every helper here passes explicit sizes.
std::string Random(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// Datagrams of the server, as the server would build them; bytes 1 to 12
// are not read and hold a pattern.
LeBytes ServerHead(uint8_t type) { return LeBytes().u8(type).raw("\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc"); }
// Type 18, twelve pattern bytes, medium, send flag: 15 bytes. One byte more or less is ignored and
// left unanswered, as the exact-sizes test checks with 16 and 14.
std::string SendReq(uint8_t media, uint8_t send) { return ServerHead(18).u8(media).u8(send); }
// Type 17, twelve pattern bytes, user, medium, receive flag and a zero: 20 bytes. The 19-byte cut
// in the relayed-media test is ignored.
std::string RecvRep(uint32_t user, uint8_t media, uint8_t recv) { return ServerHead(17).u32(user).u8(media).u8(recv).u8(0); }
// The header is 1+4+4+4+1 = 14 bytes before the payload. So an audio relay of 'T' plus a 999-byte
// packet is 1014 bytes.
std::string Relayed(uint32_t user, uint8_t media, const std::string& payload) {
  return LeBytes().u8(5).u32(kRoom).u32(kDesk).u32(user).u8(media).raw(payload);
}

// What the client sends.
std::string SendRep(uint8_t media, uint8_t send) {
  // Type 2 with room, desk, own user, the medium and flag echoed from the request, then a zero: 16
  // bytes.
  return LeBytes().u8(2).u32(kRoom).u32(kDesk).u32(kOwn).u8(media).u8(send).u8(0);
}
// The client's relay has the same layout as one the server passes on, with kOwn as the user.
std::string RelayOfMine(uint8_t media, const std::string& payload) { return Relayed(kOwn, media, payload); }
// A 5-byte header ('U', 16-bit frame number, count, index) before the data. Count is one byte, so
// at most 255 fragments of 1400 bytes, 357000 in all.
std::string Fragment(uint16_t frame, uint8_t count, uint8_t index, const std::string& data) {
  return LeBytes().u8('U').u16(frame).u8(count).u8(index).raw(data);
}
// Four bytes: the type letter, the receive flag and two zeros.
std::string Control(uint8_t type, uint8_t recv) { return LeBytes().u8(type).u8(recv).u8(0).u8(0); }

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Session timers make their first call and no other.
    standin::win32::SetManualTime(100000);
    // Ownership goes to the client through OpenWith. The fixture keeps the raw pointer only to
    // inspect and steer the fake.
    engine = new FakeEngine;
    engine->ownUser = kOwn;
    // A fatal failure here skips the test body. TearDown still runs.
    ASSERT_TRUE(client.OpenWith(engine, kRoom, kDesk, kOwn, "127.0.0.1", 5000, window.hwnd(), NotifyWindow::kMessage));
  }
  void TearDown() override {
    // Several tests close the client themselves, so this second Close must have no effect.
    client.Close();
    standin::win32::ResetKernel();
  }

  void Server(const std::string& d) {
    client.OnServerMessage(reinterpret_cast<const unsigned char*>(d.data()), static_cast<unsigned>(d.size()));
  }
  void FromPeer(uint32_t user, const std::string& p) {
    client.OnPeerData(user, reinterpret_cast<const unsigned char*>(p.data()), static_cast<unsigned>(p.size()));
  }
  // A peer link to the user comes up and the peer asks for the media given
  // ('P' audio, 'R' video); the answers are taken.
  void LinkedAndAsking(uint32_t user, const std::string& requests) {
    // The fake reports the link as up before the client is told of it.
    engine->SetConnected(user, true);
    client.OnConnectUser(user, 1);
    // An empty string links the peer without asking for anything, which gives a session held only
    // by its link.
    for (char r : requests) FromPeer(user, Control(static_cast<uint8_t>(r), 1));
    // Discards the client's answers to the requests, so later expectations see only media.
    engine->TakePeer();
  }
  void WriteAudio(const std::string& p) {
    client.WriteAudioData(reinterpret_cast<const BYTE*>(p.data()), static_cast<unsigned>(p.size()));
  }
  void WriteVideo(const std::string& f) {
    client.WriteVideoData(reinterpret_cast<const BYTE*>(f.data()), static_cast<unsigned>(f.size()));
  }
  unsigned ServerRequestTimer(uint32_t user) {
    auto view = client.GetSessionView(user);
    // Zero means either no session or an idle timer. The relayed-media test uses this to see a
    // matching reply stop the request.
    return view ? view->audio.timers[static_cast<int>(CMediaSession::Timer::ServerRequest)] : 0;
  }

  // Declared before client, so the window is destroyed after it and outlives every message the
  // client can post.
  NotifyWindow window;
  CMediaClient client;
  FakeEngine* engine = nullptr;  // the client's
  // Collects what the client delivers through Receiver::Callback, with UserData as the context
  // pointer.
  Receiver receiver;
};

// ---- Opening and the login ----------------------------------------------------------

struct OpenCase {
  const char* name;
  const char* address;
  int port;
  bool opens;
};
// Names the case in test output instead of printing the struct's bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenTest : public ::testing::TestWithParam<OpenCase> {};

// Only a literal dotted address with a port from 1 to 65535 opens. Host names are refused as well.
INSTANTIATE_TEST_SUITE_P(Client, OpenTest,
                         ::testing::Values(OpenCase{"NullAddress", nullptr, 5000, false},
                                           OpenCase{"EmptyAddress", "", 5000, false},
                                           OpenCase{"HostName", "media.example", 5000, false},
                                           OpenCase{"PortZero", "127.0.0.1", 0, false},
                                           OpenCase{"NegativePort", "127.0.0.1", -1, false},
                                           OpenCase{"PortPastTheRange", "127.0.0.1", 65536, false},
                                           OpenCase{"LowestPort", "127.0.0.1", 1, true},
                                           OpenCase{"HighestPort", "127.0.0.1", 65535, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(OpenTest, OnlyAServerAddressAndAPortOpenTheEngine) {
  CMediaClient client;
  auto* engine = new FakeEngine;
  EXPECT_EQ(client.OpenWith(engine, kRoom, kDesk, kOwn, GetParam().address, GetParam().port, nullptr, 0),
            GetParam().opens);
  // A rejected address or port never reaches the engine. A good one opens it exactly once.
  EXPECT_EQ(engine->opens, GetParam().opens ? 1 : 0);
  client.Close();
}

TEST(ClientOpen, AnEngineThatCannotBeMadeOrOpenedFailsTheOpen) {
  CMediaClient none;
  // No engine at all fails, and so does an engine whose open returns false. Close after either
  // must be harmless.
  EXPECT_FALSE(none.OpenWith(nullptr, kRoom, kDesk, kOwn, "127.0.0.1", 5000, nullptr, 0));
  none.Close();
  CMediaClient refused;
  auto* engine = new FakeEngine;
  engine->openResult = false;
  EXPECT_FALSE(refused.OpenWith(engine, kRoom, kDesk, kOwn, "127.0.0.1", 5000, nullptr, 0));
  refused.Close();
}

TEST_F(ClientTest, TheLoginResultIsPostedToTheWindowUntilTheClientCloses) {
  client.OnLoginResult(1);
  EXPECT_TRUE(client.IsLoggedIn());
  client.OnLoginResult(0);
  EXPECT_FALSE(client.IsLoggedIn());
  // Each result posts its own code, in order, and the last one decides IsLoggedIn.
  EXPECT_EQ(window.Codes(), (std::vector<WPARAM>{AVN_LOGIN_SUCCESS, AVN_LOGIN_FAILED}));
  client.Close();
  client.OnLoginResult(1);
  // After Close, results are neither posted nor recorded.
  EXPECT_EQ(window.Codes().size(), 2u);
  EXPECT_FALSE(client.IsLoggedIn());
}

TEST_F(ClientTest, ReceivingAskedForBeforeTheLoginStartsWithTheLogin) {
  // Returns 1 and creates a session but connects nobody until the login, which then connects users
  // in the order they were asked for.
  EXPECT_EQ(client.StartRecvAudio(200, &Receiver::Callback, receiver.UserData()), 1);
  EXPECT_EQ(client.StartRecvVideo(201, &Receiver::Callback, receiver.UserData()), 1);
  EXPECT_TRUE(engine->TakeConnects().empty());
  EXPECT_EQ(client.GetSessionCount(), 2u);
  client.OnLoginResult(1);
  EXPECT_EQ(engine->TakeConnects(), (std::vector<uint32_t>{200, 201}));
  // The engine reports one acceptance per login; a repeat changes nothing.
  client.OnLoginResult(1);
  EXPECT_TRUE(engine->TakeConnects().empty());
}

// ---- Sending ------------------------------------------------------------------------------

TEST_F(ClientTest, AudioGoesToThePeersThatAskedAndThroughTheServerWhileItAsks) {
  // kMaxAudioPacket bytes. 1014 minus the 14-byte relay header minus the 'T' gives 999.
  const std::string packet = Random(kMaxAudioPacket, 1);
  // Reaches nobody: the server takes only the send reply after the login, and no peer is linked
  // yet.
  WriteAudio(packet);  // before the login
  client.OnLoginResult(1);
  LinkedAndAsking(200, "P");
  LinkedAndAsking(201, "R");  // asked for video only
  // Medium 1 is audio and 2 is video, as the video and audio flags in the exact-sizes test show.
  Server(SendReq(1, 1));
  EXPECT_EQ(engine->TakeServer(), Strings{SendRep(1, 1)});
  EXPECT_TRUE(client.ServerWantsMyAudio());

  WriteAudio(packet);
  WriteAudio(packet + "x");  // 1000 bytes
  WriteAudio("");
  WriteAudio("a");
  // Only the peer that asked with 'P' gets audio, each packet behind a 'T'. The 1000-byte and
  // empty writes go nowhere.
  EXPECT_EQ(engine->TakePeer(), (std::vector<PeerSend>{{200, "T" + packet}, {200, "Ta"}}));
  const Strings relayed = engine->TakeServer();
  ASSERT_EQ(relayed.size(), 2u);
  EXPECT_EQ(relayed[0].size(), 1014u);
  EXPECT_EQ(relayed[0], RelayOfMine(1, "T" + packet));
  EXPECT_EQ(relayed[1], RelayOfMine(1, "Ta"));

  Server(SendReq(1, 0));
  EXPECT_EQ(engine->TakeServer(), Strings{SendRep(1, 0)});
  // With the server no longer asking, audio still goes to the asking peer but not to the relay.
  WriteAudio("b");
  EXPECT_TRUE(engine->TakeServer().empty());
  EXPECT_EQ(engine->TakePeer(), (std::vector<PeerSend>{{200, "Tb"}}));
}

struct FrameCase {
  const char* name;
  size_t length;
  // Each entry is how many frame bytes the fragment with that index carries.
  std::vector<size_t> fragments;  // data sizes; empty: nothing sent
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FrameTest : public ClientTest, public ::testing::WithParamInterface<FrameCase> {};

INSTANTIATE_TEST_SUITE_P(
    Client, FrameTest,
    ::testing::Values(FrameCase{"Empty", 0, {}}, FrameCase{"OneByte", 1, {1}},
                      FrameCase{"OneFullFragment", 1400, {1400}}, FrameCase{"OneByteMore", 1401, {1400, 1}},
                      FrameCase{"TwoFullFragments", 2800, {1400, 1400}},
                      FrameCase{"TheLongestFrame", 357000, std::vector<size_t>(255, 1400)},
                      FrameCase{"TooLongForAByteCount", 357001, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FrameTest, AFrameIsCutIntoFragmentsForThePeersAndTheRelayAndUsesOneFrameNumber) {
  client.OnLoginResult(1);
  LinkedAndAsking(200, "R");
  LinkedAndAsking(201, "P");
  Server(SendReq(2, 1));
  // Drops the send reply so only fragments remain.
  engine->TakeServer();
  const std::string frame = Random(GetParam().length, 2);
  WriteVideo(frame);
  // The number is used even when nothing is sent, in the empty and too-long cases alike.
  EXPECT_EQ(client.GetNextVideoFrame(), 1);

  std::vector<PeerSend> toPeer;
  Strings toServer;
  const auto count = static_cast<uint8_t>(GetParam().fragments.size());
  for (uint8_t i = 0; i < count; ++i) {
    // Fragment i carries bytes from i*1400. All fragments share frame 0, and peer 201 asked only
    // for audio, so it gets none.
    const std::string payload = Fragment(0, count, i, frame.substr(size_t(i) * 1400, GetParam().fragments[i]));
    toPeer.push_back({200, payload});
    toServer.push_back(RelayOfMine(2, payload));
  }
  EXPECT_EQ(engine->TakePeer(), toPeer);
  EXPECT_EQ(engine->TakeServer(), toServer);
}

TEST_F(ClientTest, EveryFrameWrittenWhileLoggedInUsesANumberAndTheNumbersWrap) {
  WriteVideo("before the login");
  // Before the login a frame uses no number.
  EXPECT_EQ(client.GetNextVideoFrame(), 0);
  client.OnLoginResult(1);
  LinkedAndAsking(200, "R");
  // Each null, empty frame uses a number without sending, so this loop uses 0 to 65534.
  for (int i = 0; i < 65535; ++i) client.WriteVideoData(nullptr, 0);
  EXPECT_TRUE(engine->TakePeer().empty());
  WriteVideo("a");
  WriteVideo("b");
  // A frame that is not sent leaves a gap in the numbers.
  WriteVideo(std::string(357001, 'x'));
  WriteVideo("c");
  // "a" gets 65535 and "b" wraps to 0. The oversized frame uses 1 and sends nothing, so "c" gets
  // 2.
  EXPECT_EQ(engine->TakePeer(), (std::vector<PeerSend>{
                                    {200, Fragment(65535, 1, 0, "a")},
                                    {200, Fragment(0, 1, 0, "b")},
                                    {200, Fragment(2, 1, 0, "c")},
                                }));
}

// ---- What the server says ---------------------------------------------------------------

TEST_F(ClientTest, EverySendRequestIsAnsweredAndOnlyExactSizesCount) {
  client.OnLoginResult(1);
  Server(SendReq(2, 1));
  // Medium 3 is answered but sets neither flag.
  Server(SendReq(3, 1));  // no medium of ours, still answered
  Server(SendReq(2, 1) + "x");
  Server(SendReq(1, 1).substr(0, 14));
  EXPECT_EQ(engine->TakeServer(), (Strings{SendRep(2, 1), SendRep(3, 1)}));
  EXPECT_TRUE(client.ServerWantsMyVideo());
  EXPECT_FALSE(client.ServerWantsMyAudio());
  Server(SendReq(2, 0));
  EXPECT_EQ(engine->TakeServer(), (Strings{SendRep(2, 0)}));
  EXPECT_FALSE(client.ServerWantsMyVideo());
}

TEST_F(ClientTest, RelayedMediaAndReceiveRepliesReachTheSessionOfTheirUser) {
  client.OnLoginResult(1);
  client.StartRecvAudio(200, &Receiver::Callback, receiver.UserData());
  // A link result of 0 sends the session through the server and starts the server-request timer.
  client.OnConnectUser(200, 0);  // no link to be had: through the server
  ASSERT_NE(ServerRequestTimer(200), 0u);
  Server(RecvRep(200, 1, 1).substr(0, 19));
  Server(RecvRep(201, 1, 1));
  Server(RecvRep(200, 2, 1));
  // A short reply, another user's reply, or a reply for another medium leaves the timer running.
  EXPECT_NE(ServerRequestTimer(200), 0u);
  Server(RecvRep(200, 1, 1));
  EXPECT_EQ(ServerRequestTimer(200), 0u);

  Server(Relayed(200, 1, "Tvoice"));
  Server(Relayed(201, 1, "Tother"));
  // Audio loses its 'T' before delivery. Another user's relay and an empty payload deliver
  // nothing.
  Server(Relayed(200, 1, ""));
  const auto d = receiver.Deliveries();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].user, 200u);
  EXPECT_EQ(d[0].bytes, "voice");
}

// ---- Sessions ------------------------------------------------------------------------------

TEST_F(ClientTest, ASessionGoesWhenNothingIsWantedAndItsLinkIsDown) {
  client.OnLoginResult(1);
  client.StartRecvAudio(200, &Receiver::Callback, receiver.UserData());
  client.StartRecvVideo(200, &Receiver::Callback, receiver.UserData());
  client.StopRecvAudio(200);
  // A session stays while either medium is still wanted.
  EXPECT_EQ(client.GetSessionCount(), 1u);
  client.StopRecvVideo(200);
  EXPECT_EQ(client.GetSessionCount(), 0u);

  // A peer that linked to us has a session while its link is up.
  LinkedAndAsking(300, "");
  EXPECT_EQ(client.GetSessionCount(), 1u);
  client.StartRecvAudio(300, &Receiver::Callback, receiver.UserData());
  client.StopRecvAudio(300);
  // Wanting nothing is not enough while the link is up. The session goes only once the link goes
  // down.
  EXPECT_EQ(client.GetSessionCount(), 1u);
  engine->SetConnected(300, false);
  client.OnConnectUser(300, 0);
  EXPECT_EQ(client.GetSessionCount(), 0u);

  // Users without a session are ignored.
  client.OnConnectUser(301, 0);
  client.StopRecvVideo(302);
  FromPeer(303, "Tx");
  EXPECT_EQ(client.GetSessionCount(), 0u);
  // Ignored events create no session and drop no link.
  EXPECT_TRUE(engine->TakeDisconnects().empty());
  // The pool gave the same object each time.
  EXPECT_EQ(client.GetSessionPoolTotal(), 1u);
}

// Fragments 0, 2, 1 arrive out of order and are joined into 1400+1400+200 = 3000 bytes, then
// delivered once.
TEST_F(ClientTest, ACallbackThatStopsItsOwnMediumEndsItsSessionAfterTheDelivery) {
  client.OnLoginResult(1);
  client.StartRecvAudio(200, &Receiver::Callback, receiver.UserData());
  client.StartRecvVideo(200, &Receiver::Callback, receiver.UserData());
  receiver.onDelivery = [&] {
    client.StopRecvAudio(200);
    client.StopRecvVideo(200);
  };
  const std::string frame = Random(3000, 3);
  Server(Relayed(200, 2, Fragment(0, 3, 0, frame.substr(0, 1400))));
  Server(Relayed(200, 2, Fragment(0, 3, 2, frame.substr(2800))));
  Server(Relayed(200, 2, Fragment(0, 3, 1, frame.substr(1400, 1400))));
  // Both stops happen inside the callback; the session ends once the delivery returns.
  EXPECT_EQ(client.GetSessionCount(), 0u);
  // With no session left, the late audio is dropped.
  Server(Relayed(200, 1, "Tlate"));
  const auto d = receiver.Deliveries();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].bytes, frame);
}

// The frame a callback is given stays whole for the whole call, also after
// the callback stopped its own medium: its session goes only once the
// delivery is over.
TEST_F(ClientTest, AFrameStaysValidWhileItsCallbackStopsItsOwnMedium) {
  struct StopsFirst {
    CMediaClient* client;
    std::string got;
    static void CALLBACK Callback(DWORD user, const BYTE* data, int length, void* userData) {
      auto* self = static_cast<StopsFirst*>(userData);
      // Stops before reading, so the buffer must outlive the stop.
      self->client->StopRecvVideo(user);
      self->got.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
  } receiver{&client, {}};
  client.OnLoginResult(1);
  client.StartRecvVideo(200, &StopsFirst::Callback, &receiver);
  const std::string frame = Random(3000, 4);
  // The third substr asks for 1400 bytes but gets the remaining 200.
  for (uint8_t i = 0; i < 3; ++i) Server(Relayed(200, 2, Fragment(0, 3, i, frame.substr(size_t(i) * 1400, 1400))));
  EXPECT_EQ(receiver.got, frame);
  EXPECT_EQ(client.GetSessionCount(), 0u);
}

TEST_F(ClientTest, CloseDropsEveryUpLinkAndClosesTheEngineAndThenHearsNothing) {
  client.OnLoginResult(1);
  LinkedAndAsking(200, "P");
  LinkedAndAsking(201, "");
  client.StartRecvAudio(202, &Receiver::Callback, receiver.UserData());
  std::vector<uint32_t> dropped;
  bool closed = false;
  // Captures the disconnects at the moment the engine closes, to prove they come first.
  engine->onClose = [&] {
    dropped = engine->TakeDisconnects();
    closed = true;
  };
  client.Close();
  EXPECT_TRUE(closed);
  // 202 never had a link, so only the two up links are dropped.
  EXPECT_EQ(dropped, (std::vector<uint32_t>{200, 201}));
  EXPECT_EQ(client.GetSessionCount(), 0u);
  EXPECT_EQ(client.GetSessionPoolTotal(), 0u);
  EXPECT_FALSE(client.IsLoggedIn());
  client.OnConnectUser(203, 1);
  FromPeer(203, "Tx");
  // After Close, link events and peer data create no session and deliver nothing.
  EXPECT_EQ(client.GetSessionCount(), 0u);
  EXPECT_EQ(receiver.Count(), 0u);
}

}  // namespace

// One media session against a recording engine and timers fired by hand:
// the requests to the peer and to the server per medium, their repeats and
// answers, the switch between link and server, and the delivery of audio
// packets and reassembled video frames.

#include "media_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client_fakes.h"
#include "testing/wait.h"

using client_test::Delivery;
using client_test::FakeEngine;
using client_test::FakeTimers;
using client_test::Receiver;
using client_test::Str;
using hall::testing::IsThreadAsleep;
using hall::testing::LeBytes;
using hall::testing::WaitUntil;

namespace {

constexpr uint32_t kRoom = 7, kDesk = 3, kOwn = 100, kRemote = 200;
using T = CMediaSession::Timer;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { session.Init(kRoom, kDesk, kOwn, kRemote, &timers, &engine, &lock); }
  void TearDown() override { session.Reset(); }

  // The payload as given to SendToPeer, or the datagram given to SendToServer.
  static std::string Control(uint8_t type, uint8_t recv) { return LeBytes().u8(type).u8(recv).u8(0).u8(0); }
  static std::string RecvReq(uint8_t media, uint8_t recv) {
    return LeBytes().u8(1).u32(kRoom).u32(kDesk).u32(kOwn).u32(kRemote).u8(media).u8(recv);
  }
  static std::vector<FakeEngine::PeerSend> ToPeer(std::vector<std::string> payloads) {
    std::vector<FakeEngine::PeerSend> v;
    for (auto& p : payloads) v.push_back({kRemote, p});
    return v;
  }
  void Payload(const std::string& p) { session.OnPayload(client_test::Bytes(p), static_cast<unsigned>(p.size())); }
  const CMediaSession::MediumView& ViewOf(Media media) {
    view = session.GetView();
    return media == Media::Audio ? view.audio : view.video;
  }
  unsigned TimerOf(Media media, T t) { return ViewOf(media).timers[static_cast<int>(t)]; }
  void Receive(Media media) { session.SetReceiver(media, &Receiver::Callback, receiver.UserData()); }

  FakeEngine engine;
  FakeTimers timers;
  CCritSection lock;
  CMediaSession session;
  Receiver receiver;
  CMediaSession::View view;
};

// ---- Requests, per medium ---------------------------------------------------------

struct MediumCase {
  const char* name;
  Media media;
  uint8_t request, reply, mediaByte;
};

void PrintTo(const MediumCase& c, std::ostream* os) { *os << c.name; }

class MediumTest : public SessionTest, public ::testing::WithParamInterface<MediumCase> {
 protected:
  Media M() const { return GetParam().media; }
  std::string Req(uint8_t recv) const { return Control(GetParam().request, recv); }
  std::string Rep(uint8_t recv) const { return Control(GetParam().reply, recv); }
  std::string Server(uint8_t recv) const { return RecvReq(GetParam().mediaByte, recv); }
  // Starts the medium with the link up; its first request is taken.
  void StartLinked() {
    engine.SetConnected(kRemote, true);
    Receive(M());
    session.Start(M());
    ASSERT_EQ(engine.TakePeer(), ToPeer({Req(1)}));
  }
};

INSTANTIATE_TEST_SUITE_P(Media, MediumTest,
                         ::testing::Values(MediumCase{"Audio", Media::Audio, 'P', 'Q', 1},
                                           MediumCase{"Video", Media::Video, 'R', 'S', 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(MediumTest, AStartWithoutALinkAsksForOneAndSendsNothingUntilItsStateIsKnown) {
  Receive(M());
  session.Start(M());
  EXPECT_EQ(engine.TakeConnects(), std::vector<uint32_t>{kRemote});
  EXPECT_TRUE(engine.TakePeer().empty());
  EXPECT_TRUE(engine.TakeServer().empty());
  EXPECT_EQ(timers.Live(), 0u);
  EXPECT_TRUE(ViewOf(M()).want);
}

TEST_P(MediumTest, ALostLinkAsksTheServerAtOnceAndEvery2000MsUntilAnswered) {
  Receive(M());
  session.Start(M());
  session.OnLinkState(false);
  EXPECT_EQ(engine.TakeServer(), std::vector<std::string>{Server(1)});
  const unsigned id = TimerOf(M(), T::ServerRequest);
  ASSERT_NE(id, 0u);
  timers.Fire(id);
  timers.Fire(id);
  EXPECT_EQ(engine.TakeServer(), (std::vector<std::string>{Server(1), Server(1)}));
  // An answer to the stop leaves the request running; the request's answer ends it.
  session.OnServerRecvRep(M(), 0);
  EXPECT_TRUE(timers.IsLive(id));
  session.OnServerRecvRep(M(), 1);
  EXPECT_FALSE(timers.IsLive(id));
  EXPECT_EQ(TimerOf(M(), T::ServerRequest), 0u);
  EXPECT_TRUE(ViewOf(M()).serverActive);

  // Stopping asks the server to stop until that is answered.
  session.Stop(M());
  EXPECT_EQ(engine.TakeServer(), std::vector<std::string>{Server(0)});
  const unsigned stop = TimerOf(M(), T::ServerStop);
  timers.Fire(stop);
  EXPECT_EQ(engine.TakeServer(), std::vector<std::string>{Server(0)});
  session.OnServerRecvRep(M(), 0);
  EXPECT_EQ(timers.Live(), 0u);
  EXPECT_TRUE(session.IsIdle());
}

TEST_P(MediumTest, OverTheLinkTheRequestRepeatsUntilTheReplyAndSoDoesTheStop) {
  StartLinked();
  const unsigned id = TimerOf(M(), T::P2pRequest);
  timers.Fire(id);
  EXPECT_EQ(engine.TakePeer(), ToPeer({Req(1)}));
  // A reply to a stop does not end the request.
  Payload(Rep(0));
  EXPECT_TRUE(timers.IsLive(id));
  Payload(Rep(1));
  EXPECT_FALSE(timers.IsLive(id));
  EXPECT_TRUE(ViewOf(M()).p2pActive);
  EXPECT_TRUE(engine.TakeServer().empty());

  session.Stop(M());
  EXPECT_EQ(engine.TakePeer(), ToPeer({Req(0)}));
  const unsigned stop = TimerOf(M(), T::P2pStop);
  timers.Fire(stop);
  EXPECT_EQ(engine.TakePeer(), ToPeer({Req(0)}));
  Payload(Rep(0));
  EXPECT_FALSE(timers.IsLive(stop));
  EXPECT_EQ(TimerOf(M(), T::P2pStop), 0u);
}

TEST_P(MediumTest, APeersRequestIsAnsweredWithItsOwnByteAlsoWhenNothingIsWanted) {
  engine.SetConnected(kRemote, true);
  Payload(Req(1));
  EXPECT_TRUE(ViewOf(M()).peerWants);
  Payload(Req(0));
  EXPECT_FALSE(ViewOf(M()).peerWants);
  EXPECT_EQ(engine.TakePeer(), ToPeer({Rep(1), Rep(0)}));
  // Wrong sizes are ignored.
  Payload(Req(1) + "x");
  Payload(Req(1).substr(0, 3));
  EXPECT_TRUE(engine.TakePeer().empty());
  EXPECT_FALSE(ViewOf(M()).peerWants);
}

TEST_P(MediumTest, ARestartBeforeTheStopWasAnsweredEndsTheStopSoALaterStopStartsAnew) {
  StartLinked();
  Payload(Rep(1));
  session.Stop(M());
  const unsigned stop = TimerOf(M(), T::P2pStop);
  ASSERT_NE(stop, 0u);
  session.Start(M());
  EXPECT_FALSE(timers.IsLive(stop));
  EXPECT_EQ(TimerOf(M(), T::P2pStop), 0u);
  session.Stop(M());
  const unsigned again = TimerOf(M(), T::P2pStop);
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, stop);
  EXPECT_EQ(engine.TakePeer(), ToPeer({Req(0), Req(1), Req(0)}));
}

TEST_P(MediumTest, ALinkThatComesUpMovesTheRequestFromTheServerToThePeer) {
  Receive(M());
  session.Start(M());
  session.OnLinkState(false);
  engine.TakeServer();
  engine.SetConnected(kRemote, true);
  session.OnLinkState(true);
  EXPECT_EQ(engine.TakeServer(), std::vector<std::string>{Server(0)});
  EXPECT_EQ(engine.TakePeer(), ToPeer({Req(1)}));
  EXPECT_FALSE(ViewOf(M()).serverActive);
  EXPECT_EQ(TimerOf(M(), T::ServerRequest), 0u);
  session.OnServerRecvRep(M(), 0);
  EXPECT_EQ(TimerOf(M(), T::ServerStop), 0u);

  // Losing it again forgets what the peer asked for and returns to the server.
  Payload(Req(1));
  session.OnLinkState(false);
  EXPECT_FALSE(ViewOf(M()).peerWants);
  EXPECT_FALSE(ViewOf(M()).p2pActive);
  EXPECT_EQ(TimerOf(M(), T::P2pRequest), 0u);
  EXPECT_EQ(engine.TakeServer(), std::vector<std::string>{Server(1)});
}

TEST_P(MediumTest, ATimerThatOutlivesItsConditionEndsWithoutSending) {
  StartLinked();
  const unsigned id = TimerOf(M(), T::P2pRequest);
  // Starting the other medium finds the link gone.
  engine.SetConnected(kRemote, false);
  const Media other = M() == Media::Audio ? Media::Video : Media::Audio;
  Receive(other);
  session.Start(other);
  EXPECT_TRUE(timers.Fire(id));
  EXPECT_FALSE(timers.IsLive(id));
  EXPECT_EQ(TimerOf(M(), T::P2pRequest), 0u);
  // Ids that are not the session's end at once.
  EXPECT_EQ(session.OnTimer(0), 1);
  EXPECT_EQ(session.OnTimer(987654), 1);
  EXPECT_TRUE(engine.TakePeer().empty());
  EXPECT_TRUE(engine.TakeServer().empty());
}

// ---- The client's lock ------------------------------------------------------------------

// A timer call from the timer thread waits for the client's lock: what the
// holder does meanwhile (here a stop, which kills the timer) comes first,
// and the call then finds the timer no longer its own and sends nothing.
TEST_F(SessionTest, ATimerCallWaitsWhileTheClientsLockIsHeld) {
  Receive(Media::Audio);
  session.StartAudio();
  session.OnLinkState(false);
  ASSERT_EQ(engine.TakeServer(), std::vector<std::string>{RecvReq(1, 1)});
  const unsigned id = TimerOf(Media::Audio, T::ServerRequest);
  ASSERT_NE(id, 0u);

  lock.Enter();
  std::atomic<pid_t> tid{0};
  std::atomic<int> result{-1};
  std::thread timerThread([&] {
    tid = gettid();
    result = session.OnTimer(id);
  });
  // The call is under way: it has either run through or sleeps on the lock.
  EXPECT_TRUE(WaitUntil([&] { return result != -1 || (tid != 0 && IsThreadAsleep(tid)); }));
  session.StopAudio();
  lock.Leave();
  timerThread.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(engine.TakeServer(), std::vector<std::string>{RecvReq(1, 0)});
}

// ---- Timers and engine refusing ---------------------------------------------------------

TEST_F(SessionTest, WithoutATimerNoFirstRequestGoesOutAndNothingBreaks) {
  timers.failing = true;
  engine.SetConnected(kRemote, true);
  Receive(Media::Audio);
  session.StartAudio();
  EXPECT_TRUE(engine.TakePeer().empty());
  EXPECT_EQ(TimerOf(Media::Audio, T::P2pRequest), 0u);
  session.StopAudio();
  EXPECT_TRUE(engine.TakePeer().empty());
}

TEST_F(SessionTest, ACallForIdZeroRunsNoTimerAlsoWhenNoTimerHoldsAnId) {
  engine.SetConnected(kRemote, true);
  Receive(Media::Audio);
  Receive(Media::Video);
  session.StartAudio();
  session.StartVideo();
  Payload(Control('Q', 1));
  Payload(Control('S', 1));
  engine.TakePeer();
  // Both requests answered: every timer id is 0, and both media are wanted
  // over the link.
  ASSERT_EQ(timers.Live(), 0u);
  EXPECT_EQ(session.OnTimer(0), 1);
  EXPECT_TRUE(engine.TakePeer().empty());
  EXPECT_TRUE(engine.TakeServer().empty());
}

TEST_F(SessionTest, ALinkToTheOwnUserIsRefusedAndTheWishStaysWithNothingSent) {
  engine.ownUser = kRemote;
  Receive(Media::Video);
  session.StartVideo();
  EXPECT_EQ(engine.TakeConnects(), std::vector<uint32_t>{kRemote});
  EXPECT_TRUE(ViewOf(Media::Video).want);
  EXPECT_TRUE(engine.TakeServer().empty());
  EXPECT_EQ(timers.Live(), 0u);
}

TEST_F(SessionTest, ResetKillsEveryTimerDropsAnUpLinkAndFreesTheFrameBuffer) {
  engine.SetConnected(kRemote, true);
  Receive(Media::Audio);
  Receive(Media::Video);
  session.StartAudio();
  session.StartVideo();
  session.OnLinkState(true);
  Payload(LeBytes().u8('U').u16(5).u8(2).u8(0).raw(std::string(1400, 'v')));
  EXPECT_GT(session.GetFrameBufferCapacity(), 0u);
  ASSERT_GT(timers.Live(), 0u);
  session.Reset();
  EXPECT_EQ(timers.Live(), 0u);
  EXPECT_EQ(engine.TakeDisconnects(), std::vector<uint32_t>{kRemote});
  EXPECT_EQ(session.GetFrameBufferCapacity(), 0u);
  EXPECT_TRUE(session.IsIdle());
  session.Init(kRoom, kDesk, kOwn, kRemote, &timers, &engine, &lock);
}

// ---- Audio --------------------------------------------------------------------------------

TEST_F(SessionTest, AudioPacketsReachTheCallbackOnlyWhileWanted) {
  Payload("Tearly");
  Receive(Media::Audio);
  Payload("Tone");
  Payload("T");  // no packet
  Payload("Rtwo");
  session.StopAudio();
  Payload("Tlate");
  const auto d = receiver.Deliveries();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].user, kRemote);
  EXPECT_EQ(d[0].bytes, "one");
  EXPECT_EQ(d[0].userData, receiver.UserData());
}

// ---- Video reassembly ------------------------------------------------------------------------

// One fragment as sent: frame number, count, index and data size; its
// bytes are taken from the frame's own contents.
struct Frag {
  uint16_t frame;
  uint8_t count;
  uint8_t index;
  size_t size = kMaxVideoFragment;
};

struct ReassemblyCase {
  const char* name;
  std::vector<Frag> fragments;
  std::vector<uint16_t> delivered;  // frames, in order
};

// Frame contents: random bytes seeded by the frame number, so a shorter
// length gives the start of a longer one.
std::string FrameBytes(uint16_t frame, size_t length) {
  std::mt19937 random(frame + 1);
  std::string s(length, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

std::string FragmentPayload(const Frag& f) {
  const std::string frame = FrameBytes(f.frame, (size_t(f.index) + 2) * kMaxVideoFragment);
  const std::string data = frame.substr(size_t(f.index) * kMaxVideoFragment, f.size);
  return LeBytes().u8('U').u16(f.frame).u8(f.count).u8(f.index).raw(data);
}

// What a complete frame holds: every fragment but the last full.
std::string ExpectedFrame(const std::vector<Frag>& fragments, uint16_t frame) {
  size_t count = 0, last = 0;
  for (const Frag& f : fragments) {
    if (f.frame == frame && f.index + 1 == f.count) {
      count = f.count;
      last = f.size;
    }
  }
  return FrameBytes(frame, count * kMaxVideoFragment).substr(0, (count - 1) * kMaxVideoFragment + last);
}

void PrintTo(const ReassemblyCase& c, std::ostream* os) { *os << c.name; }

class ReassemblyTest : public SessionTest, public ::testing::WithParamInterface<ReassemblyCase> {};

const ReassemblyCase kReassembly[] = {
    {"OutOfOrder", {{4, 3, 2, 77}, {4, 3, 0}, {4, 3, 1}}, {4}},
    {"OneByteFrame", {{9, 1, 0, 1}}, {9}},
    {"DuplicateInsideTheFrame", {{4, 3, 0}, {4, 3, 0}, {4, 3, 2, 5}, {4, 3, 2, 5}, {4, 3, 1}}, {4}},
    {"DuplicateOfADeliveredFrame", {{4, 1, 0, 30}, {4, 1, 0, 30}, {5, 1, 0, 30}, {4, 1, 0, 30}}, {4, 5}},
    {"LostFragmentLosesOnlyItsFrame", {{4, 3, 0}, {4, 3, 2, 9}, {5, 2, 0}, {5, 2, 1, 12}}, {5}},
    {"NewerFrameDropsTheIncompleteOne", {{4, 3, 0}, {5, 2, 1, 3}, {4, 3, 1}, {4, 3, 2, 8}, {5, 2, 0}}, {5}},
    {"LateFragmentOfAnOlderFrameLeavesTheNewerOne", {{5, 2, 0}, {3, 2, 1, 8}, {5, 2, 1, 40}}, {5}},
    {"ReorderedAndDuplicatedAcrossFrames",
     {{10, 3, 1}, {10, 3, 0}, {10, 3, 1}, {10, 3, 2, 100}, {11, 2, 1, 5}, {10, 3, 2, 100}, {11, 2, 0}, {11, 2, 1, 5}},
     {10, 11}},
    {"ShortFragmentBeforeTheLastIsDropped", {{4, 2, 0, 1399}, {4, 2, 1, 10}, {5, 1, 0, 10}}, {5}},
    {"CountThatChangesInsideAFrameIsDropped", {{4, 2, 0}, {4, 3, 2, 10}, {4, 2, 1, 10}}, {4}},
    {"BadCountsIndicesAndSizes", {{4, 0, 0, 10}, {4, 2, 2, 10}, {4, 1, 0, 1401}, {4, 1, 0, 1400}}, {4}},
    // A full fragment whose index equals the count would land past the
    // frame and stand in for the one that is missing.
    {"IndexEqualToTheCountInsideAFrame", {{4, 2, 0}, {4, 2, 2}, {4, 2, 1, 10}}, {4}},
    {"IndexEqualToACountOfOne", {{4, 1, 1}, {5, 1, 0, 10}}, {5}},
    {"FrameNumbersWrap", {{65535, 2, 0}, {65535, 2, 1, 2}, {0, 1, 0, 3}, {1, 1, 0, 4}}, {65535, 0, 1}},
    {"TheLargestFrame",
     [] {
       std::vector<Frag> v;
       for (int i = 254; i >= 0; --i) v.push_back({7, 255, static_cast<uint8_t>(i), i == 254 ? 1000u : 1400u});
       return v;
     }(),
     {7}},
    {"ASmallFrameAfterABigOneReusesTheBuffer", {{1, 4, 0}, {1, 4, 1}, {1, 4, 2}, {1, 4, 3, 1}, {2, 1, 0, 1}}, {1, 2}},
};

INSTANTIATE_TEST_SUITE_P(Video, ReassemblyTest, ::testing::ValuesIn(kReassembly),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReassemblyTest, FramesAreDeliveredWholeOnceAndInIndexOrder) {
  Receive(Media::Video);
  for (const Frag& f : GetParam().fragments) Payload(FragmentPayload(f));
  const auto d = receiver.Deliveries();
  ASSERT_EQ(d.size(), GetParam().delivered.size());
  for (size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(d[i].bytes, ExpectedFrame(GetParam().fragments, GetParam().delivered[i])) << "frame " << i;
    EXPECT_EQ(d[i].user, kRemote);
    EXPECT_EQ(d[i].userData, receiver.UserData());
  }
}

TEST_F(SessionTest, VideoFragmentsAreDroppedWhileVideoIsNotWantedAndAStopForgetsAPartialFrame) {
  Payload(FragmentPayload({4, 1, 0, 10}));
  Receive(Media::Video);
  Payload(FragmentPayload({5, 2, 0}));
  session.StopVideo();
  Receive(Media::Video);
  Payload(FragmentPayload({5, 2, 1, 10}));
  Payload(FragmentPayload({6, 1, 0, 10}));
  const auto d = receiver.Deliveries();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].bytes, FrameBytes(6, 1400).substr(0, 10));
}

}  // namespace

// Two clients through the eight exports against the test media server on
// loopback, on the manual clock: the login message, audio packets and video
// frames over a direct peer link and over the server's relay, stopping, and
// closing while the media flow.

#include "Linkora.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_harness.h"
#include "media_client.h"
#include "notify_window.h"
#include "standin/win32.h"
#include "standin/winsock.h"
#include "testing/le_bytes.h"
#include "testing/media_server.h"
#include "testing/wait.h"

using client_test::NotifyWindow;
using hall::testing::LeBytes;
using hall::testing::MediaServer;
using hall::testing::WaitUntil;

namespace {

constexpr uint32_t kRoom = 7, kDesk = 3;
constexpr size_t kAudioPackets = 200, kVideoFrames = 50;
constexpr size_t kLargestFrame = 60 * 1024;
// Datagrams let in flight towards one receiver: fewer than a socket's
// receive buffer holds unread, so a receiver that falls behind loses
// nothing, and more than the largest frame needs.
constexpr size_t kWindow = 48;

size_t Fragments(size_t frameLength) { return (frameLength + kMaxVideoFragment - 1) / kMaxVideoFragment; }

enum class Kind { Audio, Video };

// What one client receives of one medium from one user. Each medium has its
// own callback and the inbox is its user data, so a delivery through the
// wrong registration, for the wrong user or after the client closed counts
// as a fault.
class Inbox {
 public:
  Inbox(Kind kind, uint32_t from) : m_kind(kind), m_from(from) {}

  static void CALLBACK OnAudio(DWORD user, const BYTE* data, int length, void* userData) {
    static_cast<Inbox*>(userData)->Add(Kind::Audio, user, data, length);
  }
  static void CALLBACK OnVideo(DWORD user, const BYTE* data, int length, void* userData) {
    static_cast<Inbox*>(userData)->Add(Kind::Video, user, data, length);
  }
  Linkora_RecvCallback Callback() const { return m_kind == Kind::Audio ? &OnAudio : &OnVideo; }
  void* UserData() { return this; }

  // Right after the client closed: a callback still running then counts
  // as a fault too.
  void MarkClosed() {
    m_closed = true;
    if (m_running.load() != 0) ++m_faults;
  }
  bool IsClosed() const { return m_closed; }
  std::vector<std::string> Items() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_items;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_items.size();
  }
  // The datagrams that carried what came.
  size_t Datagrams() { return m_datagrams.load(); }
  int Faults() { return m_faults.load(); }

 private:
  void Add(Kind kind, DWORD user, const BYTE* data, int length) {
    ++m_running;
    if (m_closed || kind != m_kind || user != m_from || length <= 0) ++m_faults;
    if (length > 0) {
      std::lock_guard<std::mutex> g(m_lock);
      m_items.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
      m_datagrams += kind == Kind::Audio ? 1 : Fragments(static_cast<size_t>(length));
    }
    --m_running;
  }

  const Kind m_kind;
  const uint32_t m_from;
  std::atomic<bool> m_closed{false};
  std::atomic<int> m_faults{0};
  std::atomic<int> m_running{0};  // callbacks inside Add now
  std::atomic<size_t> m_datagrams{0};
  std::mutex m_lock;
  std::vector<std::string> m_items;
};

// One client, opened through the exports for `user`, that receives from
// `peer`. Writes and Close hold one lock, as the controller holds its
// handle lock around every call, so a writer on another thread stops once
// the client is closed.
class Client {
 public:
  Client(uint32_t userId, uint32_t peerId, uint16_t serverPort)
      : user(userId), peer(peerId), audio(Kind::Audio, peerId), video(Kind::Video, peerId) {
    m_handle = Linkora_Open(kRoom, kDesk, user, "127.0.0.1", serverPort, window.hwnd(), NotifyWindow::kMessage);
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Linkora_Handle handle() const { return m_handle; }
  // The login result came to the window; true when it was an acceptance.
  bool LoggedIn() {
    if (!WaitUntil([&] { return !window.Codes().empty(); })) return false;
    return window.Codes() == std::vector<WPARAM>{AVN_LOGIN_SUCCESS};
  }
  void ReceiveBoth() {
    EXPECT_EQ(Linkora_StartRecvAudio(m_handle, peer, audio.Callback(), audio.UserData()), 1);
    EXPECT_EQ(Linkora_StartRecvVideo(m_handle, peer, video.Callback(), video.UserData()), 1);
  }
  bool WriteAudio(const std::string& p) {
    std::lock_guard<std::mutex> g(m_writeLock);
    if (!m_handle) return false;
    Linkora_WriteAudioData(m_handle, reinterpret_cast<const BYTE*>(p.data()), static_cast<unsigned>(p.size()));
    return true;
  }
  bool WriteVideo(const std::string& f) {
    std::lock_guard<std::mutex> g(m_writeLock);
    if (!m_handle) return false;
    Linkora_WriteVideoData(m_handle, reinterpret_cast<const BYTE*>(f.data()), static_cast<unsigned>(f.size()));
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> g(m_writeLock);
    Linkora_Close(m_handle);
    m_handle = nullptr;
    audio.MarkClosed();
    video.MarkClosed();
  }
  size_t Datagrams() { return audio.Datagrams() + video.Datagrams(); }

  // A look inside, for waiting on what the peers and the server asked for.
  CMediaClient& Inner() { return *reinterpret_cast<CMediaClient*>(m_handle); }
  bool PeerWantsMy(Kind kind) {
    auto view = Inner().GetSessionView(peer);
    return view && (kind == Kind::Audio ? view->audio.peerWants : view->video.peerWants);
  }
  bool ServerWantsMy(Kind kind) {
    return kind == Kind::Audio ? Inner().ServerWantsMyAudio() : Inner().ServerWantsMyVideo();
  }
  CNetEngine* Engine() { return static_cast<CNetEngine*>(Inner().GetEngine()); }

  const uint32_t user, peer;
  NotifyWindow window;
  Inbox audio, video;

 private:
  std::mutex m_writeLock;
  Linkora_Handle m_handle = nullptr;
};

// 200 audio packets of 1 to 999 bytes and 50 frames of 1 byte to 60 KB,
// random contents.
struct Traffic {
  std::vector<std::string> audio, video;

  static Traffic Make(unsigned seed) {
    std::mt19937 random(seed);
    auto bytes = [&](size_t n) {
      std::string s(n, '\0');
      for (char& c : s) c = static_cast<char>(random());
      return s;
    };
    Traffic t;
    for (size_t i = 0; i < kAudioPackets; ++i) t.audio.push_back(bytes(1 + random() % kMaxAudioPacket));
    for (size_t i = 0; i < kVideoFrames; ++i) t.video.push_back(bytes(1 + random() % kLargestFrame));
    t.video[0].resize(kLargestFrame, 'v');
    return t;
  }
};

// Writes the traffic from one client to another, a frame after every four
// audio packets, keeping at most kWindow datagrams in flight (a larger
// frame goes alone). With `until` it goes round again until that is set or
// `from` is closed, and waits for nothing once `to` is closed. False when
// the receiver stops taking datagrams in.
bool Send(Client& from, Client& to, const Traffic& t, const std::atomic<bool>* until = nullptr) {
  const size_t base = to.Datagrams();
  const size_t items = t.audio.size() + t.video.size();
  size_t sent = 0;
  auto inFlight = [&] { return sent - (to.Datagrams() - base); };
  for (size_t i = 0; until ? !*until : i < items; ++i) {
    const size_t n = i % items;
    const bool frame = n % 5 == 4;
    const std::string& item = frame ? t.video[n / 5] : t.audio[n - (n + 1) / 5];
    const size_t d = frame ? Fragments(item.size()) : 1;
    auto ready = [&] {
      return (until && (*until || to.audio.IsClosed())) || inFlight() == 0 || inFlight() + d <= kWindow;
    };
    if (!WaitUntil(ready)) return false;
    if (!(frame ? from.WriteVideo(item) : from.WriteAudio(item))) return true;
    sent += d;
  }
  return until || WaitUntil([&] { return inFlight() == 0; });
}

// What came equals what was sent, item by item.
void ExpectSame(const std::vector<std::string>& got, const std::vector<std::string>& sent, const char* what) {
  EXPECT_EQ(got.size(), sent.size()) << what;
  for (size_t i = 0; i < std::min(got.size(), sent.size()); ++i) {
    if (got[i] != sent[i]) {
      ADD_FAILURE() << what << " " << i << " differs: " << got[i].size() << " bytes, " << sent[i].size() << " sent";
      return;
    }
  }
}

class LinkoraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock stands still unless a test steps it, so only what goes out
    // at once goes out: no repeats, no time-outs.
    standin::win32::SetManualTime(100000);
    m_sockets = standin::winsock::OpenSocketCount();
  }
  void TearDown() override {
    EXPECT_EQ(standin::winsock::OpenSocketCount(), m_sockets) << "sockets left open";
    for (const auto& v : server.Violations()) ADD_FAILURE() << "protocol violation: " << v;
    standin::win32::ResetKernel();
  }

  // Both clients logged in and receiving each other's audio and video.
  void Pair(Client& a, Client& b) {
    ASSERT_NE(a.handle(), nullptr);
    ASSERT_NE(b.handle(), nullptr);
    ASSERT_TRUE(a.LoggedIn());
    ASSERT_TRUE(b.LoggedIn());
    a.ReceiveBoth();
    b.ReceiveBoth();
  }
  // Each has heard the other ask for both media, by `asked`.
  static bool BothAsked(Client& a, Client& b, bool (Client::*asked)(Kind)) {
    return WaitUntil([&] {
      return (a.*asked)(Kind::Audio) && (a.*asked)(Kind::Video) && (b.*asked)(Kind::Audio) &&
             (b.*asked)(Kind::Video);
    });
  }

  // 200 packets and 50 frames each way, at the same time or one way after
  // the other; everything arrives intact, in order, once.
  void Exchange(Client& a, Client& b, bool together) {
    const Traffic ab = Traffic::Make(1), ba = Traffic::Make(2);
    bool sentAB = false, sentBA = false;
    if (together) {
      std::thread other([&] { sentBA = Send(b, a, ba); });
      sentAB = Send(a, b, ab);
      other.join();
    } else {
      sentAB = Send(a, b, ab);
      sentBA = Send(b, a, ba);
    }
    EXPECT_TRUE(sentAB);
    EXPECT_TRUE(sentBA);
    ExpectSame(b.audio.Items(), ab.audio, "audio packet");
    ExpectSame(b.video.Items(), ab.video, "video frame");
    ExpectSame(a.audio.Items(), ba.audio, "audio packet");
    ExpectSame(a.video.Items(), ba.video, "video frame");
    for (Inbox* in : {&a.audio, &a.video, &b.audio, &b.video}) EXPECT_EQ(in->Faults(), 0);
  }

  // b stops a's audio, then its video. `heard` tells when a knows; from
  // then on nothing of that medium reaches b, while the other still does.
  void StopAtB(Client& a, Client& b, bool (Client::*heard)(Kind)) {
    Linkora_StopRecvAudio(b.handle(), a.user);
    ASSERT_TRUE(WaitUntil([&] { return !(a.*heard)(Kind::Audio); }));
    const size_t audio = b.audio.Count(), video = b.video.Count();
    for (int i = 0; i < 5; ++i) a.WriteAudio("after the stop");
    a.WriteVideo("the frame behind them");
    ASSERT_TRUE(WaitUntil([&] { return b.video.Count() == video + 1; }));
    EXPECT_EQ(b.audio.Count(), audio);

    Linkora_StopRecvVideo(b.handle(), a.user);
    ASSERT_TRUE(WaitUntil([&] { return !(a.*heard)(Kind::Video); }));
    a.WriteVideo("after the stop");
    a.WriteAudio("after the stop");
    EXPECT_EQ(b.video.Count(), video + 1);
    EXPECT_EQ(b.audio.Count(), audio);
  }

  size_t RelayedFrom(uint32_t user, uint8_t media) {
    size_t n = 0;
    for (const auto& d : server.Received()) {
      hall::testing::LeReader r(d.bytes);
      uint8_t type = 0, m = 0;
      uint32_t room = 0, desk = 0, from = 0;
      if (r.u8(type) && type == MSG_MEDIA_RELAY && r.u32(room) && r.u32(desk) && r.u32(from) && r.u8(m)) {
        n += from == user && m == media ? 1 : 0;
      }
    }
    return n;
  }

  MediaServer server;

 private:
  size_t m_sockets = 0;
};

// ---- Opening and the login ------------------------------------------------------------------

TEST(LinkoraExports, EveryExportIgnoresANullHandle) {
  const BYTE data[4] = {1, 2, 3, 4};
  Linkora_Close(nullptr);
  Linkora_WriteAudioData(nullptr, data, sizeof data);
  Linkora_WriteVideoData(nullptr, data, sizeof data);
  EXPECT_EQ(Linkora_StartRecvAudio(nullptr, 5, &Inbox::OnAudio, nullptr), 0);
  EXPECT_EQ(Linkora_StartRecvVideo(nullptr, 5, &Inbox::OnVideo, nullptr), 0);
  Linkora_StopRecvAudio(nullptr, 5);
  Linkora_StopRecvVideo(nullptr, 5);
}

TEST_F(LinkoraTest, OpenRefusesWhatCannotBeAServerAndLeavesNothingOpen) {
  struct Case {
    const char* address;
    int port;
  } const cases[] = {{nullptr, server.port()}, {"media server", server.port()}, {"127.0.0.1", 0},
                     {"127.0.0.1", -1},        {"127.0.0.1", 65536}};
  const size_t sockets = standin::winsock::OpenSocketCount();
  for (const Case& c : cases) {
    EXPECT_EQ(Linkora_Open(kRoom, kDesk, 700, c.address, c.port, nullptr, 0), nullptr)
        << (c.address ? c.address : "null") << ":" << c.port;
    EXPECT_EQ(standin::winsock::OpenSocketCount(), sockets);
  }
  EXPECT_EQ(server.Count(MSG_LOGIN), 0u);
}

TEST_F(LinkoraTest, TheLoginResultIsPostedOnceToTheWindowNamedAtOpen) {
  Client accepted(701, 0, server.port());
  ASSERT_TRUE(accepted.LoggedIn());
  // A second acceptance is not reported; the send request behind it shows
  // when it has been handled.
  const auto address = server.UserAddress(701);
  ASSERT_TRUE(address);
  server.SendTo(*address, LeBytes().u8(MSG_LOGIN_REP).u32(kRoom).u32(kDesk).u32(701).u8(1).u8(0));
  server.SendTo(*address, LeBytes().u8(MSG_SEND_REQ).u32(kRoom).u32(kDesk).u32(701).u8(1).u8(0));
  ASSERT_TRUE(server.WaitForCount(MSG_SEND_REP, 1));
  EXPECT_EQ(accepted.window.Codes(), std::vector<WPARAM>{AVN_LOGIN_SUCCESS});

  server.SetLoginAnswer(MediaServer::LoginAnswer::Refuse);
  Client refused(702, 0, server.port());
  ASSERT_TRUE(WaitUntil([&] { return !refused.window.Codes().empty(); }));
  EXPECT_EQ(refused.window.Codes(), std::vector<WPARAM>{AVN_LOGIN_FAILED});
  EXPECT_FALSE(server.IsLoggedIn(702));
}

// ---- Media ---------------------------------------------------------------------------------------

TEST_F(LinkoraTest, MediaFlowOverADirectLinkAndStopWhenStopped) {
  Client a(801, 802, server.port()), b(802, 801, server.port());
  Pair(a, b);
  ASSERT_TRUE(BothAsked(a, b, &Client::PeerWantsMy));
  Exchange(a, b, true);
  StopAtB(a, b, &Client::PeerWantsMy);
  // Nothing went through the server.
  EXPECT_EQ(server.Count(MSG_MEDIA_RELAY), 0u);
  EXPECT_EQ(server.Count(MSG_RECV_REQ), 0u);
}

TEST_F(LinkoraTest, MediaFlowThroughTheServersRelayWhenNoLinkCanBeMade) {
  // Unanswered address queries keep every link from starting its handshake.
  server.SetNatAnswer(false);
  Client a(811, 812, server.port()), b(812, 811, server.port());
  Pair(a, b);
  // After 20 s the links give up, and the sessions turn to the server,
  // which asks each client for its media.
  engine_test::ClockStepper clock({a.Engine(), b.Engine()});
  for (int i = 0; i < 60 && !(a.ServerWantsMy(Kind::Audio) && b.ServerWantsMy(Kind::Audio)); ++i) clock.Step();
  ASSERT_TRUE(BothAsked(a, b, &Client::ServerWantsMy));

  Exchange(a, b, false);
  EXPECT_EQ(RelayedFrom(811, MEDIA_AUDIO), kAudioPackets);
  EXPECT_EQ(RelayedFrom(812, MEDIA_AUDIO), kAudioPackets);

  // Stopping makes the server switch the relay of a's media off.
  StopAtB(a, b, &Client::ServerWantsMy);
  EXPECT_EQ(RelayedFrom(811, MEDIA_AUDIO), kAudioPackets);
  // b wants nothing more of a and has no link to it: its session is gone.
  EXPECT_FALSE(b.Inner().GetSessionView(a.user));
  EXPECT_EQ(b.Inner().GetSessionCount(), 0u);
}

TEST_F(LinkoraTest, CloseDuringTrafficReturnsAndNoCallbackComesAfterIt) {
  auto a = std::make_unique<Client>(821, 822, server.port());
  auto b = std::make_unique<Client>(822, 821, server.port());
  Pair(*a, *b);
  ASSERT_TRUE(BothAsked(*a, *b, &Client::PeerWantsMy));

  std::atomic<bool> stop{false};
  bool flowedAB = false, flowedBA = false;
  {
    std::jthread ab([&] { flowedAB = Send(*a, *b, Traffic::Make(3), &stop); });
    std::jthread ba([&] { flowedBA = Send(*b, *a, Traffic::Make(4), &stop); });
    // Stops the writers however this block is left; the threads join after.
    struct StopOnExit {
      std::atomic<bool>& stop;
      ~StopOnExit() { stop = true; }
    } stopOnExit{stop};
    ASSERT_TRUE(WaitUntil([&] { return b->audio.Count() > 20 && a->audio.Count() > 20 && b->video.Count() > 2; }));
    b->Close();
  }
  EXPECT_TRUE(flowedAB);
  EXPECT_TRUE(flowedBA);
  a->Close();
  for (Inbox* in : {&a->audio, &a->video, &b->audio, &b->video}) EXPECT_EQ(in->Faults(), 0);
  a.reset();
  b.reset();
  // Both logged out on their way.
  EXPECT_TRUE(WaitUntil([&] { return !server.IsLoggedIn(821) && !server.IsLoggedIn(822); }));
}

}  // namespace

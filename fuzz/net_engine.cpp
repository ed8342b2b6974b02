// Fuzz target: datagrams into a running network engine and its peer links,
// over real loopback sockets, through each socket's receive path into
// OnServerPacket and the links' OnPacket. One engine lives for the whole
// process, logged in to a server the target plays and linked to a peer the
// target plays; a stranger knows every user id. Each input is a list of
// operations (net_engine_ops.h): datagrams from the server, the peer or the
// stranger; time passing on the manual clock; the owner sending, dropping
// and asking for links. After each input the target waits until every
// datagram has been handled; before the next it brings the engine back to
// its start (logged in, the peer's link up from the peer's own address, no
// other link) where the input moved it away.
//
// Checked besides the sanitizers: what the engine hands its owner keeps to
// the protocol's sizes, and datagrams of the stranger alone change nothing:
// nothing is delivered and the peer's link stays up where it was.
//
// The process enters a network of its own when it can (as root), so the
// links' ports and the datagrams stay apart from everything else on the
// machine; sends outside 127.0.0.0/8 are never made.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "fuzz_check.h"
#include "loopback_socket.h"
#include "net_engine.h"
#include "net_engine_ops.h"
#include "packets.h"
#include "standin/win32.h"
#include "standin/winsock.h"
#include "testing/own_network.h"
#include "wire.h"

namespace {

using namespace net_engine_ops;
using link_rules::Endpoint;
using link_rules::LinkState;

// Datagrams longer than this are cut: the receivers take at most
// kMaxDatagram bytes, and a little more shows them a datagram too long.
constexpr size_t kLongestDatagram = kMaxDatagram + 50;

// Spins until pred holds; the engine never getting there is a fault too.
void Until(const char* what, const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "net_engine: still waiting until %s\n", what);
      std::abort();
    }
    std::this_thread::yield();
  }
}

class Sink : public IEngineSink {
 public:
  void OnLoginResult(int result) override { FUZZ_CHECK(result == 0 || result == 1); }
  void OnServerMessage(const unsigned char* data, unsigned length) override {
    FUZZ_CHECK(data && length >= 1 && length <= kMaxDatagram);
    ++delivered;
  }
  void OnConnectUser(unsigned user, int connected) override {
    FUZZ_CHECK(user != kOwn && (connected == 0 || connected == 1));
    if (user == kPeer && connected == 1) ++peerUps;
  }
  void OnPeerData(unsigned user, const unsigned char* payload, unsigned length) override {
    FUZZ_CHECK(user != kOwn && payload && length >= 1 && length <= kMaxConPayload);
    ++delivered;
  }

  std::atomic<uint64_t> delivered{0};  // server messages and peer data
  std::atomic<uint64_t> peerUps{0};
};

class World {
 public:
  World() : m_server("127.0.0.1"), m_peer("127.0.0.1"), m_stranger("127.0.0.2") {
    FUZZ_CHECK(m_engine.Open(&m_sink, 0));
  }
  ~World() { m_engine.Close(); }

  void Restore();
  void Run(std::span<const uint8_t> operation, bool* strangerOnly);
  // Every datagram sent so far has been read and handled.
  void Settle() { Until("every datagram is handled", standin::winsock::DatagramsSettled); }
  void CheckUntouched(uint64_t delivered);
  void Tidy();
  uint64_t Delivered() const { return m_sink.delivered; }

 private:
  Endpoint PeerEndpoint() const { return {m_peer.Ip(), m_peer.Port()}; }
  PeerAddress Announced() const { return {m_peer.Ip(), m_peer.Port(), m_peer.Ip(), m_peer.Port()}; }
  void LogIn();
  void LinkPeer();
  void SendDatagram(From from, To to, std::span<const uint8_t> bytes);
  void TimePasses(uint32_t seconds);
  uint16_t PortOf(To to);

  fuzz_net::LoopbackSocket m_server, m_peer, m_stranger;
  Sink m_sink;
  CNetEngine m_engine;
  std::set<uint32_t> m_others;  // users the input had links made for
  uint32_t m_lastOther = 0;
  bool m_timePassed = false;
};

void World::Restore() {
  if (!m_engine.IsLoggedIn()) LogIn();
  LinkPeer();
}

void World::LogIn() {
  FUZZ_CHECK(m_engine.Login("127.0.0.1", m_server.Port(), kRoom, kDesk, kOwn));
  m_server.SendTo(m_engine.GetServerSocketPort(), wire::BuildLoginRep(kRoom, kDesk, kOwn, 1, 0));
  Until("the engine is logged in", [&] { return m_engine.IsLoggedIn(); });
}

void World::LinkPeer() {
  const auto request = wire::BuildConMessage(CON_REQ, kPeer, kOwn, Announced());
  if (m_engine.GetLinkState(kPeer) == LinkState::Connected && m_engine.GetPeerSource(kPeer) == PeerEndpoint()) {
    PeerAddress known;
    if (m_engine.GetPeerAddress(kPeer, &known) && known == Announced()) return;
    m_peer.SendTo(m_engine.GetLinkPort(kPeer), request);
    Until("the peer's address is known again",
          [&] { return m_engine.GetPeerAddress(kPeer, &known) && known == Announced(); });
    return;
  }
  m_engine.DisconnectPeer(kPeer);
  const uint64_t ups = m_sink.peerUps;
  // Links being closed may hold every port for a moment.
  Until("a link to the peer starts", [&] { return m_engine.ConnectPeer(kPeer); });
  const uint16_t port = m_engine.GetLinkPort(kPeer);
  m_server.SendTo(port, wire::BuildNatAddr(m_server.Ip(), port));
  m_peer.SendTo(port, request);
  // Up, and the owner told so: no notice of this is left for the input.
  Until("the peer's link is up", [&] { return m_sink.peerUps > ups && m_engine.IsPeerConnected(kPeer); });
}

uint16_t World::PortOf(To to) {
  switch (to) {
    case To::Engine:
      return m_engine.GetServerSocketPort();
    case To::OtherLink:
      if (const uint16_t port = m_lastOther ? m_engine.GetLinkPort(m_lastOther) : 0) return port;
      break;
    case To::PeerLink:
      break;
  }
  return m_engine.GetLinkPort(kPeer);
}

void World::SendDatagram(From from, To to, std::span<const uint8_t> bytes) {
  const uint16_t port = PortOf(to);
  if (port == 0) return;
  fuzz_net::LoopbackSocket& socket = from == From::Server ? m_server : from == From::Peer ? m_peer : m_stranger;
  socket.SendTo(port, bytes);
  // A relayed request from the server makes a link for its sender.
  if (from != From::Server || to != To::Engine) return;
  if (const auto relay = wire::ParseConRelay(bytes)) {
    if (relay->inner.type == CON_REQ && relay->inner.sender != kPeer) {
      m_others.insert(relay->inner.sender);
      m_lastOther = relay->inner.sender;
    }
  }
}

void World::TimePasses(uint32_t seconds) {
  CTimerManager& timers = m_engine.GetTimerManager();
  const uint32_t ticks = timers.GetBaseTicks() + seconds;
  standin::win32::AdvanceClock(seconds * 1000);
  Until("the timers have seen the time", [&] {
    return timers.GetBaseTicks() >= ticks && standin::win32::IsThreadWaiting(timers.GetThreadId());
  });
  m_timePassed = true;
}

void World::Run(std::span<const uint8_t> operation, bool* strangerOnly) {
  const uint8_t op = operation[0] % kOperations;
  const auto bytes = operation.subspan(1, std::min(operation.size() - 1, kLongestDatagram));
  if (op < kTimePasses) {
    const auto from = static_cast<From>(op % 3);
    *strangerOnly = *strangerOnly && from == From::Stranger;
    return SendDatagram(from, static_cast<To>(op / 3), bytes);
  }
  *strangerOnly = false;
  switch (op) {
    case kTimePasses:
      return TimePasses(1 + (bytes.empty() ? 0 : bytes[0] % 60));
    case kSendToPeer:
      m_engine.SendToPeer(kPeer, bytes.data(), static_cast<int>(bytes.size()));
      return;
    case kSendToServer:
      m_engine.SendToServer(bytes.data(), static_cast<int>(bytes.size()));
      return;
    case kDropPeer:
      return m_engine.DisconnectPeer(kPeer);
    case kLinkUser: {
      uint32_t user = kOther;
      if (bytes.size() >= 4) user = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
      if (user != kPeer) {
        m_others.insert(user);
        m_lastOther = user;
      }
      m_engine.ConnectPeer(user);
      return;
    }
  }
}

// After datagrams of the stranger alone.
void World::CheckUntouched(uint64_t delivered) {
  FUZZ_CHECK(m_sink.delivered == delivered);
  FUZZ_CHECK(m_engine.IsPeerConnected(kPeer));
  FUZZ_CHECK(m_engine.GetPeerSource(kPeer) == PeerEndpoint());
  PeerAddress known;
  FUZZ_CHECK(m_engine.GetPeerAddress(kPeer, &known) && known == Announced());
}

// What the engine sent is dropped; links of other users go. After time
// passed the peer's link goes too: its thread may not have looked at the
// clock yet, and a link that later finds it has been silent too long would
// be lost in the middle of the next input.
void World::Tidy() {
  m_server.Drain();
  m_peer.Drain();
  m_stranger.Drain();
  for (uint32_t user : m_others) m_engine.DisconnectPeer(user);
  m_others.clear();
  m_lastOther = 0;
  if (m_timePassed) m_engine.DisconnectPeer(kPeer);
  m_timePassed = false;
}

World* g_world = nullptr;

void EndWorld() {
  delete g_world;
  g_world = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Before any thread of the engine starts: they all inherit the network.
  hall::testing::EnterOwnNetwork();
  standin::winsock::RestrictSendsToLoopback(true);
  standin::winsock::ResetWinsock();
  // Time passes only when an input says so.
  standin::win32::SetManualTime(100000);
  WSADATA wsa;
  FUZZ_CHECK(WSAStartup(MAKEWORD(2, 2), &wsa) == 0);
  g_world = new World;
  std::atexit(EndWorld);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = *g_world;
  world.Restore();
  const uint64_t delivered = world.Delivered();
  bool strangerOnly = true;
  for (std::span<const uint8_t> operation : fuzz_packets::Split(data, size)) {
    if (!operation.empty()) world.Run(operation, &strangerOnly);
  }
  world.Settle();
  if (strangerOnly) world.CheckUntouched(delivered);
  world.Tidy();
  return 0;
}

/*
 * Table-driven checks of the link rules, each calling one pure function with no sockets and no
 * clock: the state machine Next, the time-outs of CheckExpiry, where direct requests go, which
 * endpoints count as the peer, the choice of local address, and the packing of a link notice into
 * a WPARAM. Every failing case is labelled with its name or its values, so one run reports every
 * rule that broke.
 */
#include "link_rules.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <vector>

using namespace link_rules;

namespace {

// inet_addr returns the address in network byte order, and every address in these cases goes
// through it, so expected and given values share one byte order.
uint32_t Ip(const char* text) { return inet_addr(text); }

TEST(LinkRulesTest, StateTransitions) {
  using S = LinkState;
  using E = LinkEvent;
  // One transition: applying `event` in state `from` must give `to`.
  struct Case {
    S from;
    E event;
    S to;
  };
  // Only the listed pairs are checked. Some are self-loops that must leave the state alone, such
  // as NatLearned while Connecting or Connected. A new Start takes a Lost link back to Starting.
  const Case cases[] = {
      {S::Idle, E::Start, S::Starting},
      {S::Starting, E::NatLearned, S::Connecting},
      {S::Connecting, E::NatLearned, S::Connecting},
      {S::Connected, E::NatLearned, S::Connected},
      // Any valid datagram of the peer connects, before or after the NAT address.
      {S::Starting, E::PeerHeard, S::Connected},
      {S::Connecting, E::PeerHeard, S::Connected},
      {S::Connected, E::PeerHeard, S::Connected},
      {S::Lost, E::PeerHeard, S::Lost},
      // A bye ends only a connected link.
      {S::Connected, E::Bye, S::Lost},
      {S::Connecting, E::Bye, S::Connecting},
      {S::Starting, E::Bye, S::Starting},
      {S::Starting, E::Expired, S::Lost},
      {S::Connecting, E::Expired, S::Lost},
      {S::Connected, E::Expired, S::Lost},
      {S::Idle, E::Expired, S::Idle},
      {S::Connected, E::Closed, S::Idle},
      {S::Lost, E::Closed, S::Idle},
      {S::Lost, E::Start, S::Starting},
  };
  for (const Case& c : cases) {
    // The enums are printed as numbers, so a failure names the state and the event that went
    // wrong.
    EXPECT_EQ(Next(c.from, c.event), c.to) << static_cast<int>(c.from) << " + " << static_cast<int>(c.event);
  }
}

TEST(LinkRulesTest, TimeOutsOfAnAttemptAndOfASilentLink) {
  using S = LinkState;
  struct Case {
    const char* name;
    S state;
    // Milliseconds on a 32-bit clock: `start` is when the attempt began and `last` is when the
    // peer was last heard.
    uint32_t now, start, last;
    Expiry expiry;
  };
  // An attempt (Starting or Connecting) expires once now - start reaches 20000: with start 0, now
  // 19999 gives None and now 20000 gives Connecting. A connected link expires once now - last
  // reaches 40000: now 50000 with last 10000 gives Activity. Unsigned subtraction carries both
  // across the wrap: start 2^32-10000 and now 10000 gives 20000, so the attempt expires.
  const Case cases[] = {
      {"attempt at 19999 ms", S::Connecting, 19999, 0, 0, Expiry::None},
      {"attempt at 20000 ms", S::Connecting, 20000, 0, 0, Expiry::Connecting},
      {"still asking for the NAT address", S::Starting, 20000, 0, 19000, Expiry::Connecting},
      // Only the start counts for an attempt, whatever arrives.
      {"attempt hearing strangers", S::Connecting, 25000, 0, 24999, Expiry::Connecting},
      {"silent 39999 ms", S::Connected, 50000, 0, 10001, Expiry::None},
      {"silent 40000 ms", S::Connected, 50000, 0, 10000, Expiry::Activity},
      // A connected link counts from the last datagram, not from its start.
      {"long-lived link", S::Connected, 500000, 0, 499000, Expiry::None},
      // Started 10000 ms before the 32-bit clock wrapped.
      {"attempt across the clock wrap", S::Connecting, 9999, 0u - 10000u, 0, Expiry::None},
      {"attempt across the wrap, over", S::Connecting, 10000, 0u - 10000u, 0, Expiry::Connecting},
      {"silence across the wrap", S::Connected, 5000, 0, 0u - 34999u, Expiry::None},
      {"silence across the wrap, over", S::Connected, 5000, 0, 0u - 35000u, Expiry::Activity},
      {"lost links expire no more", S::Lost, 900000, 0, 0, Expiry::None},
      {"idle links never expire", S::Idle, 900000, 0, 0, Expiry::None},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckExpiry(c.state, c.now, c.start, c.last), c.expiry) << c.name;
}

TEST(LinkRulesTest, WhereDirectRequestsGo) {
  const Endpoint source{Ip("203.0.113.9"), 40000};
  // Each PeerAddress gives the NAT ip and port, then the LAN ip and port.
  const PeerAddress behindNat{Ip("198.51.100.2"), 30000, Ip("192.0.2.10"), 10001};
  const PeerAddress noNat{Ip("198.51.100.2"), 10001, Ip("198.51.100.2"), 10001};
  const PeerAddress natOnly{Ip("198.51.100.2"), 30000, 0, 0};
  const PeerAddress lanOnly{0, 0, Ip("192.0.2.10"), 10001};
  const PeerAddress natWithoutPort{Ip("198.51.100.2"), 0, Ip("192.0.2.10"), 10001};
  struct Case {
    const char* name;
    Endpoint source;
    PeerAddress peer;
    std::vector<Endpoint> to;
  };
  // A known source with a nonzero port replaces every other target. Without one, the NAT endpoint
  // comes first and then the LAN endpoint. An endpoint with a zero ip or port is dropped, and so
  // is a LAN endpoint equal to the NAT one (noNat sends one datagram). A source whose port is 0
  // counts as unknown.
  const Case cases[] = {
      {"the known source only", source, behindNat, {source}},
      {"NAT and LAN addresses", {}, behindNat, {{behindNat.natIp, 30000}, {behindNat.lanIp, 10001}}},
      {"no NAT: one datagram", {}, noNat, {{noNat.natIp, 10001}}},
      {"only a NAT address", {}, natOnly, {{natOnly.natIp, 30000}}},
      {"only a LAN address", {}, lanOnly, {{lanOnly.lanIp, 10001}}},
      {"a NAT address without a port", {}, natWithoutPort, {{natWithoutPort.lanIp, 10001}}},
      {"a source without a port is unknown", {source.ip, 0}, noNat, {{noNat.natIp, 10001}}},
  };
  for (const Case& c : cases) {
    const Targets t = DirectTargets(c.source, c.peer);
    EXPECT_EQ(std::vector<Endpoint>(t.List().begin(), t.List().end()), c.to) << c.name;
  }
  // The request goes through the server only when no address at all is known. The reply goes
  // through the server for a peer behind a NAT, but not when its NAT and LAN addresses are the
  // same.
  EXPECT_TRUE(ConReqViaServer(PeerAddress{}));
  EXPECT_FALSE(ConReqViaServer(natOnly));
  EXPECT_FALSE(ConReqViaServer(lanOnly));
  EXPECT_TRUE(ConRepViaServer(behindNat));
  EXPECT_FALSE(ConRepViaServer(noNat));
}

TEST(LinkRulesTest, APeerIsHeardFromItsSourceAndFromTheAddressesItAnnounced) {
  const PeerAddress peer{Ip("198.51.100.2"), 30000, Ip("192.0.2.10"), 10001};
  const Endpoint source{Ip("198.51.100.2"), 30000};
  struct Case {
    const char* name;
    Endpoint from;
    Endpoint peerSource;
    bool heard;
  };
  // A datagram is the peer's when its endpoint equals the peer's current source or one of its
  // announced endpoints, ip and port both. A matching ip on another port is not enough, and an
  // empty endpoint against an empty source is not heard.
  const Case cases[] = {
      {"its source", source, source, true},
      {"its LAN address while its source is the NAT one", {peer.lanIp, 10001}, source, true},
      {"its NAT address while its source is the LAN one", source, {peer.lanIp, 10001}, true},
      {"the NAT address on another port", {peer.natIp, 30001}, source, false},
      {"the LAN address on another port", {peer.lanIp, 10002}, source, false},
      {"a stranger", {Ip("203.0.113.7"), 30000}, source, false},
      {"nothing", {}, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPeerEndpoint(c.from, c.peerSource, peer), c.heard) << c.name;
}

TEST(LinkRulesTest, TheLocalAddressPrefersTheFirstPublicOne) {
  // The flags of a qualifying interface: up, broadcast and multicast, with neither loopback nor
  // point-to-point set.
  constexpr uint32_t kOk = IFF_UP | IFF_BROADCAST | IFF_MULTICAST;
  const Interface lo{Ip("127.0.0.1"), IFF_UP | IFF_LOOPBACK | IFF_MULTICAST | IFF_BROADCAST};
  const Interface home{Ip("192.168.1.5"), kOk};
  const Interface office{Ip("10.1.2.3"), kOk};
  const Interface publicOne{Ip("198.51.100.7"), kOk};
  const Interface publicTwo{Ip("203.0.113.7"), kOk};
  const Interface down{Ip("198.51.100.8"), IFF_BROADCAST | IFF_MULTICAST};
  const Interface pointToPoint{Ip("198.51.100.9"), IFF_UP | IFF_MULTICAST | IFF_POINTTOPOINT};
  struct Case {
    const char* name;
    std::vector<Interface> list;
    uint32_t chosen;
  };
  const Case cases[] = {
      {"the last private one when none is public", {home, office}, office.address},
      {"a public one before them wins", {publicOne, home, office}, publicOne.address},
      {"a public one after them wins too", {home, publicOne, publicTwo}, publicOne.address},
      {"loopback, down and point-to-point never qualify", {lo, down, pointToPoint}, Ip("127.0.0.1")},
      {"nothing at all", {}, Ip("127.0.0.1")},
      {"unqualified ones are passed over", {down, home}, home.address},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseLocalAddress(c.list), c.chosen) << c.name;

  struct Range {
    const char* ip;
    bool isPrivate;
  };
  const Range ranges[] = {{"0.1.2.3", true},       {"10.255.0.1", true},    {"169.254.9.9", true},
                          {"169.253.9.9", false},  {"172.16.0.1", true},    {"172.31.255.1", true},
                          {"172.15.0.1", false},   {"172.32.0.1", false},   {"192.168.0.1", true},
                          {"192.169.0.1", false},  {"192.0.2.1", false},    {"11.0.0.1", false}};
  for (const Range& r : ranges) EXPECT_EQ(IsPrivateAddress(Ip(r.ip)), r.isPrivate) << r.ip;
}

TEST(LinkRulesTest, ANoticeCarriesItsStateAndTheLinksGeneration) {
  // Each generation up to 0x3FFFFFFF must come back unchanged beside either notice kind, and so
  // must the kind.
  for (uint32_t generation : {0u, 1u, 77u, 0x3FFFFFFFu}) {
    for (LinkNotice n : {LinkNotice::Up, LinkNotice::Lost}) {
      const WPARAM w = PackNotice(n, generation);
      EXPECT_EQ(NoticeOf(w), n);
      EXPECT_EQ(GenerationOf(w), generation);
    }
  }
  // Notices of different generations must differ, so a notice from an older generation of a link
  // can be told apart from the current one.
  EXPECT_NE(PackNotice(LinkNotice::Lost, 1), PackNotice(LinkNotice::Lost, 2));
}

}  // namespace

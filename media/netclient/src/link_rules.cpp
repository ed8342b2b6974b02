/*
 * Pure functions for link state changes, time-outs, direct destinations, peer recognition, choice
 * of local address and packing of link notices into a WPARAM. None of them touches a socket or a
 * clock, so the engine and its links pass in the state and the times.
 */
#include "link_rules.h"

#include <winsock2.h>

namespace link_rules {

LinkState Next(LinkState state, LinkEvent event) {
  switch (event) {
    case LinkEvent::Start:
      return LinkState::Starting;
    case LinkEvent::NatLearned:
      return state == LinkState::Starting ? LinkState::Connecting : state;
    case LinkEvent::PeerHeard:
      return state == LinkState::Starting || state == LinkState::Connecting ? LinkState::Connected : state;
    case LinkEvent::Bye:
      return state == LinkState::Connected ? LinkState::Lost : state;
    case LinkEvent::Expired:
      return state == LinkState::Idle ? state : LinkState::Lost;
    case LinkEvent::Closed:
      return LinkState::Idle;
  }
  return state;
}

// Unsigned subtraction keeps the elapsed time right across the clock's wrap: start 0xFFFFFF00 and
// now 0x100 give 0x200.
Expiry CheckExpiry(LinkState state, uint32_t now, uint32_t start, uint32_t lastReceived) {
  switch (state) {
    case LinkState::Starting:
    case LinkState::Connecting:
      return now - start > kConnectTimeout ? Expiry::Connecting : Expiry::None;
    case LinkState::Connected:
      return now - lastReceived > kActivityTimeout ? Expiry::Activity : Expiry::None;
    case LinkState::Idle:
    case LinkState::Lost:
      break;
  }
  return Expiry::None;
}

Targets DirectTargets(const Endpoint& source, const PeerAddress& peer) {
  Targets t;
  if (source.IsSet()) {
    t.to[t.count++] = source;
    return t;
  }
  const Endpoint nat{peer.natIp, peer.natPort};
  const Endpoint lan{peer.lanIp, peer.lanPort};
  // Equal NAT and LAN IPs send one datagram to the NAT endpoint, and the LAN port is not used even
  // when it differs.
  if (peer.natIp == peer.lanIp) {
    t.to[t.count++] = nat;
    return t;
  }
  if (nat.IsSet()) t.to[t.count++] = nat;
  if (lan.IsSet()) t.to[t.count++] = lan;
  return t;
}

bool IsPeerEndpoint(const Endpoint& source, const Endpoint& peerSource, const PeerAddress& peer) {
  if (!source.IsSet()) return false;
  return source == peerSource || source == Endpoint{peer.natIp, peer.natPort} ||
         source == Endpoint{peer.lanIp, peer.lanPort};
}

bool ConReqViaServer(const PeerAddress& peer) { return peer.natIp == 0 && peer.lanIp == 0; }

bool ConRepViaServer(const PeerAddress& peer) { return peer.natIp != peer.lanIp; }

bool IsPrivateAddress(uint32_t ip) {
  // Reads the bytes in memory order; because ip is in network order, b[0] is the first dotted
  // octet.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);
  return b[0] == 0 || b[0] == 10 || (b[0] == 169 && b[1] == 254) || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) ||
         (b[0] == 192 && b[1] == 168);
}

bool Qualifies(const Interface& i) {
  constexpr uint32_t kNeeded = IFF_UP | IFF_BROADCAST | IFF_MULTICAST;
  return (i.flags & kNeeded) == kNeeded && !(i.flags & IFF_LOOPBACK);
}

uint32_t ChooseLocalAddress(std::span<const Interface> interfaces) {
  uint32_t chosen = 0;
  for (const Interface& i : interfaces) {
    if (!Qualifies(i)) continue;
    chosen = i.address;
    // The loop stops at the first public address; a private one is kept only until a later
    // qualifying address replaces it, so the last private one wins.
    if (!IsPrivateAddress(i.address)) break;
  }
  return chosen ? chosen : htonl(INADDR_LOOPBACK);
}

WPARAM PackNotice(LinkNotice notice, uint32_t generation) {
  // The notice takes the low two bits and the generation the rest: Lost (2) with generation 5
  // packs to 5<<2|2 = 22, and GenerationOf(22) gives back 5.
  return (static_cast<WPARAM>(generation) << 2) | static_cast<WPARAM>(notice);
}

LinkNotice NoticeOf(WPARAM wparam) { return static_cast<LinkNotice>(wparam & 3); }

uint32_t GenerationOf(WPARAM wparam) { return static_cast<uint32_t>(wparam >> 2); }

}  // namespace link_rules

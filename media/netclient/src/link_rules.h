#pragma once
// The rules of the network engine and its peer links, apart from threads,
// sockets and clocks: every function takes the time (the 32-bit millisecond
// clock, wrapping) as an argument, so the rules are tested without a thread.
// CNetEngine and CPeerLink hold the state and apply these rules.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "wire.h"

namespace link_rules {

// ---- Intervals and limits --------------------------------------------------

// Requests repeat until answered.
constexpr unsigned kLoginInterval = 2000;
constexpr unsigned kNatQueryInterval = 2000;
constexpr unsigned kConnectInterval = 2000;
// Keep-alives to the server and between linked peers.
constexpr unsigned kServerKeepAliveInterval = 6000;
constexpr unsigned kLinkKeepAliveInterval = 6000;
// A link attempt gives up after more than this since its start.
constexpr uint32_t kConnectTimeout = 19999;
// A connected link is dropped after more than this without any datagram.
constexpr uint32_t kActivityTimeout = 39999;
// The longest a link thread waits before it looks at its time-outs.
constexpr DWORD kLinkWakeInterval = 1000;
// CON_BYE goes out this many times when a connected link closes.
constexpr int kByeRepeats = 3;

// Ports tried in order: the engine's server socket and each link's socket.
constexpr uint16_t kFirstServerPort = 10000;
constexpr uint16_t kLastServerPort = 10049;
constexpr uint16_t kFirstLinkPort = 10001;
constexpr uint16_t kLastLinkPort = 10099;

// ---- Link states -------------------------------------------------------------

// Idle: in the pool. Starting: socket bound, asking the server for the
// socket's NAT address. Connecting: the NAT address is known, CON_REQ goes
// out until the peer is heard. Connected: a valid datagram of the peer came.
// Lost: bye or time-out; the link thread ends and the engine removes it.
enum class LinkState { Idle, Starting, Connecting, Connected, Lost };

enum class LinkEvent {
  Start,       // Connect or Accept
  NatLearned,  // MSG_NAT_ADDR on the link's socket
  PeerHeard,   // a valid CON_REQ, CON_REP, CON_KEEPALIVE or CON_DATA
  Bye,         // CON_BYE
  Expired,     // a time-out of the link thread
  Closed,      // the engine closed the link
};

// The state after an event. Events that do not apply leave it as it is.
LinkState Next(LinkState state, LinkEvent event);

// Why a link gives up at `now`: a link that is not connected after more than
// kConnectTimeout since its start, a connected one that heard nothing for
// more than kActivityTimeout. A lost or idle link never expires again.
enum class Expiry { None, Connecting, Activity };
Expiry CheckExpiry(LinkState state, uint32_t now, uint32_t start, uint32_t lastReceived);

// ---- Where requests go ---------------------------------------------------------

struct Endpoint {
  uint32_t ip = 0;    // network order
  uint16_t port = 0;  // host order
  bool IsSet() const { return ip != 0 && port != 0; }
  bool operator==(const Endpoint&) const = default;
};

struct Targets {
  Endpoint to[2];
  size_t count = 0;
  std::span<const Endpoint> List() const { return {to, count}; }
};

// Destinations of a CON_REQ or CON_REP sent directly: the peer's source when
// it is known; else one datagram to the NAT address when the peer sits
// behind no NAT of its own (NAT IPv4 equal to LAN IPv4); else its NAT and
// its LAN address, each when it is set.
Targets DirectTargets(const Endpoint& source, const PeerAddress& peer);
// Whether a datagram from `source` comes from the linked peer: from where
// its datagrams came so far, or from the NAT or LAN address it announced. A
// peer reachable at both (on the same host or LAN, behind a router that
// loops NAT traffic back) answers from whichever address was written to.
bool IsPeerEndpoint(const Endpoint& source, const Endpoint& peerSource, const PeerAddress& peer);
// The connect timer's CON_REQ goes through the server while nothing of the
// peer's address is known.
bool ConReqViaServer(const PeerAddress& peer);
// A CON_REP in answer to a relayed CON_REQ goes through the server when the
// peer's NAT and LAN addresses differ.
bool ConRepViaServer(const PeerAddress& peer);

// ---- The local address -----------------------------------------------------------

// First byte 0 or 10; 169.254/16; 172.16/12; 192.168/16.
bool IsPrivateAddress(uint32_t ip);

struct Interface {
  uint32_t address = 0;  // network order
  uint32_t flags = 0;    // IFF_ values
};
// Up, with broadcast and multicast, and not the loopback interface.
bool Qualifies(const Interface& i);
// The first qualifying address that is not private, else the last qualifying
// private one, else 127.0.0.1.
uint32_t ChooseLocalAddress(std::span<const Interface> interfaces);

// ---- Link state messages ------------------------------------------------------------

// What a link tells the engine thread, with the generation of the link that
// sent it so that a message of an older link of the same user is ignored.
enum class LinkNotice : uint32_t { Up = 1, Lost = 2 };
WPARAM PackNotice(LinkNotice notice, uint32_t generation);
LinkNotice NoticeOf(WPARAM wparam);
uint32_t GenerationOf(WPARAM wparam);

}  // namespace link_rules

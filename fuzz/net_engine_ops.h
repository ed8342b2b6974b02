#pragma once
// What an input of the net_engine fuzz target is: packets (packets.h), each
// an operation byte and its bytes. Shared by the target and its seeds.
//
//   operation % kOperations:
//   0 to 8   a datagram of the bytes, from the server, the peer or a stranger
//            (operation % 3) to the engine's socket, the peer's link or the
//            link last made for another user (operation / 3)
//   9        time passes: 1 + byte 0 % 60 seconds
//   10       the owner sends the bytes to the peer over its link
//   11       the owner sends the bytes to the server
//   12       the owner drops the peer's link
//   13       the owner asks for a link to a user (u32 at byte 0, or kOther)

#include <cstdint>
#include <span>
#include <string>

#include "packets.h"

namespace net_engine_ops {

constexpr uint32_t kRoom = 1, kDesk = 2;
constexpr uint32_t kOwn = 3;    // the engine's user
constexpr uint32_t kPeer = 4;   // the user of the link the target keeps up
constexpr uint32_t kOther = 9;  // another user

enum class From : uint8_t { Server, Peer, Stranger };
enum class To : uint8_t { Engine, PeerLink, OtherLink };

constexpr uint8_t kTimePasses = 9;
constexpr uint8_t kSendToPeer = 10;
constexpr uint8_t kSendToServer = 11;
constexpr uint8_t kDropPeer = 12;
constexpr uint8_t kLinkUser = 13;
constexpr uint8_t kOperations = 14;

constexpr uint8_t Datagram(From from, To to) {
  return static_cast<uint8_t>(static_cast<uint8_t>(to) * 3 + static_cast<uint8_t>(from));
}

// One operation, framed for the input.
inline std::string Op(uint8_t operation, std::span<const uint8_t> bytes = {}) {
  std::string packet(1, static_cast<char>(operation));
  packet.append(bytes.begin(), bytes.end());
  std::string framed;
  fuzz_packets::Append(framed, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
  return framed;
}

}  // namespace net_engine_ops

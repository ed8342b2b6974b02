// Fuzz target: one UDP datagram as the media client receives it, on the
// server socket (NAT address, login reply, relayed link request) and on a
// peer-link socket (link messages with their media payloads), and a relayed
// media message; the media payloads inside ('P' to 'U') and the audio and
// video packet headers inside those. Messages the parsers take are written
// again with the builders and must come out as the same bytes, where a
// message has no bytes the parser leaves unread.

#include <array>
#include <cstdint>
#include <span>

#include "audio_packet.h"
#include "fuzz_check.h"
#include "video_packet.h"
#include "wire.h"

namespace {

using Bytes = std::span<const uint8_t>;

bool Same(Bytes a, Bytes b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

void MediaPacket(Bytes packet, bool video) {
  if (video) {
    VideoPacketHeader header;
    const bool read = ReadVideoPacketHeader(packet, &header);
    FUZZ_CHECK(read == (packet.size() >= kVideoHeaderBytes));
    if (!read) return;
    std::array<uint8_t, kVideoHeaderBytes> again{};
    FUZZ_CHECK(WriteVideoPacketHeader(header, again));
    FUZZ_CHECK(Same(again, packet.first(kVideoHeaderBytes)));
    return;
  }
  const auto header = ReadAudioHeader(packet);
  FUZZ_CHECK(header.has_value() == (packet.size() >= kAudioHeaderSize));
  if (!header) return;
  std::array<uint8_t, kAudioHeaderSize> again{};
  FUZZ_CHECK(WriteAudioHeader(*header, again));
  FUZZ_CHECK(Same(again, packet.first(kAudioHeaderSize)));
}

// A media payload, from a CON_DATA or a MSG_MEDIA_RELAY.
void Payload(Bytes p) {
  std::array<uint8_t, kMaxDatagram> out{};
  if (auto control = wire::ParseAvControl(p)) {
    FUZZ_CHECK(control->type >= P2P_AUDIO_REQ && control->type <= P2P_VIDEO_REP);
    return;
  }
  if (auto audio = wire::ParseAudioData(p)) {
    FUZZ_CHECK(!audio->empty());
    if (audio->size() <= kMaxAudioPacket) {
      FUZZ_CHECK(Same(Bytes(out.data(), wire::BuildAudioData(out, *audio)), p));
    }
    MediaPacket(*audio, false);
    return;
  }
  if (auto frag = wire::ParseVideoFrag(p)) {
    FUZZ_CHECK(!frag->data.empty());
    if (frag->data.size() <= kMaxVideoFragment) {
      const size_t n = wire::BuildVideoFrag(out, frag->frame, frag->count, frag->index, frag->data);
      FUZZ_CHECK(Same(Bytes(out.data(), n), p));
    }
    // The first fragment of a frame opens with the video packet header.
    if (frag->index == 0) MediaPacket(frag->data, true);
  }
}

void ServerSocket(Bytes d) {
  if (auto nat = wire::ParseNatAddr(d)) {
    FUZZ_CHECK(Same(wire::BuildNatAddr(nat->ip, nat->port), d));
    return;
  }
  if (wire::ParseLoginRep(d)) return;
  if (auto relay = wire::ParseConRelay(d)) {
    const auto inner = wire::BuildConMessage(relay->inner.type, relay->inner.sender, relay->inner.receiver,
                                             relay->inner.address);
    const auto whole = wire::BuildConRelay(relay->room, relay->desk, relay->from, relay->to, inner);
    FUZZ_CHECK(Same(whole, d.first(kConRelaySize)));
  }
}

void PeerSocket(Bytes d) {
  auto m = wire::ParsePeerMessage(d);
  if (!m) return;
  std::array<uint8_t, kMaxDatagram> out{};
  switch (m->type) {
    case CON_REQ:
    case CON_REP:
      FUZZ_CHECK(Same(wire::BuildConMessage(m->type, m->sender, m->receiver, m->address), d));
      break;
    case CON_KEEPALIVE:
    case CON_BYE:
      FUZZ_CHECK(Same(wire::BuildConShort(m->type, m->sender, m->receiver), d));
      break;
    case CON_DATA:
      FUZZ_CHECK(Same(Bytes(out.data(), wire::BuildConData(out, m->sender, m->receiver, m->payload)), d));
      Payload(m->payload);
      break;
    default:
      FUZZ_CHECK(!"a message of another type was taken");
  }
}

void Relayed(Bytes d) {
  auto relay = wire::ParseMediaRelay(d);
  if (!relay) return;
  std::array<uint8_t, kMaxDatagram> out{};
  const size_t n = wire::BuildMediaRelay(out, relay->room, relay->desk, relay->user, relay->media, relay->payload);
  FUZZ_CHECK(Same(Bytes(out.data(), n), d));
  Payload(relay->payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A longer datagram never reaches a parser: the socket reports it as too
  // large for the receive buffer.
  if (size > kMaxDatagram) return -1;
  const Bytes d(data, size);
  ServerSocket(d);
  PeerSocket(d);
  Relayed(d);
  return 0;
}

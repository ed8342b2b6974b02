// Seeds of media_datagram: one datagram of every kind the media client
// receives, each media payload both inside a link's data message and relayed
// by the server. Seeds of media_client: what reaches the client from peers
// and the server, as the target splits it.

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio_packet.h"
#include "packets.h"
#include "seeds/seeds.h"
#include "video_packet.h"
#include "wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes AudioPacket() {
  Bytes packet(kAudioPacketBytes, 0x5A);
  AudioPacketHeader header;
  header.sequence = 0x1234;
  WriteAudioHeader(header, packet);
  return packet;
}

Bytes VideoPacket() {
  Bytes packet(kVideoHeaderBytes + 40, 0x33);
  VideoPacketHeader header;
  header.bKeySequence = 7;
  header.bFlags = kVideoKeyFrameFlag | 1;
  header.wWidth = 176;
  header.wHeight = 144;
  WriteVideoPacketHeader(header, packet);
  return packet;
}

Bytes Sized(const std::array<uint8_t, kMaxDatagram>& out, size_t n) { return Bytes(out.begin(), out.begin() + n); }

std::vector<std::pair<std::string, Bytes>> Payloads() {
  std::array<uint8_t, kMaxDatagram> out{};
  std::vector<std::pair<std::string, Bytes>> payloads;
  const auto control = wire::BuildAvControl(P2P_VIDEO_REQ, 1);
  payloads.emplace_back("control", Bytes(control.begin(), control.end()));
  payloads.emplace_back("audio", Sized(out, wire::BuildAudioData(out, AudioPacket())));
  const Bytes video = VideoPacket();
  payloads.emplace_back("video_first", Sized(out, wire::BuildVideoFrag(out, 9, 2, 0, video)));
  payloads.emplace_back("video_next", Sized(out, wire::BuildVideoFrag(out, 9, 2, 1, Bytes(30, 0x44))));
  return payloads;
}

}  // namespace

FUZZ_SEEDS(media_datagram) {
  const PeerAddress address{0x0100007F, 10001, 0x0A00A8C0, 10002};
  sink.Write("nat_addr", wire::BuildNatAddr(0x0100007F, 10005));
  sink.Write("login_rep", wire::BuildLoginRep(1, 2, 3, 1, 0));
  const auto req = wire::BuildConMessage(CON_REQ, 3, 4, address);
  sink.Write("con_req", req);
  sink.Write("con_rep", wire::BuildConMessage(CON_REP, 4, 3, address));
  sink.Write("con_relay", wire::BuildConRelay(1, 2, 4, 3, req));
  sink.Write("keepalive", wire::BuildConShort(CON_KEEPALIVE, 4, 3));
  sink.Write("bye", wire::BuildConShort(CON_BYE, 4, 3));
  std::array<uint8_t, kMaxDatagram> out{};
  for (const auto& [name, payload] : Payloads()) {
    sink.Write("data_" + name, std::span<const uint8_t>(out.data(), wire::BuildConData(out, 4, 3, payload)));
    const uint8_t media = name == "audio" ? MEDIA_AUDIO : MEDIA_VIDEO;
    sink.Write("relay_" + name, std::span<const uint8_t>(out.data(), wire::BuildMediaRelay(out, 1, 2, 4, media, payload)));
  }
}

FUZZ_SEEDS(media_client) {
  std::array<uint8_t, kMaxDatagram> out{};
  auto from = [](uint8_t source, std::span<const uint8_t> bytes) {
    std::string packet(1, static_cast<char>(source));
    packet.append(bytes.begin(), bytes.end());
    std::string framed;
    fuzz_packets::Append(framed, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
    return framed;
  };
  // A frame of three fragments from the peer, in order and out of order.
  const Bytes frame = VideoPacket();
  Bytes big(2 * kMaxVideoFragment + 100, 0x21);
  std::copy(frame.begin(), frame.end(), big.begin());
  auto fragments = [&](uint16_t number, std::initializer_list<uint8_t> order) {
    std::string packets;
    for (uint8_t index : order) {
      const auto part = std::span<const uint8_t>(big).subspan(index * kMaxVideoFragment,
                                                               index == 2 ? 100 : kMaxVideoFragment);
      packets += from(0, std::span<const uint8_t>(out.data(), wire::BuildVideoFrag(out, number, 3, index, part)));
    }
    return packets;
  };
  sink.Write("video_in_order", fragments(5, {0, 1, 2}));
  sink.Write("video_shuffled", fragments(6, {2, 0, 1}));
  std::string mixed;
  for (const auto& [name, payload] : Payloads()) {
    mixed += from(0, payload);
    mixed += from(1, std::span<const uint8_t>(out.data(), wire::BuildMediaRelay(out, 1, 2, 7, MEDIA_VIDEO, payload)));
    mixed += from(2, payload);
  }
  mixed += from(1, wire::BuildRecvRep(1, 2, 3, 7, MEDIA_VIDEO, 1, 0));
  mixed += from(1, wire::BuildSendReq(1, 2, 3, MEDIA_AUDIO, 1));
  mixed += from(3 | 8, {});
  mixed += from(3, {});
  sink.Write("mixed", mixed);
}

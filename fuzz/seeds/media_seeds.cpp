// Seeds of media_datagram: one datagram of every kind the media client
// receives, each media payload both inside a link's data message and relayed
// by the server. Seeds of media_client: what reaches the client from peers
// and the server, as the target splits it. Seeds of net_engine: what the
// server, the peer and a stranger send the engine and its links, with time
// passing and the owner's own calls in between.

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio_packet.h"
#include "net_engine_ops.h"
#include "packets.h"
#include "seeds/seeds.h"
#include "video_packet.h"
#include "wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fills a kAudioPacketBytes packet with 0x5A, then writes a header with sequence 0x1234 over its
// start.
Bytes AudioPacket() {
  Bytes packet(kAudioPacketBytes, 0x5A);
  AudioPacketHeader header;
  header.sequence = 0x1234;
  WriteAudioHeader(header, packet);
  return packet;
}

// The header is written over the first kVideoHeaderBytes, leaving 40 bytes of 0x33 as the frame
// body; the flags combine the key-frame flag with 1.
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

// n is the length the builder reported, so only that prefix of the scratch array becomes the
// payload.
Bytes Sized(const std::array<uint8_t, kMaxDatagram>& out, size_t n) { return Bytes(out.begin(), out.begin() + n); }

// The order matters: callers take Payloads()[0] as the control message and Payloads()[1] as the
// audio data. The scratch array is reused, so each result is copied out before the next builder
// overwrites it.
std::vector<std::pair<std::string, Bytes>> Payloads() {
  std::array<uint8_t, kMaxDatagram> out{};
  std::vector<std::pair<std::string, Bytes>> payloads;
  const auto control = wire::BuildAvControl(P2P_VIDEO_REQ, 1);
  payloads.emplace_back("control", Bytes(control.begin(), control.end()));
  payloads.emplace_back("audio", Sized(out, wire::BuildAudioData(out, AudioPacket())));
  const Bytes video = VideoPacket();
  // Frame 9 declared with two fragments: video_first carries fragment 0 with the full video
  // header, video_next fragment 1 with 30 plain bytes.
  payloads.emplace_back("video_first", Sized(out, wire::BuildVideoFrag(out, 9, 2, 0, video)));
  payloads.emplace_back("video_next", Sized(out, wire::BuildVideoFrag(out, 9, 2, 1, Bytes(30, 0x44))));
  return payloads;
}

}  // namespace

FUZZ_SEEDS(media_datagram) {
  const PeerAddress address{0x0100007F, 10001, 0x0A00A8C0, 10002};
  sink.Write("nat_addr", wire::BuildNatAddr(0x0100007F, 10005));
  sink.Write("login_rep", wire::BuildLoginRep(1, 2, 3, 1, 0));
  // Kept so the same request can travel again inside the relay message.
  const auto req = wire::BuildConMessage(CON_REQ, 3, 4, address);
  sink.Write("con_req", req);
  sink.Write("con_rep", wire::BuildConMessage(CON_REP, 4, 3, address));
  sink.Write("con_relay", wire::BuildConRelay(1, 2, 4, 3, req));
  sink.Write("keepalive", wire::BuildConShort(CON_KEEPALIVE, 4, 3));
  sink.Write("bye", wire::BuildConShort(CON_BYE, 4, 3));
  // Each Write copies the span into a string, so the scratch array can be rebuilt for the next
  // message straight away.
  std::array<uint8_t, kMaxDatagram> out{};
  for (const auto& [name, payload] : Payloads()) {
    sink.Write("data_" + name, std::span<const uint8_t>(out.data(), wire::BuildConData(out, 4, 3, payload)));
    // Only the audio payload is relayed as MEDIA_AUDIO; control and both video fragments go out as
    // MEDIA_VIDEO.
    const uint8_t media = name == "audio" ? MEDIA_AUDIO : MEDIA_VIDEO;
    sink.Write("relay_" + name, std::span<const uint8_t>(out.data(), wire::BuildMediaRelay(out, 1, 2, 4, media, payload)));
  }
}

FUZZ_SEEDS(media_client) {
  std::array<uint8_t, kMaxDatagram> out{};
  // Each packet is one source byte followed by the bytes, framed with fuzz_packets::Append.
  auto from = [](uint8_t source, std::span<const uint8_t> bytes) {
    std::string packet(1, static_cast<char>(source));
    packet.append(bytes.begin(), bytes.end());
    std::string framed;
    fuzz_packets::Append(framed, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
    return framed;
  };
  // A frame of three fragments from the peer, in order and out of order.
  const Bytes frame = VideoPacket();
  // Three fragments: 0 and 1 take kMaxVideoFragment bytes each, 2 takes the last 100, so fragment
  // 2 starts at 2 * kMaxVideoFragment and ends exactly at big's end. The copied video packet must
  // fit in big.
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
  // A different frame number keeps the shuffled fragments apart from frame 5.
  sink.Write("video_shuffled", fragments(6, {2, 0, 1}));
  std::string mixed;
  // Every payload arrives three times: with source byte 0, with source byte 1 inside a media
  // relay, and with source byte 2.
  for (const auto& [name, payload] : Payloads()) {
    mixed += from(0, payload);
    mixed += from(1, std::span<const uint8_t>(out.data(), wire::BuildMediaRelay(out, 1, 2, 7, MEDIA_VIDEO, payload)));
    mixed += from(2, payload);
  }
  mixed += from(1, wire::BuildRecvRep(1, 2, 3, 7, MEDIA_VIDEO, 1, 0));
  mixed += from(1, wire::BuildSendReq(1, 2, 3, MEDIA_AUDIO, 1));
  // Packets made of the source byte alone, with no body.
  mixed += from(3 | 8, {});
  mixed += from(3, {});
  sink.Write("mixed", mixed);
}

FUZZ_SEEDS(net_engine) {
  using namespace net_engine_ops;
  std::array<uint8_t, kMaxDatagram> out{};
  // Wraps a payload in a data message from sender to receiver and copies it out of the scratch
  // array.
  auto data = [&](uint32_t sender, uint32_t receiver, std::span<const uint8_t> payload) {
    return Bytes(out.begin(), out.begin() + wire::BuildConData(out, sender, receiver, payload));
  };
  const PeerAddress somewhere{0x0100007F, 10090, 0x0100007F, 10091};
  // Shared by stranger and accept, so the same request comes once from a stranger and once through
  // the server's relay and the other link.
  const auto fromOther = wire::BuildConMessage(CON_REQ, kOther, kOwn, somewhere);
  // kTimePasses takes a one-byte count; seven here.
  const uint8_t seconds[] = {7};

  std::string server = Op(Datagram(From::Server, To::Engine), wire::BuildNatAddr(0x0100007F, 10000));
  server += Op(Datagram(From::Server, To::Engine), wire::BuildSendReq(kRoom, kDesk, kOwn, MEDIA_AUDIO, 1));
  server += Op(Datagram(From::Server, To::Engine), wire::BuildRecvRep(kRoom, kDesk, kOwn, kPeer, MEDIA_VIDEO, 1, 0));
  server += Op(Datagram(From::Server, To::Engine),
               wire::BuildConRelay(kRoom, kDesk, kPeer, kOwn, wire::BuildConMessage(CON_REP, kPeer, kOwn, somewhere)));
  server += Op(Datagram(From::Server, To::Engine), wire::BuildLoginRep(kRoom, kDesk, kOwn, 1, 0));
  server += Op(Datagram(From::Server, To::PeerLink), wire::BuildNatAddr(0x0100007F, 10001));
  sink.Write("server", server);
  // The same login reply as in server, but with its last argument 1 instead of 0.
  sink.Write("refusal", Op(Datagram(From::Server, To::Engine), wire::BuildLoginRep(kRoom, kDesk, kOwn, 1, 1)));

  std::string peer = Op(Datagram(From::Peer, To::PeerLink), wire::BuildConMessage(CON_REP, kPeer, kOwn, somewhere));
  peer += Op(Datagram(From::Peer, To::PeerLink), wire::BuildConShort(CON_KEEPALIVE, kPeer, kOwn));
  // All four payloads, then bye, then the audio payload once more on the link that was just
  // closed.
  for (const auto& [name, payload] : Payloads()) {
    peer += Op(Datagram(From::Peer, To::PeerLink), data(kPeer, kOwn, payload));
  }
  peer += Op(Datagram(From::Peer, To::PeerLink), wire::BuildConShort(CON_BYE, kPeer, kOwn));
  peer += Op(Datagram(From::Peer, To::PeerLink), data(kPeer, kOwn, Payloads()[1].second));
  sink.Write("peer", peer);

  std::string stranger;
  // The same eight datagrams go first to the peer link, then to the engine.
  for (const To to : {To::PeerLink, To::Engine}) {
    stranger += Op(Datagram(From::Stranger, to), wire::BuildConMessage(CON_REQ, kPeer, kOwn, somewhere));
    stranger += Op(Datagram(From::Stranger, to), wire::BuildConMessage(CON_REP, kPeer, kOwn, somewhere));
    stranger += Op(Datagram(From::Stranger, to), data(kPeer, kOwn, Payloads()[1].second));
    stranger += Op(Datagram(From::Stranger, to), wire::BuildConShort(CON_KEEPALIVE, kPeer, kOwn));
    stranger += Op(Datagram(From::Stranger, to), wire::BuildConShort(CON_BYE, kPeer, kOwn));
    stranger += Op(Datagram(From::Stranger, to), wire::BuildNatAddr(0x0200007F, 4444));
    stranger += Op(Datagram(From::Stranger, to), wire::BuildLoginRep(kRoom, kDesk, kOwn, 1, 1));
    stranger += Op(Datagram(From::Stranger, to), wire::BuildConRelay(kRoom, kDesk, kOther, kOwn, fromOther));
  }
  sink.Write("stranger", stranger);

  // A link the server's relay asks for, its answer and its data; then it
  // gives up.
  std::string accept = Op(Datagram(From::Server, To::Engine), wire::BuildConRelay(kRoom, kDesk, kOther, kOwn, fromOther));
  accept += Op(Datagram(From::Server, To::OtherLink), wire::BuildNatAddr(0x0100007F, 10002));
  accept += Op(Datagram(From::Peer, To::OtherLink), fromOther);
  accept += Op(Datagram(From::Peer, To::OtherLink), data(kOther, kOwn, Payloads()[0].second));
  // The relayed request is sent a second time after the link is up, and then three 7-second ticks
  // (21 seconds in all) pass.
  accept += Op(Datagram(From::Server, To::Engine), wire::BuildConRelay(kRoom, kDesk, kOther, kOwn, fromOther));
  for (int i = 0; i < 3; ++i) accept += Op(kTimePasses, seconds);
  sink.Write("accept", accept);

  const uint8_t twentyOne[] = {21}, fortyOne[] = {41};
  // Two ticks of 7 and 41 seconds, 48 seconds in all.
  sink.Write("silence", Op(kTimePasses, seconds) + Op(kTimePasses, fortyOne));

  std::string owner;
  for (const auto& [name, payload] : Payloads()) owner += Op(kSendToPeer, payload);
  owner += Op(kSendToServer, wire::BuildRecvReq(kRoom, kDesk, kOwn, kPeer, MEDIA_AUDIO, 1));
  // kLinkUser with no argument here, unlike relink below, which passes a user.
  owner += Op(kLinkUser);
  owner += Op(Datagram(From::Server, To::OtherLink), wire::BuildNatAddr(0x0100007F, 10003));
  owner += Op(kDropPeer);
  owner += Op(Datagram(From::Peer, To::PeerLink), wire::BuildConShort(CON_KEEPALIVE, kPeer, kOwn));
  owner += Op(kTimePasses, twentyOne);
  sink.Write("owner", owner);

  // The peer says bye; the owner drops the lost link and asks for a new one
  // at once, which comes up; then the peer says bye again.
  const uint8_t peerUser[] = {kPeer, 0, 0, 0};
  std::string relink = Op(Datagram(From::Peer, To::PeerLink), wire::BuildConShort(CON_BYE, kPeer, kOwn));
  relink += Op(kDropPeer);
  relink += Op(kLinkUser, peerUser);
  relink += Op(Datagram(From::Server, To::PeerLink), wire::BuildNatAddr(0x0100007F, 10004));
  relink += Op(Datagram(From::Peer, To::PeerLink), wire::BuildConMessage(CON_REQ, kPeer, kOwn, somewhere));
  relink += Op(Datagram(From::Peer, To::PeerLink), wire::BuildConShort(CON_BYE, kPeer, kOwn));
  sink.Write("relink", relink);
}

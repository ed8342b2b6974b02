/*
 * Builds and parses the client's datagrams with the Writer and Reader from wire.h. Fixed-size
 * builders fill a zeroed std::array whose size matches their fields exactly, so the writer never
 * runs out. Payload builders check the payload limit themselves and return the Writer's size,
 * which is 0 when the caller's buffer is too small. Parsers check the type byte and the size
 * before reading, so no read runs past the end. The spans they return point into the datagram
 * passed in.
 */
#include "wire.h"

namespace wire {

namespace {

// This is an exact size, not a minimum. The size test runs first, so d[0] is never read on an
// empty span.
bool Is(std::span<const uint8_t> d, uint8_t type, size_t size) {
  return d.size() == size && d[0] == type;
}

}  // namespace

// The head is 13 bytes: type at 0, room at 1, desk at 5, user at 9.
Writer& WriteHead(Writer& w, uint8_t type, uint32_t room, uint32_t desk, uint32_t user) {
  return w.U8(type).U32(room).U32(desk).U32(user);
}

Head ReadHead(Reader& r) {
  Head h;
  h.type = r.U8();
  h.room = r.U32();
  h.desk = r.U32();
  h.user = r.U32();
  return h;
}

// ---- Client to media server -------------------------------------------------

std::array<uint8_t, kLoginSize> BuildLogin(uint32_t room, uint32_t desk, uint32_t user, bool login) {
  std::array<uint8_t, kLoginSize> out{};
  Writer w(out);
  WriteHead(w, MSG_LOGIN, room, desk, user).U8(login ? 1 : 0);
  return out;
}

std::array<uint8_t, kRecvReqSize> BuildRecvReq(uint32_t room, uint32_t desk, uint32_t user,
                                               uint32_t remote, uint8_t media, uint8_t recv) {
  std::array<uint8_t, kRecvReqSize> out{};
  Writer w(out);
  WriteHead(w, MSG_RECV_REQ, room, desk, user).U32(remote).U8(media).U8(recv);
  return out;
}

std::array<uint8_t, kSendRepSize> BuildSendRep(uint32_t room, uint32_t desk, uint32_t user,
                                               uint8_t media, uint8_t send) {
  std::array<uint8_t, kSendRepSize> out{};
  Writer w(out);
  // The zero byte after media and send brings the message to kSendRepSize, 16 bytes.
  WriteHead(w, MSG_SEND_REP, room, desk, user).U8(media).U8(send).U8(0);
  return out;
}

std::array<uint8_t, kConRelaySize> BuildConRelay(uint32_t room, uint32_t desk, uint32_t user,
                                                 uint32_t remote,
                                                 const std::array<uint8_t, kConMessageSize>& inner) {
  std::array<uint8_t, kConRelaySize> out{};
  Writer w(out);
  // 40 bytes: the 13-byte head, the remote user at 13, the length 21 at 17 and the wrapped message
  // at 19.
  WriteHead(w, MSG_CON_RELAY, room, desk, user).U32(remote).U16(kConRelayInnerLength).Bytes(inner);
  return out;
}

std::array<uint8_t, kKeepAliveSize> BuildKeepAlive(uint32_t room, uint32_t desk, uint32_t user) {
  std::array<uint8_t, kKeepAliveSize> out{};
  Writer w(out);
  WriteHead(w, MSG_KEEPALIVE, room, desk, user);
  return out;
}

std::array<uint8_t, kNatQuerySize> BuildNatQuery() { return {MSG_NAT_QUERY, 0}; }

size_t BuildMediaRelayHeader(std::span<uint8_t> out, uint32_t room, uint32_t desk, uint32_t user,
                             uint8_t media) {
  Writer w(out);
  WriteHead(w, MSG_MEDIA_RELAY, room, desk, user).U8(media);
  // Returns 14 when out has room, so the caller appends the payload at that offset, and 0
  // otherwise.
  return w.size();
}

size_t BuildMediaRelay(std::span<uint8_t> out, uint32_t room, uint32_t desk, uint32_t user,
                       uint8_t media, std::span<const uint8_t> payload) {
  // The payload may take what the 1450-byte datagram leaves after the 14-byte header, 1 to 1436
  // bytes.
  if (payload.empty() || payload.size() > kMaxDatagram - kMediaRelayHeaderSize) return 0;
  Writer w(out);
  WriteHead(w, MSG_MEDIA_RELAY, room, desk, user).U8(media).Bytes(payload);
  return w.size();
}

std::optional<Login> ParseLogin(std::span<const uint8_t> d) {
  if (!Is(d, MSG_LOGIN, kLoginSize)) return std::nullopt;
  Reader r(d);
  const Head h = ReadHead(r);
  // The exact-size check guarantees all 14 bytes exist, so no read falls back to zero.
  Login m{h.room, h.desk, h.user, r.U8()};
  return m;
}

std::optional<RecvReq> ParseRecvReq(std::span<const uint8_t> d) {
  if (!Is(d, MSG_RECV_REQ, kRecvReqSize)) return std::nullopt;
  Reader r(d);
  const Head h = ReadHead(r);
  RecvReq m{h.room, h.desk, h.user, 0, 0, 0};
  m.remote = r.U32();
  m.media = r.U8();
  m.recv = r.U8();
  return m;
}

std::optional<SendRep> ParseSendRep(std::span<const uint8_t> d) {
  if (!Is(d, MSG_SEND_REP, kSendRepSize)) return std::nullopt;
  Reader r(d);
  const Head h = ReadHead(r);
  SendRep m{h.room, h.desk, h.user, 0, 0};
  m.media = r.U8();
  m.send = r.U8();
  return m;
}

std::optional<KeepAlive> ParseKeepAlive(std::span<const uint8_t> d) {
  if (!Is(d, MSG_KEEPALIVE, kKeepAliveSize)) return std::nullopt;
  Reader r(d);
  const Head h = ReadHead(r);
  return KeepAlive{h.room, h.desk, h.user};
}

bool IsNatQuery(std::span<const uint8_t> d) { return Is(d, MSG_NAT_QUERY, kNatQuerySize); }

// ---- Media server to client ---------------------------------------------------

std::array<uint8_t, kLoginRepSize> BuildLoginRep(uint32_t room, uint32_t desk, uint32_t user,
                                                 uint8_t echo, uint8_t result) {
  std::array<uint8_t, kLoginRepSize> out{};
  Writer w(out);
  WriteHead(w, MSG_LOGIN_REP, room, desk, user).U8(echo).U8(result);
  return out;
}

std::array<uint8_t, kRecvRepSize> BuildRecvRep(uint32_t room, uint32_t desk, uint32_t user,
                                               uint32_t remote, uint8_t media, uint8_t recv,
                                               uint8_t result) {
  std::array<uint8_t, kRecvRepSize> out{};
  Writer w(out);
  WriteHead(w, MSG_RECV_REP, room, desk, user).U32(remote).U8(media).U8(recv).U8(result);
  return out;
}

std::array<uint8_t, kSendReqSize> BuildSendReq(uint32_t room, uint32_t desk, uint32_t user,
                                               uint8_t media, uint8_t send) {
  std::array<uint8_t, kSendReqSize> out{};
  Writer w(out);
  WriteHead(w, MSG_SEND_REQ, room, desk, user).U8(media).U8(send);
  return out;
}

std::array<uint8_t, kNatAddrSize> BuildNatAddr(uint32_t ip, uint16_t port) {
  std::array<uint8_t, kNatAddrSize> out{};
  Writer w(out);
  w.U8(MSG_NAT_ADDR).Ip(ip).U16(port);
  return out;
}

std::optional<LoginRep> ParseLoginRep(std::span<const uint8_t> d) {
  if (!Is(d, MSG_LOGIN_REP, kLoginRepSize)) return std::nullopt;
  // Offsets 13 and 14 follow the 13-byte head, which the client does not read.
  return LoginRep{d[13], d[14]};
}

std::optional<RecvRep> ParseRecvRep(std::span<const uint8_t> d) {
  if (!Is(d, MSG_RECV_REP, kRecvRepSize)) return std::nullopt;
  Reader r(d);
  ReadHead(r);  // not read by the client
  RecvRep m;
  // The field at offset 13 is the remote user the request named.
  m.user = r.U32();
  m.media = r.U8();
  m.recv = r.U8();
  m.result = r.U8();
  return m;
}

std::optional<SendReq> ParseSendReq(std::span<const uint8_t> d) {
  if (!Is(d, MSG_SEND_REQ, kSendReqSize)) return std::nullopt;
  return SendReq{d[13], d[14]};
}

std::optional<NatAddr> ParseNatAddr(std::span<const uint8_t> d) {
  if (!Is(d, MSG_NAT_ADDR, kNatAddrSize)) return std::nullopt;
  Reader r(d);
  // Skips the type byte. The ip at 1 is copied as raw network-order bytes, and the port at 5 is
  // little endian.
  r.Skip(1);
  NatAddr m;
  m.ip = r.Ip();
  m.port = r.U16();
  return m;
}

// ---- Both directions -----------------------------------------------------------

std::optional<ConRelay> ParseConRelay(std::span<const uint8_t> d) {
  // This is a minimum size: the wrapped message ends exactly at 40, so any later bytes are never
  // read.
  if (d.size() < kConRelaySize || d[0] != MSG_CON_RELAY) return std::nullopt;
  Reader r(d);
  const Head h = ReadHead(r);
  ConRelay m{h.room, h.desk, h.user, 0, {}};
  m.to = r.U32();
  if (r.U16() != kConRelayInnerLength) return std::nullopt;
  m.inner.type = r.U8();
  // Any other wrapped type rejects the whole relay.
  if (m.inner.type != CON_REQ && m.inner.type != CON_REP) return std::nullopt;
  m.inner.sender = r.U32();
  m.inner.receiver = r.U32();
  m.inner.address = r.Address();
  return m;
}

std::optional<MediaRelay> ParseMediaRelay(std::span<const uint8_t> d) {
  // The size must be strictly more than the header, so the payload has at least one byte.
  if (d.size() <= kMediaRelayHeaderSize || d[0] != MSG_MEDIA_RELAY) return std::nullopt;
  Reader r(d);
  const Head h = ReadHead(r);
  MediaRelay m{h.room, h.desk, h.user, 0, {}};
  m.media = r.U8();
  m.payload = r.Rest();
  return m;
}

// ---- Between two peer links ---------------------------------------------------

std::array<uint8_t, kConMessageSize> BuildConMessage(uint8_t type, uint32_t sender, uint32_t receiver,
                                                     const PeerAddress& address) {
  std::array<uint8_t, kConMessageSize> out{};
  Writer w(out);
  w.U8(type).U32(sender).U32(receiver).Address(address);
  return out;
}

std::array<uint8_t, kConShortSize> BuildConShort(uint8_t type, uint32_t sender, uint32_t receiver) {
  std::array<uint8_t, kConShortSize> out{};
  Writer w(out);
  w.U8(type).U32(sender).U32(receiver);
  return out;
}

size_t BuildConData(std::span<uint8_t> out, uint32_t sender, uint32_t receiver,
                    std::span<const uint8_t> payload) {
  if (payload.empty() || payload.size() > kMaxConPayload) return 0;
  Writer w(out);
  w.U8(CON_DATA).U32(sender).U32(receiver).Bytes(payload);
  return w.size();
}

std::optional<PeerMessage> ParsePeerMessage(std::span<const uint8_t> d) {
  if (d.empty()) return std::nullopt;
  const uint8_t type = d[0];
  // The size rule depends on the type and is checked before any field is read. It is 21 for
  // CON_REQ and CON_REP and 9 for the short types. For CON_DATA it is 10 to 1450, a payload of 1
  // to 1441 bytes. Unknown types are refused.
  switch (type) {
    case CON_REQ:
    case CON_REP:
      if (d.size() != kConMessageSize) return std::nullopt;
      break;
    case CON_KEEPALIVE:
    case CON_BYE:
      if (d.size() != kConShortSize) return std::nullopt;
      break;
    case CON_DATA:
      if (d.size() <= kConShortSize || d.size() > kMaxDatagram) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  Reader r(d);
  r.Skip(1);
  PeerMessage m;
  m.type = type;
  m.sender = r.U32();
  m.receiver = r.U32();
  if (type == CON_REQ || type == CON_REP) m.address = r.Address();
  // The payload is every byte after offset 9 and points into d.
  if (type == CON_DATA) m.payload = r.Rest();
  return m;
}

// ---- Media payloads ----------------------------------------------------------------

std::array<uint8_t, kAvControlSize> BuildAvControl(uint8_t type, uint8_t recv) {
  // The type is taken as given; the two trailing bytes are zero.
  return {type, recv, 0, 0};
}

size_t BuildAudioData(std::span<uint8_t> out, std::span<const uint8_t> packet) {
  if (packet.empty() || packet.size() > kMaxAudioPacket) return 0;
  Writer w(out);
  // At most 1000 bytes in all: the 'T' byte and up to 999 bytes of audio.
  w.U8(P2P_AUDIO_DATA).Bytes(packet);
  return w.size();
}

size_t BuildVideoFragHeader(std::span<uint8_t> out, uint16_t frame, uint8_t count, uint8_t index) {
  Writer w(out);
  // 5 bytes: 'U', frame at 1 (little endian), count at 3, index at 4.
  w.U8(P2P_VIDEO_FRAG).U16(frame).U8(count).U8(index);
  return w.size();
}

size_t BuildVideoFrag(std::span<uint8_t> out, uint16_t frame, uint8_t count, uint8_t index,
                      std::span<const uint8_t> data) {
  if (data.empty() || data.size() > kMaxVideoFragment) return 0;
  Writer w(out);
  w.U8(P2P_VIDEO_FRAG).U16(frame).U8(count).U8(index).Bytes(data);
  return w.size();
}

std::optional<AvControl> ParseAvControl(std::span<const uint8_t> d) {
  // 'P' to 'S' are consecutive character codes, so the range test accepts exactly the four control
  // types.
  if (d.size() != kAvControlSize || d[0] < P2P_AUDIO_REQ || d[0] > P2P_VIDEO_REP) return std::nullopt;
  return AvControl{d[0], d[1]};
}

std::optional<std::span<const uint8_t>> ParseAudioData(std::span<const uint8_t> d) {
  // A 'T' byte followed by at least one byte of audio.
  if (d.size() < 2 || d[0] != P2P_AUDIO_DATA) return std::nullopt;
  return d.subspan(1);
}

std::optional<VideoFrag> ParseVideoFrag(std::span<const uint8_t> d) {
  // At least one data byte must follow the 5-byte header. CVideoAssembler::Add drops data longer
  // than kMaxVideoFragment.
  if (d.size() <= kVideoFragHeaderSize || d[0] != P2P_VIDEO_FRAG) return std::nullopt;
  Reader r(d);
  r.Skip(1);
  VideoFrag m;
  m.frame = r.U16();
  m.count = r.U8();
  m.index = r.U8();
  m.data = r.Rest();
  return m;
}

}  // namespace wire

#pragma once
// The UDP protocol between a media client, the media server and a peer.
//
// Every datagram is written and read field by field from size-checked
// buffers: 32-bit ids and 16-bit ports little endian, IPv4 addresses as the
// four bytes held in a socket address (network order), no gaps. Builders of
// fixed-size messages return the bytes; builders of messages that carry a
// payload write into the caller's buffer and return the size (0 when the
// buffer or the payload does not fit). Parsers accept exactly the sizes the
// readers of each message take and return nothing otherwise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

// ---- Limits ------------------------------------------------------------

// Largest datagram sent or received.
constexpr size_t kMaxDatagram = 1450;
// Largest video fragment carried by one 'U' payload.
constexpr size_t kMaxVideoFragment = 1400;
// Largest audio packet that is sent (Linkora_WriteAudioData drops longer).
constexpr size_t kMaxAudioPacket = 999;

// ---- Message types -------------------------------------------------------

// Client to media server.
constexpr uint8_t MSG_LOGIN = 0;
constexpr uint8_t MSG_RECV_REQ = 1;
constexpr uint8_t MSG_SEND_REP = 2;
constexpr uint8_t MSG_CON_RELAY = 3;
constexpr uint8_t MSG_KEEPALIVE = 4;
constexpr uint8_t MSG_MEDIA_RELAY = 5;
constexpr uint8_t MSG_NAT_QUERY = 6;
// Media server to client.
constexpr uint8_t MSG_LOGIN_REP = 16;
constexpr uint8_t MSG_RECV_REP = 17;
constexpr uint8_t MSG_SEND_REQ = 18;
constexpr uint8_t MSG_NAT_ADDR = 22;
// Between two peer links.
constexpr uint8_t CON_REQ = '0';
constexpr uint8_t CON_REP = '1';
constexpr uint8_t CON_KEEPALIVE = '2';
constexpr uint8_t CON_BYE = '3';
constexpr uint8_t CON_DATA = '4';
// Media payloads, inside CON_DATA or MSG_MEDIA_RELAY.
constexpr uint8_t P2P_AUDIO_REQ = 'P';
constexpr uint8_t P2P_AUDIO_REP = 'Q';
constexpr uint8_t P2P_VIDEO_REQ = 'R';
constexpr uint8_t P2P_VIDEO_REP = 'S';
constexpr uint8_t P2P_AUDIO_DATA = 'T';
constexpr uint8_t P2P_VIDEO_FRAG = 'U';

// Media kinds in MSG_RECV_REQ, MSG_SEND_REQ, MSG_MEDIA_RELAY and replies.
constexpr uint8_t MEDIA_AUDIO = 1;
constexpr uint8_t MEDIA_VIDEO = 2;

// ---- Sizes ---------------------------------------------------------------

constexpr size_t kPeerAddressSize = 12;
constexpr size_t kLoginSize = 14;
constexpr size_t kRecvReqSize = 19;
constexpr size_t kSendRepSize = 16;
constexpr size_t kConRelaySize = 40;
constexpr size_t kKeepAliveSize = 13;
constexpr size_t kMediaRelayHeaderSize = 14;  // the payload starts here
constexpr size_t kNatQuerySize = 2;
constexpr size_t kLoginRepSize = 15;
constexpr size_t kRecvRepSize = 20;
constexpr size_t kSendReqSize = 15;
constexpr size_t kNatAddrSize = 7;
constexpr size_t kConMessageSize = 21;      // CON_REQ, CON_REP
constexpr size_t kConShortSize = 9;         // CON_KEEPALIVE, CON_BYE; CON_DATA header
constexpr size_t kMaxConPayload = kMaxDatagram - kConShortSize;  // 1441
constexpr size_t kAvControlSize = 4;        // 'P' to 'S'
constexpr size_t kVideoFragHeaderSize = 5;  // 'U' header before the data
// The u16 at offset 17 of MSG_CON_RELAY: the length of the wrapped message.
constexpr uint16_t kConRelayInnerLength = 21;

// ---- PeerAddress -------------------------------------------------------------

// The two addresses of one peer-link socket, 12 bytes on the wire. IPv4
// values are held as in a socket address (network order); ports in host order.
struct PeerAddress {
  uint32_t natIp = 0;
  uint16_t natPort = 0;
  uint32_t lanIp = 0;
  uint16_t lanPort = 0;

  bool operator==(const PeerAddress&) const = default;
};

namespace wire {

// ---- Field writer and reader ---------------------------------------------

// Writes fields one after the other into a fixed buffer. Once a field does
// not fit the writer fails and writes nothing more.
class Writer {
 public:
  explicit Writer(std::span<uint8_t> out) : out_(out) {}

  Writer& U8(uint8_t v) {
    if (Room(1)) out_[pos_++] = v;
    return *this;
  }
  Writer& U16(uint16_t v) {
    if (Room(2)) {
      out_[pos_++] = static_cast<uint8_t>(v);
      out_[pos_++] = static_cast<uint8_t>(v >> 8);
    }
    return *this;
  }
  Writer& U32(uint32_t v) {
    if (Room(4)) {
      for (int i = 0; i < 4; ++i) out_[pos_++] = static_cast<uint8_t>(v >> (8 * i));
    }
    return *this;
  }
  // An IPv4 address as held in a socket address: its bytes as they lie in
  // memory are already in network order.
  Writer& Ip(uint32_t net) {
    if (Room(4)) {
      std::memcpy(&out_[pos_], &net, 4);
      pos_ += 4;
    }
    return *this;
  }
  Writer& Bytes(std::span<const uint8_t> bytes) {
    if (Room(bytes.size()) && !bytes.empty()) {
      std::memcpy(&out_[pos_], bytes.data(), bytes.size());
      pos_ += bytes.size();
    }
    return *this;
  }
  Writer& Address(const PeerAddress& a) {
    return Ip(a.natIp).U16(a.natPort).Ip(a.lanIp).U16(a.lanPort);
  }

  bool ok() const { return ok_; }
  // Bytes written, or 0 when anything failed to fit.
  size_t size() const { return ok_ ? pos_ : 0; }

 private:
  bool Room(size_t n) {
    if (!ok_ || out_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  std::span<uint8_t> out_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Reads fields one after the other from a received datagram. Reading past
// the end fails the reader and yields zeros.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  uint8_t U8() { return Room(1) ? in_[pos_++] : 0; }
  uint16_t U16() {
    if (!Room(2)) return 0;
    uint16_t v = static_cast<uint16_t>(in_[pos_] | (in_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Room(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }
  uint32_t Ip() {
    uint32_t net = 0;
    if (Room(4)) {
      std::memcpy(&net, &in_[pos_], 4);
      pos_ += 4;
    }
    return net;
  }
  PeerAddress Address() {
    PeerAddress a;
    a.natIp = Ip();
    a.natPort = U16();
    a.lanIp = Ip();
    a.lanPort = U16();
    return a;
  }
  void Skip(size_t n) {
    if (Room(n)) pos_ += n;
  }
  // Everything not read yet.
  std::span<const uint8_t> Rest() const { return ok_ ? in_.subspan(pos_) : std::span<const uint8_t>(); }

  bool ok() const { return ok_; }

 private:
  bool Room(size_t n) {
    if (!ok_ || in_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The message type of a datagram: its first byte (0 for an empty one).
inline uint8_t TypeOf(std::span<const uint8_t> d) { return d.empty() ? 0 : d[0]; }

// ---- The head of server messages ------------------------------------------

// The type byte, room, desk and user that open most server messages.
struct Head {
  uint8_t type;
  uint32_t room, desk, user;
};
Writer& WriteHead(Writer& w, uint8_t type, uint32_t room, uint32_t desk, uint32_t user);
Head ReadHead(Reader& r);

// ---- Client to media server -------------------------------------------------

// MSG_LOGIN: login 1 logs in, 0 logs out.
std::array<uint8_t, kLoginSize> BuildLogin(uint32_t room, uint32_t desk, uint32_t user, bool login);
// MSG_RECV_REQ: ask the server to send (recv 1) or stop sending (0) the
// remote user's medium to this user.
std::array<uint8_t, kRecvReqSize> BuildRecvReq(uint32_t room, uint32_t desk, uint32_t user,
                                               uint32_t remote, uint8_t media, uint8_t recv);
// MSG_SEND_REP: the answer to MSG_SEND_REQ, echoing its media and bSend bytes.
std::array<uint8_t, kSendRepSize> BuildSendRep(uint32_t room, uint32_t desk, uint32_t user,
                                               uint8_t media, uint8_t send);
// MSG_CON_RELAY: a CON_REQ or CON_REP (21 bytes) sent through the server.
std::array<uint8_t, kConRelaySize> BuildConRelay(uint32_t room, uint32_t desk, uint32_t user,
                                                 uint32_t remote,
                                                 const std::array<uint8_t, kConMessageSize>& inner);
// MSG_KEEPALIVE.
std::array<uint8_t, kKeepAliveSize> BuildKeepAlive(uint32_t room, uint32_t desk, uint32_t user);
// MSG_NAT_QUERY.
std::array<uint8_t, kNatQuerySize> BuildNatQuery();
// MSG_MEDIA_RELAY: header and a media payload ('T' or 'U' message).
size_t BuildMediaRelay(std::span<uint8_t> out, uint32_t room, uint32_t desk, uint32_t user,
                       uint8_t media, std::span<const uint8_t> payload);
// Only the 14-byte MSG_MEDIA_RELAY header; the payload follows at offset 14.
size_t BuildMediaRelayHeader(std::span<uint8_t> out, uint32_t room, uint32_t desk, uint32_t user,
                             uint8_t media);

struct Login {
  uint32_t room, desk, user;
  uint8_t login;
};
struct RecvReq {
  uint32_t room, desk, user, remote;
  uint8_t media, recv;
};
struct SendRep {
  uint32_t room, desk, user;
  uint8_t media, send;
};
struct KeepAlive {
  uint32_t room, desk, user;
};
std::optional<Login> ParseLogin(std::span<const uint8_t> d);
std::optional<RecvReq> ParseRecvReq(std::span<const uint8_t> d);
std::optional<SendRep> ParseSendRep(std::span<const uint8_t> d);
std::optional<KeepAlive> ParseKeepAlive(std::span<const uint8_t> d);
bool IsNatQuery(std::span<const uint8_t> d);

// ---- Media server to client ---------------------------------------------------
// Bytes 1 to 12 of the replies are not read; the builders (used by the test
// server) fill them with the room, desk and user the reply is for.

std::array<uint8_t, kLoginRepSize> BuildLoginRep(uint32_t room, uint32_t desk, uint32_t user,
                                                 uint8_t echo, uint8_t result);
std::array<uint8_t, kRecvRepSize> BuildRecvRep(uint32_t room, uint32_t desk, uint32_t user,
                                               uint32_t remote, uint8_t media, uint8_t recv,
                                               uint8_t result);
std::array<uint8_t, kSendReqSize> BuildSendReq(uint32_t room, uint32_t desk, uint32_t user,
                                               uint8_t media, uint8_t send);
std::array<uint8_t, kNatAddrSize> BuildNatAddr(uint32_t ip, uint16_t port);

struct LoginRep {
  uint8_t echo;    // the login byte of the request: 0 answers a logout
  uint8_t result;  // 0 accepted
};
struct RecvRep {
  uint32_t user;  // whose media was requested
  uint8_t media, recv, result;
};
struct SendReq {
  uint8_t media, send;
};
struct NatAddr {
  uint32_t ip;
  uint16_t port;
};
std::optional<LoginRep> ParseLoginRep(std::span<const uint8_t> d);
std::optional<RecvRep> ParseRecvRep(std::span<const uint8_t> d);
std::optional<SendReq> ParseSendReq(std::span<const uint8_t> d);
std::optional<NatAddr> ParseNatAddr(std::span<const uint8_t> d);

// ---- Both directions -----------------------------------------------------------

// A CON_REQ or CON_REP, direct or wrapped in MSG_CON_RELAY.
struct ConMessage {
  uint8_t type;       // CON_REQ or CON_REP
  uint32_t sender;    // the requesting user
  uint32_t receiver;  // the user it is for
  PeerAddress address;  // the sender's link socket
};
struct ConRelay {
  uint32_t room, desk;
  uint32_t from;  // [9]: the user whose engine sent it
  uint32_t to;    // [13]: the user the server forwards it to
  ConMessage inner;
};
// MSG_CON_RELAY of 40 bytes or more whose wrapped length is 21 and whose
// wrapped message is a CON_REQ or CON_REP; anything else is ignored.
std::optional<ConRelay> ParseConRelay(std::span<const uint8_t> d);

struct MediaRelay {
  uint32_t room, desk, user;  // user: whose media it carries
  uint8_t media;
  std::span<const uint8_t> payload;  // from offset 14, at least one byte
};
// MSG_MEDIA_RELAY of 15 bytes or more.
std::optional<MediaRelay> ParseMediaRelay(std::span<const uint8_t> d);

// ---- Between two peer links ---------------------------------------------------

std::array<uint8_t, kConMessageSize> BuildConMessage(uint8_t type, uint32_t sender, uint32_t receiver,
                                                     const PeerAddress& address);
// CON_KEEPALIVE or CON_BYE.
std::array<uint8_t, kConShortSize> BuildConShort(uint8_t type, uint32_t sender, uint32_t receiver);
// CON_DATA with a media payload of 1 to 1441 bytes.
size_t BuildConData(std::span<uint8_t> out, uint32_t sender, uint32_t receiver,
                    std::span<const uint8_t> payload);

// One datagram between links, taken only with its exact size: CON_REQ and
// CON_REP 21 bytes, CON_KEEPALIVE and CON_BYE 9, CON_DATA 10 to 1450.
struct PeerMessage {
  uint8_t type;
  uint32_t sender;
  uint32_t receiver;
  PeerAddress address;                // CON_REQ, CON_REP
  std::span<const uint8_t> payload;   // CON_DATA
};
std::optional<PeerMessage> ParsePeerMessage(std::span<const uint8_t> d);

// ---- Media payloads ----------------------------------------------------------------

// 'P' to 'S': the request (recv 1 send me, 0 stop) or its echo.
std::array<uint8_t, kAvControlSize> BuildAvControl(uint8_t type, uint8_t recv);
// 'T' and an audio packet (1 to 999 bytes).
size_t BuildAudioData(std::span<uint8_t> out, std::span<const uint8_t> packet);
// Only the 5-byte 'U' header; the fragment data follows at offset 5.
size_t BuildVideoFragHeader(std::span<uint8_t> out, uint16_t frame, uint8_t count, uint8_t index);
// 'U' header and fragment data (at most 1400 bytes).
size_t BuildVideoFrag(std::span<uint8_t> out, uint16_t frame, uint8_t count, uint8_t index,
                      std::span<const uint8_t> data);

struct AvControl {
  uint8_t type;  // P2P_AUDIO_REQ .. P2P_VIDEO_REP
  uint8_t recv;
};
struct VideoFrag {
  uint16_t frame;
  uint8_t count;
  uint8_t index;
  std::span<const uint8_t> data;  // at least one byte
};
// 'P' to 'S', exactly 4 bytes.
std::optional<AvControl> ParseAvControl(std::span<const uint8_t> d);
// 'T' of 2 bytes or more: the audio packet.
std::optional<std::span<const uint8_t>> ParseAudioData(std::span<const uint8_t> d);
// 'U' of 6 bytes or more.
std::optional<VideoFrag> ParseVideoFrag(std::span<const uint8_t> d);

}  // namespace wire

/*
 * Checks the wire module's datagram builders and parsers against exact byte layouts. Fixed-size
 * builders return arrays, which Vec copies into vectors. Builders whose size depends on a payload
 * write into a caller's span and return the byte count, with 0 meaning refused; Built runs them
 * over a kMaxDatagram buffer. Each expected layout is spelled out as a hex string, so a failure
 * prints both byte sequences. Parsers are checked for the exact sizes and type bytes they take,
 * for reading back the fields the builders wrote, and for handing back nested payloads without
 * their headers.
 */
#include "wire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Ids whose bytes show their order on the wire: room 01..04, desk 05..08,
// user 09..0c, remote 0d..10.
constexpr uint32_t kRoom = 0x04030201;
constexpr uint32_t kDesk = 0x08070605;
constexpr uint32_t kUser = 0x0C0B0A09;
// Multi-byte ids go out little-endian, so kRoom is written 01 02 03 04 and each group of four in
// the golden strings ascends.
constexpr uint32_t kRemote = 0x100F0E0D;

// An IPv4 address as a socket address holds it.
uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t net;
  std::memcpy(&net, bytes, 4);
  return net;
}

// Two IP and port pairs. Each IP is written as stored and each port little-endian, so 10000
// (0x2710) appears as 10 27 in kAddr and 10001 as 11 27.
const PeerAddress kAddress{Ip(192, 168, 1, 20), 10000, Ip(10, 0, 0, 5), 10001};

// Renders bytes as lowercase two-digit hex with single spaces between them, the format of every
// expected string; {0xaa, 0x0b} gives "aa 0b".
std::string Hex(std::span<const uint8_t> d) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < d.size(); ++i) {
    // Four chars hold a space, two digits and the terminating NUL; the first byte gets no leading
    // space.
    std::snprintf(b, sizeof b, i ? " %02x" : "%02x", d[i]);
    s += b;
  }
  return s;
}

// Lets fixed-size builder output be stored as Bytes, like the span-writing builders' output.
template <size_t N>
Bytes Vec(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// Runs a builder that writes into a buffer and returns the bytes it wrote.
Bytes Built(const std::function<size_t(std::span<uint8_t>)>& build, size_t room = kMaxDatagram) {
  Bytes out(room);
  // The returned count trims the buffer to what was written. A refusing builder returns 0 and so
  // leaves an empty vector, which the refusal tests rely on. Passing a smaller room makes the
  // buffer itself the limit.
  out.resize(build(out));
  return out;
}

// Room, desk and user as every server message carries them right after its type byte.
const char* const kIds = "01 02 03 04 05 06 07 08 09 0a 0b 0c";
// kAddress as written: first IP, its port, second IP, its port.
const char* const kAddr = "c0 a8 01 14 10 27 0a 00 00 05 11 27";

// Joins parts with single spaces and no separator before the first, so pieces such as kIds splice
// into one hex line.
std::string Cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}

// One builder case: the name reported on failure, the bytes built and the hex expected.
struct Golden {
  const char* name;
  Bytes bytes;
  std::string hex;
};

TEST(WireTest, EveryBuilderWritesItsGoldenBytes) {
  const Bytes tPayload{'T', 0xaa, 0xbb};
  const Bytes packet{0xaa, 0xbb, 0xcc};
  const Bytes frag{0xde, 0xad};
  // In MSG_CON_RELAY the remote id is followed by 15 00, the wrapped CON_REQ's length of 21 as a
  // little-endian 16-bit value (1 type byte, 8 id bytes, 12 address bytes), then that message in
  // full. MEDIA_AUDIO is written 01 and MEDIA_VIDEO 02. P2P_VIDEO_FRAG writes frame 0x1234 as 34
  // 12, then count and index, then the data.
  const Golden cases[] = {
      {"MSG_LOGIN in", Vec(wire::BuildLogin(kRoom, kDesk, kUser, true)), Cat({"00", kIds, "01"})},
      {"MSG_LOGIN out", Vec(wire::BuildLogin(kRoom, kDesk, kUser, false)), Cat({"00", kIds, "00"})},
      {"MSG_RECV_REQ", Vec(wire::BuildRecvReq(kRoom, kDesk, kUser, kRemote, MEDIA_VIDEO, 1)),
       Cat({"01", kIds, "0d 0e 0f 10 02 01"})},
      {"MSG_SEND_REP", Vec(wire::BuildSendRep(kRoom, kDesk, kUser, MEDIA_AUDIO, 1)),
       Cat({"02", kIds, "01 01 00"})},
      {"MSG_CON_RELAY",
       Vec(wire::BuildConRelay(kRoom, kDesk, kUser, kRemote,
                               wire::BuildConMessage(CON_REQ, kUser, kRemote, kAddress))),
       Cat({"03", kIds, "0d 0e 0f 10 15 00 30 09 0a 0b 0c 0d 0e 0f 10", kAddr})},
      {"MSG_KEEPALIVE", Vec(wire::BuildKeepAlive(kRoom, kDesk, kUser)), Cat({"04", kIds})},
      {"MSG_MEDIA_RELAY",
       Built([&](auto out) { return wire::BuildMediaRelay(out, kRoom, kDesk, kUser, MEDIA_AUDIO, tPayload); }),
       Cat({"05", kIds, "01 54 aa bb"})},
      {"MSG_MEDIA_RELAY header",
       Built([&](auto out) { return wire::BuildMediaRelayHeader(out, kRoom, kDesk, kUser, MEDIA_VIDEO); }),
       Cat({"05", kIds, "02"})},
      {"MSG_NAT_QUERY", Vec(wire::BuildNatQuery()), "06 00"},
      {"MSG_LOGIN_REP", Vec(wire::BuildLoginRep(kRoom, kDesk, kUser, 1, 0)), Cat({"10", kIds, "01 00"})},
      {"MSG_RECV_REP", Vec(wire::BuildRecvRep(kRoom, kDesk, kUser, kRemote, MEDIA_AUDIO, 1, 7)),
       Cat({"11", kIds, "0d 0e 0f 10 01 01 07"})},
      {"MSG_SEND_REQ", Vec(wire::BuildSendReq(kRoom, kDesk, kUser, MEDIA_VIDEO, 1)),
       Cat({"12", kIds, "02 01"})},
      {"MSG_NAT_ADDR", Vec(wire::BuildNatAddr(Ip(192, 168, 1, 20), 10000)), "16 c0 a8 01 14 10 27"},
      {"CON_REQ", Vec(wire::BuildConMessage(CON_REQ, kUser, kRemote, kAddress)),
       Cat({"30 09 0a 0b 0c 0d 0e 0f 10", kAddr})},
      {"CON_REP", Vec(wire::BuildConMessage(CON_REP, kRemote, kUser, kAddress)),
       Cat({"31 0d 0e 0f 10 09 0a 0b 0c", kAddr})},
      {"CON_KEEPALIVE", Vec(wire::BuildConShort(CON_KEEPALIVE, kUser, kRemote)),
       "32 09 0a 0b 0c 0d 0e 0f 10"},
      {"CON_BYE", Vec(wire::BuildConShort(CON_BYE, kUser, kRemote)), "33 09 0a 0b 0c 0d 0e 0f 10"},
      {"CON_DATA", Built([&](auto out) { return wire::BuildConData(out, kUser, kRemote, tPayload); }),
       "34 09 0a 0b 0c 0d 0e 0f 10 54 aa bb"},
      {"P2P_AUDIO_REQ", Vec(wire::BuildAvControl(P2P_AUDIO_REQ, 1)), "50 01 00 00"},
      {"P2P_AUDIO_REP", Vec(wire::BuildAvControl(P2P_AUDIO_REP, 0)), "51 00 00 00"},
      {"P2P_VIDEO_REQ", Vec(wire::BuildAvControl(P2P_VIDEO_REQ, 0)), "52 00 00 00"},
      {"P2P_VIDEO_REP", Vec(wire::BuildAvControl(P2P_VIDEO_REP, 1)), "53 01 00 00"},
      {"P2P_AUDIO_DATA", Built([&](auto out) { return wire::BuildAudioData(out, packet); }), "54 aa bb cc"},
      {"P2P_VIDEO_FRAG", Built([&](auto out) { return wire::BuildVideoFrag(out, 0x1234, 3, 2, frag); }),
       "55 34 12 03 02 de ad"},
      {"P2P_VIDEO_FRAG header",
       Built([&](auto out) { return wire::BuildVideoFragHeader(out, 0xFFFF, 255, 254); }), "55 ff ff ff fe"},
  };
  // Comparing hex strings instead of vectors makes a mismatch print both layouts readably, tagged
  // with the case name.
  for (const auto& c : cases) EXPECT_EQ(Hex(c.bytes), c.hex) << c.name;
}

// Header sizes add up when messages nest: an audio 'T' byte adds 1, a fragment header 5, CON_DATA
// 9 and MSG_MEDIA_RELAY 14. So a 999-byte packet makes 1000 bytes, then 1009 inside CON_DATA or
// 1014 inside a relay.
TEST(WireTest, PayloadSizesAtTheLimits) {
  // The ASSERT on 1000 below pins kMaxAudioPacket to 999 accepted bytes; one more must be refused.
  const Bytes packet999(kMaxAudioPacket, 0x11), packet1000(kMaxAudioPacket + 1, 0x11);
  const Bytes frag1400(kMaxVideoFragment, 0x22), frag1401(kMaxVideoFragment + 1, 0x22);

  const Bytes audio = Built([&](auto out) { return wire::BuildAudioData(out, packet999); });
  ASSERT_EQ(audio.size(), 1000u);
  EXPECT_EQ(Built([&](auto out) { return wire::BuildConData(out, kUser, kRemote, audio); }).size(), 1009u);
  EXPECT_EQ(Built([&](auto out) {
              return wire::BuildMediaRelay(out, kRoom, kDesk, kUser, MEDIA_AUDIO, audio);
            }).size(),
            1014u);

  // A fragment of kMaxVideoFragment bytes plus its 5-byte header (type, 16-bit frame, count,
  // index) gives 1405; adding 9 or 14 gives 1414 and 1419.
  const Bytes video = Built([&](auto out) { return wire::BuildVideoFrag(out, 1, 2, 0, frag1400); });
  ASSERT_EQ(video.size(), 1405u);
  EXPECT_EQ(Built([&](auto out) { return wire::BuildConData(out, kUser, kRemote, video); }).size(), 1414u);
  EXPECT_EQ(Built([&](auto out) {
              return wire::BuildMediaRelay(out, kRoom, kDesk, kUser, MEDIA_VIDEO, video);
            }).size(),
            1419u);

  struct Refused {
    const char* name;
    size_t size;
  };
  const Bytes empty;
  // A CON_DATA payload of kMaxConPayload fills a datagram exactly, so kMaxConPayload equals
  // kMaxDatagram less the 9-byte header; one byte more must be refused.
  const Bytes con1441(kMaxConPayload, 1), con1442(kMaxConPayload + 1, 1);
  // Likewise a relay payload of kMaxDatagram less the relay header fills the datagram, and one
  // byte over must be refused.
  const Bytes relay1436(kMaxDatagram - kMediaRelayHeaderSize, 1), relay1437(relay1436.size() + 1, 1);
  EXPECT_EQ(Built([&](auto out) { return wire::BuildConData(out, kUser, kRemote, con1441); }).size(),
            kMaxDatagram);
  EXPECT_EQ(Built([&](auto out) {
              return wire::BuildMediaRelay(out, kRoom, kDesk, kUser, MEDIA_VIDEO, relay1436);
            }).size(),
            kMaxDatagram);
  // Every refusal shows as size 0. That covers oversize and empty payloads, and buffers one byte
  // smaller than the output: 999 bytes for a 1000-byte 'T' message and 13 for a 14-byte relay
  // header.
  const Refused refused[] = {
      {"audio packet of 1000 bytes", Built([&](auto out) { return wire::BuildAudioData(out, packet1000); }).size()},
      {"empty audio packet", Built([&](auto out) { return wire::BuildAudioData(out, empty); }).size()},
      {"fragment of 1401 bytes",
       Built([&](auto out) { return wire::BuildVideoFrag(out, 1, 2, 0, frag1401); }).size()},
      {"empty fragment", Built([&](auto out) { return wire::BuildVideoFrag(out, 1, 1, 0, empty); }).size()},
      {"CON_DATA payload of 1442 bytes",
       Built([&](auto out) { return wire::BuildConData(out, kUser, kRemote, con1442); }).size()},
      {"empty CON_DATA", Built([&](auto out) { return wire::BuildConData(out, kUser, kRemote, empty); }).size()},
      {"relay over 1450 bytes", Built([&](auto out) {
                                  return wire::BuildMediaRelay(out, kRoom, kDesk, kUser, MEDIA_VIDEO, relay1437);
                                }).size()},
      {"buffer one byte short",
       Built([&](auto out) { return wire::BuildAudioData(out, packet999); }, packet999.size()).size()},
      {"header buffer one byte short",
       Built([&](auto out) { return wire::BuildMediaRelayHeader(out, kRoom, kDesk, kUser, 1); }, 13).size()},
  };
  for (const auto& r : refused) EXPECT_EQ(r.size, 0u) << r.name;
}

// ---- Parsers: which datagrams each one takes -----------------------------------

Bytes Resized(Bytes b, size_t n, uint8_t fill = 0x5a) {
  // Pads with 0x5a or truncates, giving a message one byte too long or too short while its type
  // byte stays intact.
  b.resize(n, fill);
  return b;
}
Bytes WithByte(Bytes b, size_t at, uint8_t v) {
  // at() throws on an index past the end, so a case that names a bad position fails at once.
  b.at(at) = v;
  return b;
}

// One parser case: the datagram and whether the parser must accept it.
struct Acceptance {
  const char* name;
  std::function<bool(std::span<const uint8_t>)> parse;
  Bytes bytes;
  bool accepted;
};

// Reduces a parser's result to accepted or refused through has_value, so parsers with different
// result types share one table.
template <class F>
std::function<bool(std::span<const uint8_t>)> Takes(F f) {
  return [f](std::span<const uint8_t> d) { return f(d).has_value(); };
}

// Each fixed-size message must be accepted at its exact length and refused one byte shorter or
// longer, or under another type byte. MSG_CON_RELAY, MSG_MEDIA_RELAY and CON_DATA carry variable
// content and instead accept a range of sizes.
TEST(WireTest, EveryParserTakesExactlyItsSizes) {
  const Bytes login = Vec(wire::BuildLogin(kRoom, kDesk, kUser, true));
  const Bytes recvReq = Vec(wire::BuildRecvReq(kRoom, kDesk, kUser, kRemote, 1, 1));
  const Bytes sendRep = Vec(wire::BuildSendRep(kRoom, kDesk, kUser, 1, 1));
  const Bytes keepAlive = Vec(wire::BuildKeepAlive(kRoom, kDesk, kUser));
  const Bytes natQuery = Vec(wire::BuildNatQuery());
  const Bytes loginRep = Vec(wire::BuildLoginRep(kRoom, kDesk, kUser, 1, 0));
  const Bytes recvRep = Vec(wire::BuildRecvRep(kRoom, kDesk, kUser, kRemote, 1, 1, 0));
  const Bytes sendReq = Vec(wire::BuildSendReq(kRoom, kDesk, kUser, 1, 1));
  const Bytes natAddr = Vec(wire::BuildNatAddr(Ip(1, 2, 3, 4), 5));
  const Bytes conReq = Vec(wire::BuildConMessage(CON_REQ, kUser, kRemote, kAddress));
  const Bytes conRep = Vec(wire::BuildConMessage(CON_REP, kUser, kRemote, kAddress));
  const Bytes relay = Vec(wire::BuildConRelay(kRoom, kDesk, kUser, kRemote,
                                              wire::BuildConMessage(CON_REQ, kUser, kRemote, kAddress)));
  const Bytes relayRep = Vec(wire::BuildConRelay(kRoom, kDesk, kUser, kRemote,
                                                 wire::BuildConMessage(CON_REP, kUser, kRemote, kAddress)));
  // Payload 'T', 1 makes a 16-byte relay: 14 header bytes plus two.
  const Bytes media = Built([](auto out) {
    const uint8_t t[] = {'T', 1};
    return wire::BuildMediaRelay(out, kRoom, kDesk, kUser, 1, t);
  });
  const Bytes keep = Vec(wire::BuildConShort(CON_KEEPALIVE, kUser, kRemote));
  const Bytes bye = Vec(wire::BuildConShort(CON_BYE, kUser, kRemote));
  // A one-byte payload gives the shortest CON_DATA, 10 bytes.
  const Bytes data10 = Built([](auto out) {
    const uint8_t p[] = {'T'};
    return wire::BuildConData(out, kUser, kRemote, p);
  });
  const Bytes avReq = Vec(wire::BuildAvControl(P2P_AUDIO_REQ, 1));
  const Bytes audio = {'T', 0x42};
  // Written by hand: frame 1 as 01 00, count 1, index 0 and one data byte.
  const Bytes frag = {'U', 1, 0, 1, 0, 0x42};

  const auto login_ = Takes(wire::ParseLogin);
  const auto recvReq_ = Takes(wire::ParseRecvReq);
  const auto sendRep_ = Takes(wire::ParseSendRep);
  const auto keepAlive_ = Takes(wire::ParseKeepAlive);
  // IsNatQuery already returns bool, so it needs no Takes wrapper.
  const auto natQuery_ = [](std::span<const uint8_t> d) { return wire::IsNatQuery(d); };
  const auto loginRep_ = Takes(wire::ParseLoginRep);
  const auto recvRep_ = Takes(wire::ParseRecvRep);
  const auto sendReq_ = Takes(wire::ParseSendReq);
  const auto natAddr_ = Takes(wire::ParseNatAddr);
  const auto relay_ = Takes(wire::ParseConRelay);
  const auto media_ = Takes(wire::ParseMediaRelay);
  // ParsePeerMessage goes by the type byte: CON_REQ and CON_REP need 21 bytes, keep-alive and bye
  // 9, CON_DATA 10 to 1450. Unknown types and an empty datagram are refused.
  const auto peer_ = Takes(wire::ParsePeerMessage);
  // The control parser takes 'P' to 'S' at exactly 4 bytes. The audio and fragment parsers refuse
  // a message with no data after its header.
  const auto av_ = Takes(wire::ParseAvControl);
  const auto audio_ = Takes(wire::ParseAudioData);
  const auto frag_ = Takes(wire::ParseVideoFrag);

  // In MSG_CON_RELAY, bytes 17 and 18 hold the wrapped length, which must be 21, and byte 19 the
  // wrapped type, which must be CON_REQ or CON_REP. Bytes after the wrapped message are accepted,
  // as the 41-byte case shows. A MSG_MEDIA_RELAY needs at least one payload byte after its 14-byte
  // header.
  const Acceptance cases[] = {
      {"MSG_LOGIN 14", login_, login, true},
      {"MSG_LOGIN 13", login_, Resized(login, 13), false},
      {"MSG_LOGIN 15", login_, Resized(login, 15), false},
      {"MSG_LOGIN other type", login_, WithByte(login, 0, MSG_KEEPALIVE), false},
      {"MSG_RECV_REQ 19", recvReq_, recvReq, true},
      {"MSG_RECV_REQ 18", recvReq_, Resized(recvReq, 18), false},
      {"MSG_RECV_REQ 20", recvReq_, Resized(recvReq, 20), false},
      {"MSG_SEND_REP 16", sendRep_, sendRep, true},
      {"MSG_SEND_REP 15", sendRep_, Resized(sendRep, 15), false},
      {"MSG_SEND_REP 17", sendRep_, Resized(sendRep, 17), false},
      {"MSG_KEEPALIVE 13", keepAlive_, keepAlive, true},
      {"MSG_KEEPALIVE 14", keepAlive_, Resized(keepAlive, 14), false},
      {"MSG_NAT_QUERY 2", natQuery_, natQuery, true},
      {"MSG_NAT_QUERY 1", natQuery_, Resized(natQuery, 1), false},
      {"MSG_NAT_QUERY 3", natQuery_, Resized(natQuery, 3), false},
      {"MSG_LOGIN_REP 15", loginRep_, loginRep, true},
      {"MSG_LOGIN_REP 14", loginRep_, Resized(loginRep, 14), false},
      {"MSG_LOGIN_REP 16", loginRep_, Resized(loginRep, 16), false},
      {"MSG_LOGIN_REP other type", loginRep_, WithByte(loginRep, 0, MSG_SEND_REQ), false},
      {"MSG_RECV_REP 20", recvRep_, recvRep, true},
      {"MSG_RECV_REP 19", recvRep_, Resized(recvRep, 19), false},
      {"MSG_RECV_REP 21", recvRep_, Resized(recvRep, 21), false},
      {"MSG_SEND_REQ 15", sendReq_, sendReq, true},
      {"MSG_SEND_REQ 14", sendReq_, Resized(sendReq, 14), false},
      {"MSG_SEND_REQ 16", sendReq_, Resized(sendReq, 16), false},
      {"MSG_SEND_REQ other type", sendReq_, WithByte(sendReq, 0, MSG_LOGIN_REP), false},
      {"MSG_NAT_ADDR 7", natAddr_, natAddr, true},
      {"MSG_NAT_ADDR 6", natAddr_, Resized(natAddr, 6), false},
      {"MSG_NAT_ADDR 8", natAddr_, Resized(natAddr, 8), false},
      {"MSG_CON_RELAY CON_REQ 40", relay_, relay, true},
      {"MSG_CON_RELAY CON_REP 40", relay_, relayRep, true},
      {"MSG_CON_RELAY 41", relay_, Resized(relay, 41), true},
      {"MSG_CON_RELAY 39", relay_, Resized(relay, 39), false},
      {"MSG_CON_RELAY length 20", relay_, WithByte(relay, 17, 20), false},
      {"MSG_CON_RELAY length high byte", relay_, WithByte(relay, 18, 1), false},
      {"MSG_CON_RELAY wrapping a keep-alive", relay_, WithByte(relay, 19, CON_KEEPALIVE), false},
      {"MSG_CON_RELAY other type", relay_, WithByte(relay, 0, MSG_MEDIA_RELAY), false},
      {"MSG_MEDIA_RELAY 15", media_, Resized(media, 15), true},
      {"MSG_MEDIA_RELAY 16", media_, media, true},
      {"MSG_MEDIA_RELAY 14", media_, Resized(media, 14), false},
      {"MSG_MEDIA_RELAY other type", media_, WithByte(media, 0, MSG_CON_RELAY), false},
      {"CON_REQ 21", peer_, conReq, true},
      {"CON_REP 21", peer_, conRep, true},
      {"CON_REQ 20", peer_, Resized(conReq, 20), false},
      {"CON_REQ 22", peer_, Resized(conReq, 22), false},
      {"CON_REP 22", peer_, Resized(conRep, 22), false},
      {"CON_KEEPALIVE 9", peer_, keep, true},
      {"CON_KEEPALIVE 10", peer_, Resized(keep, 10), false},
      {"CON_KEEPALIVE 8", peer_, Resized(keep, 8), false},
      {"CON_BYE 9", peer_, bye, true},
      {"CON_BYE 10", peer_, Resized(bye, 10), false},
      {"CON_DATA 9", peer_, Resized(data10, 9), false},
      {"CON_DATA 10", peer_, data10, true},
      {"CON_DATA 1450", peer_, Resized(data10, 1450), true},
      {"CON_DATA 1451", peer_, Resized(data10, 1451), false},
      {"'5' is no link message", peer_, WithByte(keep, 0, '5'), false},
      {"MSG_NAT_ADDR is no link message", peer_, natAddr, false},
      {"empty datagram", peer_, Bytes{}, false},
      {"'P' 4", av_, avReq, true},
      {"'Q' 4", av_, WithByte(avReq, 0, P2P_AUDIO_REP), true},
      {"'R' 4", av_, WithByte(avReq, 0, P2P_VIDEO_REQ), true},
      {"'S' 4", av_, WithByte(avReq, 0, P2P_VIDEO_REP), true},
      {"'P' 5", av_, Resized(avReq, 5), false},
      {"'P' 3", av_, Resized(avReq, 3), false},
      {"'O' 4", av_, WithByte(avReq, 0, 'O'), false},
      {"'T' 4 as control", av_, WithByte(avReq, 0, 'T'), false},
      {"'T' 2", audio_, audio, true},
      {"'T' 1", audio_, Resized(audio, 1), false},
      {"'U' as audio", audio_, WithByte(audio, 0, 'U'), false},
      {"'U' 6", frag_, frag, true},
      {"'U' 5", frag_, Resized(frag, 5), false},
      {"'T' as fragment", frag_, WithByte(frag, 0, 'T'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.parse(c.bytes), c.accepted) << c.name;
}

// Round trips: each parsed field must equal what the builder was given.
TEST(WireTest, ParsersReadTheFieldsBuildersWrote) {
  const auto login = wire::ParseLogin(wire::BuildLogin(kRoom, kDesk, kUser, false));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->room, kRoom);
  EXPECT_EQ(login->desk, kDesk);
  EXPECT_EQ(login->user, kUser);
  // A false login flag is written and read back as 0.
  EXPECT_EQ(login->login, 0);

  const auto recvReq = wire::ParseRecvReq(wire::BuildRecvReq(kRoom, kDesk, kUser, kRemote, 2, 0));
  ASSERT_TRUE(recvReq);
  EXPECT_EQ(recvReq->user, kUser);
  EXPECT_EQ(recvReq->remote, kRemote);
  EXPECT_EQ(recvReq->media, 2);
  EXPECT_EQ(recvReq->recv, 0);

  const auto sendRep = wire::ParseSendRep(wire::BuildSendRep(kRoom, kDesk, kUser, 2, 1));
  ASSERT_TRUE(sendRep);
  EXPECT_EQ(sendRep->media, 2);
  EXPECT_EQ(sendRep->send, 1);

  const auto keepAlive = wire::ParseKeepAlive(wire::BuildKeepAlive(kRoom, kDesk, kUser));
  ASSERT_TRUE(keepAlive);
  EXPECT_EQ(keepAlive->desk, kDesk);

  const auto recvRep = wire::ParseRecvRep(wire::BuildRecvRep(kRoom, kDesk, kUser, kRemote, 2, 1, 9));
  ASSERT_TRUE(recvRep);
  // ParseRecvRep reports in its user field the id from bytes 13 to 16, which BuildRecvRep fills
  // from its remote argument.
  EXPECT_EQ(recvRep->user, kRemote);
  EXPECT_EQ(recvRep->media, 2);
  EXPECT_EQ(recvRep->recv, 1);
  EXPECT_EQ(recvRep->result, 9);

  // A port above 255 checks that both port bytes are read back in the order written.
  const auto natAddr = wire::ParseNatAddr(wire::BuildNatAddr(Ip(203, 0, 113, 9), 10049));
  ASSERT_TRUE(natAddr);
  EXPECT_EQ(natAddr->ip, Ip(203, 0, 113, 9));
  EXPECT_EQ(natAddr->port, 10049);

  // from and to come from the relay's user and remote slots, and the wrapped CON_REP is parsed in
  // full into inner.
  const auto relay = wire::ParseConRelay(wire::BuildConRelay(
      kRoom, kDesk, kUser, kRemote, wire::BuildConMessage(CON_REP, kUser, kRemote, kAddress)));
  ASSERT_TRUE(relay);
  EXPECT_EQ(relay->from, kUser);
  EXPECT_EQ(relay->to, kRemote);
  EXPECT_EQ(relay->inner.type, CON_REP);
  EXPECT_EQ(relay->inner.sender, kUser);
  EXPECT_EQ(relay->inner.receiver, kRemote);
  EXPECT_EQ(relay->inner.address, kAddress);

  // CON_REQ's sender is the first id written and its receiver the second, whichever ids they are.
  const auto peer = wire::ParsePeerMessage(wire::BuildConMessage(CON_REQ, kRemote, kUser, kAddress));
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->sender, kRemote);
  EXPECT_EQ(peer->receiver, kUser);
  EXPECT_EQ(peer->address, kAddress);

  // Short link messages carry only the type and two ids, and those are all that come back.
  const auto bye = wire::ParsePeerMessage(wire::BuildConShort(CON_BYE, kRemote, kUser));
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->type, CON_BYE);
  EXPECT_EQ(bye->sender, kRemote);
  EXPECT_EQ(bye->receiver, kUser);
}

// Parsed payload and data fields cover only the bytes after each header, so an inner parser can
// run straight on an outer parser's payload.
TEST(WireTest, PayloadsComeBackWithoutTheirHeaders) {
  const Bytes frag{1, 2, 3, 4, 5};
  const Bytes u = Built([&](auto out) { return wire::BuildVideoFrag(out, 0xBEEF, 9, 8, frag); });
  const Bytes data = Built([&](auto out) { return wire::BuildConData(out, kRemote, kUser, u); });
  const auto peer = wire::ParsePeerMessage(data);
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->type, CON_DATA);
  // CON_DATA's payload must be the whole fragment message, its 'U' type byte included.
  EXPECT_EQ(Hex(peer->payload), Hex(u));
  const auto parsed = wire::ParseVideoFrag(peer->payload);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->frame, 0xBEEF);
  EXPECT_EQ(parsed->count, 9);
  EXPECT_EQ(parsed->index, 8);
  EXPECT_EQ(Hex(parsed->data), Hex(frag));

  const Bytes packet{9, 8, 7};
  const Bytes t = Built([&](auto out) { return wire::BuildAudioData(out, packet); });
  const Bytes relayed = Built([&](auto out) { return wire::BuildMediaRelay(out, kRoom, kDesk, kRemote, 1, t); });
  const auto media = wire::ParseMediaRelay(relayed);
  ASSERT_TRUE(media);
  EXPECT_EQ(media->user, kRemote);
  EXPECT_EQ(media->media, 1);
  // ParseAudioData hands back the packet without its 'T' byte.
  const auto audio = wire::ParseAudioData(media->payload);
  ASSERT_TRUE(audio);
  EXPECT_EQ(Hex(*audio), Hex(packet));

  // The control message's second byte comes back as recv.
  const auto av = wire::ParseAvControl(wire::BuildAvControl(P2P_VIDEO_REP, 1));
  ASSERT_TRUE(av);
  EXPECT_EQ(av->type, P2P_VIDEO_REP);
  EXPECT_EQ(av->recv, 1);
}

// Reply parsers read only the type byte and bytes 13 and 14, so 0xff filler in the id bytes must
// not cause a refusal.
TEST(WireTest, RepliesIgnoreTheBytesTheyDoNotRead) {
  Bytes loginRep(15, 0xff);
  loginRep[0] = MSG_LOGIN_REP;
  // Byte 13 is read as echo and byte 14 as result.
  loginRep[13] = 0;
  loginRep[14] = 3;
  const auto rep = wire::ParseLoginRep(loginRep);
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->echo, 0);
  EXPECT_EQ(rep->result, 3);

  // MSG_SEND_REQ likewise reads media from byte 13 and the send flag from byte 14, whatever the id
  // bytes hold.
  Bytes sendReq(15, 0xee);
  sendReq[0] = MSG_SEND_REQ;
  sendReq[13] = MEDIA_AUDIO;
  sendReq[14] = 0;
  const auto req = wire::ParseSendReq(sendReq);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->media, MEDIA_AUDIO);
  EXPECT_EQ(req->send, 0);
}

}  // namespace

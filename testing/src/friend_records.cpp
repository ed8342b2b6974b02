#include "testing/friend_records.h"

namespace hall::testing::friendsrv {

Bytes& Bytes::u8(uint8_t v) {
  m_bytes += static_cast<char>(v);
  return *this;
}
Bytes& Bytes::u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
Bytes& Bytes::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
Bytes& Bytes::u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
Bytes& Bytes::str(const std::string& text) { return raw(text).u8(0); }
Bytes& Bytes::raw(const std::string& bytes) {
  m_bytes += bytes;
  return *this;
}

std::string FriendBytes(const Friend& f) {
  return Bytes().u32(f.userID).str(f.userName).str(f.nickName).u32(f.showID).u8(f.gender).u8(f.online);
}

std::string FriendListAck(uint32_t version, uint32_t friendCount, const std::vector<Friend>& friends,
                          std::optional<uint32_t> count) {
  Bytes b;
  b.u32(version).u32(friendCount).u32(count.value_or(static_cast<uint32_t>(friends.size())));
  for (const auto& f : friends) b.raw(FriendBytes(f));
  return b;
}

std::string OnlineListAck(const std::vector<OnlineState>& states, std::optional<uint32_t> count) {
  Bytes b;
  b.u32(0).u32(count.value_or(static_cast<uint32_t>(states.size())));
  for (const auto& s : states) b.u32(s.userID).u8(s.state);
  return b;
}

std::string AddFriendAck(const Friend& f) { return Bytes().u32(0).raw(FriendBytes(f)); }
std::string AddFriendNAck(uint32_t userID) { return Bytes().u32(userID).u8(0); }
std::string ConfirmReqNoty(const Friend& requester, const std::string& verifyText) {
  return Bytes().u32(0).raw(FriendBytes(requester)).str(verifyText);
}
std::string ConfirmAck(uint8_t accepted) { return Bytes().u32(0).u32(0).u8(accepted); }
std::string DelFriendAck(uint32_t userID, uint8_t operation) {
  return Bytes().u32(userID).u8(operation).u8(0);
}
std::string LoginAck() { return Bytes().u32(0); }
std::string LoginNAck() { return Bytes().u32(0).u8(0); }
std::string LogoutAck() { return Bytes().u8(0); }
std::string ChatAck(uint32_t fromUserID, const std::string& text) {
  return Bytes().u32(fromUserID).str(text);
}
std::string UserState(uint32_t userID, uint8_t state) { return Bytes().u32(userID).u8(state); }
std::string OfflineMessages(const std::vector<OfflineMessage>& messages, std::optional<uint32_t> count) {
  Bytes b;
  b.u32(0).u32(count.value_or(static_cast<uint32_t>(messages.size())));
  for (const auto& m : messages) b.u32(m.fromUserID).u32(m.toUserID).u64(m.time).str(m.text);
  return b;
}
std::string ShakeNoty(uint32_t userID) { return Bytes().u32(userID); }

namespace {

// Reads a client body field by field.
class Reader {
 public:
  explicit Reader(const std::string& body) : m_body(body) {}
  bool u8(uint8_t& v) {
    if (m_pos + 1 > m_body.size()) return false;
    v = static_cast<uint8_t>(m_body[m_pos++]);
    return true;
  }
  bool u32(uint32_t& v) {
    if (m_pos + 4 > m_body.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(m_body[m_pos + i])) << (8 * i);
    m_pos += 4;
    return true;
  }
  // A string must end with its 0 byte inside the body.
  bool str(std::string& v) {
    size_t nul = m_body.find('\0', m_pos);
    if (nul == std::string::npos) return false;
    v = m_body.substr(m_pos, nul - m_pos);
    m_pos = nul + 1;
    return true;
  }
  bool done() const { return m_pos == m_body.size(); }

 private:
  const std::string& m_body;
  size_t m_pos = 0;
};

}  // namespace

std::optional<LoginReq> ParseLoginReq(const std::string& body) {
  Reader r(body);
  LoginReq q;
  uint32_t version = 0;
  if (!r.u32(q.userID) || !r.str(q.key) || !r.u32(version) || !r.done()) return std::nullopt;
  q.version = static_cast<int32_t>(version);
  return q;
}

std::optional<AddFriendReq> ParseAddFriendReq(const std::string& body) {
  Reader r(body);
  AddFriendReq q;
  if (!r.u32(q.me) || !r.u32(q.target) || !r.str(q.verifyText) || !r.done()) return std::nullopt;
  return q;
}

std::optional<ConfirmReply> ParseConfirmReply(const std::string& body) {
  Reader r(body);
  ConfirmReply q;
  if (!r.u32(q.me) || !r.u32(q.requester) || !r.u8(q.accept) || !r.done()) return std::nullopt;
  return q;
}

std::optional<DelFriendReq> ParseDelFriendReq(const std::string& body) {
  Reader r(body);
  DelFriendReq q;
  if (!r.u32(q.me) || !r.u32(q.target) || !r.u8(q.operation) || !r.done()) return std::nullopt;
  return q;
}

std::optional<ChatReq> ParseChatReq(const std::string& body) {
  Reader r(body);
  ChatReq q;
  if (!r.u32(q.from) || !r.u32(q.to) || !r.str(q.text) || !r.done()) return std::nullopt;
  return q;
}

std::optional<uint32_t> ParseShakeReq(const std::string& body) {
  Reader r(body);
  uint32_t target = 0;
  if (!r.u32(target) || !r.done()) return std::nullopt;
  return target;
}

std::string Frame(uint16_t main, uint16_t sub, const std::string& body) {
  return Bytes().u32(static_cast<uint32_t>(body.size())).u16(main).u16(sub).raw(body);
}

}  // namespace hall::testing::friendsrv

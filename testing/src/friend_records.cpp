#include "testing/friend_records.h"

namespace hall::testing::friendsrv {

std::string FriendBytes(const Friend& f) {
  // Field order is user ID, user name, nick name, show ID, gender, online; friend list, add and
  // confirm bodies embed this block as it stands.
  return Bytes().u32(f.userID).str(f.userName).str(f.nickName).u32(f.showID).u8(f.gender).u8(f.online);
}

std::string FriendListAck(uint32_t version, uint32_t friendCount, const std::vector<Friend>& friends,
                          std::optional<uint32_t> count) {
  Bytes b;
  // Without `count`, the third field is the real number of friends. For example, three friends and
  // `count = 5` write 5 but append only three entries.
  b.u32(version).u32(friendCount).u32(count.value_or(static_cast<uint32_t>(friends.size())));
  for (const auto& f : friends) b.raw(FriendBytes(f));
  return b;
}

std::string OnlineListAck(const std::vector<OnlineState>& states, std::optional<uint32_t> count) {
  Bytes b;
  // A zero word comes before the entry count; each entry is then a u32 user ID and a u8 state.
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
  // Each message is sender, receiver, a u64 time and the text, in that order.
  for (const auto& m : messages) b.u32(m.fromUserID).u32(m.toUserID).u64(m.time).str(m.text);
  return b;
}
std::string ShakeNoty(uint32_t userID) { return Bytes().u32(userID); }

// Reads a client body field by field.
using Reader = LeReader;

std::optional<LoginReq> ParseLoginReq(const std::string& body) {
  Reader r(body);
  LoginReq q;
  uint32_t version = 0;
  // The short-circuit stops at the first field that cannot be read, and `done()` makes trailing
  // bytes a failure too, so the body must match the layout exactly.
  if (!r.u32(q.userID) || !r.str(q.key) || !r.u32(version) || !r.done()) return std::nullopt;
  // The version is read as an unsigned word and reinterpreted, so a wire value of 0xFFFFFFFF
  // becomes -1.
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
  // The header is the body length (u32), then main and sub (u16 each), then the body. An empty
  // body gives an 8-byte frame.
  return Bytes().u32(static_cast<uint32_t>(body.size())).u16(main).u16(sub).raw(body);
}

}  // namespace hall::testing::friendsrv

#include "testing/friend_records.h"

namespace hall::testing::friendsrv {

// Reads a client body field by field.
using Reader = LeReader;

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

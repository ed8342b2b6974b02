#pragma once
// The friend server's side of the friend-service records (main command 14),
// written from the record layouts alone: encoders of everything the server
// sends and decoders of everything the client sends. Numbers are little
// endian; a string is its bytes and one 0 byte.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/le_bytes.h"

namespace hall::testing::friendsrv {

constexpr uint16_t kMain = 14;

// Sub commands.
enum Sub : uint16_t {
  kPing = 2,
  kFriendList = 4,
  kOnlineList = 6,
  kAddFriendReq = 7,
  kAddFriendAck = 8,
  kAddFriendNAck = 9,
  kConfirmReqNoty = 10,
  kConfirm = 12,  // reply (client) and answer (server)
  kDelFriendReq = 13,
  kDelFriendAck = 14,
  kLoginReq = 15,
  kLoginAck = 16,
  kLoginNAck = 17,
  kLogoutReq = 18,
  kLogoutAck = 19,
  kChatReq = 21,
  kChatAck = 22,
  kUserState = 24,
  kOfflineMessages = 25,
  kShakeReq = 28,
  kShakeNoty = 29,
};

// Little-endian byte builder.
using Bytes = LeBytes;

struct Friend {
  uint32_t userID = 0;
  std::string userName;
  std::string nickName;
  uint32_t showID = 0;
  uint8_t gender = 0;
  uint8_t online = 0;  // the raw wire byte
};

struct OnlineState {
  uint32_t userID = 0;
  uint8_t state = 0;
};

struct OfflineMessage {
  uint32_t fromUserID = 0;
  uint32_t toUserID = 0;
  uint64_t time = 0;
  std::string text;
};

// ---- Server to client (bodies) ----------------------------------------------
// For lists, `count` overrides the announced number of entries.
std::string FriendBytes(const Friend& f);
std::string FriendListAck(uint32_t version, uint32_t friendCount, const std::vector<Friend>& friends,
                          std::optional<uint32_t> count = std::nullopt);
std::string OnlineListAck(const std::vector<OnlineState>& states,
                          std::optional<uint32_t> count = std::nullopt);
std::string AddFriendAck(const Friend& f);
std::string AddFriendNAck(uint32_t userID);
std::string ConfirmReqNoty(const Friend& requester, const std::string& verifyText);
std::string ConfirmAck(uint8_t accepted);
std::string DelFriendAck(uint32_t userID, uint8_t operation);
std::string LoginAck();
std::string LoginNAck();
std::string LogoutAck();
std::string ChatAck(uint32_t fromUserID, const std::string& text);
std::string UserState(uint32_t userID, uint8_t state);
std::string OfflineMessages(const std::vector<OfflineMessage>& messages,
                            std::optional<uint32_t> count = std::nullopt);
std::string ShakeNoty(uint32_t userID);

// ---- Client to server (bodies); nullopt when the body does not match -------
struct LoginReq {
  uint32_t userID = 0;
  std::string key;
  int32_t version = 0;
};
struct AddFriendReq {
  uint32_t me = 0;
  uint32_t target = 0;
  std::string verifyText;
};
struct ConfirmReply {
  uint32_t me = 0;
  uint32_t requester = 0;
  uint8_t accept = 0;
};
struct DelFriendReq {
  uint32_t me = 0;
  uint32_t target = 0;
  uint8_t operation = 0;
};
struct ChatReq {
  uint32_t from = 0;
  uint32_t to = 0;
  std::string text;
};
std::optional<LoginReq> ParseLoginReq(const std::string& body);
std::optional<AddFriendReq> ParseAddFriendReq(const std::string& body);
std::optional<ConfirmReply> ParseConfirmReply(const std::string& body);
std::optional<DelFriendReq> ParseDelFriendReq(const std::string& body);
std::optional<ChatReq> ParseChatReq(const std::string& body);
std::optional<uint32_t> ParseShakeReq(const std::string& body);

// ---- Framing on the connection ----------------------------------------------
// One record as the socket service frames it: u32 body length, u16 main,
// u16 sub, body.
std::string Frame(uint16_t main, uint16_t sub, const std::string& body);

}  // namespace hall::testing::friendsrv

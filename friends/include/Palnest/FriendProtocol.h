#pragma once
// The records of the friend server. Main command 14 carries every record of
// the friend service; the sub command names the record.

#include <cstdint>
#include <string>
#include <vector>

#include "Tessmark/ClientSocket.h"

constexpr WORD MDM_FRIEND_SERVICE = 14;

enum FriendSubCommand : WORD {
  SUB_FS_Ping = 2,
  SUB_FS_GetFriendList_Ack = 4,
  SUB_FS_GetOnlineList_Ack = 6,
  SUB_FS_AddFriend_Req = 7,
  SUB_FS_AddFriend_Ack = 8,
  SUB_FS_AddFriend_NAck = 9,
  SUB_FS_Confirm_AddFriend_Req_Noty = 10,
  SUB_FS_Confirm_AddFriend = 12,  // the reply (sent) and the answer (received)
  SUB_FS_DelFriend_Req = 13,
  SUB_FS_DelFriend_Ack = 14,
  SUB_FS_Login_Req = 15,
  SUB_FS_Login_Ack = 16,
  SUB_FS_Login_NAck = 17,
  SUB_FS_Logout_Req = 18,
  SUB_FS_Logout_Ack = 19,
  SUB_FS_Chat_Req = 21,
  SUB_FS_Chat_Ack = 22,
  SUB_FS_UpdateUserState_Noty = 24,
  SUB_FS_OfflineMessage_Noty = 25,
  SUB_FS_ShakeWindow_Req = 28,
  SUB_FS_ShakeWindow_Noty = 29,
};

enum eDeleteFriendOpcode : uint8_t {
  DeleteFriendToStrangers = 0,
  DeleteFriendToBlacklist = 1,
};

// ---- Entries ----------------------------------------------------------------

struct FriendEntry {
  uint32_t userID = 0;
  std::string userName;
  std::string nickName;
  uint32_t showID = 0;
  uint8_t gender = 0;
  bool online = false;  // the wire byte as a signed value, above 0
};

struct OnlineStateEntry {
  uint32_t userID = 0;
  uint8_t state = 0;  // 2 online, 1 offline
};

struct OfflineMessageEntry {
  uint32_t fromUserID = 0;
  uint32_t toUserID = 0;
  int64_t time = 0;
  std::string text;
};

// ---- Received records -------------------------------------------------------

struct CMD_FS_GetFriendList_Ack {
  uint32_t version = 0;
  uint32_t friendCount = 0;
  std::vector<FriendEntry> friends;
};

struct CMD_FS_GetOnlineList_Ack {
  uint32_t reserved = 0;
  std::vector<OnlineStateEntry> states;
};

struct CMD_FS_AddFriend_Ack {
  uint32_t reserved = 0;
  FriendEntry entry;
};

struct CMD_FS_AddFriend_NAck {  // fixed, 5 bytes
  uint32_t userID = 0;
};

struct CMD_FS_Confirm_AddFriend_Req_Noty {
  uint32_t reserved = 0;
  FriendEntry entry;
  std::string verifyText;
};

struct CMD_FS_Confirm_AddFriend_Req {};  // named by its handler only

struct CMD_FS_Confirm_AddFriend_Ack {  // fixed, 9 bytes
  uint8_t accepted = 0;                 // 0 refused, else accepted
};

struct CMD_FS_DelFriend_Ack {  // fixed, 6 bytes
  uint32_t userID = 0;
  uint8_t operation = 0;  // eDeleteFriendOpcode
};

struct CMD_FS_Login_Ack {
  uint32_t reserved = 0;
};

struct CMD_FS_Login_NAck {};   // fixed, 5 bytes
struct CMD_FS_Logout_Ack {};   // fixed, 1 byte

struct CMD_FS_Chat_Ack {
  uint32_t fromUserID = 0;
  std::string text;
};

struct CMD_FS_UpdateUserState_Noty {  // fixed, 5 bytes
  uint32_t userID = 0;
  uint8_t state = 0;
};

struct CMD_FS_OfflineMessage_Noty {
  uint32_t reserved = 0;
  std::vector<OfflineMessageEntry> messages;
};

struct CMD_FS_ShakeWindow_Noty {  // fixed, 4 bytes
  uint32_t userID = 0;
};

// Exact body sizes of the fixed records.
constexpr WORD kAddFriendNAckSize = 5;
constexpr WORD kConfirmAddFriendAckSize = 9;
constexpr WORD kDelFriendAckSize = 6;
constexpr WORD kLoginNAckSize = 5;
constexpr WORD kLogoutAckSize = 1;
constexpr WORD kUpdateUserStateSize = 5;
constexpr WORD kShakeWindowNotySize = 4;
// Sent fixed records.
constexpr WORD kConfirmAddFriendReplySize = 9;
constexpr WORD kDelFriendReqSize = 9;
constexpr WORD kLogoutReqSize = 4;
constexpr WORD kShakeWindowReqSize = 4;

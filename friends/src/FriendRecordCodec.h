#pragma once
// Reading the friend server's records from their bodies. Serialized records
// are read field by field from a stream over the body; a count in a record
// only says how many entries to read, one after the other, and a record whose
// fields or entries do not fit in its body is refused. Fixed records are
// read from bodies of exactly their size.

#include "Palnest/FriendByteStream.h"
#include "Palnest/FriendProtocol.h"

namespace friends {

bool ReadRecord(CFriendByteStream& in, CMD_FS_GetFriendList_Ack& record);
bool ReadRecord(CFriendByteStream& in, CMD_FS_GetOnlineList_Ack& record);
bool ReadRecord(CFriendByteStream& in, CMD_FS_AddFriend_Ack& record);
bool ReadRecord(CFriendByteStream& in, CMD_FS_Confirm_AddFriend_Req_Noty& record);
bool ReadRecord(CFriendByteStream& in, CMD_FS_Chat_Ack& record);
bool ReadRecord(CFriendByteStream& in, CMD_FS_OfflineMessage_Noty& record);

// `body` holds exactly the record's fixed size.
void ReadFixed(const BYTE* body, CMD_FS_AddFriend_NAck& record);
void ReadFixed(const BYTE* body, CMD_FS_Confirm_AddFriend_Ack& record);
void ReadFixed(const BYTE* body, CMD_FS_DelFriend_Ack& record);
void ReadFixed(const BYTE* body, CMD_FS_Login_NAck& record);
void ReadFixed(const BYTE* body, CMD_FS_Logout_Ack& record);
void ReadFixed(const BYTE* body, CMD_FS_UpdateUserState_Noty& record);
void ReadFixed(const BYTE* body, CMD_FS_ShakeWindow_Noty& record);

// Little-endian fields of fixed records.
inline uint32_t GetUInt32(const BYTE* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
inline void PutUInt32(BYTE* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace friends

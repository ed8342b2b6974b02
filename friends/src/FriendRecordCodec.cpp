/*
 * Decodes the friend server's records from a body. Variable-length records go through
 * CFriendByteStream, which reports a field that does not fit. Lists are read entry by entry up to
 * their count, stopping at the first entry that fails. Fixed records are read at set byte offsets
 * with GetUInt32 or single bytes.
 */
#include "FriendRecordCodec.h"

namespace friends {

namespace {

bool ReadEntry(CFriendByteStream& in, FriendEntry& entry) {
  uint8_t online = 0;
  // A missing userID fails the entry. The two string reads are not checked, and the fields after
  // them decide the result.
  if (!in.ReadUInt32(entry.userID)) return false;
  in.ReadString(entry.userName);
  in.ReadString(entry.nickName);
  if (!in.ReadUInt32(entry.showID) || !in.ReadUInt8(entry.gender) || !in.ReadUInt8(online)) {
    return false;
  }
  // The byte is read as signed: 1 to 127 mean online, while 0 and 128 to 255 (for example 0x80,
  // which is -128) mean offline.
  entry.online = static_cast<int8_t>(online) > 0;
  return true;
}

bool ReadEntry(CFriendByteStream& in, OnlineStateEntry& entry) {
  return in.ReadUInt32(entry.userID) && in.ReadUInt8(entry.state);
}

bool ReadEntry(CFriendByteStream& in, OfflineMessageEntry& entry) {
  uint64_t time = 0;
  if (!in.ReadUInt32(entry.fromUserID) || !in.ReadUInt32(entry.toUserID) || !in.ReadUInt64(time)) {
    return false;
  }
  // The time is read unsigned and reinterpreted as signed.
  entry.time = static_cast<int64_t>(time);
  // The text read's result is ignored, so an entry whose fixed fields fit counts as read.
  in.ReadString(entry.text);
  return true;
}

// Reads a count and then that many entries, each only while the body holds
// it: the count never decides how much memory is taken.
template <class Entry>
bool ReadList(CFriendByteStream& in, std::vector<Entry>& list) {
  uint32_t count = 0;
  if (!in.ReadUInt32(count)) return false;
  // Cleared first. After a failure the list holds the entries read before it.
  list.clear();
  // A count of 4,000,000 over a short body stops at the first entry that does not fit, after one
  // push_back per entry actually read.
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    if (!ReadEntry(in, entry)) return false;
    list.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

bool ReadRecord(CFriendByteStream& in, CMD_FS_GetFriendList_Ack& record) {
  // friendCount is stored as given. The list that follows carries its own count, which decides how
  // many entries are read.
  return in.ReadUInt32(record.version) && in.ReadUInt32(record.friendCount) &&
         ReadList(in, record.friends);
}

bool ReadRecord(CFriendByteStream& in, CMD_FS_GetOnlineList_Ack& record) {
  return in.ReadUInt32(record.reserved) && ReadList(in, record.states);
}

bool ReadRecord(CFriendByteStream& in, CMD_FS_AddFriend_Ack& record) {
  return in.ReadUInt32(record.reserved) && ReadEntry(in, record.entry);
}

bool ReadRecord(CFriendByteStream& in, CMD_FS_Confirm_AddFriend_Req_Noty& record) {
  if (!in.ReadUInt32(record.reserved) || !ReadEntry(in, record.entry)) return false;
  in.ReadString(record.verifyText);
  return true;
}

bool ReadRecord(CFriendByteStream& in, CMD_FS_Chat_Ack& record) {
  if (!in.ReadUInt32(record.fromUserID)) return false;
  in.ReadString(record.text);
  return true;
}

bool ReadRecord(CFriendByteStream& in, CMD_FS_OfflineMessage_Noty& record) {
  return in.ReadUInt32(record.reserved) && ReadList(in, record.messages);
}

// userID is the first four bytes.
void ReadFixed(const BYTE* body, CMD_FS_AddFriend_NAck& record) { record.userID = GetUInt32(body); }

// Only byte 8 is read, where SendNetConfirmAddContacter puts its accept flag after two 4-byte ids.
void ReadFixed(const BYTE* body, CMD_FS_Confirm_AddFriend_Ack& record) { record.accepted = body[8]; }

void ReadFixed(const BYTE* body, CMD_FS_DelFriend_Ack& record) {
  record.userID = GetUInt32(body);
  // The target id is at 0 and the operation byte at 4.
  record.operation = body[4];
}

// These records carry no fields to read.
void ReadFixed(const BYTE*, CMD_FS_Login_NAck&) {}

void ReadFixed(const BYTE*, CMD_FS_Logout_Ack&) {}

void ReadFixed(const BYTE* body, CMD_FS_UpdateUserState_Noty& record) {
  record.userID = GetUInt32(body);
  record.state = body[4];
}

void ReadFixed(const BYTE* body, CMD_FS_ShakeWindow_Noty& record) { record.userID = GetUInt32(body); }

}  // namespace friends

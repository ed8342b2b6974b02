/*
 * Each case uses one of two readers. Serialized copies the body into a CFriendByteStream and
 * parses it with ReadRecord. Fixed demands an exact byte count and fills the record with
 * ReadFixed. The decoded record lives on the stack only for the handler call, so a handler must
 * copy what it keeps. The handler's result becomes the dispatcher's result. Only the login and
 * logout acknowledgements write loggedIn.
 */
#pragma once
// The dispatcher of received friend-server records: checks the record,
// reads it and calls its handler. A record of another main command, of an
// unknown sub command, a fixed record of the wrong size or without a body,
// and a serialized record that does not fit in its body are refused (false)
// and no handler runs.

#include "FriendRecordCodec.h"

template <class Handler>
bool DispatchFriendRecord(Handler& handler, bool& loggedIn, const CMD_Command& command,
                          const void* data, WORD size);

namespace friends::detail {

template <class Record, class Call>
bool Serialized(const void* data, WORD size, Call call) {
  // A null body is allowed only with size 0. It is then read as an empty stream, and ReadRecord
  // decides whether that parses.
  if (data == nullptr && size != 0) return false;
  CFriendByteStream in(0);
  in.Append(data, data != nullptr ? size : 0);
  Record record;
  if (!ReadRecord(in, record)) return false;
  return call(&record);
}

template <class Record, class Call>
bool Fixed(const void* data, WORD size, WORD exact, Call call) {
  // The body must be exactly the record's size, such as kDelFriendAckSize bytes. One byte more or
  // less is refused before anything is read.
  if (data == nullptr || size != exact) return false;
  Record record;
  ReadFixed(static_cast<const BYTE*>(data), record);
  return call(&record);
}

}  // namespace friends::detail

template <class Handler>
bool DispatchFriendRecord(Handler& handler, bool& loggedIn, const CMD_Command& command,
                          const void* data, WORD size) {
  using namespace friends::detail;
  if (command.wMainCmdID != MDM_FRIEND_SERVICE) return false;
  switch (command.wSubCmdID) {
    // A ping is accepted without looking at the body.
    case SUB_FS_Ping:
      return true;
    case SUB_FS_GetFriendList_Ack:
      return Serialized<CMD_FS_GetFriendList_Ack>(
          data, size, [&](const auto* r) { return handler.OnNetGetFriendList(r); });
    case SUB_FS_GetOnlineList_Ack:
      return Serialized<CMD_FS_GetOnlineList_Ack>(
          data, size, [&](const auto* r) { return handler.OnNetGetOnlineList(r); });
    case SUB_FS_AddFriend_Ack:
      return Serialized<CMD_FS_AddFriend_Ack>(
          data, size, [&](const auto* r) { return handler.OnNetAddContacterSuccess(r); });
    case SUB_FS_AddFriend_NAck:
      return Fixed<CMD_FS_AddFriend_NAck>(data, size, kAddFriendNAckSize, [&](const auto* r) {
        return handler.OnNetAddContacterFailed(r);
      });
    case SUB_FS_Confirm_AddFriend_Req_Noty:
      return Serialized<CMD_FS_Confirm_AddFriend_Req_Noty>(
          data, size, [&](const auto* r) { return handler.OnNetAddContacterReqNoty(r); });
    case SUB_FS_Confirm_AddFriend:
      return Fixed<CMD_FS_Confirm_AddFriend_Ack>(data, size, kConfirmAddFriendAckSize,
                                                 [&](const auto* r) {
                                                   return handler.OnNetAddContacterConfirmAck(r);
                                                 });
    case SUB_FS_DelFriend_Ack:
      return Fixed<CMD_FS_DelFriend_Ack>(data, size, kDelFriendAckSize,
                                         [&](const auto* r) { return handler.OnNetDelFriend(r); });
    case SUB_FS_Login_Ack:
      // The body carries nothing the module reads.
      loggedIn = true;
      return true;
    case SUB_FS_Login_NAck:
      return Fixed<CMD_FS_Login_NAck>(data, size, kLoginNAckSize,
                                      [&](const auto* r) { return handler.OnNetLoginFailed(r); });
    case SUB_FS_Logout_Ack:
      // The body's size is checked but its contents are not used; only the flag changes.
      return Fixed<CMD_FS_Logout_Ack>(data, size, kLogoutAckSize, [&](const auto*) {
        loggedIn = false;
        return true;
      });
    case SUB_FS_Chat_Ack:
      return Serialized<CMD_FS_Chat_Ack>(
          data, size, [&](const auto* r) { return handler.OnNetChatMessage(r); });
    case SUB_FS_UpdateUserState_Noty:
      return Fixed<CMD_FS_UpdateUserState_Noty>(data, size, kUpdateUserStateSize,
                                                [&](const auto* r) { return handler.OnNetUpdateState(r); });
    case SUB_FS_OfflineMessage_Noty:
      return Serialized<CMD_FS_OfflineMessage_Noty>(
          data, size, [&](const auto* r) { return handler.OnNetOfflineMassageNoty(r); });
    case SUB_FS_ShakeWindow_Noty:
      return Fixed<CMD_FS_ShakeWindow_Noty>(data, size, kShakeWindowNotySize, [&](const auto* r) {
        return handler.OnNetShakeWindowNoty(r);
      });
    // Unknown sub commands are refused.
    default:
      return false;
  }
}

// What each received record does.

#include "Palnest/FriendService.h"

bool CFriendService::OnNetGetFriendList(const CMD_FS_GetFriendList_Ack*) { return true; }
bool CFriendService::OnNetGetOnlineList(const CMD_FS_GetOnlineList_Ack*) { return true; }
bool CFriendService::OnNetAddContacterSuccess(const CMD_FS_AddFriend_Ack*) { return true; }
bool CFriendService::OnNetAddContacterFailed(const CMD_FS_AddFriend_NAck*) { return true; }
bool CFriendService::OnNetAddContacterReqNoty(const CMD_FS_Confirm_AddFriend_Req_Noty*) { return true; }
bool CFriendService::OnNetAddContacterConfirmReq(const CMD_FS_Confirm_AddFriend_Req*) { return true; }
bool CFriendService::OnNetAddContacterConfirmAck(const CMD_FS_Confirm_AddFriend_Ack*) { return true; }
bool CFriendService::OnNetDelFriend(const CMD_FS_DelFriend_Ack*) { return true; }

bool CFriendService::OnNetLoginSuccess(const CMD_FS_Login_Ack*) {
  m_bLogined = true;
  return true;
}

bool CFriendService::OnNetLoginFailed(const CMD_FS_Login_NAck*) { return true; }

bool CFriendService::OnNetLogout(const CMD_FS_Logout_Ack*) {
  m_bLogined = false;
  return true;
}

bool CFriendService::OnNetChatMessage(const CMD_FS_Chat_Ack*) { return true; }
bool CFriendService::OnNetUpdateState(const CMD_FS_UpdateUserState_Noty*) { return true; }
bool CFriendService::OnNetOfflineMassageNoty(const CMD_FS_OfflineMessage_Noty*) { return true; }
bool CFriendService::OnNetShakeWindowNoty(const CMD_FS_ShakeWindow_Noty*) { return true; }

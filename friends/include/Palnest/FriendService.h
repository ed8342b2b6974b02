#pragma once
// The friend service: the module's connection to the friend server and the
// owner of its managers. One instance per process, reached through
// Singleton<CFriendService>.

#include <string>

#include "Palnest/FriendByteStream.h"
#include "Palnest/FriendProtocol.h"
#include "Palnest/Singleton.h"
#include "Palnest/UserData.h"
#include "Tessmark/ClientService.h"

class CFriendService : public CClientService, public Singleton<CFriendService> {
 public:
  CFriendService();
  ~CFriendService() override;

  // Sets the own user and the login string; nothing is sent and no file is
  // opened.
  void SetMe(const tagUserData& user, const std::string& key);

  static CFriendService& getSingleton() { return Singleton<CFriendService>::getSingleton(); }
  static CFriendService* getSingletonPtr() { return Singleton<CFriendService>::getSingletonPtr(); }

 protected:
  bool OnConnectSucced() override;
  bool OnNetMessage(CMD_Command command, void* pData, unsigned short wDataSize) override;

  // Record handlers, one per received record.
  bool OnNetGetFriendList(const CMD_FS_GetFriendList_Ack* record);
  bool OnNetGetOnlineList(const CMD_FS_GetOnlineList_Ack* record);
  bool OnNetAddContacterSuccess(const CMD_FS_AddFriend_Ack* record);
  bool OnNetAddContacterFailed(const CMD_FS_AddFriend_NAck* record);
  bool OnNetAddContacterReqNoty(const CMD_FS_Confirm_AddFriend_Req_Noty* record);
  bool OnNetAddContacterConfirmReq(const CMD_FS_Confirm_AddFriend_Req* record);
  bool OnNetAddContacterConfirmAck(const CMD_FS_Confirm_AddFriend_Ack* record);
  bool OnNetDelFriend(const CMD_FS_DelFriend_Ack* record);
  bool OnNetLoginSuccess(const CMD_FS_Login_Ack* record);
  bool OnNetLoginFailed(const CMD_FS_Login_NAck* record);
  bool OnNetLogout(const CMD_FS_Logout_Ack* record);
  bool OnNetChatMessage(const CMD_FS_Chat_Ack* record);
  bool OnNetUpdateState(const CMD_FS_UpdateUserState_Noty* record);
  bool OnNetOfflineMassageNoty(const CMD_FS_OfflineMessage_Noty* record);
  bool OnNetShakeWindowNoty(const CMD_FS_ShakeWindow_Noty* record);

 private:
  template <class Handler>
  friend bool DispatchFriendRecord(Handler& handler, bool& loggedIn, const CMD_Command& command,
                                   const void* data, WORD size);
  friend struct FriendServiceTestAccess;

  // Senders. A record is dropped while there is no connection, and a body
  // larger than a record can carry is never sent.
  bool SendNetLogin(unsigned int userID, const std::string& key, const int& version);
  bool SendNetLogout();
  void SendNetAddContacter(ULONG me, ULONG target, const std::string& verifyText);
  void SendNetConfirmAddContacter(ULONG me, ULONG requester, bool accept);
  void SendNetDelFriend(ULONG me, ULONG target, eDeleteFriendOpcode operation);
  void SendNetChatMessage(ULONG from, ULONG to, const std::string& text);
  void SendNetShakeWindow(unsigned int target);
  // The server sends the friend list on its own: nothing to ask for.
  void SendNetGetFriendList();

  // Sends the packet's bytes under its sub command.
  bool SendPacket();
  bool SendFixed(WORD sub, const BYTE* body, DWORD size);

  CFriendByteStream m_SendPacket;
};

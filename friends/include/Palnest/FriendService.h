#pragma once
// The friend service: the module's connection to the friend server, the
// owner of its four managers (contacts, chat history, windows, options),
// the home of the host-facing operations (friends, blacklist, sounds,
// message boxes) and the access point through which the windows reach the
// service. One instance per process, reached through
// Singleton<CFriendService>. The one class the Palnest library exports.
//
// Threads: every host call and every socket-service callback (records,
// connection up) arrive on the host's user-interface thread; no lock.
// Lifetime: the constructor makes the managers, the destructor stops the
// connection, destroys every window and deletes the managers.

#include <afxwin.h>

#include <string>

#include "Palnest/Export.h"
#include "Palnest/FriendByteStream.h"
#include "Palnest/FriendProtocol.h"
#include "Palnest/Singleton.h"
#include "Palnest/UserData.h"
#include "Tessmark/ClientService.h"
#include "Tessmark/MidiPlayer.h"

// The host's avatar provider and listener: declared by the host.
class ICustomFace;
class CFriendServiceListener;

class PALNEST_API CFriendService : public CClientService, public Singleton<CFriendService> {
 public:
  CFriendService();
  ~CFriendService() override;

  // Stops any connection, empties the contact list, makes the (hidden) list
  // window and the notifier the first time, loads the options and connects
  // to port 5500 of host (the port argument is not used).
  bool StartService(const std::string& host, unsigned short port, tagProxyInfo& proxy);
  using CClientService::StartService;
  // Sets the own user and the login string; nothing is sent and no file is
  // opened.
  void SetMe(const tagUserData& user, const std::string& key);
  void ShowMainWindow(bool toggle);
  void HideMainWindow();
  // Opens the add-request window unless the user is already a friend.
  bool AddFriend(unsigned long userID, const std::string& nickName);
  // Puts a user on the blacklist, listed or not.
  bool AddBlack(unsigned long userID, unsigned long showID, char gender, bool online, std::string userName,
                std::string nickName);
  void DestoryAllWindow();

  // Each plays its file from "Sounds/" below the working directory while the
  // OpenFriendSound option is on.
  void PlayOnlineSound();
  void PlayOfflineSound();
  void PlayGotMessageSound();
  void PlayNotifySound();
  void PlayShakeWindowSound();

  static void ShowErrorInfo(const char* text);
  static void ShowNomarlInfo(const char* text);

  void SetCustomFaceManagerPtr(ICustomFace* face) { m_pCustomFace = face; }
  ICustomFace* GetCustomFaceManagerPtr() const { return m_pCustomFace; }
  CFont* GetSongTi() { return &m_SongTi; }
  unsigned long GetNowLoginFriendUserID() const { return m_nNowLoginFriendUserID; }
  // The module tells the host nothing: these keep nothing.
  void RegisterListener(CFriendServiceListener*) {}
  void UnregisterListener(CFriendServiceListener*) {}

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
  friend class CFriendMainDlg;
  friend class CFriendChatDlg;
  friend class CFriendAddReqDlg;
  friend class CFriendAddConfirmDlg;

  // Window operations, forwarded to the window manager.
  void ShowChatWindow(unsigned long userID, bool toggle);
  void HideChatWindow(unsigned long userID);
  void ShowAddContacterReqWindow(unsigned long userID, CString nickName);
  void HideAddContacterReqWindow(unsigned long userID);
  void ShowAddContacterConfirmWindow(unsigned long userID, const std::string& userName,
                                     const std::string& nickName, unsigned char gender, unsigned long showID,
                                     const std::string& verifyText);
  void HideAddContacterConfirmWindow(unsigned long userID);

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

  void PlayIfEnabled(const char* file);
  static void ShowBox(const char* text, unsigned int flags, int last);
  // Moves a listed friend or stranger to the blacklist and tells the server.
  bool MoveToBlacklist(unsigned long userID, uint32_t fromGroup);

  unsigned long m_nNowLoginFriendUserID;
  CMidiPlayer m_MidiPlayer;
  ICustomFace* m_pCustomFace;
  CFont m_SongTi;
  CFriendByteStream m_SendPacket;
};

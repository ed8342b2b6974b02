// The friend service's lifecycle and connection side: construction and
// destruction, start-up and the login, the record dispatcher and the senders.

#include "Palnest/FriendService.h"

#include "FriendDispatch.h"
#include "KvMottrel/SQLite/Connector.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/FriendWindowManager.h"

namespace {

// StartService always connects to this port and ignores the port argument.
constexpr unsigned short kFriendServerPort = 5500;
constexpr int kFontHeight = 12;
const char kFontFace[] = "宋体";

}  // namespace

CFriendService::CFriendService()
    : m_nNowLoginFriendUserID(0), m_pCustomFace(nullptr), m_SendPacket(0) {
  // The SQLite connector is registered before the managers, which use the stores.
  KvMottrel::SQLite::Connector::registerConnector();
  SetClassName("CFriendService");
  m_bReconnectOnFailure = true;
  m_bReconnectOnClose = true;
  // The managers are not kept here. They are reached later through getSingleton or
  // getSingletonPtr, and deleted in the destructor.
  new CFriendContactManager;
  new CFriendChatHistoryManager;
  new CFriendWindowManager;
  new CFriendOptionManager;
  // A 12-high normal-weight 宋体 font held by the service.
  m_SongTi.CreateFont(kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                      PROOF_QUALITY, 0, kFontFace);
}

CFriendService::~CFriendService() {
  // No record may reach the handlers while the managers go.
  StopService();
  // Windows are destroyed before their manager is deleted, and before the option, contact and
  // history managers go.
  if (CFriendWindowManager* windows = CFriendWindowManager::getSingletonPtr()) windows->DestroyAllWindows();
  delete CFriendWindowManager::getSingletonPtr();
  // The option manager writes the options back as it goes.
  delete CFriendOptionManager::getSingletonPtr();
  delete CFriendContactManager::getSingletonPtr();
  delete CFriendChatHistoryManager::getSingletonPtr();
}

bool CFriendService::StartService(const std::string& host, unsigned short, tagProxyInfo& proxy) {
  // Stopping first lets a second start begin clean: contacts are cleared, the main window exists
  // and options are loaded before the connection is made.
  StopService();
  CFriendContactManager::getSingleton().Clear();
  CFriendWindowManager::getSingleton().EnsureMainWindow();
  CFriendOptionManager::getSingleton().LoadOptions();
  SetProxy(proxy);
  return CClientService::StartService(host, kFriendServerPort);
}

// The id and key stored here are the ones OnConnectSucced sends in the login.
void CFriendService::SetMe(const tagUserData& user, const std::string& key) {
  OwnUserRecord& me = GetOwnUser();
  CopyUserData(me.user, user);
  me.key = key;
}

bool CFriendService::OnConnectSucced() {
  CFriendContactManager& contacts = CFriendContactManager::getSingleton();
  // The stored list version is loaded so the login can report it to the server.
  contacts.LoadVersion();
  const OwnUserRecord& me = GetOwnUser();
  const int version = contacts.GetVersion();
  SendNetLogin(me.user.userID, me.key, version);
  return true;
}

bool CFriendService::OnNetMessage(CMD_Command command, void* pData, unsigned short wDataSize) {
  // Every record goes to the dispatcher, together with whether the login has completed.
  return DispatchFriendRecord(*this, m_bLogined, command, pData, wDataSize);
}

// ---- Senders ------------------------------------------------------------------

bool CFriendService::SendPacket() {
  // Refuses without a socket or when the serialized body exceeds kMaxRecordBody.
  if (m_pClientSocket == nullptr || m_SendPacket.GetSize() > kMaxRecordBody) return false;
  return m_pClientSocket->SendData(MDM_FRIEND_SERVICE, m_SendPacket.GetSubCmd(), m_SendPacket.GetData(),
                                   m_SendPacket.GetSize());
}

// Fixed bodies are sent at their given size with no further check.
bool CFriendService::SendFixed(WORD sub, const BYTE* body, DWORD size) {
  if (m_pClientSocket == nullptr) return false;
  return m_pClientSocket->SendData(MDM_FRIEND_SERVICE, sub, body, size);
}

// The body is the user id, the key string and the list version as a uint32, in that order.
bool CFriendService::SendNetLogin(unsigned int userID, const std::string& key, const int& version) {
  m_SendPacket.Release();
  m_SendPacket.SetSubCmd(SUB_FS_Login_Req);
  m_SendPacket.WriteUInt32(userID);
  m_SendPacket.WriteString(key);
  m_SendPacket.WriteUInt32(static_cast<uint32_t>(version));
  return SendPacket();
}

bool CFriendService::SendNetLogout() {
  // A zero-filled body of the fixed logout size.
  const BYTE body[kLogoutReqSize] = {};
  // The send's result is dropped, and the call reports true either way.
  SendFixed(SUB_FS_Logout_Req, body, sizeof body);
  return true;
}

void CFriendService::SendNetAddContacter(ULONG me, ULONG target, const std::string& verifyText) {
  m_SendPacket.Release();
  m_SendPacket.SetSubCmd(SUB_FS_AddFriend_Req);
  m_SendPacket.WriteUInt32(me);
  m_SendPacket.WriteUInt32(target);
  m_SendPacket.WriteString(verifyText);
  SendPacket();
}

void CFriendService::SendNetConfirmAddContacter(ULONG me, ULONG requester, bool accept) {
  BYTE body[kConfirmAddFriendReplySize];
  // Layout: the sender at byte 0, the requester at byte 4, and the accept flag at byte 8 as 1 or
  // 0.
  friends::PutUInt32(body, me);
  friends::PutUInt32(body + 4, requester);
  body[8] = accept ? 1 : 0;
  SendFixed(SUB_FS_Confirm_AddFriend, body, sizeof body);
}

void CFriendService::SendNetDelFriend(ULONG me, ULONG target, eDeleteFriendOpcode operation) {
  BYTE body[kDelFriendReqSize];
  friends::PutUInt32(body, me);
  friends::PutUInt32(body + 4, target);
  // Same layout as the confirm reply: two ids and then the operation as one byte.
  body[8] = static_cast<BYTE>(operation);
  SendFixed(SUB_FS_DelFriend_Req, body, sizeof body);
}

void CFriendService::SendNetChatMessage(ULONG from, ULONG to, const std::string& text) {
  m_SendPacket.Release();
  m_SendPacket.SetSubCmd(SUB_FS_Chat_Req);
  m_SendPacket.WriteUInt32(from);
  m_SendPacket.WriteUInt32(to);
  m_SendPacket.WriteString(text);
  SendPacket();
}

void CFriendService::SendNetShakeWindow(unsigned int target) {
  BYTE body[kShakeWindowReqSize];
  // The body holds only the target's id.
  friends::PutUInt32(body, target);
  SendFixed(SUB_FS_ShakeWindow_Req, body, sizeof body);
}

// Empty: nothing is sent.
void CFriendService::SendNetGetFriendList() {}

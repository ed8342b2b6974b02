// The socket service's state and callbacks.

#include <cstring>

#include "Tessmark/ClientService.h"

struct CClientService::Impl {};

CClientService::CClientService()
    : m_pClientSocket(nullptr),
      m_bReconnectOnFailure(false),
      m_bReconnectOnClose(false),
      m_bLogined(false),
      m_proxy() {}

CClientService::~CClientService() = default;

void CClientService::SetClassName(const char* name) { m_strClassName = name != nullptr ? name : ""; }

void CClientService::SetProxy(tagProxyInfo& proxy) { std::memcpy(&m_proxy, &proxy, sizeof m_proxy); }

bool CClientService::IsValid() { return true; }
void CClientService::Release() {}
void* CClientService::QueryInterface(const char* interfaceName) {
  if (interfaceName == nullptr) return nullptr;
  if (std::strcmp(interfaceName, "IClientSocketSink") == 0) return static_cast<IClientSocketSink*>(this);
  if (std::strcmp(interfaceName, "CmmTimerListener") == 0) return static_cast<CmmTimerListener*>(this);
  return nullptr;
}
bool CClientService::OnSocketConnect(int nErrorCode) {
  return nErrorCode == 0 ? OnConnectSucced() : OnConnectFailed();
}
bool CClientService::OnSocketRead(CMD_Command command, void* pData, WORD wDataSize) {
  return OnNetMessage(command, pData, wDataSize);
}
bool CClientService::OnSocketClose(bool) { return true; }
bool CClientService::StartService(std::string, unsigned short) { return false; }
bool CClientService::StopService() { return true; }
bool CClientService::RestartService() { return false; }
bool CClientService::OnConnectSucced() { return true; }
bool CClientService::OnConnectFailed() { return true; }
bool CClientService::OnNetMessage(CMD_Command, void*, unsigned short) { return false; }
bool CClientService::ConnectToServer() { return false; }
void CClientService::StartReconnectTimer(int) {}
void CClientService::StartReconnectTimer() {}
void CClientService::StopReconnectTimer() {}
void CClientService::OnTimerEx(UINT) {}

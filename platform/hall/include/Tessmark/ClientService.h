#pragma once
// The hall's socket service: a base class for a client service that keeps
// one TCP connection to its server. It connects in the background, reconnects
// on its own timer, and calls OnConnectSucced and OnNetMessage on the thread
// that started it, in the order things happened on the connection.

#include <memory>
#include <string>

#include "Tessmark/ClientSocket.h"
#include "win32/types.h"

// The host's proxy description. Connections here are always direct; the
// settings are kept and not used.
struct tagProxyInfo {
  BYTE cbProxyType;  // 0: none
  WORD wProxyPort;
  char szProxyServer[64];
  char szUserName[32];
  char szPassword[32];
};

class IClientSocketSink {
 public:
  virtual bool IsValid() = 0;
  virtual void Release() = 0;
  virtual void* QueryInterface(const char* interfaceName) = 0;
  // The connection attempt ended: nErrorCode 0 when it is up.
  virtual bool OnSocketConnect(int nErrorCode) = 0;
  // One record arrived.
  virtual bool OnSocketRead(CMD_Command command, void* pData, WORD wDataSize) = 0;
  // The connection is gone (bCloseByServer: the peer or the network ended it).
  virtual bool OnSocketClose(bool bCloseByServer) = 0;
  virtual bool StartService(std::string host, unsigned short port) = 0;
  virtual bool StopService() = 0;
  virtual bool RestartService() = 0;
  virtual bool OnConnectSucced() = 0;
  virtual bool OnConnectFailed() = 0;
  virtual bool OnNetMessage(CMD_Command command, void* pData, unsigned short wDataSize) = 0;
  virtual bool ConnectToServer() = 0;
  virtual void StartReconnectTimer(int nElapse) = 0;
  virtual void StartReconnectTimer() = 0;
  virtual void StopReconnectTimer() = 0;

 protected:
  ~IClientSocketSink() = default;
};

class CmmTimerListener {
 public:
  virtual ~CmmTimerListener() = default;
  virtual void OnTimerEx(UINT nTimerID) = 0;
};

class CClientService : public IClientSocketSink, public CmmTimerListener {
 public:
  CClientService();
  ~CClientService() override;
  CClientService(const CClientService&) = delete;
  CClientService& operator=(const CClientService&) = delete;

  // A name for the service (diagnostics only).
  void SetClassName(const char* name);
  const std::string& GetClassName() const { return m_strClassName; }
  void SetProxy(tagProxyInfo& proxy);

  bool IsValid() override;
  void Release() override;
  void* QueryInterface(const char* interfaceName) override;
  bool OnSocketConnect(int nErrorCode) override;
  bool OnSocketRead(CMD_Command command, void* pData, WORD wDataSize) override;
  bool OnSocketClose(bool bCloseByServer) override;
  // Stops a running connection and connects to host:port (a host name or a
  // dotted IPv4 address). False when the service cannot start.
  bool StartService(std::string host, unsigned short port) override;
  // Closes the connection and stops reconnecting; records not yet delivered
  // are dropped.
  bool StopService() override;
  bool RestartService() override;
  bool OnConnectSucced() override;
  bool OnConnectFailed() override;
  bool OnNetMessage(CMD_Command command, void* pData, unsigned short wDataSize) override;
  bool ConnectToServer() override;
  void StartReconnectTimer(int nElapse) override;
  void StartReconnectTimer() override;
  void StopReconnectTimer() override;
  void OnTimerEx(UINT nTimerID) override;

  // Milliseconds between reconnection attempts.
  static constexpr int kReconnectElapse = 5000;

 protected:
  // The connection while the service runs; null while it is stopped.
  IClientSocket* m_pClientSocket;
  // Try again on the reconnect timer after a failed connection attempt.
  bool m_bReconnectOnFailure;
  // Reconnect on the timer after the server or the network closed the
  // connection.
  bool m_bReconnectOnClose;
  // The service's own login has been acknowledged.
  bool m_bLogined;

 private:
  struct Impl;
  std::string m_strClassName;
  tagProxyInfo m_proxy;
  std::unique_ptr<Impl> m_impl;
};

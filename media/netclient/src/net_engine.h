#pragma once
// CNetEngine: the media client's only road to the network. It owns the UDP
// socket that talks to the media server, logs the user in and keeps the
// login alive, learns the public (NAT) address, chooses the local (LAN)
// address, owns one CPeerLink per remote user and runs the engine thread,
// which reads the server socket and carries the links' state changes back to
// the owner.
//
// Threads: the owner's callers run the INetEngine operations; the engine
// thread runs Run, OnServerPacket, link removal and every sink call but
// OnPeerData (which the link threads make); the timer thread runs OnTimer.
//
// Locks, in the order they may be taken (the owner's own lock comes first):
//   m_linkLock  (CCritSection) the link map, the closing list and every call
//               into a link made through them; a link is never closed while
//               it is held, since closing waits for the link's thread.
//   m_stateLock (std::mutex) the server address, room, desk, user, the
//               logged-in flag, the timer ids and the own address.
//   then a link's own lock, then a socket's send lock.
// No lock of the engine is held while the sink is called or a timer is
// killed. m_sink is set by Open before any thread of the engine starts.

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "base/worker_thread.h"
#include "link_rules.h"
#include "net_engine_api.h"
#include "object_pool.h"
#include "peer_link.h"
#include "timer_manager.h"
#include "udp_socket.h"

// Thread messages of the engine thread.
constexpr UINT WM_LINK_REMOVE = 1124;  // lParam: user; close the links put aside
constexpr UINT WM_LINK_STATE = 1125;   // wParam: link_rules::PackNotice; lParam: user
constexpr UINT WM_LINK_FAILED = 1126;  // lParam: user whose link could not start

class CNetEngine : public INetEngine, public CWorkerThread, public ITimerSink {
 public:
  CNetEngine();
  ~CNetEngine() override;
  CNetEngine(const CNetEngine&) = delete;
  CNetEngine& operator=(const CNetEngine&) = delete;

  bool Open(IEngineSink* sink, int localPort) override;
  void Close() override;
  bool Login(const char* serverIp, int serverPort, uint32_t room, uint32_t desk, uint32_t user) override;
  void Logout() override;
  int GetLocalAddress(PeerAddress* out) override;
  bool SendToServer(const unsigned char* data, int length) override;
  bool ConnectPeer(uint32_t user) override;
  void DisconnectPeer(uint32_t user) override;
  bool IsPeerConnected(uint32_t user) override;
  bool GetPeerAddress(uint32_t user, PeerAddress* out) override;
  bool SendToPeer(uint32_t user, const unsigned char* payload, int length) override;

  int OnTimer(unsigned timerId) override;

  // For diagnostics and tests.
  bool IsLoggedIn();
  uint16_t GetServerSocketPort() { return m_serverSocket.GetLocalPort(); }
  size_t GetLinkCount();
  // Where the user's peer datagrams come from; unset without a link.
  link_rules::Endpoint GetPeerSource(uint32_t user);
  uint16_t GetLinkPort(uint32_t user);
  // The state of the user's link; Idle without one.
  link_rules::LinkState GetLinkState(uint32_t user);
  // The threads of the links there are now.
  std::vector<DWORD> GetLinkThreadIds();
  CTimerManager& GetTimerManager() { return m_timers; }

 protected:
  // The engine thread.
  DWORD Run() override;

 private:
  enum class Timer { Login, KeepAlive, NatQuery };

  void ChooseLocalAddress();
  bool BindServerSocket(int port);

  unsigned& TimerId(Timer which);  // m_stateLock held
  // The timer's id, cleared: the timer ends at its next call. m_stateLock held.
  unsigned TakeTimerLocked(Timer which);
  // Sets the timer unless it runs; with `runNow` its first call comes at once.
  void StartTimer(Timer which, unsigned interval, bool runNow);
  void KillTimerOutsideLock(Timer which);
  void SendToServerLocked(const uint8_t* data, size_t length);  // m_stateLock held
  void SendNatQuery();

  // The engine thread's work.
  void OnServerPacket(const CUdpPacket& packet);
  void OnNatAddr(const wire::NatAddr& nat);
  void OnLoginRep(const wire::LoginRep& rep);
  void OnConRelay(const wire::ConRelay& relay);
  void OnThreadMessage(const MSG& msg);
  void OnLinkNotice(uint32_t user, WPARAM notice);
  void CloseSetAside();

  // A link from the pool, set up for the user; m_linkLock held.
  CPeerLink* NewLinkLocked();
  CPeerLink* FindLinkLocked(uint32_t user);
  CPeerLink::Setup LinkSetup(uint32_t generation);
  void CloseAndRelease(CPeerLink* link);

  CTimerManager m_timers{1000, 10000, nullptr};
  CUdpSocket m_serverSocket;
  IEngineSink* m_sink = nullptr;
  HANDLE m_stop = nullptr;  // manual reset

  CCritSection m_linkLock;
  std::map<uint32_t, CPeerLink*> m_links;   // [m_linkLock]
  std::vector<CPeerLink*> m_setAside;       // [m_linkLock] removed, to be closed
  CObjectPool<CPeerLink> m_linkPool{1};
  std::atomic<uint32_t> m_nextGeneration{1};

  std::mutex m_stateLock;
  uint32_t m_serverIp = 0;     // [m_stateLock] network order
  uint16_t m_serverPort = 0;   // [m_stateLock]
  uint32_t m_room = 0, m_desk = 0, m_user = 0;  // [m_stateLock]
  bool m_loggedIn = false;     // [m_stateLock]
  unsigned m_loginTimer = 0;   // [m_stateLock]
  unsigned m_keepAliveTimer = 0;  // [m_stateLock]
  unsigned m_natQueryTimer = 0;   // [m_stateLock]
  PeerAddress m_ownAddress;    // [m_stateLock]
};

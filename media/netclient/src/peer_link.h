#pragma once
// CPeerLink: a direct UDP path between the local user and one remote user,
// made through both users' NATs by hole punching with the server's help.
// Each link has its own socket and thread. It learns its socket's NAT
// address from the server, exchanges CON_REQ/CON_REP with the peer (through
// the server until the peer's addresses are known, then directly), counts
// as connected once a valid datagram of the peer arrives, keeps the path
// open with keep-alives and gives up after the time-outs of link_rules.
//
// Threads: the link thread runs OnPacket and the time-outs; the engine's
// timer thread runs OnTimer; the engine thread runs OnConReqFromServer,
// OnConRepFromServer, Accept and Close; the owner's callers run Connect and
// Send (the engine calls all of these but Close under its link-map lock).
//
// Locks: m_lock guards every field below marked [lock]. It is held neither
// while the sink is called, nor while a timer is killed, nor while Close
// waits for the link thread; it may be held while a timer is set or a
// datagram is sent (the socket's send lock comes after it). Order: the
// engine's link-map lock, then m_lock, then a socket's send lock.
//
// Lifetime: links come from the engine's pool and are reused; a timer call
// that comes after the link was closed (or reused) finds its id no longer
// stored and ends, since the timer manager never hands out an id twice.

#include <windows.h>

#include <mutex>

#include "base/worker_thread.h"
#include "link_rules.h"
#include "net_engine_api.h"
#include "timer_manager.h"
#include "udp_socket.h"
#include "wire.h"

class CPeerLink : public CWorkerThread, public ITimerSink {
 public:
  struct Setup {
    DWORD notifyThread = 0;  // where WM_LINK_STATE goes (the engine thread)
    UINT notifyMessage = 0;
    uint32_t generation = 0;  // carried in every notice of this use of the link
    uint32_t room = 0, desk = 0, ownUser = 0;
    uint32_t serverIp = 0;  // network order
    uint16_t serverPort = 0;
    uint32_t lanIp = 0;  // the engine's chosen local address
    CUdpSocket* serverSocket = nullptr;  // the engine's, not owned
    ITimerManager* timers = nullptr;     // the engine's, not owned
    IEngineSink* sink = nullptr;         // the engine's owner, not owned
  };

  CPeerLink();
  ~CPeerLink() override;

  // Stores the setup for the next Connect or Accept; returns 1.
  int Init(const Setup& setup);
  // Binds the own socket to the first free port from 10001 to 10099, starts
  // the link thread and the NAT query; 0 with nothing started when no port
  // or thread can be had.
  int Connect(uint32_t peerUser);
  // Connect for a peer whose relayed CON_REQ named its address.
  int Accept(uint32_t peerUser, const PeerAddress& peer);
  // A relayed CON_REQ or CON_REP of the peer (other users are ignored).
  void OnConReqFromServer(uint32_t user, const PeerAddress& peer);
  void OnConRepFromServer(uint32_t user, const PeerAddress& peer);
  // CON_DATA with the payload to the peer's source; 0 unless connected and
  // the payload is 1 to 1441 bytes.
  int Send(const unsigned char* payload, int length);
  // Kills the timers, stops and waits for the link thread, says bye when
  // connected and returns the link to its idle state. Never called on the
  // link thread.
  void Close();

  bool IsConnected();
  link_rules::LinkState GetState();
  uint32_t GetPeerUser();
  uint32_t GetGeneration();
  PeerAddress GetPeerAddress();
  // Where the peer's valid datagrams come from (0 until the first one).
  link_rules::Endpoint GetPeerSource();
  uint16_t GetLocalPort() { return m_socket.GetLocalPort(); }

  int OnTimer(unsigned timerId) override;

 protected:
  // The link thread.
  DWORD Run() override;

 private:
  enum class Timer { NatQuery, Connect, KeepAlive };

  int Start(uint32_t peerUser, const PeerAddress* peer);
  bool BindFirstFreePort();
  // Sets a timer and runs its first call now. m_lock not held.
  void StartTimer(Timer which, unsigned interval);
  unsigned& TimerId(Timer which);  // [lock]
  // Takes every timer id out under the lock and kills them after it.
  void KillAllTimers();
  void KillTimerOutsideLock(Timer which);

  // One datagram of the own socket; `now`: the clock when its read cycle
  // began.
  void OnPacket(const CUdpPacket& packet, uint32_t now);
  void OnNatAddr(const wire::NatAddr& nat);
  void OnConMessage(const wire::PeerMessage& m, const link_rules::Endpoint& source);
  void OnKeepAlive(const link_rules::Endpoint& source);
  void OnBye();
  // The link has just come up: no more CON_REQ, keep-alives from now on.
  void OnCameUp();
  void OnData(const wire::PeerMessage& m, const link_rules::Endpoint& source);
  // Stores the source and, the first time, connects. m_lock held; true when
  // the link has just come up (the caller then starts the keep-alives).
  bool SetConnectedLocked(const link_rules::Endpoint& source);
  void CheckExpiry();
  void Notify(link_rules::LinkNotice notice, uint32_t generation);

  // Senders; m_lock held.
  void SendConViaServerLocked(uint8_t type);
  void SendConDirectLocked(uint8_t type);
  void SendToPeerSourceLocked(const uint8_t* data, size_t length);

  std::mutex m_lock;
  Setup m_setup;                                          // [lock]
  link_rules::LinkState m_state = link_rules::LinkState::Idle;  // [lock]
  uint32_t m_peerUser = 0;                                // [lock]
  PeerAddress m_ownAddress;                               // [lock]
  PeerAddress m_peerAddress;                              // [lock]
  link_rules::Endpoint m_peerSource;                      // [lock]
  uint32_t m_lastReceived = 0;                            // [lock]
  uint32_t m_startTime = 0;                               // [lock]
  unsigned m_natQueryTimer = 0;                           // [lock]
  unsigned m_keepAliveTimer = 0;                          // [lock]
  unsigned m_connectTimer = 0;                            // [lock]
  // Connected, and no bye of the peer since: Close says bye. A link that
  // lost its peer through the silence time-out still says it.
  bool m_byeOwed = false;                                 // [lock]
  uint8_t m_sendBuffer[kMaxDatagram];                     // [lock]
  HANDLE m_stop = nullptr;  // manual reset; kept across uses
  CUdpSocket m_socket;      // sends from any thread; received by the link thread
};

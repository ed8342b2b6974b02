#pragma once
// CMediaClient: the object behind a Linkora_Handle. It logs one local user
// (room, desk, user) in to a media server through its network engine, keeps
// one CMediaSession per remote user whose media it receives or whose peer
// link reached it, fans every audio packet and video frame written by the
// caller out to the linked peers that asked for it and to the server's relay
// when the server asked for it, and hands every received packet to the
// callback registered for that user and medium. The login result is posted
// to the notify window. Packets are opaque: no codec is known here.
//
// Threads: callers' threads run the exports; the engine thread runs
// OnLoginResult, OnServerMessage and OnConnectUser; each peer link's thread
// runs OnPeerData; the client's timer thread runs the sessions' OnTimer.
//
// Locks, in order: m_lock (CCritSection, recursive) guards the session map,
// every session and the fan-out loops, so the receive callbacks run under
// it; then the timer manager's lock (SetTimer and KillTimer never wait) and
// the engine's locks (SendToPeer, IsPeerConnected, ConnectPeer,
// DisconnectPeer); then a socket's send lock. m_lock is never held while
// the timer manager stops or the engine closes, since both wait for threads
// that take it. The flags below are atomics read without the lock.
//
// Close: m_closing is set first; from then on no sink call changes
// anything, no login result is posted and no callback is entered once the
// sessions are gone, and when Close returns no thread of the client runs.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "Linkora.h"
#include "base/worker_thread.h"
#include "media_session.h"
#include "net_engine_api.h"
#include "object_pool.h"
#include "timer_manager.h"

class CMediaClient : public IEngineSink {
 public:
  CMediaClient();
  // Closes first.
  ~CMediaClient() override;
  CMediaClient(const CMediaClient&) = delete;
  CMediaClient& operator=(const CMediaClient&) = delete;

  // Opens a network engine on the first free port from 10000 and starts
  // logging in. False for a null or unparsable address, a port outside 1 to
  // 65535, or an engine that cannot open; the caller then calls Close.
  bool Open(uint32_t room, uint32_t desk, uint32_t user, const char* serverIp, int serverPort, HWND notifyWindow,
            UINT notifyMessage);
  // The same over an engine made elsewhere (null: none could be made). The
  // client owns it from here on, also when this fails.
  bool OpenWith(INetEngine* engine, uint32_t room, uint32_t desk, uint32_t user, const char* serverIp,
                int serverPort, HWND notifyWindow, UINT notifyMessage);
  // Stops the timers, releases every session, closes and deletes the engine.
  // Never called from a receive callback.
  void Close();

  void WriteAudioData(const BYTE* packet, unsigned length);
  void WriteVideoData(const BYTE* frame, unsigned length);
  // 1, or 0 when no session can be had for the user.
  int StartRecvAudio(uint32_t user, Linkora_RecvCallback callback, void* userData);
  int StartRecvVideo(uint32_t user, Linkora_RecvCallback callback, void* userData);
  void StopRecvAudio(uint32_t user);
  void StopRecvVideo(uint32_t user);

  // IEngineSink.
  void OnLoginResult(int result) override;
  void OnServerMessage(const unsigned char* data, unsigned length) override;
  void OnConnectUser(unsigned user, int connected) override;
  void OnPeerData(unsigned user, const unsigned char* payload, unsigned length) override;

  // For diagnostics and tests.
  bool IsLoggedIn() const { return m_loggedIn.load(); }
  bool ServerWantsMyAudio() const { return m_serverWantsAudio.load() != 0; }
  bool ServerWantsMyVideo() const { return m_serverWantsVideo.load() != 0; }
  size_t GetSessionCount();
  std::optional<CMediaSession::View> GetSessionView(uint32_t user);
  // The frame number the next video frame gets.
  uint16_t GetNextVideoFrame() const { return m_videoFrame.load(); }
  size_t GetSessionPoolTotal() const { return m_sessionPool.GetTotal(); }
  INetEngine* GetEngine() { return m_engine.get(); }

 private:
  int StartRecv(Media media, uint32_t user, Linkora_RecvCallback callback, void* userData);
  void StopRecv(Media media, uint32_t user);

  // m_lock held for all of these.
  CMediaSession* FindSessionLocked(uint32_t user);
  // The user's session, made when there is none; null when none can be had.
  CMediaSession* GetOrAddSessionLocked(uint32_t user);
  // Releases the user's session when it is idle; one whose callback runs
  // now goes once that delivery is over.
  void ReleaseIfIdleLocked(uint32_t user);
  void ReleaseSessionLocked(std::map<uint32_t, CMediaSession*>::iterator it);
  void DeliverLocked(uint32_t user, std::span<const uint8_t> payload);

  void OnRelayedMedia(uint32_t user, std::span<const uint8_t> payload);
  void OnRecvRep(uint32_t user, uint8_t media, uint8_t recv, uint8_t result);
  void OnSendReq(uint8_t media, uint8_t send);

  // Sends one media payload to every linked session that asked for it;
  // m_lock held.
  void SendToPeersLocked(Media media, std::span<const uint8_t> payload);
  void SendVideoFragments(std::span<const uint8_t> frame, uint16_t number, bool toPeers);

  CTimerManager m_timers{1000, 10000, nullptr};
  CCritSection m_lock;
  std::map<uint32_t, CMediaSession*> m_sessions;  // [m_lock]
  std::unique_ptr<INetEngine> m_engine;
  CObjectPool<CMediaSession> m_sessionPool{1};
  std::atomic<uint16_t> m_videoFrame{0};
  std::atomic<int> m_serverWantsAudio{0};
  std::atomic<int> m_serverWantsVideo{0};
  std::atomic<int> m_loggedIn{0};
  std::atomic<bool> m_closing{false};
  uint32_t m_room = 0, m_desk = 0, m_user = 0;  // set by Open before any thread starts
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
};

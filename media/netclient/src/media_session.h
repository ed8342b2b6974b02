#pragma once
// CMediaSession: the media client's state for one remote user. Per medium
// (audio, video): whether this side receives it and through which callback,
// whether the remote side asked for this user's medium, and the requests
// that ask the remote user (over the peer link, 'P' and 'R') or the media
// server (while there is no link, MSG_RECV_REQ) to start or stop sending.
// Each request repeats every kMediaRequestInterval ms until it is answered
// or no longer wanted; its first copy goes out at once. The session also
// puts the remote user's video frames back together.
//
// A medium is in one of these states:
//   not wanted                     no timers
//   wanted over the link           P2P active, request timer until answered
//   wanted through the server      server active, request timer until answered
//   stopping over the link         stop timer until answered or the link goes
//   stopping through the server    stop timer until answered
//
// Threads and locks: sessions belong to the client, which calls every
// operation under its lock (on a caller's thread, the engine thread or a
// link thread). OnTimer comes from the client's timer thread and takes that
// same lock itself; Init names it. The timer manager never waits while it
// is called (kills that meet a running callback are deferred), and it calls
// OnTimer with no lock of its own held, so the lock order is the client's
// lock, then the timer manager's and the engine's.
//
// Delivery: the receive callbacks run inside OnPayload. While one runs the
// session counts as delivering, and the client defers releasing it (a
// callback that stops its own medium) until the delivery is over.
//
// Lifetime: sessions come from the client's pool, are Reset before they go
// back, and are destroyed only after the client's timer manager stopped. A
// timer call for an id the session no longer holds ends that timer.

#include <atomic>
#include <cstdint>
#include <span>

#include "Linkora.h"
#include "base/worker_thread.h"
#include "net_engine_api.h"
#include "timer_manager.h"
#include "video_assembler.h"

// Requests to the peer or the server repeat this often until answered.
constexpr unsigned kMediaRequestInterval = 2000;
// A video fragment of a frame up to this many frames behind the frame in
// progress, or behind the last frame delivered, is late (a reordered or
// duplicated datagram) and dropped; anything else starts a new frame.
constexpr uint16_t kLateFrameWindow = 32;

enum class Media { Audio, Video };

class CMediaSession : public ITimerSink {
 public:
  enum class Timer { P2pRequest, P2pStop, ServerRequest, ServerStop, Count };

  // What tests and diagnostics see of one medium.
  struct MediumView {
    bool want = false;       // this side receives it
    bool peerWants = false;  // the remote side asked for this user's medium
    bool p2pActive = false;
    bool serverActive = false;
    unsigned timers[static_cast<int>(Timer::Count)] = {};
  };
  struct View {
    uint32_t remoteUser = 0;
    bool linkUp = false;
    MediumView audio, video;
  };

  CMediaSession() = default;
  ~CMediaSession() override;
  CMediaSession(const CMediaSession&) = delete;
  CMediaSession& operator=(const CMediaSession&) = delete;

  // Stores the ids, the client's timer manager, engine and lock (none
  // owned); returns 1.
  int Init(uint32_t room, uint32_t desk, uint32_t ownUser, uint32_t remoteUser, ITimerManager* timers,
           INetEngine* engine, CCritSection* clientLock);

  // The receiver of a medium: its callback and user data; the medium is
  // wanted from here on.
  void SetReceiver(Media media, Linkora_RecvCallback callback, void* userData);
  void StartAudio() { Start(Medium(Media::Audio)); }
  void StopAudio() { Stop(Medium(Media::Audio)); }
  void StartVideo() { Start(Medium(Media::Video)); }
  void StopVideo() { Stop(Medium(Media::Video)); }
  void Start(Media media) { Start(Medium(media)); }
  void Stop(Media media) { Stop(Medium(media)); }

  // A MSG_RECV_REP for this user and medium: recv 1 answers the server
  // request, 0 the server stop.
  void OnServerRecvRep(Media media, uint8_t recv);
  // The peer link to the remote user came up (true) or went down.
  void OnLinkState(bool up);
  // One media payload ('P' to 'U') from the peer or the relay.
  void OnPayload(const uint8_t* payload, unsigned length);

  int OnTimer(unsigned timerId) override;

  // Neither medium wanted and the link down.
  bool IsIdle() const;
  // Back to a fresh object's state (the client's lock stays named): kills
  // every timer, drops the peer link when it is up, frees the frame buffer.
  void Reset();

  // Fan-out questions of the client.
  bool IsLinkUp() const { return m_linkUp; }
  bool PeerWantsMyAudio() const { return m_audio.peerWants; }
  bool PeerWantsMyVideo() const { return m_video.peerWants; }

  // A callback of this session runs now.
  bool IsDelivering() const { return m_delivering != 0; }
  // Asks for the session to be released once the running delivery is over.
  void RequestRelease() { m_releaseRequested = true; }
  // Whether a release was asked for during the delivery; clears the request.
  bool TakeReleaseRequest();

  View GetView() const;
  size_t GetFrameBufferCapacity() const { return m_assembler.GetCapacity(); }

 private:
  struct MediumState {
    uint8_t media = 0;        // MEDIA_AUDIO or MEDIA_VIDEO
    uint8_t requestType = 0;  // P2P_AUDIO_REQ or P2P_VIDEO_REQ
    bool want = false;
    bool peerWants = false;
    bool p2pActive = false;
    bool serverActive = false;
    unsigned timers[static_cast<int>(Timer::Count)] = {};
    Linkora_RecvCallback callback = nullptr;
    void* userData = nullptr;
  };

  MediumState& Medium(Media media) { return media == Media::Audio ? m_audio : m_video; }
  void Start(MediumState& m);
  void Stop(MediumState& m);

  unsigned& TimerId(MediumState& m, Timer t) { return m.timers[static_cast<int>(t)]; }
  // Sets the timer and runs its first call now (unless no timer could be set).
  void StartTimer(MediumState& m, Timer t);
  void StartTimerUnlessRunning(MediumState& m, Timer t);
  void KillTimer(MediumState& m, Timer t);
  // The timer's work: sends while its condition holds (0), else ends (1).
  int RunTimer(MediumState& m, Timer t);

  void SendPeerControl(uint8_t type, uint8_t recv);
  void SendServerRequest(uint8_t media, uint8_t recv);

  void OnPeerRequest(uint8_t type, uint8_t recv);
  void OnPeerReply(uint8_t type, uint8_t recv);
  void OnAudioData(std::span<const uint8_t> packet);
  void OnVideoFragment(std::span<const uint8_t> payload);
  void Deliver(MediumState& m, const uint8_t* data, uint32_t length);
  // A fragment of a frame that is already delivered, or older than the one
  // in progress.
  bool IsLateFrame(uint16_t frame) const;

  uint32_t m_room = 0, m_desk = 0, m_ownUser = 0, m_remoteUser = 0;
  bool m_linkUp = false;
  MediumState m_audio{MEDIA_AUDIO, P2P_AUDIO_REQ};
  MediumState m_video{MEDIA_VIDEO, P2P_VIDEO_REQ};
  ITimerManager* m_timers = nullptr;  // the client's
  INetEngine* m_engine = nullptr;     // the client's
  // Read by OnTimer before it holds the lock; set by Init, never cleared.
  std::atomic<CCritSection*> m_clientLock{nullptr};
  CVideoAssembler m_assembler;
  bool m_haveLastFrame = false;  // a frame was delivered since the last start
  uint16_t m_lastFrame = 0;
  int m_delivering = 0;
  bool m_releaseRequested = false;
};

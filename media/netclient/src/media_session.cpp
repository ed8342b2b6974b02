/*
 * Holds the per-remote-user receive state that the media client uses: which media are wanted, over
 * the peer link or through the server, and the repeating request and stop timers that carry those
 * wishes. Start, Stop and OnLinkState decide which timers run. StartTimer fires the first copy at
 * once, and OnTimer then finds the timer by id and lets RunTimer resend until KeepsSending no
 * longer holds. OnPayload dispatches incoming peer or relay payloads by their first byte to
 * control handling, audio delivery or video reassembly. Every entry point expects the client's
 * lock, which OnTimer takes itself.
 */
#include "media_session.h"

#include <cstdio>

namespace {

// Whether a request timer goes on sending: the request while its medium is
// wanted over the path it asks on, the stop while it is not.
bool KeepsSending(CMediaSession::Timer t, bool want, bool linkUp) {
  switch (t) {
    case CMediaSession::Timer::P2pRequest:
      return want && linkUp;
    case CMediaSession::Timer::P2pStop:
      return !want && linkUp;
    case CMediaSession::Timer::ServerRequest:
      return want && !linkUp;
    case CMediaSession::Timer::ServerStop:
      // A server stop keeps going unless the medium is wanted again while the link is down.
      // Example: want false with the link up gives true, so the server keeps being told to stop.
      return !(want && !linkUp);
    case CMediaSession::Timer::Count:
      break;
  }
  return false;
}

// Used to match a fired id to its timer and to kill every timer in Reset.
constexpr CMediaSession::Timer kAllTimers[] = {CMediaSession::Timer::P2pRequest, CMediaSession::Timer::P2pStop,
                                               CMediaSession::Timer::ServerRequest,
                                               CMediaSession::Timer::ServerStop};
constexpr CMediaSession::Timer kP2pTimers[] = {CMediaSession::Timer::P2pRequest, CMediaSession::Timer::P2pStop};

}  // namespace

CMediaSession::~CMediaSession() = default;

int CMediaSession::Init(uint32_t room, uint32_t desk, uint32_t ownUser, uint32_t remoteUser,
                        ITimerManager* timers, INetEngine* engine, CCritSection* clientLock) {
  m_room = room;
  m_desk = desk;
  m_ownUser = ownUser;
  m_remoteUser = remoteUser;
  m_timers = timers;
  m_engine = engine;
  m_clientLock = clientLock;
  // Always 1; nothing is allocated here.
  return 1;
}

void CMediaSession::SetReceiver(Media media, Linkora_RecvCallback callback, void* userData) {
  MediumState& m = Medium(media);
  m.callback = callback;
  m.userData = userData;
  // Only records the wish; no request goes out until Start.
  m.want = true;
}

// ---- Starting and stopping ---------------------------------------------------------

void CMediaSession::Start(MediumState& m) {
  // Pending stops are killed first, so a restart is not followed by stop messages from the last
  // Stop.
  KillTimer(m, Timer::P2pStop);
  KillTimer(m, Timer::ServerStop);
  // Already asking, or already receiving, over the link.
  if (m.p2pActive) return;
  m.want = true;
  // Refreshed from the engine because the stored flag may be stale after a restart.
  m_linkUp = m_engine && m_engine->IsPeerConnected(m_remoteUser);
  if (!m_linkUp) {
    // The server is asked only once the link attempt has failed (OnLinkState).
    if (m_engine) m_engine->ConnectPeer(m_remoteUser);
    // The server request begins in OnLinkState(false) if the connect attempt fails.
    return;
  }
  // A request that is still repeating already covers this start.
  if (TimerId(m, Timer::P2pRequest)) return;
  m.p2pActive = true;
  StartTimer(m, Timer::P2pRequest);
}

void CMediaSession::Stop(MediumState& m) {
  // Requests are killed first, so no more requests follow the stop messages.
  KillTimer(m, Timer::P2pRequest);
  KillTimer(m, Timer::ServerRequest);
  m.want = false;
  m.callback = nullptr;
  m.userData = nullptr;
  // A peer stop is sent only if the link had been asked for this medium and no stop is already
  // repeating.
  if (m.p2pActive && m_linkUp && !TimerId(m, Timer::P2pStop)) StartTimer(m, Timer::P2pStop);
  if (m.serverActive) {
    m.serverActive = false;
    // An already running server stop is left to finish.
    StartTimerUnlessRunning(m, Timer::ServerStop);
  }
  m.p2pActive = false;
  if (&m == &m_video) {
    // A restart then accepts any frame number, since there is neither a partial frame nor a last
    // frame to compare with.
    m_assembler.Reset();
    m_haveLastFrame = false;
  }
}

void CMediaSession::OnServerRecvRep(Media media, uint8_t recv) {
  // recv 1 answers the repeating request and recv 0 answers the stop; each reply ends only the
  // matching timer.
  KillTimer(Medium(media), recv ? Timer::ServerRequest : Timer::ServerStop);
}

void CMediaSession::OnLinkState(bool up) {
  m_linkUp = up;
  // Frame numbers may start afresh when the peer's side comes or goes.
  m_haveLastFrame = false;
  for (MediumState* m : {&m_audio, &m_video}) {
    if (up) {
      if (!m->want) continue;
      if (m->serverActive) {
        m->serverActive = false;
        KillTimer(*m, Timer::ServerRequest);
        // Moving from the server to the link: the server relay is told to stop while the peer is
        // asked directly.
        StartTimerUnlessRunning(*m, Timer::ServerStop);
      }
      if (TimerId(*m, Timer::P2pRequest)) continue;
      m->p2pActive = true;
      StartTimer(*m, Timer::P2pRequest);
    } else {
      // The peer can no longer be reached, so fan-out to it stops until it asks again.
      m->peerWants = false;
      m->p2pActive = false;
      for (Timer t : kP2pTimers) KillTimer(*m, t);
    }
  }
  if (up) return;
  for (MediumState* m : {&m_audio, &m_video}) {
    // Wanted media without a server request running fall back to the server.
    if (!m->want || TimerId(*m, Timer::ServerRequest)) continue;
    m->serverActive = true;
    StartTimer(*m, Timer::ServerRequest);
  }
}

// ---- Timers -------------------------------------------------------------------------

void CMediaSession::StartTimer(MediumState& m, Timer t) {
  // Without a timer manager no timer is started and the id is left as it was.
  if (!m_timers) return;
  const unsigned id = m_timers->SetTimer(this, kMediaRequestInterval);
  // The id is stored before the first call, because OnTimer finds the timer by this id.
  TimerId(m, t) = id;
  // No timer, no first call: nothing would repeat or end it.
  if (id != 0 && OnTimer(id) == 1) m_timers->KillTimer(id);
}

void CMediaSession::StartTimerUnlessRunning(MediumState& m, Timer t) {
  if (!TimerId(m, t)) StartTimer(m, t);
}

void CMediaSession::KillTimer(MediumState& m, Timer t) {
  unsigned& id = TimerId(m, t);
  // The id is cleared even without a timer manager, so nothing matches it later.
  if (id && m_timers) m_timers->KillTimer(id);
  id = 0;
}

int CMediaSession::OnTimer(unsigned timerId) {
  // Read before locking, since the timer thread may call before Init has named the lock.
  CCritSection* lock = m_clientLock.load();
  // Returning 1 tells the manager to end the timer.
  if (!lock || timerId == 0) return 1;
  CLockGuard guard(lock);
  for (MediumState* m : {&m_audio, &m_video}) {
    for (Timer t : kAllTimers) {
      // Searches both media and all four timer kinds for the fired id.
      if (TimerId(*m, t) == timerId) return RunTimer(*m, t);
    }
  }
  // An id the session no longer holds (killed or reset) ends that timer.
  return 1;
}

int CMediaSession::RunTimer(MediumState& m, Timer t) {
  if (!KeepsSending(t, m.want, m_linkUp)) {
    // The condition no longer holds: the slot is cleared and the timer ends. Example: a P2pRequest
    // after the link went down has want true but linkUp false.
    TimerId(m, t) = 0;
    return 1;
  }
  switch (t) {
    case Timer::P2pRequest:
    case Timer::P2pStop:
      // requestType is the REQ type; recv 1 asks the peer to send and 0 asks it to stop.
      SendPeerControl(m.requestType, t == Timer::P2pRequest ? 1 : 0);
      break;
    case Timer::ServerRequest:
    case Timer::ServerStop:
      SendServerRequest(m.media, t == Timer::ServerRequest ? 1 : 0);
      break;
    case Timer::Count:
      break;
  }
  return 0;
}

void CMediaSession::SendPeerControl(uint8_t type, uint8_t recv) {
  if (!m_engine) return;
  const auto control = wire::BuildAvControl(type, recv);
  m_engine->SendToPeer(m_remoteUser, control.data(), static_cast<int>(control.size()));
}

void CMediaSession::SendServerRequest(uint8_t media, uint8_t recv) {
  if (!m_engine) return;
  const auto request = wire::BuildRecvReq(m_room, m_desk, m_ownUser, m_remoteUser, media, recv);
  m_engine->SendToServer(request.data(), static_cast<int>(request.size()));
}

// ---- Payloads -----------------------------------------------------------------------

void CMediaSession::OnPayload(const uint8_t* payload, unsigned length) {
  if (!payload || length == 0) return;
  const std::span<const uint8_t> d(payload, length);
  // The first byte is the payload type; unknown types are ignored.
  switch (d[0]) {
    case P2P_AUDIO_REQ:
    case P2P_VIDEO_REQ:
      if (auto c = wire::ParseAvControl(d)) OnPeerRequest(c->type, c->recv);
      return;
    case P2P_AUDIO_REP:
    case P2P_VIDEO_REP:
      if (auto c = wire::ParseAvControl(d)) OnPeerReply(c->type, c->recv);
      return;
    case P2P_AUDIO_DATA:
      if (auto packet = wire::ParseAudioData(d)) OnAudioData(*packet);
      return;
    case P2P_VIDEO_FRAG:
      OnVideoFragment(d);
      return;
  }
}

void CMediaSession::OnPeerRequest(uint8_t type, uint8_t recv) {
  const bool audio = type == P2P_AUDIO_REQ;
  (audio ? m_audio : m_video).peerWants = recv != 0;
  // The reply echoes recv, which lets the peer's matching timer end.
  SendPeerControl(audio ? P2P_AUDIO_REP : P2P_VIDEO_REP, recv);
  std::printf(audio ? "On P2P Audio Req,DestUserID = %u,bRecv = %d.\n" : "On P2P Video Req,DestUserID = %u,bRecv = %d.\n",
              m_remoteUser, recv);
}

void CMediaSession::OnPeerReply(uint8_t type, uint8_t recv) {
  const bool audio = type == P2P_AUDIO_REP;
  // Mirrors OnServerRecvRep: recv 1 ends the request and recv 0 ends the stop.
  KillTimer(audio ? m_audio : m_video, recv ? Timer::P2pRequest : Timer::P2pStop);
  std::printf(audio ? "On P2P Audio Rep,DestUserID = %u,bRecv = %d.\n" : "On P2P Video Rep,DestUserID = %u,bRecv = %d.\n",
              m_remoteUser, recv);
}

void CMediaSession::OnAudioData(std::span<const uint8_t> packet) {
  if (m_audio.want && m_audio.callback) Deliver(m_audio, packet.data(), static_cast<uint32_t>(packet.size()));
}

void CMediaSession::OnVideoFragment(std::span<const uint8_t> payload) {
  // Checked before parsing, so unwanted video costs no reassembly.
  if (!m_video.want || !m_video.callback) return;
  const auto frag = wire::ParseVideoFrag(payload);
  if (!frag || IsLateFrame(frag->frame)) return;
  // A fragment of a newer frame ends the incomplete one.
  if (m_assembler.InProgress() && frag->frame != m_assembler.GetFrame()) m_assembler.Reset();
  // Anything but Complete (waiting for more fragments or a rejected one) delivers nothing yet.
  if (m_assembler.Add(frag->frame, frag->count, frag->index, frag->data) != CVideoAssembler::Result::Complete) {
    return;
  }
  m_haveLastFrame = true;
  m_lastFrame = frag->frame;
  Deliver(m_video, m_assembler.GetData(), m_assembler.GetSize());
  // The buffer is cleared after the callback has returned, since the callback reads it in place.
  m_assembler.Reset();
}

bool CMediaSession::IsLateFrame(uint16_t frame) const {
  // The subtraction wraps at 65536. Example: reference 5 and frame 65534 give 7, which is late;
  // frame 5 gives 0 (a duplicate); frame 6 gives 65535, which is new.
  auto behind = [frame](uint16_t reference) { return uint16_t(reference - frame) < kLateFrameWindow; };
  if (m_haveLastFrame && behind(m_lastFrame)) return true;
  // A fragment of the frame in progress is never late.
  return m_assembler.InProgress() && frame != m_assembler.GetFrame() && behind(m_assembler.GetFrame());
}

void CMediaSession::Deliver(MediumState& m, const uint8_t* data, uint32_t length) {
  // A counter rather than a flag, so nested deliveries through the recursive lock are counted
  // correctly.
  ++m_delivering;
  m.callback(m_remoteUser, data, static_cast<int>(length), m.userData);
  --m_delivering;
}

// ---- Lifetime --------------------------------------------------------------------------

bool CMediaSession::IsIdle() const { return !m_audio.want && !m_video.want && !m_linkUp; }

bool CMediaSession::TakeReleaseRequest() {
  // Reading the request clears it, so each request triggers at most one release.
  const bool requested = m_releaseRequested;
  m_releaseRequested = false;
  return requested;
}

void CMediaSession::Reset() {
  for (MediumState* m : {&m_audio, &m_video}) {
    // The timers are killed while m_timers is still set; it is cleared below.
    for (Timer t : kAllTimers) KillTimer(*m, t);
  }
  // The link is dropped before m_engine is cleared.
  if (m_engine && m_linkUp) m_engine->DisconnectPeer(m_remoteUser);
  // Unlike Reset on the assembler, Free also gives back the buffer of a session that goes back to
  // the pool.
  m_assembler.Free();
  m_room = m_desk = m_ownUser = m_remoteUser = 0;
  m_linkUp = false;
  // The media and request types are put back, because the other fields of MediumState are cleared
  // along with them.
  m_audio = MediumState{MEDIA_AUDIO, P2P_AUDIO_REQ};
  m_video = MediumState{MEDIA_VIDEO, P2P_VIDEO_REQ};
  m_timers = nullptr;
  m_engine = nullptr;
  m_haveLastFrame = false;
  m_lastFrame = 0;
  m_releaseRequested = false;
}

CMediaSession::View CMediaSession::GetView() const {
  auto view = [](const MediumState& m) {
    MediumView v;
    v.want = m.want;
    v.peerWants = m.peerWants;
    v.p2pActive = m.p2pActive;
    v.serverActive = m.serverActive;
    // Copies the raw timer ids; 0 means the timer is not running.
    for (int i = 0; i < static_cast<int>(Timer::Count); ++i) v.timers[i] = m.timers[i];
    return v;
  };
  View v;
  v.remoteUser = m_remoteUser;
  v.linkUp = m_linkUp;
  v.audio = view(m_audio);
  v.video = view(m_video);
  return v;
}

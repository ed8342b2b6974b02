/*
 * Implements the media client behind one handle: Open stores the local ids, starts the timers and
 * has the network engine log in, and Close tears everything down in the reverse order. Written
 * audio packets and video frames go to every linked peer that asked for them, and to the server
 * relay when the server asked for them. Engine callbacks drive the login, server replies and peer
 * links. The per-user CMediaSession objects live in m_sessions under m_lock, and the flags
 * m_loggedIn, m_closing and m_serverWants* are atomics that the send paths read without that lock.
 */
#include "media_client.h"

#include <winsock2.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// The fragment count travels in one byte.
constexpr size_t kMaxVideoFragments = 255;

// Ceiling division: a frame one byte longer than two fragments needs three.
size_t FragmentCount(size_t length) { return (length + kMaxVideoFragment - 1) / kMaxVideoFragment; }

// Calls send(datagram) for each fragment of the frame in index order, with
// the whole MSG_MEDIA_RELAY datagram; its 'U' payload starts at
// kMediaRelayHeaderSize.
template <class Send>
void ForEachFragment(uint32_t room, uint32_t desk, uint32_t user, std::span<const uint8_t> frame, uint16_t number,
                     Send send) {
  // One buffer is reused for every fragment: the relay header is written once and each fragment's
  // payload overwrites the part after it.
  uint8_t datagram[kMaxDatagram];
  const size_t head = wire::BuildMediaRelayHeader(datagram, room, desk, user, MEDIA_VIDEO);
  // The narrowing is lossless only because WriteVideoData rejects frames that need more than
  // kMaxVideoFragments pieces.
  const auto count = static_cast<uint8_t>(FragmentCount(frame.size()));
  for (uint8_t index = 0; index < count; ++index) {
    // Each piece starts at index times the fragment size, and the last one holds whatever remains,
    // so it is usually shorter.
    const auto piece = frame.subspan(size_t(index) * kMaxVideoFragment).first(
        std::min(kMaxVideoFragment, frame.size() - size_t(index) * kMaxVideoFragment));
    const size_t n = wire::BuildVideoFrag(std::span(datagram).subspan(head), number, count, index, piece);
    // The callee sees the buffer only for the length of this call, because the next fragment
    // overwrites it.
    send(std::span<const uint8_t>(datagram, head + n));
  }
}

}  // namespace

CMediaClient::CMediaClient() = default;

CMediaClient::~CMediaClient() { Close(); }

// ---- Open and close ---------------------------------------------------------------

bool CMediaClient::Open(uint32_t room, uint32_t desk, uint32_t user, const char* serverIp, int serverPort,
                        HWND notifyWindow, UINT notifyMessage) {
  return OpenWith(CreateNetEngine(), room, desk, user, serverIp, serverPort, notifyWindow, notifyMessage);
}

bool CMediaClient::OpenWith(INetEngine* engine, uint32_t room, uint32_t desk, uint32_t user, const char* serverIp,
                            int serverPort, HWND notifyWindow, UINT notifyMessage) {
  // The engine is taken over before any check, so the client owns and later deletes it even when
  // Open returns false.
  m_engine.reset(engine);
  m_closing = false;
  if (!serverIp || inet_addr(serverIp) == INADDR_NONE || serverPort < 1 || serverPort > 65535) return false;
  m_room = room;
  m_desk = desk;
  m_user = user;
  m_notifyWindow = notifyWindow;
  m_notifyMessage = notifyMessage;
  // The timers run before the login can be answered, so that sessions made
  // for an early peer link can set theirs.
  if (!m_engine || !m_timers.Start(0)) return false;
  if (!m_engine->Open(this, 0) || !m_engine->Login(serverIp, serverPort, room, desk, user)) return false;
  std::printf("Open Linkora,RoomID = %u,DeskID = %u,UserID = %u,ServerIP = %s,ServerPort = %d.\n", room, desk, user,
              serverIp, serverPort);
  return true;
}

void CMediaClient::Close() {
  // Set before anything is torn down, so sink calls that race with Close see it and change
  // nothing.
  m_closing = true;
  m_loggedIn = 0;
  m_serverWantsAudio = 0;
  m_serverWantsVideo = 0;
  // No session timer runs from here on; later kills are ignored.
  m_timers.Stop();
  {
    // Sessions are released while the engine still exists, because Reset calls DisconnectPeer on
    // sessions whose link is up.
    CLockGuard guard(&m_lock);
    while (!m_sessions.empty()) ReleaseSessionLocked(m_sessions.begin());
  }
  // The engine is closed outside m_lock because closing waits for engine and link threads that
  // take it.
  if (m_engine) {
    m_engine->Close();
    m_engine.reset();
  }
  // The sessions are already back in the pool here, so freeing it leaves no entry in m_sessions
  // pointing at freed objects.
  m_sessionPool.FreeAll();
  m_videoFrame = 0;
}

// ---- Sending ------------------------------------------------------------------------

void CMediaClient::WriteAudioData(const BYTE* packet, unsigned length) {
  // Packets longer than kMaxAudioPacket are dropped silently, as is anything written before the
  // login succeeds.
  if (!m_loggedIn || !packet || length == 0 || length > kMaxAudioPacket) return;
  uint8_t datagram[kMaxDatagram];
  const size_t head = wire::BuildMediaRelayHeader(datagram, m_room, m_desk, m_user, MEDIA_AUDIO);
  const size_t n = wire::BuildAudioData(std::span(datagram).subspan(head), std::span(packet, length));
  {
    CLockGuard guard(&m_lock);
    // Peers get only the payload after the relay header, while the server below gets the whole
    // datagram, header included.
    SendToPeersLocked(Media::Audio, std::span<const uint8_t>(datagram + head, n));
  }
  // Sent outside m_lock, which the server path does not need.
  if (m_serverWantsAudio && m_engine) m_engine->SendToServer(datagram, static_cast<int>(head + n));
}

void CMediaClient::WriteVideoData(const BYTE* frame, unsigned length) {
  if (!m_loggedIn) return;
  // Every frame uses a number, also one that nobody receives or that is not
  // sent, so a receiver sees a gap rather than a wrong frame.
  const uint16_t number = m_videoFrame.fetch_add(1);
  // The frame number is already used up here, so a dropped frame leaves a gap in the numbering.
  if (!frame || length == 0) return;
  // With at most 255 fragments per frame, the count fits its one-byte field.
  if (FragmentCount(length) > kMaxVideoFragments) {
    std::printf("Video frame too long to send,Length = %u.\n", length);
    return;
  }
  const std::span<const uint8_t> data(frame, length);
  {
    CLockGuard guard(&m_lock);
    ForEachFragment(m_room, m_desk, m_user, data, number, [&](std::span<const uint8_t> datagram) {
      // Strips the relay header: peers already know the sender from the link, so they get only the
      // 'U' payload.
      SendToPeersLocked(Media::Video, datagram.subspan(kMediaRelayHeaderSize));
    });
  }
  if (!m_serverWantsVideo || !m_engine) return;
  // The fragments are built a second time for the server, outside m_lock, under the same frame
  // number as the peers' copies.
  ForEachFragment(m_room, m_desk, m_user, data, number, [&](std::span<const uint8_t> datagram) {
    m_engine->SendToServer(datagram.data(), static_cast<int>(datagram.size()));
  });
}

void CMediaClient::SendToPeersLocked(Media media, std::span<const uint8_t> payload) {
  for (const auto& [user, session] : m_sessions) {
    const bool asked = media == Media::Audio ? session->PeerWantsMyAudio() : session->PeerWantsMyVideo();
    // Both conditions are needed: a peer may ask while its link is down, and a link may be up for
    // a peer that asked for nothing.
    if (session->IsLinkUp() && asked) m_engine->SendToPeer(user, payload.data(), static_cast<int>(payload.size()));
  }
}

// ---- Receiving ------------------------------------------------------------------------

int CMediaClient::StartRecvAudio(uint32_t user, Linkora_RecvCallback callback, void* userData) {
  std::printf("Start Recv Audio,dwDestUserID = %u.\n", user);
  return StartRecv(Media::Audio, user, callback, userData);
}

int CMediaClient::StartRecvVideo(uint32_t user, Linkora_RecvCallback callback, void* userData) {
  std::printf("Start Recv Video,dwDestUserID = %u.\n", user);
  return StartRecv(Media::Video, user, callback, userData);
}

void CMediaClient::StopRecvAudio(uint32_t user) {
  std::printf("Stop Recv Audio,dwDestUserID = %u.\n", user);
  StopRecv(Media::Audio, user);
}

void CMediaClient::StopRecvVideo(uint32_t user) {
  std::printf("Stop Recv Video,dwDestUserID = %u.\n", user);
  StopRecv(Media::Video, user);
}

int CMediaClient::StartRecv(Media media, uint32_t user, Linkora_RecvCallback callback, void* userData) {
  CLockGuard guard(&m_lock);
  CMediaSession* session = GetOrAddSessionLocked(user);
  // 0 when the pool has no free session or the map insert fails.
  if (!session) return 0;
  session->SetReceiver(media, callback, userData);
  // Before the login only the wish is kept; OnLoginResult starts it.
  if (m_loggedIn) session->Start(media);
  return 1;
}

void CMediaClient::StopRecv(Media media, uint32_t user) {
  CLockGuard guard(&m_lock);
  CMediaSession* session = FindSessionLocked(user);
  if (!session) return;
  session->Stop(media);
  // The session stays while the other medium is still wanted or the peer link is up.
  ReleaseIfIdleLocked(user);
}

// ---- Sessions ---------------------------------------------------------------------------

CMediaSession* CMediaClient::FindSessionLocked(uint32_t user) {
  auto it = m_sessions.find(user);
  return it == m_sessions.end() ? nullptr : it->second;
}

CMediaSession* CMediaClient::GetOrAddSessionLocked(uint32_t user) {
  if (CMediaSession* session = FindSessionLocked(user)) return session;
  CMediaSession* session = m_sessionPool.Get();
  if (!session) return nullptr;
  // Each session gets this client's ids, timers, engine and lock, so its timer thread can take the
  // same lock.
  session->Init(m_room, m_desk, m_user, user, &m_timers, m_engine.get(), &m_lock);
  try {
    m_sessions.emplace(user, session);
  } catch (const std::bad_alloc&) {
    // On a failed insert the session goes back to the pool in its fresh state, so that GetOrAdd
    // leaves nothing behind.
    session->Reset();
    m_sessionPool.Release(session);
    return nullptr;
  }
  return session;
}

void CMediaClient::ReleaseIfIdleLocked(uint32_t user) {
  auto it = m_sessions.find(user);
  if (it == m_sessions.end() || !it->second->IsIdle()) return;
  // A receive callback that calls StopRecv runs under this same recursive lock. Releasing the
  // session then would reset the object whose callback is still on the stack, so the release is
  // only marked here.
  if (it->second->IsDelivering()) {
    it->second->RequestRelease();
    return;
  }
  ReleaseSessionLocked(it);
}

void CMediaClient::ReleaseSessionLocked(std::map<uint32_t, CMediaSession*>::iterator it) {
  CMediaSession* session = it->second;
  // Erased before Reset, so no lookup during Reset can find a half-reset session.
  m_sessions.erase(it);
  session->Reset();
  m_sessionPool.Release(session);
}

void CMediaClient::DeliverLocked(uint32_t user, std::span<const uint8_t> payload) {
  CMediaSession* session = FindSessionLocked(user);
  if (!session) return;
  session->OnPayload(payload.data(), static_cast<unsigned>(payload.size()));
  // Completes a release that a callback asked for while OnPayload was running.
  if (session->TakeReleaseRequest()) ReleaseIfIdleLocked(user);
}

size_t CMediaClient::GetSessionCount() {
  CLockGuard guard(&m_lock);
  return m_sessions.size();
}

std::optional<CMediaSession::View> CMediaClient::GetSessionView(uint32_t user) {
  CLockGuard guard(&m_lock);
  CMediaSession* session = FindSessionLocked(user);
  if (!session) return std::nullopt;
  return session->GetView();
}

// ---- What the engine reports -------------------------------------------------------------

void CMediaClient::OnLoginResult(int result) {
  // An answer that comes while the client closes is nobody's business.
  if (m_closing) return;
  std::printf("OnLoginResult,Result = %d.\n", result);
  if (IsWindow(m_notifyWindow)) {
    PostMessageA(m_notifyWindow, m_notifyMessage, result == 1 ? AVN_LOGIN_SUCCESS : AVN_LOGIN_FAILED, 0);
  }
  // Stores the new result and goes on only when it differs from the old one. A repeated success
  // (old 1, new 1) therefore does not restart the sessions, while a first success (old 0, new 1)
  // does.
  if (result == m_loggedIn.exchange(result)) return;
  if (result != 1) return;
  // Receiving asked for before the login starts now.
  CLockGuard guard(&m_lock);
  // Checked again under the lock, since Close may have started after the first check. Close
  // releases the sessions under this same lock.
  if (m_closing) return;
  for (const auto& [user, session] : m_sessions) {
    const CMediaSession::View view = session->GetView();
    // Only media marked wanted by SetReceiver are started; StartRecv skipped Start while logged
    // out.
    if (view.audio.want) session->StartAudio();
    if (view.video.want) session->StartVideo();
  }
}

void CMediaClient::OnServerMessage(const unsigned char* data, unsigned length) {
  if (!data || length == 0) return;
  const std::span<const uint8_t> d(data, length);
  // Unknown message types and messages that fail to parse are dropped.
  switch (wire::TypeOf(d)) {
    case MSG_MEDIA_RELAY:
      if (auto relay = wire::ParseMediaRelay(d)) OnRelayedMedia(relay->user, relay->payload);
      return;
    case MSG_RECV_REP:
      if (auto rep = wire::ParseRecvRep(d)) OnRecvRep(rep->user, rep->media, rep->recv, rep->result);
      return;
    case MSG_SEND_REQ:
      if (auto req = wire::ParseSendReq(d)) OnSendReq(req->media, req->send);
      return;
  }
}

void CMediaClient::OnRelayedMedia(uint32_t user, std::span<const uint8_t> payload) {
  CLockGuard guard(&m_lock);
  // m_closing is read under m_lock, so no delivery starts once Close has taken the lock to release
  // the sessions.
  if (!m_closing) DeliverLocked(user, payload);
}

void CMediaClient::OnRecvRep(uint32_t user, uint8_t media, uint8_t recv, uint8_t result) {
  {
    CLockGuard guard(&m_lock);
    // Replies for users without a session, or for media other than audio and video, change nothing
    // but are still logged.
    CMediaSession* session = m_closing ? nullptr : FindSessionLocked(user);
    if (session && media == MEDIA_AUDIO) session->OnServerRecvRep(Media::Audio, recv);
    if (session && media == MEDIA_VIDEO) session->OnServerRecvRep(Media::Video, recv);
  }
  std::printf("On Server Recv Rep,SrcUserID = %u,MediaType = %d,bRecv = %d,Result = %d.\n", user, media, recv,
              result);
}

void CMediaClient::OnSendReq(uint8_t media, uint8_t send) {
  if (m_closing) return;
  // These flags are read without the lock by the write paths, so the next written packet follows
  // the new wish.
  if (media == MEDIA_AUDIO) m_serverWantsAudio = send;
  if (media == MEDIA_VIDEO) m_serverWantsVideo = send;
  const auto reply = wire::BuildSendRep(m_room, m_desk, m_user, media, send);
  // The reply echoes the requested send value back to the server.
  m_engine->SendToServer(reply.data(), static_cast<int>(reply.size()));
  std::printf("On Server Send Req,MediaType = %d,bSend = %d.\n", media, send);
}

void CMediaClient::OnConnectUser(unsigned user, int connected) {
  std::printf("OnConnectUser,dwDestUserID = %u,bConnected = %d.\n", user, connected);
  CLockGuard guard(&m_lock);
  if (m_closing) return;
  // A peer that linked to this user gets a session, so that its requests
  // can be answered.
  CMediaSession* session = connected ? GetOrAddSessionLocked(user) : FindSessionLocked(user);
  // Null when the pool is empty, or on a disconnect for a user that has no session.
  if (!session) return;
  session->OnLinkState(connected != 0);
  // A session kept only because a peer had linked goes away with the link.
  if (!connected) ReleaseIfIdleLocked(user);
}

void CMediaClient::OnPeerData(unsigned user, const unsigned char* payload, unsigned length) {
  if (!payload || length == 0) return;
  CLockGuard guard(&m_lock);
  // Data from a peer without a session is dropped in DeliverLocked.
  if (!m_closing) DeliverLocked(user, std::span<const uint8_t>(payload, length));
}

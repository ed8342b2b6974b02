/*
 * Tries to reach one remote user directly over UDP from a socket of its own, and carries media
 * once it does. Start binds the first free link port, asks the server for this socket's NAT
 * address, and starts the link thread. The NAT answer turns on a connect timer that sends CON_REQ
 * through the server's relay or straight to the peer until any peer message is heard. The link
 * then switches to keep-alives and passes CON_DATA to the sink. m_lock guards the link's fields;
 * state moves only through link_rules::Next. Up and lost notices go to the engine thread tagged
 * with the link's generation. Close stops the thread, owes the peer byes, and resets the link for
 * reuse from the pool.
 */
#include "peer_link.h"

#include <cstdio>

using link_rules::Endpoint;
using link_rules::LinkEvent;
using link_rules::LinkNotice;
using link_rules::LinkState;

namespace {

// "%d.%d.%d.%d" of an address held in network order.
struct Dotted {
  explicit Dotted(uint32_t ip) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  }
  char text[16];
};

void PrintAddress(const char* format, uint32_t user, const PeerAddress& a) {
  std::printf(format, static_cast<int>(user), Dotted(a.natIp).text, a.natPort, Dotted(a.lanIp).text, a.lanPort);
}

}  // namespace

CPeerLink::CPeerLink() : CWorkerThread("Peer link", 0) { m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr); }

CPeerLink::~CPeerLink() {
  Close();
  if (m_stop) CloseHandle(m_stop);
}

int CPeerLink::Init(const Setup& setup) {
  std::lock_guard<std::mutex> g(m_lock);
  // Only the setup is stored here; the peer and socket are set by Start.
  m_setup = setup;
  return 1;
}

int CPeerLink::Connect(uint32_t peerUser) { return Start(peerUser, nullptr); }

int CPeerLink::Accept(uint32_t peerUser, const PeerAddress& peer) {
  PrintAddress("Accept User,DestUserID = %d,NATIP = %s,NATPort = %d,LANIP = %s,LANPort = %d.\n", peerUser, peer);
  return Start(peerUser, &peer);
}

int CPeerLink::Start(uint32_t peerUser, const PeerAddress* peer) {
  // Fails with no stop event or when every link port is already bound.
  if (!m_stop || !BindFirstFreePort()) return 0;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_peerUser = peerUser;
    // Connect passes no address; it stays empty until a relayed or direct message names one.
    m_peerAddress = peer ? *peer : PeerAddress{};
    m_peerSource = {};
    m_ownAddress = PeerAddress{0, 0, m_setup.lanIp, m_socket.GetLocalPort()};
    m_startTime = timeGetTime();
    // Expiry counts from the start until the first datagram arrives.
    m_lastReceived = m_startTime;
    m_state = link_rules::Next(m_state, LinkEvent::Start);
  }
  ResetEvent(m_stop);
  if (!StartThread(nullptr)) {
    std::lock_guard<std::mutex> g(m_lock);
    // A thread that could not start leaves the link closed and its socket unbound, so the engine
    // can return it to the pool.
    m_state = link_rules::Next(m_state, LinkEvent::Closed);
    m_socket.Close();
    return 0;
  }
  // The timer's first call runs at once, so the NAT query goes out on this link's socket as soon
  // as the thread is running.
  StartTimer(Timer::NatQuery, link_rules::kNatQueryInterval);
  return 1;
}

bool CPeerLink::BindFirstFreePort() {
  for (int port = link_rules::kFirstLinkPort; port <= link_rules::kLastLinkPort; ++port) {
    if (m_socket.Create(nullptr, port)) return true;
  }
  return false;
}

// ---- Timers ----------------------------------------------------------------

unsigned& CPeerLink::TimerId(Timer which) {
  switch (which) {
    case Timer::NatQuery:
      return m_natQueryTimer;
    case Timer::Connect:
      return m_connectTimer;
    case Timer::KeepAlive:
      break;
  }
  return m_keepAliveTimer;
}

void CPeerLink::StartTimer(Timer which, unsigned interval) {
  unsigned id = 0;
  ITimerManager* timers;
  {
    std::lock_guard<std::mutex> g(m_lock);
    timers = m_setup.timers;
    // Without a timer manager, or with the timer already running, nothing is started.
    if (TimerId(which) != 0 || !timers) return;
    id = timers->SetTimer(this, interval);
    TimerId(which) = id;
  }
  // A first call that ends the timer has already forgotten its id.
  if (id && OnTimer(id) == 1) timers->KillTimer(id);
}

void CPeerLink::KillTimerOutsideLock(Timer which) {
  unsigned id;
  ITimerManager* timers;
  {
    std::lock_guard<std::mutex> g(m_lock);
    id = TimerId(which);
    TimerId(which) = 0;
    timers = m_setup.timers;
  }
  if (id && timers) timers->KillTimer(id);
}

void CPeerLink::KillAllTimers() {
  for (Timer t : {Timer::NatQuery, Timer::Connect, Timer::KeepAlive}) KillTimerOutsideLock(t);
}

int CPeerLink::OnTimer(unsigned timerId) {
  std::lock_guard<std::mutex> g(m_lock);
  // A return of 1 ends the timer and 0 keeps it.
  if (timerId == 0) return 1;
  const bool attempting = m_state == LinkState::Starting || m_state == LinkState::Connecting;
  if (timerId == m_natQueryTimer) {
    // The NAT query repeats over the link's own socket until this socket's NAT address is known or
    // the link is lost.
    if (m_ownAddress.natIp != 0 || m_state == LinkState::Lost) {
      m_natQueryTimer = 0;
      return 1;
    }
    const auto query = wire::BuildNatQuery();
    m_socket.SendTo(query.data(), static_cast<int>(query.size()), m_setup.serverIp, m_setup.serverPort);
    return 0;
  }
  if (timerId == m_keepAliveTimer) {
    if (m_state != LinkState::Connected) {
      m_keepAliveTimer = 0;
      return 1;
    }
    // Keep-alives run only while connected and go to the address the peer was last heard from.
    const auto keepAlive = wire::BuildConShort(CON_KEEPALIVE, m_setup.ownUser, m_peerUser);
    SendToPeerSourceLocked(keepAlive.data(), keepAlive.size());
    return 0;
  }
  if (timerId == m_connectTimer) {
    if (!attempting) {
      m_connectTimer = 0;
      return 1;
    }
    // ConReqViaServer decides from the peer's announced address whether this retry goes through
    // the server or straight to the peer.
    if (link_rules::ConReqViaServer(m_peerAddress)) {
      SendConViaServerLocked(CON_REQ);
    } else {
      SendConDirectLocked(CON_REQ);
    }
    return 0;
  }
  // A timer of an earlier use of this link, or one already killed.
  return 1;
}

// ---- Sending -------------------------------------------------------------------

void CPeerLink::SendConViaServerLocked(uint8_t type) {
  if (!m_setup.serverSocket) return;
  // The message carries m_ownAddress, which tells the peer where this link can be reached.
  const auto inner = wire::BuildConMessage(type, m_setup.ownUser, m_peerUser, m_ownAddress);
  const auto relay = wire::BuildConRelay(m_setup.room, m_setup.desk, m_setup.ownUser, m_peerUser, inner);
  m_setup.serverSocket->SendTo(relay.data(), static_cast<int>(relay.size()), m_setup.serverIp,
                               m_setup.serverPort);
}

void CPeerLink::SendConDirectLocked(uint8_t type) {
  const auto message = wire::BuildConMessage(type, m_setup.ownUser, m_peerUser, m_ownAddress);
  // Every target in the list gets the same message; which ones are included depends on whether a
  // source was heard and what the peer announced.
  const link_rules::Targets targets = link_rules::DirectTargets(m_peerSource, m_peerAddress);
  for (const Endpoint& to : targets.List()) {
    m_socket.SendTo(message.data(), static_cast<int>(message.size()), to.ip, to.port);
  }
}

void CPeerLink::SendToPeerSourceLocked(const uint8_t* data, size_t length) {
  if (!m_peerSource.IsSet()) return;
  m_socket.SendTo(data, static_cast<int>(length), m_peerSource.ip, m_peerSource.port);
}

int CPeerLink::Send(const unsigned char* payload, int length) {
  if (!payload || length <= 0) return 0;
  std::lock_guard<std::mutex> g(m_lock);
  if (m_state != LinkState::Connected) return 0;
  // A size of 0 means the payload did not fit a CON_DATA, and the send fails.
  const size_t size = wire::BuildConData(m_sendBuffer, m_setup.ownUser, m_peerUser,
                                         {payload, static_cast<size_t>(length)});
  if (size == 0 || !m_peerSource.IsSet()) return 0;
  return m_socket.SendTo(m_sendBuffer, static_cast<int>(size), m_peerSource.ip, m_peerSource.port);
}

// ---- Requests relayed by the server ------------------------------------------------

void CPeerLink::OnConReqFromServer(uint32_t user, const PeerAddress& peer) {
  std::lock_guard<std::mutex> g(m_lock);
  // Messages for another user, or for a link that is closed or not yet started, are ignored.
  if (user != m_peerUser || m_state == LinkState::Idle) return;
  m_peerAddress = peer;
  PrintAddress("OnConReq From Server,DestUserID = %d,NATIP = %s,NATPort = %d,LANIP = %s,LANPort = %d.\n", user,
               peer);
  // The reply carries m_ownAddress, so none is sent before its NAT part is known. The peer's
  // address is still recorded for later.
  if (m_ownAddress.natIp == 0) return;
  if (link_rules::ConRepViaServer(peer)) {
    SendConViaServerLocked(CON_REP);
  } else {
    SendConDirectLocked(CON_REP);
  }
}

void CPeerLink::OnConRepFromServer(uint32_t user, const PeerAddress& peer) {
  std::lock_guard<std::mutex> g(m_lock);
  if (user != m_peerUser || m_state == LinkState::Idle) return;
  m_peerAddress = peer;
  PrintAddress("OnConRep From Server,DestUserID = %d,NATIP = %s,NATPort = %d,LANIP = %s,LANPort = %d.\n", user,
               peer);
}

// ---- The link thread -------------------------------------------------------------------

DWORD CPeerLink::Run() {
  const HANDLE waits[2] = {m_stop, m_socket.GetEvent()};
  for (;;) {
    // Checked before each wait (not only after one), so that a thread that
    // starts late still sees a link that has run out of time.
    CheckExpiry();
    // The wake interval bounds the time between expiry checks even when no datagram arrives.
    const DWORD r = MsgWaitForMultipleObjects(2, waits, FALSE, link_rules::kLinkWakeInterval, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return 0;
    if (r == WAIT_OBJECT_0 + 1) {
      // One reading of the clock serves the cycle's datagrams: they came
      // within the moments it takes to read them.
      const uint32_t now = timeGetTime();
      m_socket.Drain([this, now](const CUdpPacket& p) { OnPacket(p, now); });
    } else if (r == WAIT_OBJECT_0 + 2) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }
}

void CPeerLink::CheckExpiry() {
  uint32_t peer, generation;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // CheckExpiry in link_rules decides from the state and both timestamps; None leaves the link
    // alone.
    const auto expiry = link_rules::CheckExpiry(m_state, timeGetTime(), m_startTime, m_lastReceived);
    if (expiry == link_rules::Expiry::None) return;
    m_state = link_rules::Next(m_state, LinkEvent::Expired);
    peer = m_peerUser;
    generation = m_setup.generation;
    // Setting m_stop ends this thread at its next wait; the Lost notice goes out after the lock is
    // released.
    SetEvent(m_stop);
    std::printf(expiry == link_rules::Expiry::Connecting ? "Connection connecting timeout,DestUserID = %d.\n"
                                                           : "Connection activing timeout,DestUserID = %d.\n",
                static_cast<int>(peer));
  }
  Notify(LinkNotice::Lost, generation);
}

void CPeerLink::Notify(LinkNotice notice, uint32_t generation) {
  DWORD thread;
  UINT message;
  uint32_t peer;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Close clears the setup, so a link that has been closed posts nothing because notifyThread is
    // 0.
    thread = m_setup.notifyThread;
    message = m_setup.notifyMessage;
    peer = m_peerUser;
  }
  if (thread) PostThreadMessageA(thread, message, link_rules::PackNotice(notice, generation), peer);
}

void CPeerLink::OnPacket(const CUdpPacket& packet, uint32_t now) {
  const std::span<const uint8_t> data(packet.GetData(), packet.GetLength());
  const Endpoint source{packet.GetSourceIp(), packet.GetSourcePort()};
  Endpoint server;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Every datagram that reaches the socket counts as traffic for the expiry check.
    m_lastReceived = now;
    // A link that gave up hears nothing more; its thread is about to end.
    if (m_state == LinkState::Lost || m_state == LinkState::Idle) return;
    server = Endpoint{m_setup.serverIp, m_setup.serverPort};
  }
  if (auto nat = wire::ParseNatAddr(data)) {
    // The answer counts only from the server.
    if (source == server) OnNatAddr(*nat);
    return;
  }
  auto m = wire::ParsePeerMessage(data);
  if (!m) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Only messages from this link's peer to this user are handled.
    if (m->receiver != m_setup.ownUser || m->sender != m_peerUser) return;
    // Once connected, every peer message counts only from the peer's source
    // or its announced addresses: anyone who knows the two user ids could
    // otherwise end the link, feed it, or (with a CON_REQ or CON_REP) move
    // its media and keep-alives to himself. The server's relay may still
    // name new addresses; it arrives on the engine's socket.
    if (m_state == LinkState::Connected && !link_rules::IsPeerEndpoint(source, m_peerSource, m_peerAddress)) return;
  }
  // Message types not listed are ignored.
  switch (m->type) {
    case CON_REQ:
    case CON_REP:
      return OnConMessage(*m, source);
    case CON_KEEPALIVE:
      return OnKeepAlive(source);
    case CON_BYE:
      return OnBye();
    case CON_DATA:
      return OnData(*m, source);
  }
}

void CPeerLink::OnNatAddr(const wire::NatAddr& nat) {
  bool startConnecting;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_ownAddress.natIp = nat.ip;
    m_ownAddress.natPort = nat.port;
    const LinkState before = m_state;
    // The NAT answer may also arrive after the link has left Starting. Only the first one, while
    // no connect timer exists, starts connecting.
    m_state = link_rules::Next(m_state, LinkEvent::NatLearned);
    startConnecting = before == LinkState::Starting && m_connectTimer == 0;
  }
  KillTimerOutsideLock(Timer::NatQuery);
  if (!startConnecting) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // The connect timer is set directly, so its first call waits a full interval; the first
    // CON_REQ is sent through the server right here.
    if (m_setup.timers) m_connectTimer = m_setup.timers->SetTimer(this, link_rules::kConnectInterval);
    SendConViaServerLocked(CON_REQ);
  }
}

void CPeerLink::OnConMessage(const wire::PeerMessage& m, const Endpoint& source) {
  bool up;
  {
    std::lock_guard<std::mutex> g(m_lock);
    PrintAddress(m.type == CON_REQ
                     ? "OnConReq From P2P,DestUserID = %d,NATIP = %s,NATPort = %d,LANIP = %s,LANPort = %d.\n"
                     : "OnConRep From P2P,DestUserID = %d,NATIP = %s,NATPort = %d,LANIP = %s,LANPort = %d.\n",
                 m_peerUser, m.address);
    m_peerAddress = m.address;
    // A CON_REQ or CON_REP always updates the announced address and the source, even on a link
    // that is already connected.
    up = SetConnectedLocked(source);
  }
  if (up) OnCameUp();
}

void CPeerLink::OnKeepAlive(const Endpoint& source) {
  bool up;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // A keep-alive only brings a link up; once the link is connected it does not move the source.
    up = m_state != LinkState::Connected && SetConnectedLocked(source);
  }
  if (up) OnCameUp();
}

void CPeerLink::OnCameUp() {
  KillTimerOutsideLock(Timer::Connect);
  // The keep-alive timer's first call is immediate, so the peer hears from this link right away.
  StartTimer(Timer::KeepAlive, link_rules::kLinkKeepAliveInterval);
}

void CPeerLink::OnBye() {
  uint32_t generation;
  {
    std::lock_guard<std::mutex> g(m_lock);
    std::printf("OnConBye,DestUserID = %d.\n", static_cast<int>(m_peerUser));
    if (m_state != LinkState::Connected) return;
    m_state = link_rules::Next(m_state, LinkEvent::Bye);
    // The peer has left, so Close owes it no bye.
    m_byeOwed = false;
    generation = m_setup.generation;
    SetEvent(m_stop);
  }
  Notify(LinkNotice::Lost, generation);
}

void CPeerLink::OnData(const wire::PeerMessage& m, const Endpoint& source) {
  bool up = false;
  IEngineSink* sink;
  uint32_t peer;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_state != LinkState::Connected) up = SetConnectedLocked(source);
    sink = m_setup.sink;
    peer = m_peerUser;
  }
  if (up) OnCameUp();
  // The sink runs on this link thread with no lock held. The payload points into the received
  // datagram.
  if (sink) sink->OnPeerData(peer, m.payload.data(), static_cast<unsigned>(m.payload.size()));
}

bool CPeerLink::SetConnectedLocked(const Endpoint& source) {
  // The source is recorded before the state check, so a connected link follows the latest valid
  // sender.
  m_peerSource = source;
  if (m_state == LinkState::Connected) return false;
  m_state = link_rules::Next(m_state, LinkEvent::PeerHeard);
  // Next may leave the link short of Connected, for example when it hears the peer while in a
  // state that cannot connect; then no Up notice is sent.
  if (m_state != LinkState::Connected) return false;
  // Once connected, Close sends byes to the peer unless the peer said bye first.
  m_byeOwed = true;
  if (m_setup.notifyThread) {
    PostThreadMessageA(m_setup.notifyThread, m_setup.notifyMessage,
                       link_rules::PackNotice(LinkNotice::Up, m_setup.generation), m_peerUser);
  }
  return true;
}

// ---- Close ---------------------------------------------------------------------------------

void CPeerLink::Close() {
  // Timers stop before the thread does, so no timer call runs while the link is being reset.
  KillAllTimers();
  if (m_stop) SetEvent(m_stop);
  WaitForExit();
  std::lock_guard<std::mutex> g(m_lock);
  if (m_byeOwed) {
    const auto bye = wire::BuildConShort(CON_BYE, m_setup.ownUser, m_peerUser);
    // The byes go to the peer's last source, kByeRepeats times, before the socket closes.
    for (int i = 0; i < link_rules::kByeRepeats; ++i) SendToPeerSourceLocked(bye.data(), bye.size());
  }
  m_socket.Close();
  m_state = link_rules::Next(m_state, LinkEvent::Closed);
  // Everything is reset so the pool can hand the link to another user with no trace of this one.
  m_setup = Setup{};
  m_peerUser = 0;
  m_ownAddress = m_peerAddress = PeerAddress{};
  m_peerSource = {};
  m_lastReceived = m_startTime = 0;
  m_natQueryTimer = m_keepAliveTimer = m_connectTimer = 0;
  m_byeOwed = false;
}

// ---- Queries ---------------------------------------------------------------------------------

bool CPeerLink::IsConnected() { return GetState() == LinkState::Connected; }

LinkState CPeerLink::GetState() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_state;
}

uint32_t CPeerLink::GetPeerUser() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_peerUser;
}

uint32_t CPeerLink::GetGeneration() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_setup.generation;
}

PeerAddress CPeerLink::GetPeerAddress() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_peerAddress;
}

Endpoint CPeerLink::GetPeerSource() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_peerSource;
}

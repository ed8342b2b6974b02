/*
 * Runs the client's session with a media server over one UDP socket. Open binds the socket and
 * starts the engine thread and the timer manager. Login starts the login and NAT queries and keeps
 * them going on timers. The engine thread reads server datagrams in Run, drops any not from the
 * server's address, and handles NAT answers, login replies and connection relays itself, passing
 * everything else to the sink. Peer links come from a pool and live in m_links keyed by user. They
 * report back through thread messages tagged with a generation, so notices from an earlier link
 * are dropped. No engine lock is held across sink calls, KillTimer or closing a link.
 */
#include "net_engine.h"

#include <cstdio>
#include <new>

using link_rules::LinkNotice;

// With std::nothrow, an allocation failure returns null instead of throwing, which matches
// CreateNetEngine's null-on-out-of-memory contract.
INetEngine* CreateNetEngine() { return new (std::nothrow) CNetEngine(); }

// The stop event is manual reset and starts unsignalled. Open resets it and Close sets it, so one
// signal wakes every wait in Run until the next Open.
CNetEngine::CNetEngine() : CWorkerThread("Net engine", 0) { m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr); }

CNetEngine::~CNetEngine() {
  Close();
  if (m_stop) CloseHandle(m_stop);
}

// ---- Open and close ------------------------------------------------------------

bool CNetEngine::Open(IEngineSink* sink, int localPort) {
  // A null m_stop means the event could not be created. A running thread means Open was already
  // called; in both cases nothing is touched.
  if (!m_stop || IsRunning()) return false;
  m_sink = sink;
  if (!BindServerSocket(localPort)) return false;
  ChooseLocalAddress();
  if (!m_timers.Start(0)) return false;
  ResetEvent(m_stop);
  return StartThread(nullptr) != 0;
}

bool CNetEngine::BindServerSocket(int port) {
  // An explicit port gets exactly one try. Port 0 scans the range and keeps the first port that
  // binds, so two engines on one host end up on different ports.
  if (port != 0) return m_serverSocket.Create(nullptr, port) != 0;
  for (int p = link_rules::kFirstServerPort; p <= link_rules::kLastServerPort; ++p) {
    if (m_serverSocket.Create(nullptr, p)) return true;
  }
  return false;
}

void CNetEngine::ChooseLocalAddress() {
  std::vector<link_rules::Interface> list;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s != INVALID_SOCKET) {
    INTERFACE_INFO info[10];
    DWORD bytes = 0;
    // The call fills at most sizeof info bytes and reports in `bytes` how many it wrote, so count
    // is whole entries. For example, three interfaces give bytes = 3 * sizeof(INTERFACE_INFO) and
    // count 3.
    if (WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, info, sizeof info, &bytes, nullptr, nullptr) == 0) {
      const size_t count = bytes / sizeof(INTERFACE_INFO);
      std::printf("Local IP Address Count = %d.\n", static_cast<int>(count));
      for (size_t i = 0; i < count && i < 10; ++i) {
        list.push_back({info[i].iiAddress.AddressIn.sin_addr.s_addr, static_cast<uint32_t>(info[i].iiFlags)});
      }
    }
    closesocket(s);
  }
  // Prints each qualifying address in list order and stops after the chosen one. The log therefore
  // ends with the address that was picked.
  const uint32_t chosen = link_rules::ChooseLocalAddress(list);
  for (const auto& i : list) {
    if (!link_rules::Qualifies(i)) continue;
    in_addr a{};
    a.s_addr = i.address;
    std::printf("Get Local IP Address = %s.\n", inet_ntoa(a));
    if (i.address == chosen) break;
  }
  // lanPort is the server socket's port, so the published LAN address is the socket the server
  // talks to.
  std::lock_guard<std::mutex> g(m_stateLock);
  m_ownAddress.lanIp = chosen;
  m_ownAddress.lanPort = m_serverSocket.GetLocalPort();
}

void CNetEngine::Close() {
  // Logout runs first, while the thread, timers and socket still exist, so its messages can still
  // be sent.
  Logout();
  if (m_stop) SetEvent(m_stop);
  WaitForExit();
  // No engine or link timer runs from here on.
  m_timers.Stop();
  std::vector<CPeerLink*> links;
  {
    CLockGuard g(&m_linkLock);
    for (auto& [user, link] : m_links) links.push_back(link);
    m_links.clear();
    links.insert(links.end(), m_setAside.begin(), m_setAside.end());
    m_setAside.clear();
  }
  // Links are closed outside m_linkLock because closing waits for each link's thread. The map and
  // list are emptied under the lock, so no caller can reach a link being closed.
  for (CPeerLink* link : links) CloseAndRelease(link);
  // Every link handed out has been released by now, so destroying the pool's objects leaves
  // nothing dangling.
  m_linkPool.FreeAll();
  m_serverSocket.Close();
}

// Close returns only after the link's thread has ended, so the pool never hands out a link whose
// thread is still running.
void CNetEngine::CloseAndRelease(CPeerLink* link) {
  link->Close();
  m_linkPool.Release(link);
}

// ---- Login ----------------------------------------------------------------------

bool CNetEngine::Login(const char* serverIp, int serverPort, uint32_t room, uint32_t desk, uint32_t user) {
  // A missing address or a zero port fails at once, before any existing session is logged out.
  if (!serverIp || serverPort == 0) return false;
  // A new login replaces the old one; the old timers stop and its logout is sent first.
  if (IsLoggedIn()) Logout();
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    // inet_addr yields the address in network order, which is the form SendTo and OnServerPacket's
    // source check both use.
    m_serverIp = inet_addr(serverIp);
    m_serverPort = static_cast<uint16_t>(serverPort);
    m_room = room;
    m_desk = desk;
    m_user = user;
  }
  // The NAT query goes out now and once more when its timer runs, unless the
  // answer came first: the timer is set before the query goes, so that the
  // answer always finds it to end. The login repeats until answered.
  StartTimer(Timer::NatQuery, link_rules::kNatQueryInterval, false);
  SendNatQuery();
  // runNow makes the first login go out immediately; the timer then repeats it until OnTimer sees
  // m_loggedIn.
  StartTimer(Timer::Login, link_rules::kLoginInterval, true);
  return true;
}

void CNetEngine::Logout() {
  // KillTimerOutsideLock takes m_stateLock itself, so the timers are stopped before the lock_guard
  // below is taken.
  for (Timer t : {Timer::KeepAlive, Timer::NatQuery, Timer::Login}) KillTimerOutsideLock(t);
  std::lock_guard<std::mutex> g(m_stateLock);
  if (!m_loggedIn) return;
  const auto logout = wire::BuildLogin(m_room, m_desk, m_user, false);
  // The logout goes out twice, and m_loggedIn clears whether or not a reply comes. The reply,
  // which carries echo 0, only stops the login timer in OnLoginRep.
  SendToServerLocked(logout.data(), logout.size());
  SendToServerLocked(logout.data(), logout.size());
  m_loggedIn = false;
}

bool CNetEngine::IsLoggedIn() {
  std::lock_guard<std::mutex> g(m_stateLock);
  return m_loggedIn;
}

int CNetEngine::GetLocalAddress(PeerAddress* out) {
  std::lock_guard<std::mutex> g(m_stateLock);
  if (out) *out = m_ownAddress;
  // Before the NAT answer arrives, natIp and natPort are still zero in the copy.
  return 1;
}

bool CNetEngine::SendToServer(const unsigned char* data, int length) {
  if (!data || length <= 0) return false;
  std::lock_guard<std::mutex> g(m_stateLock);
  if (!m_loggedIn) return false;
  // Nonzero from SendTo counts as sent; any other result gives false.
  return m_serverSocket.SendTo(data, length, m_serverIp, m_serverPort) != 0;
}

void CNetEngine::SendNatQuery() {
  const auto query = wire::BuildNatQuery();
  std::lock_guard<std::mutex> g(m_stateLock);
  SendToServerLocked(query.data(), query.size());
}

void CNetEngine::SendToServerLocked(const uint8_t* data, size_t length) {
  m_serverSocket.SendTo(data, static_cast<int>(length), m_serverIp, m_serverPort);
}

// ---- Timers ---------------------------------------------------------------------

unsigned& CNetEngine::TimerId(Timer which) {
  switch (which) {
    case Timer::Login:
      return m_loginTimer;
    case Timer::KeepAlive:
      return m_keepAliveTimer;
    case Timer::NatQuery:
      break;
  }
  // Timer::NatQuery falls out of the switch to here, so every enum value maps to its own field.
  return m_natQueryTimer;
}

void CNetEngine::StartTimer(Timer which, unsigned interval, bool runNow) {
  unsigned id;
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    // A timer that is already running is not started twice, so a repeated Login cannot double the
    // login or NAT traffic.
    if (TimerId(which) != 0) return;
    // The id is stored before the lock is released. A call from the timer thread that arrives
    // early waits on m_stateLock in OnTimer and then finds its id. SetTimer returning 0 means no
    // timer was set.
    id = m_timers.SetTimer(this, interval);
    TimerId(which) = id;
  }
  // A first call that ends the timer has already forgotten its id.
  if (id && runNow && OnTimer(id) == 1) m_timers.KillTimer(id);
}

unsigned CNetEngine::TakeTimerLocked(Timer which) {
  const unsigned id = TimerId(which);
  // Clearing the id under the lock makes a pending OnTimer for it fall through to the final return
  // 1.
  TimerId(which) = 0;
  return id;
}

void CNetEngine::KillTimerOutsideLock(Timer which) {
  unsigned id;
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    id = TakeTimerLocked(which);
  }
  if (id) m_timers.KillTimer(id);
}

int CNetEngine::OnTimer(unsigned timerId) {
  std::lock_guard<std::mutex> g(m_stateLock);
  // OnTimer returns 0 to keep the timer and 1 to end it; StartTimer kills the timer on a 1.
  if (timerId == 0) return 1;
  // The login timer resends until m_loggedIn is set, then clears its id and ends.
  if (timerId == m_loginTimer) {
    if (m_loggedIn) {
      m_loginTimer = 0;
      return 1;
    }
    const auto login = wire::BuildLogin(m_room, m_desk, m_user, true);
    SendToServerLocked(login.data(), login.size());
    return 0;
  }
  // Keep-alives go out only while logged in; after a logout or refusal the timer ends itself.
  if (timerId == m_keepAliveTimer) {
    if (!m_loggedIn) {
      m_keepAliveTimer = 0;
      return 1;
    }
    const auto keepAlive = wire::BuildKeepAlive(m_room, m_desk, m_user);
    SendToServerLocked(keepAlive.data(), keepAlive.size());
    return 0;
  }
  // The NAT query timer fires once as a second try, then forgets its id. OnNatAddr ends it earlier
  // if the answer arrives first.
  if (timerId == m_natQueryTimer) {
    const auto query = wire::BuildNatQuery();
    SendToServerLocked(query.data(), query.size());
    m_natQueryTimer = 0;
    return 1;
  }
  return 1;
}

// ---- The engine thread ------------------------------------------------------------

DWORD CNetEngine::Run() {
  // The order of the handles decides the result codes: WAIT_OBJECT_0 is stop, +1 is the socket,
  // and +2 (from QS_ALLINPUT) is the thread's message queue.
  const HANDLE waits[2] = {m_stop, m_serverSocket.GetEvent()};
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(2, waits, FALSE, INFINITE, QS_ALLINPUT);
    // A stop signal or a failed wait ends the thread, which is what Close's WaitForExit waits for.
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return 0;
    if (r == WAIT_OBJECT_0 + 1) {
      m_serverSocket.Drain([this](const CUdpPacket& p) { OnServerPacket(p); });
    } else if (r == WAIT_OBJECT_0 + 2) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) OnThreadMessage(msg);
    }
  }
}

void CNetEngine::OnThreadMessage(const MSG& msg) {
  // Window messages are dispatched normally; only messages without a window are the engine's own,
  // and their lParam carries the user.
  if (msg.hwnd) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return;
  }
  const uint32_t user = static_cast<uint32_t>(msg.lParam);
  switch (msg.message) {
    case WM_LINK_REMOVE:
      // WM_LINK_REMOVE closes every link set aside, not only the user named in lParam.
      return CloseSetAside();
    case WM_LINK_STATE:
      return OnLinkNotice(user, msg.wParam);
    case WM_LINK_FAILED: {
      bool linked;
      {
        CLockGuard g(&m_linkLock);
        // If a link for the user is in the map by now, it came from a later, successful attempt.
        linked = FindLinkLocked(user) != nullptr;
      }
      // A later attempt for the same user that did start speaks for itself.
      if (!linked && m_sink) m_sink->OnConnectUser(user, 0);
      return;
    }
  }
}

void CNetEngine::OnLinkNotice(uint32_t user, WPARAM notice) {
  // The notice's kind and generation both come from the packed wParam that CPeerLink posts.
  const bool up = link_rules::NoticeOf(notice) == LinkNotice::Up;
  CPeerLink* lost = nullptr;
  {
    CLockGuard g(&m_linkLock);
    auto it = m_links.find(user);
    // A notice of a link that was removed, or of an earlier link of the user.
    if (it == m_links.end() || it->second->GetGeneration() != link_rules::GenerationOf(notice)) return;
    // A lost link leaves the map under the same lock that found it: once the
    // lock is free, the owner may drop it and put a new link there.
    if (!up) {
      lost = it->second;
      m_links.erase(it);
    }
  }
  // The lost link is closed only after the lock is released, because closing waits for its thread.
  if (lost) CloseAndRelease(lost);
  // The sink is told about up and down alike, with no engine lock held.
  if (m_sink) m_sink->OnConnectUser(user, up ? 1 : 0);
}

void CNetEngine::CloseSetAside() {
  std::vector<CPeerLink*> links;
  {
    CLockGuard g(&m_linkLock);
    // Swapping under the lock takes the whole list, and new entries from DisconnectPeer then go
    // into an empty vector.
    links.swap(m_setAside);
  }
  for (CPeerLink* link : links) CloseAndRelease(link);
}

void CNetEngine::OnServerPacket(const CUdpPacket& packet) {
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    // Only the server speaks on this socket.
    if (packet.GetSourceIp() != m_serverIp || packet.GetSourcePort() != m_serverPort) return;
  }
  const std::span<const uint8_t> data(packet.GetData(), packet.GetLength());
  // An empty datagram is dropped before any parsing.
  if (data.empty()) return;
  // The parsers are tried in order and the first match wins. A MSG_CON_RELAY that fails to parse
  // is dropped rather than passed to the sink.
  if (auto nat = wire::ParseNatAddr(data)) return OnNatAddr(*nat);
  if (auto rep = wire::ParseLoginRep(data)) return OnLoginRep(*rep);
  if (wire::TypeOf(data) == MSG_CON_RELAY) {
    if (auto relay = wire::ParseConRelay(data)) OnConRelay(*relay);
    return;
  }
  if (m_sink) m_sink->OnServerMessage(data.data(), static_cast<unsigned>(data.size()));
}

void CNetEngine::OnNatAddr(const wire::NatAddr& nat) {
  unsigned query;
  {
    // The address and the end of the query change together: a query timer
    // that runs in between finds its id gone and asks no more.
    std::lock_guard<std::mutex> g(m_stateLock);
    m_ownAddress.natIp = nat.ip;
    m_ownAddress.natPort = nat.port;
    // Taking the id ends the NAT query; the kill happens after the lock is released.
    query = TakeTimerLocked(Timer::NatQuery);
  }
  if (query) m_timers.KillTimer(query);
}

void CNetEngine::OnLoginRep(const wire::LoginRep& rep) {
  // Any reply, including the answer to a logout, stops the repeating login.
  KillTimerOutsideLock(Timer::Login);
  if (rep.echo == 0) return;  // the answer to a logout
  bool report;
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    const bool accepted = rep.result == 0;
    // Only the first acceptance of a login is reported, and refusals always are. For example, two
    // acceptances: the first finds m_loggedIn false and reports, the second finds it true and
    // stays silent.
    report = !(accepted && m_loggedIn);
    m_loggedIn = accepted;
  }
  if (!report) return;
  if (rep.result != 0) {
    if (m_sink) m_sink->OnLoginResult(0);
    return;
  }
  // The keep-alives count from the acceptance, whatever the owner does with
  // the report first.
  StartTimer(Timer::KeepAlive, link_rules::kServerKeepAliveInterval, false);
  if (m_sink) m_sink->OnLoginResult(1);
}

void CNetEngine::OnConRelay(const wire::ConRelay& relay) {
  uint32_t own;
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    // m_user is read and the state lock released before m_linkLock is taken, so the two locks are
    // never held together here.
    own = m_user;
  }
  const uint32_t peer = relay.inner.sender;
  CLockGuard g(&m_linkLock);
  CPeerLink* link = FindLinkLocked(peer);
  // A CON_REP only updates an existing link; with no link it is ignored.
  if (relay.inner.type == CON_REP) {
    if (link) link->OnConRepFromServer(peer, relay.inner.address);
    return;
  }
  // A request for someone else, or one that names this user as the peer.
  if (relay.to != own || peer == own) return;
  if (link) {
    link->OnConReqFromServer(peer, relay.inner.address);
    return;
  }
  link = NewLinkLocked();
  if (!link) return;
  // If Accept fails, the link goes back to the pool and a failure is posted. The owner then hears
  // "down" on the engine thread once m_linkLock is free.
  if (!link->Accept(peer, relay.inner.address)) {
    m_linkPool.Release(link);
    PostThreadMessageA(GetThreadId(), WM_LINK_FAILED, 0, peer);
    return;
  }
  // The link is added to the map only after it has started, so lookups never find a link that
  // failed.
  m_links[peer] = link;
}

// ---- Links ----------------------------------------------------------------------------

CPeerLink::Setup CNetEngine::LinkSetup(uint32_t generation) {
  CPeerLink::Setup s;
  s.notifyThread = GetThreadId();
  s.notifyMessage = WM_LINK_STATE;
  s.generation = generation;
  s.serverSocket = &m_serverSocket;
  s.timers = &m_timers;
  s.sink = m_sink;
  // The session fields are read under m_stateLock. NewLinkLocked calls this with m_linkLock held,
  // which follows the lock order.
  std::lock_guard<std::mutex> g(m_stateLock);
  s.room = m_room;
  s.desk = m_desk;
  s.ownUser = m_user;
  s.serverIp = m_serverIp;
  s.serverPort = m_serverPort;
  s.lanIp = m_ownAddress.lanIp;
  return s;
}

CPeerLink* CNetEngine::NewLinkLocked() {
  CPeerLink* link = m_linkPool.Get();
  // Each link gets the next generation, kept within 30 bits. A notice from an earlier link of the
  // same user then fails the comparison in OnLinkNotice.
  if (link) link->Init(LinkSetup(m_nextGeneration.fetch_add(1) & 0x3FFFFFFF));
  return link;
}

CPeerLink* CNetEngine::FindLinkLocked(uint32_t user) {
  auto it = m_links.find(user);
  return it == m_links.end() ? nullptr : it->second;
}

bool CNetEngine::ConnectPeer(uint32_t user) {
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    // Connecting requires a login and a user other than this one.
    if (!m_loggedIn || user == m_user) return false;
  }
  CLockGuard g(&m_linkLock);
  // If a link to this user already exists, whatever its state, the call succeeds without making a
  // new one.
  if (FindLinkLocked(user)) return true;
  CPeerLink* link = NewLinkLocked();
  if (link && link->Connect(user)) {
    m_links[user] = link;
    return true;
  }
  // Reported lost, so the owner turns to the server's relay.
  m_linkPool.Release(link);
  PostThreadMessageA(GetThreadId(), WM_LINK_FAILED, 0, user);
  return false;
}

void CNetEngine::DisconnectPeer(uint32_t user) {
  {
    // Out of the map at once, so that a new ConnectPeer makes a new link and
    // no notice of this one reaches the owner; closed on the engine thread.
    CLockGuard g(&m_linkLock);
    auto it = m_links.find(user);
    if (it == m_links.end()) return;
    m_setAside.push_back(it->second);
    m_links.erase(it);
  }
  // The posted message only wakes the engine thread. Close also sweeps m_setAside in case the
  // message is never handled.
  PostThreadMessageA(GetThreadId(), WM_LINK_REMOVE, 0, user);
}

bool CNetEngine::IsPeerConnected(uint32_t user) {
  CLockGuard g(&m_linkLock);
  CPeerLink* link = FindLinkLocked(user);
  return link && link->IsConnected();
}

bool CNetEngine::GetPeerAddress(uint32_t user, PeerAddress* out) {
  if (!out) return false;
  {
    std::lock_guard<std::mutex> g(m_stateLock);
    // The own user has no link; its address is the engine's own.
    if (user == m_user) {
      *out = m_ownAddress;
      return true;
    }
  }
  CLockGuard g(&m_linkLock);
  CPeerLink* link = FindLinkLocked(user);
  if (!link) return false;
  *out = link->GetPeerAddress();
  return true;
}

bool CNetEngine::SendToPeer(uint32_t user, const unsigned char* payload, int length) {
  CLockGuard g(&m_linkLock);
  CPeerLink* link = FindLinkLocked(user);
  // A link that is not connected, or has no peer source yet, returns 0 from Send, so the result is
  // false.
  return link && link->Send(payload, length) != 0;
}

size_t CNetEngine::GetLinkCount() {
  CLockGuard g(&m_linkLock);
  return m_links.size();
}

link_rules::Endpoint CNetEngine::GetPeerSource(uint32_t user) {
  CLockGuard g(&m_linkLock);
  CPeerLink* link = FindLinkLocked(user);
  return link ? link->GetPeerSource() : link_rules::Endpoint{};
}

uint16_t CNetEngine::GetLinkPort(uint32_t user) {
  CLockGuard g(&m_linkLock);
  CPeerLink* link = FindLinkLocked(user);
  return link ? link->GetLocalPort() : 0;
}

link_rules::LinkState CNetEngine::GetLinkState(uint32_t user) {
  CLockGuard g(&m_linkLock);
  CPeerLink* link = FindLinkLocked(user);
  return link ? link->GetState() : link_rules::LinkState::Idle;
}

std::vector<DWORD> CNetEngine::GetLinkThreadIds() {
  CLockGuard g(&m_linkLock);
  std::vector<DWORD> ids;
  // Only links in the map are counted; links set aside but not yet closed are left out.
  for (const auto& [user, link] : m_links) ids.push_back(link->GetThreadId());
  return ids;
}

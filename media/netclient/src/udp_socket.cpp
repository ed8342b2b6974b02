/*
 * Receives datagrams into reference-counted packets on the owning thread and sends from any
 * thread. Receive takes a spare or new packet for each datagram and appends it to a queue linked
 * through m_next. Pop hands the queued packets out in order, and Recycle puts an unshared packet
 * back on the spare list. A packet is on only one of these lists at a time. The send lock guards
 * only the socket handle.
 */
#include "udp_socket.h"

#include <cstring>
#include <new>

// ---- CUdpPacket ----------------------------------------------------------

CUdpPacket* CUdpPacket::New() {
  // One allocation holds the packet and, right behind it, its room.
  void* block = ::operator new(sizeof(CUdpPacket) + CUdpSocket::kReceiveBufferSize, std::nothrow);
  if (!block) return nullptr;
  // Placement new builds the packet at the start of the block. The class operator delete later
  // frees the whole block, receive room included.
  return new (block) CUdpPacket;
}

CUdpPacket::~CUdpPacket() = default;

void CUdpPacket::operator delete(void* block) { ::operator delete(block); }

void CUdpPacket::Release() {
  // acq_rel makes every write by other holders visible before the last holder destroys the packet.
  // Only the fetch_sub that sees 1 deletes.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---- CUdpSocket ----------------------------------------------------------

CUdpSocket::CUdpSocket() { InitializeCriticalSection(&m_sendLock); }

CUdpSocket::~CUdpSocket() {
  Close();
  DeleteCriticalSection(&m_sendLock);
}

int CUdpSocket::Create(const char* localIp, int port) {
  Close();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return 0;
  WSAEVENT ev = WSA_INVALID_EVENT;
  int size = kSystemReceiveBuffer;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<u_short>(port));
  local.sin_addr.s_addr = (localIp && *localIp) ? inet_addr(localIp) : htonl(INADDR_ANY);
  sockaddr_in bound{};
  int boundLength = sizeof bound;
  u_long nonBlocking = 1;
  // Each step runs only if the earlier ones succeeded. ev stays WSA_INVALID_EVENT until
  // WSACreateEvent succeeds, which tells the failure path whether there is an event to close.
  // getsockname reads the port the system chose for port 0.
  bool ok = setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size) == 0 &&
            bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0 &&
            (ev = WSACreateEvent()) != WSA_INVALID_EVENT && ioctlsocket(s, FIONBIO, &nonBlocking) == 0 &&
            WSAEventSelect(s, ev, FD_READ) == 0;
  if (!ok) {
    closesocket(s);
    if (ev != WSA_INVALID_EVENT) WSACloseEvent(ev);
    return 0;
  }
  m_event = ev;
  m_localPort = ntohs(bound.sin_port);
  EnterCriticalSection(&m_sendLock);
  m_socket.store(s);
  LeaveCriticalSection(&m_sendLock);
  return 1;
}

int CUdpSocket::SendTo(const void* data, int length, uint32_t destIp, uint16_t destPort) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(destPort);
  to.sin_addr.s_addr = destIp;
  // Holding the lock across sendto keeps Close from closing the handle between the load and the
  // send.
  EnterCriticalSection(&m_sendLock);
  SOCKET s = m_socket.load();
  int rc = s == INVALID_SOCKET ? SOCKET_ERROR
                               : sendto(s, static_cast<const char*>(data), length, 0,
                                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
  LeaveCriticalSection(&m_sendLock);
  return rc == SOCKET_ERROR ? 0 : 1;
}

void CUdpSocket::Receive() {
  SOCKET s = m_socket.load();
  if (s == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxReceivePerCycle; ++i) {
    // Without a packet the datagram is still read (and lost), as one whose
    // copy could not be allocated.
    CUdpPacket* p = TakePacket();
    sockaddr_in from{};
    int fromLength = sizeof from;
    // Without a packet the bytes land in m_receiveBuffer, which is never handed out.
    int got = recvfrom(s, reinterpret_cast<char*>(p ? p->Room() : m_receiveBuffer), kReceiveBufferSize, 0,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
    // No more data, or a datagram too long for the buffer (discarded): the
    // cycle ends; what still waits signals the event again.
    if (got == SOCKET_ERROR || got == 0 || !p) {
      if (p) Recycle(p);
      // A zero-length datagram is dropped and still counts toward kMaxReceivePerCycle. Its packet
      // is already back among the spares.
      if (got == 0) continue;
      return;
    }
    p->m_length = static_cast<uint32_t>(got);
    p->m_sourceIp = from.sin_addr.s_addr;
    p->m_sourcePort = ntohs(from.sin_port);
    if (m_tail) {
      m_tail->m_next = p;
    } else {
      m_head = p;
    }
    m_tail = p;
  }
}

CUdpPacket* CUdpSocket::TakePacket() {
  CUdpPacket* p = m_spare;
  if (!p) return CUdpPacket::New();
  m_spare = p->m_next;
  p->m_next = nullptr;
  --m_spareCount;
  return p;
}

void CUdpSocket::Recycle(CUdpPacket* p) {
  // A packet someone else still holds must not be overwritten by a later datagram, so it only
  // loses the queue's reference. The cap matches the most packets one Receive can take.
  if (!p->IsUnshared() || m_spareCount >= kMaxReceivePerCycle) {
    p->Release();
    return;
  }
  p->m_length = 0;
  p->m_next = m_spare;
  m_spare = p;
  ++m_spareCount;
}

CUdpPacket* CUdpSocket::Pop() {
  CUdpPacket* p = m_head;
  if (!p) return nullptr;
  m_head = p->m_next;
  if (!m_head) m_tail = nullptr;
  p->m_next = nullptr;
  return p;
}

void CUdpSocket::Close() {
  EnterCriticalSection(&m_sendLock);
  // exchange hands the old handle to one caller only, so a second Close closes nothing.
  SOCKET s = m_socket.exchange(INVALID_SOCKET);
  if (s != INVALID_SOCKET) closesocket(s);
  LeaveCriticalSection(&m_sendLock);
  while (CUdpPacket* p = Pop()) p->Release();
  while (m_spare) {
    CUdpPacket* p = m_spare;
    m_spare = p->m_next;
    p->Release();
  }
  m_spareCount = 0;
  if (m_event) {
    WSACloseEvent(m_event);
    m_event = nullptr;
  }
  m_localPort = 0;
}

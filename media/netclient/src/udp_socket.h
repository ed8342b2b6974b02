#pragma once
// CUdpSocket: one non-blocking IPv4 UDP socket whose arriving data signals a
// Windows Sockets event, so that its owning thread can wait on it together
// with other events. The owning thread's cycle is: wait for the read event,
// reset it, Receive, then Pop and handle each packet in arrival order and
// release it (Drain does all of that). Any thread may send; sends are
// serialised by the send lock, and Close takes the same lock, so no send
// ever reaches a closed (or reused) socket.
//
// CUdpPacket: one received datagram, reference-counted. Each datagram is
// read straight into its packet; a packet that Drain handed out and that
// nobody kept is read into again at a later cycle instead of being freed.

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <cstdint>

class CUdpPacket {
 public:
  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one destroys the packet.
  void Release();

  // Source address in network order, as in a socket address.
  uint32_t GetSourceIp() const { return m_sourceIp; }
  // Source port in host order.
  uint16_t GetSourcePort() const { return m_sourcePort; }
  const uint8_t* GetData() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  uint32_t GetLength() const { return m_length; }

 protected:
  virtual ~CUdpPacket();
  // The packet and its bytes are one block (New).
  static void operator delete(void* block);

 private:
  CUdpPacket() = default;
  friend class CUdpSocket;

  // A packet with room for the longest datagram received and no bytes yet;
  // null when it cannot be allocated. The reference count starts at 1.
  static CUdpPacket* New();
  // The room right behind the packet, allocated with it.
  uint8_t* Room() { return reinterpret_cast<uint8_t*>(this + 1); }
  // Nobody but the caller holds it.
  bool IsUnshared() const { return m_refs.load(std::memory_order_acquire) == 1; }

  uint32_t m_sourceIp = 0;
  uint16_t m_sourcePort = 0;
  uint32_t m_length = 0;
  CUdpPacket* m_next = nullptr;
  std::atomic<LONG> m_refs{1};
};

class CUdpSocket {
 public:
  // Largest datagram received; a longer one is discarded.
  static constexpr uint32_t kReceiveBufferSize = 1450;
  // Socket receive buffer asked of the system.
  static constexpr int kSystemReceiveBuffer = 65536;
  // Datagrams read by one Receive. When more are waiting the read event is
  // signalled again, so the owning thread comes back for them after it has
  // looked at its other events; arrival order is kept.
  static constexpr int kMaxReceivePerCycle = 64;

  CUdpSocket();
  virtual ~CUdpSocket();
  CUdpSocket(const CUdpSocket&) = delete;
  CUdpSocket& operator=(const CUdpSocket&) = delete;

  // Opens, sizes, binds (a null or empty address text means any address;
  // port 0 lets the system choose), and selects FD_READ on a new event.
  // Returns 1; on any failure nothing stays open and it returns 0.
  int Create(const char* localIp, int port);

  // Sends one datagram to the destination (IPv4 in network order, port in
  // host order). Returns 1, or 0 when the socket is closed or sendto failed.
  int SendTo(const void* data, int length, uint32_t destIp, uint16_t destPort);

  // Reads waiting datagrams (at most kMaxReceivePerCycle) into the queue.
  // Called by the owning thread after it reset the read event.
  void Receive();
  // The oldest queued packet (the caller releases it), or null.
  CUdpPacket* Pop();
  // The owning thread's whole cycle after its wait saw the read event: reset
  // the event, receive, and hand each packet in arrival order to `handle`;
  // a packet nobody else holds afterwards is kept for the next datagram.
  template <class Handle>
  void Drain(Handle handle) {
    WSAResetEvent(m_event);
    Receive();
    while (CUdpPacket* p = Pop()) {
      handle(*p);
      Recycle(p);
    }
  }

  // Closes the socket and the event and releases every queued and spare
  // packet.
  void Close();

  bool IsOpen() const { return m_socket.load() != INVALID_SOCKET; }
  // The read event to wait on; null while closed.
  WSAEVENT GetEvent() const { return m_event; }
  // The port the socket is bound to (host order), 0 while closed.
  uint16_t GetLocalPort() const { return m_localPort; }

 private:
  CRITICAL_SECTION m_sendLock;
  std::atomic<SOCKET> m_socket{INVALID_SOCKET};
  WSAEVENT m_event = nullptr;
  uint16_t m_localPort = 0;
  uint8_t m_receiveBuffer[kReceiveBufferSize];
  CUdpPacket* m_head = nullptr;
  CUdpPacket* m_tail = nullptr;
  // Packets kept for the next datagrams (owning thread, like the queue).
  CUdpPacket* m_spare = nullptr;
  int m_spareCount = 0;

  // A spare packet, else a new one; null when none can be allocated.
  CUdpPacket* TakePacket();
  // Keeps a handled packet for reuse when nobody else holds it and there is
  // room among the spares; releases it otherwise.
  void Recycle(CUdpPacket* p);
};

// Windows Sockets 2 over Linux sockets.
//
// A SOCKET is a small number from a handle table naming a socket record; the
// record owns the Linux descriptor and closes it when the last call using it
// has finished, so a descriptor number is never reused under a caller.
//
// A WSAEVENT is a kernel handle naming a SocketEvent: a manual-reset event
// that the kernel waits (WaitForMultipleObjects, MsgWaitForMultipleObjects)
// take like any other, and that also watches the sockets selected on it.
// FD_READ follows Windows' re-enabling rule: it is recorded (and the event
// set) when a datagram is waiting and FD_READ is enabled; recording disables
// it until the next recvfrom, which enables it again, so the event is set
// again after each recvfrom while data remains. The readiness test runs
// inside the waits (under the kernel's wait lock): a waiting thread polls
// the descriptors of the sockets whose FD_READ is enabled, and the test
// takes what that poll saw.

#include <winsock2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "posix_net.h"
#include "standin/detail/handles.h"
#include "standin/detail/kernel_object.h"
#include "standin/win32.h"
#include "standin/winsock.h"
#include "win32/handle.h"
#include "win32/sync.h"
#include "win32/thread.h"

namespace {

using standin::detail::Waitable;
using standin::detail::WaitLock;
using standin::winsock::Interface;
namespace posix = standin::winsock::posix;

class SocketEvent;

struct SocketRecord {
  SocketRecord(int fd_, int type_) : fd(fd_), type(type_) {}
  ~SocketRecord() { posix::Close(fd); }

  const int fd;
  const int type;
  std::atomic<bool> closed{false};
  std::atomic<DWORD> reader{0};  // the thread that last received from it

  // Event selection; WaitLock() held.
  std::shared_ptr<SocketEvent> event;
  LONG mask = 0;
  bool read_enabled = false;  // FD_READ may be recorded
  LONG recorded = 0;          // network events recorded and not enumerated
};

class SocketEvent : public Waitable {
 public:
  // WaitLock() held for all of these.
  bool IsSignaled(DWORD) const override {
    if (signaled_) return true;
    for (SocketRecord* s : sockets_) {
      if (s->read_enabled && standin::detail::DescriptorReadable(s->fd)) {
        s->read_enabled = false;
        s->recorded |= FD_READ;
        signaled_ = true;
      }
    }
    return signaled_;
  }
  void PollFds(std::vector<int>& out) const override {
    for (SocketRecord* s : sockets_) {
      if (s->read_enabled) out.push_back(s->fd);
    }
  }
  void Set() {
    signaled_ = true;
    NotifyWaiters();
  }
  void Reset() { signaled_ = false; }
  void Attach(SocketRecord* s) { sockets_.push_back(s); }
  void Detach(SocketRecord* s) {
    for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
      if (*it == s) {
        sockets_.erase(it);
        return;
      }
    }
  }

 private:
  mutable bool signaled_ = false;
  std::vector<SocketRecord*> sockets_;
};

// ---- Process state -------------------------------------------------------
//
// Made when the library is loaded and destroyed when it is unloaded, which
// can come before the process ends: a library loaded by name that needs this
// one ("Linkora.dll") brings it in and takes it away again. The modules that
// use it are finalised first (a library's detach may still call WSACleanup):
// a library's static objects are made before, and destroyed after, those of
// every module that depends on it.

standin::detail::HandleTable<SocketRecord> g_sockets;

standin::detail::HandleTable<SocketRecord>& Sockets() { return g_sockets; }

std::atomic<int> g_startups{0};

struct TestState {
  std::mutex lock;
  bool restrict_sends = false;
  bool machine_interfaces = true;
  std::vector<Interface> interfaces;
  uint64_t blocked_sends = 0;
  std::string last_blocked;
  std::vector<standin::winsock::Network> allowed;  // only inside a namespace of its own
};

TestState g_test;

TestState& Test() { return g_test; }

// ---- Helpers -------------------------------------------------------------

int Fail(int error) {
  WSASetLastError(error);
  return SOCKET_ERROR;
}

int FromErrno(int e) {
  switch (e) {
    case EAGAIN:
      return WSAEWOULDBLOCK;
    case EINTR:
      return WSAEINTR;
    case EBADF:
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EINVAL:
      return WSAEINVAL;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case ECONNREFUSED:
    case ECONNRESET:
      return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case ENOTCONN:
      return WSAENOTCONN;
    default:
      return WSAEINVAL;
  }
}

// The socket behind s, or null with the error set (not started, not a socket).
std::shared_ptr<SocketRecord> Find(SOCKET s) {
  if (g_startups.load() <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  std::shared_ptr<SocketRecord> rec;
  if (s <= 0xFFFFFFFFu) rec = Sockets().Get(static_cast<uint32_t>(s));
  if (!rec || rec->closed) {
    WSASetLastError(WSAENOTSOCK);
    return nullptr;
  }
  return rec;
}

std::shared_ptr<SocketEvent> FindEvent(WSAEVENT h) {
  return standin::detail::GetKernelObjectAs<SocketEvent>(h);
}

// Reads an IPv4 socket address given by the caller; false with the error set.
bool ReadAddress(const sockaddr* name, int namelen, uint32_t* ip, uint16_t* port) {
  if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
    WSASetLastError(WSAEFAULT);
    return false;
  }
  sockaddr_in a;
  std::memcpy(&a, name, sizeof a);
  if (a.sin_family != AF_INET) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return false;
  }
  *ip = a.sin_addr.s_addr;
  *port = a.sin_port;
  return true;
}

// Writes an IPv4 socket address for the caller; false when it does not fit.
bool WriteAddress(sockaddr* out, int* outlen, uint32_t ip, uint16_t port) {
  if (!out) return true;
  if (!outlen || *outlen < static_cast<int>(sizeof(sockaddr_in))) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = ip;
  std::memcpy(out, &a, sizeof a);
  *outlen = sizeof a;
  return true;
}

// Removes a socket from the event it is selected on (WaitLock() held).
void Deselect(SocketRecord& rec) {
  if (rec.event) rec.event->Detach(&rec);
  rec.event.reset();
  rec.mask = 0;
  rec.read_enabled = false;
  rec.recorded = 0;
}

// recvfrom is FD_READ's re-enabling call: a datagram that is still waiting
// records FD_READ again.
void ReenableRead(SocketRecord& rec) {
  std::lock_guard<std::mutex> g(WaitLock());
  if (!rec.event || !(rec.mask & FD_READ) || rec.read_enabled) return;
  rec.read_enabled = true;
  rec.event->NotifyWaiters();
}

// Takes a socket out of use: out of the table and off its event. Calls still
// inside the socket return; the descriptor itself closes when the last of
// them lets go of the record. False when it was closed already.
bool Retire(uint32_t value, SocketRecord& rec) {
  if (rec.closed.exchange(true)) return false;
  Sockets().Remove(value);
  {
    std::lock_guard<std::mutex> g(WaitLock());
    Deselect(rec);
  }
  posix::Shutdown(rec.fd);
  return true;
}

bool IsLoopback(uint32_t ip) { return (reinterpret_cast<const uint8_t*>(&ip))[0] == 127; }

std::string Dotted(uint32_t ip, uint16_t port_net) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], ntohs(port_net));
  return text;
}

bool InNetwork(uint32_t ip, const standin::winsock::Network& n) {
  const uint32_t mask = n.prefix <= 0 ? 0 : n.prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> n.prefix);
  return (ntohl(ip) & mask) == (ntohl(n.address) & mask);
}

// True when the send may go out; counts it otherwise.
bool SendAllowed(uint32_t ip, uint16_t port) {
  if (IsLoopback(ip)) return true;
  TestState& t = Test();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.restrict_sends) return true;
  for (const auto& n : t.allowed) {
    if (InNetwork(ip, n)) return true;
  }
  ++t.blocked_sends;
  t.last_blocked = Dotted(ip, port);
  return false;
}

}  // namespace

// ---- Test control --------------------------------------------------------

namespace standin::winsock {

void SetInterfaceList(std::vector<Interface> list) {
  std::lock_guard<std::mutex> g(Test().lock);
  Test().interfaces = std::move(list);
  Test().machine_interfaces = false;
}

void UseMachineInterfaces() {
  std::lock_guard<std::mutex> g(Test().lock);
  Test().interfaces.clear();
  Test().machine_interfaces = true;
}

std::vector<Interface> LoopbackInterfaceList() {
  Interface lo;
  lo.address = htonl(INADDR_LOOPBACK);
  lo.netmask = htonl(0xFF000000);
  lo.broadcast = 0;
  lo.flags = IFF_UP | IFF_LOOPBACK | IFF_MULTICAST;
  return {lo};
}

int StartupCount() { return g_startups.load(); }

size_t OpenSocketCount() { return Sockets().Count(); }

bool DatagramsSettled() {
  std::vector<std::shared_ptr<SocketRecord>> sockets;
  for (auto& [value, rec] : Sockets().Snapshot()) {
    if (!rec->closed) sockets.push_back(rec);
  }
  auto readers = [&] {
    std::vector<standin::win32::WaitState> states;
    for (const auto& rec : sockets) {
      if (const DWORD reader = rec->reader.load()) states.push_back(standin::win32::ThreadWaitState(reader));
    }
    return states;
  };
  // Readers idle before and after, in the very same waits, took nothing in
  // between; so a socket found empty in between holds nothing unhandled.
  const auto before = readers();
  for (const auto& state : before) {
    if (!state.Idle()) return false;
  }
  for (const auto& rec : sockets) {
    if (posix::Readable(rec->fd)) return false;
  }
  return readers() == before;
}

void RestrictSendsToLoopback(bool on) {
  std::lock_guard<std::mutex> g(Test().lock);
  Test().restrict_sends = on;
}

uint64_t BlockedSendCount() {
  std::lock_guard<std::mutex> g(Test().lock);
  return Test().blocked_sends;
}

std::string LastBlockedDestination() {
  std::lock_guard<std::mutex> g(Test().lock);
  return Test().last_blocked;
}

bool AllowNetworksInsideNamespace(std::vector<Network> networks) {
  if (!posix::InSeparateNetworkNamespace()) return false;
  std::lock_guard<std::mutex> g(Test().lock);
  Test().allowed = std::move(networks);
  return true;
}

void ResetWinsock() {
  bool restricted;
  {
    std::lock_guard<std::mutex> g(Test().lock);
    Test().allowed.clear();
    Test().blocked_sends = 0;
    Test().last_blocked.clear();
    restricted = Test().restrict_sends;
  }
  if (restricted) {
    SetInterfaceList(LoopbackInterfaceList());
  } else {
    UseMachineInterfaces();
  }
}

}  // namespace standin::winsock

// ---- The API (C++ linkage, as declared) -------------------------------------

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (!lpWSAData) return WSAEFAULT;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  // Versions above 2.2 get 2.2, the highest there is.
  lpWSAData->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : wVersionRequested;
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription, "WinSock 2.0");
  std::snprintf(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
  ++g_startups;
  return 0;
}

int WSACleanup() {
  int n = g_startups.load();
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) return Fail(WSANOTINITIALISED);
  if (n == 1) {
    // The last cleanup closes every socket still open.
    for (auto& [value, rec] : Sockets().Snapshot()) Retire(value, *rec);
  }
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

SOCKET socket(int af, int type, int protocol) {
  if (g_startups.load() <= 0) {
    Fail(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (af != AF_INET) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_DGRAM || (protocol != 0 && protocol != IPPROTO_UDP)) {
    Fail(type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  int fd = posix::Socket(true);
  if (fd < 0) {
    Fail(FromErrno(-fd));
    return INVALID_SOCKET;
  }
  std::shared_ptr<SocketRecord> rec;
  try {
    rec = std::make_shared<SocketRecord>(fd, type);
  } catch (const std::bad_alloc&) {
    posix::Close(fd);
    Fail(WSAENOBUFS);
    return INVALID_SOCKET;
  }
  uint32_t value = Sockets().Insert(std::move(rec));
  if (value == 0) {
    Fail(WSAEMFILE);
    return INVALID_SOCKET;
  }
  return value;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  uint32_t ip;
  uint16_t port;
  if (!ReadAddress(name, namelen, &ip, &port)) return SOCKET_ERROR;
  // Windows binds only to local addresses; Linux also takes the broadcast
  // and multicast ones.
  const uint8_t first = reinterpret_cast<const uint8_t*>(&ip)[0];
  if (ip == INADDR_BROADCAST || (first >= 224 && first <= 239)) return Fail(WSAEADDRNOTAVAIL);
  if (int e = posix::Bind(rec->fd, ip, port)) return Fail(FromErrno(e));
  return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  uint32_t ip = 0;
  uint16_t port = 0;
  if (int e = posix::LocalAddress(rec->fd, &ip, &port)) return Fail(FromErrno(e));
  // Windows refuses the name of a socket that was never bound.
  if (port == 0) return Fail(WSAEINVAL);
  if (!name || !WriteAddress(name, namelen, ip, port)) return Fail(WSAEFAULT);
  return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (level != SOL_SOCKET || (optname != SO_RCVBUF && optname != SO_SNDBUF)) return Fail(WSAENOPROTOOPT);
  if (!optval || optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int bytes;
  std::memcpy(&bytes, optval, sizeof bytes);
  if (int e = posix::SetBufferSize(rec->fd, optname == SO_RCVBUF, bytes)) return Fail(FromErrno(e));
  return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int value;
  if (level == SOL_SOCKET && (optname == SO_RCVBUF || optname == SO_SNDBUF)) {
    if (int e = posix::GetBufferSize(rec->fd, optname == SO_RCVBUF, &value)) return Fail(FromErrno(e));
  } else if (level == SOL_SOCKET && optname == SO_TYPE) {
    value = rec->type;
  } else {
    return Fail(WSAENOPROTOOPT);
  }
  std::memcpy(optval, &value, sizeof value);
  *optlen = sizeof value;
  return 0;
}

int ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (!argp) return Fail(WSAEFAULT);
  if (cmd == FIONBIO) {
    if (*argp == 0) {
      // A socket selected on an event stays non-blocking.
      std::lock_guard<std::mutex> g(WaitLock());
      if (rec->mask != 0) return Fail(WSAEINVAL);
    }
    if (int e = posix::SetNonBlocking(rec->fd, *argp != 0)) return Fail(FromErrno(e));
    return 0;
  }
  if (cmd == FIONREAD) {
    int bytes = 0;
    if (int e = posix::PendingBytes(rec->fd, &bytes)) return Fail(FromErrno(e));
    *argp = static_cast<u_long>(bytes);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int closesocket(SOCKET s) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (!Retire(static_cast<uint32_t>(s), *rec)) return Fail(WSAENOTSOCK);
  return 0;
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  if (!buf || len < 0) return Fail(WSAEFAULT);
  if (from && (!fromlen || *fromlen < static_cast<int>(sizeof(sockaddr_in)))) return Fail(WSAEFAULT);
  uint32_t ip = 0;
  uint16_t port = 0;
  rec->reader = GetCurrentThreadId();
  long got = posix::ReceiveFrom(rec->fd, buf, static_cast<size_t>(len), &ip, &port);
  ReenableRead(*rec);
  if (rec->closed) return Fail(WSAEINTR);
  if (got < 0) return Fail(FromErrno(static_cast<int>(-got)));
  WriteAddress(from, fromlen, ip, port);
  // A datagram longer than the buffer: its head is in buf, the rest is lost.
  if (got > len) return Fail(WSAEMSGSIZE);
  return static_cast<int>(got);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  if ((!buf && len != 0) || len < 0) return Fail(WSAEFAULT);
  uint32_t ip;
  uint16_t port;
  if (!ReadAddress(to, tolen, &ip, &port)) return SOCKET_ERROR;
  if (ip == 0 || port == 0) return Fail(WSAEADDRNOTAVAIL);
  if (!SendAllowed(ip, port)) return len;
  long sent = posix::SendTo(rec->fd, buf, static_cast<size_t>(len), ip, port);
  if (sent < 0) return Fail(FromErrno(static_cast<int>(-sent)));
  return static_cast<int>(sent);
}

// ---- Socket events -------------------------------------------------------

WSAEVENT WSACreateEvent() {
  std::shared_ptr<SocketEvent> ev;
  try {
    ev = std::make_shared<SocketEvent>();
  } catch (const std::bad_alloc&) {
    WSASetLastError(WSA_NOT_ENOUGH_MEMORY);
    return WSA_INVALID_EVENT;
  }
  HANDLE h = standin::detail::InsertKernelObject(ev);
  if (!h) WSASetLastError(WSA_NOT_ENOUGH_MEMORY);
  return h;
}

BOOL WSACloseEvent(WSAEVENT hEvent) {
  if (!CloseHandle(hEvent)) {
    WSASetLastError(WSA_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WSASetEvent(WSAEVENT hEvent) {
  auto ev = FindEvent(hEvent);
  if (!ev) return SetEvent(hEvent);  // a plain kernel event
  std::lock_guard<std::mutex> g(WaitLock());
  ev->Set();
  return TRUE;
}

BOOL WSAResetEvent(WSAEVENT hEvent) {
  auto ev = FindEvent(hEvent);
  if (!ev) return ResetEvent(hEvent);
  std::lock_guard<std::mutex> g(WaitLock());
  ev->Reset();
  return TRUE;
}

int WSAEventSelect(SOCKET s, WSAEVENT hEventObject, LONG lNetworkEvents) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  std::shared_ptr<SocketEvent> ev;
  if (lNetworkEvents != 0) {
    ev = FindEvent(hEventObject);
    if (!ev) return Fail(WSAEINVAL);
    // Selecting makes the socket non-blocking.
    if (int e = posix::SetNonBlocking(rec->fd, true)) return Fail(FromErrno(e));
  }
  std::lock_guard<std::mutex> g(WaitLock());
  Deselect(*rec);
  if (!ev) return 0;
  rec->event = ev;
  rec->mask = lNetworkEvents;
  rec->read_enabled = (lNetworkEvents & FD_READ) != 0;
  ev->Attach(rec.get());
  // A datagram already waiting records FD_READ at once.
  ev->NotifyWaiters();
  return 0;
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents) {
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (!lpNetworkEvents) return Fail(WSAEFAULT);
  std::shared_ptr<SocketEvent> ev = hEventObject ? FindEvent(hEventObject) : nullptr;
  if (hEventObject && !ev) return Fail(WSAEINVAL);
  std::lock_guard<std::mutex> g(WaitLock());
  if (rec->event) rec->event->IsSignaled(0);  // takes in a waiting datagram
  std::memset(lpNetworkEvents, 0, sizeof *lpNetworkEvents);
  lpNetworkEvents->lNetworkEvents = rec->recorded;
  rec->recorded = 0;
  if (ev) ev->Reset();
  return 0;
}

DWORD WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout,
                               BOOL fAlertable) {
  (void)fAlertable;
  if (cEvents == 0 || cEvents > WSA_MAXIMUM_WAIT_EVENTS || !lphEvents) {
    WSASetLastError(WSA_INVALID_PARAMETER);
    return WSA_WAIT_FAILED;
  }
  return WaitForMultipleObjects(cEvents, lphEvents, fWaitAll, dwTimeout);
}

int WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
             DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
             LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
  (void)lpvInBuffer;
  (void)cbInBuffer;
  auto rec = Find(s);
  if (!rec) return SOCKET_ERROR;
  if (lpOverlapped || lpCompletionRoutine) return Fail(WSAEOPNOTSUPP);
  if (dwIoControlCode != SIO_GET_INTERFACE_LIST) return Fail(WSAEINVAL);
  std::vector<Interface> list;
  bool machine;
  {
    TestState& t = Test();
    std::lock_guard<std::mutex> g(t.lock);
    machine = t.machine_interfaces;
    if (!machine) list = t.interfaces;
  }
  if (machine) list = posix::MachineInterfaces();
  const size_t bytes = list.size() * sizeof(INTERFACE_INFO);
  if (!lpvOutBuffer || cbOutBuffer < bytes) return Fail(WSAEFAULT);
  auto* out = static_cast<INTERFACE_INFO*>(lpvOutBuffer);
  for (size_t i = 0; i < list.size(); ++i) {
    INTERFACE_INFO info;
    std::memset(&info, 0, sizeof info);
    info.iiFlags = list[i].flags;
    info.iiAddress.AddressIn.sin_family = AF_INET;
    info.iiAddress.AddressIn.sin_addr.s_addr = list[i].address;
    info.iiBroadcastAddress.AddressIn.sin_family = AF_INET;
    info.iiBroadcastAddress.AddressIn.sin_addr.s_addr = list[i].broadcast;
    info.iiNetmask.AddressIn.sin_family = AF_INET;
    info.iiNetmask.AddressIn.sin_addr.s_addr = list[i].netmask;
    std::memcpy(&out[i], &info, sizeof info);
  }
  if (lpcbBytesReturned) *lpcbBytesReturned = static_cast<DWORD>(bytes);
  return 0;
}

// ---- Address helpers -----------------------------------------------------

u_long inet_addr(const char* cp) {
  if (!cp) return INADDR_NONE;
  // One to four numbers separated by dots, each decimal, octal (leading 0)
  // or hexadecimal (leading 0x); the last fills the remaining bytes. The
  // text may end in white space.
  uint64_t parts[4];
  int count = 0;
  const char* p = cp;
  for (;;) {
    if (*p < '0' || *p > '9') return INADDR_NONE;
    uint64_t value = 0;
    int base = 10;
    if (*p == '0') {
      base = 8;
      ++p;
      if (*p == 'x' || *p == 'X') {
        base = 16;
        ++p;
      }
    }
    bool digits = base == 8;  // the lone "0" is a number
    for (;; ++p) {
      int d;
      if (*p >= '0' && *p <= '9') {
        d = *p - '0';
      } else if (base == 16 && *p >= 'a' && *p <= 'f') {
        d = *p - 'a' + 10;
      } else if (base == 16 && *p >= 'A' && *p <= 'F') {
        d = *p - 'A' + 10;
      } else {
        break;
      }
      if (d >= base) return INADDR_NONE;
      value = value * base + d;
      if (value > 0xFFFFFFFFu) return INADDR_NONE;
      digits = true;
    }
    if (!digits) return INADDR_NONE;
    if (count == 4) return INADDR_NONE;
    parts[count++] = value;
    if (*p == '.') {
      ++p;
      continue;
    }
    if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return INADDR_NONE;
    break;
  }
  uint64_t host;
  switch (count) {
    case 1:
      host = parts[0];
      break;
    case 2:
      if (parts[0] > 0xFF || parts[1] > 0xFFFFFF) return INADDR_NONE;
      host = (parts[0] << 24) | parts[1];
      break;
    case 3:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF) return INADDR_NONE;
      host = (parts[0] << 24) | (parts[1] << 16) | parts[2];
      break;
    default:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFF || parts[3] > 0xFF) return INADDR_NONE;
      host = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
      break;
  }
  return htonl(static_cast<u_long>(host));
}

char* inet_ntoa(in_addr in) {
  static thread_local char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", in.S_un.S_un_b.s_b1, in.S_un.S_un_b.s_b2, in.S_un.S_un_b.s_b3,
                in.S_un.S_un_b.s_b4);
  return text;
}

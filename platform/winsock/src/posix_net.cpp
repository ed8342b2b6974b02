/*
 * Thin wrappers over Linux IPv4 sockets that the Windows Sockets layer builds on. Addresses and
 * ports pass through in network order, unchanged. Status calls return 0 or the errno of the
 * failure, while calls yielding a descriptor or byte count return a negative errno instead. The
 * machine's interface list is rebuilt with Windows flag values. A namespace check compares the
 * thread's network namespace, by inode and device, with process 1's and with the named namespaces
 * under /run/netns.
 */
#include "posix_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace standin::winsock::posix {

namespace {

// Neither ip nor port is byte-swapped here, so callers must already hold them in network order.
sockaddr_in Address(uint32_t ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  a.sin_port = port;
  return a;
}

// Maps a 0/-1 system call result to 0 or the errno the failure left.
int Result(int rc) { return rc == 0 ? 0 : errno; }

}  // namespace

// Gives the descriptor or minus errno; SOCK_CLOEXEC keeps the descriptor out of programs the
// process executes.
int Socket(bool datagram) {
  int fd = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  return fd >= 0 ? fd : -errno;
}

void Close(int fd) { ::close(fd); }

void Shutdown(int fd) {
  // An unconnected datagram socket answers ENOTCONN but still wakes the
  // threads blocked on it.
  ::shutdown(fd, SHUT_RDWR);
}

int Bind(int fd, uint32_t ip, uint16_t port) {
  sockaddr_in a = Address(ip, port);
  return Result(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int LocalAddress(int fd, uint32_t* ip, uint16_t* port) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return errno;
  *ip = a.sin_addr.s_addr;
  *port = a.sin_port;
  return 0;
}

int SetBufferSize(int fd, bool receive, int bytes) {
  return Result(::setsockopt(fd, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, &bytes, sizeof bytes));
}

int GetBufferSize(int fd, bool receive, int* bytes) {
  socklen_t n = sizeof *bytes;
  if (::getsockopt(fd, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, bytes, &n) != 0) return errno;
  // Linux reports twice the size asked for (its bookkeeping overhead).
  *bytes /= 2;
  return 0;
}

int SetNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return Result(::fcntl(fd, F_SETFL, flags));
}

int PendingBytes(int fd, int* bytes) { return Result(::ioctl(fd, FIONREAD, bytes)); }

// MSG_TRUNC makes the result the datagram's full length even past len: a 1500-byte datagram read
// into 512 bytes copies 512 and returns 1500. Interrupted calls are retried; other failures return
// minus errno and leave ip and port untouched.
long ReceiveFrom(int fd, void* buf, size_t len, uint32_t* ip, uint16_t* port) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ssize_t got;
  do {
    got = ::recvfrom(fd, buf, len, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return -errno;
  *ip = a.sin_addr.s_addr;
  *port = a.sin_port;
  return got;
}

long SendTo(int fd, const void* buf, size_t len, uint32_t ip, uint16_t port) {
  sockaddr_in a = Address(ip, port);
  ssize_t sent;
  do {
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE; EINTR retries as in ReceiveFrom.
    sent = ::sendto(fd, buf, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (sent < 0 && errno == EINTR);
  return sent >= 0 ? sent : -errno;
}

// A zero timeout makes this a snapshot that never blocks; a pending socket error also counts as
// readable, so a reader will collect it.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLERR));
}

std::vector<Interface> MachineInterfaces() {
  std::vector<Interface> out;
  ifaddrs* list = nullptr;
  // A failed lookup yields an empty list rather than an error.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // Only IPv4 addresses are kept, one entry per address, so an interface with two IPv4 addresses
    // gives two entries.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    Interface e;
    e.address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    if (i->ifa_netmask) e.netmask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
    if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) {
      e.broadcast = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
    }
    // The Windows values of the flags.
    if (i->ifa_flags & IFF_UP) e.flags |= 0x01;
    if (i->ifa_flags & IFF_BROADCAST) e.flags |= 0x02;
    if (i->ifa_flags & IFF_LOOPBACK) e.flags |= 0x04;
    if (i->ifa_flags & IFF_POINTOPOINT) e.flags |= 0x08;
    if (i->ifa_flags & IFF_MULTICAST) e.flags |= 0x10;
    out.push_back(e);
  }
  ::freeifaddrs(list);
  return out;
}

// True only when the thread's namespace is not process 1's and is held by a file in /run/netns;
// any failed stat or opendir answers false.
bool InSeparateNetworkNamespace() {
  struct stat own{};
  if (stat("/proc/thread-self/ns/net", &own) != 0) return false;
  // Process 1 may be out of reach (a container); when it is not, sharing its
  // namespace settles it.
  struct stat machine{};
  if (stat("/proc/1/ns/net", &machine) == 0 && own.st_ino == machine.st_ino && own.st_dev == machine.st_dev) {
    return false;
  }
  // A namespace made with "ip netns add" is held by a file in /run/netns.
  DIR* dir = opendir("/run/netns");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    struct stat named{};
    const std::string path = std::string("/run/netns/") + e->d_name;
    // Dot entries, including "." and "..", are skipped.
    if (e->d_name[0] != '.' && stat(path.c_str(), &named) == 0 && named.st_ino == own.st_ino &&
        named.st_dev == own.st_dev) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace standin::winsock::posix

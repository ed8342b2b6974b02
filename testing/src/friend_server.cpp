/*
 * Runs a one-client TCP server on loopback for tests, with its own thread. The thread polls a wake
 * eventfd, the listener and the current client. It splits incoming bytes into framed records and
 * queues them. Test-thread calls (`Send`, `Drop`, `PauseReading`, `StopListening`, `Listen`)
 * change state under `m_lock` and write the eventfd so the poll set is rebuilt. Waiters block on
 * `m_changed` until a client connects or leaves, an accept count is reached or a record arrives.
 * Every field the thread reads is guarded by `m_lock`.
 */
#include "testing/friend_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hall::testing {

namespace {

// Little-endian read of four bytes at `at`; the caller must make sure `at + 4 <= s.size()`.
uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

// Little-endian 16-bit read; needs two bytes at `at`.
uint16_t U16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

}  // namespace

FriendServer::FriendServer() {
  // The eventfd exists before the thread starts, so `Run` always has something to poll.
  m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  OpenListener();
  m_thread = std::thread([this] { Run(); });
}

// `m_stop` is set under the lock, and the wake write makes `poll` return, so `Run` sees the flag
// on its next pass and `join` does not hang.
FriendServer::~FriendServer() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
  m_thread.join();
  if (m_listener >= 0) close(m_listener);
  if (m_placeholder >= 0) close(m_placeholder);
  if (m_client >= 0) close(m_client);
  close(m_wake);
}

// A socket bound to the server's port (a free port the first time). Both the
// listener and the placeholder that holds the port while the server refuses
// connections share the port through SO_REUSEPORT, so the port is never free
// in between: nobody else can take it, not even a client's own connection
// attempt to it (a connect to a free port of this machine can connect to
// itself).
int FriendServer::BindSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // `m_port` is 0 on the first call, so the kernel picks a free port. Later calls bind the same
  // port again.
  address.sin_port = htons(m_port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error(std::string("friend server cannot bind: ") + std::strerror(errno));
  }
  socklen_t len = sizeof address;
  // The port is read back so that the first bind's kernel choice is reused by every later bind.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
  m_port = ntohs(address.sin_port);
  return fd;
}

void FriendServer::OpenListener() {
  int fd = BindSocket();
  // The listener is fully up before the placeholder is closed, so the port stays bound throughout.
  if (listen(fd, 8) != 0) {
    close(fd);
    throw std::runtime_error(std::string("friend server cannot listen: ") + std::strerror(errno));
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_listener = fd;
  if (m_placeholder >= 0) close(m_placeholder);
  m_placeholder = -1;
}

void FriendServer::Run() {
  for (;;) {
    // The set is rebuilt on every pass because other threads can replace the listener or client
    // between polls.
    pollfd fds[3];
    nfds_t n = 0;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_stop) return;
      fds[n++] = {m_wake, POLLIN, 0};
      if (m_listener >= 0) fds[n++] = {m_listener, POLLIN, 0};
      // While paused, the client is not polled, so its data stays in the kernel buffer and no
      // records are queued.
      if (m_client >= 0 && !m_paused) fds[n++] = {m_client, POLLIN, 0};
    }
    // The timeout is infinite, so only socket activity or a wake write ends the wait. `EINTR` just
    // loops again.
    if (poll(fds, n, -1) < 0 && errno != EINTR) return;
    // The lock is held while handling events, so test calls wait until this pass is done.
    std::lock_guard<std::mutex> guard(m_lock);
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == m_wake) {
        uint64_t count;
        // The eventfd is non-blocking, so this drains it and stops at `EAGAIN`.
        while (read(m_wake, &count, sizeof count) > 0) {
        }
      } else if (fds[i].fd == m_listener) {
        // The client is non-blocking, so `recv` below can report `EAGAIN` instead of blocking
        // while the lock is held.
        int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        CloseClientLocked();  // one client at a time: the newest
        m_client = fd;
        ++m_accepted;
        m_changed.notify_all();
      } else if (fds[i].fd == m_client) {
        char buffer[16384];
        ssize_t got = recv(m_client, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // A return of 0 means the peer closed; any other error also drops the client.
        if (got <= 0) {
          CloseClientLocked();
          continue;
        }
        m_in.append(buffer, static_cast<size_t>(got));
        // A record is taken only once its whole body is buffered. For example, a header saying 5
        // needs 13 buffered bytes; anything left over waits for more data.
        while (m_in.size() >= 8 && m_in.size() >= 8 + U32(m_in, 0)) {
          Record r;
          uint32_t size = U32(m_in, 0);
          r.main = U16(m_in, 4);
          r.sub = U16(m_in, 6);
          r.body = m_in.substr(8, size);
          m_records.push_back(std::move(r));
          m_in.erase(0, 8 + size);
        }
        // Waiters are woken even when no whole record arrived; their predicates decide.
        m_changed.notify_all();
      }
    }
  }
}

// Sockets are shut down before they are closed: the server thread may be in
// poll() with them, which keeps a closed socket open until poll returns, so
// the client would still see the connection (or, for the listener, connect).
void FriendServer::CloseClientLocked() {
  if (m_client < 0) return;
  shutdown(m_client, SHUT_RDWR);
  close(m_client);
  m_client = -1;
  // A partial frame from the dropped client is discarded, so the next client starts at a header.
  m_in.clear();
  m_changed.notify_all();
}

bool FriendServer::WaitForClient(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> guard(m_lock);
  // Returns false if no client is connected within `bound`; the same pattern applies to the other
  // waits.
  return m_changed.wait_for(guard, bound, [this] { return m_client >= 0; });
}

bool FriendServer::WaitForNoClient(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> guard(m_lock);
  return m_changed.wait_for(guard, bound, [this] { return m_client < 0; });
}

int FriendServer::Accepted() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_accepted;
}

bool FriendServer::WaitForAccepted(int n, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> guard(m_lock);
  return m_changed.wait_for(guard, bound, [this, n] { return m_accepted >= n; });
}

// Records come out in arrival order; `nullopt` if none arrives within `bound`.
std::optional<FriendServer::Record> FriendServer::NextRecord(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (!m_changed.wait_for(guard, bound, [this] { return !m_records.empty(); })) return std::nullopt;
  Record r = std::move(m_records.front());
  m_records.pop_front();
  return r;
}

size_t FriendServer::Pending() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_records.size();
}

bool FriendServer::Send(uint16_t sub, const std::string& body, uint16_t main) {
  return SendRaw(friendsrv::Frame(main, sub, body));
}

// The lock is held for the whole send, so the server thread cannot close or replace the client
// midway.
bool FriendServer::SendRaw(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_client < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out = {m_client, POLLOUT, 0};
      // A full socket buffer is waited on for up to 10 s at a time; a timeout or poll error
      // returns false with part of the data possibly sent.
      if (poll(&out, 1, 10000) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The wake makes `Run` rebuild its poll set without the closed client.
void FriendServer::Drop() {
  std::lock_guard<std::mutex> guard(m_lock);
  CloseClientLocked();
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
}

// The wake makes the change take effect on the next poll pass.
void FriendServer::PauseReading(bool paused) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_paused = paused;
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
}

void FriendServer::StopListening() {
  // The placeholder is bound before the listener closes, so the port is never free in between.
  int placeholder = BindSocket();  // bound, not listening: connections are refused
  std::lock_guard<std::mutex> guard(m_lock);
  // If a placeholder already holds the port, the new socket is redundant.
  if (m_placeholder >= 0) {
    close(placeholder);
  } else {
    m_placeholder = placeholder;
  }
  if (m_listener >= 0) {
    shutdown(m_listener, SHUT_RDWR);  // refuses connections from now on
    close(m_listener);
  }
  m_listener = -1;
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
}

// Does nothing if already listening; otherwise it replaces the placeholder with a real listener.
void FriendServer::Listen() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_listener >= 0) return;
  }
  OpenListener();
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
}

}  // namespace hall::testing

// The socket service. A network thread per started service owns the TCP
// connection: it connects without blocking the owner, frames records (u32
// body length, u16 main command, u16 sub command, body; all little endian),
// writes what the owner sends and arms the reconnect timer. Everything it
// observes goes to the owner thread as an event; events of a connection that
// the owner has since stopped are dropped.
//
// Both directions are bounded: the receive buffer never holds more than one
// whole record (records are taken out as each read arrives), and the records
// waiting to be sent never exceed kMaxSendQueue; a server that does not read
// them loses the connection, which the owner sees as closed by the server.

#include "Tessmark/ClientService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "event_sink.h"
#include "record_frames.h"
#include "standin_state.h"

namespace {

using hall_records::kFrameHeaderSize;
using hall_records::kMaxFrameSize;
// Records waiting to be sent: sixteen of the largest.
constexpr size_t kMaxSendQueue = 16 * kMaxFrameSize;
// Reads of one round of the network thread, so that sends, commands and the
// timer get their turn while a peer streams.
constexpr int kReadsPerRound = 64;

struct SocketEvent {
  enum Kind { Connect, Read, Close, Timer };
  explicit SocketEvent(Kind k, int e = 0) : kind(k), error(e) {}
  Kind kind;
  int error;
  CMD_Command command{0, 0};
  std::string body;
};

void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// One started service's connection and the thread that runs it.
class Connection : public IClientSocket {
 public:
  using Poster = std::function<void(SocketEvent)>;

  Connection(std::string host, uint16_t port, Poster post)
      : m_host(std::move(host)), m_port(port), m_post(std::move(post)) {
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
  }

  ~Connection() override {
    Command(Cmd::Stop);
    m_thread.join();
    close(m_wake);
  }

  bool SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, DWORD dwDataSize) override {
    if (dwDataSize > kMaxRecordBody || (pData == nullptr && dwDataSize != 0)) return false;
    std::string frame;
    frame.reserve(kFrameHeaderSize + dwDataSize);
    PutLE(frame, dwDataSize, 4);
    PutLE(frame, wMainCmdID, 2);
    PutLE(frame, wSubCmdID, 2);
    if (dwDataSize != 0) frame.append(static_cast<const char*>(pData), dwDataSize);
    {
      // The connection is up and the record queued in one step: a close
      // clears the queue under this lock, so no record of a closed
      // connection is left for the next one.
      std::lock_guard<std::mutex> guard(m_lock);
      if (!m_connected.load()) return false;
      standin::hall::detail::RunSendHook();
      if (m_out.size() + frame.size() > kMaxSendQueue) {
        m_connected.store(false);
        m_commands.push_back(Cmd::Drop);
        Wake();
        return false;
      }
      m_out += frame;
    }
    Wake();
    return true;
  }

  bool IsConnected() const override { return m_connected.load(); }

  void Connect() { Command(Cmd::Connect); }
  void ArmTimer(int ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_timerArm = ms;
    m_commands.push_back(Cmd::ArmTimer);
    Wake();
  }
  void DisarmTimer() { Command(Cmd::DisarmTimer); }

 private:
  enum class Cmd { Connect, ArmTimer, DisarmTimer, Drop, Stop };
  enum class State { Idle, Connecting, Connected };
  using Clock = std::chrono::steady_clock;

  void Command(Cmd cmd) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_commands.push_back(cmd);
    Wake();
  }
  void Wake() {
    uint64_t one = 1;
    ssize_t n = write(m_wake, &one, sizeof one);
    (void)n;
  }

  // Runs the commands the owner queued; false once asked to stop.
  bool RunCommands() {
    std::deque<Cmd> commands;
    int arm = 0;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      commands.swap(m_commands);
      arm = m_timerArm;
    }
    for (Cmd cmd : commands) {
      switch (cmd) {
        case Cmd::Stop:
          CloseSocket();
          return false;
        case Cmd::Connect:
          if (m_state == State::Idle) StartConnect();
          break;
        case Cmd::ArmTimer:
          m_timerDue = Clock::now() + std::chrono::milliseconds(arm);
          break;
        case Cmd::DisarmTimer:
          m_timerDue.reset();
          break;
        case Cmd::Drop:
          if (m_state == State::Connected) Lost();  // else ended meanwhile, and reported
          break;
      }
    }
    return true;
  }

  void Run() {
    for (;;) {
      if (!RunCommands()) return;

      pollfd fds[2] = {{m_wake, POLLIN, 0}, {-1, 0, 0}};
      if (m_state == State::Connecting) {
        fds[1] = {m_fd, POLLOUT, 0};
      } else if (m_state == State::Connected) {
        bool pending;
        {
          std::lock_guard<std::mutex> guard(m_lock);
          pending = !m_out.empty();
        }
        fds[1] = {m_fd, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0};
      }
      int timeout = -1;
      if (m_timerDue) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_timerDue - Clock::now());
        timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      int rc = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
      if (rc < 0 && errno != EINTR) return;

      if (fds[0].revents & POLLIN) {
        uint64_t count;
        while (read(m_wake, &count, sizeof count) > 0) {
        }
      }
      if (m_timerDue && Clock::now() >= *m_timerDue) {
        m_timerDue.reset();
        m_post(SocketEvent(SocketEvent::Timer));
      }
      if (fds[1].fd < 0 || fds[1].revents == 0) continue;

      if (m_state == State::Connecting) {
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0) {
          CloseSocket();
          m_post(SocketEvent(SocketEvent::Connect, error));
        } else {
          Connected();
        }
        continue;
      }
      if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadRecords()) {
        Lost();
        continue;
      }
      if (fds[1].revents & POLLOUT) WriteOut();
    }
  }

  void StartConnect() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(m_host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
      m_post(SocketEvent(SocketEvent::Connect, EHOSTUNREACH));
      return;
    }
    sockaddr_in address;
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(m_port);
    if (!standin::hall::detail::AllowConnect(ntohl(address.sin_addr.s_addr))) {
      m_post(SocketEvent(SocketEvent::Connect, ENETUNREACH));
      return;
    }
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
      m_post(SocketEvent(SocketEvent::Connect, errno));
      return;
    }
    int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      Connected();
    } else if (errno == EINPROGRESS) {
      m_state = State::Connecting;
    } else {
      int error = errno;
      CloseSocket();
      m_post(SocketEvent(SocketEvent::Connect, error));
    }
  }

  void Connected() {
    m_state = State::Connected;
    m_connected.store(true);
    m_post(SocketEvent(SocketEvent::Connect, 0));
  }

  // Reads what is there, a round at a most, and posts every complete
  // record as soon as it is in. Never reads past what completes the record
  // begun, so m_in holds at most one whole record. False when the
  // connection ended or a frame is malformed (a body longer than a record
  // can carry): the connection is then given up.
  bool ReadRecords() {
    char buffer[16384];
    for (int round = 0; round < kReadsPerRound; ++round) {
      const size_t room = std::min(sizeof buffer, kMaxFrameSize - m_in.size());
      ssize_t n = recv(m_fd, buffer, room, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;  // closed by the peer, or failed
      m_in.append(buffer, static_cast<size_t>(n));
      standin::hall::detail::NoteReceiveBuffer(m_in.size());
      if (!TakeRecords()) return false;
    }
    return true;
  }

  // Posts the complete records at the front of m_in and removes them; false
  // for a malformed frame.
  bool TakeRecords() {
    const hall_records::FrameSplit split =
        hall_records::SplitRecordFrames(m_in, [this](const CMD_Command& command, std::string_view body) {
          SocketEvent event(SocketEvent::Read);
          event.command = command;
          event.body.assign(body);
          m_post(std::move(event));
        });
    m_in.erase(0, split.taken);
    return !split.malformed;
  }

  void WriteOut() {
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_out.empty()) {
      ssize_t n = send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
      if (n > 0) {
        m_out.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // full, or failing: the read side sees the end
    }
  }

  // The flag drops before the queue's lock is taken: a SendData that saw the
  // connection up has queued its record by the time the queue is cleared.
  void CloseSocket() {
    m_connected.store(false);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_state = State::Idle;
    m_in.clear();
    std::lock_guard<std::mutex> guard(m_lock);
    m_out.clear();
  }

  // The connection ended other than by the owner: closed, and reported as
  // closed by the server.
  void Lost() {
    CloseSocket();
    m_post(SocketEvent(SocketEvent::Close));
  }

  const std::string m_host;
  const uint16_t m_port;
  const Poster m_post;
  int m_wake = -1;
  std::thread m_thread;
  std::atomic<bool> m_connected{false};

  std::mutex m_lock;  // m_commands, m_timerArm, m_out
  std::deque<Cmd> m_commands;
  int m_timerArm = 0;
  std::string m_out;

  // Network thread only.
  int m_fd = -1;
  std::string m_in;  // received bytes not yet a whole record
  State m_state = State::Idle;
  std::optional<Clock::time_point> m_timerDue;
};

}  // namespace

struct CClientService::Impl {
  std::unique_ptr<hall::detail::EventSink> sink;
  std::string host;
  unsigned short requestedPort = 0;
  // Counts starts and stops; events of an older connection are dropped.
  uint64_t generation = 0;
  std::unique_ptr<Connection> connection;
};

CClientService::CClientService()
    : m_pClientSocket(nullptr),
      m_bReconnectOnFailure(false),
      m_bReconnectOnClose(false),
      m_bLogined(false),
      m_proxy(),
      m_impl(std::make_unique<Impl>()) {
  m_impl->sink = hall::detail::EventSink::ForCurrentThread();
}

CClientService::~CClientService() {
  // The connection's thread goes before the sink it posts to.
  m_impl->connection.reset();
  m_impl->sink.reset();
}

void CClientService::SetClassName(const char* name) { m_strClassName = name != nullptr ? name : ""; }

void CClientService::SetProxy(tagProxyInfo& proxy) { std::memcpy(&m_proxy, &proxy, sizeof m_proxy); }

bool CClientService::IsValid() { return true; }

void CClientService::Release() {}

void* CClientService::QueryInterface(const char* interfaceName) {
  if (interfaceName == nullptr) return nullptr;
  if (std::strcmp(interfaceName, "IClientSocketSink") == 0) return static_cast<IClientSocketSink*>(this);
  if (std::strcmp(interfaceName, "CmmTimerListener") == 0) return static_cast<CmmTimerListener*>(this);
  return nullptr;
}

bool CClientService::OnSocketConnect(int nErrorCode) {
  return nErrorCode == 0 ? OnConnectSucced() : OnConnectFailed();
}

bool CClientService::OnSocketRead(CMD_Command command, void* pData, WORD wDataSize) {
  return OnNetMessage(command, pData, wDataSize);
}

bool CClientService::OnSocketClose(bool bCloseByServer) {
  m_bLogined = false;
  if (bCloseByServer && m_bReconnectOnClose) StartReconnectTimer();
  return true;
}

bool CClientService::StartService(std::string host, unsigned short port) {
  StopService();
  if (host.empty()) return false;
  m_impl->host = host;
  m_impl->requestedPort = port;
  const uint16_t actual = standin::hall::detail::RequestPort(port);
  Impl* impl = m_impl.get();
  const uint64_t generation = impl->generation;
  auto deliver = [this, impl, generation](const SocketEvent& event) {
    if (impl->generation != generation) return;
    switch (event.kind) {
      case SocketEvent::Connect:
        OnSocketConnect(event.error);
        break;
      case SocketEvent::Read:
        OnSocketRead(event.command, const_cast<char*>(event.body.data()),
                     static_cast<WORD>(event.body.size()));
        break;
      case SocketEvent::Close:
        OnSocketClose(true);
        break;
      case SocketEvent::Timer:
        OnTimerEx(1);
        break;
    }
  };
  impl->connection = std::make_unique<Connection>(host, actual, [impl, deliver](SocketEvent event) {
    impl->sink->Post([deliver, event = std::move(event)] { deliver(event); });
  });
  m_pClientSocket = impl->connection.get();
  return ConnectToServer();
}

bool CClientService::StopService() {
  ++m_impl->generation;
  m_impl->connection.reset();
  m_impl->sink->Clear();
  m_pClientSocket = nullptr;
  m_bLogined = false;
  return true;
}

bool CClientService::RestartService() {
  if (m_impl->host.empty()) return false;
  std::string host = m_impl->host;
  return StartService(host, m_impl->requestedPort);
}

bool CClientService::OnConnectSucced() { return true; }

bool CClientService::OnConnectFailed() {
  if (m_bReconnectOnFailure) StartReconnectTimer();
  return true;
}

bool CClientService::OnNetMessage(CMD_Command, void*, unsigned short) { return false; }

bool CClientService::ConnectToServer() {
  if (!m_impl->connection) return false;
  m_impl->connection->Connect();
  return true;
}

void CClientService::StartReconnectTimer(int nElapse) {
  if (m_impl->connection) m_impl->connection->ArmTimer(nElapse);
}

void CClientService::StartReconnectTimer() {
  StartReconnectTimer(standin::hall::detail::ReconnectElapse(kReconnectElapse));
}

void CClientService::StopReconnectTimer() {
  if (m_impl->connection) m_impl->connection->DisarmTimer();
}

void CClientService::OnTimerEx(UINT) { ConnectToServer(); }

#pragma once
// A media server for tests, written from the UDP protocol's description
// alone (its own parsing and building of datagrams, nothing of the client's
// code). It answers a login (accepting, refusing or keeping silent), the NAT
// address query (with the address it saw the query come from) and the
// receive requests, asks a user for the media others want, forwards
// connect requests and relays media. It records every datagram it got and
// checks each against the protocol's sizes and values; a test fails when
// Violations() is not empty.
//
// The server's thread reads its socket; every other method may be called
// from any thread. Users are known from their accepted login until their
// logout or a restart.


#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace hall::testing {

class MediaServer {
 public:
  enum class LoginAnswer { Accept, Refuse, Silent };

  struct Address {
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // host order
    bool operator==(const Address&) const = default;
    auto operator<=>(const Address&) const = default;
    std::string Text() const;
  };

  struct Datagram {
    Address from;
    std::string bytes;
    uint8_t type() const { return bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]); }
  };

  // Binds 127.0.0.1 on a free port.
  MediaServer();
  // Serves on a socket made elsewhere (inside a network namespace); takes it.
  explicit MediaServer(int boundSocket);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  uint16_t port() const { return m_port; }

  void SetLoginAnswer(LoginAnswer answer);
  // Relay media only to users that asked for it (the default), or never.
  void SetRelay(bool on);
  // Answer NAT address queries (the default), or leave them unanswered.
  void SetNatAnswer(bool on);

  // Stops serving (the port stays held, datagrams to it are dropped unread
  // and unrecorded) and forgets every user; Restart serves again.
  void Stop();
  void Restart();
  // Datagrams that came while stopped.
  size_t Ignored() const;

  // Every datagram received so far, in arrival order.
  std::vector<Datagram> Received() const;
  size_t Count(uint8_t type) const;
  // Waits until at least n datagrams of the type came.
  bool WaitForCount(uint8_t type, size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // Waits until pred holds over what was received.
  bool WaitUntil(const std::function<bool(const std::vector<Datagram>&)>& pred,
                 std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

  // Whether every datagram that came has been handled, and what it caused
  // sent: none waits at the server's socket and none is being handled.
  bool Settled() const;

  // The address a user's accepted login came from.
  std::optional<Address> UserAddress(uint32_t user) const;
  bool IsLoggedIn(uint32_t user) const;
  // A message of the server to a user that logged in; false when unknown.
  bool SendToUser(uint32_t user, const std::string& bytes);
  void SendTo(const Address& to, const std::string& bytes);

  // What broke the protocol, one line each; empty when all was well.
  std::vector<std::string> Violations() const;

 private:
  struct User {
    Address address;
    uint32_t room = 0, desk = 0;
  };
  // (source user, media) -> users that asked for it.
  using Subscriptions = std::map<std::pair<uint32_t, uint8_t>, std::set<uint32_t>>;

  void Begin(int fd);
  void Run();
  void Handle(const Datagram& d);
  void OnLogin(const Datagram& d);
  void OnRecvReq(const Datagram& d);
  void OnSendRep(const Datagram& d);
  void OnConRelay(const Datagram& d);
  void OnKeepAlive(const Datagram& d);
  void OnMediaRelay(const Datagram& d);
  void OnNatQuery(const Datagram& d);
  // The head of a client message (type, room, desk, user) and its sender's
  // consistency with the login; false (and a violation) when it is wrong.
  bool CheckHead(const Datagram& d, size_t size, uint32_t* user);
  void CheckMediaPayload(const Datagram& d, uint8_t media, const std::string& payload);
  void Violation(const Datagram& d, const std::string& what);
  void SendLocked(const Address& to, const std::string& bytes);

  int m_fd = -1;
  int m_wake = -1;
  uint16_t m_port = 0;
  std::thread m_thread;

  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  bool m_quit = false;
  bool m_serving = true;
  size_t m_ignored = 0;
  bool m_relay = true;
  bool m_natAnswer = true;
  LoginAnswer m_answer = LoginAnswer::Accept;
  std::vector<Datagram> m_received;
  std::vector<std::string> m_violations;
  std::map<uint32_t, User> m_users;
  Subscriptions m_subscriptions;
};

}  // namespace hall::testing

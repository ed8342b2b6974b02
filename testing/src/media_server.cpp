/*
 * Stands in for the media server: a loopback UDP socket served by one background thread, which
 * takes each datagram under m_lock, records it, checks it against the client protocol, answers
 * logins, receive requests and NAT queries, and forwards connect and media relays. Tests steer it
 * through the setters and Stop/Restart, and read back what arrived through Received, Count, the
 * waits, UserAddress and Violations. Logged-in users map to their login address, room and desk.
 * Subscriptions map a source user and a media kind to the set of users that asked for it. Each
 * handled datagram wakes m_changed, so the waits re-check their predicates.
 */
#include "testing/media_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "testing/loopback_udp.h"
#include "testing/le_bytes.h"

namespace hall::testing {

namespace {

// The protocol as the server sees it.
constexpr size_t kMaxDatagram = 1450;
// Codes below 16 are what clients send and what Handle dispatches; 16 and above are the server's
// replies and requests.
enum : uint8_t {
  kLogin = 0,
  kRecvReq = 1,
  kSendRep = 2,
  kConRelay = 3,
  kKeepAlive = 4,
  kMediaRelay = 5,
  kNatQuery = 6,
  kLoginRep = 16,
  kRecvRep = 17,
  kSendReq = 18,
  kNatAddr = 22,
};
// Each size counts the 13-byte head of type, room, desk and user. A login adds one flag byte (14),
// a receive request adds remote user, media and flag (19), a send reply adds three bytes (16), and
// a keep-alive adds nothing (13). A media relay needs at least the head, a media byte and one
// payload byte (15).
constexpr size_t kLoginSize = 14, kRecvReqSize = 19, kSendRepSize = 16, kConRelaySize = 40, kKeepAliveSize = 13,
                 kNatQuerySize = 2, kMediaRelayMin = 15;
// A connect relay's 40 bytes leave 21 after the head, the target user and this length field (13 +
// 4 + 2 = 19), so the length must equal that remainder.
constexpr uint16_t kWrappedLength = 21;
constexpr uint8_t kAudio = 1, kVideo = 2;
// An audio packet may carry at most 999 bytes after its kind byte, and every video fragment but
// the last carries exactly 1400.
constexpr size_t kMaxAudioPacket = 999, kMaxFragment = 1400;

std::string Bytes(const uint8_t* data, size_t n) { return std::string(reinterpret_cast<const char*>(data), n); }

bool IsFlag(uint8_t v) { return v == 0 || v == 1; }
bool IsMedia(uint8_t v) { return v == kAudio || v == kVideo; }

// Type, room, desk and user: the 13 bytes every reply of the server opens with.
LeBytes ReplyHead(uint8_t type, uint32_t room, uint32_t desk, uint32_t user) {
  LeBytes b;
  b.u8(type).u32(room).u32(desk).u32(user);
  return b;
}

}  // namespace

// ip is kept in network order, as recvfrom gives it, and port in host order, so only the address
// needs converting for text.
std::string MediaServer::Address::Text() const {
  in_addr a{};
  a.s_addr = ip;
  return std::string(inet_ntoa(a)) + ":" + std::to_string(port);
}

MediaServer::MediaServer() { Begin(LoopbackUdpSocket("media server")); }

MediaServer::MediaServer(int boundSocket) { Begin(boundSocket); }

// Both constructors end here; the thread starts last, so it sees m_fd and m_wake already set.
void MediaServer::Begin(int fd) {
  m_fd = fd;
  m_port = LocalPort(fd);
  m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_thread = std::thread([this] { Run(); });
}

// m_quit is set under the lock that Run checks it under, and the eventfd write wakes Run's poll.
// The sockets close only after the join, so the thread never polls a closed descriptor.
MediaServer::~MediaServer() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_quit = true;
  }
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
  m_thread.join();
  close(m_fd);
  close(m_wake);
}

void MediaServer::SetLoginAnswer(LoginAnswer answer) {
  std::lock_guard<std::mutex> g(m_lock);
  m_answer = answer;
}

void MediaServer::SetRelay(bool on) {
  std::lock_guard<std::mutex> g(m_lock);
  m_relay = on;
}

void MediaServer::SetNatAnswer(bool on) {
  std::lock_guard<std::mutex> g(m_lock);
  m_natAnswer = on;
}

// Forgets every login and subscription. Until Restart, datagrams are only counted in m_ignored,
// never recorded or answered. Restart does not bring the users back, so clients must log in again.
void MediaServer::Stop() {
  std::lock_guard<std::mutex> g(m_lock);
  m_serving = false;
  m_users.clear();
  m_subscriptions.clear();
}

size_t MediaServer::Ignored() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_ignored;
}

void MediaServer::Restart() {
  std::lock_guard<std::mutex> g(m_lock);
  m_serving = true;
}

// ---- Records ---------------------------------------------------------------------

std::vector<MediaServer::Datagram> MediaServer::Received() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_received;
}

size_t MediaServer::Count(uint8_t type) const {
  std::lock_guard<std::mutex> g(m_lock);
  size_t n = 0;
  for (const auto& d : m_received) n += d.type() == type ? 1 : 0;
  return n;
}

// Counts cover every datagram recorded since construction, including those from before the call;
// m_received is not cleared, not even by Stop.
bool MediaServer::WaitForCount(uint8_t type, size_t n, std::chrono::milliseconds bound) const {
  return WaitUntil(
      [&](const std::vector<Datagram>& all) {
        size_t count = 0;
        for (const auto& d : all) count += d.type() == type ? 1 : 0;
        return count >= n;
      },
      bound);
}

bool MediaServer::WaitUntil(const std::function<bool(const std::vector<Datagram>&)>& pred,
                            std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> g(m_lock);
  // The predicate runs under m_lock, once at the start and again after each datagram Run handles.
  // The result is the predicate's last value when bound runs out.
  return m_changed.wait_for(g, bound, [&] { return pred(m_received); });
}

std::optional<MediaServer::Address> MediaServer::UserAddress(uint32_t user) const {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_users.find(user);
  if (it == m_users.end()) return std::nullopt;
  return it->second.address;
}

bool MediaServer::IsLoggedIn(uint32_t user) const { return UserAddress(user).has_value(); }

// Run takes and handles a datagram within one hold of m_lock, so a zero-timeout poll that finds
// nothing waiting means everything that arrived has been answered.
bool MediaServer::Settled() const {
  std::lock_guard<std::mutex> g(m_lock);
  pollfd waiting{m_fd, POLLIN, 0};
  return poll(&waiting, 1, 0) == 0;
}

std::vector<std::string> MediaServer::Violations() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_violations;
}

// ---- Sending -----------------------------------------------------------------------

void MediaServer::SendLocked(const Address& to, const std::string& bytes) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = to.ip;
  // Address::port is in host order and goes back to network order here, while ip is already in
  // network order. A failing sendto is ignored.
  address.sin_port = htons(to.port);
  sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

void MediaServer::SendTo(const Address& to, const std::string& bytes) {
  std::lock_guard<std::mutex> g(m_lock);
  SendLocked(to, bytes);
}

bool MediaServer::SendToUser(uint32_t user, const std::string& bytes) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_users.find(user);
  // Returns false and sends nothing when the user is not logged in.
  if (it == m_users.end()) return false;
  SendLocked(it->second.address, bytes);
  return true;
}

// ---- The server's thread ---------------------------------------------------------------

void MediaServer::Run() {
  // Big enough for any UDP datagram, so an oversized one arrives whole and Handle can flag it.
  uint8_t buffer[65536];
  for (;;) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    // A failing poll other than an interrupt ends the thread. An interrupt, or a wake from the
    // eventfd, falls through to the quit check.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (m_quit) return;
    }
    // The eventfd is not drained; only the destructor writes it, and by then m_quit ends the loop.
    if (!(fds[0].revents & POLLIN)) continue;
    // Taken and handled under the lock, so that Settled sees either the
    // datagram waiting or everything it caused done.
    std::lock_guard<std::mutex> g(m_lock);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t got = recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (got < 0) continue;
    Datagram d{{from.sin_addr.s_addr, ntohs(from.sin_port)}, Bytes(buffer, static_cast<size_t>(got))};
    // While stopped, a datagram is still read off the socket, so Settled can turn true and nothing
    // stale is handled after Restart.
    if (!m_serving) {
      ++m_ignored;
      continue;
    }
    m_received.push_back(d);
    Handle(d);
    // Notified only after Handle, so a waiter sees the datagram together with every reply it
    // caused.
    m_changed.notify_all();
  }
}

void MediaServer::Violation(const Datagram& d, const std::string& what) {
  m_violations.push_back(what + " (" + std::to_string(d.bytes.size()) + " bytes of type " +
                         std::to_string(d.type()) + " from " + d.from.Text() + ")");
}

void MediaServer::Handle(const Datagram& d) {
  if (d.bytes.empty()) return Violation(d, "empty datagram");
  // The size check comes before dispatch, so no handler ever sees more than 1450 bytes.
  if (d.bytes.size() > kMaxDatagram) return Violation(d, "longer than 1450 bytes");
  switch (d.type()) {
    case kLogin:
      return OnLogin(d);
    case kRecvReq:
      return OnRecvReq(d);
    case kSendRep:
      return OnSendRep(d);
    case kConRelay:
      return OnConRelay(d);
    case kKeepAlive:
      return OnKeepAlive(d);
    case kMediaRelay:
      return OnMediaRelay(d);
    case kNatQuery:
      return OnNatQuery(d);
  }
  Violation(d, "not a message of a client");
}

bool MediaServer::CheckHead(const Datagram& d, size_t size, uint32_t* user) {
  *user = 0;
  // A size of 0 asks only for the media relay minimum; any other size must match exactly, and
  // *user stays 0 when it does not.
  if (size ? d.bytes.size() != size : d.bytes.size() < kMediaRelayMin) {
    Violation(d, size ? "wrong size, " + std::to_string(size) + " expected" : "too short");
    return false;
  }
  LeReader r(d.bytes);
  uint8_t type = 0;
  uint32_t room = 0, desk = 0;
  r.u8(type);
  r.u32(room);
  r.u32(desk);
  r.u32(*user);
  auto it = m_users.find(*user);
  // A user that is not logged in passes, since there is no login to compare against. A logged-in
  // user must match its login's room and desk and send from its login address.
  if (it == m_users.end()) return true;
  if (it->second.room != room || it->second.desk != desk) {
    Violation(d, "room or desk differ from the login's");
    return false;
  }
  if (!(it->second.address == d.from)) {
    Violation(d, "user " + std::to_string(*user) + " speaks from another address than its login's");
    return false;
  }
  return true;
}

// A logout (flag 0) always succeeds: it drops the user and its subscriptions to others, and
// answers 0 even for a user never logged in. A login follows m_answer: Silent sends and records
// nothing, Refuse answers 1, and Accept records the sender's address, room and desk, replacing any
// earlier login of that user, then answers 0.
void MediaServer::OnLogin(const Datagram& d) {
  if (d.bytes.size() != kLoginSize) return Violation(d, "login of the wrong size");
  LeReader r(d.bytes);
  uint8_t type = 0, login = 0;
  uint32_t room = 0, desk = 0, user = 0;
  r.u8(type);
  r.u32(room);
  r.u32(desk);
  r.u32(user);
  r.u8(login);
  if (!IsFlag(login)) return Violation(d, "login byte neither 0 nor 1");
  auto reply = [&](uint8_t result) {
    // The reply is the 13-byte head, the echoed flag and the result, 15 bytes in all.
    SendLocked(d.from, ReplyHead(kLoginRep, room, desk, user).u8(login).u8(result));
  };
  if (login == 0) {
    m_users.erase(user);
    // Only the user's entries as a subscriber go; keys naming it as the source stay, with their
    // other subscribers.
    for (auto& [key, subscribers] : m_subscriptions) subscribers.erase(user);
    return reply(0);
  }
  switch (m_answer) {
    case LoginAnswer::Silent:
      return;
    case LoginAnswer::Refuse:
      return reply(1);
    case LoginAnswer::Accept:
      m_users[user] = User{d.from, room, desk};
      return reply(0);
  }
}

void MediaServer::OnRecvReq(const Datagram& d) {
  uint32_t user = 0;
  if (!CheckHead(d, kRecvReqSize, &user)) return;
  LeReader r(d.bytes);
  std::string head;
  uint32_t remote = 0;
  uint8_t media = 0, recv = 0;
  r.raw(13, head);
  r.u32(remote);
  r.u8(media);
  r.u8(recv);
  if (!IsMedia(media) || !IsFlag(recv)) return Violation(d, "receive request with a wrong media or flag");
  if (remote == user) return Violation(d, "a user asks for its own media");
  auto me = m_users.find(user);
  // An unknown user that passed CheckHead is neither subscribed nor answered.
  if (me == m_users.end()) return;
  // operator[] creates an empty set for a first request, so an unsubscribe from a user that never
  // subscribed still leaves a key.
  auto& subscribers = m_subscriptions[{remote, media}];
  if (recv) {
    subscribers.insert(user);
  } else {
    subscribers.erase(user);
  }
  // The requester gets its request echoed with its login's room and desk and a trailing 0, 20
  // bytes in all.
  SendLocked(d.from, ReplyHead(kRecvRep, me->second.room, me->second.desk, user)
                         .u32(remote)
                         .u8(media)
                         .u8(recv)
                         .u8(0));
  // The source, if logged in, learns whether anyone still wants its media. With two subscribers,
  // one unsubscribe still tells it 1; the last unsubscribe tells it 0.
  auto source = m_users.find(remote);
  if (source == m_users.end()) return;
  SendLocked(source->second.address,
             ReplyHead(kSendReq, source->second.room, source->second.desk, remote)
                 .u8(media)
                 .u8(subscribers.empty() ? 0 : 1));
}

// Send replies are only validated (media 1 or 2, flag 0 or 1, a zero last byte); nothing is stored
// or answered.
void MediaServer::OnSendRep(const Datagram& d) {
  uint32_t user = 0;
  if (!CheckHead(d, kSendRepSize, &user)) return;
  const auto media = static_cast<uint8_t>(d.bytes[13]);
  const auto send = static_cast<uint8_t>(d.bytes[14]);
  if (!IsMedia(media) || !IsFlag(send) || d.bytes[15] != 0) Violation(d, "send reply with wrong values");
}

// Passes the datagram on unchanged to the target when the target is logged in, whether or not
// m_relay is on. For an unknown target it is dropped without a violation.
void MediaServer::OnConRelay(const Datagram& d) {
  uint32_t user = 0;
  if (!CheckHead(d, kConRelaySize, &user)) return;
  LeReader r(d.bytes);
  std::string head;
  uint32_t to = 0, sender = 0, receiver = 0;
  uint16_t length = 0;
  uint8_t inner = 0;
  r.raw(13, head);
  r.u32(to);
  r.u16(length);
  r.u8(inner);
  r.u32(sender);
  r.u32(receiver);
  if (length != kWrappedLength) return Violation(d, "connect relay whose wrapped length is not 21");
  if (inner != '0' && inner != '1') return Violation(d, "connect relay wraps neither a request nor a reply");
  // The wrapped message must name the same two users as the outer one: the sender as the speaker
  // and the receiver as the target.
  if (sender != user || receiver != to) return Violation(d, "connect relay whose wrapped users differ");
  if (to == user) return Violation(d, "connect relay to the sending user itself");
  auto target = m_users.find(to);
  if (target != m_users.end()) SendLocked(target->second.address, d.bytes);
}

void MediaServer::OnKeepAlive(const Datagram& d) {
  uint32_t user = 0;
  // A keep-alive only runs the head checks; any violations are recorded and nothing is answered.
  CheckHead(d, kKeepAliveSize, &user);
}

// The payload is checked even when relaying is off. Forwarding needs m_relay and a logged-in
// sender, and sends the datagram unchanged to every logged-in subscriber of that sender's media.
void MediaServer::OnMediaRelay(const Datagram& d) {
  uint32_t user = 0;
  if (!CheckHead(d, 0, &user)) return;
  const auto media = static_cast<uint8_t>(d.bytes[13]);
  if (!IsMedia(media)) return Violation(d, "media relay of no known media");
  // The 15-byte minimum leaves at least one payload byte, which CheckMediaPayload reads as the
  // kind.
  CheckMediaPayload(d, media, d.bytes.substr(14));
  if (!m_relay || !m_users.count(user)) return;
  auto it = m_subscriptions.find({user, media});
  if (it == m_subscriptions.end()) return;
  for (uint32_t subscriber : it->second) {
    auto target = m_users.find(subscriber);
    if (target != m_users.end()) SendLocked(target->second.address, d.bytes);
  }
}

// An audio payload is 'T' followed by 1 to 999 packet bytes. A video payload is 'U', a frame
// number, a count and an index (5 bytes), then data. With count 3, the index must be 0 to 2;
// indexes 0 and 1 must carry exactly 1400 bytes, while index 2 may carry up to 1400.
void MediaServer::CheckMediaPayload(const Datagram& d, uint8_t media, const std::string& payload) {
  const auto kind = static_cast<uint8_t>(payload[0]);
  if (media == kAudio) {
    if (kind != 'T') return Violation(d, "audio relay that carries no audio packet");
    if (payload.size() < 2 || payload.size() - 1 > kMaxAudioPacket) Violation(d, "audio packet of a wrong size");
    return;
  }
  if (kind != 'U') return Violation(d, "video relay that carries no video fragment");
  LeReader r(payload);
  uint8_t type = 0, count = 0, index = 0;
  uint16_t frame = 0;
  r.u8(type);
  if (!r.u16(frame) || !r.u8(count) || !r.u8(index) || r.done()) return Violation(d, "video fragment too short");
  const size_t data = payload.size() - 5;
  if (count == 0 || index >= count) return Violation(d, "video fragment index outside its count");
  if (data > kMaxFragment) return Violation(d, "video fragment over 1400 bytes");
  if (index + 1 < count && data != kMaxFragment) Violation(d, "video fragment before the last not 1400 bytes");
}

void MediaServer::OnNatQuery(const Datagram& d) {
  if (d.bytes.size() != kNatQuerySize || d.bytes[1] != 0) return Violation(d, "NAT query of a wrong form");
  if (!m_natAnswer) return;
  LeBytes reply;
  // The answer holds the sender's IPv4 address in the network order the socket gave it, then its
  // port, 7 bytes in all.
  reply.u8(kNatAddr).raw(Bytes(reinterpret_cast<const uint8_t*>(&d.from.ip), 4)).u16(d.from.port);
  SendLocked(d.from, reply);
}

}  // namespace hall::testing

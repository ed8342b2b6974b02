/*
 * Serves in-memory bodies over HTTP/1.1 on a loopback port, with a thread per connection, so tests
 * can script how a download behaves. `Serve` and `SetBehaviour` fill per-path maps that `Respond`
 * reads under `lock_`. `Handle` parses each request head, records it and answers. Keep-alive
 * continues until the client closes or a behaviour ends the connection. Per-path behaviours can
 * redirect, force a status, override ranges or `Content-Length`, use chunked encoding, cut the
 * body short or stall mid-body until released. `Stop` shuts every socket and joins all threads.
 */
#include "testing/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace hall::testing {

namespace {

// Loops over partial sends; any error or zero-byte send returns false. `MSG_NOSIGNAL` avoids
// SIGPIPE on a closed peer.
bool SendAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  // Trailing `\r` is also stripped; an all-blank string gives an empty result.
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Unlisted codes get the generic reason "Status".
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// The validator header of a body: a strong ETag or a Last-Modified date, both
// from a hash of the bytes, so that other bytes get another one.
std::string ValidatorFor(const std::string& body, HttpServer::Validator kind) {
  // 64-bit FNV-1a, so the same bytes always give the same validator.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : body) hash = (hash ^ c) * 1099511628211ull;
  char text[64];
  switch (kind) {
    case HttpServer::Validator::ETag:
      std::snprintf(text, sizeof text, "ETag: \"%016llx\"", static_cast<unsigned long long>(hash));
      return text;
    case HttpServer::Validator::LastModified: {
      // The date falls between 1000000000 and 1499999999 seconds after the epoch, chosen by the
      // hash.
      const time_t when = 1000000000 + static_cast<time_t>(hash % 500000000);
      tm parts;
      gmtime_r(&when, &parts);
      std::strftime(text, sizeof text, "Last-Modified: %a, %d %b %Y %H:%M:%S GMT", &parts);
      return text;
    }
    case HttpServer::Validator::None:
      break;
  }
  return std::string();
}

// Parses "bytes=N-" or "bytes=N-M"; false for anything else.
bool ParseRange(const std::string& value, int64_t& first, int64_t& last) {
  const std::string prefix = "bytes=";
  if (value.compare(0, prefix.size(), prefix) != 0) return false;
  std::string spec = value.substr(prefix.size());
  size_t dash = spec.find('-');
  // A leading dash (a suffix range such as "bytes=-5") is rejected.
  if (dash == std::string::npos || dash == 0) return false;
  try {
    first = std::stoll(spec.substr(0, dash));
    // A missing end gives `last = -1`, meaning to the end. For example, "bytes=100-" gives 100 and
    // -1, and "bytes=100-199" gives 100 and 199.
    last = dash + 1 < spec.size() ? std::stoll(spec.substr(dash + 1)) : -1;
  } catch (...) {
    return false;
  }
  return first >= 0;
}

}  // namespace

HttpServer::HttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; `getsockname` below reads back the chosen one.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::Serve(const std::string& path, std::string body) {
  std::lock_guard<std::mutex> g(lock_);
  // Replaces any body already served at `path`.
  bodies_[path] = std::move(body);
}

void HttpServer::Remove(const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  bodies_.erase(path);
}

void HttpServer::SetBehaviour(const std::string& path, Behaviour behaviour) {
  std::lock_guard<std::mutex> g(lock_);
  behaviours_[path] = behaviour;
}

std::string HttpServer::ValidatorLine(const std::string& path) const {
  std::lock_guard<std::mutex> g(lock_);
  auto body = bodies_.find(path);
  if (body == bodies_.end()) return std::string();
  auto b = behaviours_.find(path);
  // A path without a behaviour reports an ETag, the same validator kind `Respond` uses there; an
  // unserved path gives an empty string.
  return ValidatorFor(body->second, b == behaviours_.end() ? Validator::ETag : b->second.validator);
}

std::vector<HttpServer::Request> HttpServer::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

size_t HttpServer::RequestCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_.size();
}

bool HttpServer::WaitForRequests(size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> g(lock_);
  // Counts every request recorded so far, including ones still being answered or stalled.
  return changed_.wait_for(g, bound, [&] { return requests_.size() >= n; });
}

void HttpServer::ReleaseStalled() {
  std::lock_guard<std::mutex> g(lock_);
  // Wakes every stalled response. Nothing here clears the flag, so later stalls also return at
  // once.
  release_stalled_ = true;
  changed_.notify_all();
}

// Order matters. Shutting client sockets ends their blocking `recv`, stalled waits see
// `stopping_`, and shutting the listener makes `accept4` fail. The acceptor is joined before the
// workers are swapped out, so no worker can be added after the swap.
void HttpServer::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Only the first call does the work; the destructor calling it again is harmless.
    if (stopping_) return;
    stopping_ = true;
    for (int fd : client_fds_) ::shutdown(fd, SHUT_RDWR);
    changed_.notify_all();
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> g(lock_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void HttpServer::AcceptLoop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> g(lock_);
    // `stopping_` is checked under the lock, so a connection accepted during `Stop` is closed
    // instead of getting a worker.
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    client_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { Handle(fd); });
  }
}

void HttpServer::Handle(int fd) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    // Bytes left after one head are kept, so pipelined requests are parsed in turn. Request bodies
    // are not read.
    size_t end = buffer.find("\r\n\r\n");
    while (end == std::string::npos) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) goto done;
      buffer.append(chunk, static_cast<size_t>(n));
      end = buffer.find("\r\n\r\n");
    }
    {
      std::string head = buffer.substr(0, end);
      buffer.erase(0, end + 4);
      Request req;
      size_t line_end = head.find("\r\n");
      std::string line = head.substr(0, line_end);
      size_t sp1 = line.find(' ');
      size_t sp2 = line.find(' ', sp1 + 1);
      // A request line without two spaces ends the connection.
      if (sp1 == std::string::npos || sp2 == std::string::npos) break;
      req.method = line.substr(0, sp1);
      req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
      while (pos < head.size()) {
        size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        std::string h = head.substr(pos, next - pos);
        size_t colon = h.find(':');
        // Header names are trimmed and lowercased, so lookups use "range" and "if-range". A
        // repeated header keeps its last value.
        if (colon != std::string::npos) req.headers[Lower(Trim(h.substr(0, colon)))] = Trim(h.substr(colon + 1));
        pos = next + 2;
      }
      {
        std::lock_guard<std::mutex> g(lock_);
        // The request is recorded before answering, so `WaitForRequests` sees it even if the
        // response stalls.
        requests_.push_back(req);
        changed_.notify_all();
      }
      if (!Respond(fd, req)) break;
    }
  }
done:
  {
    std::lock_guard<std::mutex> g(lock_);
    client_fds_.erase(std::remove(client_fds_.begin(), client_fds_.end(), fd), client_fds_.end());
  }
  ::close(fd);
}

// Precedence is redirect, then forced status, then range handling, then the plain body. A false
// return makes `Handle` close the connection.
bool HttpServer::Respond(int fd, const Request& req) {
  std::string body;
  bool found;
  Behaviour b;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = bodies_.find(req.target);
    found = it != bodies_.end();
    if (found) body = it->second;
    auto bit = behaviours_.find(req.target);
    if (bit != behaviours_.end()) b = bit->second;
  }
  int status = found ? 200 : 404;
  if (!found) body = "not found";
  const std::string validator = found ? ValidatorFor(body, b.validator) : std::string();
  std::string extra;
  if (!validator.empty()) extra += validator + "\r\n";
  int64_t first = 0, last = -1;
  auto range = req.headers.find("range");
  // A range asked for "if the entity is still this one" is ignored when it
  // is not.
  auto if_range = req.headers.find("if-range");
  // Compares the If-Range value with the validator's value part. For example, from `ETag: "…"` it
  // takes the text after ": ". An absent If-Range always counts as the same entity.
  const bool same_entity =
      if_range == req.headers.end() ||
      (!validator.empty() && validator.substr(validator.find(':') + 2) == if_range->second);
  if (!b.redirect_to.empty()) {
    // A redirect uses `force_status` if set, else 302, and sends an empty body.
    status = b.force_status != 0 ? b.force_status : 302;
    extra += "Location: " + b.redirect_to + "\r\n";
    body.clear();
  } else if (b.force_status != 0) {
    status = b.force_status;
  } else if (found && range != req.headers.end() && !b.ignore_range && same_entity &&
             ParseRange(range->second, first, last)) {
    const int64_t size = static_cast<int64_t>(body.size());
    // `range_from` overrides the requested start and makes the range open-ended.
    if (b.range_from >= 0) {
      first = b.range_from;
      last = -1;
    }
    if (first >= size) {
      status = 416;
      extra += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
      body.clear();
    } else {
      // An open or over-long end is clamped. For example, a 10-byte body with "bytes=4-" gives
      // 206, `bytes 4-9/10`, and 6 bytes.
      if (last < 0 || last >= size) last = size - 1;
      status = 206;
      extra += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
               std::to_string(size) + "\r\n";
      body = body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    }
  }
  // HEAD gets the same status and headers as GET, but no body.
  const bool head_only = req.method == "HEAD";
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + extra;
  if (b.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else {
    // `length_header` replaces the computed length verbatim, whatever the body size.
    head += "Content-Length: " + (b.length_header.empty() ? std::to_string(body.size()) : b.length_header) + "\r\n";
  }
  head += "Content-Type: application/octet-stream\r\n\r\n";
  if (!SendAll(fd, head)) return false;
  if (head_only) return true;

  if (b.chunked) {
    // Chunks hold at most 1000 bytes with hex sizes. For example, a 2500-byte body goes out as
    // 3e8, 3e8, 1f4, then the zero chunk.
    const size_t piece = 1000;
    for (size_t off = 0; off < body.size(); off += piece) {
      size_t n = std::min(piece, body.size() - off);
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
      if (!SendAll(fd, size_line) || !SendAll(fd, body.data() + off, n) || !SendAll(fd, "\r\n")) return false;
    }
    return SendAll(fd, "0\r\n\r\n");
  }
  int64_t limit = static_cast<int64_t>(body.size());
  // Sends only the first `close_after` bytes although the headers announced the full length, then
  // closes.
  if (b.close_after >= 0 && b.close_after < limit) {
    SendAll(fd, body.data(), static_cast<size_t>(b.close_after));
    return false;  // the caller closes the connection
  }
  if (b.stall_after >= 0 && b.stall_after < limit) {
    SendAll(fd, body.data(), static_cast<size_t>(b.stall_after));
    std::unique_lock<std::mutex> g(lock_);
    // `wait` releases `lock_` while blocked. After a release or stop, the connection is closed
    // without the rest of the body.
    changed_.wait(g, [&] { return stopping_ || release_stalled_; });
    return false;
  }
  return SendAll(fd, body);
}

}  // namespace hall::testing

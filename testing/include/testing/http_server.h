#pragma once
// A small HTTP/1.1 server on loopback for tests: serves byte strings by path,
// honours "Range: bytes=N-" with 206 and Content-Range, gives every body a
// validator (a strong ETag by default, or a Last-Modified date, both derived
// from the bytes) and honours If-Range with it, and can be told to misbehave
// per path (ignore Range, answer a range from another offset, answer a forced
// status, close or stall after K body bytes, send chunked without a length,
// redirect). Every request is recorded with its headers.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hall::testing {

class HttpServer {
 public:
  enum class Validator { ETag, LastModified, None };

  struct Behaviour {
    bool ignore_range = false;    // answer 200 with the whole body even when asked for a range
    int64_t range_from = -1;      // answer a range from this offset, whatever was asked
    int force_status = 0;         // answer this status (with the body, if any) instead
    int64_t close_after = -1;     // announce the full length, close after this many body bytes
    int64_t stall_after = -1;     // send this many body bytes, then hold the connection open
    bool chunked = false;         // Transfer-Encoding: chunked, no Content-Length
    std::string redirect_to{};    // answer 302 (or force_status) with this Location and no body
    std::string length_header{};  // sent as the Content-Length instead of the body's length
    Validator validator = Validator::ETag;
  };

  struct Request {
    std::string method;
    std::string target;                         // as sent, e.g. "/pkg/a.exe"
    std::map<std::string, std::string> headers;  // names lower-cased
  };

  HttpServer();  // listens on 127.0.0.1, on a free port
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path (which should start with '/').
  std::string Url(const std::string& path) const;

  void Serve(const std::string& path, std::string body);
  void Remove(const std::string& path);
  void SetBehaviour(const std::string& path, Behaviour behaviour);
  // The header line ("ETag: ..." or "Last-Modified: ...") that the path's
  // body is served with now; empty without a validator or a body.
  std::string ValidatorLine(const std::string& path) const;

  std::vector<Request> Requests() const;
  size_t RequestCount() const;
  // Waits until at least n requests arrived; false at the bound.
  bool WaitForRequests(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // Releases every stalled response (its connection is then closed).
  void ReleaseStalled();

  // Stops listening and closes every connection; called by the destructor.
  void Stop();

 private:
  void AcceptLoop();
  void Handle(int fd);
  bool Respond(int fd, const Request& req);

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptor_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, Behaviour> behaviours_;
  std::vector<Request> requests_;
  std::vector<int> client_fds_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  bool release_stalled_ = false;
};

}  // namespace hall::testing

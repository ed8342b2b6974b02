/*
 * Tests the WinInet calls against local HTTP, HTTPS and FTP servers on loopback, going through the
 * usual chain of InternetOpenA, InternetConnectA, HttpOpenRequestA or an FTP call, then
 * HttpSendRequestA and InternetReadFile. Each fixture resets the library before and after a test
 * and then expects no live handles, so every handle a test makes must be gone by the end, usually
 * by closing its session, which takes the whole tree with it. HTTP tests cover header queries,
 * resuming through InternetSetFilePointer, redirects, refused and broken connections, time-outs
 * and closing a session from another thread during a read. TlsServer gives certificate
 * verification a self-signed https peer, and the FTP tests cover login, folders, REST and file
 * size.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wininet.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "standin/wininet.h"
#include "testing/ftp_server.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using hall::testing::FtpServer;
using hall::testing::HttpServer;
using hall::testing::TempDir;

namespace {

// Byte i is (i * 37 + 11) mod 256, so 0 gives 11, 1 gives 48 and 7 gives 14 (270 & 0xFF). Because
// 37 is odd, every 256-byte block holds each value once, so the pattern repeats only every 256
// bytes; the resume offsets used here (12345, 31000, 20000, 1000) are not multiples of 256, so a
// body shifted by a wrong offset cannot match.
std::string Payload(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return s;
}

// Reads until the end or a failure; returns what arrived.
std::string ReadAll(HINTERNET h, bool* ok = nullptr) {
  // A successful read of 0 bytes is the end. On a failed read the bytes gathered so far are
  // returned, so a test can compare a prefix, and GetLastError still holds the failing call's
  // error.
  std::string out;
  char buf[10240];
  for (;;) {
    DWORD got = 0;
    if (!InternetReadFile(h, buf, sizeof buf, &got)) {
      if (ok) *ok = false;
      return out;
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  if (ok) *ok = true;
  return out;
}

// Each test starts from standin::wininet::Reset and, after a second Reset, must leave LiveHandles
// at zero.
class WinInetTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::wininet::Reset(); }
  void TearDown() override {
    standin::wininet::Reset();
    EXPECT_EQ(standin::wininet::LiveHandles(), 0u);
  }
};

// Each HTTP test serves a 50000-byte payload at /pkg/game.exe.
class HttpTest : public WinInetTest {
 protected:
  void SetUp() override {
    WinInetTest::SetUp();
    body_ = Payload(50000);
    server_.Serve("/pkg/game.exe", body_);
  }

  // Session, connection and a sent GET request for path.
  HINTERNET Open(const std::string& path, BOOL* sent = nullptr, DWORD flags = INTERNET_FLAG_RELOAD) {
    // Each call overwrites session_ and connection_, so a test that calls Open again first closes
    // session_. When `sent` is given, a failed send is handed back instead of failing the test,
    // which the redirect error cases need.
    session_ = InternetOpenA("Http Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    EXPECT_NE(session_, nullptr);
    connection_ = InternetConnectA(session_, "127.0.0.1", server_.port(), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(connection_, nullptr);
    // The accept-type list ends with nullptr.
    const char* accept[] = {"*/*", nullptr};
    HINTERNET request = HttpOpenRequestA(connection_, "GET", path.c_str(), nullptr, nullptr, accept, flags, 0);
    EXPECT_NE(request, nullptr);
    BOOL ok = HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    if (sent) {
      *sent = ok;
    } else {
      EXPECT_TRUE(ok);
    }
    return request;
  }

  DWORD Status(HINTERNET request) {
    DWORD status = 0, len = sizeof status;
    // With HTTP_QUERY_FLAG_NUMBER the status is written as a DWORD, so len is the size of that
    // DWORD.
    EXPECT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr));
    return status;
  }

  HttpServer server_;
  std::string body_;
  HINTERNET session_ = nullptr;
  HINTERNET connection_ = nullptr;
};

TEST_F(HttpTest, FreshDownloadWithStatusLengthAndRequestHeaders) {
  HINTERNET request = Open("/pkg/game.exe");
  EXPECT_EQ(Status(request), 200u);
  char length[1024];
  DWORD len = sizeof length;
  ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, length, &len, nullptr));
  EXPECT_STREQ(length, "50000");
  // On success len counts the characters without the closing NUL: "50000" gives 5.
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(ReadAll(request), body_);
  // The validators a resume can be made conditional on.
  const std::string etag = server_.ValidatorLine("/pkg/game.exe").substr(6);
  len = sizeof length;
  ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_ETAG, length, &len, nullptr));
  EXPECT_EQ(std::string(length, len), etag);
  len = sizeof length;
  // The response carries an ETag but no Last-Modified, so this query is expected to fail with
  // ERROR_HTTP_HEADER_NOT_FOUND.
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_LAST_MODIFIED, length, &len, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));

  auto req = server_.Requests().at(0);
  EXPECT_EQ(req.headers["user-agent"], "Http Downloader");
  EXPECT_EQ(req.headers["accept"], "*/*");
  EXPECT_EQ(req.headers["pragma"], "no-cache");
  EXPECT_EQ(req.headers.count("range"), 0u);
  // Only the session is closed; the request and connection must go with it, or TearDown's handle
  // count fails.
  EXPECT_TRUE(InternetCloseHandle(session_));
}

TEST_F(HttpTest, QueryBufferTooSmallReportsTheSizeNeeded) {
  HINTERNET request = Open("/pkg/game.exe");
  char small[3];
  DWORD len = sizeof small;
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, small, &len, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // On ERROR_INSUFFICIENT_BUFFER len becomes the size needed including the NUL: 5 characters plus
  // 1 gives 6, one more than a successful query reports.
  EXPECT_EQ(len, 6u);
}

TEST_F(HttpTest, ResumeFromAPositionWithAndWithoutRangeSupport) {
  // In both cases the seek must cost one extra request carrying Range. When the server ignores
  // Range and sends the whole entity, reading must still begin at byte 12345.
  for (bool ignore_range : {false, true}) {
    SCOPED_TRACE(ignore_range ? "server ignores Range" : "server honours Range");
    server_.SetBehaviour("/pkg/game.exe", {.ignore_range = ignore_range});
    // Taken before Open because the server's count carries over from the previous iteration.
    const size_t before = server_.RequestCount();
    HINTERNET request = Open("/pkg/game.exe");
    EXPECT_EQ(InternetSetFilePointer(request, 12345, nullptr, FILE_BEGIN, 0), 12345u);
    EXPECT_EQ(ReadAll(request), body_.substr(12345));
    auto requests = server_.Requests();
    // The first GET plus the ranged GET the seek sends.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests.back().headers["range"], "bytes=12345-");
    InternetCloseHandle(session_);
  }
}

TEST_F(HttpTest, SeekToTheEndReadsNothingAndBeyondTheEndFails) {
  HINTERNET request = Open("/pkg/game.exe");
  // 50001 is past the 50000-byte entity, so the seek fails. Seeking to exactly the length succeeds
  // and leaves nothing to read.
  EXPECT_EQ(InternetSetFilePointer(request, 50001, nullptr, FILE_BEGIN, 0), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(InternetSetFilePointer(request, 50000, nullptr, FILE_BEGIN, 0), 50000u);
  // Preset to 99 so a 0 shows the call wrote it.
  DWORD got = 99;
  char buf[16];
  EXPECT_TRUE(InternetReadFile(request, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);
  // Seeking to the end sends no new request.
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(HttpTest, StatusCodesAndChunkedBodiesWithoutLength) {
  // Each of the three answers gets its own session, closed before the next Open overwrites
  // session_.
  HINTERNET missing = Open("/nothing");
  EXPECT_EQ(Status(missing), 404u);
  InternetCloseHandle(session_);

  server_.SetBehaviour("/pkg/game.exe", {.force_status = 500});
  HINTERNET failing = Open("/pkg/game.exe");
  EXPECT_EQ(Status(failing), 500u);
  InternetCloseHandle(session_);

  server_.SetBehaviour("/pkg/game.exe", {.chunked = true});
  HINTERNET chunked = Open("/pkg/game.exe");
  char length[64];
  DWORD len = sizeof length;
  // A chunked answer has no Content-Length, yet its body must still arrive whole.
  EXPECT_FALSE(HttpQueryInfoA(chunked, HTTP_QUERY_CONTENT_LENGTH, length, &len, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
  EXPECT_EQ(ReadAll(chunked), body_);
}

// The answer of a followed redirect is the last response's: its status, its
// length and its entity; a resume goes through the redirect again.
TEST_F(HttpTest, RedirectsAreFollowedToTheLastResponse) {
  // One path on the server, answered with `status` and a redirect to `to`.
  struct Hop {
    const char* from;
    int status;
    std::string to;
  };
  struct Case {
    const char* name;
    std::vector<Hop> hops;
    std::string path;
    DWORD flags;
    DWORD status;    // 0: the send fails with `error`
    DWORD error;
    int64_t resume;  // read from here on
  };
  // An absolute URL for the same file, so a redirect can give a whole address as well as a path.
  const std::string whole = server_.Url("/pkg/game.exe");
  // Five hops succeed and six fail, so the hop limit lies between them. A loop and a redirect to
  // ftp fail the send, and INTERNET_FLAG_NO_AUTO_REDIRECT hands back the 302 itself.
  const std::vector<Case> cases = {
      {"one 302", {{"/old/game.exe", 302, "/pkg/game.exe"}}, "/old/game.exe", INTERNET_FLAG_RELOAD, 200, 0, 0},
      {"301 then 302 to a whole address",
       {{"/a", 301, "/b"}, {"/b", 302, whole}}, "/a", INTERNET_FLAG_RELOAD, 200, 0, 0},
      {"a resume through the redirect",
       {{"/old/game.exe", 302, "/pkg/game.exe"}}, "/old/game.exe", INTERNET_FLAG_RELOAD, 200, 0, 31000},
      {"five hops are followed",
       {{"/1", 302, "/2"}, {"/2", 302, "/3"}, {"/3", 302, "/4"}, {"/4", 302, "/5"}, {"/5", 302, "/pkg/game.exe"}},
       "/1", INTERNET_FLAG_RELOAD, 200, 0, 0},
      {"a loop is an error", {{"/a", 302, "/b"}, {"/b", 302, "/a"}}, "/a", INTERNET_FLAG_RELOAD, 0,
       ERROR_HTTP_REDIRECT_FAILED, 0},
      {"six hops are too many",
       {{"/1", 302, "/2"}, {"/2", 302, "/3"}, {"/3", 302, "/4"}, {"/4", 302, "/5"}, {"/5", 302, "/6"},
        {"/6", 302, "/pkg/game.exe"}},
       "/1", INTERNET_FLAG_RELOAD, 0, ERROR_HTTP_REDIRECT_FAILED, 0},
      {"not to another scheme", {{"/old/game.exe", 302, "ftp://127.0.0.1:1/game.exe"}}, "/old/game.exe",
       INTERNET_FLAG_RELOAD, 0, ERROR_INTERNET_UNRECOGNIZED_SCHEME, 0},
      {"not followed when asked not to", {{"/old/game.exe", 302, "/pkg/game.exe"}}, "/old/game.exe",
       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_AUTO_REDIRECT, 302, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& hop : c.hops) {
      // Each hop path must exist on the server before its behaviour forces the status and redirect
      // target.
      server_.Serve(hop.from, "moved");
      server_.SetBehaviour(hop.from, {.force_status = hop.status, .redirect_to = hop.to});
    }
    BOOL sent = FALSE;
    HINTERNET request = Open(c.path, &sent, c.flags);
    if (c.status == 0) {
      EXPECT_FALSE(sent);
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      ASSERT_TRUE(sent);
      EXPECT_EQ(Status(request), c.status);
      if (c.status == 200) {
        char length[64];
        DWORD len = sizeof length;
        ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, length, &len, nullptr));
        EXPECT_STREQ(length, "50000");
        if (c.resume > 0) {
          ASSERT_EQ(InternetSetFilePointer(request, static_cast<LONG>(c.resume), nullptr, FILE_BEGIN, 0),
                    static_cast<DWORD>(c.resume));
        }
        // With resume 0, substr(0) is the whole body.
        EXPECT_EQ(ReadAll(request), body_.substr(static_cast<size_t>(c.resume)));
      }
    }
    InternetCloseHandle(session_);
    // Clears each hop so no redirect lingers into later cases that reuse paths such as /a and /1.
    for (const auto& hop : c.hops) server_.SetBehaviour(hop.from, {});
  }
}

TEST_F(HttpTest, RefusedConnectionFailsTheSend) {
  // Binding to port 0 lets the kernel pick a free port, read back with getsockname. The socket
  // never listens and is then closed, so a connection to that port is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t alen = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen);
  close(fd);  // nothing listens on this port now

  HINTERNET session = InternetOpenA("Http Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET connection = InternetConnectA(session, "127.0.0.1", ntohs(addr.sin_port), nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestA(connection, "GET", "/x", nullptr, nullptr, nullptr, 0, 0);
  // The refusal is expected at the send, where the connection is made, not at InternetConnectA.
  EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST_F(HttpTest, AServerClosingMidBodyEndsTheReadShortAndAResumeFinishes) {
  // The server drops the connection after 20000 bytes. The read must fail with exactly that
  // prefix, and a new session seeking to 20000 must supply the rest.
  server_.SetBehaviour("/pkg/game.exe", {.close_after = 20000});
  HINTERNET request = Open("/pkg/game.exe");
  bool ok = true;
  std::string first = ReadAll(request, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(first, body_.substr(0, 20000));
  InternetCloseHandle(session_);

  server_.SetBehaviour("/pkg/game.exe", {});
  HINTERNET again = Open("/pkg/game.exe");
  ASSERT_EQ(InternetSetFilePointer(again, static_cast<LONG>(first.size()), nullptr, FILE_BEGIN, 0), 20000u);
  EXPECT_EQ(first + ReadAll(again), body_);
}

TEST_F(HttpTest, ClosingTheSessionFromAnotherThreadAbortsAStalledRead) {
  // The server sends 1000 bytes and then goes silent, leaving the reader blocked.
  server_.SetBehaviour("/pkg/game.exe", {.stall_after = 1000});
  HINTERNET request = Open("/pkg/game.exe");
  std::atomic<bool> finished{false};
  bool ok = true;
  std::string got;
  DWORD error = 0;
  std::thread reader([&] {
    got = ReadAll(request, &ok);
    // Read on the reader thread, right after the call that failed.
    error = GetLastError();
    finished = true;
  });
  // The reader gets the first 1000 bytes, then blocks inside a read.
  ASSERT_TRUE(hall::testing::WaitUntil([&] { return standin::wininet::ReadsInProgress() == 1; }));
  EXPECT_TRUE(InternetCloseHandle(session_));
  EXPECT_TRUE(hall::testing::WaitUntil([&] { return finished.load(); }));
  reader.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
  // How much arrived depends on timing; whatever it is must be a prefix of the body.
  EXPECT_EQ(got, body_.substr(0, got.size()));
  // The whole tree went with the session.
  DWORD got_bytes;
  char buf[4];
  // After the session is closed, its request and connection handles are no longer valid.
  EXPECT_FALSE(InternetReadFile(request, buf, sizeof buf, &got_bytes));
  EXPECT_FALSE(InternetCloseHandle(connection_));
  // Releases the server's stalled response before teardown.
  server_.ReleaseStalled();
}

TEST_F(HttpTest, AServerThatStallsMidBodyTimesOut) {
  // With the shortened time-outs, a server that goes silent after 3000 bytes must fail the read
  // with ERROR_INTERNET_TIMEOUT, keeping the 3000 bytes that came.
  standin::wininet::SetTimeouts(1000, 1000);
  server_.SetBehaviour("/pkg/game.exe", {.stall_after = 3000});
  HINTERNET request = Open("/pkg/game.exe");
  bool ok = true;
  const std::string got = ReadAll(request, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
  EXPECT_EQ(got, body_.substr(0, 3000));
  server_.ReleaseStalled();
}

TEST_F(WinInetTest, AnFtpServerThatNeverGreetsTimesOut) {
  standin::wininet::SetTimeouts(1000, 1000);
  // The socket listens with a backlog of 4 but never accepts, so the connection completes and no
  // FTP greeting ever comes. InternetConnectA waits for that greeting and must give up with a
  // time-out.
  int fd = socket(AF_INET, SOCK_STREAM, 0);  // takes connections, never answers
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t alen = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen);
  HINTERNET session = InternetOpenA("Ftp Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  EXPECT_EQ(InternetConnectA(session, "127.0.0.1", ntohs(addr.sin_port), "user", "secret", INTERNET_SERVICE_FTP,
                             INTERNET_FLAG_PASSIVE, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
  InternetCloseHandle(session);
  close(fd);
}

TEST_F(WinInetTest, ClosingTheSessionFromAnotherThreadAbortsAnFtpLoginThatHangs) {
  // A server that takes the connection and never greets.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t alen = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen);

  HINTERNET session = InternetOpenA("Ftp Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  std::atomic<bool> finished{false};
  // A non-null starting value, so nullptr afterwards shows InternetConnectA itself returned null.
  HINTERNET connection = reinterpret_cast<HINTERNET>(1);
  DWORD error = 0;
  std::thread login([&] {
    connection = InternetConnectA(session, "127.0.0.1", ntohs(addr.sin_port), "user", "secret",
                                  INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    error = GetLastError();
    finished = true;
  });
  int peer = -1;
  // Polls with a zero select time-out and accepts once the library's connection is pending, so the
  // session is closed while the login waits for a greeting.
  ASSERT_TRUE(hall::testing::WaitUntil([&] {
    timeval none{0, 0};
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd, &ready);
    if (select(fd + 1, &ready, nullptr, nullptr, &none) > 0) peer = accept(fd, nullptr, nullptr);
    return peer >= 0;
  }));
  EXPECT_TRUE(InternetCloseHandle(session));
  // Well before the 30 s connection time-out.
  EXPECT_TRUE(hall::testing::WaitUntil([&] { return finished.load(); }));
  login.join();
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
  // The cancelled login leaves no handle behind, even before TearDown.
  EXPECT_EQ(standin::wininet::LiveHandles(), 0u);
  close(peer);
  close(fd);
}

// An https server on loopback with a certificate of its own (for 127.0.0.1,
// signed by itself), answering every request with one body.
class TlsServer {
 public:
  explicit TlsServer(std::string body) : body_(std::move(body)) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    // The version field counts from zero, so 2 is X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago to an hour ahead, so small clock differences do not matter.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both this certificate, as it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The IP subject-alternative name matches the address the client connects to, and CA:TRUE lets
    // the certificate act as its own trust anchor.
    for (auto [nid, value] : {std::pair<int, const char*>{NID_subject_alt_name, "IP:127.0.0.1"},
                              {NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    FILE* pem = std::fopen(dir_.File("server.pem").c_str(), "wb");
    PEM_write_X509(pem, cert);
    std::fclose(pem);

    // The SSL context keeps its own references to the certificate and key, so the local ones are
    // freed afterwards.
    ssl_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ssl_, cert);
    SSL_CTX_use_PrivateKey(ssl_, key);
    X509_free(cert);
    EVP_PKEY_free(key);

    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 gives a free port, read back into port_.
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 4);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once everything Serve uses is set up.
    thread_ = std::thread([this] { Serve(); });
  }
  ~TlsServer() {
    // Serve checks stop_ at least every 50 ms, so the join returns soon after the current client
    // is done. The listener and context are released only after the thread has ended.
    stop_ = true;
    thread_.join();
    close(listener_);
    SSL_CTX_free(ssl_);
  }
  INTERNET_PORT port() const { return port_; }
  // Host path of the server's certificate (PEM).
  std::string Certificate() const { return dir_.File("server.pem"); }
  int handshakes() const { return handshakes_; }

 private:
  // Handles one client at a time: handshake, read up to the blank line ending the headers, send
  // the whole body with Connection: close, then shut the TLS session down. A failed handshake,
  // such as a client rejecting the certificate, just frees and closes that client.
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms timeout keeps the loop checking stop_ while no client comes.
      if (poll(&p, 1, 50) != 1) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      SSL* ssl = SSL_new(ssl_);
      SSL_set_fd(ssl, client);
      if (SSL_accept(ssl) == 1) {
        // Counts only completed handshakes.
        ++handshakes_;
        std::string request;
        char buf[1024];
        // The request itself is ignored; only the end of its headers matters.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<size_t>(n));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body_;
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      close(client);
    }
  }

  TempDir dir_;
  std::string body_;
  SSL_CTX* ssl_ = nullptr;
  int listener_ = -1;
  INTERNET_PORT port_ = 0;
  std::atomic<bool> stop_{false};
  // Atomic because the server thread writes it while the test reads it.
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

TEST_F(WinInetTest, HttpsVerifiesTheServersCertificate) {
  const std::string body = Payload(20000);
  TlsServer server(body);
  // Each call uses a fresh session and closes it. "(not sent)" means the send failed, with its
  // error stored in *error.
  auto get = [&](DWORD* error) {
    HINTERNET session = InternetOpenA("Http Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(session, "127.0.0.1", server.port(), nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    const char* accept[] = {"*/*", nullptr};
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/pkg/game.exe", nullptr, nullptr, accept,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_SECURE, 0);
    std::string got = "(not sent)";
    *error = 0;
    if (HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
      got = ReadAll(request);
    } else {
      *error = GetLastError();
    }
    InternetCloseHandle(session);
    return got;
  };
  // Not trusted: the request fails, whatever the server would send. A
  // machine without a certificate bundle trusts nothing at all (the server
  // then writes to a client that has gone: no test may die of that).
  DWORD error = 0;
  // Neither setting includes the server's own certificate, so the send must fail with
  // ERROR_INTERNET_SEC_CERT_ERRORS.
  for (const char* trusted : {"", "/nonexistent/ca-certificates.crt"}) {
    SCOPED_TRACE(*trusted ? trusted : "the system's certificates");
    standin::wininet::TrustCertificates(trusted);
    EXPECT_EQ(get(&error), "(not sent)");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_SEC_CERT_ERRORS));
  }
  // Trusted: the body arrives.
  standin::wininet::TrustCertificates(server.Certificate());
  EXPECT_EQ(get(&error), body);
  EXPECT_EQ(error, 0u);
  // At least one handshake completed, so the body really came over TLS.
  EXPECT_GE(server.handshakes(), 1);
}

// Each FTP test puts a 30000-byte payload at pkg/game.exe under a temporary root.
class FtpTest : public WinInetTest {
 protected:
  void SetUp() override {
    WinInetTest::SetUp();
    body_ = Payload(30000);
    root_.Write("pkg/game.exe", body_);
  }

  HINTERNET Connect(const FtpServer& server, const char* password) {
    session_ = InternetOpenA("Ftp Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // The FTP login happens inside InternetConnectA, which returns nullptr if it fails. session_
    // is kept so the test can close it.
    return InternetConnectA(session_, "127.0.0.1", server.port(), server.user().c_str(), password,
                            INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
  }

  static std::string LastResponse() {
    char text[2048];
    DWORD err = 0, len = sizeof text;
    EXPECT_TRUE(InternetGetLastResponseInfoA(&err, text, &len));
    // The reply is taken with the length the call reports.
    return std::string(text, len);
  }

  TempDir root_;
  std::string body_;
  HINTERNET session_ = nullptr;
};

TEST_F(FtpTest, LoginFolderAndMissingFileFailures) {
  FtpServer server(root_.path(), FtpServer::Mode::Resumable);
  // A wrong password gives no connection. The session is closed before Connect overwrites
  // session_.
  EXPECT_EQ(Connect(server, "wrong"), nullptr);
  InternetCloseHandle(session_);

  HINTERNET c = Connect(server, server.password().c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(FtpSetCurrentDirectoryA(c, "nowhere"));
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "pkg"));
  EXPECT_EQ(FtpOpenFileA(c, "absent.exe", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
  // Opening a file that does not exist leaves the server's 550 reply as the last response.
  EXPECT_NE(LastResponse().find("550"), std::string::npos);
}

TEST_F(FtpTest, FreshAndResumedDownloadsOnAResumableServer) {
  FtpServer server(root_.path(), FtpServer::Mode::Resumable);
  HINTERNET c = Connect(server, server.password().c_str());
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "pkg"));

  // REST before the open sets where the next transfer starts; a resumable server answers 350.
  ASSERT_TRUE(FtpCommandA(c, FALSE, FTP_TRANSFER_TYPE_ASCII, "REST 0", 0, nullptr));
  EXPECT_NE(LastResponse().find("350"), std::string::npos);
  HINTERNET whole = FtpOpenFileA(c, "game.exe", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
  ASSERT_NE(whole, nullptr);
  // Preset to 7 so a 0 shows the high half was written; 30000 fits in the low DWORD.
  DWORD high = 7;
  EXPECT_EQ(FtpGetFileSize(whole, &high), 30000u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(ReadAll(whole), body_);
  InternetCloseHandle(whole);

  ASSERT_TRUE(FtpCommandA(c, FALSE, FTP_TRANSFER_TYPE_ASCII, "REST 1000", 0, nullptr));
  HINTERNET rest = FtpOpenFileA(c, "game.exe", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
  ASSERT_NE(rest, nullptr);
  // After REST 1000 the data starts at byte 1000, but the size reported is still the whole file's
  // 30000.
  EXPECT_EQ(FtpGetFileSize(rest, nullptr), 30000u);
  EXPECT_EQ(ReadAll(rest), body_.substr(1000));
}

// Commands act in the current folder, as on one control connection.
TEST_F(FtpTest, CommandsRunInTheCurrentFolder) {
  FtpServer server(root_.path(), FtpServer::Mode::Resumable);
  HINTERNET c = Connect(server, server.password().c_str());
  ASSERT_NE(c, nullptr);
  // game.exe lies under pkg, so MDTM fails in the root folder and succeeds after changing into
  // pkg.
  EXPECT_FALSE(FtpCommandA(c, FALSE, FTP_TRANSFER_TYPE_ASCII, "MDTM game.exe", 0, nullptr));
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "pkg"));
  ASSERT_TRUE(FtpCommandA(c, FALSE, FTP_TRANSFER_TYPE_ASCII, "MDTM game.exe", 0, nullptr));
  const std::string reply = LastResponse();
  EXPECT_EQ(reply.rfind("213 ", 0), 0u) << reply;
  EXPECT_EQ(reply.size(), 4u + 14u + 2u) << reply;  // "213 YYYYMMDDHHMMSS\r\n"
}

TEST_F(FtpTest, AServerThatCannotResumeRefusesRest) {
  // A NoResume server answers REST with 502 instead of 350; a plain open still delivers the whole
  // file.
  FtpServer server(root_.path(), FtpServer::Mode::NoResume);
  HINTERNET c = Connect(server, server.password().c_str());
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "pkg"));
  EXPECT_FALSE(FtpCommandA(c, FALSE, FTP_TRANSFER_TYPE_ASCII, "REST 0", 0, nullptr));
  std::string reply = LastResponse();
  EXPECT_EQ(reply.find("350"), std::string::npos);
  EXPECT_NE(reply.find("502"), std::string::npos);
  HINTERNET whole = FtpOpenFileA(c, "game.exe", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(ReadAll(whole), body_);
}

}  // namespace

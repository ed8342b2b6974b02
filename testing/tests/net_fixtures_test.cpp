// The loopback servers behave as the download tests expect. Checked with
// libcurl as an independent client.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/friend_server.h"
#include "testing/ftp_server.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"

using hall::testing::FriendServer;
using hall::testing::FtpServer;
using hall::testing::HttpServer;
using hall::testing::TempDir;

namespace {

// The result of one libcurl transfer. status stays 0 when no HTTP or FTP response code was read.
struct Fetch {
  long status = 0;
  std::string body;
  std::string headers;
  CURLcode rc = CURLE_OK;
};

// libcurl body and header callback. Returning fewer than size*n bytes would make libcurl abort the
// transfer.
size_t Append(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

Fetch Get(const std::string& url, const char* range = nullptr, const char* quote = nullptr,
          const char* header = nullptr) {
  Fetch f;
  CURL* c = curl_easy_init();
  curl_slist* h = header ? curl_slist_append(nullptr, header) : nullptr;
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &f.headers);
  // "*" bypasses any proxy from the environment, so loopback requests reach the test servers
  // directly.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  // "1000-" asks for byte 1000 to the end. Over FTP, libcurl resumes from that offset.
  if (range) curl_easy_setopt(c, CURLOPT_RANGE, range);
  curl_slist* q = nullptr;
  // QUOTE commands are sent to an FTP server before the transfer. A rejected one ends it with
  // CURLE_QUOTE_ERROR.
  if (quote) {
    q = curl_slist_append(nullptr, quote);
    curl_easy_setopt(c, CURLOPT_QUOTE, q);
  }
  f.rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
  curl_slist_free_all(q);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return f;
}

std::string Payload(size_t n) {
  std::string s(n, '\0');
  // A byte pattern that repeats only every 256 bytes: 131 is odd, so (i*131+7)&0xFF differs across
  // any 256 consecutive i. For example, i=0 gives 7 and i=1 gives 138.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

// Every body has a validator of its bytes; a range asked for with If-Range
// is served only while the validator is the same.
TEST(HttpServerTest, ValidatorsAndIfRange) {
  HttpServer server;
  const std::string body = Payload(5000);
  server.Serve("/a.bin", body);
  using V = HttpServer::Validator;
  for (V kind : {V::ETag, V::LastModified}) {
    SCOPED_TRACE(kind == V::ETag ? "ETag" : "Last-Modified");
    // Restores the 5000-byte body, since the previous round appended "x".
    server.Serve("/a.bin", body);
    server.SetBehaviour("/a.bin", {.validator = kind});
    const std::string line = server.ValidatorLine("/a.bin");
    ASSERT_EQ(line.rfind(kind == V::ETag ? "ETag: \"" : "Last-Modified: ", 0), 0u) << line;
    const Fetch whole = Get(server.Url("/a.bin"));
    EXPECT_NE(whole.headers.find(line + "\r\n"), std::string::npos);
    // The If-Range value is the validator's value: the text after "Name: ".
    const std::string same = "If-Range: " + line.substr(line.find(':') + 2);
    EXPECT_EQ(Get(server.Url("/a.bin"), "1000-", nullptr, same.c_str()).status, 206);
    server.Serve("/a.bin", body + "x");
    EXPECT_NE(server.ValidatorLine("/a.bin"), line);
    // The body and its validator changed, so the stale If-Range gets the whole new body with 200
    // instead of a range.
    const Fetch changed = Get(server.Url("/a.bin"), "1000-", nullptr, same.c_str());
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, body + "x");
  }
  server.SetBehaviour("/a.bin", {.validator = V::None});
  EXPECT_EQ(server.ValidatorLine("/a.bin"), "");
  EXPECT_EQ(Get(server.Url("/a.bin"), "1000-", nullptr, "If-Range: \"x\"").status, 200);
  // The body here is still body+"x", 5001 bytes. With range_from 10 the reply starts at byte 10
  // though 1000 was asked, hence "10-5000/5001".
  server.SetBehaviour("/a.bin", {.range_from = 10});
  const Fetch shifted = Get(server.Url("/a.bin"), "1000-");
  EXPECT_EQ(shifted.status, 206);
  EXPECT_NE(shifted.headers.find("Content-Range: bytes 10-5000/5001"), std::string::npos);
}

TEST(HttpServerTest, ServesWholeBodiesRangesAndMisbehaviours) {
  HttpServer server;
  const std::string body = Payload(5000);
  server.Serve("/a.bin", body);

  Fetch whole = Get(server.Url("/a.bin"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, body);

  Fetch part = Get(server.Url("/a.bin"), "1200-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, body.substr(1200));
  // Content-Range ends are inclusive: 1200-4999 of a 5000-byte body.
  EXPECT_NE(part.headers.find("Content-Range: bytes 1200-4999/5000"), std::string::npos);

  EXPECT_EQ(Get(server.Url("/missing")).status, 404);

  server.SetBehaviour("/a.bin", {.ignore_range = true});
  Fetch ignored = Get(server.Url("/a.bin"), "1200-");
  EXPECT_EQ(ignored.status, 200);
  EXPECT_EQ(ignored.body, body);

  server.SetBehaviour("/a.bin", {.force_status = 500});
  EXPECT_EQ(Get(server.Url("/a.bin")).status, 500);

  server.SetBehaviour("/a.bin", {.chunked = true});
  Fetch chunked = Get(server.Url("/a.bin"));
  EXPECT_EQ(chunked.body, body);
  EXPECT_EQ(chunked.headers.find("Content-Length"), std::string::npos);

  server.SetBehaviour("/a.bin", {.close_after = 100});
  Fetch cut = Get(server.Url("/a.bin"));
  // The connection closes after 100 body bytes. libcurl reports an error but keeps the bytes it
  // received.
  EXPECT_NE(cut.rc, CURLE_OK);
  EXPECT_EQ(cut.body, body.substr(0, 100));

  server.SetBehaviour("/a.bin", {.force_status = 301, .redirect_to = "/b.bin"});
  Fetch moved = Get(server.Url("/a.bin"));
  EXPECT_EQ(moved.status, 301);
  EXPECT_NE(moved.headers.find("Location: /b.bin\r\n"), std::string::npos);
  // FOLLOWLOCATION is not set, so libcurl returns the 301 itself instead of fetching /b.bin.
  EXPECT_EQ(moved.body, "");

  auto requests = server.Requests();
  // The eight GETs above, in order: whole, part, missing, ignored, 500, chunked, cut and moved.
  // Index 1 is the first ranged request.
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[1].headers["range"], "bytes=1200-");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/a.bin");
}

TEST(FtpServerTest, ResumableAndNotResumableModes) {
  TempDir root;
  const std::string body = Payload(3000);
  root.Write("pkg/game.exe", body);
  {
    FtpServer server(root.path(), FtpServer::Mode::Resumable);
    Fetch whole = Get(server.Url("/pkg/game.exe"));
    EXPECT_EQ(whole.rc, CURLE_OK);
    EXPECT_EQ(whole.body, body);
    Fetch resumed = Get(server.Url("/pkg/game.exe"), "1000-");
    EXPECT_EQ(resumed.rc, CURLE_OK);
    EXPECT_EQ(resumed.body, body.substr(1000));
  }
  {
    FtpServer server(root.path(), FtpServer::Mode::NoResume);
    // The trailing slash makes this a listing, with REST 0 quoted first. The server in this mode
    // rejects REST, so the quote fails.
    Fetch refused = Get(server.Url("/pkg/"), nullptr, "REST 0");
    EXPECT_EQ(refused.rc, CURLE_QUOTE_ERROR);
    Fetch whole = Get(server.Url("/pkg/game.exe"));
    EXPECT_EQ(whole.body, body);
  }
}

// A blocking connect to the server's port: true when it was accepted.
bool Connects(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  // With nothing listening on the port, the connect is refused and this returns false.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Once StopListening returns, connections are refused, even though the
// server's thread may still be waiting on the listening socket.
TEST(FriendServerTest, StopListeningRefusesConnectionsAtOnce) {
  FriendServer server;
  // Fifty rounds make it more likely that a connection accepted after StopListening returns would
  // show up in at least one round.
  for (int round = 0; round < 50; ++round) {
    server.StopListening();
    ASSERT_FALSE(Connects(server.port())) << "round " << round;
    server.Listen();
    ASSERT_TRUE(Connects(server.port())) << "round " << round;
  }
}

}  // namespace

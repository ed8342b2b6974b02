#pragma once
// An FTP server on loopback for tests: Debian's pyftpdlib, run with
// /usr/bin/python3, serving a folder to one user. Started by the constructor
// on a free port and stopped by the destructor.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace hall::testing {

class FtpServer {
 public:
  // Resumable: REST accepted. NoResume: REST refused (502). Truncating:
  // resumable, but every retrieval stops at half the file's size while SIZE
  // reports the whole size.
  enum class Mode { Resumable, NoResume, Truncating };

  // root: host folder served as the user's login folder.
  FtpServer(const std::string& root, Mode mode, std::string user = "tester",
            std::string password = "secret");
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  uint16_t port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // "ftp://user:password@127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string user_;
  std::string password_;
};

}  // namespace hall::testing

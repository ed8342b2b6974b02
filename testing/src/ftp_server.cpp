/*
 * Starts a Python FTP server script as a child process for tests and learns its port from the
 * first line the script prints. The child's stdout goes to a pipe. The constructor reads up to a
 * newline, then closes the pipe. The destructor terminates and reaps the child. `Url` builds a
 * loopback URL with the credentials embedded.
 */
#include "testing/ftp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace hall::testing {

FtpServer::FtpServer(const std::string& root, Mode mode, std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  int out[2];
  // The pipe is close-on-exec; `adddup2` below still gives the child a copy as its stdout.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string script = HALL_TESTING_SCRIPTS "/ftp_server.py";
  // Maps the mode to the script's argument: `Resumable`, `NoResume`, anything else `truncating`.
  std::string mode_arg = mode == Mode::Resumable ? "resumable" : mode == Mode::NoResume ? "noresume" : "truncating";
  const char* argv[] = {"/usr/bin/python3", script.c_str(), root.c_str(), user_.c_str(),
                        password_.c_str(), mode_arg.c_str(), nullptr};
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the FTP server");
  }
  // The first line of its output is the port.
  std::string line;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos) {
    // Reads one byte at a time, waiting up to 20 s for each. EOF or a timeout stops the loop with
    // whatever was read.
    if (::poll(&p, 1, 20000) <= 0 || ::read(out[0], &c, 1) != 1) break;
    line += c;
  }
  ::close(out[0]);
  // A line that does not start with a number gives 0. That is treated as a failed start, and the
  // child is killed and reaped.
  port_ = static_cast<uint16_t>(std::atoi(line.c_str()));
  if (port_ == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the FTP server did not start");
  }
}

FtpServer::~FtpServer() {
  // SIGTERM, then wait, so no zombie is left behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string FtpServer::Url(const std::string& path) const {
  return "ftp://" + user_ + ":" + password_ + "@127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace hall::testing

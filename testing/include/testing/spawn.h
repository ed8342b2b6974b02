#pragma once
// Finds and runs a helper program of a test and collects its standard output.

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace hall::testing {

// The path of a program built beside the running one (in the same folder).
inline std::string ProgramBeside(const std::string& name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + name;
}

// Whether the main thread of process `pid` is blocked in poll, as a program
// with windows is while it waits for its messages. A test that signals such
// a program waits for this first, as a person at its terminal would: under
// ThreadSanitizer, which defers a handler until its thread next calls into
// the runtime, a signal that comes while the program is still on its way
// into its message loop can be lost. True also where the system does not
// let the test read what the process is doing.
inline bool WaitsInPoll(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  if (!in.is_open()) return true;
  long number = -1;
  return in >> number && (number == SYS_poll || number == SYS_ppoll);
}

// Exit code of the program (-1 when it could not run); its standard output
// in *out and, when err is given, its standard error in *err (else the
// program writes it to the test's).
inline int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2][2];  // standard output, standard error
  if (pipe(fds[0]) != 0) return -1;
  if (err && pipe(fds[1]) != 0) {
    close(fds[0][0]);
    close(fds[0][1]);
    return -1;
  }
  const int streams = err ? 2 : 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int s = 0; s < streams; ++s) {
    posix_spawn_file_actions_adddup2(&actions, fds[s][1], 1 + s);
    posix_spawn_file_actions_addclose(&actions, fds[s][0]);
  }
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::string text[2];
  pollfd polled[2];
  for (int s = 0; s < streams; ++s) {
    close(fds[s][1]);
    polled[s] = pollfd{fds[s][0], POLLIN, 0};
  }
  // Both pipes at once, so that a program that fills one never waits on us.
  for (int open = streams; open > 0;) {
    if (poll(polled, static_cast<nfds_t>(streams), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int s = 0; s < streams; ++s) {
      if (polled[s].fd < 0 || !polled[s].revents) continue;
      char buf[256];
      const ssize_t n = read(polled[s].fd, buf, sizeof(buf));
      if (n > 0) {
        text[s].append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(polled[s].fd);
        polled[s].fd = -1;
        --open;
      }
    }
  }
  for (int s = 0; s < streams; ++s)
    if (polled[s].fd >= 0) close(polled[s].fd);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text[0];
  if (err) *err = text[1];
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace hall::testing

// A small program the updater's tests start as a process. What it does
// depends on its own file name, since the updater passes no arguments:
//   "instance*"   takes the updater's single-instance mutex: when another copy
//                 holds it, ends at once with code 3; otherwise leaves
//                 "<name>.held" beside itself and stays until killed.
//   "installer*"  leaves "<name>.ran" beside itself, appends a line
//                 "<name> hall=<0|1>" to "run.log" in the folder above its
//                 own (the installation folder above "Download"), 1 when
//                 that folder's "Lobbrix.exe" runs, and ends with code 0.
//   "Lobbrix*"    appends "<name> started" to "run.log" beside itself and
//                 stays until killed.
//   anything else stays until killed.
// Every copy ends with the test process that started it: its parent, or
// the process named by KESTRUP_TEST_OWNER (a pid) when that is set, so that
// a hall program started by the updater outlives the updater.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_functions.h"

namespace {

std::string OwnPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

std::string WindowsForm(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool LeaveMarker(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs("1", f);
  return std::fclose(f) == 0;
}

// One line, written at once, so that lines of several programs never mix.
bool AppendLine(const std::string& path, const std::string& line) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return false;
  const std::string text = line + "\n";
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// A pidfd of the owning test process, or -1 when the parent owns us.
int g_owner = -1;

// False when the owner is gone already.
bool WatchOwner() {
  if (const char* owner = std::getenv("KESTRUP_TEST_OWNER")) {
    g_owner = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(std::atoi(owner)), 0));
    return g_owner >= 0;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  return getppid() != 1;
}

[[noreturn]] void StayUntilKilled() {
  if (g_owner >= 0) {
    pollfd owner{g_owner, POLLIN, 0};
    while (poll(&owner, 1, -1) < 0) {
    }
    std::exit(0);
  }
  for (;;) pause();
}

}  // namespace

int main() {
  if (!WatchOwner()) return 4;  // the test process is already gone
  const std::string self = OwnPath();
  const std::string name = self.substr(self.find_last_of('/') + 1);
  if (name.rfind("instance", 0) == 0) {
    bool already = false;
    CreateInstanceMutex(&already);
    if (already) return 3;
    if (!LeaveMarker(self + ".held")) return 5;
    StayUntilKilled();
  }
  if (name.rfind("installer", 0) == 0) {
    const std::string root = FolderOf(FolderOf(self));
    const bool hall = IsProgramRunning(WindowsForm(root + "/Lobbrix.exe")) != -1;
    if (!AppendLine(root + "/run.log", name + " hall=" + (hall ? "1" : "0"))) return 5;
    return LeaveMarker(self + ".ran") ? 0 : 5;
  }
  if (name.rfind("Lobbrix", 0) == 0 && !AppendLine(FolderOf(self) + "/run.log", name + " started")) return 5;
  StayUntilKilled();
}

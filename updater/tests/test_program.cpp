// A small program the updater's tests start as a process. What it does
// depends on its own file name, since the updater passes no arguments:
//   "instance*"   takes the updater's single-instance mutex: when another copy
//                 holds it, ends at once with code 3; otherwise leaves
//                 "<name>.held" beside itself and stays until killed.
//   "installer*"  leaves "<name>.ran" beside itself and ends with code 0.
//   anything else stays until killed.
// Every copy ends with the test process that started it.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "process_functions.h"

namespace {

std::string OwnPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool LeaveMarker(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs("1", f);
  return std::fclose(f) == 0;
}

[[noreturn]] void StayUntilKilled() {
  for (;;) pause();
}

}  // namespace

int main() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 4;  // the test process is already gone
  const std::string self = OwnPath();
  const std::string name = self.substr(self.find_last_of('/') + 1);
  if (name.rfind("instance", 0) == 0) {
    bool already = false;
    CreateInstanceMutex(&already);
    if (already) return 3;
    if (!LeaveMarker(self + ".held")) return 5;
    StayUntilKilled();
  }
  if (name.rfind("installer", 0) == 0) return LeaveMarker(self + ".ran") ? 0 : 5;
  StayUntilKilled();
}

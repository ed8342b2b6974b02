/*
 * Polling helpers for tests. WaitUntil checks a predicate every 200 microseconds until a
 * steady-clock deadline, and IsThreadAsleep reads a thread's state from the Linux /proc tree.
 */
#include "testing/wait.h"

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace hall::testing {

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (pred()) return true;
    // At the deadline the predicate gets one last check, so a condition that became true during
    // the final sleep still counts.
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool IsThreadAsleep(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The state follows the command name, which is in parentheses.
  const size_t paren = stat.rfind(')');
  // rfind is used because the command name may itself contain ')'. The state letter sits two
  // characters after it, past a space, and 'S' is an interruptible sleep.
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

}  // namespace hall::testing

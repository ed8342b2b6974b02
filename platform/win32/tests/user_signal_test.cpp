// Ctrl+C and SIGTERM sent to a program with windows (run as a process):
// the first closes its main window as a user would and the program ends
// through its message loop; a second, or one with no main window to close,
// ends it as the signal does by default.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "standin/detail/paths.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

extern char** environ;

namespace {

using hall::testing::TempDir;
using hall::testing::WaitUntil;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The program with a window, run as a process; killed and reaped when the
// test leaves it running, so that a wait that fails never leaves it behind.
class WindowProgram {
 public:
  WindowProgram(const char* mode, const std::string& folder) {
    std::vector<std::string> args = {standin::detail::ProgramFolder() + "/win32_window_signals", mode, folder};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~WindowProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  bool started() const { return pid_ > 0; }
  bool WaitingForMessages() const { return hall::testing::WaitsInPoll(pid_); }
  bool Signal(int signal) const { return kill(pid_, signal) == 0; }
  // Waits (bounded) for the program to end: true with its exit code in
  // *code, -N when signal N ended it.
  bool WaitForEnd(int* code) {
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(60))) return false;
    pid_ = 0;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 1000;
    return true;
  }

 private:
  pid_t pid_ = 0;
};

TEST(SignalTest, TheFirstSignalClosesTheMainWindowASecondEndsTheProgram) {
  struct Case {
    const char* what;
    const char* mode;
    std::vector<int> signals;
    std::vector<std::string> log;
    int exit_code;  // -N: ended by signal N
  } cases[] = {
      {"SIGTERM closes the window as a user would", "close", {SIGTERM}, {"close asked", "destroyed"}, 7},
      {"so does Ctrl+C", "close", {SIGINT}, {"close asked", "destroyed"}, 7},
      {"a second signal ends a program whose window stays", "refuse", {SIGTERM, SIGINT},
       {"close asked", "close refused"}, -SIGINT},
      {"with no main window the signal ends the program", "hidden", {SIGTERM}, {}, -SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WindowProgram program(c.mode, dir.path());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(WaitUntil([&] { return dir.Exists("ready"); }, std::chrono::seconds(60)))
        << "the program's window never came (no \"ready\" file)";
    for (size_t i = 0; i < c.signals.size(); ++i) {
      // A later signal comes once the window has answered the first.
      if (i > 0) {
        ASSERT_TRUE(WaitUntil([&] { return Lines(dir.Read("log")) == c.log; }, std::chrono::seconds(60)))
            << "the window never answered signal " << c.signals[i - 1] << "; its log:\n" << dir.Read("log");
      }
      // Each signal comes while the program waits for its messages.
      ASSERT_TRUE(WaitUntil([&] { return program.WaitingForMessages(); }, std::chrono::seconds(60)))
          << "the program never waited for its messages";
      ASSERT_TRUE(program.Signal(c.signals[i]));
    }
    int ended = 0;
    ASSERT_TRUE(program.WaitForEnd(&ended)) << "the program did not end after its last signal; its log:\n"
                                            << dir.Read("log");
    EXPECT_EQ(ended, c.exit_code);
    EXPECT_EQ(Lines(dir.Read("log")), c.log);
  }
}

}  // namespace

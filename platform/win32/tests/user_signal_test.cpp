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
  const std::string program = standin::detail::ProgramFolder() + "/win32_window_signals";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = {program, c.mode, dir.path()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(WaitUntil([&] { return dir.Exists("ready"); }, std::chrono::seconds(60)));
    for (size_t i = 0; i < c.signals.size(); ++i) {
      // A later signal comes once the window has answered the first.
      if (i > 0) {
        EXPECT_TRUE(WaitUntil([&] { return Lines(dir.Read("log")) == c.log; }, std::chrono::seconds(60)));
      }
      ASSERT_EQ(kill(pid, c.signals[i]), 0);
    }
    int status = 0;
    EXPECT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60)));
    const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 1000;
    EXPECT_EQ(ended, c.exit_code);
    EXPECT_EQ(Lines(dir.Read("log")), c.log);
  }
}

}  // namespace

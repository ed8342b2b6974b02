#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/sigpipe.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using hall::testing::SigpipeWatch;
using hall::testing::TempDir;
using hall::testing::WaitUntil;

TEST(TempDirTest, WritesReadsAndRemovesItsTree) {
  std::string root;
  {
    TempDir dir;
    root = dir.path();
    dir.Write("a\\b\\c.txt", std::string("x\0y", 3));
    EXPECT_TRUE(dir.Exists("a/b/c.txt"));
    EXPECT_EQ(dir.Read("a/b/c.txt"), std::string("x\0y", 3));
    EXPECT_EQ(dir.WinPath().back(), '\\');
    EXPECT_EQ(dir.WinPath(false).find('/'), std::string::npos);
  }
  TempDir probe;
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(WaitUntilTest, SeesAConditionSetByAnotherThreadAndGivesUpAtTheBound) {
  std::atomic<bool> flag{false};
  std::thread t([&] { flag = true; });
  EXPECT_TRUE(WaitUntil([&] { return flag.load(); }));
  t.join();
  EXPECT_FALSE(WaitUntil([] { return false; }, std::chrono::milliseconds(20)));
}

// A test server that writes to a client which went away gets a failed write;
// the test binary lives on. With a watch, the signal is counted, and a write
// that asks for no signal raises none.
TEST(SigpipeTest, AWriteToAPeerThatWentAwayFailsAndOnlyAWatchSeesTheSignal) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  errno = 0;
  EXPECT_EQ(write(pair[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  {
    SigpipeWatch watch;
    EXPECT_EQ(send(pair[0], "x", 1, MSG_NOSIGNAL), -1);
    EXPECT_EQ(watch.count(), 0);
    EXPECT_EQ(write(pair[0], "x", 1), -1);
    EXPECT_EQ(watch.count(), 1);
  }
  EXPECT_EQ(write(pair[0], "x", 1), -1);
  close(pair[0]);
}

// ---- bench_times.h, through bench_times_tool, a benchmark program on it ----

namespace {

struct BenchRun {
  int code;
  std::string out, err;
};

BenchRun RunBench(std::vector<std::string> args) {
  args.insert(args.begin(), "./bench_times_tool");
  BenchRun run;
  run.code = hall::testing::RunProgram(args, &run.out, &run.err);
  return run;
}

bool HasEscapes(const std::string& text) { return text.find('\x1b') != std::string::npos; }

// Standard output of the tool when it is a terminal (TERM=xterm).
std::string BenchOnTerminal(const std::vector<std::string>& options) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no terminal";
  std::vector<std::string> args = {"./bench_times_tool"}, env = {"TERM=xterm"};
  args.insert(args.end(), options.begin(), options.end());
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "TERM=", 5) != 0) env.push_back(*e);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addclose(&actions, slave);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  std::string out;
  fcntl(master, F_SETFL, O_NONBLOCK);
  // The terminal reads as ended (EIO) once the program has gone.
  const bool ended = spawned == 0 && hall::testing::WaitUntil(
                                         [&] {
                                           char buf[4096];
                                           const ssize_t n = read(master, buf, sizeof buf);
                                           if (n > 0) out.append(buf, static_cast<size_t>(n));
                                           return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
                                         },
                                         std::chrono::seconds(60));
  if (spawned == 0) {
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(master);
  return ended ? out : "the program did not end";
}

}  // namespace

// Colour as Google Benchmark's own reporter gives it: --benchmark_color=auto
// (the default) colours only a terminal, false never, true always. The
// program's lines come with the table: the check before it, the summary after.
TEST(BenchTimesTest, ConsoleColourFollowsTheOptionAndTheTerminal) {
  const struct {
    std::vector<std::string> options;
    bool colour;
  } piped[] = {
      {{}, false},
      {{"--benchmark_color=auto"}, false},
      {{"--benchmark_color=false"}, false},
      {{"--benchmark_color=true"}, true},
  };
  for (const auto& c : piped) {
    const std::string named = c.options.empty() ? "no options" : c.options[0];
    const BenchRun run = RunBench(c.options);
    ASSERT_EQ(run.code, 0) << named << "\n" << run.err;
    EXPECT_EQ(HasEscapes(run.out), c.colour) << named << ", into a pipe:\n" << run.out;
    EXPECT_FALSE(HasEscapes(run.err)) << named;
    const size_t checked = run.out.find("checked"), table = run.out.find("BM_Tiny"),
                 summary = run.out.find("summary: side by side ratio 1.0");
    EXPECT_LT(checked, table) << named << ":\n" << run.out;
    EXPECT_LT(table, summary) << named << ":\n" << run.out;
    EXPECT_NE(summary, std::string::npos) << named << ":\n" << run.out;
  }
  const std::string terminal = BenchOnTerminal({});
  EXPECT_TRUE(HasEscapes(terminal)) << "auto, on a terminal:\n" << terminal;
  EXPECT_NE(terminal.find("summary:"), std::string::npos) << terminal;
  const std::string plain = BenchOnTerminal({"--benchmark_color=false"});
  EXPECT_FALSE(HasEscapes(plain)) << "false, on a terminal:\n" << plain;
  EXPECT_NE(plain.find("summary:"), std::string::npos) << plain;
}

// With json or csv, standard output carries that format alone; the check
// and the summary go to standard error. (Google Benchmark's csv takes only
// benchmarks with the same counters.)
TEST(BenchTimesTest, JsonAndCsvHaveStandardOutputToThemselves) {
  hall::testing::TempDir dir;
  const struct {
    std::string format;
    std::vector<std::string> options;
  } cases[] = {
      {"json", {"--benchmark_format=json"}},
      {"csv", {"--benchmark_format=csv", "--benchmark_filter=BM_SideBySide"}},
  };
  for (const auto& c : cases) {
    const std::string& format = c.format;
    const BenchRun run = RunBench(c.options);
    ASSERT_EQ(run.code, 0) << format << "\n" << run.err;
    EXPECT_FALSE(HasEscapes(run.out) || HasEscapes(run.err)) << format;
    EXPECT_EQ(run.out.find("checked"), std::string::npos) << format << ":\n" << run.out;
    EXPECT_EQ(run.out.find("summary"), std::string::npos) << format << ":\n" << run.out;
    EXPECT_LT(run.err.find("checked"), run.err.find("summary: side by side ratio 1.0")) << format << ":\n"
                                                                                          << run.err;
    EXPECT_NE(run.out.find("BM_SideBySide"), std::string::npos) << format << ":\n" << run.out;
    if (format == "json") {
      EXPECT_NE(run.out.find("BM_Tiny"), std::string::npos) << run.out;
      dir.Write("out.json", run.out);
      EXPECT_EQ(hall::testing::RunProgram({"/usr/bin/python3", "-c", "import json, sys; json.load(open(sys.argv[1]))",
                                           dir.File("out.json")}),
                0)
          << "not JSON:\n" << run.out;
    } else {
      std::istringstream lines(run.out);
      std::string line;
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line.rfind("name,iterations,", 0), 0u) << line;
      while (std::getline(lines, line)) EXPECT_EQ(line.rfind("\"BM_", 0), 0u) << "not a row: " << line;
    }
  }
}

// The check runs only when benchmarks are about to run, and a failed one
// ends the program before any; a listing ends it without a summary; a
// filter that picks nothing and options that are not Google Benchmark's
// are errors. The program's own default
// options give way to the command line's.
TEST(BenchTimesTest, TheCheckRunsOnlyBeforeBenchmarksAndTheCommandLineDecides) {
  const BenchRun listed = RunBench({"--benchmark_list_tests"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out.find("checked"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("summary"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("BM_SideBySide"), std::string::npos) << listed.out;

  const BenchRun none = RunBench({"--benchmark_filter=BM_Nothing"});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out.find("checked"), std::string::npos) << none.out;
  EXPECT_NE(none.err.find("no benchmark matches the filter"), std::string::npos) << none.err;

  const BenchRun failed = RunBench({"--benchmark_filter=BM_Tiny", "--failing-check"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.out.find("checked"), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find("BM_Tiny"), std::string::npos) << failed.out;

  const BenchRun unknown = RunBench({"--benchmark_colour=false"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("--benchmark_colour=false"), std::string::npos) << unknown.err;

  const BenchRun help = RunBench({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--benchmark_format"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("standard output carries that format alone"), std::string::npos) << help.out;

  // Two repetitions by the program's default, one by the command line.
  const BenchRun twice = RunBench({"--benchmark_filter=BM_Tiny"});
  EXPECT_NE(twice.out.find("BM_Tiny/iterations:10_median"), std::string::npos) << twice.out;
  const BenchRun once = RunBench({"--benchmark_filter=BM_Tiny", "--benchmark_repetitions=1"});
  EXPECT_EQ(once.code, 0);
  EXPECT_NE(once.out.find("BM_Tiny"), std::string::npos) << once.out;
  EXPECT_EQ(once.out.find("_median"), std::string::npos) << once.out;
}

// The logger: line ends, time lines, caps, the backup file and the sinks.

#include "base/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "standin/win32.h"
#include "testing/temp_dir.h"

namespace {

using hall::testing::TempDir;

std::atomic<time_t> g_now{1000000000};  // Sun Sep  9 01:46:40 2001 UTC
// SetUp installs this as the logger's clock, so time lines depend only on g_now.
time_t FakeNow() { return g_now.load(); }

// ctime's 24 characters for g_now in UTC, followed by the CR LF that WriteV puts in place of the
// line feed.
const char kStamp[] = "Sun Sep  9 01:46:40 2001\r\n";
const char kStampPlus1[] = "Sun Sep  9 01:46:41 2001\r\n";

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetKernel();
    // UTC keeps the expected time lines independent of the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    g_now = 1000000000;
    SetLogClock(FakeNow);
  }
  void TearDown() override {
    // Restores time() so that later tests see the real clock.
    SetLogClock(nullptr);
    standin::win32::ResetKernel();
  }
  std::string LogPath(const std::string& name = "mavctl.log") const { return dir_.WinPath() + name; }
  std::string Contents(const std::string& name = "mavctl.log") const { return dir_.Read(name); }
  static std::string Debugged() {
    std::string all;
    for (const std::string& s : standin::win32::DebugOutput()) all += s;
    return all;
  }

  TempDir dir_;
};

TEST_F(LogFileTest, AFinalLineFeedBecomesCrLf) {
  struct Case {
    std::vector<std::string> messages;
    std::string written;
  };
  // Each case's output starts with one time line. Only a final line feed changes: "a\nb" and
  // "abc\r\n" keep their inner characters, and the empty message writes nothing. Two messages in
  // the same second share one time line.
  const Case cases[] = {
      {{"abc\n"}, "abc\r\n"},
      {{"abc"}, "abc"},
      {{"\n"}, "\r\n"},
      {{"a\nb"}, "a\nb"},
      {{"abc\r\n"}, "abc\r\r\n"},
      {{""}, ""},
      {{"Start audio capture,", "id = 5.\n"}, "Start audio capture,id = 5.\r\n"},
  };
  for (const Case& c : cases) {
    {
      CLogFile log(LOG_TO_FILE, 2, LogPath().c_str(), 0);
      for (const std::string& m : c.messages) WriteLog(&log, "%s", m.c_str());
    }
    EXPECT_EQ(Contents(), kStamp + c.written) << c.written;
  }
}

TEST_F(LogFileTest, ATimeLineComesBeforeTheFirstMessageOfEachNewSecond) {
  {
    CLogFile log(LOG_TO_FILE, 2, LogPath().c_str(), 0);
    WriteLog(&log, "one %d\n", 1);
    WriteLog(&log, "two\n");
    g_now = 1000000001;
    WriteLog(&log, "three\n");
    WriteLog(&log, "four\n");
    g_now = 1000000000;  // a different second again, even an earlier one
    WriteLog(&log, "five\n");
  }
  EXPECT_EQ(Contents(), std::string(kStamp) + "one 1\r\ntwo\r\n" + kStampPlus1 + "three\r\nfour\r\n" + kStamp +
                            "five\r\n");
}

TEST_F(LogFileTest, MessagesAreCutAt1022Characters) {
  struct Case {
    std::string message;
    std::string written;
  };
  // The limit is tested on the full formatted length: 1021 characters plus a line feed make 1022
  // and get CR LF, while 1023 characters get none.
  const Case cases[] = {
      {std::string(2000, 'x'), std::string(1022, 'x')},
      {std::string(1022, 'x'), std::string(1022, 'x')},
      {std::string(1021, 'x') + "\n", std::string(1021, 'x') + "\r\n"},
      {std::string(1022, 'x') + "\n", std::string(1022, 'x')},  // the line feed is cut off
  };
  for (const Case& c : cases) {
    {
      CLogFile log(LOG_TO_FILE, 2, LogPath().c_str(), 0);
      WriteLog(&log, "%s", c.message.c_str());
    }
    std::string text = Contents();
    // sizeof kStamp counts the terminator, so one less is the length of the time line.
    ASSERT_EQ(text.substr(0, sizeof kStamp - 1), kStamp);
    EXPECT_EQ(text.substr(sizeof kStamp - 1), c.written) << c.message.size();
  }
}

TEST_F(LogFileTest, FileOutputStopsAfterTheWriteThatCrosses10MiB) {
  CLogFile log(LOG_TO_FILE, 2, LogPath().c_str(), 0);
  // 10485759 bytes is one below the 10 MiB cap of 10485760.
  log.Write(std::string(10485759, 'a').c_str());
  log.Write("crossing");  // below the cap before it: written whole
  log.Write("dropped");
  // The crossing write lifts the count to 10485767, so the next write fails the test before
  // writing.
  EXPECT_EQ(std::filesystem::file_size(dir_.File("mavctl.log")), 10485759u + 8u);
  EXPECT_EQ(Contents().substr(10485759), "crossing");

  // The other sinks go on; opening the file again restarts the count.
  log.SetFlags(LOG_TO_DEBUGGER | LOG_TO_FILE);
  log.Write("still seen\n");
  EXPECT_EQ(Debugged(), "still seen\n");
  // Reopening with append resets the count while keeping the content.
  log.Open(LogPath().c_str(), 1);
  log.Write("after reopen");
  EXPECT_EQ(Contents().substr(10485759), "crossingafter reopen");
}

TEST_F(LogFileTest, OpeningWithoutAppendMovesTheOldLogToBak) {
  struct Case {
    const char* log;  // null: no such file before
    const char* bak;
    BYTE append;
    std::string log_after;
    const char* bak_after;
  };
  // Without append the old backup is deleted and the log moved to .bak, so a missing log leaves no
  // backup. With append nothing moves and the new text follows the old.
  const Case cases[] = {
      {"old", "older", 0, "new", "old"},
      {"old", nullptr, 0, "new", "old"},
      {nullptr, "older", 0, "new", nullptr},  // the old backup goes in any case
      {"old", "older", 1, "oldnew", "older"},
      {nullptr, nullptr, 1, "new", nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.File("mavctl.log"));
    std::filesystem::remove(dir_.File("mavctl.log.bak"));
    if (c.log) dir_.Write("mavctl.log", c.log);
    if (c.bak) dir_.Write("mavctl.log.bak", c.bak);
    {
      CLogFile log(LOG_TO_FILE, 2, LogPath().c_str(), c.append);
      log.Write("new");
    }
    EXPECT_EQ(Contents(), c.log_after);
    EXPECT_EQ(dir_.Exists("mavctl.log.bak"), c.bak_after != nullptr);
    if (c.bak_after) {
      EXPECT_EQ(Contents("mavctl.log.bak"), c.bak_after);
    }
  }
}

TEST_F(LogFileTest, EachSinkGetsTheTextWhenItsFlagIsSet) {
  // Flags 0 to 7 cover every combination of the three sinks.
  for (int flags = 0; flags <= 7; ++flags) {
    SCOPED_TRACE(flags);
    standin::win32::ResetKernel();
    std::filesystem::remove(dir_.File("mavctl.log"));
    std::string console_file = dir_.File("console.txt");
    int saved = dup(1);
    // Flushing before the redirection keeps earlier buffered output out of console.txt. Descriptor
    // 1 is restored only after the logger is destroyed.
    fflush(stdout);
    int redirected = open(console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(redirected, 1);
    {
      CLogFile log(flags, 3, LogPath().c_str(), 0);
      EXPECT_EQ(log.GetLevel(), 3);
      log.Write("hello\r\n");
    }
    dup2(saved, 1);
    close(saved);
    close(redirected);
    EXPECT_EQ(Debugged(), (flags & LOG_TO_DEBUGGER) ? "hello\r\n" : "");
    EXPECT_EQ(Contents(), (flags & LOG_TO_FILE) ? "hello\r\n" : "");
    EXPECT_EQ(dir_.Read("console.txt"), (flags & LOG_TO_CONSOLE) ? "hello\r\n" : "");
  }
}

TEST_F(LogFileTest, ClearingTheFileFlagClosesTheFile) {
  CLogFile log(LOG_TO_FILE, 2, LogPath().c_str(), 0);
  log.Write("a");
  log.SetFlags(LOG_TO_DEBUGGER);
  log.Write("b");
  log.SetFlags(LOG_TO_FILE);  // the flag alone opens nothing
  log.Write("c");
  EXPECT_EQ(Contents(), "a");
  // "b" went to the debugger only, and "c" had no open file to go to.
  EXPECT_EQ(Debugged(), "b");
}

TEST_F(LogFileTest, ThreadsNeverInterleaveInsideAMessage) {
  {
    CLogFile log(LOG_TO_FILE, 2, LogPath().c_str(), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Each message is formatted and written under the logger's lock, so lines never mix. With
      // the clock fixed, only one time line appears.
      threads.emplace_back([&log, t] {
        for (int i = 0; i < 200; ++i) WriteLog(&log, "thread %d line %03d of the test\n", t, i);
      });
    }
    for (auto& th : threads) th.join();
  }
  std::istringstream in(Contents());
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line + "\n", kStamp);
  int count[4] = {};
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    char end = 0;
    // %c reads the character after the text, which must be the CR of the CR LF.
    ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d of the test%c", &t, &i, &end), 3) << line;
    ASSERT_TRUE(t >= 0 && t < 4);
    EXPECT_EQ(i, count[t]++);  // each thread's lines in its order
    EXPECT_EQ(end, '\r');
  }
  for (int c : count) EXPECT_EQ(c, 200);
}

TEST_F(LogFileTest, ProcessLogLivesFromStartToStop) {
  std::string host = dir_.WinPath();
  dir_.Write("log\\mavctl.log", "previous run");
  // Start-up opens without append, so the previous run's text must end up in mavctl.log.bak.
  StartProcessLogIn(host);
  ASSERT_NE(g_pLogFile, nullptr);
  CLogFile* first = g_pLogFile;
  StartProcessLogIn(host);  // a logger exists: nothing happens
  EXPECT_EQ(g_pLogFile, first);
  if (g_pLogFile) WriteLog(g_pLogFile, "Start audio capture,id = %d.\n", 5);
  StopProcessLog();
  EXPECT_EQ(g_pLogFile, nullptr);
  WriteLog(g_pLogFile, "nothing\n");  // no logger: nothing happens
  EXPECT_EQ(dir_.Read("log/mavctl.log"),
            std::string(kStamp) + "DLL_PROCESS_ATTACH.\r\nStart audio capture,id = 5.\r\nDLL_PROCESS_DETACH.\r\n");
  EXPECT_EQ(dir_.Read("log/mavctl.log.bak"), "previous run");
  // The file opened, so nothing went to the debugger.
  EXPECT_EQ(Debugged(), "");
}

TEST_F(LogFileTest, WithoutAUsableFileTheDebuggerTakesTheLog) {
  struct Case {
    const char* what;
    std::string host;
  };
  // A file named log blocks creating the folder, so opening the log file inside it fails.
  dir_.Write("blocked\\log", "a file where the folder should be");
  // The long host folder is MAX_PATH - 11 characters. Adding "log", "\mavctl.log" and ".bak" gives
  // MAX_PATH + 7, over the limit, so Open creates nothing.
  const Case cases[] = {
      {"unwritable folder", dir_.WinPath() + "blocked\\"},
      {"path too long", dir_.WinPath() + std::string(MAX_PATH - dir_.WinPath().size() - 12, 'p') + "\\"},
      {"no host folder", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::win32::ResetKernel();
    StartProcessLogIn(c.host);
    ASSERT_NE(g_pLogFile, nullptr);
    StopProcessLog();
    EXPECT_EQ(Debugged(), std::string(kStamp) + "DLL_PROCESS_ATTACH.\r\nDLL_PROCESS_DETACH.\r\n");
  }
  // CreateDirectoryA does not create missing parents, so the long folder never appears.
  EXPECT_FALSE(dir_.Exists(std::string(MAX_PATH - dir_.WinPath().size() - 12, 'p')));
}

TEST(ModuleDirectoryTest, IsTheHostProgramsFolderInWindowsForm) {
  std::string exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  // The test executable's folder, found through /proc/self/exe, in Windows form with a trailing
  // backslash.
  EXPECT_EQ(GetModuleDirectory(nullptr), hall::testing::ToWinPath(exe_dir) + "\\");
}

}  // namespace

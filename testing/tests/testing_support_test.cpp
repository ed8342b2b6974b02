#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "testing/sigpipe.h"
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

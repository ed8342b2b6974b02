#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "testing/temp_dir.h"
#include "testing/wait.h"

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

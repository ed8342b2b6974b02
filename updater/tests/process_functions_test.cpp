/*
 * Tests the process helpers on copies of a small test program placed in temporary folders: finding
 * a running program by its exact path, starting one with or without waiting for it, the program's
 * own folder and the single-instance name. Each test starts processes through LaunchProgram or
 * RunProgramAndWait and polls IsProgramRunning until the state it expects appears. It ends them
 * with SIGKILL through KillRunning, so none outlive the test. The tests read the marker files the
 * test program leaves beside itself (.ran, .held) to know how far it got.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <climits>
#include <filesystem>
#include <string>

#include "process_functions.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using hall::testing::TempDir;
using hall::testing::ToWinPath;
using hall::testing::WaitUntil;

namespace {

// Copies the test program into the folder under the given name (below dir).
std::string Install(const TempDir& dir, const std::string& relative) {
  const std::filesystem::path target = dir.File(relative);
  // The relative names carry subfolders such as hall/games, which must exist before the copy.
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(KESTRUP_TEST_PROGRAM, target, std::filesystem::copy_options::overwrite_existing);
  return ToWinPath(target.string());
}

// Ends a process found by its program path and waits until it is gone.
void KillRunning(const std::string& path) {
  // IsProgramRunning gives the process id, or -1 when nothing runs from that path; the id goes
  // straight to kill.
  int32_t pid = IsProgramRunning(path);
  ASSERT_GT(pid, 0) << path;
  kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return IsProgramRunning(path) == -1; }));
}

DWORD WaitForExit(HANDLE process) {
  // Bounded at 20 seconds, so a program that never ends fails the test instead of hanging it.
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  CloseHandle(process);
  return code;
}

TEST(ProgramFolderTest, IsTheFolderOfThisProgramEndingInABackslash) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string host(self, static_cast<size_t>(n));
  // Cutting after the last slash keeps the trailing separator, which the Windows form must end in
  // too.
  EXPECT_EQ(GetProgramFolder(), ToWinPath(host.substr(0, host.find_last_of('/') + 1)));
}

TEST(ProgramRunningTest, OnlyTheExactPathOfARunningProgramCounts) {
  TempDir dir;
  const std::string game = Install(dir, "hall/games/game.exe");
  const std::string elsewhere = Install(dir, "other/game.exe");
  EXPECT_EQ(IsProgramRunning(game), -1);

  HANDLE process = LaunchProgram(game, "");
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return IsProgramRunning(game) > 0; }));
  std::string upper = game;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // Upper case, the same program in another folder, the path without ".exe" and the path with an
  // extra character must all miss: the match is exact and case-sensitive.
  const std::string cases[] = {upper, elsewhere, game.substr(0, game.size() - 4), game + "x"};
  for (const std::string& other : cases) EXPECT_EQ(IsProgramRunning(other), -1) << other;

  KillRunning(game);
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  CloseHandle(process);
}

TEST(ProgramRunningTest, ThisProcessIsFoundByItsOwnPath) {
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  EXPECT_EQ(IsProgramRunning(self), static_cast<int32_t>(getpid()));
}

TEST(RunProgramTest, WaitsForTheProgramOrStartsItAndGoesOn) {
  TempDir dir;
  const std::string installer = Install(dir, "Download/installer_a.exe");
  // With true it returns only after the installer has ended, so its marker already exists and
  // nothing runs from that path.
  ASSERT_TRUE(RunProgramAndWait(installer, true));
  EXPECT_TRUE(dir.Exists("Download/installer_a.exe.ran"));
  EXPECT_EQ(IsProgramRunning(installer), -1);

  const std::string hall = Install(dir, "Lobbrix.exe");
  // With false it returns once the program is started, which is why the test then polls for it and
  // has to kill it.
  ASSERT_TRUE(RunProgramAndWait(hall, false));
  EXPECT_TRUE(WaitUntil([&] { return IsProgramRunning(hall) > 0; }));
  KillRunning(hall);

  // For a missing program, the waiting form reports failure and LaunchProgram gives a null handle.
  EXPECT_FALSE(RunProgramAndWait(ToWinPath(dir.File("missing.exe")), true));
  EXPECT_EQ(LaunchProgram(ToWinPath(dir.File("missing.exe")), ""), nullptr);
}

TEST(SingleInstanceTest, ASecondCopyEndsAtOnceWhileTheFirstRuns) {
  TempDir dir;
  const std::string first = Install(dir, "one/instance.exe");
  const std::string second = Install(dir, "two/instance.exe");

  HANDLE holder = LaunchProgram(first, "");
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("one/instance.exe.held"); }));

  // The second copy lives in another folder, so what stops it is the shared instance name, not its
  // path; it exits with 3 before writing its .held marker.
  EXPECT_EQ(WaitForExit(LaunchProgram(second, "")), 3u);
  EXPECT_FALSE(dir.Exists("two/instance.exe.held"));
  bool already = false;
  // The test process asking for the name now finds it already held by the first copy.
  HANDLE mine = CreateInstanceMutex(&already);
  EXPECT_NE(mine, nullptr);
  EXPECT_TRUE(already);
  CloseHandle(mine);

  // Once the first copy is gone the name is free again.
  KillRunning(first);
  EXPECT_EQ(WaitForSingleObject(holder, 20000), WAIT_OBJECT_0);
  CloseHandle(holder);
  HANDLE again = LaunchProgram(second, "");
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("two/instance.exe.held"); }));
  KillRunning(second);
  CloseHandle(again);
}

}  // namespace

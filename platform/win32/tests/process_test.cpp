// Processes: command-line splitting, spawning, exit codes, the process list
// with module paths, and ShellExecute.

#include <gtest/gtest.h>
#include <psapi.h>
#include <shellapi.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/detail/command_line.h"
#include "standin/detail/paths.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using hall::testing::TempDir;
using hall::testing::WaitUntil;

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
// Error constants are cast to DWORD so that EXPECT_EQ compares the same type as GetLastError.
DWORD Err(long code) { return static_cast<DWORD>(code); }

std::string ChildHostPath() { return standin::detail::ProgramFolder() + "/win32_child"; }
// Dereferences the optional, so the test folder's path must be representable in GBK.
std::string ChildWinPath() { return *standin::detail::WindowsPath(ChildHostPath()); }

// Polls the exit code until the process has ended (bounded).
DWORD ExitCodeWhenEnded(HANDLE process) {
  DWORD code = STILL_ACTIVE;
  // If the process has not ended within 60 seconds, the EXPECT fails and STILL_ACTIVE is returned.
  bool ended = WaitUntil([&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; },
                         std::chrono::seconds(60));
  EXPECT_TRUE(ended);
  return code;
}

// Taken by value because CreateProcessA needs a writable command-line buffer. On failure pi stays
// zeroed, which Close accepts.
PROCESS_INFORMATION Start(std::string command_line, const char* directory = nullptr) {
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             directory, &si, &pi))
      << command_line << " error " << GetLastError();
  return pi;
}

void Close(PROCESS_INFORMATION& pi) {
  // Zero handles are skipped, so a PROCESS_INFORMATION from a failed start can be closed too.
  if (pi.hThread) {
    EXPECT_TRUE(CloseHandle(pi.hThread));
  }
  if (pi.hProcess) {
    EXPECT_TRUE(CloseHandle(pi.hProcess));
  }
}

// The updater's test for a running program: the id of the first process
// whose main module path equals `path` exactly, or -1.
long FindRunning(const std::string& path) {
  // Room for 4096 ids; the bytes written give the count. Only the first module is compared, by
  // exact byte equality, so letter case matters. Processes that cannot be opened are skipped.
  std::vector<DWORD> ids(4096);
  DWORD bytes = 0;
  if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return 0;
  for (size_t i = 0; i < bytes / sizeof(DWORD); ++i) {
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
    if (!h) continue;
    HMODULE module = nullptr;
    DWORD needed = 0;
    char name[MAX_PATH] = {};
    bool match = EnumProcessModules(h, &module, sizeof(module), &needed) &&
                 GetModuleFileNameExA(h, module, name, MAX_PATH) > 0 && path == name;
    CloseHandle(h);
    if (match) return static_cast<long>(ids[i]);
  }
  return -1;
}

class ProcessTest : public ::testing::Test {
 protected:
  void TearDown() override { standin::win32::ResetKernelFiles(); }
  TempDir dir_;
};

TEST(CommandLineTest, SplitsByWindowsRules) {
  using Args = std::vector<std::string>;
  struct Case {
    std::string line;
    Args args;
  } cases[] = {
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"\"\\Program Files\\x.exe\" \"a b\" c", {"\\Program Files\\x.exe", "a b", "c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},          // 3 backslashes + quote
      {"p a\\\\\\\\\"b c\"", {"p", "a\\\\b c"}},  // 4 backslashes + quote
      {"p a\\b\\\\c\\", {"p", "a\\b\\\\c\\"}},     // no quote: literal
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"\"", {"p", ""}},
      {"p   ", {"p"}},
      {"\"p\\\" x", {"p\\", "x"}},  // the program name knows no escapes
      {"p a\"b c\"d", {"p", "ab cd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::detail::SplitCommandLine(c.line), c.args) << c.line;
}

TEST_F(ProcessTest, ExitCodesAndStillActive) {
  PROCESS_INFORMATION pi = Start("win32_child exit 7");  // found in the program's folder
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_NE(pi.hThread, nullptr);
  EXPECT_GT(pi.dwProcessId, 0u);
  EXPECT_EQ(ExitCodeWhenEnded(pi.hProcess), 7u);
  DWORD code = 0;
  // GetExitCodeProcess refuses a thread handle with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(GetExitCodeProcess(pi.hThread, &code));  // a thread handle
  EXPECT_EQ(GetLastError(), Err(ERROR_INVALID_HANDLE));
  Close(pi);

  std::string release = dir_.File("release");
  // The child keeps running until the release file exists, then exits with 0.
  pi = Start("win32_child hold " + release);
  ASSERT_NE(pi.hProcess, nullptr);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  dir_.Write("release", "");
  EXPECT_EQ(ExitCodeWhenEnded(pi.hProcess), 0u);
  Close(pi);

  // An application name alone: the program gets its own name only.
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  // With no command line the child gets only its own name, and exits with 64 in that case.
  ASSERT_TRUE(CreateProcessA(ChildWinPath().c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi));
  EXPECT_EQ(ExitCodeWhenEnded(pi.hProcess), 64u);
  Close(pi);

  ASSERT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
}

TEST_F(ProcessTest, ProcessAndThreadHandlesAreSignalledWhenTheProcessEnds) {
  PROCESS_INFORMATION pi = Start("win32_child hold " + dir_.File("release"));
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // This manual-reset event is never set before the wait, so only the process ending can satisfy
  // it, and WAIT_OBJECT_0 + 1 names the process handle.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // The wait blocks before the process ends; its end alone wakes it (a
  // generous bound turns a missed wake-up into a failure, not a hang).
  HANDLE both[2] = {event, pi.hProcess};
  dir_.Write("release", "");
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 60000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  // Signalled for good, and the lowest signalled index wins.
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(event));
  Close(pi);
}

TEST_F(ProcessTest, ArgumentsAndCurrentDirectoryReachTheChild) {
  dir_.Write("Work/keep", "");
  std::string out = dir_.File("out.txt");
  PROCESS_INFORMATION pi =
      Start("\"" + ChildWinPath() + "\" record " + out + " \"two words\" \\\"q\\\" 中文 \"\"",
            (dir_.WinPath() + "WORK").c_str());
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(ExitCodeWhenEnded(pi.hProcess), 0u);
  Close(pi);
  EXPECT_EQ(dir_.Read("out.txt"), dir_.path() + "/Work\ntwo words\n\"q\"\n" + U8(u8"中文") + "\n\n");
}

TEST_F(ProcessTest, StartFailures) {
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::string line = "no_such_program_here arg";
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Unknown program, missing directory, non-executable file and unused process id each map to
  // their own error.
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_NOT_FOUND));
  line = "win32_child exit 0";
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              (dir_.WinPath() + "missing").c_str(), &si, &pi));
  EXPECT_EQ(GetLastError(), Err(ERROR_DIRECTORY));
  dir_.Write("plain.txt", "not a program");
  EXPECT_FALSE(CreateProcessA((dir_.WinPath() + "plain.txt").c_str(), nullptr, nullptr, nullptr,
                              FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), Err(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessTest, RunningProgramsAreFoundByTheirExactPath) {
  // The same program under the hall's name in two folders.
  std::filesystem::create_directories(dir_.File("hall"));
  std::filesystem::create_directories(dir_.File("other"));
  // The same file name in two folders: only the exact path must match.
  std::filesystem::copy_file(ChildHostPath(), dir_.File("hall/Lobbrix.exe"));
  std::filesystem::copy_file(ChildHostPath(), dir_.File("other/Lobbrix.exe"));
  std::string hall = dir_.WinPath() + "hall\\Lobbrix.exe";
  std::string other = dir_.WinPath() + "other\\Lobbrix.exe";
  EXPECT_EQ(FindRunning(hall), -1);

  PROCESS_INFORMATION pi = Start("\"" + hall + "\" hold " + dir_.File("release"));
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(FindRunning(hall), static_cast<long>(pi.dwProcessId));
  std::string upper = hall;
  // The upper-case form fails because FindRunning compares bytes exactly.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(FindRunning(upper), -1);   // letter case counts
  EXPECT_EQ(FindRunning(other), -1);   // another folder

  // This process is listed too and names its own program.
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  EXPECT_EQ(FindRunning(self), static_cast<long>(GetCurrentProcessId()));

  // A handle from OpenProcess sees the same process end.
  HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pi.dwProcessId);
  ASSERT_NE(opened, nullptr);
  dir_.Write("release", "");
  EXPECT_EQ(ExitCodeWhenEnded(opened), 0u);
  EXPECT_EQ(ExitCodeWhenEnded(pi.hProcess), 0u);
  EXPECT_TRUE(CloseHandle(opened));
  Close(pi);
  // Once ended, the process is no longer listed.
  EXPECT_EQ(FindRunning(hall), -1);
}

TEST_F(ProcessTest, ShellExecuteStartsExecutablesAndRecordsTheRest) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;  // 0x440
  info.lpFile = "WIN32_CHILD";  // bare, any case, program folder
  info.lpParameters = "exit 5";
  ASSERT_TRUE(ShellExecuteExA(&info)) << GetLastError();
  // By ShellExecute's convention, a value above 32 means success.
  EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(ExitCodeWhenEnded(info.hProcess), 5u);
  EXPECT_TRUE(CloseHandle(info.hProcess));

  std::string child = ChildWinPath();
  // Without SEE_MASK_NOCLOSEPROCESS no process handle is returned, and starting an executable
  // leaves no record.
  info.fMask = 0;
  info.lpFile = child.c_str();
  info.lpParameters = "";
  ASSERT_TRUE(ShellExecuteExA(&info));
  EXPECT_EQ(info.hProcess, nullptr);  // not asked for
  EXPECT_TRUE(standin::win32::ShellExecuteRecords().empty());

  // Documents, URLs and an executable under the "print" verb are recorded rather than run, each
  // still reporting success. A null verb is recorded as an empty string.
  dir_.Write("readme.txt", "text");
  std::string readme = dir_.WinPath() + "readme.txt";
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", readme.c_str(), nullptr, nullptr, 1)), 32);
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, "http://127.0.0.1/ad.htm", "",
                                                    nullptr, 3)),
            32);
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "print", child.c_str(), "x", "\\tmp", 0)), 32);
  auto records = standin::win32::ShellExecuteRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].verb, "open");
  EXPECT_EQ(records[0].file, readme);
  EXPECT_EQ(records[0].show, 1);
  EXPECT_EQ(records[1].verb, "");
  EXPECT_EQ(records[1].file, "http://127.0.0.1/ad.htm");
  EXPECT_EQ(records[2].verb, "print");
  EXPECT_EQ(records[2].parameters, "x");
  EXPECT_EQ(records[2].directory, "\\tmp");

  // A missing document yields SE_ERR_FNF.
  EXPECT_EQ(reinterpret_cast<INT_PTR>(
                ShellExecuteA(nullptr, nullptr, (dir_.WinPath() + "none.txt").c_str(), nullptr, nullptr, 1)),
            SE_ERR_FNF);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "no_such_program";
  // A missing program fails with ERROR_FILE_NOT_FOUND and leaves hProcess null even when a handle
  // was asked for.
  EXPECT_FALSE(ShellExecuteExA(&info));
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(info.hProcess, nullptr);
}

}  // namespace

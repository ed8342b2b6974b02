// Named mutexes seen across processes: a helper process (win32_mutex_holder)
// holds names while the test creates them, and the other way round.

#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/win32.h"
#include "testing/temp_dir.h"

// Declared for posix_spawn, so the helper inherits this process's environment, including the
// XDG_RUNTIME_DIR that SetUp points at the temporary folder; without it the helper would look for
// names elsewhere.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The helper program, running with pipes on its standard input and output.
class Holder {
 public:
  // Starts the helper found next to the test binary, with one argument per name. The helper's
  // standard input is the read end of one pipe and its standard output the write end of another;
  // O_CLOEXEC keeps the original descriptors out of the child, and only the dup2 copies survive
  // there.
  explicit Holder(const std::vector<std::string>& names) {
    std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "win32_mutex_holder").string();
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv{exe.data()};
    // argv needs writable char pointers, so the names are copied; the copies live until
    // posix_spawn has returned.
    std::vector<std::string> copies = names;
    for (auto& n : copies) argv.push_back(n.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent keeps only its own ends; keeping out[1] open would stop fgets from ever seeing
    // end of file after the helper exits.
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = fdopen(out[0], "r");
  }
  // Release runs before fclose, so the helper has been told to finish and has been waited for.
  ~Holder() {
    Release();
    if (from_child_) fclose(from_child_);
  }
  // One answer per name given: "created", "exists" or "failed <error>".
  std::vector<std::string> Answers(size_t n) {
    // Reads at most n lines and stops early at end of file, so a helper that died yields a shorter
    // vector and the comparison fails instead of blocking. A line over 255 characters would come
    // back split into several entries.
    std::vector<std::string> lines;
    char buf[256];
    while (lines.size() < n && fgets(buf, sizeof buf, from_child_)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // Lets the helper close its handles and end.
  void Release() {
    // Closing the only write end gives the helper end of file on its input. Reap then waits for
    // it, so its names are free when Release returns, which the tests rely on before expecting
    // kNew.
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
    Reap();
  }
  void Kill() {
    // SIGKILL leaves the helper no chance to close its handles; the test checks that its names are
    // freed all the same.
    if (pid_ > 0) kill(pid_, SIGKILL);
    Reap();
  }

 private:
  void Reap() {
    // pid_ is zeroed after waiting, so Release, Kill and the destructor can each run after the
    // others without waiting twice.
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  pid_t pid_ = 0;
  int to_child_ = -1;
  FILE* from_child_ = nullptr;
};

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kernel state from earlier tests is cleared, and lock files are sent into a fresh temporary
    // folder that LockFiles can inspect; the previous value is kept for TearDown.
    standin::win32::ResetKernel();
    const char* old = getenv("XDG_RUNTIME_DIR");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    for (HANDLE h : handles_) CloseHandle(h);
    if (had_old_) {
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  // Creates name here; returns the last error (ERROR_SUCCESS or
  // ERROR_ALREADY_EXISTS), keeping the handle until the test ends.
  DWORD Create(const std::string& name) {
    // Seeding the last error shows that CreateMutexA clears it for a new name; otherwise a stale
    // value would pass as "exists".
    SetLastError(ERROR_ALREADY_EXISTS);  // must be cleared on success
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    DWORD error = GetLastError();
    EXPECT_NE(h, nullptr) << name;
    if (h) handles_.push_back(h);
    return error;
  }
  void CloseAll() {
    for (HANDLE h : handles_) CloseHandle(h);
    handles_.clear();
  }
  std::vector<std::string> LockFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overload makes a missing folder an empty list instead of an exception.
    for (auto& e : fs::directory_iterator(dir_.path() + "/hall-mutex", ec)) {
      EXPECT_TRUE(e.is_regular_file()) << e.path();
      files.push_back(e.path().filename().string());
    }
    return files;
  }

  hall::testing::TempDir dir_;
  std::vector<HANDLE> handles_;
  bool had_old_ = false;
  std::string old_;
};

const DWORD kExists = ERROR_ALREADY_EXISTS;
const DWORD kNew = ERROR_SUCCESS;

TEST_F(NamedMutexTest, ANameHeldByAnotherProcessAlreadyExists) {
  const std::string name = "#Qelvo#Update#7758#3721#1314$Show&Me@The*Money)=>";
  Holder other({name});
  ASSERT_EQ(other.Answers(1), std::vector<std::string>{"created"});
  // A second handle in this process also reports the name as existing.
  EXPECT_EQ(Create(name), kExists);
  EXPECT_EQ(Create(name), kExists);
  CloseAll();
  other.Release();
  // Nobody holds it now: this process creates it, and another sees it.
  EXPECT_EQ(Create(name), kNew);
  Holder second({name});
  EXPECT_EQ(second.Answers(1), std::vector<std::string>{"exists"});
  second.Release();
  CloseAll();
  EXPECT_TRUE(LockFiles().empty());  // the last holder removed its file
}

TEST_F(NamedMutexTest, AKilledHolderLetsGoOfItsNames) {
  Holder other({"hall-test-killed"});
  ASSERT_EQ(other.Answers(1), std::vector<std::string>{"created"});
  EXPECT_EQ(Create("hall-test-killed"), kExists);
  CloseAll();
  other.Kill();
  EXPECT_EQ(Create("hall-test-killed"), kNew);
}

TEST_F(NamedMutexTest, NamesBecomeSafeDistinctFilesInAPrivateFolder) {
  // Separators, escape-like forms, dot names, case variants, GBK bytes and names of MAX_PATH
  // characters must each map to its own file.
  const std::vector<std::string> names = {
      "plain",
      "a/b",
      "a%2Fb",
      "..",
      "..\\..\\etc\\passwd",
      "Case",
      "case",
      "\xC4\xE3\xBA\xC3",  // GBK text
      std::string(MAX_PATH, 'x'),
      std::string(MAX_PATH - 1, 'x') + "y",
  };
  for (const std::string& n : names) EXPECT_EQ(Create(n), kNew) << n;
  // "Local\" names the same object; "Global\" the same namespace.
  EXPECT_EQ(Create("Local\\plain"), kExists);
  EXPECT_EQ(Create("Global\\plain"), kExists);

  std::vector<std::string> files = LockFiles();
  EXPECT_EQ(files.size(), names.size());
  for (const std::string& f : files) {
    // No file name starts with a dot and none exceeds 200 characters, even for the 260-character
    // names.
    EXPECT_NE(f[0], '.');
    EXPECT_LE(f.size(), 200u);
  }
  struct stat st;
  ASSERT_EQ(stat((dir_.path() + "/hall-mutex").c_str(), &st), 0);
  // The lock folder must be private to the owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Holder other(names);
  EXPECT_EQ(other.Answers(names.size()), std::vector<std::string>(names.size(), "exists"));
  other.Release();
  CloseAll();
  EXPECT_TRUE(LockFiles().empty());

  SetLastError(0);
  // 261 characters are refused with ERROR_FILENAME_EXCED_RANGE, while 260 were accepted above.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(MAX_PATH + 1, 'x').c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(NamedMutexTest, AFolderOthersCanWriteIsNeverUsed) {
  std::string folder = dir_.path() + "/hall-mutex";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The folder is made writable by everyone; the mutex is still created, but no lock file is put
  // there.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(Create("hall-test-open-folder"), kNew);
  EXPECT_TRUE(LockFiles().empty());
}

TEST_F(NamedMutexTest, OwnershipWorksWithinTheProcess) {
  HANDLE m = CreateMutexA(nullptr, TRUE, "hall-test-owned");
  ASSERT_NE(m, nullptr);
  handles_.push_back(m);
  // The second create returns a handle to the same mutex without a second ownership, so the lock
  // count stays 1: one ReleaseMutex succeeds and the next fails.
  HANDLE again = CreateMutexA(nullptr, TRUE, "hall-test-owned");  // ownership not granted twice
  ASSERT_NE(again, nullptr);
  handles_.push_back(again);
  EXPECT_TRUE(ReleaseMutex(again));  // the one ownership, through either handle
  EXPECT_FALSE(ReleaseMutex(m));
}

}  // namespace

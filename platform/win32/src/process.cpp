// Processes over posix_spawn and pidfds, the process list over /proc, and
// ShellExecute.

#include "win32/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_util.h"
#include "psapi.h"
#include "shellapi.h"
#include "standin/detail/command_line.h"
#include "standin/detail/kernel_object.h"
#include "standin/detail/paths.h"
#include "win32/handle.h"
#include "win32/module.h"
#include "win32/winerror.h"

// The parent's environment, given to posix_spawn whenever the caller passes no environment block.
extern char** environ;

namespace standin::detail {
namespace {

// What every handle to one process shares: its id, a pidfd that becomes
// readable when it ends, and, once known, its exit code.
class ProcessState {
 public:
  // pidfd may be -1 when pidfd_open failed, in which case Ended falls back to kill(pid, 0); child
  // marks a process started by Spawn, the only kind Ended reaps with waitpid.
  ProcessState(pid_t pid, int pidfd, bool child) : pid(pid), pidfd_(pidfd), child_(child) {}
  ~ProcessState();

  // Non-blocking: true once the process has ended (a child is reaped then).
  bool Ended() {
    std::lock_guard<std::mutex> g(lock_);
    if (ended_) return true;
    // The current process never counts as ended, so a handle to it is never signalled.
    if (pid == getpid()) return false;
    if (child_) {
      int status = 0;
      // With WNOHANG, waitpid returns 0 while the child runs and the pid once it is reaped here.
      // It returns -1 when the child was already reaped elsewhere, and that case falls through to
      // the pidfd or kill test below.
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        ended_ = true;
        if (WIFEXITED(status)) {
          exit_code_ = static_cast<DWORD>(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
          // A child killed by a signal reports 128 plus the signal number, e.g. SIGKILL (9) gives
          // 137. A process found ended any other way keeps exit code 0.
          exit_code_ = 128u + static_cast<DWORD>(WTERMSIG(status));
        }
        return true;
      }
      if (r == 0) return false;
      // Reaped by someone else: only the pidfd can tell.
    }
    if (pidfd_ < 0) {
      // Without a pidfd the process counts as ended only when kill fails with ESRCH; EPERM means
      // it still exists, so it stays running.
      ended_ = kill(pid, 0) != 0 && errno == ESRCH;
    } else {
      pollfd p{pidfd_, POLLIN, 0};
      // The zero timeout makes this a non-blocking check: the pidfd is readable once the process
      // has exited.
      ended_ = poll(&p, 1, 0) > 0;
    }
    return ended_;
  }

  // Only meaningful after Ended() has returned true; before that it is 0.
  DWORD ExitCode() {
    std::lock_guard<std::mutex> g(lock_);
    return exit_code_;
  }

  bool child() const { return child_; }
  int pidfd() const { return pidfd_; }
  // Const, so handles may read it without taking the lock.
  const pid_t pid;

 private:
  std::mutex lock_;
  const int pidfd_;
  const bool child_;
  // Latches: once true, Ended returns at once without touching the process again.
  bool ended_ = false;
  DWORD exit_code_ = 0;
};

// Children that ended up without handles before they exited; reaped later
// so they do not stay zombies.
std::mutex& OrphanLock() {
  // Allocated and never freed, so the lock and list stay usable from ProcessState destructors that
  // run during exit.
  static auto* lock = new std::mutex();
  return *lock;
}
std::vector<pid_t>& Orphans() {
  static auto* orphans = new std::vector<pid_t>();
  return *orphans;
}

// Each orphan is polled with WNOHANG. A nonzero result (reaped, or -1 for an id that is no longer
// our child) drops it from the list; a child still running (0) stays for the next call.
void ReapOrphans() {
  std::lock_guard<std::mutex> g(OrphanLock());
  auto& list = Orphans();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
             list.end());
}

ProcessState::~ProcessState() {
  // When the last handle goes before the child was seen to end, its pid is queued for a later
  // Spawn to reap. For a child, ended_ is only set once it has been reaped here or elsewhere, so
  // nothing is left to reap.
  if (child_ && !ended_) {
    std::lock_guard<std::mutex> g(OrphanLock());
    Orphans().push_back(pid);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

// Children by id, so that OpenProcess on a child shares its state.
std::mutex& ChildLock() {
  static auto* lock = new std::mutex();
  return *lock;
}
// Weak pointers keep this map from holding a child's state alive; Spawn sweeps the expired
// entries.
std::map<pid_t, std::weak_ptr<ProcessState>>& Children() {
  static auto* children = new std::map<pid_t, std::weak_ptr<ProcessState>>();
  return *children;
}

int OpenPidfd(pid_t pid) {
  // pidfd_open is called through syscall(); on any failure the caller gets -1 and ProcessState
  // falls back to kill(pid, 0).
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return -1;
  // Close-on-exec keeps the pidfd out of programs started later.
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

// Process handles and the main-thread handles of started processes: both
// are signalled when the process ends. Waits poll the pidfd, which becomes
// readable then.
class ProcessObject : public Waitable {
 public:
  ProcessObject(std::shared_ptr<ProcessState> state, bool main_thread)
      : state(std::move(state)), main_thread(main_thread) {}
  // The argument is ignored and the shared state is checked again on every call, so process and
  // thread handles agree.
  bool IsSignaled(DWORD) const override { return state->Ended(); }
  // A state without a pidfd adds no descriptor to poll.
  void PollFds(std::vector<int>& out) const override {
    if (state->pidfd() >= 0) out.push_back(state->pidfd());
  }
  const std::shared_ptr<ProcessState> state;
  // Marks the thread handle that CreateProcessA returns; StateOf rejects it unless allow_thread is
  // set, so process functions refuse thread handles.
  const bool main_thread;
};

std::shared_ptr<ProcessState> StateOf(HANDLE h, bool allow_thread = false) {
  auto obj = GetKernelObjectAs<ProcessObject>(h);
  if (!obj || (obj->main_thread && !allow_thread)) return nullptr;
  return obj->state;
}

// The process id behind a handle (the pseudo handle is this process), or 0.
pid_t PidOf(HANDLE h) {
  // The pseudo handle has no ProcessState, so it maps straight to getpid().
  if (h == GetCurrentProcess()) return getpid();
  auto state = StateOf(h);
  return state ? state->pid : 0;
}

bool IsExecutable(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

bool IsRegular(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks for a program file. An absolute name is taken as it is; a relative
// name with a folder is relative to `base` (a Windows-form folder) or, without
// one, to the current directory; a bare name is looked for in `base`, the
// program's folder, the current directory and PATH. In each place the name
// as given is tried before the name with ".exe".
std::string FindProgram(const std::string& gbk_name, const std::string& base) {
  // ".exe" is added only when the last path component has no dot. For example, "tools\run" tries
  // "tools\run" and then "tools\run.exe", while "run.bat" tries only itself.
  size_t sep = LastSeparator(gbk_name);
  std::vector<std::string> names{gbk_name};
  if (gbk_name.find('.', sep == std::string::npos ? 0 : sep + 1) == std::string::npos) {
    names.push_back(gbk_name + ".exe");
  }
  // Absolute means a leading slash or backslash, or a colon as the second byte, as in "C:x".
  bool absolute = !gbk_name.empty() && (gbk_name[0] == '\\' || gbk_name[0] == '/' ||
                                        (gbk_name.size() > 1 && gbk_name[1] == ':'));
  std::vector<std::string> folders;  // Windows form, each empty or ending in '\'
  auto add_host_folder = [&](const std::string& host) {
    if (std::optional<std::string> win = WindowsPath(host)) folders.push_back(*win + "\\");
  };
  // base gets a trailing '\' so that folder + name joins cleanly; it is skipped for absolute
  // names, which cannot be prefixed.
  if (!base.empty() && !absolute) folders.push_back(base.back() == '\\' ? base : base + "\\");
  // The empty folder stands for the name itself, which HostPath resolves against the current
  // directory. For a bare name, it is added below at the current-directory position instead.
  if (absolute || (sep != std::string::npos && base.empty())) folders.push_back("");
  if (sep == std::string::npos) {
    // Order for a bare name: base (added above), the program's folder, the current directory, then
    // each PATH entry in turn.
    add_host_folder(ProgramFolder());
    folders.push_back("");
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    size_t pos = 0;
    while (pos < list.size()) {
      // PATH is split on ':' as host paths. Empty entries, as in "a::b", are skipped, and find's
      // npos is clamped so the last entry is still taken.
      size_t colon = std::min(list.find(':', pos), list.size());
      if (colon > pos) add_host_folder(list.substr(pos, colon - pos));
      pos = colon + 1;
    }
  }
  for (const std::string& folder : folders) {
    for (const std::string& name : names) {
      std::optional<std::string> host = HostPath(folder + name);
      // Only a regular file is required here; ShellRun checks execute permission itself. An empty
      // result means nothing was found.
      if (host && IsRegular(*host)) return *host;
    }
  }
  return std::string();
}

// Starts host program `exe` with UTF-8 arguments. Returns 0 or a Win32 error.
DWORD Spawn(const std::string& exe, const std::vector<std::string>& args, char* const* envp,
            const std::string& directory, std::shared_ptr<ProcessState>* state) {
  std::vector<char*> argv;
  // argv points into args, so args must outlive posix_spawn; the null entry ends the list as exec
  // needs.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The child changes folder before exec, and the parent's current directory is untouched.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  sigset_t none;
  sigemptyset(&none);
  // The child starts with no blocked signals instead of inheriting this thread's mask; the mask
  // applies only with POSIX_SPAWN_SETSIGMASK set.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  // Queued orphans are reaped before each new child starts, the only place in this file the list
  // is drained.
  ReapOrphans();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp ? envp : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno; ENOENT becomes
  // ERROR_FILE_NOT_FOUND and anything else goes through ErrorFromErrno.
  if (rc != 0) return rc == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(rc);
  *state = std::make_shared<ProcessState>(pid, OpenPidfd(pid), true);
  std::lock_guard<std::mutex> g(ChildLock());
  auto& children = Children();
  // Expired entries are pruned on every spawn, so the map does not grow with every child ever
  // started.
  for (auto it = children.begin(); it != children.end();) {
    it = it->second.expired() ? children.erase(it) : std::next(it);
  }
  // Registering under the pid lets OpenProcess on this id share the state, and with it the exit
  // code that only the reaping waitpid can see.
  children[pid] = *state;
  return 0;
}

HANDLE NewHandle(const std::shared_ptr<ProcessState>& state, bool main_thread) {
  return InsertKernelObject(std::make_shared<ProcessObject>(state, main_thread));
}

// Null input gives an empty string and leaves ok alone. A failed conversion clears ok, so callers
// can convert several strings and check once.
std::string Utf8OrEmpty(LPCSTR gbk, bool* ok) {
  if (gbk == nullptr) return std::string();
  std::optional<std::string> u = GbkToUtf8(gbk);
  if (!u) *ok = false;
  return u.value_or(std::string());
}

// Folder for the child: empty (inherit) or an existing host folder.
bool MapDirectory(LPCSTR directory, std::string* host) {
  // Cleared first, so an empty result means the child inherits the current directory.
  host->clear();
  if (directory == nullptr || *directory == '\0') return true;
  std::optional<std::string> mapped = HostPath(directory);
  struct stat st;
  if (!mapped || stat(mapped->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // Fails with ERROR_DIRECTORY when the path cannot be mapped, does not exist, or is not a
    // folder.
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  *host = *mapped;
  return true;
}

// The target of /proc/<pid>/exe; empty when the link cannot be read, which callers report as
// access denied.
std::string ExePathOf(pid_t pid) { return ReadLink("/proc/" + std::to_string(pid) + "/exe"); }

// ShellExecute's work. Returns a value above 32 or an SE_ERR_* code.
INT_PTR ShellRun(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show,
                 HANDLE* process) {
  if (process) *process = nullptr;
  // A null or empty file fails as not found before anything else is looked at.
  if (file == nullptr || *file == '\0') return SE_ERR_FNF;
  std::string verb_text = verb ? verb : "";
  std::string dir_text = directory ? directory : "";
  // An empty verb counts as "open"; the comparison ignores ASCII case.
  bool open = verb_text.empty() || AsciiLower(verb_text) == "open";
  std::string name = file;
  // Names containing "://" or starting with "mailto:" are addresses and are never searched for on
  // disk.
  bool address = name.find("://") != std::string::npos || AsciiLower(name).rfind("mailto:", 0) == 0;
  std::string host = address ? std::string() : FindProgram(name, dir_text);
  // Only an "open" of an executable file found on disk is spawned. Other found files, other verbs
  // and addresses fall through to RecordShellExecute below.
  if (open && !host.empty() && IsExecutable(host)) {
    bool ok = true;
    // args[0] is the file name as the caller gave it, in UTF-8, not the resolved host path.
    std::vector<std::string> args{Utf8OrEmpty(file, &ok)};
    std::string params = Utf8OrEmpty(parameters, &ok);
    if (!ok) return SE_ERR_FNF;
    // The parameters are split as the arguments after a program name.
    std::vector<std::string> rest = SplitCommandLine("x " + params);
    args.insert(args.end(), rest.begin() + 1, rest.end());
    std::string cwd;
    // An unusable directory is reported as path not found, with ERROR_DIRECTORY left as the last
    // error.
    if (!MapDirectory(directory, &cwd)) return SE_ERR_PNF;
    std::shared_ptr<ProcessState> state;
    DWORD error = Spawn(host, args, nullptr, cwd, &state);
    if (error != 0) {
      SetLastError(error);
      // Every spawn failure other than a missing file is reported as access denied.
      return error == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : SE_ERR_ACCESSDENIED;
    }
    if (process) *process = NewHandle(state, false);
    // Any value above 32 means success to ShellExecute callers.
    return 42;
  }
  if (!address && host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  // Recorded with the caller's strings as given, not converted to UTF-8.
  RecordShellExecute({verb_text, name, parameters ? parameters : "", dir_text, show});
  return 42;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // The program name has its own rule. A quoted name runs to the next quote with no escapes, so
  // `"a b\x" -v` gives a b\x. An unquoted name runs to the first blank, and an empty line gives
  // one empty string.
  if (i < line.size() && line[i] == '"') {
    size_t end = line.find('"', i + 1);
    if (end == std::string_view::npos) end = line.size();
    args.emplace_back(line.substr(i + 1, end - i - 1));
    // Steps past the closing quote only when there is one.
    i = end < line.size() ? end + 1 : end;
  } else {
    size_t end = i;
    while (end < line.size() && !blank(line[end])) ++end;
    args.emplace_back(line.substr(i, end - i));
    i = end;
  }
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    // Blanks end an argument only outside quotes.
    while (i < line.size() && (quoted || !blank(line[i]))) {
      // Backslashes are special only before a quote. 2n of them give n backslashes and the quote
      // toggles quoting; 2n+1 give n backslashes and a literal quote. For example, a\\\"b (three)
      // gives a\"b.
      if (line[i] == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          // Backslashes not followed by a quote are kept literally, e.g. a\\b stays a\\b.
          arg.append(n, '\\');
        }
      } else if (line[i] == '"') {
        // Inside quotes, a doubled quote yields one literal quote and quoting continues, so "a""b"
        // gives a"b.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // Pushed even when empty, so "" on the line yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace standin::detail

using namespace standin::detail;

extern "C" {

BOOL CreateProcessA(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process_security,
                    LPSECURITY_ATTRIBUTES thread_security, BOOL inherit_handles, DWORD flags,
                    LPVOID environment, LPCSTR current_directory, LPSTARTUPINFOA startup,
                    LPPROCESS_INFORMATION info) {
  (void)process_security;
  (void)thread_security;
  (void)inherit_handles;
  (void)startup;
  bool has_app = application != nullptr && *application != '\0';
  bool has_line = command_line != nullptr && *command_line != '\0';
  if (info == nullptr || (!has_app && !has_line)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // posix_spawn runs the child at once, so a suspended start is refused.
  if (flags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  bool ok = true;
  // When a command line is given it supplies all the arguments, and application only names the
  // executable. Without a command line, the arguments are just the application name.
  std::string line = Utf8OrEmpty(has_line ? command_line : nullptr, &ok);
  std::string app = Utf8OrEmpty(has_app ? application : nullptr, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> args = has_line ? SplitCommandLine(line) : std::vector<std::string>{app};
  std::string exe;
  if (has_app) {
    // An explicit application is only mapped and must be a regular file; it gets no search and no
    // ".exe".
    std::optional<std::string> host = HostPath(application);
    if (host && IsRegular(*host)) exe = *host;
  } else {
    // Otherwise the first argument is converted back to GBK and searched with no base, so bare
    // names go through the program folder, current directory and PATH.
    exe = FindProgram(*Utf8ToGbk(args[0]), std::string());
  }
  if (exe.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string cwd;
  // MapDirectory has already set the last error.
  if (!MapDirectory(current_directory, &cwd)) return FALSE;
  // The environment block: "NAME=value\0...\0\0".
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  if (environment != nullptr) {
    // Each string runs to its NUL, and an empty string ends the block. A string that fails to
    // convert is passed on as raw bytes.
    for (const char* p = static_cast<const char*>(environment); *p; p += std::strlen(p) + 1) {
      std::optional<std::string> u = GbkToUtf8(p);
      env_strings.push_back(u.value_or(p));
    }
    // envp points into env_strings, which must stay unchanged until Spawn returns.
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
  std::shared_ptr<ProcessState> state;
  DWORD error = Spawn(exe, args, environment ? envp.data() : nullptr, cwd, &state);
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  info->hProcess = NewHandle(state, false);
  // The thread handle shares the state, so it is signalled when the process ends. The pid doubles
  // as the thread id.
  info->hThread = NewHandle(state, true);
  info->dwProcessId = static_cast<DWORD>(state->pid);
  info->dwThreadId = static_cast<DWORD>(state->pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  if (exit_code == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The current process is always still running from its own point of view.
  if (process == GetCurrentProcess()) {
    *exit_code = STILL_ACTIVE;
    return TRUE;
  }
  // Thread handles are rejected here. Ended() reaps a child that has just exited, and STILL_ACTIVE
  // is reported until then.
  std::shared_ptr<ProcessState> state = StateOf(process);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exit_code = state->Ended() ? state->ExitCode() : STILL_ACTIVE;
  return TRUE;
}

HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id) {
  (void)access;
  (void)inherit;
  pid_t pid = static_cast<pid_t>(process_id);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> g(ChildLock());
    auto it = Children().find(pid);
    if (it != Children().end()) {
      // A running child of ours gets a handle to its existing state, so waits and exit codes
      // agree. An ended or expired entry falls through to a fresh pidfd-backed state that is not a
      // child and is never reaped here.
      if (auto state = it->second.lock(); state && !state->Ended()) return NewHandle(state, false);
    }
  }
  int fd = OpenPidfd(pid);
  if (fd < 0) {
    // Any error other than EPERM, such as a pid that no longer exists, is reported as
    // ERROR_INVALID_PARAMETER.
    SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewHandle(std::make_shared<ProcessState>(pid, fd, false), false);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL EnumProcesses(DWORD* ids, DWORD bytes, LPDWORD bytes_needed) {
  if (ids == nullptr || bytes_needed == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), closedir);
  if (!dir) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  std::vector<DWORD> found;
  while (dirent* e = readdir(dir.get())) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    // Only names that are entirely a positive decimal fitting a DWORD count, so "self" and other
    // entries are skipped.
    if (end != e->d_name && *end == '\0' && pid > 0 && pid <= 0xFFFFFFFFul) {
      found.push_back(static_cast<DWORD>(pid));
    }
  }
  std::sort(found.begin(), found.end());
  // Copies as many ids, smallest first, as fit in whole DWORDs; for example, 10 bytes hold 2.
  // bytes_needed is the number of bytes written.
  size_t room = bytes / sizeof(DWORD);
  size_t n = std::min(room, found.size());
  std::copy(found.begin(), found.begin() + static_cast<ptrdiff_t>(n), ids);
  *bytes_needed = static_cast<DWORD>(n * sizeof(DWORD));
  return TRUE;
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD bytes_needed) {
  pid_t pid = PidOf(process);
  if (pid == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (bytes_needed == nullptr || (modules == nullptr && bytes > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reading the executable link both confirms the process exists and checks that we may inspect
  // it.
  if (ExePathOf(pid).empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *bytes_needed = sizeof(HMODULE);
  // The one reported module is this process's main-module handle, which GetModuleFileNameExA
  // accepts as any process's executable.
  if (bytes >= sizeof(HMODULE)) modules[0] = GetModuleHandleA(nullptr);
  return TRUE;
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR buffer, DWORD size) {
  pid_t pid = PidOf(process);
  if (pid == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // For this process, the module's own file name is returned.
  if (pid == getpid()) return GetModuleFileNameA(module, buffer, size);
  // For another process, only null or this main-module handle are accepted, and both mean its
  // executable.
  if (module != nullptr && module != GetModuleHandleA(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string exe = ExePathOf(pid);
  if (exe.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  std::optional<std::string> win = WindowsPath(exe);
  if (!win) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // The host path is returned in Windows form, truncated to fit the buffer.
  return CopyOutTruncated(*win, buffer, size);
}

HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show) {
  (void)window;
  HANDLE process = nullptr;
  INT_PTR result = ShellRun(verb, file, parameters, directory, show, &process);
  // The handle cannot be returned, so it is closed. If it was the last handle, a running child is
  // queued as an orphan.
  if (process) CloseHandle(process);
  // The SE_ERR_* code or success value is returned cast to HINSTANCE.
  return reinterpret_cast<HINSTANCE>(result);
}

BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
  // cbSize must match this structure exactly.
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE process = nullptr;
  INT_PTR result = ShellRun(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                            info->nShow, &process);
  info->hInstApp = reinterpret_cast<HINSTANCE>(result);
  // hProcess stays null unless a program was spawned and SEE_MASK_NOCLOSEPROCESS asks for it;
  // recorded addresses and documents never give a handle.
  info->hProcess = nullptr;
  if (process) {
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
      info->hProcess = process;
    } else {
      CloseHandle(process);
    }
  }
  if (result <= 32) {
    // Maps back to a Win32 error, replacing whatever ShellRun set: not found, path not found, or
    // otherwise access denied.
    SetLastError(result == SE_ERR_FNF ? ERROR_FILE_NOT_FOUND
                                      : (result == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED));
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

// System information, power status, debug output and the test control of the
// kernel part's files, modules, processes and system functions.

#include "win32/system.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_util.h"
#include "standin/win32.h"
#include "win32/handle.h"
#include "win32/winerror.h"

// Needed for the case-insensitive scan in GetEnvironmentVariableA.
extern char** environ;

namespace {

constexpr SYSTEM_POWER_STATUS kDefaultPower = {AC_LINE_ONLINE, BATTERY_FLAG_NO_BATTERY,
                                               BATTERY_PERCENTAGE_UNKNOWN, 0, BATTERY_LIFE_UNKNOWN,
                                               BATTERY_LIFE_UNKNOWN};

// Every field is guarded by lock. The test control functions set these fields, and
// ResetKernelFiles restores the defaults.
struct State {
  std::mutex lock;
  SYSTEM_POWER_STATUS power = kDefaultPower;
  bool power_fails = false;
  std::vector<std::string> debug_output;
  bool echo = false;
  std::vector<standin::win32::ShellExecuteRecord> shell_records;
  std::string initial_directory;
};

// The lambda runs once, at the first call; getcwd with a null buffer allocates the path, which is
// freed after copying.
State& Kernel() {
  static State* state = [] {
    auto* s = new State();  // lives until exit
    if (char* cwd = getcwd(nullptr, 0)) {
      s->initial_directory = cwd;
      free(cwd);
    }
    return s;
  }();
  return *state;
}

// The directory the process started in is taken when the library loads.
[[maybe_unused]] const bool kInitialDirectoryTaken = (Kernel(), true);

// Values above 32 bits are clamped: 16 GiB becomes 0xFFFFFFFF.
SIZE_T Cap(uint64_t v) { return static_cast<SIZE_T>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v); }

}  // namespace

namespace standin::detail {

void RecordShellExecute(standin::win32::ShellExecuteRecord record) {
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  k.shell_records.push_back(std::move(record));
}

}  // namespace standin::detail

namespace standin::win32 {

void SetPowerStatus(const SYSTEM_POWER_STATUS& status) {
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  k.power = status;
}

void SetPowerStatusFails(bool fails) {
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  k.power_fails = fails;
}

std::vector<std::string> DebugOutput() {
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  return k.debug_output;
}

void SetDebugOutputEcho(bool echo) {
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  k.echo = echo;
}

std::vector<ShellExecuteRecord> ShellExecuteRecords() {
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  return k.shell_records;
}

// The directory is copied under the lock, and the lock is released before other modules are reset
// and chdir runs. A failed chdir is only reported on stderr.
void ResetKernelFiles() {
  State& k = Kernel();
  std::string directory;
  {
    std::lock_guard<std::mutex> g(k.lock);
    k.power = kDefaultPower;
    k.power_fails = false;
    k.debug_output.clear();
    k.echo = false;
    k.shell_records.clear();
    directory = k.initial_directory;
  }
  SetModuleSearchFolders(std::nullopt);
  SetMissingModules({});
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    std::fprintf(stderr, "win32: cannot return to %s\n", directory.c_str());
  }
}

}  // namespace standin::win32

extern "C" {

// Either structure size is accepted; any other size fails.
BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                          info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  // Zeroing skips the first DWORD, dwOSVersionInfoSize, so the caller's size survives for the
  // check below.
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(info->szCSDVersion, "Service Pack 3");
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = 3;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
  }
  return TRUE;
}

// Sizes come from /proc/meminfo in KiB. If the file cannot be read, every figure stays zero and
// the load is reported as 0.
void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (status == nullptr) return;
  uint64_t total = 0, available = 0, swap_total = 0, swap_free = 0;
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t kib = 0;
    fields >> key >> kib;
    if (key == "MemTotal:") total = kib * 1024;
    if (key == "MemAvailable:") available = kib * 1024;
    if (key == "SwapTotal:") swap_total = kib * 1024;
    if (key == "SwapFree:") swap_free = kib * 1024;
  }
  std::memset(status, 0, sizeof(*status));
  status->dwLength = sizeof(MEMORYSTATUS);
  // With total 8 GiB and available 2 GiB, the load is 6*100/8 = 75.
  status->dwMemoryLoad = total ? static_cast<DWORD>((total - available) * 100 / total) : 0;
  status->dwTotalPhys = Cap(total);
  status->dwAvailPhys = Cap(available);
  status->dwTotalPageFile = Cap(total + swap_total);
  status->dwAvailPageFile = Cap(available + swap_free);
  status->dwTotalVirtual = 0x7FFE0000;
  status->dwAvailVirtual = 0x7FFE0000;
}

// With power_fails set and a non-null status, this fails with ERROR_NOT_SUPPORTED, letting tests
// exercise the failure path.
BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status) {
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  if (status == nullptr || k.power_fails) {
    SetLastError(status == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  *status = k.power;
  return TRUE;
}

// Each call adds one entry to DebugOutput, unsplit. Echoing happens under the lock, so concurrent
// messages do not interleave on stderr.
void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  State& k = Kernel();
  std::lock_guard<std::mutex> g(k.lock);
  k.debug_output.emplace_back(text);
  if (k.echo) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  // The buffer is zeroed and gethostname gets one byte less than its size, so the name is always
  // terminated.
  if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0') std::strcpy(host, "localhost");
  std::string name(host);
  // "build-host.example" becomes "BUILD-HOST", which needs a buffer of 11. A short buffer gets the
  // size with the terminator, while success reports the length without it.
  name = name.substr(0, name.find('.'));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (buffer == nullptr || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

// An exact getenv match is tried first, then the first entry of environ whose name matches
// ignoring case.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const char* value = std::getenv(name);
  if (value == nullptr) {
    size_t len = std::strlen(name);
    for (char** e = environ; e && *e; ++e) {
      if (std::strlen(*e) > len && (*e)[len] == '=' && strncasecmp(*e, name, len) == 0) {
        value = *e + len + 1;
        break;
      }
    }
  }
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // An empty value returns 0 like a missing one; callers tell them apart by the last error,
  // NO_ERROR here.
  if (*value == '\0') {
    if (buffer && size > 0) buffer[0] = '\0';
    SetLastError(NO_ERROR);
    return 0;
  }
  return standin::detail::CopyOutText(value, buffer, size);
}

}  // extern "C"

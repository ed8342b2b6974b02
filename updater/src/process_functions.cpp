/*
 * Wraps Win32 process calls for the updater: a named mutex taken at start, the folder of the
 * running executable, and a search of all processes for one whose main module has a given path. It
 * also gives two ways to start a program: through the shell, or through CreateProcess with an
 * optional wait.
 */
#include "process_functions.h"

#include <io.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstring>
#include <vector>


const char kInstanceMutexName[] = "#Qelvo#Update#7758#3721#1314$Show&Me@The*Money)=>";

HANDLE CreateInstanceMutex(bool* already_running) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, kInstanceMutexName);
  *already_running = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  return mutex;
}

std::string GetProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  char drive[_MAX_DRIVE] = {};
  char dir[_MAX_DIR] = {};
  // The file name and extension are discarded, so "C:\Games\x.exe" gives "C:\Games\".
  _splitpath(path, drive, dir, nullptr, nullptr);
  return std::string(drive) + dir;
}

namespace {

// Every running process id; false when the list cannot be read. The buffer
// grows until the whole list fits (a full buffer may have been cut).
bool ListProcesses(std::vector<DWORD>& ids) {
  ids.assign(1024, 0);
  for (;;) {
    const DWORD bytes = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    DWORD needed = 0;
    if (!EnumProcesses(ids.data(), bytes, &needed)) return false;
    // Example: 1024 ids report needed as 4096, equal to bytes, so the buffer doubles to 2048
    // entries and the call is repeated.
    if (needed < bytes) {
      ids.resize(needed / sizeof(DWORD));
      return true;
    }
    if (ids.size() >= (1u << 24)) return false;  // no sane system has this many
    ids.resize(ids.size() * 2);
  }
}

}  // namespace

int32_t IsProgramRunning(const std::string& path) {
  std::vector<DWORD> ids;
  if (!ListProcesses(ids)) return -1;
  for (DWORD id : ids) {
    // Processes this account cannot open are skipped, and the search goes on.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (!process) continue;
    HMODULE module = nullptr;
    DWORD needed = 0;
    bool same = false;
    // One module slot is enough: the first module EnumProcessModules returns is the process's own
    // executable.
    if (EnumProcessModules(process, &module, sizeof module, &needed)) {
      char name[MAX_PATH] = {};
      if (GetModuleFileNameExA(process, module, name, MAX_PATH) > 0) same = path == name;
    }
    CloseHandle(process);
    if (same) return static_cast<int32_t>(id);
  }
  return -1;
}

HANDLE LaunchProgram(const std::string& file, const std::string& parameters) {
  SHELLEXECUTEINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS makes the shell fill hProcess; on failure it stays null from the
  // memset.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = 0;
  ShellExecuteExA(&info);
  return info.hProcess;
}

bool MakeExecutable(const std::string& path) {
  return _chmod(path.c_str(), _S_IREAD | _S_IWRITE | _S_IEXEC) == 0;
}

bool RunProgramAndWait(const std::string& file, bool wait) {
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  if (!CreateProcessA(file.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  if (wait) WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return true;
}

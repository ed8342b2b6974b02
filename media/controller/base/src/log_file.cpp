/*
 * Keeps one logger that sends text to the debugger, a file and the console, all under one critical
 * section, and the process-wide start and stop of that logger. WriteV adds a time line when the
 * second changes, formats the message and passes it to Write, which sends it to each enabled sink.
 * Open and Close manage the file handle and reset the byte count that caps file output.
 * StartProcessLogIn builds the path and sets g_pLogFile, and StopProcessLog logs a last line and
 * deletes it.
 */
#include "base/log_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>

CLogFile* g_pLogFile = nullptr;

namespace {

constexpr DWORD kDefaultMaxBytes = 0xA00000;  // 10 MiB
constexpr int kMessageLimit = 1022;           // characters of one message

std::atomic<time_t (*)()> g_clock{nullptr};

time_t NowSeconds() {
  time_t (*clock)() = g_clock.load();
  return clock ? clock() : time(nullptr);
}

}  // namespace

void SetLogClock(time_t (*now)()) { g_clock = now; }

CLogFile::CLogFile(int flags, int level, const char* path, BYTE append)
    : m_bFile(0),
      m_bDebugger(0),
      m_bConsole(0),
      m_nLevel(level),
      m_hFile(INVALID_HANDLE_VALUE),
      m_dwLastStamp(0),
      m_dwBytesWritten(0),
      m_dwMaxBytes(kDefaultMaxBytes) {
  InitializeCriticalSection(&m_cs);
  SetFlags(flags);
  // Without a path the file flag stays set but no handle is opened, so file output writes nothing.
  if ((flags & LOG_TO_FILE) && path) Open(path, append);
}

CLogFile::~CLogFile() {
  Close();
  DeleteCriticalSection(&m_cs);
}

void CLogFile::SetFlags(int flags) {
  EnterCriticalSection(&m_cs);
  m_bDebugger = (flags & LOG_TO_DEBUGGER) ? 1 : 0;
  if (flags & LOG_TO_FILE) {
    m_bFile = 1;
  } else {
    // Clearing the file flag closes the handle. Setting it again does not reopen it, so file
    // output stays off until Open.
    Close();
    m_bFile = 0;
  }
  if (flags & LOG_TO_CONSOLE) {
    if (!m_bConsole) AllocConsole();
    m_bConsole = 1;
  } else {
    m_bConsole = 0;
  }
  LeaveCriticalSection(&m_cs);
}

void CLogFile::SetMaxFileBytes(DWORD bytes) {
  EnterCriticalSection(&m_cs);
  m_dwMaxBytes = bytes;
  LeaveCriticalSection(&m_cs);
}

void CLogFile::Open(const char* path, BYTE append) {
  if (!path) return;
  EnterCriticalSection(&m_cs);
  // Closing first also resets the byte count, so the cap counts from each open.
  Close();
  m_bFile = 1;
  // The path and its backup name must fit the Windows path limit.
  std::string backup = std::string(path) + ".bak";
  if (backup.size() < MAX_PATH) {
    if (!append) {
      // Without append the old backup is always deleted, even when there is no current log. The
      // current log then takes the .bak name and CreateFileA starts a new one.
      DeleteFileA(backup.c_str());
      MoveFileA(path, backup.c_str());
    }
    m_hFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
  }
  if (m_hFile == INVALID_HANDLE_VALUE) {
    m_bDebugger = 1;
    m_bFile = 0;
  } else if (append) {
    // OPEN_ALWAYS keeps existing content, so append seeks to the end while non-append truncates
    // what is there.
    SetFilePointer(m_hFile, 0, nullptr, FILE_END);
  } else {
    SetEndOfFile(m_hFile);
  }
  LeaveCriticalSection(&m_cs);
}

void CLogFile::Close() {
  EnterCriticalSection(&m_cs);
  if (m_hFile != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
  }
  m_dwBytesWritten = 0;
  LeaveCriticalSection(&m_cs);
}

void CLogFile::Write(const char* text) {
  DWORD length = static_cast<DWORD>(strlen(text));
  EnterCriticalSection(&m_cs);
  if (m_bDebugger) OutputDebugStringA(text);
  if (m_bConsole) {
    DWORD written = 0;
    WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
  }
  // The cap is tested before the write: the write that crosses it goes out
  // whole, every later one is dropped.
  if (m_bFile && m_hFile != INVALID_HANDLE_VALUE && m_dwBytesWritten < m_dwMaxBytes) {
    DWORD written = 0;
    WriteFile(m_hFile, text, length, &written, nullptr);
    m_dwBytesWritten += written;
  }
  LeaveCriticalSection(&m_cs);
}

void CLogFile::WriteV(const char* format, va_list args) {
  // The lock is held across the time line and the message so both stay together, and Write's own
  // Enter succeeds because a critical section is re-entrant for its owner.
  EnterCriticalSection(&m_cs);
  time_t now = NowSeconds();
  if (static_cast<DWORD>(now) != m_dwLastStamp) {
    m_dwLastStamp = static_cast<DWORD>(now);
    char stamp[32];
    // ctime_r's 26-byte form puts its line feed at index 24, and the copy replaces it with CR LF
    // and a terminator.
    if (ctime_r(&now, stamp)) {
      memcpy(stamp + 24, "\r\n", 3);  // the first 24 characters, then CR LF
      Write(stamp);
    }
  }
  char message[1024];
  // vsnprintf returns the full length even when it cuts: 1022 characters plus a line feed give
  // 1023, so the CR LF test below fails and the cut text ends without a line feed.
  int length = vsnprintf(message, kMessageLimit + 1, format, args);
  message[kMessageLimit] = '\0';
  // Only a final line feed changes, so "abc\r\n" becomes "abc\r\r\n", and an empty message writes
  // nothing.
  if (length >= 1 && length <= kMessageLimit && message[length - 1] == '\n') {
    memcpy(message + length - 1, "\r\n", 3);
  }
  Write(message);
  LeaveCriticalSection(&m_cs);
}

void WriteLog(CLogFile* log, const char* format, ...) {
  if (!log) return;
  va_list args;
  va_start(args, format);
  log->WriteV(format, args);
  va_end(args);
}

std::string GetModuleDirectory(HMODULE module) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // Zero means failure, and a length filling the whole buffer means the path was cut. Both give an
  // empty string.
  if (length == 0 || length >= sizeof path) return {};
  char drive[_MAX_DRIVE];
  char dir[_MAX_DIR];
  _splitpath(path, drive, dir, nullptr, nullptr);
  return std::string(drive) + dir;
}

void StartProcessLog() { StartProcessLogIn(GetModuleDirectory(nullptr)); }

void StartProcessLogIn(const std::string& host_folder) {
  if (g_pLogFile) return;
  int flags = LOG_TO_FILE;
  std::string path;
  if (host_folder.empty()) {
    flags = LOG_TO_DEBUGGER;  // no folder to put the file in
  } else {
    std::string folder = host_folder + "log";
    CreateDirectoryA(folder.c_str(), nullptr);
    path = folder + "\\mavctl.log";
  }
  // Append 0, so each start moves the previous log to mavctl.log.bak.
  g_pLogFile = new CLogFile(flags, 2, path.empty() ? nullptr : path.c_str(), 0);
  WriteLog(g_pLogFile, "DLL_PROCESS_ATTACH.\n");
}

void StopProcessLog() {
  if (!g_pLogFile) return;
  WriteLog(g_pLogFile, "DLL_PROCESS_DETACH.\n");
  delete g_pLogFile;
  g_pLogFile = nullptr;
}

#pragma once
// The diagnostic log: one logger per process, reached through g_pLogFile,
// writing to any of three sinks (the debugger, a file, the console).

#include <windows.h>

#include <cstdarg>
#include <ctime>
#include <string>

// Sink flags of CLogFile's constructor and SetFlags.
#define LOG_TO_DEBUGGER 1
#define LOG_TO_FILE 2
#define LOG_TO_CONSOLE 4

class CLogFile {
 public:
  // With LOG_TO_FILE and a path, opens the file (append 0 first moves an
  // existing log aside to the same name with ".bak" appended).
  CLogFile(int flags, int level, const char* path, BYTE append);
  virtual ~CLogFile();

  void SetFlags(int flags);
  void SetLevel(int level) { m_nLevel = level; }
  int GetLevel() const { return m_nLevel; }
  // File output stops once this many bytes have been written (10 MiB).
  void SetMaxFileBytes(DWORD bytes);

  // Opens the log file; when that fails (or the path leaves no room for
  // ".bak" within MAX_PATH), the debugger takes the output instead.
  void Open(const char* path, BYTE append);
  void Close();

  // Writes text as it is to every enabled sink.
  void Write(const char* text);
  // Formats a message (cut to 1022 characters; a final line feed becomes
  // CR LF) and writes it, after a line with the time whenever the second
  // has changed since the last such line.
  void WriteV(const char* format, va_list args);

 private:
  BYTE m_bFile;
  BYTE m_bDebugger;
  BYTE m_bConsole;
  int m_nLevel;
  HANDLE m_hFile;
  CRITICAL_SECTION m_cs;
  DWORD m_dwLastStamp;
  DWORD m_dwBytesWritten;
  DWORD m_dwMaxBytes;

  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;
};

// The process's logger; null while there is none. Every call site tests it
// before calling WriteLog.
extern CLogFile* g_pLogFile;

// Formats and writes one message. The format is always a literal; outside
// text goes in as an argument ("%s").
void WriteLog(CLogFile* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs through the process's logger while there is one, and does nothing
// otherwise: the test every call site makes.
#define MAV_LOG(...)                                   \
  do {                                                 \
    if (g_pLogFile) WriteLog(g_pLogFile, __VA_ARGS__); \
  } while (0)

// The drive and folder, ending in '\', of a module's file (null: the host
// program); empty when the path cannot be had.
std::string GetModuleDirectory(HMODULE module);

// Library start-up: creates "log" in the host program's folder and the
// logger on "log\mavctl.log" there (the previous log moves to
// "mavctl.log.bak"), logs "DLL_PROCESS_ATTACH." and sets g_pLogFile.
// Nothing happens while a logger exists.
void StartProcessLog();
// The same with an explicit host folder (Windows form, ending in '\').
void StartProcessLogIn(const std::string& host_folder);
// Library shut-down: logs "DLL_PROCESS_DETACH.", deletes the logger and
// clears g_pLogFile.
void StopProcessLog();

// Tests: the seconds clock of the time lines (null restores time()).
void SetLogClock(time_t (*now)());

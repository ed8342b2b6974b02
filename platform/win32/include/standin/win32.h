#pragma once
// Test control of the kernel part of the Windows stand-in (namespace
// standin::win32). Production code never calls this.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/types.h"

namespace standin::win32 {

// ---- Clock -------------------------------------------------------------
// One clock drives timeGetTime, GetTickCount, time-outs of waits and, in the
// user32 part, window timers. Real by default (milliseconds since the
// process started, plus an offset).
enum class ClockMode { Real, Manual, Scaled };
void SetClockMode(ClockMode mode);
ClockMode GetClockMode();
// Switching modes keeps the reading where it is (the clock never jumps).
// Manual mode: the clock stands still until advanced. Advancing wakes waits
// and timers whose time has come (in the other modes it moves the clock
// forward at once).
void AdvanceClock(uint32_t ms);
// Switches to manual mode and sets the reading before the offset to ms.
void SetManualTime(uint32_t ms);
// Scaled mode: clock runs at `factor` times real speed (factor > 0; the
// factor is kept across mode changes).
void SetClockScale(double factor);
// Added to every reading, e.g. 0xFFFFFFFF - 1000 to test the 32-bit wrap.
void SetClockOffset(uint32_t offset);
// The current reading (what timeGetTime returns).
uint32_t Now();

// ---- Multimedia timers ---------------------------------------------------
// Waits until the multimedia timer thread has run every callback due at the
// current reading (e.g. right after AdvanceClock). Returns at once when
// called from a timer callback.
void WaitForTimerCallbacks();
// timeBeginPeriod calls not yet matched by timeEndPeriod.
int TimerPeriodBalance();

// ---- Threads -------------------------------------------------------------
// True while the thread blocks in a wait of the stand-in (a wait function,
// Sleep, or timeKillEvent waiting for a callback): lets a test know that a
// thread has reached its wait before it acts.
bool IsThreadWaiting(DWORD thread_id);

// Where a thread stands in its waits. Two looks that read the same state,
// blocked (or ended) at both, show that the thread stayed in one wait in
// between and so did nothing else: e.g. that it took nothing new to handle.
struct WaitState {
  bool ended = false;    // no such thread runs (any more)
  bool blocked = false;  // blocked in a wait of the stand-in now
  uint64_t waits = 0;    // the waits it has blocked in so far
  bool operator==(const WaitState&) const = default;
  bool Idle() const { return ended || blocked; }
};
WaitState ThreadWaitState(DWORD thread_id);

// The priority last set for a live thread (THREAD_PRIORITY_ERROR_RETURN when
// no such thread runs).
int ThreadPriorityOf(DWORD thread_id);

// Returns the kernel part to its initial state: real clock, no offset, no
// timer period outstanding, empty debug-output capture, default power
// status. Objects, timers and threads that tests still hold are not
// touched.
void ResetKernel();

}  // namespace standin::win32

// ---- Files, modules, processes and system --------------------------------
// Test control of the file, module, process and system functions. Relative
// ini file names resolve against the current directory (on Windows: the
// Windows folder).

#include "win32/system.h"

namespace standin::win32 {

// What GetSystemPowerStatus reports (default: AC online, no system battery).
void SetPowerStatus(const SYSTEM_POWER_STATUS& status);
// Makes GetSystemPowerStatus fail (return FALSE) until cleared.
void SetPowerStatusFails(bool fails);

// Every text given to OutputDebugStringA since the last reset, in order.
std::vector<std::string> DebugOutput();
// Also write each debug text to stderr (off by default).
void SetDebugOutputEcho(bool echo);

// ShellExecuteA/ShellExecuteExA calls that started no program (documents,
// web addresses, verbs other than "open"), in order.
struct ShellExecuteRecord {
  std::string verb;  // empty when none was given
  std::string file;
  std::string parameters;
  std::string directory;
  int show = 0;
};
std::vector<ShellExecuteRecord> ShellExecuteRecords();

// The folders LoadLibraryA searches for a bare module name ("bass.dll"), in
// Windows form, in place of the program's folder and the current directory;
// an empty list finds nothing. std::nullopt restores the usual search. Names
// with a folder are not affected.
void SetModuleSearchFolders(std::optional<std::vector<std::string>> folders);
// LoadLibraryA fails with ERROR_MOD_NOT_FOUND for a module of one of these
// file names ("Tessmark.dll"; ignoring case, in any folder), as if its file
// were missing, until the next call or reset. Modules already loaded stay.
void SetMissingModules(std::vector<std::string> file_names);

// Calls of ReadFile and of SetFilePointerEx (SetFilePointer included) since
// the process started, handles of every kind, failed calls too: a test
// compares two readings to see how a file was read.
struct FileCalls {
  uint64_t reads = 0;
  uint64_t seeks = 0;
};
FileCalls FileCallCounts();

// Returns these parts to their initial state: default power status, empty
// debug capture without echo, no shell records, the usual module search, no
// missing modules and
// the current directory the process started in. Loaded modules and open
// handles stay.
void ResetKernelFiles();

}  // namespace standin::win32

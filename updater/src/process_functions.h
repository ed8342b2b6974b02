#pragma once
// The updater's process helpers: its own folder, the single-instance mutex,
// the test whether a program runs, and starting programs.

#include <windows.h>

#include <cstdint>
#include <string>

// The mutex that keeps a second copy of the updater from running.
extern const char kInstanceMutexName[];

// Creates the single-instance mutex, owned by the caller. *already_running
// is set when another copy holds it (the caller then ends at once; the
// handle it gets back is still to be closed). A null result with
// *already_running false means the mutex could not be made; the program goes
// on without it.
HANDLE CreateInstanceMutex(bool* already_running);

// Drive and folder of the updater's own program, ending with '\'.
std::string GetProgramFolder();

// Process id of the first running process whose program path equals `path`
// exactly (letter case included), or -1 when none does. A process list that
// cannot be read counts as "not running".
int32_t IsProgramRunning(const std::string& path);

// Starts a program through the shell without waiting; the process handle, or
// null. The caller closes the handle.
HANDLE LaunchProgram(const std::string& file, const std::string& parameters);

// Lets the owner start a downloaded file as a program (the execute
// permission this system asks for; Windows runs any file). False when the
// file is missing or its permission cannot be changed.
bool MakeExecutable(const std::string& path);

// Starts a program (no arguments) and, when `wait` is set, waits for it to
// end. False when it could not be started.
bool RunProgramAndWait(const std::string& file, bool wait);

#pragma once
// Process status: the process list and main module names, over /proc.

#include "win32/types.h"

extern "C" {

// Ids of every running process; *bytes_needed is the number of bytes stored
// (equal to the buffer size when the list may have been cut).
BOOL EnumProcesses(DWORD* ids, DWORD bytes, LPDWORD bytes_needed);
// Lists the process's main module only (its program), as the first module.
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD bytes_needed);
// The program path of the process (module null or the main module from
// EnumProcessModules) in Windows form, truncated as GetModuleFileNameA does.
// For this process any module of GetModuleFileNameA may be named.
DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR buffer, DWORD size);

}  // extern "C"

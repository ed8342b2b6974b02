#pragma once
// Kernel handles and the per-thread last-error value.

#include "win32/types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

extern "C" {

BOOL CloseHandle(HANDLE h);
BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target,
                     DWORD access, BOOL inherit, DWORD options);
// Pseudo handle of the current process (-1), accepted by DuplicateHandle.
HANDLE GetCurrentProcess();

DWORD GetLastError();
void SetLastError(DWORD error);

}  // extern "C"

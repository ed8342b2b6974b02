#pragma once
// Processes: CreateProcessA over posix_spawn (no shell), process handles that
// can be waited on, exit codes and OpenProcess. The process list and module
// names are in psapi.h, ShellExecute in shellapi.h.

#include "win32/types.h"

// Also defined, with the same tokens, by the thread and wait headers.
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif
#define CREATE_SUSPENDED 0x00000004u
#define DEBUG_PROCESS 0x00000001
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_NO_WINDOW 0x08000000

#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define SYNCHRONIZE 0x00100000u
#define PROCESS_ALL_ACCESS 0x001F0FFF

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

extern "C" {

// Starts a program without a shell. The command line is split into
// arguments by Windows' rules; with no application name its first argument
// names the program, looked for as given, then in the program's own folder,
// the current directory and PATH (".exe" is tried after the name as given).
// Arguments, paths and the environment block are GBK and reach the host as
// UTF-8. Handles are not inherited and the standard handles of the start-up
// record are ignored: the child shares this process's standard streams.
// CREATE_SUSPENDED is refused (ERROR_NOT_SUPPORTED). The thread handle and
// id stand for the child's main thread and end with it.
BOOL CreateProcessA(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process_security,
                    LPSECURITY_ATTRIBUTES thread_security, BOOL inherit_handles, DWORD flags,
                    LPVOID environment, LPCSTR current_directory, LPSTARTUPINFOA startup,
                    LPPROCESS_INFORMATION info);
// STILL_ACTIVE while the process runs. A process this one did not start
// ends with code 0 as far as it can tell.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);
// Any running process by id (the rights asked for are not checked);
// ERROR_INVALID_PARAMETER when there is none.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);
DWORD GetCurrentProcessId();

}  // extern "C"

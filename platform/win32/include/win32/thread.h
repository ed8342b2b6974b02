#pragma once
// Threads: creation (with a start gate for CREATE_SUSPENDED), ids, exit
// codes, priorities and Sleep. Thread handles are waitable and signalled
// once the thread has ended.

#include "win32/types.h"
#include "win32/winerror.h"

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID param);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD thread_id);
// Ends the calling thread with the given exit code (its C++ objects on the
// stack are destroyed as the thread unwinds).
[[noreturn]] void ExitThread(DWORD exit_code);

// A thread created with CREATE_SUSPENDED waits at its start until the count
// reaches 0. SuspendThread only counts up a thread that has not started yet;
// on a running thread it fails with ERROR_NOT_SUPPORTED.
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);

// The pseudo handle (-2) naming the calling thread.
HANDLE GetCurrentThread();
// Ids are never 0 and never reused within the process; a thread that was
// not created here gets one on its first call.
DWORD GetCurrentThreadId();
DWORD GetThreadId(HANDLE thread);

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// Priorities are recorded (and read back), not applied.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Waits ms on the stand-in clock: real time, or, under the manual clock,
// until the clock has been advanced by ms. Sleep(0) yields.
void Sleep(DWORD ms);
BOOL SwitchToThread();

}  // extern "C"

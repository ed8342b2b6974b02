#pragma once
// Time: the millisecond clock (timeGetTime, GetTickCount), timer resolution
// requests, multimedia timers and the wall-clock date and time.
//
// Every millisecond reading, every wait time-out and every multimedia timer
// follows the one stand-in clock, which tests can make manual, scaled or
// offset (standin/win32.h). The date and time (GetLocalTime, GetSystemTime)
// are the machine's.

#include "win32/types.h"

typedef UINT MMRESULT;

#ifndef MMSYSERR_NOERROR
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_INVALPARAM 11
#endif
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define TIMERR_STRUCT 129

#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_CALLBACK_EVENT_SET 0x0010
#define TIME_CALLBACK_EVENT_PULSE 0x0020
#define TIME_KILL_SYNCHRONOUS 0x0100

typedef struct timecaps_tag {
  UINT wPeriodMin;
  UINT wPeriodMax;
} TIMECAPS, *PTIMECAPS, *LPTIMECAPS;

typedef void(CALLBACK TIMECALLBACK)(UINT timer_id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
typedef TIMECALLBACK* LPTIMECALLBACK;

extern "C" {

// Milliseconds on the stand-in clock (32 bits; wraps after 49.7 days).
DWORD timeGetTime();
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Periods from 1 to 1000000 ms; each begin must be matched by an end with
// the same period (an unmatched end gives TIMERR_NOCANDO).
MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// Starts a multimedia timer: after `delay` ms (and every `delay` ms with
// TIME_PERIODIC) the callback runs on the timer thread, or, with
// TIME_CALLBACK_EVENT_SET, the event handle given as callback is set.
// Returns the timer id (never reused), 0 on failure. A periodic timer that
// falls behind (the clock was advanced) runs once for every period passed.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops a timer. A callback of it that is running when timeKillEvent is
// called has finished when it returns, unless timeKillEvent is called from
// the timer thread itself (inside a callback).
MMRESULT timeKillEvent(UINT timer_id);

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);

}  // extern "C"

#pragma once
// Test control of the kernel part of the Windows stand-in (namespace
// standin::win32). Production code never calls this.

#include <cstdint>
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

// The priority last set for a live thread (THREAD_PRIORITY_ERROR_RETURN when
// no such thread runs).
int ThreadPriorityOf(DWORD thread_id);

// Returns the kernel part to its initial state: real clock, no offset, no
// timer period outstanding, empty debug-output capture, default power
// status. Objects, timers and threads that tests still hold are not
// touched.
void ResetKernel();

}  // namespace standin::win32

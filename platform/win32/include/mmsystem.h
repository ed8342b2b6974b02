#pragma once
// Windows multimedia: the millisecond clock, timer resolution requests,
// multimedia timers and waveform audio (a program includes it after
// windows.h).

#include <windows.h>

#include "win32/clock.h"
#include "win32/wave.h"

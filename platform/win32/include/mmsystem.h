#pragma once
// Windows multimedia: the millisecond clock, timer resolution requests and
// multimedia timers (a program includes it after windows.h).

#include <windows.h>

#include "win32/clock.h"

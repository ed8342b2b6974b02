#pragma once
// Windows multimedia: the millisecond clock, timer resolution requests,
// multimedia timers and waveform audio (a program includes it after
// windows.h), and MAKEFOURCC, the four-character codes that name video and
// audio formats.

#include <windows.h>

#include "win32/clock.h"
#include "win32/wave.h"

#ifndef MAKEFOURCC
#define MAKEFOURCC(a, b, c, d)                                                                   \
  (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) | \
   (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))
#endif

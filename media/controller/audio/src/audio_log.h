#pragma once
// Logging from the audio classes: nothing is written while no logger exists.

#include "base/log_file.h"

#define AUDIO_LOG(...)                                    \
  do {                                                    \
    if (g_pLogFile) WriteLog(g_pLogFile, __VA_ARGS__);    \
  } while (0)

#pragma once
// DirectShow as the camera capture code uses it. The classes are served by
// the stand-in's in-process server ("quartz.dll"), registered under their
// usual identifiers; see standin/dshow.h for the scripted cameras.

#include <windows.h>

#include "control.h"
#include "strmif.h"

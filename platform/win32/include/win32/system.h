#pragma once
// System information: version, memory, power status, debug output, the
// computer name and environment variables.

#include "win32/types.h"

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1
#define VER_SUITE_SINGLEUSERTS 0x00000100

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

#define AC_LINE_OFFLINE 0
#define AC_LINE_ONLINE 1
#define AC_LINE_BACKUP_POWER 2
#define AC_LINE_UNKNOWN 255
#define BATTERY_FLAG_HIGH 1
#define BATTERY_FLAG_LOW 2
#define BATTERY_FLAG_CRITICAL 4
#define BATTERY_FLAG_CHARGING 8
#define BATTERY_FLAG_NO_BATTERY 128
#define BATTERY_FLAG_UNKNOWN 255
#define BATTERY_PERCENTAGE_UNKNOWN 255
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu

typedef struct _SYSTEM_POWER_STATUS {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE SystemStatusFlag;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
} SYSTEM_POWER_STATUS, *LPSYSTEM_POWER_STATUS;

#define MAX_COMPUTERNAME_LENGTH 15

extern "C" {

// Always Windows XP Service Pack 3: 5.1, build 2600, VER_PLATFORM_WIN32_NT.
// dwOSVersionInfoSize must be the size of either structure.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
// The machine's memory, each figure capped at 4 GiB - 1 as a 32-bit system
// reports it; the virtual space is a 32-bit process's 2 GiB, all free.
void GlobalMemoryStatus(LPMEMORYSTATUS status);
// What the tests set through standin::win32 (default: AC online, no battery).
BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status);
// Captured for tests (standin::win32::DebugOutput), echoed to stderr on request.
void OutputDebugStringA(LPCSTR text);
// The host name in capitals, cut to MAX_COMPUTERNAME_LENGTH characters.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
// Names match ignoring case when no exact match exists.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

}  // extern "C"

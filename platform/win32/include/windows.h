#pragma once
// The Windows API subset the system calls, over Linux. Each area has its own
// header under win32/; this umbrella includes all of them, as windows.h does.
// Only A-suffixed functions exist, and there are no min/max/near/far macros.

#include "win32/types.h"
#include "win32/winerror.h"
#include "win32/handle.h"

// Kernel part.
#if __has_include("win32/sync.h")
#include "win32/sync.h"
#endif
#if __has_include("win32/thread.h")
#include "win32/thread.h"
#endif
#if __has_include("win32/clock.h")
#include "win32/clock.h"
#endif
#if __has_include("win32/file.h")
#include "win32/file.h"
#endif
#if __has_include("win32/module.h")
#include "win32/module.h"
#endif
#if __has_include("win32/resource.h")
#include "win32/resource.h"
#endif
#if __has_include("win32/profile.h")
#include "win32/profile.h"
#endif
#if __has_include("win32/codepage.h")
#include "win32/codepage.h"
#endif
#if __has_include("win32/process.h")
#include "win32/process.h"
#endif
#if __has_include("win32/memory.h")
#include "win32/memory.h"
#endif
#if __has_include("win32/system.h")
#include "win32/system.h"
#endif

// User part (windows, messages, timers, dialogs).
#if __has_include("win32/user.h")
#include "win32/user.h"
#endif
#if __has_include("win32/menu.h")
#include "win32/menu.h"
#endif

// GDI part.
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif

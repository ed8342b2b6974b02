#pragma once
// The C run-time's thread functions.

#include "win32/thread.h"

extern "C" {

// Starts a thread (as CreateThread); returns its handle as a number, 0 on
// failure.
uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned init_flags, unsigned* thread_id);
[[noreturn]] void _endthreadex(unsigned exit_code);

}  // extern "C"

#pragma once
// Test control of the WinINet stand-in.

#include <cstddef>

namespace standin::wininet {

// Open handles of every kind (sessions, connections, requests, files).
size_t LiveHandles();

// Calls of InternetReadFile running now (a test waits for a reader to block).
int ReadsInProgress();

// Connection and stall time-outs in milliseconds (defaults 30000 and 60000):
// a transfer that moves no byte for the stall time fails.
void SetTimeouts(long connect_ms, long stall_ms);

// Closes every open handle and restores the default time-outs.
void Reset();

}  // namespace standin::wininet

#pragma once
// Test control of the WinINet stand-in.

#include <cstddef>
#include <string>

namespace standin::wininet {

// Open handles of every kind (sessions, connections, requests, files).
size_t LiveHandles();

// Calls of InternetReadFile running now (a test waits for a reader to block).
int ReadsInProgress();

// Connection and stall time-outs in milliseconds (defaults 30000 and 60000):
// a transfer that moves no byte for the stall time fails.
void SetTimeouts(long connect_ms, long stall_ms);

// The certificates https peers are verified against: a PEM file (host
// path) in place of the system's store; empty restores the system's store.
// Verification itself is always on.
void TrustCertificates(const std::string& pem_file);

// Closes every open handle, restores the default time-outs and the system's
// certificate store.
void Reset();

}  // namespace standin::wininet

#pragma once
// Test control of the COM stand-in (namespace standin::com): the registry,
// loaded servers and live BSTRs. Production code never calls this.

#include <cstddef>
#include <string>
#include <vector>

namespace standin::com {

// ---- Registry ---------------------------------------------------------
// By default the registry lives in memory. When the environment variable
// HALL_REGISTRY_FILE names a file at first use, or a test names one here, the
// registry is loaded from it and every change is written back (to a
// temporary name, then renamed), under a file lock shared with other
// processes; changes made by another process are picked up on the next call.
void UseRegistryFile(const std::string& host_path);  // "" = memory only
std::string RegistryFile();
// Empties the registry (and its file, when one is in use).
void ResetRegistry();
// Every key path below a root, for checks: "HKEY_LOCAL_MACHINE\SOFTWARE\...".
std::vector<std::string> RegistryKeys();

// ---- COM library ------------------------------------------------------
// BSTRs allocated and not yet freed in this process.
size_t LiveBstrCount();
// The calling thread's CoInitialize count.
int ApartmentCount();
// Host paths of the in-process servers loaded so far (they stay loaded).
std::vector<std::string> LoadedServers();

// Registry reset; servers stay loaded, BSTR counts are not touched.
void Reset();

}  // namespace standin::com

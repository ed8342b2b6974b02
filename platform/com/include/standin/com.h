#pragma once
// Test control of the COM stand-in (namespace standin::com): the registry,
// loaded servers and live BSTRs. Production code never calls this.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "unknwn.h"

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
// Paths (Windows form, as registered) of the in-process servers loaded so
// far; they stay loaded.
std::vector<std::string> LoadedServers();

// ---- Running object table ---------------------------------------------
// Display names of the objects registered now, in registration order.
std::vector<std::wstring> RunningObjectNames();

// ---- Property frames --------------------------------------------------
// An OleCreatePropertyFrame call. The objects are live during the call
// only; the record keeps the rest.
struct PropertyFrameCall {
  HWND owner = nullptr;
  UINT x = 0;
  UINT y = 0;
  std::wstring caption;
  std::vector<IUnknown*> objects;  // valid inside the responder only
  std::vector<GUID> pages;
};
// Answers every property frame (its result is the call's); null restores
// the default (S_OK).
void SetPropertyFrameResponder(std::function<HRESULT(const PropertyFrameCall&)> responder);
// Every frame shown since the last reset, objects cleared.
std::vector<PropertyFrameCall> PropertyFrameCalls();

// Registry reset, the property frame responder and records cleared;
// servers stay loaded, BSTR counts and the running object table are not
// touched.
void Reset();

}  // namespace standin::com

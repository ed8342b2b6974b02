#pragma once
// The Web Browser control stand-in (class {8856F961-340A-11D0-A96B-00C04FD705A2}
// in "shdocvw.dll") and its test control (namespace standin::shdocvw).
//
// The control has no page engine: it keeps the address it was sent to, draws
// it as a line of text on white, and records every call of its dispatch
// members, which carry the Web Browser's own DISPIDs:
//   104 Navigate(URL, Flags, TargetFrameName, PostData, Headers): the URL a
//       text, the other four variants (by reference or by value);
//   211 LocationURL (get): the last address navigated to;
//   551 Silent (get, put): a boolean.
// Production code never calls the functions below.

#include <string>
#include <vector>

#include "wtypes.h"

namespace standin::shdocvw {

inline constexpr GUID kWebBrowserClsid = MakeGuid("8856F961-340A-11D0-A96B-00C04FD705A2");
inline constexpr DISPID kDispNavigate = 104;
inline constexpr DISPID kDispLocationUrl = 211;
inline constexpr DISPID kDispSilent = 551;

struct BrowserCall {
  enum class Kind { Navigate, SetSilent };
  Kind kind;
  int browser;      // which control (numbered from 1 in creation order since the last reset)
  std::string url;  // Navigate: the address (GBK)
  std::vector<VARTYPE> options;  // Navigate: the types of the other four arguments (VT_BYREF stripped)
  bool silent = false;           // SetSilent: the value
};

COM_EXPORT std::vector<BrowserCall> Calls();
// Controls alive now.
COM_EXPORT int LiveBrowsers();
// Forgets the calls and restarts the numbering.
COM_EXPORT void Reset();
// Registers the control in the registry of the COM stand-in (what
// DllRegisterServer does), so that containers can create it.
COM_EXPORT bool RegisterControl();

}  // namespace standin::shdocvw

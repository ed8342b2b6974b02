#pragma once
// What the tests of Mavrion's controls share: the module loaded once (as COM
// keeps an in-process server it loaded) with its exports, the events a site
// recorded as numbers, and a short argument for IDispatch calls.

#include <windows.h>

#include <utility>
#include <vector>

#include "testing/control_container.h"

namespace mavrion_test {

using Events = std::vector<std::pair<DISPID, std::vector<LONG>>>;
typedef HRESULT (*ExportProc)();

inline HMODULE MavrionModule() {
  static HMODULE module = LoadLibraryA("Mavrion.dll");
  return module;
}

inline ExportProc MavrionExport(const char* name) {
  return reinterpret_cast<ExportProc>(GetProcAddress(MavrionModule(), name));
}

// The events as (DISPID, arguments); an argument that is no long is -999.
inline Events EventsOf(const hall::testing::ControlContainer& site) {
  Events out;
  for (const hall::testing::ControlContainer::Event& e : site.Events()) {
    std::vector<LONG> args;
    for (const hall::testing::DispArg& a : e.args) args.push_back(a.Value().vt == VT_I4 ? a.Value().lVal : -999);
    out.push_back({e.id, args});
  }
  return out;
}

inline bool HasEvent(const hall::testing::ControlContainer& site, DISPID id, const std::vector<LONG>& args) {
  const Events events = EventsOf(site);
  for (const auto& e : events) {
    if (e.first == id && e.second == args) return true;
  }
  return false;
}

inline hall::testing::DispArg Short(SHORT value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = value;
  return hall::testing::DispArg(v);
}

}  // namespace mavrion_test

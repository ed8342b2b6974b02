// A small shared object for the module tests: it learns its own HMODULE
// while it is being loaded, counts calls in a static (fresh after a reload)
// and reports its unloading through OutputDebugStringA.

#include <windows.h>

#include <cstdio>

#include "standin/detail/modules.h"

namespace {

int g_calls = 0;
HMODULE g_self_at_load = nullptr;

__attribute__((constructor)) void OnLoad() {
  g_self_at_load = standin::detail::ModuleFromAddress(reinterpret_cast<const void*>(&OnLoad));
}

__attribute__((destructor)) void OnUnload() {
  HMODULE self = standin::detail::ModuleFromAddress(&g_calls);
  // Plain C formatting: template statics of the C++ library (such as those
  // behind std::to_string) would make the object impossible to unload.
  char text[64];
  std::snprintf(text, sizeof(text), "probe unloaded %lu",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(self)));
  OutputDebugStringA(text);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ProbeCount() { return ++g_calls; }

extern "C" __attribute__((visibility("default"))) HMODULE ProbeSelfAtLoad() { return g_self_at_load; }

#pragma once
// Test control of "Tessmark.dll" (namespace standin::tessmark), reached
// through the loaded module, since programs load it at run time.
// Production code never calls this.

#include <windows.h>

namespace standin::tessmark {

// Message proxies alive now; -1 while "Tessmark.dll" is not loaded.
inline int LiveMessageProxies() {
  HMODULE module = ::GetModuleHandleA("Tessmark.dll");
  auto count = module ? reinterpret_cast<int (*)()>(::GetProcAddress(module, "StandinLiveMessageProxies")) : nullptr;
  return count ? count() : -1;
}

}  // namespace standin::tessmark

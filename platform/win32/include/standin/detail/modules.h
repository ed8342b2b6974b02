#pragma once
// Module table access for the stand-ins and for shared objects that need
// their own HMODULE (what DllMain receives on Windows). Not for tests.

#include <string>

#include "win32/module.h"

namespace standin::detail {

// The module that holds `address` (code or data of a shared object or of
// the program), registered in the module table if it was not yet. Works
// from a shared object's constructors and destructors, also while
// LoadLibraryA or FreeLibrary of that object runs. Null for an address in no
// module.
HMODULE ModuleFromAddress(const void* address);

// Adds an export to a built-in module (created when needed), e.g.
// ("kernel32.dll", "GetSystemPowerStatus", fn). Names of built-in modules
// match ignoring case; export names match exactly.
void AddBuiltinExport(const std::string& module, const std::string& name, FARPROC function);

}  // namespace standin::detail

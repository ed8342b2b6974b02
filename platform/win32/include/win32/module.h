#pragma once
// Modules: shared objects loaded by their Windows names over dlopen, plus
// built-in modules for the system libraries the system probes
// ("kernel32.dll"). HMODULE values are small numbers from a handle table.

#include "win32/types.h"

// Callers cast the result of GetProcAddress to the function's real type.
// FARPROC is void (*)() here (Windows: INT_PTR (*)()), the one function
// pointer type that such casts do not warn about.
typedef void (*FARPROC)();
typedef void (*NEARPROC)();
typedef void (*PROC)();

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

extern "C" {

// A name without an extension gets ".dll". A name with a folder is mapped
// like every path; a bare name is looked for in the program's own folder,
// then in the current directory, ignoring case. The same file loaded again
// gives the same HMODULE and one more load count; FreeLibrary unloads it
// when the count reaches zero. Fails with ERROR_MOD_NOT_FOUND, or
// ERROR_BAD_EXE_FORMAT when the file is no loadable shared object (the
// loader's message then goes to OutputDebugStringA).
HMODULE LoadLibraryA(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// Exported names only (no ordinals); only symbols of that module itself.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Null gives the program; otherwise a module already in the process, by
// file name (ignoring case) or by path. The load count does not change.
HMODULE GetModuleHandleA(LPCSTR name);
// The module's path in Windows form. When it does not fit, size - 1
// characters are copied and terminated, size is returned and the last error
// is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
BOOL DisableThreadLibraryCalls(HMODULE module);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
// With FROM_ADDRESS, `name` is an address inside the module wanted (code or
// data); otherwise as GetModuleHandleA. Without UNCHANGED_REFCOUNT the load
// count goes up by one, as LoadLibraryA's would.
BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module);

}  // extern "C"

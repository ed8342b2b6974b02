#pragma once
// Resources of a module. On Windows the resource compiler links them into
// the module's file; here a module registers them in code when it is loaded
// (RegisterResourceA, e.g. from arrays generated at build time) and the
// system finds them with the usual calls:
//
//   HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(131), "RCPNG");
//   HGLOBAL loaded = LoadResource(nullptr, found);
//   const void* bytes = LockResource(loaded);
//   DWORD size = SizeofResource(nullptr, found);
//
// Types and names are strings (compared ignoring ASCII case; "#131" is the
// id 131) or ids made with MAKEINTRESOURCEA. A null module is the program.
// The bytes are copied at registration and stay valid for the process.

#include "win32/types.h"

#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#endif

#define RT_RCDATA MAKEINTRESOURCEA(10)

#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// Adds (or replaces) the resource of that type, name and language to the
// module (null: the program). FALSE with ERROR_INVALID_PARAMETER for a null
// type or name, or data missing for a non-zero size.
BOOL RegisterResourceA(HMODULE module, LPCSTR type, LPCSTR name, WORD language, const void* data, DWORD size);

extern "C" {

// The resource of that name and type in the module, in any language (the
// lowest language id when there are several). Null with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no resource of that
// type, ERROR_RESOURCE_NAME_NOT_FOUND when it has none of that name.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// A handle whose LockResource gives the bytes; null for an unknown resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The first byte of a loaded resource (null for anything else).
LPVOID LockResource(HGLOBAL loaded);
// 0 for an unknown resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to free: always FALSE, as on 32-bit Windows.
BOOL FreeResource(HGLOBAL loaded);

}  // extern "C"

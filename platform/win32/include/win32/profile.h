#pragma once
// Ini files ("private profiles"): real files read and written on every call.
// Sections and keys match ignoring ASCII case. A file name without a folder
// is relative to the current directory (Windows would use its own folder).

#include "win32/types.h"

extern "C" {

// Copies the value of section/key (blanks around it and one pair of
// enclosing quotes removed), or the default (trailing blanks removed) when
// the key is missing. A value longer than size - 1 is cut to size - 1
// characters, and size - 1 is returned. A null section lists the section
// names, a null key the section's keys: each name ends with NUL and the list
// with another NUL; when the list does not fit, the last name is cut, two
// NULs end the buffer and size - 2 is returned. Returns the characters
// copied, without the final NUL.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                               DWORD size, LPCSTR file);
// The value of section/key as a decimal integer (0 when it holds none), or
// the default when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file);
// Sets section/key to value, adding the section or key when missing and
// creating the file. A null value deletes the key; a null key deletes the
// whole section. The file is replaced whole (written to a temporary file and
// renamed).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

}  // extern "C"

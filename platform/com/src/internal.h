#pragma once
// Shared internals of the COM stand-in.

#include <string>

#include "wtypes.h"

namespace com_internal {

// GBK (code page 936) text to wide text and back (bad bytes become U+FFFD,
// characters GBK lacks become '?').
std::wstring AnsiToWide(const char* text, size_t length);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const wchar_t* text, size_t length);
std::string WideToAnsi(const std::wstring& text);
// Wide text to UTF-8 and back (for the registry file).
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

// Loads an in-process server by the path its InprocServer32 value holds
// (Windows form) and returns the module handle, or null. Servers stay loaded.
// ServerExport looks up an export of a loaded server.
void* LoadServerModule(const std::wstring& path);
void* ServerExport(void* module, const char* name);

// Case-insensitive comparison of registry and member names (ASCII letters
// fold; other characters compare exactly).
bool NameEquals(const std::wstring& a, const std::wstring& b);
bool NameLess(const std::wstring& a, const std::wstring& b);

// Parses "{XXXXXXXX-...}" (braces required).
bool ParseGuid(const std::wstring& text, GUID* out);
std::wstring GuidText(const GUID& guid);

// Forgets the property frame responder and records (standin::com::Reset).
void ResetPropertyFrames();

}  // namespace com_internal

#pragma once
// Text and path conversions shared by the stand-ins (not for the system's own
// code).
//
// Text in memory is GBK (code page 936); the host's file names, arguments and
// environment are UTF-8. Paths in memory have Windows form: "\tmp\a\b" for
// the host path "/tmp/a/b" (no drive letter). HostPath maps a Windows-form
// path to the host: GBK to UTF-8 first (a GBK trail byte can be 0x5C, the
// backslash), then '\' to '/', then, when the exact name does not exist, each
// component is matched case-insensitively (ASCII letters) against its folder.

#include <optional>
#include <string>
#include <string_view>

namespace standin::detail {

// ---- GBK --------------------------------------------------------------
// GBK lead bytes are 0x81-0xFE; a lead byte and the byte after it form one
// character.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Decodes one character at the start of `bytes` (which must not be empty).
// Returns the number of bytes it takes (1 or 2) and stores the code point,
// or returns 0 when the bytes there are not a GBK character.
size_t DecodeGbk(std::string_view bytes, char32_t* code_point);
// Appends the GBK bytes of one code point; false when GBK has no such
// character.
bool EncodeGbk(char32_t code_point, std::string& out);

// ---- UTF-8 ------------------------------------------------------------
// Same contract as DecodeGbk, for UTF-8 (1 to 4 bytes; overlong forms,
// surrogates and values above 0x10FFFF are invalid).
size_t DecodeUtf8(std::string_view bytes, char32_t* code_point);
// Appends the UTF-8 bytes of one code point; false for a surrogate or a value
// above 0x10FFFF.
bool EncodeUtf8(char32_t code_point, std::string& out);

// Whole-text conversions. nullopt when the input is not valid in its encoding
// or holds a character the other encoding lacks; never a partial result.
std::optional<std::string> GbkToUtf8(std::string_view gbk);
std::optional<std::string> Utf8ToGbk(std::string_view utf8);
// UTF-8 text to GBK where it stands, never failing: a byte that starts no
// character, or a character GBK lacks, becomes one '?' (the text never grows).
// Returns whether no '?' was put in.
bool Utf8ToGbkInPlace(std::string& text);

// ---- Paths ------------------------------------------------------------
// Windows-form GBK path to a host path. Relative paths stay relative (to the
// process's current directory). A leading drive ("C:") is dropped. nullopt
// when the path is not valid GBK.
std::optional<std::string> HostPath(std::string_view windows_path);
// The same without looking at the file system: the host path of the very
// name given, which is what HostPath returns when that name exists.
std::optional<std::string> HostPathAsNamed(std::string_view windows_path);
// Host path to Windows form (UTF-8 to GBK, '/' to '\'). nullopt when the
// name holds a character GBK lacks, or is not valid UTF-8.
std::optional<std::string> WindowsPath(std::string_view host_path);

// ASCII-only case-insensitive equality of two UTF-8 names (what the file
// stand-ins treat as the same name).
bool SameNameNoCase(std::string_view a, std::string_view b);

// Host path of the running program (from /proc/self/exe) and of its folder
// (without a trailing '/').
std::string ProgramPath();
std::string ProgramFolder();

}  // namespace standin::detail

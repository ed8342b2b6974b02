#pragma once
// Text helpers of the engine core for GBK text (code page 936): a byte from
// 0x81 to 0xFE starts a two-byte character whose second byte may be any
// value from 0x40 up, '\\' (0x5C) included.

#include <cstdarg>
#include <cstddef>
#include <string>

namespace sprocade_text {

inline bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The number of leading bytes of s, at most max_bytes, that end on a
// character boundary.
size_t FitLength(const char* s, size_t max_bytes);

// Copies src into dst of cap bytes (terminator included), cut on a character
// boundary when it is longer. A null src copies "".
void CopyText(char* dst, size_t cap, const char* src);

// Copies src into dst of cap bytes only when it fits whole; false (and dst
// unchanged) otherwise.
bool CopyPath(char* dst, size_t cap, const char* src);

// Drops a lead byte left alone at the end of s (half of a character that a
// cut split).
void DropSplitCharacter(char* s);

// The last '\\' of s that is a character of its own, or null.
char* LastBackslash(char* s);

// Every '/' that is a character of its own becomes '\\'.
void SlashesToBackslashes(char* s);

// The text printf makes of format and args, at exactly its length; "" when
// formatting fails.
std::string FormatText(const char* format, va_list args);

// Latin letters that are characters of their own become upper case; the
// bytes of two-byte characters stay as they are.
void UpperCase(char* s);

}  // namespace sprocade_text

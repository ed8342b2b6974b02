/*
 * Walks byte strings one character at a time: a lead byte followed by a non-terminator byte is one
 * two-byte character, and every other byte is one character. Cutting, copying and byte edits go
 * through this walk, so trail bytes are never matched, changed or split off.
 */
#include "text.h"

#include <cstdio>
#include <cstring>

namespace sprocade_text {

size_t FitLength(const char* s, size_t max_bytes) {
  size_t i = 0;
  while (s[i]) {
    // A lead byte just before the terminator counts as one byte. Example: "A" then a two-byte
    // character with max_bytes 2 fits 1.
    size_t n = IsLeadByte(static_cast<unsigned char>(s[i])) && s[i + 1] ? 2 : 1;
    if (i + n > max_bytes) break;
    i += n;
  }
  return i;
}

std::string FormatText(const char* format, va_list args) {
  std::string text;
  if (!format) return text;
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures, and runs on a copy because it consumes the va_list; the second
  // pass writes n bytes plus the terminator into the string's own buffer.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return text;
  text.resize(static_cast<size_t>(n));
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

void CopyText(char* dst, size_t cap, const char* src) {
  if (cap == 0) return;
  if (!src) src = "";
  size_t n = FitLength(src, cap - 1);
  std::memmove(dst, src, n);
  dst[n] = '\0';
}

bool CopyPath(char* dst, size_t cap, const char* src) {
  if (!src) src = "";
  size_t n = std::strlen(src);
  if (n >= cap) return false;
  std::memmove(dst, src, n + 1);
  return true;
}

void DropSplitCharacter(char* s) {
  size_t i = 0;
  while (s[i]) {
    if (IsLeadByte(static_cast<unsigned char>(s[i]))) {
      if (!s[i + 1]) {
        s[i] = '\0';
        return;
      }
      i += 2;
    } else {
      ++i;
    }
  }
}

namespace {

// Calls f(byte&) for every byte of s that is a character of its own.
template <class F>
void ForEachSingleByte(char* s, F f) {
  for (size_t i = 0; s[i];) {
    if (IsLeadByte(static_cast<unsigned char>(s[i])) && s[i + 1]) {
      i += 2;
      continue;
    }
    f(s[i]);
    ++i;
  }
}

}  // namespace

char* LastBackslash(char* s) {
  char* last = nullptr;
  ForEachSingleByte(s, [&last](char& c) {
    if (c == '\\') last = &c;
  });
  return last;
}

void SlashesToBackslashes(char* s) {
  ForEachSingleByte(s, [](char& c) {
    if (c == '/') c = '\\';
  });
}

void UpperCase(char* s) {
  ForEachSingleByte(s, [](char& c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  });
}

}  // namespace sprocade_text

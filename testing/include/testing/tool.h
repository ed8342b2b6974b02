#pragma once
// What the command-line tools beside the tests share: their usage, for
// --help and for wrong arguments, their failure messages and the wide text
// of an argument. Exit codes: 0 done, 1 failed (saying why), 2 wrong
// arguments.

#include <cstdint>
#include <cstdio>
#include <string>

namespace hall::testing {

// Prints the usage: asked for (--help), on standard output, returning 0;
// else, after wrong arguments, on standard error, returning 2.
inline int Usage(const char* usage, bool asked) {
  std::fputs(usage, asked ? stdout : stderr);
  return asked ? 0 : 2;
}

// Says on standard error what failed ("tool: what") and returns 1.
inline int Failed(const char* tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
  return 1;
}

// The same with the HRESULT of the failed call.
inline int Failed(const char* tool, const std::string& what, int32_t hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return Failed(tool, what + " (" + code + ")");
}

// An argument as wide text, byte for byte.
inline std::wstring Wide(const char* text) {
  std::wstring out;
  for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace hall::testing

#pragma once
// What the fuzz targets of the friends library share: a temporary profile
// folder on a memory file system, and text as the chat history gives it back.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "Tessmark/StringUtility.h"
#include "testing/temp_dir.h"

namespace fuzz_history {

// A temporary folder on a memory file system where the machine has one:
// every history line is a committed SQLite transaction.
inline std::unique_ptr<hall::testing::TempDir> MemoryTempDir() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 1);
  return std::make_unique<hall::testing::TempDir>();
}

inline std::string Ansi(const std::string& utf8) {
  std::string out;
  StringUtility::UTF8ToAnsi(utf8, out);
  return out;
}

// Text as the history gives it back: to UTF-8 for the file and back;
// `clean`, when given, says whether the first step converted it whole.
inline std::string Stored(const std::string& ansi, bool* clean = nullptr) {
  std::string utf8;
  const bool ok = StringUtility::AnsiToUTF8(ansi, utf8);
  if (clean) *clean = ok;
  return Ansi(utf8);
}

}  // namespace fuzz_history

#pragma once
// For targets whose parser reads a file: a temporary folder per process
// where the input is written as a file before each run.

#include <cstdint>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace fuzz_input {

inline const hall::testing::TempDir& Folder() {
  static const hall::testing::TempDir folder;
  return folder;
}

// Writes the input as a file of the folder; returns its Windows path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(Folder().File(name), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return Folder().WinPath() + name;
}

}  // namespace fuzz_input

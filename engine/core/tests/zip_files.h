#pragma once
// ZIP files for the engine core's tests, written with minizip: plain or
// with every entry encrypted the traditional PKWARE way, and header fields
// changed afterwards to make damaged packs.

#include <cstdint>
#include <string>
#include <vector>

namespace coretest {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;  // else stored
};

// Writes a ZIP file at a host path; with a password every entry is
// encrypted. Failures are test failures.
void MakeZip(const std::string& host_path, const std::vector<ZipEntry>& entries, const char* password = nullptr);

// Adds delta to the uncompressed size in the local and the central header
// of the entry of that name.
void ShiftZipSize(std::string& zip, const std::string& name, int delta);

// Sets the length of the extra field in the central header of the entry of
// that name, without adding or removing any bytes.
void SetCentralExtraLength(std::string& zip, const std::string& name, uint16_t length);

}  // namespace coretest

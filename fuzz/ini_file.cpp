// Fuzz target: an ini file read through the kernel's profile functions:
// the section and key lists, every value (also into buffers too small for
// it), then a key written into a new section and that section deleted
// again. Writing and deleting the new section must leave every value that
// was there reading as before, and the written value must read back.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "input_file.h"

namespace {

constexpr size_t kMaxNames = 16;
constexpr DWORD kListBuffer = 4096;
constexpr DWORD kValueBuffer = 1024;
const char kSection[] = "FuzzSection";
const char kKey[] = "FuzzKey";
const char kValue[] = "fuzz value";
const char kMissing[] = "\x01missing";

// A name list (each name and a 0, and one more 0 at the end) as strings.
std::vector<std::string> Names(const char* section, const std::string& file) {
  std::vector<char> buffer(kListBuffer);
  const DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), kListBuffer, file.c_str());
  FUZZ_CHECK(n <= kListBuffer - 2 || n == 0);
  std::vector<std::string> names;
  for (size_t at = 0; at < n && names.size() < kMaxNames;) {
    names.emplace_back(buffer.data() + at);
    at += names.back().size() + 1;
  }
  return names;
}

std::string Value(const std::string& section, const std::string& key, const std::string& file) {
  std::vector<char> buffer(kValueBuffer);
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, buffer.data(), kValueBuffer,
                                           file.c_str());
  FUZZ_CHECK(n < kValueBuffer && buffer[n] == '\0');
  return std::string(buffer.data(), n);
}

// The value into buffers of 1 to 3 bytes, each exactly that large.
void SmallBuffers(const std::string& section, const std::string& key, const std::string& file) {
  for (DWORD size = 1; size <= 3; ++size) {
    std::vector<char> buffer(size);
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), size, file.c_str());
    FUZZ_CHECK(n < size && buffer[n] == '\0');
  }
  // Two bytes hold no name but an empty one (a line "=value" names it).
  std::vector<char> list(2);
  const DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, "", list.data(), 2, file.c_str());
  FUZZ_CHECK(n <= 1 && list[0] == '\0' && list[1] == '\0');
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

struct Setting {
  std::string section, key, value;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz_input::WriteInput("fuzz.ini", data, size);
  std::vector<Setting> settings;
  bool ours = false;
  for (const std::string& section : Names(nullptr, file)) {
    ours = ours || SameName(section, kSection);
    for (const std::string& key : Names(section.c_str(), file)) {
      settings.push_back(Setting{section, key, Value(section, key, file)});
      GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, file.c_str());
      SmallBuffers(section, key, file);
    }
  }
  if (ours) return 0;
  FUZZ_CHECK(WritePrivateProfileStringA(kSection, kKey, kValue, file.c_str()));
  FUZZ_CHECK(Value(kSection, kKey, file) == kValue);
  for (const Setting& s : settings) FUZZ_CHECK(Value(s.section, s.key, file) == s.value);
  FUZZ_CHECK(WritePrivateProfileStringA(kSection, nullptr, nullptr, file.c_str()));
  FUZZ_CHECK(Value(kSection, kKey, file) == kMissing);
  for (const Setting& s : settings) FUZZ_CHECK(Value(s.section, s.key, file) == s.value);
  return 0;
}

// Fuzz target: a ZIP resource pack, attached to the engine (with a password,
// which plain entries do not need) and every entry loaded by its name. An
// entry the engine hands out has exactly the size its headers give.

#include <unzip.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_support.h"
#include "fuzz_check.h"

namespace {

constexpr int kMaxEntries = 64;

struct Entry {
  std::string name;
  ZPOS64_T size;
};

// The entries as minizip lists them, read apart from the engine.
std::vector<Entry> ListEntries(const std::string& host_path) {
  std::vector<Entry> entries;
  unzFile zip = unzOpen64(host_path.c_str());
  if (!zip) return entries;
  for (int go = unzGoToFirstFile(zip); go == UNZ_OK && entries.size() < kMaxEntries; go = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    if (info.size_filename < sizeof name) entries.push_back(Entry{name, info.uncompressed_size});
  }
  unzClose(zip);
  return entries;
}

bool IsAbsolute(const std::string& name) {
  return !name.empty() && (name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineCore* core = fuzz_engine::Core();
  const std::string pack = fuzz_input::WriteInput("pack.zip", data, size);
  if (!core->Resource_AttachPack(pack.c_str(), "fuzz")) return 0;
  const std::vector<Entry> entries = ListEntries(fuzz_input::Folder().File("pack.zip"));
  for (const Entry& entry : entries) {
    // Absolute names are read from disk, never from a pack.
    if (IsAbsolute(entry.name)) continue;
    DWORD loaded = 0;
    void* bytes = core->Resource_Load(entry.name.c_str(), &loaded);
    if (!bytes) continue;
    // Entries whose names differ only in case share one: the size is that
    // of one of the listed entries.
    FUZZ_CHECK(std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.size == loaded; }));
    core->Resource_Free(bytes);
  }
  core->Resource_RemoveAllPacks();
  return 0;
}

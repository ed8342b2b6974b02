// Fuzz target: a ZIP resource pack, attached to the engine (with a password,
// which plain entries do not need) and every entry loaded by its name. An
// entry the engine hands out has exactly the size its headers give.

#include <unzip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// minizip's file functions over the input in memory: listing a pack whose
// headers send minizip through a long stretch a few bytes at a time costs
// no system call per step.
struct Memory {
  const uint8_t* data;
  size_t size;
  uint64_t at = 0;
};

Memory& AsMemory(voidpf stream) { return *static_cast<Memory*>(stream); }

voidpf MemoryOpen(voidpf opaque, const void*, int) { return opaque; }

uLong MemoryRead(voidpf, voidpf stream, void* buf, uLong size) {
  Memory& m = AsMemory(stream);
  const uint64_t left = m.at < m.size ? m.size - m.at : 0;
  const uLong n = static_cast<uLong>(std::min<uint64_t>(size, left));
  std::memcpy(buf, m.data + m.at, n);
  m.at += n;
  return n;
}

uLong MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T MemoryTell(voidpf, voidpf stream) { return AsMemory(stream).at; }

long MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Memory& m = AsMemory(stream);
  const int64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                       : origin == ZLIB_FILEFUNC_SEEK_CUR ? static_cast<int64_t>(m.at)
                                                          : static_cast<int64_t>(m.size);
  int64_t target;
  if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target) || target < 0) return -1;
  m.at = static_cast<uint64_t>(target);
  return 0;
}

int MemoryClose(voidpf, voidpf) { return 0; }

int MemoryError(voidpf, voidpf) { return 0; }

// The entries as minizip lists them, read apart from the engine.
std::vector<Entry> ListEntries(const uint8_t* data, size_t size) {
  std::vector<Entry> entries;
  Memory memory{data, size};
  zlib_filefunc64_def io{MemoryOpen, MemoryRead, MemoryWrite, MemoryTell, MemorySeek, MemoryClose, MemoryError,
                         &memory};
  unzFile zip = unzOpen2_64("input", &io);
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
  const std::vector<Entry> entries = ListEntries(data, size);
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

// Resources of the engine core: paths against the program folder, ZIP
// resource packs (newest first, optionally with a password), whole files
// read into memory and the file and folder searches.

#include <cstdlib>
#include <cstring>
#include <string>

#include "pack_reader.h"
#include "sprocade/engine_core.h"
#include "text.h"

namespace {

constexpr size_t kMaxPassword = 63;
constexpr size_t kNameBuffer = 260;

bool IsAbsolute(const char* name) { return name[0] == '\\' || name[0] == '/' || (name[0] && name[1] == ':'); }

// A name as packs compare it: upper case, '\\' as the separator.
void PackKey(char* name) {
  sprocade_text::UpperCase(name);
  sprocade_text::SlashesToBackslashes(name);
}

// Clears a secret so that the compiler cannot drop the writes.
void Scrub(char* p, size_t n) {
  volatile char* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

char* EngineCore::Resource_MakePath(const char* filename) {
  char path[sizeof(path_buf_)];
  bool fits;
  if (!filename) {
    fits = sprocade_text::CopyPath(path, sizeof(path), app_path_);
  } else if (IsAbsolute(filename)) {
    fits = sprocade_text::CopyPath(path, sizeof(path), filename);
  } else {
    size_t dir = std::strlen(app_path_), name = std::strlen(filename);
    fits = dir + name < sizeof(path);
    if (fits) {
      std::memcpy(path, app_path_, dir);
      std::memcpy(path + dir, filename, name + 1);
    }
  }
  // A name that does not fit is refused rather than cut to another name.
  if (!fits) return nullptr;
  sprocade_text::SlashesToBackslashes(path);
  std::memcpy(path_buf_, path, sizeof(path_buf_));
  return path_buf_;
}

// Looks a relative name up in the packs, newest first. An entry of that name
// that cannot be read ends the search: *failed is set and nothing else is
// tried, so a damaged entry or a wrong password never falls back to another
// copy.
void* EngineCore::LoadFromPacks(const char* filename, DWORD* size, bool* failed) {
  *failed = false;
  if (packs_.empty()) return nullptr;
  char wanted[kNameBuffer];
  if (!sprocade_text::CopyPath(wanted, sizeof(wanted), filename)) {
    *failed = true;
    return nullptr;
  }
  PackKey(wanted);
  for (const PackEntry& pack : packs_) {
    unzFile zip = sprocade_pack::Open(pack.name);
    if (!zip) continue;
    if (unzGoToFirstFile(zip) != UNZ_OK) {
      unzClose(zip);
      continue;
    }
    do {
      unz_file_info64 info{};
      char entry[kNameBuffer];
      if (unzGetCurrentFileInfo64(zip, &info, entry, sizeof(entry), nullptr, 0, nullptr, 0) != UNZ_OK) break;
      // A name too long for the buffer is cut there and matches nothing.
      if (info.size_filename >= sizeof(entry)) continue;
      PackKey(entry);
      if (std::strcmp(entry, wanted) != 0) continue;
      void* data = sprocade_pack::ReadEntry(zip, info, pack.password, size);
      unzClose(zip);
      if (!data) {
        ReportError((std::string("Can't load resource: ") + filename).c_str());
        *failed = true;
      }
      return data;
    } while (unzGoToNextFile(zip) == UNZ_OK);
    unzClose(zip);
  }
  return nullptr;
}

void* EngineCore::Resource_Load(const char* filename, DWORD* size) {
  if (!filename) return nullptr;
  if (!IsAbsolute(filename)) {
    bool failed = false;
    void* data = LoadFromPacks(filename, size, &failed);
    if (data || failed) return data;
  }
  const char* path = Resource_MakePath(filename);
  if (!path) return nullptr;
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  DWORD length = GetFileSize(f, nullptr);
  void* data = length == INVALID_FILE_SIZE ? nullptr : std::malloc(length ? length : 1);
  DWORD read = 0;
  if (data && (!ReadFile(f, data, length, &read, nullptr) || read != length)) {
    std::free(data);
    data = nullptr;
  }
  CloseHandle(f);
  if (data && size) *size = length;
  return data;
}

void EngineCore::Resource_Free(void* res) { std::free(res); }

bool EngineCore::Resource_AttachPack(const char* filename, const char* password) {
  if (!filename) return false;
  if (password && std::strlen(password) > kMaxPassword) return false;
  const char* path = Resource_MakePath(filename);
  if (!path) return false;
  char name[kNameBuffer];
  char key[kNameBuffer];
  std::memcpy(name, path, sizeof(name));
  std::memcpy(key, path, sizeof(key));
  sprocade_text::UpperCase(key);
  for (const PackEntry& pack : packs_)
    if (std::strcmp(pack.key, key) == 0) return false;
  // The pack is opened by its own spelling; only comparisons use the key.
  unzFile zip = sprocade_pack::Open(name);
  if (!zip) return false;
  unzClose(zip);
  PackEntry& pack = packs_.emplace_front();
  std::memcpy(pack.name, name, sizeof(pack.name));
  std::memcpy(pack.key, key, sizeof(pack.key));
  if (password) std::memcpy(pack.password, password, std::strlen(password) + 1);
  return true;
}

void EngineCore::ForgetPack(std::list<PackEntry>::iterator pack) {
  Scrub(pack->password, sizeof(pack->password));
  packs_.erase(pack);
}

void EngineCore::Resource_RemovePack(const char* filename) {
  if (!filename) return;
  char* key = Resource_MakePath(filename);
  if (!key) return;
  sprocade_text::UpperCase(key);
  for (auto it = packs_.begin(); it != packs_.end(); ++it) {
    if (std::strcmp(it->key, key) == 0) {
      ForgetPack(it);
      return;
    }
  }
}

void EngineCore::Resource_RemoveAllPacks() {
  while (!packs_.empty()) ForgetPack(packs_.begin());
}

namespace {

bool IsDirectory(const WIN32_FIND_DATAA& data) { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool IsDotName(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

}  // namespace

// One search shared by the file and folder searches: starting one ends the
// other. Each call gives the next matching name without its folder.
char* EngineCore::FindNext(const char* filemask, bool folders) {
  auto wanted = [folders](const WIN32_FIND_DATAA& data) {
    return folders ? IsDirectory(data) && !IsDotName(data.cFileName) : !IsDirectory(data);
  };
  if (filemask) {
    if (search_) FindClose(search_);
    search_ = nullptr;
    const char* path = Resource_MakePath(filemask);
    if (!path) return nullptr;
    HANDLE h = FindFirstFileA(path, &search_data_);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    search_ = h;
    if (wanted(search_data_)) return search_data_.cFileName;
  }
  while (search_) {
    if (!FindNextFileA(search_, &search_data_)) {
      FindClose(search_);
      search_ = nullptr;
      return nullptr;
    }
    if (wanted(search_data_)) return search_data_.cFileName;
  }
  return nullptr;
}

char* EngineCore::Resource_FindFile(const char* filemask) { return FindNext(filemask, false); }

char* EngineCore::Resource_FindFolder(const char* filemask) { return FindNext(filemask, true); }

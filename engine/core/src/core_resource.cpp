// Resources of the engine core: paths against the program folder, whole
// files read into memory and the file and folder searches.

#include <cstdlib>
#include <cstring>

#include "sprocade/engine_core.h"
#include "text.h"

char* EngineCore::Resource_MakePath(const char* filename) {
  char path[sizeof(path_buf_)];
  bool fits;
  if (!filename) {
    fits = sprocade_text::CopyPath(path, sizeof(path), app_path_);
  } else if (filename[0] == '\\' || filename[0] == '/' || (filename[0] && filename[1] == ':')) {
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

void* EngineCore::Resource_Load(const char* filename, DWORD* size) {
  if (!filename) return nullptr;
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

bool EngineCore::Resource_AttachPack(const char*, const char*) { return false; }
void EngineCore::Resource_RemovePack(const char*) {}
void EngineCore::Resource_RemoveAllPacks() {}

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

#pragma once
// Temporary folders for tests: created empty, removed with everything in them
// when the object goes away.

#include <string>

namespace hall::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host form: "/tmp/hall-XXXXXX" (no trailing slash).
  const std::string& path() const { return path_; }
  // Windows form as the system holds paths in memory: every '/' becomes '\'.
  // With trailing = true the result ends in '\', like a program folder.
  std::string WinPath(bool trailing = true) const;

  // Host path of a file or folder below this one ("a/b.txt" or "a\\b.txt").
  std::string File(const std::string& relative) const;
  // Writes bytes to a file below this folder, creating folders on the way.
  void Write(const std::string& relative, const std::string& bytes) const;
  // Reads a whole file below this folder; an empty string when it is missing.
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

// Host path to Windows form: '/' to '\'.
std::string ToWinPath(const std::string& host);

}  // namespace hall::testing

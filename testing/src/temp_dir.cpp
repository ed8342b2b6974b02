/*
 * Makes a uniquely named directory under the system temporary directory that lasts as long as the
 * object. Files in it are read and written by relative path, and its paths can be spelled with
 * backslashes.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hall::testing {

namespace fs = std::filesystem;

static std::string Normalise(std::string relative) {
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return relative;
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "hall-XXXXXX").string();
  // mkdtemp fills in the X characters and creates the directory in one step, so no two TempDirs
  // share one; failure throws.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::WinPath(bool trailing) const {
  std::string w = ToWinPath(path_);
  if (trailing) w += '\\';
  return w;
}

std::string TempDir::File(const std::string& relative) const {
  // Backslashes become slashes, so "sub\a.txt" and "sub/a.txt" name the same file.
  return path_ + "/" + Normalise(relative);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = File(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::Read(const std::string& relative) const {
  // A missing file reads as an empty string.
  std::ifstream in(File(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& relative) const { return fs::exists(File(relative)); }

// Only separators change: "/tmp/hall-x/a" becomes "\tmp\hall-x\a", and no drive is added.
std::string ToWinPath(const std::string& host) {
  std::string w = host;
  for (char& c : w) {
    if (c == '/') c = '\\';
  }
  return w;
}

}  // namespace hall::testing

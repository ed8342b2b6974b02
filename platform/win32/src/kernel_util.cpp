// Small helpers shared by the kernel part's sources.

#include "kernel_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include "standin/detail/paths.h"
#include "win32/handle.h"

namespace standin::detail {

// Trailing slashes are dropped before the parent folder is found. "/a/b/" tests "/a", "/x" tests
// "/", and "name" tests ".".
DWORD MissingError(const std::string& host_path) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat st;
  // Only a parent that exists and is a directory gives file-not-found. A missing parent, or a
  // plain file in its place, gives path-not-found.
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

// Example: with "abc" and size 3, this copies "ab", returns 3 and sets the error. With size 4 it
// copies "abc" and returns 3.
DWORD CopyOutTruncated(const std::string& text, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() < size) {
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
  }
  text.copy(buffer, size - 1);
  buffer[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// readlink writes no NUL, so the string is cut to the returned length. A failure or an empty
// result gives an empty string.
std::string ReadLink(const std::string& link) {
  std::string buf(4096, '\0');
  ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
  if (n <= 0) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// After a lead byte the next byte is skipped, so a trail byte equal to '\' or '/' is never taken
// as a separator.
size_t LastSeparator(std::string_view gbk) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < gbk.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    if (IsGbkLeadByte(c) && i + 1 < gbk.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      last = i;
    }
  }
  return last;
}

}  // namespace standin::detail

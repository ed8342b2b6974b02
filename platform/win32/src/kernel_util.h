#pragma once
// Small helpers of the kernel part's sources (private to the stand-in).

#include <cerrno>
#include <string>
#include <string_view>

#include "standin/win32.h"
#include "win32/types.h"
#include "win32/winerror.h"

namespace standin::detail {

inline DWORD ErrorFromErrno(int e) {
  switch (e) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case ENOEXEC:
      return 193;  // ERROR_BAD_EXE_FORMAT
    case EIO:
      return ERROR_WRITE_FAULT;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// ENOENT means "file not found" when the folder exists and "path not found"
// when it does not, as Windows tells them apart.
DWORD MissingError(const std::string& host_path);

// Copies a result text the way GetCurrentDirectoryA and its kind do: when
// it fits with its NUL, copies it and returns its length; otherwise leaves
// the buffer alone and returns the size needed, NUL included.
inline DWORD CopyOutText(const std::string& text, char* buffer, DWORD size) {
  if (text.size() + 1 > size || buffer == nullptr) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

// Copies a result text the way GetModuleFileNameA does: when it does not
// fit, copies size - 1 characters, terminates them, returns size and sets
// ERROR_INSUFFICIENT_BUFFER; otherwise returns the length.
DWORD CopyOutTruncated(const std::string& text, char* buffer, DWORD size);

// Position of the last path separator ('\' or '/') of a GBK text, skipping
// the trail bytes of double-byte characters; npos when there is none.
size_t LastSeparator(std::string_view gbk);

// ASCII letters in lower case; other bytes unchanged.
inline std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Target of a symbolic link (such as /proc/<pid>/exe), or empty.
std::string ReadLink(const std::string& link);

// Adds a ShellExecute call that started nothing to the tests' record.
void RecordShellExecute(standin::win32::ShellExecuteRecord record);

}  // namespace standin::detail

// Files, folders, find handles, the current directory and path splitting.

#include "win32/file.h"

#include <io.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_util.h"
#include "standin/win32.h"
#include "standin/detail/kernel_object.h"
#include "standin/detail/paths.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::detail {
namespace {

// Kernel object for an open host descriptor. Its destructor runs when the last shared_ptr to it
// goes, so a copy held by a call in progress keeps the descriptor open until that call returns.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, bool readable, bool writable, DWORD share_mode, std::string path,
             bool delete_on_close, bool owns_fd = true)
      : fd(fd),
        readable(readable),
        writable(writable),
        share_mode(share_mode),
        path(std::move(path)),
        delete_on_close(delete_on_close),
        owns_fd(owns_fd) {}
  // The name is unlinked before the descriptor is closed; the open descriptor still reaches the
  // data until close. The standard streams pass an empty path with delete_on_close false, so
  // nothing is unlinked for them.
  ~FileObject() override {
    if (delete_on_close) unlink(path.c_str());
    if (owns_fd) close(fd);
  }
  const int fd;
  const bool readable;
  const bool writable;
  const DWORD share_mode;  // recorded only
  const std::string path;
  const bool delete_on_close;
  const bool owns_fd;  // false for the standard streams
};

// Snapshot of a search: the matching names are read once by FindFirstFileA, and FillNext walks
// them with `next`.
class FindObject : public KernelObject {
 public:
  std::string folder;               // host folder
  std::vector<std::string> names;   // matching host names, in order
  // Index of the next name to try; it counts names already returned and names skipped because they
  // vanished or could not be converted.
  size_t next = 0;
};

// Null when the handle names no FileObject, which includes find handles, with ERROR_INVALID_HANDLE
// set.
std::shared_ptr<FileObject> GetFile(HANDLE h) {
  std::shared_ptr<FileObject> f = GetKernelObjectAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Checks a read or write and moves to the OVERLAPPED offset when one is
// given (a handle without FILE_FLAG_OVERLAPPED transfers at that offset).
// Null, with the last error set, when the transfer cannot start.
std::shared_ptr<FileObject> StartTransfer(HANDLE file, bool write, const void* buffer, DWORD bytes,
                                          LPOVERLAPPED overlapped) {
  std::shared_ptr<FileObject> f = GetFile(file);
  if (!f) return nullptr;
  if (!(write ? f->writable : f->readable)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A null buffer is accepted only for a zero-byte transfer.
  if (buffer == nullptr && bytes > 0) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  if (overlapped != nullptr) {
    // The two halves form one 64-bit offset: OffsetHigh 1 and Offset 0x10 give 0x100000010. The
    // seek moves the descriptor's shared position, so the transfer then runs synchronously from
    // there and leaves the position after the transferred bytes.
    off_t at = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) |
                                  overlapped->Offset);
    if (lseek(f->fd, at, SEEK_SET) < 0) {
      SetLastError(ErrorFromErrno(errno));
      return nullptr;
    }
  }
  return f;
}

// Maps a Windows-form name; sets the last error and returns false when it
// cannot be used.
bool MapName(LPCSTR name, std::string* host) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::optional<std::string> mapped = HostPath(name);
  if (!mapped) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (mapped->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *host = std::move(*mapped);
  return true;
}

// Sets the last error for a failed host call on `path`.
void FailWith(int err, const std::string& path) {
  // MissingError picks the code for a name that does not exist; every other errno goes through the
  // general table.
  SetLastError(err == ENOENT ? MissingError(path) : ErrorFromErrno(err));
}

// Exactly one attribute is returned, and a directory wins over read-only. A file is read-only only
// when no write bit is set for anyone: mode 0444 gives FILE_ATTRIBUTE_READONLY, and 0644 gives
// FILE_ATTRIBUTE_NORMAL.
DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return FILE_ATTRIBUTE_READONLY;
  return FILE_ATTRIBUTE_NORMAL;
}

// Seconds are shifted from the Unix epoch to the 1601 epoch before scaling. A time of 0 seconds
// and 0 nanoseconds gives 11644473600 × 10^7 intervals, the FILETIME of 1970-01-01.
FILETIME FileTimeOf(const struct timespec& ts) {
  // 100-nanosecond intervals since 1601-01-01.
  uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(ts.tv_nsec) / 100;
  // The low 32 bits go to dwLowDateTime and the high 32 bits to dwHighDateTime.
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Reads until n bytes have arrived or end of file. It returns true with *done below n on a short
// file. EINTR is retried; on error it returns false, leaving the bytes read so far in *done.
bool ReadAll(int fd, char* buf, size_t n, size_t* done) {
  *done = 0;
  while (*done < n) {
    ssize_t r = read(fd, buf + *done, n - *done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    *done += static_cast<size_t>(r);
  }
  return true;
}

// Writes until all n bytes are out, retrying EINTR; on error it returns false with *done holding
// the bytes written so far.
bool WriteAll(int fd, const char* buf, size_t n, size_t* done) {
  *done = 0;
  while (*done < n) {
    ssize_t r = write(fd, buf + *done, n - *done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    *done += static_cast<size_t>(r);
  }
  return true;
}

// Copies the contents, mode and modification time of a regular file. The
// target is created (or truncated unless exclusive). On failure errno is set
// and a target this call created is removed.
bool CopyContents(const std::string& from, const std::string& to, bool exclusive) {
  // Source is opened first so that its mode and times can come from fstat on the same open file.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(in);
    errno = err;
    return false;
  }
  // The exclusive flag makes an existing target fail with EEXIST; otherwise an existing target is
  // truncated. The mode given here applies only when the file is created and is filtered by the
  // umask.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC),
                 st.st_mode & 07777);
  if (out < 0) {
    int err = errno;
    close(in);
    errno = err;
    return false;
  }
  // Data goes through a 64 KiB buffer, and the loop ends when a read returns no bytes.
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    size_t got = 0, put = 0;
    if (!ReadAll(in, buf.data(), buf.size(), &got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!WriteAll(out, buf.data(), got, &put)) {
      ok = false;
      break;
    }
  }
  // errno is saved before futimens and fchmod, which could overwrite it.
  int err = errno;
  if (ok) {
    // Access and modification times are copied. fchmod then reapplies the source mode, because the
    // create mode was masked by the umask and a truncated existing file keeps its old mode.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    fchmod(out, st.st_mode & 07777);
  }
  // A failing close counts as a failed copy, because a deferred write error can surface there.
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  close(in);
  // On failure the target name is unlinked and the first saved error is restored into errno for
  // the caller.
  if (!ok) {
    unlink(to.c_str());
    errno = err;
  }
  return ok;
}

// The same device and inode means one file, whether reached through a hard link or another
// spelling of the path.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Case-insensitive match of '*' and '?' against a name, by characters.
bool WildMatch(std::u32string_view pattern, std::u32string_view name) {
  auto fold = [](char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  size_t p = 0, n = 0, star = std::u32string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Decoding to code points lets '?' stand for one character instead of one byte. A byte that is not
// valid UTF-8 becomes 0x110000 | byte, which lies above every Unicode code point, so it matches
// only '?', '*' or the same stray byte.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  while (!utf8.empty()) {
    char32_t cp;
    size_t n = DecodeUtf8(utf8, &cp);
    if (n == 0) {  // not UTF-8: compare the byte itself
      cp = static_cast<unsigned char>(utf8[0]) | 0x110000;
      n = 1;
    }
    out += cp;
    utf8.remove_prefix(n);
  }
  return out;
}

// Fills `data` for the next entry of `find` that still exists.
bool FillNext(FindObject& find, LPWIN32_FIND_DATAA data) {
  while (find.next < find.names.size()) {
    const std::string& name = find.names[find.next++];
    // Avoids a doubled slash such as "//name" when the folder is the root.
    std::string full = find.folder == "/" ? "/" + name : find.folder + "/" + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    std::optional<std::string> gbk = Utf8ToGbk(name);
    // The size must stay below MAX_PATH so that the terminator still fits in cFileName.
    if (!gbk || gbk->size() >= MAX_PATH) continue;
    // Zeroing the whole record also supplies the terminator, because copy() does not write one.
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = AttributesOf(st);
    // The status-change time is reported as the creation time.
    data->ftCreationTime = FileTimeOf(st.st_ctim);
    data->ftLastAccessTime = FileTimeOf(st.st_atim);
    data->ftLastWriteTime = FileTimeOf(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    gbk->copy(data->cFileName, gbk->size());
    return true;
  }
  return false;
}

// Example: for "a" followed by a lead/trail pair with max_bytes 2, "a" takes one byte, and the
// pair would reach 3, so the result is "a". A lead byte at the very end counts as one byte.
std::string CopyGbkPrefix(std::string_view text, size_t max_bytes) {
  // Cuts at most max_bytes without splitting a double-byte character.
  size_t i = 0;
  while (i < text.size()) {
    size_t step = (IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    if (i + step > max_bytes) break;
    i += step;
  }
  return std::string(text.substr(0, i));
}

// A null `out` means the caller does not want this part. `size` is the whole buffer including the
// terminator.
void Put(char* out, std::string_view value, size_t size) {
  if (out == nullptr) return;
  std::string cut = CopyGbkPrefix(value, size - 1);
  std::memcpy(out, cut.data(), cut.size());
  out[cut.size()] = '\0';
}

// Calls of ReadFile and SetFilePointerEx since the process started.
std::atomic<uint64_t> g_reads{0};
// The counters are raised at the start of each call, so calls that fail are counted too.
std::atomic<uint64_t> g_seeks{0};

}  // namespace
}  // namespace standin::detail

standin::win32::FileCalls standin::win32::FileCallCounts() {
  // The two counters are loaded one after the other, so the pair can straddle a concurrent call.
  return FileCalls{standin::detail::g_reads.load(), standin::detail::g_seeks.load()};
}

using namespace standin::detail;

extern "C" {

// Maps the access mask and disposition to open(2) flags and wraps the descriptor in a FileObject.
// On success the last error is ERROR_ALREADY_EXISTS or ERROR_SUCCESS.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file) {
  (void)security;
  (void)template_file;
  // The range check relies on the five dispositions being consecutive, from CREATE_NEW (1) to
  // TRUNCATE_EXISTING (5).
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // FILE_READ_DATA 0x1, FILE_WRITE_DATA 0x2, FILE_APPEND_DATA 0x4.
  bool readable = (access & (GENERIC_READ | GENERIC_ALL | 0x1u)) != 0;
  bool writable = (access & (GENERIC_WRITE | GENERIC_ALL | 0x2u | 0x4u)) != 0;
  // Truncation needs write access, so a read-only TRUNCATE_EXISTING request is refused before any
  // file is touched.
  if (disposition == TRUNCATE_EXISTING && !writable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host;
  if (!MapName(name, &host)) return INVALID_HANDLE_VALUE;

  // A request with neither read nor write access, such as access 0, still opens the file
  // read-only.
  int mode = readable && writable ? O_RDWR : (writable ? O_WRONLY : O_RDONLY);
  int base = mode | O_CLOEXEC;
  auto try_open = [&](int extra) { return open(host.c_str(), base | extra, 0666); };
  int fd = -1;
  bool existed = false;
  switch (disposition) {
    case CREATE_NEW:
      fd = try_open(O_CREAT | O_EXCL);
      break;
    case OPEN_EXISTING:
      fd = try_open(0);
      existed = true;
      break;
    case TRUNCATE_EXISTING:
      fd = try_open(O_TRUNC);
      existed = true;
      break;
    default:  // CREATE_ALWAYS, OPEN_ALWAYS: tell whether the file was there
      // First the existing file is opened. If it is missing, it is created exclusively; if another
      // process created it in between, the result is EEXIST and the open is tried again. Sixteen
      // attempts bound a file that keeps appearing and vanishing. `existed` is set only when the
      // plain open succeeds.
      for (int attempt = 0; attempt < 16; ++attempt) {
        fd = try_open(disposition == CREATE_ALWAYS ? O_TRUNC : 0);
        if (fd >= 0) {
          existed = true;
          break;
        }
        // Errors other than a missing file end the loop at once.
        if (errno != ENOENT) break;
        fd = try_open(O_CREAT | O_EXCL);
        if (fd >= 0 || errno != EEXIST) break;
      }
      break;
  }
  if (fd < 0) {
    // errno comes from the last failed open. An exhausted loop leaves EEXIST.
    FailWith(errno, host);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // POSIX lets a directory be opened read-only, so directories are refused here. If fstat itself
  // fails, the handle is still created.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool delete_on_close = (flags_and_attributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  HANDLE h = InsertKernelObject(
      std::make_shared<FileObject>(fd, readable, writable, share_mode, host, delete_on_close));
  if (h == nullptr) return INVALID_HANDLE_VALUE;  // the object closed the descriptor
  // For CREATE_ALWAYS and OPEN_ALWAYS a valid handle carries ERROR_ALREADY_EXISTS when the file
  // was already there; every other success clears the last error.
  bool report_existing = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(report_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read_count,
              LPOVERLAPPED overlapped) {
  ++g_reads;
  // Zeroed first, so that every failure reports zero bytes.
  if (read_count) *read_count = 0;
  std::shared_ptr<FileObject> f = StartTransfer(file, false, buffer, to_read, overlapped);
  if (!f) return FALSE;
  size_t done = 0;
  // A read that reaches end of file returns TRUE with fewer bytes, and zero bytes when already at
  // the end.
  bool ok = ReadAll(f->fd, static_cast<char*>(buffer), to_read, &done);
  if (read_count) *read_count = static_cast<DWORD>(done);
  if (!ok) {
    // Reading a directory descriptor is reported as access denied.
    SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written,
               LPOVERLAPPED overlapped) {
  // Zeroed first, so that an early failure reports zero bytes; after a partial write it holds the
  // bytes that did get out.
  if (written) *written = 0;
  std::shared_ptr<FileObject> f = StartTransfer(file, true, buffer, to_write, overlapped);
  if (!f) return FALSE;
  size_t done = 0;
  bool ok = WriteAll(f->fd, static_cast<const char*>(buffer), to_write, &done);
  if (written) *written = static_cast<DWORD>(done);
  if (!ok) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// Resolves the base for the chosen method, adds the signed distance with an overflow check, then
// seeks absolutely. Positions past end of file are allowed.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position,
                      DWORD method) {
  ++g_seeks;
  std::shared_ptr<FileObject> f = GetFile(file);
  if (!f) return FALSE;
  int64_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    // The end is the size fstat reports, and -1 when fstat fails, so that the check below reports
    // errno.
    base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (base < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  int64_t target;
  // Example: base 10 and distance -20 give -10, which fails with ERROR_NEGATIVE_SEEK and leaves
  // the position unchanged.
  if (__builtin_add_overflow(base, distance.QuadPart, &target) || target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  if (lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  if (new_position) new_position->QuadPart = target;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method) {
  LARGE_INTEGER move;
  if (distance_high) {
    // Both halves are joined unsigned: high -1 and low 0xFFFFFFF0 give -16. Without a high part,
    // `distance` alone is sign-extended.
    move.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                          static_cast<uint32_t>(distance));
  } else {
    move.QuadPart = distance;
  }
  std::shared_ptr<FileObject> f = GetFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  if (!distance_high) {
    // Without the high part the new position must fit in 32 bits.
    int64_t current = lseek(f->fd, 0, SEEK_CUR);
    LARGE_INTEGER probe;
    if (!SetFilePointerEx(file, move, &probe, method)) return INVALID_SET_FILE_POINTER;
    // 0xFFFFFFFF is INVALID_SET_FILE_POINTER, so 0xFFFFFFFE is the highest position a 32-bit
    // return can report. Anything beyond it is undone and refused.
    if (probe.QuadPart > 0xFFFFFFFELL) {
      lseek(f->fd, current, SEEK_SET);
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
    return static_cast<DWORD>(probe.QuadPart);
  }
  LARGE_INTEGER result;
  if (!SetFilePointerEx(file, move, &result, method)) return INVALID_SET_FILE_POINTER;
  *distance_high = static_cast<LONG>(result.QuadPart >> 32);
  DWORD low = static_cast<DWORD>(result.QuadPart);
  // A real position whose low half equals the error value is told apart by a last error of
  // NO_ERROR.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  std::shared_ptr<FileObject> f = GetFile(file);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  if (size) size->QuadPart = st.st_size;
  return TRUE;
}

// The high half is written only on success; a size whose low half equals INVALID_FILE_SIZE is
// marked with NO_ERROR, as in SetFilePointer.
DWORD GetFileSize(HANDLE file, LPDWORD size_high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (size_high) *size_high = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
  DWORD low = static_cast<DWORD>(size.QuadPart);
  if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return low;
}

// Cuts or extends the file to the current position, so SetFilePointer normally comes first.
BOOL SetEndOfFile(HANDLE file) {
  std::shared_ptr<FileObject> f = GetFile(file);
  if (!f) return FALSE;
  if (!f->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0 || ftruncate(f->fd, at) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  std::shared_ptr<FileObject> f = GetFile(file);
  if (!f) return FALSE;
  if (!f->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (fsync(f->fd) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// Check order: an unusable name, a missing source, a directory source, the target being the same
// file (a sharing violation, even when fail_if_exists is set), an existing target with
// fail_if_exists, and a directory target.
BOOL CopyFileA(LPCSTR existing, LPCSTR new_name, BOOL fail_if_exists) {
  std::string from, to;
  if (!MapName(existing, &from) || !MapName(new_name, &to)) return FALSE;
  struct stat src, dst;
  if (stat(from.c_str(), &src) != 0) {
    FailWith(errno, from);
    return FALSE;
  }
  if (S_ISDIR(src.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (stat(to.c_str(), &dst) == 0) {
    if (SameFile(src, dst)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
    if (fail_if_exists) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(dst.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  // An exclusive copy also catches a target that appeared after the stat. ENOENT is charged to the
  // target, such as a missing target folder; other errors are charged to the source.
  if (!CopyContents(from, to, fail_if_exists)) {
    FailWith(errno, errno == ENOENT ? to : from);
    return FALSE;
  }
  return TRUE;
}

// Renames when possible. With MOVEFILE_COPY_ALLOWED a file can cross file systems by copy and
// unlink. lstat is used, so a symbolic link is moved as itself.
BOOL MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags) {
  if (new_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no moves at reboot here
    return FALSE;
  }
  std::string from, to;
  if (!MapName(existing, &from) || !MapName(new_name, &to)) return FALSE;
  struct stat src, dst;
  if (lstat(from.c_str(), &src) != 0) {
    FailWith(errno, from);
    return FALSE;
  }
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  if (lstat(to.c_str(), &dst) == 0) {
    // Renaming a file to a name of the same inode, such as a hard link, succeeds without doing
    // anything.
    if (SameFile(src, dst)) return TRUE;  // the same file under another spelling
    if (!replace) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // With replace, a directory on either side is refused before any rename.
    if (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  int rc;
  if (replace) {
    // rename replaces an existing target atomically.
    rc = rename(from.c_str(), to.c_str());
  } else {
    rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL means the file system does not support RENAME_NOREPLACE.
    if (rc != 0 && errno == EINVAL) {
      // The file system cannot refuse to replace: check, then rename.
      rc = lstat(to.c_str(), &dst) == 0 ? (errno = EEXIST, -1) : rename(from.c_str(), to.c_str());
    }
  }
  if (rc == 0) return TRUE;
  // EEXIST can come from RENAME_NOREPLACE or from the fallback check.
  if (errno == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (errno != EXDEV) {
    FailWith(errno, errno == ENOENT ? to : from);
    return FALSE;
  }
  // Another file system: a file may be copied, then the original removed.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(src.st_mode)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  if (replace) {
    // Copy beside the target, then rename over it, so the target is whole
    // at every moment.
    std::string temp = to + ".moving";
    // A failure at either step removes the temporary copy, and the error is charged to the target.
    if (!CopyContents(from, temp, false) || rename(temp.c_str(), to.c_str()) != 0) {
      int err = errno;
      unlink(temp.c_str());
      FailWith(err, to);
      return FALSE;
    }
  } else if (!CopyContents(from, to, true)) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
    return FALSE;
  }
  // The source is removed only after the copy is complete.
  unlink(from.c_str());
  return TRUE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR new_name) {
  // Allows a copy across devices, but never replaces an existing target.
  return MoveFileExA(existing, new_name, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileA(LPCSTR name) {
  std::string host;
  if (!MapName(name, &host)) return FALSE;
  struct stat st;
  // lstat is used, so a link to a directory is deleted as a link. A real directory gets
  // ERROR_ACCESS_DENIED instead of unlink's error.
  if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    FailWith(errno, host);
    return FALSE;
  }
  return TRUE;
}

// Only the write and execute requests change bits. Clearing write removes all three write bits,
// while setting it adds only the owner's bit: a file at 0664 with only _S_IREAD becomes 0444. An
// unusable name returns -1 with errno ENOENT.
int _chmod(const char* name, int mode) {
  std::string host;
  if (!MapName(name, &host)) {
    errno = ENOENT;
    return -1;
  }
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return -1;
  mode_t bits = st.st_mode & 07777;
  if (mode & _S_IWRITE) {
    bits |= S_IWUSR;
  } else {
    bits &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  }
  if (mode & _S_IEXEC) bits |= S_IXUSR;
  return chmod(host.c_str(), bits);
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) {
  (void)security;
  std::string host;
  if (!MapName(name, &host)) return FALSE;
  // The folder is created with mode 0777 as filtered by the umask.
  if (mkdir(host.c_str(), 0777) != 0) {
    int err = errno;
    if (err == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
    } else if (err == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetLastError(ErrorFromErrno(err));
    }
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR name) {
  std::string host;
  if (!MapName(name, &host)) return FALSE;
  if (rmdir(host.c_str()) != 0) {
    int err = errno;
    if (err == ENOTDIR) {
      SetLastError(ERROR_DIRECTORY);
    } else if (err == EEXIST || err == ENOTEMPTY) {
      SetLastError(ERROR_DIR_NOT_EMPTY);
    } else {
      FailWith(err, host);
    }
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  std::string host;
  if (!MapName(name, &host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  // stat follows links, so a link reports the attributes of its target.
  if (stat(host.c_str(), &st) != 0) {
    FailWith(errno, host);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

// Splits the pattern at its last separator, maps the folder part, and reads the whole folder once.
// It keeps the names matching the pattern, sorts them, and fills the first entry before any handle
// exists, so an empty result creates no handle.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string_view text = pattern;
  size_t sep = LastSeparator(text);
  // The folder keeps its trailing separator: "C:\\data\\*.txt" splits into "C:\\data\\" and
  // "*.txt".
  std::string folder_win = sep == std::string_view::npos ? "" : std::string(text.substr(0, sep + 1));
  std::string_view name_pattern = sep == std::string_view::npos ? text : text.substr(sep + 1);
  std::optional<std::string> name_utf8 = GbkToUtf8(name_pattern);
  if (!name_utf8) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // An empty name pattern, as in a pattern ending with a separator, finds nothing.
  if (name_utf8->empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A pattern without a folder searches the current directory.
  std::string folder = ".";
  if (!folder_win.empty() && !MapName(folder_win.c_str(), &folder)) return INVALID_HANDLE_VALUE;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // "*.*" is widened to "*", so names without a dot match too.
  std::u32string wanted = *name_utf8 == "*.*" ? U"*" : CodePoints(*name_utf8);
  auto find = std::make_shared<FindObject>();
  find->folder = folder;
  // readdir also yields "." and "..", which match "*" and are kept.
  while (dirent* e = readdir(dir.get())) {
    if (WildMatch(wanted, CodePoints(e->d_name))) find->names.emplace_back(e->d_name);
  }
  // Sorts without case, with ties broken by bytes: "b", "A", "a" sort as "A", "a", "b".
  std::sort(find->names.begin(), find->names.end(), [](const std::string& a, const std::string& b) {
    std::string la = a, lb = b;
    for (char& c : la) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return la != lb ? la < lb : a < b;
  });
  if (!FillNext(*find, data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = InsertKernelObject(find);
  if (h == nullptr) return INVALID_HANDLE_VALUE;
  return h;
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
  std::shared_ptr<FindObject> find = GetKernelObjectAs<FindObject>(handle);
  if (!find || data == nullptr) {
    // A valid handle with a null record is an invalid parameter; a handle that is not a search is
    // an invalid handle.
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!FillNext(*find, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  // Only search handles are accepted, so a file handle is refused here instead of being closed.
  if (!GetKernelObjectAs<FindObject>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string cwd(4096, '\0');
  if (getcwd(cwd.data(), cwd.size()) == nullptr) {
    SetLastError(ErrorFromErrno(errno));
    return 0;
  }
  // Trims the buffer down to the length getcwd wrote.
  cwd.resize(std::strlen(cwd.c_str()));
  std::optional<std::string> win = WindowsPath(cwd);
  if (!win) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  return CopyOutText(*win, buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  std::string host;
  if (!MapName(name, &host)) return FALSE;
  if (chdir(host.c_str()) != 0) {
    int err = errno;
    // A non-directory gives ERROR_DIRECTORY, and a missing name gives the code that MissingError
    // picks.
    SetLastError(err == ENOTDIR ? ERROR_DIRECTORY : (err == ENOENT ? MissingError(host) : ErrorFromErrno(err)));
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  const char* env = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. A path that cannot be shown in Windows form
  // becomes "\\tmp", and the result always ends in a backslash.
  std::string temp = env && *env ? env : "/tmp";
  std::optional<std::string> win = WindowsPath(temp);
  if (!win) win = "\\tmp";
  if (win->empty() || win->back() != '\\') *win += '\\';
  return CopyOutText(*win, buffer, size);
}

// Creates one FileObject per standard stream on first use and caches its handle. A cached handle
// that no longer names a FileObject is replaced. The mutex serialises creation. Input is
// read-only, output and error are write-only, and owns_fd false keeps descriptors 0–2 open when
// the object goes.
HANDLE GetStdHandle(DWORD which) {
  static std::mutex lock;
  static HANDLE handles[3] = {};
  int fd = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : which == STD_ERROR_HANDLE ? 2 : -1;
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard<std::mutex> g(lock);
  if (!GetKernelObjectAs<FileObject>(handles[fd])) {
    handles[fd] = InsertKernelObject(
        std::make_shared<FileObject>(fd, fd == 0, fd != 0, 0, std::string(), false, false));
  }
  // A failed insert leaves null in the cache, so the next call tries again.
  return handles[fd] ? handles[fd] : INVALID_HANDLE_VALUE;
}

BOOL WriteConsoleA(HANDLE console, const void* text, DWORD chars, LPDWORD written, LPVOID reserved) {
  (void)reserved;
  // `chars` is taken as a byte count, and the write is always synchronous.
  return WriteFile(console, text, chars, written, nullptr);
}

BOOL AllocConsole() { return TRUE; }
BOOL FreeConsole() { return TRUE; }

// Example: "C:\\dir\\file.tar.gz" gives "C:", "\\dir\\", "file.tar" and ".gz". A null path splits
// as empty, and each part is cut to its buffer size without splitting a GBK character.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  std::string_view p = path ? path : "";
  std::string_view d;
  // A drive is recognised only as two characters with ':' second.
  if (p.size() >= 2 && p[1] == ':') {
    d = p.substr(0, 2);
    p.remove_prefix(2);
  }
  size_t sep = LastSeparator(p);
  std::string_view folder = sep == std::string_view::npos ? std::string_view() : p.substr(0, sep + 1);
  std::string_view rest = sep == std::string_view::npos ? p : p.substr(sep + 1);
  // The extension starts at the last '.' of the name ('.' is never a trail byte).
  size_t dot = rest.rfind('.');
  std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  Put(drive, d, _MAX_DRIVE);
  Put(dir, folder, _MAX_DIR);
  Put(fname, name, _MAX_FNAME);
  Put(ext, extension, _MAX_EXT);
}

// Example: "C", "x", "f" and "txt" give "C:x\\f.txt". Only the drive's first character is used, a
// dot is added before an extension that lacks one, and the result is cut to _MAX_PATH.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  if (path == nullptr) return;
  std::string out;
  if (drive && *drive) {
    out += drive[0];
    out += ':';
  }
  if (dir && *dir) {
    std::string_view d = dir;
    out += d;
    size_t sep = LastSeparator(d);
    // A backslash is added unless the folder's last character is a separator; a folder without any
    // separator also gets one.
    if (sep != d.size() - 1) out += '\\';
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (*ext != '.') out += '.';
    out += ext;
  }
  Put(path, out, _MAX_PATH);
}

}  // extern "C"

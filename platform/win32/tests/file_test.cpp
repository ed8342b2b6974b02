// Files, folders, find handles, the current directory and path splitting.

#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "standin/win32.h"
#include "testing/temp_dir.h"

using hall::testing::TempDir;

namespace {

// Tests the file calls against a temporary folder. It covers CreateFileA dispositions and errors,
// names given as GBK bytes that land as UTF-8 names on disk, and case-insensitive lookup. It also
// covers reads, writes, seeks past 4 GiB, access modes, copy, move, delete, folders, chmod, find
// handles with wildcards, the current and temporary directory, standard handles, and _splitpath
// and _makepath. Each FileTest case gets its own TempDir. Win builds the Windows path of a
// relative name under it, while dir_'s Write, Read and Exists work on the host side, so each check
// compares what the calls did with what is really on disk. TearDown resets the kernel's file
// state, including the current directory. U8 turns u8 literals into UTF-8 std::string.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Makes the error constants DWORD so they compare with GetLastError without a sign mismatch.
DWORD Err(long code) { return static_cast<DWORD>(code); }

std::string ReadAllFrom(HANDLE h) {
  std::string out;
  char buf[64];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

class FileTest : public ::testing::Test {
 protected:
  void TearDown() override { standin::win32::ResetKernelFiles(); }
  // Plain concatenation, so WinPath must already end in a separator.
  std::string Win(const std::string& relative) const { return dir_.WinPath() + relative; }
  TempDir dir_;
};

TEST_F(FileTest, CreateDispositionsOnExistingAndMissingFiles) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
    std::string content_after;  // of the file, when it exists afterwards
  } cases[] = {
      {CREATE_NEW, false, true, 0, ""},
      {CREATE_NEW, true, false, Err(ERROR_FILE_EXISTS), "old"},
      {CREATE_ALWAYS, false, true, 0, ""},
      {CREATE_ALWAYS, true, true, Err(ERROR_ALREADY_EXISTS), ""},
      {OPEN_EXISTING, false, false, Err(ERROR_FILE_NOT_FOUND), ""},
      {OPEN_EXISTING, true, true, 0, "old"},
      {OPEN_ALWAYS, false, true, 0, ""},
      {OPEN_ALWAYS, true, true, Err(ERROR_ALREADY_EXISTS), "old"},
      {TRUNCATE_EXISTING, false, false, Err(ERROR_FILE_NOT_FOUND), ""},
      {TRUNCATE_EXISTING, true, true, 0, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each row gets its own file, f0.dat to f9.dat, so rows cannot affect one another.
    std::string name = std::string("f").append(std::to_string(n++)).append(".dat");
    SCOPED_TRACE(name + " disposition " + std::to_string(c.disposition));
    if (c.exists) dir_.Write(name, "old");
    SetLastError(12345);
    HANDLE h = CreateFileA(Win(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // A file is there afterwards if it existed before or the open created it. Only a failed open
    // of a missing file leaves nothing.
    EXPECT_EQ(dir_.Exists(name), c.exists || c.opens);
    if (dir_.Exists(name)) {
      // Checks truncation: CREATE_ALWAYS and TRUNCATE_EXISTING empty "old", while the other
      // dispositions keep it.
      EXPECT_EQ(dir_.Read(name), c.content_after);
    }
  }
}

TEST_F(FileTest, OpenFailuresTellWhatIsMissing) {
  dir_.Write("sub/file.txt", "x");
  struct Case {
    std::string name;
    DWORD error;
  } cases[] = {
      {Win("nothing.txt"), Err(ERROR_FILE_NOT_FOUND)},
      {Win("nofolder\\file.txt"), Err(ERROR_PATH_NOT_FOUND)},
      {Win("sub"), Err(ERROR_ACCESS_DENIED)},  // a folder
      {Win("bad\x81"), Err(ERROR_INVALID_NAME)},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateFileA(c.name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST_F(FileTest, OpensByGbkWindowsNameAndIgnoresCase) {
  dir_.Write(U8(u8"资料/乗Data.txt"), "gbk name");
  dir_.Write("Mixed/Case.TXT", "mixed");
  // Each pair is a Windows name and the content expected. The names differ from the on-disk ones
  // only in letter case, and all must still resolve.
  for (auto [name, content] : {std::pair<std::string, std::string>{Win("资料\\乗Data.txt"), "gbk name"},
                               {Win("资料\\乗DATA.TXT"), "gbk name"},
                               {Win("mixed\\case.txt"), "mixed"},
                               {Win("MIXED\\CASE.txt"), "mixed"}}) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(ReadAllFrom(h), content);
    CloseHandle(h);
  }
  // A file created through a GBK name carries the UTF-8 name on disk.
  HANDLE h = CreateFileA(Win("资料\\新文件.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "new", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(h);
  EXPECT_EQ(dir_.Read(U8(u8"资料/新文件.txt")), "new");
}

TEST_F(FileTest, ReadWriteSeekAndSize) {
  HANDLE h = CreateFileA(Win("data.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // The pointer moves to 6, so the rest of "hello world" reads as "world".
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  EXPECT_EQ(ReadAllFrom(h), "world");
  // At the end a read succeeds with nothing.
  char c;
  EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // FILE_END -5 from size 11 is 6, and FILE_CURRENT -1 from there is 5. SetEndOfFile then cuts the
  // file to "hello".
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));

  // A move before the start fails and leaves the position alone.
  SetLastError(0);
  // From 5, moving -6 would give -1, so the move fails with ERROR_NEGATIVE_SEEK.
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), Err(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);

  // Positions past 4 GiB need the high part.
  LONG high = 1;
  // A high part of 1 with a low part of 10 addresses 0x10000000A. SetEndOfFile extends the file to
  // that size, so GetFileSize reports low 10 and high 1.
  EXPECT_EQ(SetFilePointer(h, 10, &high, FILE_BEGIN), 10u);
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD size_high = 0;
  EXPECT_EQ(GetFileSize(h, &size_high), 10u);
  EXPECT_EQ(size_high, 1u);
  // With no high pointer the end is beyond 32 bits, so FILE_END 0 fails with
  // INVALID_SET_FILE_POINTER and ERROR_INVALID_PARAMETER.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), Err(ERROR_INVALID_PARAMETER));
  // 0xFFFFFFFF as a real low part comes with NO_ERROR.
  high = 0;
  SetLastError(77);
  // Low -1 with high 0 is offset 4294967295, a real position equal to INVALID_SET_FILE_POINTER.
  // Success is told apart only by GetLastError becoming NO_ERROR, which is why 77 is planted
  // first.
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), 0xFFFFFFFFu);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(GetLastError(), Err(NO_ERROR));
  EXPECT_TRUE(CloseHandle(h));
  // After CloseHandle the value is no longer a handle.
  EXPECT_EQ(ReadFile(h, &c, 1, &n, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), Err(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, AccessModesAreEnforced) {
  dir_.Write("a.txt", "abc");
  HANDLE r = CreateFileA(Win("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  HANDLE w = CreateFileA(Win("a.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n;
  char buf[4];
  // The read-only handle refuses writes and the write-only handle refuses reads, both with
  // ERROR_ACCESS_DENIED. SetEndOfFile also needs write access.
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), Err(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), Err(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(r));
  // Both handles see one file.
  EXPECT_TRUE(WriteFile(w, "XY", 2, &n, nullptr));
  // r is still at position 0, so it reads the "XY" that w wrote over "ab", followed by the
  // untouched "c".
  EXPECT_EQ(ReadAllFrom(r), "XYc");
  CloseHandle(r);
  CloseHandle(w);
  // TRUNCATE_EXISTING without GENERIC_WRITE fails with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CreateFileA(Win("a.txt").c_str(), GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), Err(ERROR_INVALID_PARAMETER));
}

TEST_F(FileTest, CopyHonoursFailIfExists) {
  dir_.Write("src.txt", "source");
  dir_.Write("dst.txt", "target");
  EXPECT_FALSE(CopyFileA(Win("src.txt").c_str(), Win("dst.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_EXISTS));
  EXPECT_EQ(dir_.Read("dst.txt"), "target");
  // Names that differ only in case reach the same files, and FALSE lets the copy replace dst's
  // content.
  EXPECT_TRUE(CopyFileA(Win("SRC.txt").c_str(), Win("DST.TXT").c_str(), FALSE));
  EXPECT_EQ(dir_.Read("dst.txt"), "source");
  EXPECT_TRUE(CopyFileA(Win("src.txt").c_str(), Win("new.txt").c_str(), TRUE));
  EXPECT_EQ(dir_.Read("new.txt"), "source");
  EXPECT_EQ(dir_.Read("src.txt"), "source");
  EXPECT_FALSE(CopyFileA(Win("none.txt").c_str(), Win("x.txt").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_NOT_FOUND));
  // Copying a file onto itself fails and leaves its content intact.
  EXPECT_FALSE(CopyFileA(Win("src.txt").c_str(), Win("src.txt").c_str(), FALSE));
  EXPECT_EQ(dir_.Read("src.txt"), "source");
}

TEST_F(FileTest, MoveRefusesOrReplacesAnExistingTarget) {
  dir_.Write("a.txt", "A");
  dir_.Write("b.txt", "B");
  // Without MOVEFILE_REPLACE_EXISTING, an existing target is refused with ERROR_ALREADY_EXISTS,
  // even when the two names differ only in case.
  EXPECT_FALSE(MoveFileA(Win("a.txt").c_str(), Win("b.txt").c_str()));
  EXPECT_EQ(GetLastError(), Err(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MoveFileExA(Win("a.txt").c_str(), Win("B.TXT").c_str(), 0));
  EXPECT_EQ(GetLastError(), Err(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(dir_.Read("b.txt"), "B");

  // Replacing renames: a handle open on the old target keeps its contents.
  HANDLE old = CreateFileA(Win("b.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(old, INVALID_HANDLE_VALUE);
  // FILE_SHARE_DELETE lets the target be replaced while old is open, and old keeps reading "B".
  EXPECT_TRUE(MoveFileExA(Win("a.txt").c_str(), Win("B.TXT").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(dir_.Read("b.txt"), "A");
  EXPECT_FALSE(dir_.Exists("a.txt"));
  EXPECT_EQ(ReadAllFrom(old), "B");
  CloseHandle(old);

  EXPECT_TRUE(MoveFileA(Win("b.txt").c_str(), Win("c.txt").c_str()));
  EXPECT_EQ(dir_.Read("c.txt"), "A");
  // b.txt was already moved away, so moving it again fails with ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(MoveFileA(Win("b.txt").c_str(), Win("d.txt").c_str()));
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, DeleteAndFolders) {
  dir_.Write("full/file.txt", "x");
  EXPECT_TRUE(CreateDirectoryA(Win("New").c_str(), nullptr));
  // "new" collides with "New" because lookup ignores case. A missing parent folder gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryA(Win("new").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), Err(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA(Win("none\\deeper").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), Err(ERROR_PATH_NOT_FOUND));

  // A folder's attributes are exactly FILE_ATTRIBUTE_DIRECTORY, with no other bits set.
  EXPECT_EQ(GetFileAttributesA(Win("NEW").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA(Win("full\\FILE.txt").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesA(Win("absent").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_NOT_FOUND));

  // A folder must be emptied before RemoveDirectoryA succeeds, and DeleteFileA refuses a folder
  // with ERROR_ACCESS_DENIED.
  EXPECT_FALSE(RemoveDirectoryA(Win("full").c_str()));
  EXPECT_EQ(GetLastError(), Err(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(DeleteFileA(Win("full").c_str()));
  EXPECT_EQ(GetLastError(), Err(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFileA(Win("FULL\\file.TXT").c_str()));
  EXPECT_FALSE(DeleteFileA(Win("full\\file.txt").c_str()));
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryA(Win("Full").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(Win("new").c_str()));
  // Checked by the host name as it was created, in its original case.
  EXPECT_FALSE(dir_.Exists("New"));
}

TEST_F(FileTest, ChmodSetsReadOnlyAndExecutePermissions) {
  dir_.Write("Download/setup.exe", "x");
  struct stat st;
  const std::string host = dir_.File("Download/setup.exe");
  // _chmod resolves the Windows name regardless of case and changes the host mode bits. _S_IEXEC
  // sets owner execute, and _S_IREAD alone clears every write bit.
  ASSERT_EQ(_chmod(Win("download\\SETUP.exe").c_str(), _S_IREAD | _S_IWRITE | _S_IEXEC), 0);
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  ASSERT_EQ(_chmod(Win("Download\\setup.exe").c_str(), _S_IREAD), 0);
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
  // A missing file gives -1 and sets errno to ENOENT.
  EXPECT_EQ(_chmod(Win("Download\\absent.exe").c_str(), _S_IREAD), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Collects every name a find handle returns for pattern. If FindFirstFileA fails, it returns an
// empty set and stores the error when asked. After the last FindNextFileA the error must be
// ERROR_NO_MORE_FILES.
std::set<std::string> FindAll(const std::string& pattern, DWORD* error = nullptr) {
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do {
    names.insert(data.cFileName);
  } while (FindNextFileA(h, &data));
  EXPECT_EQ(GetLastError(), Err(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(FileTest, FindMatchesWildcardsIgnoringCase) {
  for (const char* name : {"Alpha.txt", "beta.TXT", "gamma.log", "a1.txt", "noext"}) {
    dir_.Write(name, "12345");
  }
  dir_.Write(U8(u8"中文.txt"), "");
  dir_.Write("Sub/inner.txt", "");
  using Names = std::set<std::string>;
  struct Case {
    std::string pattern;
    Names names;
  } cases[] = {
      {"*.txt", {"Alpha.txt", "beta.TXT", "a1.txt", "中文.txt"}},
      {"A*", {"Alpha.txt", "a1.txt"}},
      {"?1.*", {"a1.txt"}},
      {"??.txt", {"a1.txt", "中文.txt"}},
      {"*.*", {".", "..", "Alpha.txt", "beta.TXT", "gamma.log", "a1.txt", "noext", "中文.txt", "Sub"}},
      {"BETA.txt", {"beta.TXT"}},
      {"sub\\*.TXT", {"inner.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll(Win(c.pattern)), c.names) << c.pattern;

  DWORD error = 0;
  // No match in an existing folder gives ERROR_FILE_NOT_FOUND, and a missing folder gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_TRUE(FindAll(Win("zzz*"), &error).empty());
  EXPECT_EQ(error, Err(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(FindAll(Win("nofolder\\*"), &error).empty());
  EXPECT_EQ(error, Err(ERROR_PATH_NOT_FOUND));

  WIN32_FIND_DATAA data;
  // A pattern without wildcards returns one entry, filled with its size, its attributes and a
  // nonzero write time.
  HANDLE h = FindFirstFileA(Win("gamma.LOG").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  FindClose(h);
  h = FindFirstFileA(Win("sub").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(data.cFileName), "Sub");
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(h);
}

TEST_F(FileTest, CurrentAndTemporaryDirectories) {
  dir_.Write("Work/x.txt", "x");
  // With size 0, or with a buffer too small, GetCurrentDirectoryA returns the length needed
  // including the terminator. With a large enough buffer it returns the length without the
  // terminator.
  DWORD needed = GetCurrentDirectoryA(0, nullptr);
  ASSERT_GT(needed, 1u);
  ASSERT_TRUE(SetCurrentDirectoryA(Win("work").c_str()));
  std::string expected = dir_.WinPath() + "Work";
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), expected.size() + 1);
  std::vector<char> small(expected.size());
  EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(small.size()), small.data()), expected.size() + 1);
  char buf[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buf), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  // Relative names now resolve against it.
  EXPECT_EQ(GetFileAttributesA("X.TXT") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(SetCurrentDirectoryA(Win("none").c_str()));
  EXPECT_EQ(GetLastError(), Err(ERROR_FILE_NOT_FOUND));

  // The temporary path ends in a backslash and names an existing folder.
  ASSERT_GT(GetTempPathA(MAX_PATH, buf), 0u);
  std::string temp = buf;
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_EQ(GetFileAttributesA(temp.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // TearDown's reset returns to the directory the process started in.
}

TEST(StdHandleTest, StandardStreamsAreFileHandlesThatStayOpen) {
  // Route this process's standard error into a file for a moment.
  TempDir dir;
  int saved = dup(2);
  ASSERT_GE(saved, 0);
  FILE* capture = std::fopen(dir.File("err.txt").c_str(), "w");
  ASSERT_NE(capture, nullptr);
  // File descriptor 2 now writes into err.txt.
  ASSERT_EQ(dup2(fileno(capture), 2), 2);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  // While the handle is open, asking again returns the same handle.
  EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), err);
  EXPECT_TRUE(AllocConsole());
  DWORD written = 0;
  EXPECT_TRUE(WriteConsoleA(err, "to the console\r\n", 16, &written, nullptr));
  EXPECT_EQ(written, 16u);
  // Closing the handle leaves the stream open, so a later GetStdHandle still writes to descriptor
  // 2.
  EXPECT_TRUE(CloseHandle(err));
  HANDLE again = GetStdHandle(STD_ERROR_HANDLE);  // a new handle, same stream
  EXPECT_TRUE(WriteFile(again, "more", 4, &written, nullptr));
  // The real standard error is restored and the capture closed before the file is read.
  dup2(saved, 2);
  close(saved);
  std::fclose(capture);
  EXPECT_EQ(dir.Read("err.txt"), "to the console\r\nmore");
  // An unknown standard handle number gives INVALID_HANDLE_VALUE.
  EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
}

TEST(SplitPathTest, SplitsIntoDriveFolderNameAndExtension) {
  struct Case {
    std::string path, drive, dir, fname, ext;
  } cases[] = {
      {"C:\\dir\\sub\\name.ext", "C:", "\\dir\\sub\\", "name", ".ext"},
      {"\\tmp\\hall\\Kestrup.exe", "", "\\tmp\\hall\\", "Kestrup", ".exe"},
      {"name", "", "", "name", ""},
      {"\\a.b\\c", "", "\\a.b\\", "c", ""},
      {"a.tar.gz", "", "", "a.tar", ".gz"},
      {"/unix/style.x", "", "/unix/", "style", ".x"},
      {"\\乗\\乗.txt", "", "\\乗\\", "乗", ".txt"},
      {"\\dir\\", "", "\\dir\\", "", ""},
      {"", "", "", "", ""},
  };
  // Every output starts as "?", so each part, even an empty one, must be written. The extension
  // comes from the last dot of the final name only: "\\a.b\\c" has none and "a.tar.gz" gives
  // ".gz". Forward slashes also count as separators.
  for (const Case& c : cases) {
    char drive[_MAX_DRIVE] = "?", dir[_MAX_DIR] = "?", fname[_MAX_FNAME] = "?", ext[_MAX_EXT] = "?";
    _splitpath(c.path.c_str(), drive, dir, fname, ext);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(fname, c.fname) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
  // Outputs may be left out.
  char dir[_MAX_DIR];
  // Null outputs are skipped, and only dir is filled.
  _splitpath("\\x\\y.z", nullptr, dir, nullptr, nullptr);
  EXPECT_STREQ(dir, "\\x\\");
}

TEST(SplitPathTest, MakePathJoinsParts) {
  struct Case {
    const char *drive, *dir, *fname, *ext;
    std::string path;
  } cases[] = {
      {"C", "\\dir", "name", "ext", "C:\\dir\\name.ext"},
      {"C:", "\\dir\\", "name", ".ext", "C:\\dir\\name.ext"},
      {nullptr, "\\tmp\\", "f", nullptr, "\\tmp\\f"},
      {"", "", "f", "", "f"},
      {nullptr, "\\乗", "a", "b", "\\乗\\a.b"},
  };
  // _makepath adds ":" after a bare drive letter, a separator after a dir that lacks one, and a
  // dot before an ext that lacks one. Null or empty parts are left out.
  for (const Case& c : cases) {
    char path[_MAX_PATH];
    _makepath(path, c.drive, c.dir, c.fname, c.ext);
    EXPECT_EQ(std::string(path), c.path);
  }
}

}  // namespace

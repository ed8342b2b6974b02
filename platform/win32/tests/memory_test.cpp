// Heap blocks, aligned allocation, debug output and system information.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "standin/win32.h"

namespace {

// Takes error constants as long and returns DWORD, so EXPECT_EQ compares them with GetLastError's
// result without a sign or width mismatch.
DWORD Err(long code) { return static_cast<DWORD>(code); }

// With GMEM_FIXED and GPTR the handle is the block's own address, so GlobalLock returns it
// unchanged and memcmp and FillMemory can use it directly; only the GPTR pass has GMEM_ZEROINIT,
// so only it checks for zeroed bytes.
TEST(HeapTest, FixedBlocksAreTheirOwnHandles) {
  for (UINT flags : {UINT(GMEM_FIXED), UINT(GPTR)}) {
    HGLOBAL h = GlobalAlloc(flags, 64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(GlobalSize(h), 64u);
    if (flags & GMEM_ZEROINIT) {
      std::vector<char> zero(64, 0);
      EXPECT_EQ(std::memcmp(h, zero.data(), 64), 0);
    }
    FillMemory(h, 64, 0x5A);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
  // LPTR asks for zeroed fixed memory, so the last of the 10 bytes must be 0.
  HLOCAL l = LocalAlloc(LPTR, 10);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(static_cast<char*>(l)[9], 0);
  EXPECT_EQ(LocalSize(l), 10u);
  EXPECT_EQ(LocalFree(l), nullptr);
}

TEST(HeapTest, MoveableBlocksAreSmallHandlesWithLockCounts) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_LT(reinterpret_cast<uintptr_t>(h), 0x100000u);  // a handle value, not an address
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  EXPECT_EQ(p[15], 0);
  CopyMemory(p, "clipboard text", 15);
  // Each lock adds to a count and returns the same address; the block stays locked until as many
  // unlocks have been made.
  EXPECT_EQ(GlobalLock(h), p);  // locked twice
  EXPECT_TRUE(GlobalUnlock(h));
  // 77 is set first to show that the unlock reaching zero returns FALSE yet clears the error to
  // NO_ERROR, unlike the extra unlock after it.
  SetLastError(77);
  EXPECT_FALSE(GlobalUnlock(h));  // count reached zero
  EXPECT_EQ(GetLastError(), Err(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), Err(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "clipboard text");
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // A freed handle is stale.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_INVALID_HANDLE));
  // Once freed, the handle is stale: GlobalSize gives 0, and GlobalFree returns the handle itself
  // to report failure.
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
}

TEST(HeapTest, AlignedAllocation) {
  for (size_t alignment : {1u, 8u, 16u, 64u, 4096u}) {
    void* p = _aligned_malloc(100, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
    ZeroMemory(p, 100);
    _aligned_free(p);
  }
  // 24 is not a power of two, so _aligned_malloc refuses it with EINVAL; errno is cleared first so
  // the check shows this call set it.
  errno = 0;
  EXPECT_EQ(_aligned_malloc(16, 24), nullptr);
  EXPECT_EQ(errno, EINVAL);
  _aligned_free(nullptr);
  char overlap[] = "abcdef";
  // MoveMemory must handle overlap as memmove does: "abcd" lands one place to the right, turning
  // "abcdef" into "aabcdf".
  MoveMemory(overlap + 1, overlap, 4);
  EXPECT_STREQ(overlap, "aabcdf");
}

TEST(SystemTest, DebugOutputIsCapturedInOrder) {
  standin::win32::ResetKernelFiles();
  OutputDebugStringA("first\n");
  // A null string adds no entry, and the multibyte UTF-8 text is kept byte for byte.
  OutputDebugStringA(nullptr);
  OutputDebugStringA("第二");
  EXPECT_EQ(standin::win32::DebugOutput(), (std::vector<std::string>{"first\n", "第二"}));
  standin::win32::ResetKernelFiles();
  EXPECT_TRUE(standin::win32::DebugOutput().empty());
}

TEST(SystemTest, VersionIsWindowsXp) {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 2600u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof(ex);
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  EXPECT_EQ(ex.wServicePackMajor, 3);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFOA bad{};
  // A size of 12 matches neither structure, so the call fails.
  bad.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&bad));
}

TEST(SystemTest, MemoryStatusIsPlausibleAndCapped) {
  MEMORYSTATUS m{};
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_GT(m.dwTotalPhys, 0u);
  // MEMORYSTATUS has 32-bit fields, so totals must fit in them; the page file total covers at
  // least physical memory.
  EXPECT_LE(m.dwTotalPhys, 0xFFFFFFFFu);
  EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
  EXPECT_LE(m.dwMemoryLoad, 100u);
  EXPECT_GE(m.dwTotalPageFile, m.dwTotalPhys);
  EXPECT_EQ(m.dwTotalVirtual, 0x7FFE0000u);
}

TEST(SystemTest, ComputerNameAndEnvironment) {
  DWORD size = 0;
  // A null buffer fails with ERROR_BUFFER_OVERFLOW and sets size to the length needed including
  // the NUL; the second call then returns the length without it.
  EXPECT_FALSE(GetComputerNameA(nullptr, &size));
  EXPECT_EQ(GetLastError(), Err(ERROR_BUFFER_OVERFLOW));
  ASSERT_GT(size, 1u);
  ASSERT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH + 1));
  std::vector<char> name(size);
  ASSERT_TRUE(GetComputerNameA(name.data(), &size));
  EXPECT_EQ(size, std::strlen(name.data()));

  ASSERT_EQ(setenv("HALL_TEST_VALUE", "abc", 1), 0);
  ASSERT_EQ(setenv("HALL_TEST_EMPTY", "", 1), 0);
  char buf[8];
  EXPECT_EQ(GetEnvironmentVariableA("HALL_TEST_VALUE", buf, sizeof(buf)), 3u);
  EXPECT_STREQ(buf, "abc");
  // Names match whatever their case.
  EXPECT_EQ(GetEnvironmentVariableA("hall_test_value", buf, sizeof(buf)), 3u);
  EXPECT_EQ(GetEnvironmentVariableA("HALL_TEST_VALUE", buf, 3), 4u);  // size needed
  EXPECT_EQ(GetEnvironmentVariableA("HALL_TEST_EMPTY", buf, sizeof(buf)), 0u);
  EXPECT_EQ(GetLastError(), Err(NO_ERROR));
  EXPECT_EQ(GetEnvironmentVariableA("HALL_TEST_MISSING", buf, sizeof(buf)), 0u);
  EXPECT_EQ(GetLastError(), Err(ERROR_ENVVAR_NOT_FOUND));
  unsetenv("HALL_TEST_VALUE");
  unsetenv("HALL_TEST_EMPTY");
}

}  // namespace

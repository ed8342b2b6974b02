/*
 * Tests the handle layer: HandleTable gives out nonzero values that are multiples of four and go
 * stale once removed, and a refilled slot gets a new value. Kernel objects learn through
 * OnLastHandleClosed when their final handle closes, and the last-error value stays with its own
 * thread.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "standin/detail/handles.h"
#include "standin/detail/kernel_object.h"

namespace {

// Counts OnLastHandleClosed calls in an int the test owns, so the test can see exactly when the
// final handle went.
struct Probe : standin::detail::KernelObject {
  int* closed;
  explicit Probe(int* c) : closed(c) {}
  void OnLastHandleClosed() override { ++*closed; }
};

TEST(HandleTableTest, ValuesAreSmallNonZeroAndStaleAfterRemoval) {
  standin::detail::HandleTable<int> table;
  uint32_t a = table.Insert(std::make_shared<int>(1));
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a & 3u, 0u);
  EXPECT_EQ(*table.Get(a), 1);
  EXPECT_TRUE(table.Remove(a));
  EXPECT_EQ(table.Get(a), nullptr);
  uint32_t b = table.Insert(std::make_shared<int>(2));  // reuses the slot
  EXPECT_NE(a, b);
  EXPECT_EQ(table.Get(a), nullptr);
  EXPECT_EQ(*table.Get(b), 2);
  EXPECT_EQ(table.Get(b + 1), nullptr);
  EXPECT_EQ(table.Count(), 1u);
}

TEST(KernelHandleTest, CloseAndDuplicateCountHandles) {
  int closed = 0;
  HANDLE h = standin::detail::InsertKernelObject(std::make_shared<Probe>(&closed));
  ASSERT_NE(h, nullptr);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_NE(dup, h);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(closed, 0);
  // Closing the same value again fails, which shows the first close made it stale while dup still
  // kept the object alive.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(dup));
  EXPECT_EQ(closed, 1);
}

TEST(LastErrorTest, IsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

/*
 * Checks CObjectPool through its public calls, using Counted to see when objects are built and
 * destroyed. Counted's static counters are zeroed by the fixture before each test. The counts show
 * that a pool builds a whole block of objects at once, and only when no free object is left. They
 * also show that objects are destroyed only by FreeAll or by the pool's destruction. The tests
 * cover hand-out order, growth, null release and several threads sharing one pool.
 */
#include "object_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counters are static and shared by every instance, so they count across all pools in a test;
// value is left as the last user set it.
struct Counted {
  static inline std::atomic<int> constructed{0};
  static inline std::atomic<int> destroyed{0};
  Counted() { ++constructed; }
  ~Counted() { ++destroyed; }
  int value = 0;
};

class ObjectPoolTest : public ::testing::Test {
 protected:
  // Static counters outlive a test, so each test starts from zero.
  void SetUp() override {
    Counted::constructed = 0;
    Counted::destroyed = 0;
  }
};

TEST_F(ObjectPoolTest, HandsOutABlockLastObjectFirstAndReusesLastInFirstOut) {
  // The argument is the block size: the first Get builds all three objects, so GetTotal goes from
  // 0 to 3.
  CObjectPool<Counted> pool(3);
  EXPECT_EQ(pool.GetTotal(), 0u);
  Counted* a = pool.Get();
  EXPECT_EQ(pool.GetTotal(), 3u);
  Counted* b = pool.Get();
  Counted* c = pool.Get();
  // One block in block order: the last object comes first.
  EXPECT_EQ(b, a - 1);
  EXPECT_EQ(c, a - 2);
  EXPECT_EQ(pool.GetFreeCount(), 0u);

  pool.Release(b);
  pool.Release(c);
  // Freed objects come back last in, first out: c was released last, so it is handed out first.
  EXPECT_EQ(pool.Get(), c);
  EXPECT_EQ(pool.Get(), b);
  EXPECT_EQ(Counted::constructed, 3);
}

TEST_F(ObjectPoolTest, GrowsByItsGrowthOnlyWhenEmptyAndKeepsObjectsConstructed) {
  CObjectPool<Counted> pool(10);
  std::vector<Counted*> taken;
  for (int i = 0; i < 10; ++i) taken.push_back(pool.Get());
  EXPECT_EQ(pool.GetTotal(), 10u);
  // The eleventh Get finds no free object and builds a second block of 10: 20 in total, 9 of them
  // free.
  taken.push_back(pool.Get());
  EXPECT_EQ(pool.GetTotal(), 20u);
  EXPECT_EQ(pool.GetFreeCount(), 9u);
  EXPECT_EQ(Counted::constructed, 20);

  // State set by a user stays on the object: owners reset their objects.
  taken[0]->value = 42;
  pool.Release(taken[0]);
  EXPECT_EQ(pool.Get()->value, 42);
  EXPECT_EQ(Counted::destroyed, 0);

  std::set<Counted*> distinct(taken.begin(), taken.end());
  EXPECT_EQ(distinct.size(), taken.size());
}

TEST_F(ObjectPoolTest, FreeAllDestroysEveryObjectAndStartsOver) {
  {
    CObjectPool<Counted> pool(1);
    pool.Get();
    Counted* b = pool.Get();
    pool.Release(b);
    EXPECT_EQ(pool.GetTotal(), 2u);
    // Destroys both objects, including the one still handed out and never released.
    pool.FreeAll();
    EXPECT_EQ(Counted::destroyed, 2);
    EXPECT_EQ(pool.GetTotal(), 0u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_NE(pool.Get(), nullptr);
    EXPECT_EQ(pool.GetTotal(), 1u);
  }
  // Destruction frees what is left.
  EXPECT_EQ(Counted::destroyed, 3);
}

TEST_F(ObjectPoolTest, ReleasingNullChangesNothing) {
  CObjectPool<Counted> pool(2);
  pool.Release(nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  EXPECT_EQ(pool.GetTotal(), 0u);
}

TEST_F(ObjectPoolTest, ThreadsNeverHoldTheSameObjectAtOnce) {
  CObjectPool<Counted> pool(10);
  constexpr int kThreads = 4, kRounds = 2000;
  std::atomic<bool> clash{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        Counted* a = pool.Get();
        Counted* b = pool.Get();
        // Each holder marks its objects; a second holder would see the mark.
        if (a->value++ != 0 || b->value++ != 0) clash = true;
        --a->value;
        --b->value;
        pool.Release(b);
        pool.Release(a);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(clash);
  EXPECT_EQ(pool.GetFreeCount(), pool.GetTotal());
  // At most 8 objects are ever held (4 threads, 2 each), so one block of 10 never runs empty.
  EXPECT_LE(pool.GetTotal(), 10u);
}

}  // namespace

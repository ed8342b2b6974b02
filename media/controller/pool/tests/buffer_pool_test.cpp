/*
 * Single-threaded gtest cases for the pool, all using zero time-outs so that each call answers at
 * once instead of blocking. DrainSequences and Numbered give buffers known sequence numbers and
 * read back the order in which a list hands them out. Table-driven cases use them to check FIFO
 * order, Recycle's direction and count, ordered insertion across the sequence wrap, duplicate
 * handling, buffer growth, the fill percentage and the double-put check.
 */
#include "buffer_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint32_t> DrainSequences(CBufferPool& pool, bool filled) {
  std::vector<uint32_t> out;
  while (CPoolBuffer* b = filled ? pool.GetFilledBuffer(0) : pool.GetFreeBuffer(0)) out.push_back(b->GetSequence());
  return out;
}

// Takes every free buffer, numbers them 1, 2, ... in the order taken and
// puts them back free in that order.
std::vector<CPoolBuffer*> Numbered(CBufferPool& pool) {
  std::vector<CPoolBuffer*> all;
  while (CPoolBuffer* b = pool.GetFreeBuffer(0)) {
    b->SetSequence(static_cast<uint32_t>(all.size() + 1));
    all.push_back(b);
  }
  // Putting them back in the order taken leaves the free list ordered 1, 2, ..., so the next takes
  // return them by ascending sequence.
  for (CPoolBuffer* b : all) pool.PutFreeBuffer(b);
  return all;
}

TEST(BufferPoolTest, HandsOutEachBufferOnceUntilPutBack) {
  CBufferPool pool(5, 960);
  EXPECT_EQ(pool.GetCount(), 5u);
  EXPECT_EQ(pool.GetBufferSize(), 960u);
  std::vector<CPoolBuffer*> taken;
  for (int i = 0; i < 5; ++i) {
    CPoolBuffer* b = pool.GetFreeBuffer(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetCapacity(), 960u);
    for (CPoolBuffer* t : taken) EXPECT_NE(t, b);
    taken.push_back(b);
  }
  // All five buffers are out, so polling either list returns null at once.
  EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  EXPECT_EQ(pool.GetFilledBuffer(0), nullptr);

  pool.PutFilledBuffer(taken[3]);
  pool.PutFilledBuffer(taken[1]);
  // This null put is ignored, so the filled count below stays 2.
  pool.PutFilledBuffer(nullptr);
  EXPECT_EQ(pool.GetFilledCount(), 2u);
  EXPECT_EQ(pool.GetFilledBuffer(0), taken[3]) << "first put, first taken";
  EXPECT_EQ(pool.GetFilledBuffer(0), taken[1]);
  pool.PutFreeBuffer(taken[0]);
  pool.PutFreeBuffer(nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 1u);
  EXPECT_EQ(pool.GetFreeBuffer(0), taken[0]);
}

TEST(BufferPoolTest, RecycleMovesFilledBuffersToTheFreeList) {
  struct Case {
    uint32_t n;
    BYTE newestFirst;
    std::vector<uint32_t> moved;      // in the order they reach the free list
    std::vector<uint32_t> remaining;  // still filled, oldest first
  };
  // For n 10 only four buffers are filled, so the loop ends when the filled semaphore runs dry.
  const Case cases[] = {
      {0, 0, {1, 2, 3, 4}, {}},
      {0, 1, {4, 3, 2, 1}, {}},
      {1, 1, {4}, {1, 2, 3}},
      {1, 0, {1}, {2, 3, 4}},
      {2, 0, {1, 2}, {3, 4}},
      {10, 0, {1, 2, 3, 4}, {}},
  };
  for (const auto& c : cases) {
    CBufferPool pool(4, 16);
    auto all = Numbered(pool);
    // This takes buffers 1 to 4 in order and files them, leaving the filled list 1, 2, 3, 4 oldest
    // first and the free list empty.
    for (int i = 0; i < 4; ++i) pool.PutFilledBuffer(pool.GetFreeBuffer(0));
    pool.Recycle(c.n, c.newestFirst);
    // The free list held nothing before Recycle, so draining it shows exactly which buffers moved
    // and in what order.
    EXPECT_EQ(DrainSequences(pool, false), c.moved) << "n " << c.n << " newest " << int(c.newestFirst);
    EXPECT_EQ(DrainSequences(pool, true), c.remaining) << "n " << c.n << " newest " << int(c.newestFirst);
  }
}

TEST(BufferPoolTest, AbortFailsEveryWaitAndStopsRecycling) {
  CBufferPool pool(3, 8);
  CPoolBuffer* b = pool.GetFreeBuffer(0);
  pool.PutFilledBuffer(b);
  pool.SetAbort();
  // INFINITE returns at once, because the set abort event is reported before any count.
  EXPECT_EQ(pool.GetFreeBuffer(INFINITE), nullptr);
  EXPECT_EQ(pool.GetFilledBuffer(INFINITE), nullptr);
  pool.Recycle(0, 0);
  // Recycle did nothing while aborted: one buffer is still filled and two are free, as before.
  EXPECT_EQ(pool.GetFilledCount(), 1u);
  EXPECT_EQ(pool.GetFreeCount(), 2u);
  pool.ClearAbort();
  EXPECT_EQ(pool.GetFilledBuffer(0), b);
  EXPECT_NE(pool.GetFreeBuffer(0), nullptr);
}

TEST(BufferPoolTest, BuffersGrowToTheLargestPacketAndNeverShrink) {
  CBufferPool pool(1, 116);
  CPoolBuffer* b = pool.GetFreeBuffer(0);
  std::vector<uint8_t> packet(200);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7);
  // 200 bytes exceed the 116-byte capacity, so the block is replaced by a 200-byte one.
  ASSERT_EQ(b->CopyFrom(packet.data(), 200), 1);
  EXPECT_EQ(b->GetCapacity(), 200u);
  EXPECT_EQ(b->GetLength(), 200u);
  EXPECT_EQ(std::memcmp(b->GetData(), packet.data(), 200), 0);

  ASSERT_EQ(b->CopyFrom(packet.data(), 50), 1);
  EXPECT_EQ(b->GetCapacity(), 200u);
  EXPECT_EQ(b->GetLength(), 50u);
  uint8_t* data = b->GetData();
  // 120 fits in 200, so GetBuffer returns the same block.
  EXPECT_EQ(b->GetBuffer(120), data) << "room enough: nothing moves";
  EXPECT_EQ(b->Reserve(200), 1);
  EXPECT_EQ(b->GetData(), data);
  // 300 forces a new block; the capacity becomes 300 and the earlier bytes are not kept.
  ASSERT_NE(b->GetBuffer(300), nullptr);
  EXPECT_EQ(b->GetCapacity(), 300u);
  pool.PutFreeBuffer(b);
}

TEST(BufferPoolTest, OrderedPutsSortBySequenceAcrossTheWrap) {
  struct Case {
    const char* name;
    std::vector<uint32_t> puts;
    std::vector<uint32_t> filled;  // oldest first
  };
  // Traced with window 6: 0xFFFFFFFE against 1 differs by more than 6, so it goes first. 0 is not
  // earlier than 0xFFFFFFFF but is within 1 of 1, so it lands between them. 2 after 10 is 8 apart,
  // beyond the window, so it is appended.
  const Case cases[] = {
      {"out of order", {5, 3, 4}, {3, 4, 5}},
      {"wrapped sequence before 1", {1, 0xFFFFFFFE}, {0xFFFFFFFE, 1}},
      {"across the wrap", {1, 0xFFFFFFFF, 0}, {0xFFFFFFFF, 0, 1}},
      {"far apart goes last", {10, 2}, {10, 2}},
      {"in order", {7, 8, 9}, {7, 8, 9}},
  };
  for (const auto& c : cases) {
    // Three buffers give an ordering window of 6.
    CBufferPool pool(3, 4);
    for (uint32_t s : c.puts) {
      CPoolBuffer* b = pool.GetFreeBuffer(0);
      ASSERT_NE(b, nullptr);
      b->SetSequence(s);
      EXPECT_EQ(pool.PutFilledOrdered(b), 1) << c.name;
    }
    EXPECT_EQ(DrainSequences(pool, true), c.filled) << c.name;
  }
}

TEST(BufferPoolTest, ADuplicateSequenceGoesBackToTheFreeList) {
  CBufferPool pool(3, 4);
  for (uint32_t s : {5u, 3u, 4u}) {
    CPoolBuffer* b = pool.GetFreeBuffer(0);
    b->SetSequence(s);
    pool.PutFilledOrdered(b);
  }
  uint32_t first = 0;
  ASSERT_EQ(pool.PeekFirstSequence(&first), 1);
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(pool.CountInRange(3, 4), 2u);
  // Scanning 3, 4, 5: 3 is below lo, while 4 and 5 are counted.
  EXPECT_EQ(pool.CountInRange(4, 9), 2u);
  EXPECT_EQ(pool.CountInRange(6, 9), 0u);

  CPoolBuffer* again = pool.GetFilledBuffer(0);  // sequence 3
  // The buffer is still Out but now carries the sequence of the queued 4, making it a duplicate.
  again->SetSequence(4);
  EXPECT_EQ(pool.PutFilledOrdered(again), 0);
  EXPECT_EQ(pool.GetFilledCount(), 2u);
  // All three buffers were taken earlier, so the only free buffer is the rejected duplicate.
  EXPECT_EQ(pool.GetFreeBuffer(0), again);
  EXPECT_EQ(pool.PutFilledOrdered(nullptr), 0);

  CBufferPool empty(2, 4);
  EXPECT_EQ(empty.PeekFirstSequence(&first), 0);
}

TEST(BufferPoolTest, FillPercentRoundsDown) {
  struct Case {
    uint32_t count, filled, percent;
  };
  // 4 * 100 / 15 is 26.67, which rounds down to 26; a pool of no buffers answers 0 instead of
  // dividing.
  const Case cases[] = {{15, 4, 26}, {15, 15, 100}, {3, 1, 33}, {3, 0, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    CBufferPool pool(c.count, 8);
    for (uint32_t i = 0; i < c.filled; ++i) pool.PutFilledBuffer(pool.GetFreeBuffer(0));
    EXPECT_EQ(pool.GetFillPercent(), c.percent) << c.count << " with " << c.filled << " filled";
  }
}

TEST(BufferPoolTest, APoolOfNoBuffersHandsOutNothing) {
  CBufferPool pool(0, 100);
  EXPECT_EQ(pool.GetCount(), 0u);
  EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
  EXPECT_EQ(pool.GetFilledBuffer(0), nullptr);
  // The filled semaphore, with maximum 1 and count 0, yields nothing, so this returns without
  // moving anything.
  pool.Recycle(0, 0);
}

TEST(BufferPoolDeathTest, PuttingABufferBackTwiceIsCaught) {
#ifdef NDEBUG
  // Release builds ignore the second put.
  CBufferPool pool(2, 4);
  CPoolBuffer* b = pool.GetFreeBuffer(0);
  pool.PutFreeBuffer(b);
  // b is already free, so Claim fails; neither this put nor the filled put below adds it again.
  pool.PutFreeBuffer(b);
  pool.PutFilledBuffer(b);
  // The other buffer was never taken and b was put back once, giving 2 free.
  EXPECT_EQ(pool.GetFreeCount(), 2u);
  EXPECT_EQ(pool.GetFilledCount(), 0u);
#else
  // The threadsafe style reruns the test binary for each death statement instead of forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The assert's string literal appears in its failure message, and that is the text this pattern
  // matches.
  EXPECT_DEATH(
      {
        CBufferPool pool(2, 4);
        CPoolBuffer* b = pool.GetFreeBuffer(0);
        pool.PutFilledBuffer(b);
        pool.PutFreeBuffer(b);
      },
      "put back twice");
  EXPECT_DEATH(
      {
        CBufferPool pool(2, 4);
        CPoolBuffer* b = pool.GetFreeBuffer(0);
        pool.PutFreeBuffer(b);
        pool.PutFreeBuffer(b);
      },
      "put back twice");
#endif
}

}  // namespace

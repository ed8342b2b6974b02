/*
 * Multithreaded gtest cases that run real producers and consumers against one pool with blocking
 * waits. Each item is a 4-byte value written by CopyFrom and checked by Read, so the consumer can
 * verify order, loss and duplication. kBound caps every wait that is expected to succeed, so a
 * stall fails the test instead of hanging it.
 */
#include "buffer_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kBound = 10000;  // generous bound for waits that must succeed

void Write(CPoolBuffer* b, uint32_t value) { ASSERT_EQ(b->CopyFrom(&value, sizeof value), 1); }

uint32_t Read(const CPoolBuffer* b) {
  uint32_t value = 0;
  // The length must equal exactly the 4 bytes that Write copied in.
  EXPECT_EQ(b->GetLength(), sizeof value);
  std::memcpy(&value, b->GetData(), sizeof value);
  return value;
}

TEST(BufferPoolThreadsTest, AbortWakesAConsumerWaitingWithoutLimit) {
  CBufferPool pool(3, 8);
  std::atomic<bool> waiting{false};
  std::atomic<bool> returned{false};
  // got starts non-null, so the check below shows that the call itself returned null.
  CPoolBuffer* got = reinterpret_cast<CPoolBuffer*>(1);
  std::thread consumer([&] {
    waiting = true;
    got = pool.GetFilledBuffer(INFINITE);
    returned = true;
  });
  while (!waiting) std::this_thread::yield();
  // No filled buffer exists, so an INFINITE wait can end only through the abort.
  EXPECT_FALSE(returned);
  pool.SetAbort();
  consumer.join();
  EXPECT_EQ(got, nullptr);
}

TEST(BufferPoolThreadsTest, OneProducerOneConsumerKeepOrderAndLoseNothing) {
  constexpr uint32_t kItems = 20000;
  CBufferPool pool(5, 4);
  std::vector<uint32_t> received;
  received.reserve(kItems);
  std::thread consumer([&] {
    for (uint32_t i = 0; i < kItems; ++i) {
      CPoolBuffer* b = pool.GetFilledBuffer(kBound);
      ASSERT_NE(b, nullptr);
      received.push_back(Read(b));
      pool.PutFreeBuffer(b);
    }
  });
  for (uint32_t i = 0; i < kItems; ++i) {
    CPoolBuffer* b = pool.GetFreeBuffer(kBound);
    ASSERT_NE(b, nullptr);
    Write(b, i);
    pool.PutFilledBuffer(b);
  }
  consumer.join();
  ASSERT_EQ(received.size(), kItems);
  // With one producer and one consumer over FIFO lists, the values must arrive as 0, 1, ... in
  // order.
  for (uint32_t i = 0; i < kItems; ++i) ASSERT_EQ(received[i], i);
  EXPECT_EQ(pool.GetFreeCount(), 5u);
  EXPECT_EQ(pool.GetFilledCount(), 0u);
}

TEST(BufferPoolThreadsTest, SeveralProducersAndConsumersNeitherLoseNorDuplicate) {
  constexpr uint32_t kProducers = 3, kConsumers = 3, kPerProducer = 5000;
  constexpr uint32_t kItems = kProducers * kPerProducer;
  CBufferPool pool(4, 4);
  std::vector<std::atomic<int>> seen(kItems);
  std::atomic<uint32_t> consumed{0};
  std::vector<std::thread> threads;
  for (uint32_t c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      // Each consumer keeps taking until every item is in; the last ones
      // leave through the abort.
      while (CPoolBuffer* b = pool.GetFilledBuffer(kBound)) {
        uint32_t v = Read(b);
        pool.PutFreeBuffer(b);
        // seen counts each value, so the check below shows a duplicate as 2 and a loss as 0.
        if (v < kItems) ++seen[v];
        // The consumer that takes the last item sets the abort, which wakes the others still
        // blocked in GetFilledBuffer so they leave the loop.
        if (++consumed == kItems) pool.SetAbort();
      }
    });
  }
  for (uint32_t p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (uint32_t i = 0; i < kPerProducer; ++i) {
        CPoolBuffer* b = pool.GetFreeBuffer(kBound);
        ASSERT_NE(b, nullptr);
        Write(b, p * kPerProducer + i);
        pool.PutFilledBuffer(b);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(consumed, kItems);
  for (uint32_t v = 0; v < kItems; ++v) ASSERT_EQ(seen[v], 1) << "item " << v;
  pool.ClearAbort();
  EXPECT_EQ(pool.GetFreeCount() + pool.GetFilledCount(), 4u);
}

// The producer never waits: when no buffer is free it recycles a third of
// the filled ones (oldest first) and tries once more, as the capture and
// receive paths do. What reaches the consumer is in order and never twice.
TEST(BufferPoolThreadsTest, MakingRoomDropsOldBuffersButNeverReordersOrDuplicates) {
  constexpr uint32_t kItems = 20000;
  CBufferPool pool(5, 4);
  std::vector<uint32_t> received;
  std::thread consumer([&] {
    for (;;) {
      CPoolBuffer* b = pool.GetFilledBuffer(kBound);
      if (!b) break;
      uint32_t v = Read(b);
      pool.PutFreeBuffer(b);
      if (v == kItems) break;  // the end mark
      received.push_back(v);
    }
  });
  for (uint32_t i = 0; i <= kItems; ++i) {
    CPoolBuffer* b = pool.GetFreeBuffer(0);
    if (!b) {
      // When fewer than 3 buffers are filled the count is 0, and Recycle(0) recycles all of them.
      pool.Recycle(pool.GetFilledCount() / 3, 0);
      // The end mark i == kItems waits up to kBound, so it is never dropped and the consumer can
      // stop.
      b = pool.GetFreeBuffer(i == kItems ? kBound : 0);
    }
    // A value that still finds no buffer is skipped; this loss is allowed.
    if (!b) continue;
    Write(b, i);
    pool.PutFilledBuffer(b);
  }
  consumer.join();
  ASSERT_FALSE(received.empty());
  // The values must strictly increase: dropped items are allowed, but reordering or a duplicate
  // fails.
  for (size_t k = 1; k < received.size(); ++k) ASSERT_LT(received[k - 1], received[k]);
  // Once both threads finish, every buffer is back on one of the two lists.
  EXPECT_EQ(pool.GetFreeCount() + pool.GetFilledCount(), 5u);
}

}  // namespace

#pragma once
// CBufferPool: the hand-over queue between a producer and a consumer thread.
// A fixed set of reusable byte buffers moves from the free list to the
// filled list and back; each list is counted by a semaphore so that either
// side can wait with a time-out, and one abort event wakes every waiter at
// once.
//
// Lock order: the filled-list lock before the free-list lock (only Recycle
// and a duplicate in PutFilledOrdered hold both). Waits never hold a lock.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <list>

class CBufferPool;

// One buffer of a pool. It grows to the largest packet it ever held and
// never shrinks.
class CPoolBuffer {
 public:
  explicit CPoolBuffer(uint32_t capacity);
  virtual ~CPoolBuffer();
  CPoolBuffer(const CPoolBuffer&) = delete;
  CPoolBuffer& operator=(const CPoolBuffer&) = delete;

  uint8_t* GetData() { return m_data; }
  const uint8_t* GetData() const { return m_data; }
  uint32_t GetLength() const { return m_length; }
  void SetLength(uint32_t length) { m_length = length; }
  uint32_t GetCapacity() const { return m_capacity; }
  uint32_t GetSequence() const { return m_sequence; }
  void SetSequence(uint32_t sequence) { m_sequence = sequence; }

  // Makes room for n bytes: nothing when the capacity suffices; otherwise
  // the old contents are dropped and n bytes allocated. When that fails the
  // buffer is left empty (capacity and length 0) and 0 is returned.
  int Reserve(uint32_t n);
  // Copies n bytes in (growing first when needed) and sets the length to n.
  int CopyFrom(const void* source, uint32_t n);
  // The data after Reserve(n), or null when that failed.
  uint8_t* GetBuffer(uint32_t n);

 private:
  friend class CBufferPool;
  // Where the pool holds the buffer: on neither list (handed out), on the
  // free list or on the filled list.
  enum class Place { Out, Free, Filled };

  uint32_t m_capacity = 0;
  uint32_t m_length = 0;
  uint32_t m_sequence = 0;
  uint8_t* m_data = nullptr;
  std::atomic<Place> m_place{Place::Free};
};

class CBufferPool {
 public:
  // count buffers of bufferSize bytes, all free. A buffer that cannot be
  // allocated is left out.
  CBufferPool(uint32_t count, uint32_t bufferSize);
  // Sets the abort event first, so a consumer blocked in a wait returns.
  virtual ~CBufferPool();
  CBufferPool(const CBufferPool&) = delete;
  CBufferPool& operator=(const CBufferPool&) = delete;

  // Waits (time-out in ms; 0 polls, INFINITE waits for ever) for a buffer of
  // the list; null on abort, time-out or failure.
  CPoolBuffer* GetFreeBuffer(DWORD timeout);
  CPoolBuffer* GetFilledBuffer(DWORD timeout);
  // Appends the buffer to the list. Null is ignored; so is a buffer that is
  // on a list already (a second put of the same buffer), which debug builds
  // stop at.
  void PutFilledBuffer(CPoolBuffer* buffer);
  void PutFreeBuffer(CPoolBuffer* buffer);
  // Inserts the buffer into the filled list by its sequence (wrapping
  // compare). A buffer whose sequence is already filled goes back to the
  // free list and 0 is returned; 1 when queued.
  int PutFilledOrdered(CPoolBuffer* buffer);
  // Moves filled buffers to the free list, oldest first (newestFirst 0) or
  // newest first (1): n of them, or all for n = 0. Nothing while aborted.
  void Recycle(uint32_t n, BYTE newestFirst);

  uint32_t GetFilledCount();
  uint32_t GetFreeCount();
  // filled * 100 / count; 0 for a pool of no buffers.
  uint32_t GetFillPercent();
  // The oldest filled buffer's sequence: 1, or 0 when nothing is filled.
  int PeekFirstSequence(uint32_t* sequence);
  // Filled buffers from the front whose sequence lies in [lo, hi], stopping
  // at the first above hi.
  uint32_t CountInRange(uint32_t lo, uint32_t hi);

  void SetAbort();
  void ClearAbort();

  uint32_t GetCount() const { return m_count; }
  uint32_t GetBufferSize() const { return m_bufferSize; }

 private:
  CPoolBuffer* Take(std::list<CPoolBuffer*>& list, CRITICAL_SECTION& lock, HANDLE semaphore, DWORD timeout);
  // Marks a buffer as going onto a list; false (and a debug stop) when it
  // is on one already.
  static bool Claim(CPoolBuffer* buffer, CPoolBuffer::Place place);

  uint32_t m_count = 0;
  uint32_t m_bufferSize;
  CRITICAL_SECTION m_freeLock;
  CRITICAL_SECTION m_filledLock;
  std::list<CPoolBuffer*> m_filled;
  std::list<CPoolBuffer*> m_free;
  std::list<CPoolBuffer*> m_owner;
  HANDLE m_filledSemaphore = nullptr;
  HANDLE m_freeSemaphore = nullptr;
  HANDLE m_abortEvent = nullptr;
};

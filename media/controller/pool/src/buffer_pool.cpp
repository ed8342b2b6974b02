/*
 * Implements the reusable byte buffer and the two-list pool. A CPoolBuffer owns one heap block,
 * and Reserve replaces that block only when it must grow. The pool creates every buffer up front
 * and keeps them all in m_owner so it can delete them. It moves pointers between m_free and
 * m_filled. Each list has its own critical section and a semaphore whose count tracks the list's
 * length, so Take first waits on that semaphore together with the abort event and only then locks
 * and pops. Each buffer's atomic m_place is set to Out by Take and claimed back by the put
 * methods, which lets the pool refuse a repeated put.
 */
#include "buffer_pool.h"

#include <cassert>
#include <cstring>
#include <new>

// ---- CPoolBuffer ----------------------------------------------------------

CPoolBuffer::CPoolBuffer(uint32_t capacity) {
  // A zero capacity keeps a null block; the pool constructor accepts such a buffer only when
  // bufferSize is 0.
  if (capacity == 0) return;
  m_data = new (std::nothrow) uint8_t[capacity];
  // If the allocation fails, the capacity stays 0, so the buffer reports no room rather than a
  // size it lacks.
  if (m_data) m_capacity = capacity;
}

CPoolBuffer::~CPoolBuffer() { delete[] m_data; }

int CPoolBuffer::Reserve(uint32_t n) {
  // Reserve only ever grows the buffer: Reserve(50) on a 200-byte buffer returns 1 and keeps both
  // the block and its contents.
  if (m_capacity >= n) return 1;
  // The old block is freed before the new one is allocated, so its bytes are never carried over;
  // callers write only after reserving.
  delete[] m_data;
  m_data = new (std::nothrow) uint8_t[n];
  if (!m_data) {
    // Nothing is held any more: a length without its bytes would let a
    // reader run past the end.
    m_capacity = 0;
    m_length = 0;
    return 0;
  }
  m_capacity = n;
  return 1;
}

int CPoolBuffer::CopyFrom(const void* source, uint32_t n) {
  // Reserve runs only when n exceeds the capacity, so copying 50 bytes into a 200-byte buffer
  // reuses the same block.
  if (m_capacity < n && !Reserve(n)) return 0;
  // The copy is skipped for n 0, where the block may still be null.
  if (n) std::memcpy(m_data, source, n);
  m_length = n;
  return 1;
}

// Every call goes through Reserve, so a request above the capacity discards the current contents
// before the pointer comes back.
uint8_t* CPoolBuffer::GetBuffer(uint32_t n) { return Reserve(n) ? m_data : nullptr; }

// ---- CBufferPool ----------------------------------------------------------

CBufferPool::CBufferPool(uint32_t count, uint32_t bufferSize) : m_bufferSize(bufferSize) {
  InitializeCriticalSection(&m_freeLock);
  InitializeCriticalSection(&m_filledLock);
  for (uint32_t i = 0; i < count; ++i) {
    // With nothrow, a failed allocation shrinks the pool instead of throwing out of the
    // constructor.
    CPoolBuffer* b = new (std::nothrow) CPoolBuffer(bufferSize);
    if (!b) continue;
    // A buffer whose block could not be allocated is dropped; with bufferSize 0 a null block is
    // expected and kept.
    if (bufferSize && !b->GetData()) {
      delete b;
      continue;
    }
    m_owner.push_back(b);
    m_free.push_back(b);
    // m_count counts only the buffers actually created; it sets the semaphore limits below and the
    // ordering window in PutFilledOrdered.
    ++m_count;
  }
  // A semaphore needs a maximum of at least 1, also for a pool of none.
  const LONG maximum = m_count ? static_cast<LONG>(m_count) : 1;
  m_filledSemaphore = CreateSemaphoreA(nullptr, 0, maximum, nullptr);
  // The free semaphore starts at the number of free buffers and the filled one at 0, which matches
  // the two lists.
  m_freeSemaphore = CreateSemaphoreA(nullptr, static_cast<LONG>(m_count), maximum, nullptr);
  // The event is manual-reset: once set it stays signalled and releases every waiter until
  // ClearAbort.
  m_abortEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CBufferPool::~CBufferPool() {
  // Setting abort first makes any wait on these handles return before the handles are closed.
  SetAbort();
  EnterCriticalSection(&m_filledLock);
  m_filled.clear();
  LeaveCriticalSection(&m_filledLock);
  EnterCriticalSection(&m_freeLock);
  m_free.clear();
  LeaveCriticalSection(&m_freeLock);
  // m_owner holds every buffer that was created, so buffers currently handed out are deleted here
  // too.
  for (CPoolBuffer* b : m_owner) delete b;
  m_owner.clear();
  if (m_abortEvent) CloseHandle(m_abortEvent);
  if (m_filledSemaphore) CloseHandle(m_filledSemaphore);
  if (m_freeSemaphore) CloseHandle(m_freeSemaphore);
  DeleteCriticalSection(&m_filledLock);
  DeleteCriticalSection(&m_freeLock);
}

bool CBufferPool::Claim(CPoolBuffer* buffer, CPoolBuffer::Place place) {
  CPoolBuffer::Place expected = CPoolBuffer::Place::Out;
  // Only a buffer marked Out, meaning handed out by Take, may move onto a list. A newly built
  // buffer starts as Free, so a put of a buffer that was never taken fails here too.
  if (buffer->m_place.compare_exchange_strong(expected, place)) return true;
  assert(!"a pool buffer was put back twice");
  return false;
}

CPoolBuffer* CBufferPool::Take(std::list<CPoolBuffer*>& list, CRITICAL_SECTION& lock, HANDLE semaphore,
                               DWORD timeout) {
  if (!m_abortEvent || !semaphore) return nullptr;
  HANDLE handles[2] = {m_abortEvent, semaphore};
  // When abort and the semaphore are both signalled, the wait reports the lowest index, so abort
  // wins and the semaphore's count is left as it was. A time-out or a failed wait also returns
  // null.
  if (WaitForMultipleObjects(2, handles, FALSE, timeout) != WAIT_OBJECT_0 + 1) return nullptr;
  EnterCriticalSection(&lock);
  CPoolBuffer* b = nullptr;
  if (!list.empty()) {
    b = list.front();
    list.pop_front();
    // The buffer is marked Out only after it has been removed under the lock, so its next put is
    // accepted exactly once.
    b->m_place = CPoolBuffer::Place::Out;
  }
  LeaveCriticalSection(&lock);
  return b;
}

CPoolBuffer* CBufferPool::GetFreeBuffer(DWORD timeout) {
  return Take(m_free, m_freeLock, m_freeSemaphore, timeout);
}

CPoolBuffer* CBufferPool::GetFilledBuffer(DWORD timeout) {
  return Take(m_filled, m_filledLock, m_filledSemaphore, timeout);
}

void CBufferPool::PutFilledBuffer(CPoolBuffer* buffer) {
  if (!buffer || !Claim(buffer, CPoolBuffer::Place::Filled)) return;
  EnterCriticalSection(&m_filledLock);
  m_filled.push_back(buffer);
  LeaveCriticalSection(&m_filledLock);
  ReleaseSemaphore(m_filledSemaphore, 1, nullptr);
}

void CBufferPool::PutFreeBuffer(CPoolBuffer* buffer) {
  if (!buffer || !Claim(buffer, CPoolBuffer::Place::Free)) return;
  EnterCriticalSection(&m_freeLock);
  m_free.push_back(buffer);
  LeaveCriticalSection(&m_freeLock);
  ReleaseSemaphore(m_freeSemaphore, 1, nullptr);
}

int CBufferPool::PutFilledOrdered(CPoolBuffer* buffer) {
  if (!buffer || !Claim(buffer, CPoolBuffer::Place::Filled)) return 0;
  const uint32_t s = buffer->GetSequence();
  // With 3 buffers the window is 6. Two sequences closer than that are ordered by plain
  // comparison, and a larger gap is read as a wrap.
  const uint32_t window = 2 * m_count;
  EnterCriticalSection(&m_filledLock);
  auto at = m_filled.end();
  for (auto it = m_filled.begin(); it != m_filled.end(); ++it) {
    const uint32_t t = (*it)->GetSequence();
    if (t == s) {
      // Already queued: the new one goes back to the free list.
      buffer->m_place = CPoolBuffer::Place::Free;
      // The free lock is taken inside the filled lock, the order the header sets. The free
      // semaphore is released only after both locks are left.
      EnterCriticalSection(&m_freeLock);
      m_free.push_back(buffer);
      LeaveCriticalSection(&m_freeLock);
      LeaveCriticalSection(&m_filledLock);
      ReleaseSemaphore(m_freeSemaphore, 1, nullptr);
      return 0;
    }
    // Earlier than this entry, counting across the wrap of the sequence.
    if ((s < t && t - s < window) || (s > t && s - t > window)) {
      at = it;
      break;
    }
  }
  // If no earlier entry was found, at is still end() and the buffer is appended.
  m_filled.insert(at, buffer);
  LeaveCriticalSection(&m_filledLock);
  ReleaseSemaphore(m_filledSemaphore, 1, nullptr);
  return 1;
}

void CBufferPool::Recycle(uint32_t n, BYTE newestFirst) {
  if (!m_abortEvent || !m_filledSemaphore) return;
  EnterCriticalSection(&m_filledLock);
  EnterCriticalSection(&m_freeLock);
  HANDLE handles[2] = {m_abortEvent, m_filledSemaphore};
  // With a zero time-out, each pass takes one count from the filled semaphore without blocking.
  // The loop stops when that semaphore is empty or when the abort event is set, which the wait
  // reports first.
  while (WaitForMultipleObjects(2, handles, FALSE, 0) == WAIT_OBJECT_0 + 1) {
    // Holding both locks, a taken count always has its entry in the list.
    CPoolBuffer* b;
    if (newestFirst) {
      b = m_filled.back();
      m_filled.pop_back();
    } else {
      b = m_filled.front();
      m_filled.pop_front();
    }
    b->m_place = CPoolBuffer::Place::Free;
    m_free.push_back(b);
    // Each moved buffer adds one to the free semaphore, keeping its count equal to the free list's
    // length.
    ReleaseSemaphore(m_freeSemaphore, 1, nullptr);
    // n = 0 never reaches this point, so it moves everything.
    if (n == 1) break;
    // For example, with n 2 the count drops to 1 after the first move and the second pass breaks,
    // so two buffers move. If fewer buffers are filled than n, the empty semaphore ends the loop
    // instead.
    if (n) --n;
  }
  LeaveCriticalSection(&m_freeLock);
  LeaveCriticalSection(&m_filledLock);
}

uint32_t CBufferPool::GetFilledCount() {
  EnterCriticalSection(&m_filledLock);
  uint32_t n = static_cast<uint32_t>(m_filled.size());
  LeaveCriticalSection(&m_filledLock);
  return n;
}

uint32_t CBufferPool::GetFreeCount() {
  EnterCriticalSection(&m_freeLock);
  uint32_t n = static_cast<uint32_t>(m_free.size());
  LeaveCriticalSection(&m_freeLock);
  return n;
}

uint32_t CBufferPool::GetFillPercent() {
  if (m_count == 0) return 0;
  // Integer division rounds down: 4 filled of 15 gives 400 / 15 = 26.
  return GetFilledCount() * 100 / m_count;
}

int CBufferPool::PeekFirstSequence(uint32_t* sequence) {
  EnterCriticalSection(&m_filledLock);
  const bool any = !m_filled.empty();
  // A null pointer still gets the 1 or 0 answer, just without a write.
  if (any && sequence) *sequence = m_filled.front()->GetSequence();
  LeaveCriticalSection(&m_filledLock);
  return any ? 1 : 0;
}

uint32_t CBufferPool::CountInRange(uint32_t lo, uint32_t hi) {
  uint32_t n = 0;
  EnterCriticalSection(&m_filledLock);
  for (CPoolBuffer* b : m_filled) {
    const uint32_t t = b->GetSequence();
    // This is a plain comparison, not the wrapping one, so the scan relies on the list ascending
    // from the front. With 3, 4, 5 filled, the range [4, 9] skips 3 and counts 4 and 5.
    if (t > hi) break;
    if (t >= lo) ++n;
  }
  LeaveCriticalSection(&m_filledLock);
  return n;
}

void CBufferPool::SetAbort() {
  if (m_abortEvent) SetEvent(m_abortEvent);
}

void CBufferPool::ClearAbort() {
  // Only the event is reset; the abort left the counts and lists untouched, so waits resume where
  // they were.
  if (m_abortEvent) ResetEvent(m_abortEvent);
}

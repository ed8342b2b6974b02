// Heap blocks: fixed blocks are their own handles, moveable blocks are small
// numbers from a handle table.

#include "win32/memory.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "standin/detail/handles.h"
#include "win32/handle.h"
#include "win32/winerror.h"

using standin::detail::HandleTable;
using standin::detail::HandleValue;
using standin::detail::MakeHandle;

namespace {

// The block owns its memory and frees it when the last shared pointer to it goes. A GlobalFree
// while another caller holds the block from Get does not free the data under it.
struct MoveableBlock {
  explicit MoveableBlock(void* data, SIZE_T size) : data(data), size(size) {}
  ~MoveableBlock() { std::free(data); }
  void* const data;
  const SIZE_T size;
  int locks = 0;  // guarded by State::lock
};

// Fixed blocks are keyed by their own address with the size that was asked for. Every lookup tries
// `fixed` before the moveable table.
struct State {
  std::mutex lock;
  std::unordered_map<void*, SIZE_T> fixed;
  HandleTable<MoveableBlock> moveable;
};

State& Heap() {
  static auto* state = new State();  // lives until exit
  return *state;
}

// Zero bytes still allocates 1 so that a non-null block comes back. The recorded size stays 0, so
// GlobalSize reports 0.
void* Allocate(UINT flags, SIZE_T bytes) {
  SIZE_T n = bytes == 0 ? 1 : bytes;
  return (flags & GMEM_ZEROINIT) ? std::calloc(1, n) : std::malloc(n);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  State& heap = Heap();
  void* data = Allocate(flags, bytes);
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A moveable block is reached only through its handle value. GlobalLock turns that value into
  // the data pointer.
  if (flags & GMEM_MOVEABLE) {
    uint32_t value = heap.moveable.Insert(std::make_shared<MoveableBlock>(data, bytes));
    if (value == 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;  // the block was freed with its owner
    }
    return MakeHandle<HGLOBAL>(value);
  }
  std::lock_guard<std::mutex> g(heap.lock);
  heap.fixed[data] = bytes;
  return data;
}

LPVOID GlobalLock(HGLOBAL mem) {
  State& heap = Heap();
  std::lock_guard<std::mutex> g(heap.lock);
  // A fixed block is its own pointer and keeps no lock count.
  if (heap.fixed.count(mem)) return mem;
  if (auto block = heap.moveable.Get(HandleValue(mem))) {
    ++block->locks;
    return block->data;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  State& heap = Heap();
  std::lock_guard<std::mutex> g(heap.lock);
  auto block = heap.fixed.count(mem) ? nullptr : heap.moveable.Get(HandleValue(mem));
  if (!block) {
    // Unlocking a fixed block always fails with ERROR_NOT_LOCKED, because only moveable blocks
    // count locks.
    SetLastError(heap.fixed.count(mem) ? ERROR_NOT_LOCKED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // While locks remain this returns TRUE. The last unlock returns FALSE with NO_ERROR, so callers
  // tell it from a failure by GetLastError. For example, with two locks the first unlock returns
  // TRUE and the second returns FALSE.
  if (--block->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

// Success returns null and failure returns `mem` unchanged. A fixed entry is erased under the
// lock, but its memory is freed after unlocking.
HGLOBAL GlobalFree(HGLOBAL mem) {
  if (mem == nullptr) return nullptr;
  State& heap = Heap();
  std::unique_lock<std::mutex> g(heap.lock);
  auto it = heap.fixed.find(mem);
  if (it != heap.fixed.end()) {
    heap.fixed.erase(it);
    g.unlock();
    std::free(mem);
    return nullptr;
  }
  if (heap.moveable.Remove(HandleValue(mem))) return nullptr;
  SetLastError(ERROR_INVALID_HANDLE);
  return mem;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  State& heap = Heap();
  std::lock_guard<std::mutex> g(heap.lock);
  auto it = heap.fixed.find(mem);
  if (it != heap.fixed.end()) return it->second;
  if (auto block = heap.moveable.Get(HandleValue(mem))) return block->size;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// The Local functions share the Global heap, so handles from either family work with both.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }
LPVOID LocalLock(HLOCAL mem) { return GlobalLock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return GlobalUnlock(mem); }
HLOCAL LocalFree(HLOCAL mem) { return GlobalFree(mem); }
SIZE_T LocalSize(HLOCAL mem) { return GlobalSize(mem); }

void* _aligned_malloc(size_t size, size_t alignment) {
  // A power of two has one bit set, so `alignment & (alignment - 1)` is 0 only for those. For
  // example, 16 & 15 = 0 passes, while 24 & 23 = 16 is rejected.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  // posix_memalign needs a power-of-two multiple of sizeof(void*). Raising a smaller power of two
  // to sizeof(void*) keeps both properties.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* p = nullptr;
  // posix_memalign returns its error instead of setting errno, so the code copies it into errno.
  int rc = posix_memalign(&p, alignment, size == 0 ? 1 : size);
  if (rc != 0) {
    errno = rc;
    return nullptr;
  }
  return p;
}

void _aligned_free(void* block) { std::free(block); }

}  // extern "C"

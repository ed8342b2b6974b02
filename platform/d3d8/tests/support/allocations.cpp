// LargestAllocation: the sanitizers' allocator calls a hook on every
// allocation, malloc and new alike, including those inside libpng and libjpeg.

#include <algorithm>
#include <atomic>

#include "support/d3d_test.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define D3DTEST_ALLOCATION_HOOKS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace d3dtest {
namespace {

std::atomic<int> g_recorders{0};
std::atomic<size_t> g_largest{0};

[[maybe_unused]] void OnMalloc(const volatile void*, size_t size) {
  if (g_recorders.load(std::memory_order_relaxed) == 0) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

[[maybe_unused]] void OnFree(const volatile void*) {}

bool InstallHooks() {
#ifdef D3DTEST_ALLOCATION_HOOKS
  // The allocator takes a few hooks in all: install ours once.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
#else
  return false;
#endif
}

}  // namespace

LargestAllocation::LargestAllocation() {
  InstallHooks();
  g_largest.store(0);
  g_recorders.fetch_add(1);
}

LargestAllocation::~LargestAllocation() { g_recorders.fetch_sub(1); }

bool LargestAllocation::Observed() { return InstallHooks(); }

size_t LargestAllocation::Bytes() const { return g_largest.load(); }

}  // namespace d3dtest

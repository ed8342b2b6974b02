// LargestAllocation, in every configuration. Under a sanitizer its allocator
// calls a hook on every allocation; elsewhere this program's own malloc,
// calloc and realloc stand in front of the C library's (they take every call
// of the process, new and those inside libpng and libjpeg included, since a
// program's definitions come before any library's).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "support/d3d_test.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define D3DTEST_SANITIZER_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define D3DTEST_SANITIZER_HOOKS 1
#endif

namespace d3dtest {
namespace {

std::atomic<int> g_recorders{0};
std::atomic<size_t> g_largest{0};

void Record(size_t size) {
  if (g_recorders.load(std::memory_order_relaxed) == 0) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

#ifdef D3DTEST_SANITIZER_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
void OnMalloc(const volatile void*, size_t size) { Record(size); }
void OnFree(const volatile void*) {}
#endif

// Whether an allocation made while recording is seen: once, before any
// recorder lives.
bool Probe() {
#ifdef D3DTEST_SANITIZER_HOOKS
  // The allocator takes a few hooks in all.
  if (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) == 0) return false;
#endif
  constexpr size_t kProbe = 3 * 1024 * 1024 + 17;
  // Called through a volatile pointer, so that no optimiser drops the pair.
  static void* (*volatile const allocate)(size_t) = std::malloc;
  g_largest.store(0);
  g_recorders.fetch_add(1);
  std::free(allocate(kProbe));
  g_recorders.fetch_sub(1);
  return g_largest.exchange(0) >= kProbe;
}

}  // namespace

LargestAllocation::LargestAllocation() {
  Observed();
  g_largest.store(0);
  g_recorders.fetch_add(1);
}

LargestAllocation::~LargestAllocation() { g_recorders.fetch_sub(1); }

bool LargestAllocation::Observed() {
  static const bool observed = Probe();
  return observed;
}

size_t LargestAllocation::Bytes() const { return g_largest.load(); }

}  // namespace d3dtest

#ifndef D3DTEST_SANITIZER_HOOKS
// The C library's own allocator under its internal names (glibc).
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

extern "C" __attribute__((visibility("default"))) void* malloc(size_t size) noexcept {
  d3dtest::Record(size);
  return __libc_malloc(size);
}

extern "C" __attribute__((visibility("default"))) void* calloc(size_t count, size_t size) noexcept {
  size_t bytes;
  d3dtest::Record(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
  return __libc_calloc(count, size);
}

extern "C" __attribute__((visibility("default"))) void* realloc(void* p, size_t size) noexcept {
  d3dtest::Record(size);
  return __libc_realloc(p, size);
}
#endif

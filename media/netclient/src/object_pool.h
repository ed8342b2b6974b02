#pragma once
// CObjectPool: constructed objects of one class kept on a free list so that
// sessions, peer links and timer nodes are reused instead of being allocated
// and destroyed each time.
//
// The pool grows by a fixed number of objects (one block) whenever it is
// empty. Objects are constructed once, when their block is allocated, and
// destroyed only by FreeAll (or the pool's destruction); between uses their
// owners reset them. The free list is last in, first out, and a new block is
// pushed in block order, so its last object is handed out first.

#include <cassert>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

template <class T>
class CObjectPool {
 public:
  explicit CObjectPool(size_t growth) : growth_(growth ? growth : 1) {}
  virtual ~CObjectPool() { FreeAll(); }

  CObjectPool(const CObjectPool&) = delete;
  CObjectPool& operator=(const CObjectPool&) = delete;

  // The free list's head, growing the pool when it is empty; null when
  // growing fails.
  T* Get() {
    std::lock_guard<std::mutex> g(lock_);
    if (free_.empty() && !Grow()) return nullptr;
    T* obj = free_.back();
    free_.pop_back();
    return obj;
  }

  // Puts an object back on the head of the free list. Null is ignored.
  void Release(T* obj) {
    if (!obj) return;
    std::lock_guard<std::mutex> g(lock_);
#ifndef NDEBUG
    for (T* f : free_) assert(f != obj && "object released twice");
#endif
    // Never allocates: Grow reserved room for every object.
    free_.push_back(obj);
  }

  // Destroys every object of every block. Objects still handed out become
  // invalid; the owner calls this at its close, after taking them all back.
  void FreeAll() {
    std::lock_guard<std::mutex> g(lock_);
    free_.clear();
    free_.shrink_to_fit();
    blocks_.clear();
    total_ = 0;
  }

  // Objects constructed so far (in all blocks).
  size_t GetTotal() const {
    std::lock_guard<std::mutex> g(lock_);
    return total_;
  }
  // Objects on the free list.
  size_t GetFreeCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return free_.size();
  }
  size_t GetGrowth() const { return growth_; }

 private:
  bool Grow() {
    try {
      free_.reserve(total_ + growth_);
      std::unique_ptr<T[]> block(new T[growth_]);
      blocks_.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
      return false;
    }
    T* objects = blocks_.back().get();
    for (size_t i = 0; i < growth_; ++i) free_.push_back(&objects[i]);
    total_ += growth_;
    return true;
  }

  const size_t growth_;
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<T*> free_;
  size_t total_ = 0;
};

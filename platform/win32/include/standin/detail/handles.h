#pragma once
// Handle tables shared by the stand-ins (not for the system's own code).
//
// A handle value is a small number: (generation << 18) | ((index + 1) << 2).
// It is never 0, never an address, fits in 32 bits, and a stale value (its
// slot freed or reused) fails to resolve.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace standin::detail {

template <class T>
class HandleTable {
 public:
  static constexpr uint32_t kMaxSlots = 1u << 16;

  // Stores obj and returns its handle value, or 0 when the table is full.
  uint32_t Insert(std::shared_ptr<T> obj) {
    std::lock_guard<std::mutex> g(lock_);
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kMaxSlots - 1) return 0;
      index = static_cast<uint32_t>(slots_.size());
      slots_.push_back({});
    }
    Slot& s = slots_[index];
    s.obj = std::move(obj);
    return Encode(index, s.generation);
  }

  // The object behind value, or null when value is 0, stale or unknown.
  std::shared_ptr<T> Get(uint32_t value) const {
    std::lock_guard<std::mutex> g(lock_);
    const Slot* s = Find(value);
    return s ? s->obj : nullptr;
  }

  // Removes value from the table and returns the object it named.
  std::shared_ptr<T> Remove(uint32_t value) {
    std::lock_guard<std::mutex> g(lock_);
    Slot* s = const_cast<Slot*>(Find(value));
    if (!s) return nullptr;
    std::shared_ptr<T> obj = std::move(s->obj);
    s->obj.reset();
    s->generation = (s->generation + 1) & kGenerationMask;
    free_.push_back(Index(value));
    return obj;
  }

  // Number of live entries.
  size_t Count() const {
    std::lock_guard<std::mutex> g(lock_);
    return slots_.size() - free_.size();
  }

  // Every live entry (a snapshot).
  std::vector<std::pair<uint32_t, std::shared_ptr<T>>> Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::pair<uint32_t, std::shared_ptr<T>>> out;
    for (uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].obj) out.emplace_back(Encode(i, slots_[i].generation), slots_[i].obj);
    }
    return out;
  }

  // Drops every entry (a stand-in's reset). Old values become stale.
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    for (uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].obj) {
        slots_[i].obj.reset();
        slots_[i].generation = (slots_[i].generation + 1) & kGenerationMask;
        free_.push_back(i);
      }
    }
  }

 private:
  static constexpr uint32_t kGenerationMask = (1u << 14) - 1;
  struct Slot {
    std::shared_ptr<T> obj;
    uint32_t generation = 0;
  };
  static uint32_t Encode(uint32_t index, uint32_t generation) {
    return (generation << 18) | ((index + 1) << 2);
  }
  static uint32_t Index(uint32_t value) { return ((value >> 2) & 0xFFFF) - 1; }
  const Slot* Find(uint32_t value) const {
    if (value == 0 || (value & 3) != 0) return nullptr;
    uint32_t raw = (value >> 2) & 0xFFFF;
    if (raw == 0) return nullptr;
    uint32_t index = raw - 1;
    if (index >= slots_.size()) return nullptr;
    const Slot& s = slots_[index];
    if (!s.obj || s.generation != (value >> 18)) return nullptr;
    return &s;
  }

  mutable std::mutex lock_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

// Conversions between handle types and table values.
template <class H>
inline uint32_t HandleValue(H h) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}
template <class H>
inline H MakeHandle(uint32_t value) {
  return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}

}  // namespace standin::detail

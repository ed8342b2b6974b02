#pragma once
// A table of values named by 32-bit handles: the core's textures and render
// targets. A handle holds a kind (2 bits), a generation (14 bits) and a slot
// number plus one (16 bits), so it is never 0, a handle of one kind is never
// found in a table of another kind, and a freed handle stays stale until its
// slot has been reused 16384 times.

#include <cstdint>
#include <utility>
#include <vector>

template <class T>
class HandleTable {
 public:
  // kind: 1 to 3, distinct for every table whose handles may be confused.
  explicit HandleTable(uint32_t kind) : kind_(kind & 3u) {}

  // 0 when the table is full.
  uint32_t Add(T value) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      index = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.used = true;
    s.value = std::move(value);
    ++live_;
    return Make(index, s.generation);
  }

  // Null for 0, a stale handle or a handle of another table.
  T* Find(uint32_t handle) {
    uint32_t index;
    if (!Decode(handle, &index)) return nullptr;
    return &slots_[index].value;
  }

  bool Remove(uint32_t handle) {
    uint32_t index;
    if (!Decode(handle, &index)) return false;
    Release(index);
    return true;
  }

  // f(handle, value&) for every live entry, in slot order.
  template <class F>
  void ForEach(F f) {
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].used) f(Make(i, slots_[i].generation), slots_[i].value);
  }

  // Every handle given out so far becomes stale.
  void Clear() {
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].used) Release(i);
  }

  size_t size() const { return live_; }

 private:
  static constexpr uint32_t kMaxSlots = 0xFFFF;
  static constexpr uint32_t kGenerationMask = 0x3FFF;

  struct Slot {
    T value{};
    uint32_t generation = 0;
    bool used = false;
  };

  uint32_t Make(uint32_t index, uint32_t generation) const {
    return (kind_ << 30) | ((generation & kGenerationMask) << 16) | (index + 1);
  }

  bool Decode(uint32_t handle, uint32_t* index) const {
    if ((handle >> 30) != kind_) return false;
    uint32_t slot = handle & 0xFFFFu;
    if (slot == 0 || slot > slots_.size()) return false;
    const Slot& s = slots_[slot - 1];
    if (!s.used || ((handle >> 16) & kGenerationMask) != s.generation) return false;
    *index = slot - 1;
    return true;
  }

  void Release(uint32_t index) {
    Slot& s = slots_[index];
    s.used = false;
    s.value = T{};
    s.generation = (s.generation + 1) & kGenerationMask;
    free_.push_back(index);
    --live_;
  }

  uint32_t kind_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

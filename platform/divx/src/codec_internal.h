#pragma once
// The two halves of "Divx.dll" and what they share: the table of live
// handles, xvidcore's one-time start and the check value that closes every
// encoded frame.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "divx.h"

namespace divx {

// Handles this library handed out and has not yet released. A handle is the
// address of its object; one that is not in the table is never touched.
template <class T>
class LiveHandles {
 public:
  void* Add(std::unique_ptr<T> object) {
    std::lock_guard<std::mutex> g(lock_);
    T* p = object.release();
    live_.insert(p);
    return p;
  }
  T* Find(void* handle) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = live_.find(static_cast<T*>(handle));
    return it == live_.end() ? nullptr : *it;
  }
  // Takes the object out of the table; null when it was not there.
  std::unique_ptr<T> Remove(void* handle) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = live_.find(static_cast<T*>(handle));
    if (it == live_.end()) return nullptr;
    std::unique_ptr<T> out(*it);
    live_.erase(it);
    return out;
  }

 private:
  std::mutex lock_;
  std::set<T*> live_;
};

// The date the version query answers; each build of the library gives its
// own (see CMakeLists.txt).
extern const int kVersionDate;

// Starts xvidcore once per process; false when it refused.
bool StartXvid();

// Bytes of the check value after every encoded frame.
inline constexpr int kCheckBytes = 4;
uint32_t CheckValue(const uint8_t* data, size_t length);

int Encode(void* handle, int operation, void* param1, void* param2);
int Decode(void* handle, int operation, void* param1, void* param2);

}  // namespace divx

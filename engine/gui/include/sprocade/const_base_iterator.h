#pragma once
// ConstBaseIterator: a read-only walk over one of the toolkit's name-ordered
// maps (events of an event set, windows of the window manager, factories of
// the factory manager). It holds the current position, the first entry and
// the end; the map must not change while it is used.

#include <memory>

namespace KVSprocade {

template <typename Map>
class ConstBaseIterator {
 public:
  typedef typename Map::const_iterator iterator;
  typedef typename Map::key_type key_type;

  ConstBaseIterator(iterator start, iterator end) : current_(start), start_(start), end_(end) {}

  const key_type& getCurrentKey() const { return current_->first; }
  // The mapped object (a plain pointer also where the map owns it).
  auto getCurrentValue() const { return Plain(current_->second); }

  bool isAtStart() const { return current_ == start_; }
  bool isAtEnd() const { return current_ == end_; }
  void toStart() { current_ = start_; }

  // Moving past either end stays there.
  ConstBaseIterator& operator++() {
    if (current_ != end_) ++current_;
    return *this;
  }
  ConstBaseIterator& operator--() {
    if (current_ != start_) --current_;
    return *this;
  }

 private:
  template <typename T>
  static T* Plain(const std::unique_ptr<T>& p) {
    return p.get();
  }
  template <typename T>
  static T Plain(const T& v) {
    return v;
  }

  iterator current_;
  iterator start_;
  iterator end_;
};

}  // namespace KVSprocade

#pragma once
// Little-endian reads from a size-checked buffer, for the stand-ins that
// decode files (bitmaps, images). Check with Has before reading. Not for
// tests.

#include <cstddef>
#include <cstdint>

namespace standin::detail {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : d_(data), n_(size) {}
  bool Has(size_t offset, size_t length) const { return offset <= n_ && length <= n_ - offset; }
  uint8_t U8(size_t o) const { return d_[o]; }
  uint16_t U16(size_t o) const { return static_cast<uint16_t>(d_[o] | (d_[o + 1] << 8)); }
  uint32_t U32(size_t o) const {
    return static_cast<uint32_t>(d_[o]) | (static_cast<uint32_t>(d_[o + 1]) << 8) |
           (static_cast<uint32_t>(d_[o + 2]) << 16) | (static_cast<uint32_t>(d_[o + 3]) << 24);
  }
  int32_t I32(size_t o) const { return static_cast<int32_t>(U32(o)); }
  const uint8_t* At(size_t o) const { return d_ + o; }
  size_t size() const { return n_; }

 private:
  const uint8_t* d_;
  size_t n_;
};

}  // namespace standin::detail

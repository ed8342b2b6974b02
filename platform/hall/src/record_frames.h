#pragma once
// The frames of the hall's record connection as they arrive on the stream:
// a 4-byte body size, the main and the sub command (2 bytes each; all little
// endian), then the body. A frame whose size is larger than a record can
// carry is malformed: nothing after it can be trusted to start a frame.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Tessmark/ClientSocket.h"

namespace hall_records {

constexpr size_t kFrameHeaderSize = 8;
constexpr size_t kMaxFrameSize = kFrameHeaderSize + kMaxRecordBody;

struct FrameSplit {
  size_t taken = 0;        // bytes of the complete frames at the front
  bool malformed = false;  // a frame after those announced a body too large
};

inline uint32_t FrameU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

inline uint16_t FrameU16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Calls take(command, body) for every complete frame at the front of `in`, in
// order, and says how many bytes they took. An incomplete frame at the end
// is left for more bytes to complete it.
template <class Take>
FrameSplit SplitRecordFrames(std::string_view in, Take take) {
  FrameSplit split;
  while (in.size() - split.taken >= kFrameHeaderSize) {
    const char* frame = in.data() + split.taken;
    const uint32_t size = FrameU32(frame);
    if (size > kMaxRecordBody) {
      split.malformed = true;
      break;
    }
    if (in.size() - split.taken < kFrameHeaderSize + size) break;
    const CMD_Command command{FrameU16(frame + 4), FrameU16(frame + 6)};
    take(command, in.substr(split.taken + kFrameHeaderSize, size));
    split.taken += kFrameHeaderSize + size;
  }
  return split;
}

}  // namespace hall_records

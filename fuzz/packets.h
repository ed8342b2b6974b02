#pragma once
// Splits a fuzz input into the packets a receiver is given one after the
// other: each a 16-bit little-endian length and that many bytes. A length
// running past the end takes what is left.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz_packets {

inline std::vector<std::span<const uint8_t>> Split(const uint8_t* data, size_t size) {
  std::vector<std::span<const uint8_t>> packets;
  size_t at = 0;
  while (size - at >= 2) {
    const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
    packets.emplace_back(data + at + 2, length);
    at += 2 + length;
  }
  return packets;
}

// The inverse, for seed writers.
inline void Append(std::string& out, std::span<const uint8_t> packet) {
  out += static_cast<char>(packet.size() & 0xFF);
  out += static_cast<char>(packet.size() >> 8);
  out.append(packet.begin(), packet.end());
}

}  // namespace fuzz_packets

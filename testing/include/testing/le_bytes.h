#pragma once
// Little-endian byte strings for the servers of the tests, written apart
// from the codecs of the code under test so that a fault there cannot hide
// itself: a builder of fields and a reader that refuses to read past the end.

#include <cstdint>
#include <string>

namespace hall::testing {

class LeBytes {
 public:
  LeBytes& u8(uint8_t v) {
    m_bytes += static_cast<char>(v);
    return *this;
  }
  LeBytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  LeBytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  LeBytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
  // The text and one 0 byte.
  LeBytes& str(const std::string& text) { return raw(text).u8(0); }
  // Bytes as they are (no 0 byte added).
  LeBytes& raw(const std::string& bytes) {
    m_bytes += bytes;
    return *this;
  }
  const std::string& bytes() const { return m_bytes; }
  operator std::string() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// Reads fields one after the other; a field that does not fit fails and
// leaves the position where it was.
class LeReader {
 public:
  explicit LeReader(const std::string& bytes) : m_bytes(bytes) {}
  bool u8(uint8_t& v) {
    if (m_pos + 1 > m_bytes.size()) return false;
    v = static_cast<uint8_t>(m_bytes[m_pos++]);
    return true;
  }
  bool u16(uint16_t& v) {
    if (m_pos + 2 > m_bytes.size()) return false;
    v = static_cast<uint16_t>(Byte(0) | Byte(1) << 8);
    m_pos += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (m_pos + 4 > m_bytes.size()) return false;
    v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte(i)) << (8 * i);
    m_pos += 4;
    return true;
  }
  // A string must end with its 0 byte inside the bytes.
  bool str(std::string& v) {
    size_t nul = m_bytes.find('\0', m_pos);
    if (nul == std::string::npos) return false;
    v = m_bytes.substr(m_pos, nul - m_pos);
    m_pos = nul + 1;
    return true;
  }
  // The next n bytes as they are.
  bool raw(size_t n, std::string& v) {
    if (m_pos + n > m_bytes.size()) return false;
    v = m_bytes.substr(m_pos, n);
    m_pos += n;
    return true;
  }
  std::string rest() const { return m_bytes.substr(m_pos); }
  size_t pos() const { return m_pos; }
  bool done() const { return m_pos == m_bytes.size(); }

 private:
  uint32_t Byte(size_t i) const { return static_cast<uint8_t>(m_bytes[m_pos + i]); }
  const std::string& m_bytes;
  size_t m_pos = 0;
};

}  // namespace hall::testing

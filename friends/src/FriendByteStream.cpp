/*
 * Keeps a byte buffer with separate write and read positions. Writes grow the buffer as needed;
 * numbers are stored little-endian and strings end with a 0 byte. Reads take bytes from the read
 * position up to the write position. A number read with too few bytes left returns false and does
 * not move. Release frees the storage and rewinds both positions.
 */
#include "Palnest/FriendByteStream.h"

#include <cstring>
#include <stdexcept>

CFriendByteStream::CFriendByteStream(uint32_t reserve) : m_readPos(0), m_writePos(0), m_subCmd(0) {
  if (reserve > 0) m_buffer.reserve(reserve);
}

uint8_t* CFriendByteStream::Grow(size_t bytes) {
  size_t end = static_cast<size_t>(m_writePos) + bytes;
  // Positions are 32-bit, so a write that would pass UINT32_MAX bytes throws instead of wrapping.
  if (end > UINT32_MAX) throw std::length_error("friend byte stream too long");
  if (m_buffer.size() < end) m_buffer.resize(end, 0);
  uint8_t* at = m_buffer.data() + m_writePos;
  m_writePos = static_cast<uint32_t>(end);
  return at;
}

void CFriendByteStream::Append(const void* data, size_t size) {
  if (size == 0) return;
  std::memcpy(Grow(size), data, size);
}

void CFriendByteStream::WriteUInt8(uint8_t value) { *Grow(1) = value; }

void CFriendByteStream::WriteUInt32(uint32_t value) {
  uint8_t* at = Grow(4);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void CFriendByteStream::WriteString(const std::string& value) {
  Append(value.data(), value.size());
  WriteUInt8(0);
}

bool CFriendByteStream::ReadUInt8(uint8_t& value) {
  if (Remaining() < 1) return false;
  value = m_buffer[m_readPos++];
  return true;
}

bool CFriendByteStream::ReadUInt32(uint32_t& value) {
  if (Remaining() < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(m_buffer[m_readPos + i]) << (8 * i);
  m_readPos += 4;
  return true;
}

bool CFriendByteStream::ReadUInt64(uint64_t& value) {
  if (Remaining() < 8) return false;
  value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(m_buffer[m_readPos + i]) << (8 * i);
  m_readPos += 8;
  return true;
}

void CFriendByteStream::ReadString(std::string& value) {
  value.clear();
  if (Remaining() == 0) return;  // also a stream that never held a byte
  const BYTE* begin = m_buffer.data() + m_readPos;
  const BYTE* end = m_buffer.data() + m_writePos;
  // Takes the bytes up to the next 0 and steps past it; with no 0, takes the rest. From "ab\0c",
  // it yields "ab" and leaves the read position at c.
  const BYTE* nul = static_cast<const BYTE*>(std::memchr(begin, 0, static_cast<size_t>(end - begin)));
  const BYTE* stop = nul != nullptr ? nul : end;
  value.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(stop - begin));
  m_readPos = static_cast<uint32_t>((nul != nullptr ? nul + 1 : end) - m_buffer.data());
}

void CFriendByteStream::Release() {
  // Swapping with an empty vector gives up the capacity, which clear would keep.
  std::vector<BYTE>().swap(m_buffer);
  m_readPos = 0;
  m_writePos = 0;
}

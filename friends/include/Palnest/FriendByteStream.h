#pragma once
// The byte stream of the friend-server records: writes append at the write
// position, reads consume from the read position and never pass the bytes
// written. Numbers are little endian; a string is its bytes and one 0 byte.

#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

class CFriendByteStream {
 public:
  explicit CFriendByteStream(uint32_t reserve = 0);

  void Append(const void* data, size_t size);
  void WriteUInt8(uint8_t value);
  void WriteUInt32(uint32_t value);
  void WriteString(const std::string& value);

  // False, consuming nothing, when fewer bytes are left than the value needs.
  bool ReadUInt8(uint8_t& value);
  bool ReadUInt32(uint32_t& value);
  bool ReadUInt64(uint64_t& value);
  // Up to and including the next 0 byte, or to the end of the bytes written;
  // the string holds no 0 byte and may be empty.
  void ReadString(std::string& value);

  // Frees the buffer; both positions return to 0.
  void Release();

  const BYTE* GetData() const { return m_buffer.data(); }
  uint32_t GetSize() const { return m_writePos; }
  uint32_t GetReadPos() const { return m_readPos; }
  uint32_t Remaining() const { return m_writePos - m_readPos; }
  WORD GetSubCmd() const { return m_subCmd; }
  void SetSubCmd(WORD sub) { m_subCmd = sub; }

 private:
  uint8_t* Grow(size_t bytes);

  uint32_t m_readPos;
  uint32_t m_writePos;
  std::vector<BYTE> m_buffer;
  WORD m_subCmd;
};

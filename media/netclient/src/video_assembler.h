#pragma once
// CVideoAssembler: puts one video frame back together from its fragments
// ('U' payloads: frame number, fragment count, fragment index, data). Every
// fragment but the last holds exactly kMaxVideoFragment bytes and lands at
// index × kMaxVideoFragment; the frame is complete when every index of its
// count has come once. Whatever a fragment's count, index and size say,
// nothing is written outside the buffer: a fragment that does not fit the
// frame in progress is dropped.
//
// Not thread-safe: its media session uses it under the client's lock.

#include <cstdint>
#include <memory>
#include <span>

#include "wire.h"

class CVideoAssembler {
 public:
  enum class Result { Dropped, Stored, Complete };

  CVideoAssembler() = default;
  virtual ~CVideoAssembler() = default;
  CVideoAssembler(const CVideoAssembler&) = delete;
  CVideoAssembler& operator=(const CVideoAssembler&) = delete;

  // Stores one fragment. With no frame in progress the fragment starts one
  // (the buffer grows to count × kMaxVideoFragment when it is smaller);
  // otherwise it must belong to that frame (same number and count). Dropped:
  // data over kMaxVideoFragment, count 0, index not below count, a fragment
  // before the last that is not exactly kMaxVideoFragment bytes, another
  // frame or count, a duplicate, or no memory.
  Result Add(uint16_t frame, uint8_t count, uint8_t index, std::span<const uint8_t> data);

  // Forgets the frame in progress and keeps the buffer.
  void Reset();
  // Forgets the frame and frees the buffer.
  void Free();

  // A frame is in progress once one of its fragments is stored.
  bool InProgress() const { return m_bytes != 0; }
  uint16_t GetFrame() const { return m_frame; }
  // The frame's bytes in index order; complete once Add said so.
  const uint8_t* GetData() const { return m_buffer.get(); }
  uint32_t GetSize() const { return m_bytes; }
  size_t GetCapacity() const { return m_capacity; }

 private:
  bool Reserve(uint8_t count);

  uint16_t m_frame = 0;
  uint8_t m_count = 0;
  uint8_t m_received = 0;
  uint32_t m_bytes = 0;  // 0: no frame in progress
  uint8_t m_stored[256] = {};
  std::unique_ptr<uint8_t[]> m_buffer;
  size_t m_capacity = 0;
};

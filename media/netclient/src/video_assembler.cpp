/*
 * Checks each fragment against the frame in progress before copying any byte. It then copies the
 * fragment to index × kMaxVideoFragment and counts it once. Reserve grows the buffer only when a
 * new frame needs more than it holds, and Reset keeps the buffer for the next frame.
 */
#include "video_assembler.h"

#include <cstring>
#include <new>

CVideoAssembler::Result CVideoAssembler::Add(uint16_t frame, uint8_t count, uint8_t index,
                                             std::span<const uint8_t> data) {
  if (data.empty() || data.size() > kMaxVideoFragment || count == 0 || index >= count) return Result::Dropped;
  if (InProgress() && (frame != m_frame || count != m_count)) return Result::Dropped;
  const bool last = index + 1 == count;
  if (!last && data.size() != kMaxVideoFragment) return Result::Dropped;
  if (!InProgress()) {
    if (!Reserve(count)) return Result::Dropped;
    m_frame = frame;
    m_count = count;
  }
  if (m_stored[index]) return Result::Dropped;
  m_stored[index] = 1;
  ++m_received;
  m_bytes += static_cast<uint32_t>(data.size());
  // With count 3 and a 200-byte last fragment, the pieces land at 0, 1400 and 2800 in a 4200-byte
  // buffer, and GetSize ends at 3000.
  std::memcpy(&m_buffer[size_t(index) * kMaxVideoFragment], data.data(), data.size());
  return m_received == m_count ? Result::Complete : Result::Stored;
}

bool CVideoAssembler::Reserve(uint8_t count) {
  const size_t need = size_t(count) * kMaxVideoFragment;
  if (need <= m_capacity) return true;
  m_buffer.reset();
  m_capacity = 0;
  m_buffer.reset(new (std::nothrow) uint8_t[need]);
  if (!m_buffer) return false;
  m_capacity = need;
  return true;
}

void CVideoAssembler::Reset() {
  std::memset(m_stored, 0, sizeof m_stored);
  m_frame = 0;
  m_count = 0;
  m_received = 0;
  m_bytes = 0;
}

void CVideoAssembler::Free() {
  Reset();
  m_buffer.reset();
  m_capacity = 0;
}

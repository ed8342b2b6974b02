/*
 * Buffers a remote user's voice packets in a pool queue and decodes them on demand. PushPacket
 * queues each packet, and ReadSamples returns decoded bytes once kStartPackets packets have
 * arrived, keeping any decoded remainder for the next call.
 */
#include "audio_recv_channel.h"

#include <algorithm>
#include <cstring>

CAudioRecvChannel::CAudioRecvChannel() : m_queue(kQueuePackets, kQueueBufferSize) {}

CAudioRecvChannel::~CAudioRecvChannel() { Reset(); }

int CAudioRecvChannel::StartChannel(DWORD userId) {
  initDecode(&m_decoder, 30, 0);
  m_bStarted = 0;
  m_dwUserData = userId;
  // Reopens the queue after a Reset's abort.
  m_queue.ClearAbort();
  return 1;
}

void CAudioRecvChannel::PushPacket(const BYTE* data, int length) {
  if (!data || length <= 0) return;
  m_bReceived = 1;
  CPoolBuffer* buffer = m_queue.GetFreeBuffer(0);
  if (!buffer) {
    // A full queue drops its oldest third before it drops the new packet.
    m_queue.Recycle(m_queue.GetFilledCount() / 3, 0);
    buffer = m_queue.GetFreeBuffer(0);
    if (!buffer) return;
  }
  if (!buffer->CopyFrom(data, static_cast<uint32_t>(length))) {
    m_queue.PutFreeBuffer(buffer);
    return;
  }
  m_queue.PutFilledBuffer(buffer);
  // Once started, the channel stays started; an empty queue does not stop it.
  if (!m_bStarted && m_queue.GetFilledCount() >= kStartPackets) m_bStarted = 1;
}

void CAudioRecvChannel::Reset() {
  m_queue.SetAbort();
  m_decoder.Clear();
  m_nPending = 0;
  m_bReceived = 0;
}

int CAudioRecvChannel::ReadSamples(BYTE* output, int wanted) {
  if (!output || wanted <= 0 || !m_bStarted) return 0;
  int delivered = 0;
  for (;;) {
    const int n = std::min(m_nPending, wanted - delivered);
    if (n > 0) {
      auto* decoded = reinterpret_cast<BYTE*>(m_decoded);
      std::memcpy(output + delivered, decoded, static_cast<size_t>(n));
      // Shifts the unread remainder to the front: reading 500 of 960 pending bytes leaves 460 for
      // the next call.
      std::memmove(decoded, decoded + n, static_cast<size_t>(m_nPending - n));
      m_nPending -= n;
      delivered += n;
    }
    if (delivered == wanted) return delivered;
    CPoolBuffer* packet = m_queue.GetFilledBuffer(0);
    // Returns fewer bytes than wanted when the queue runs dry.
    if (!packet) return delivered;
    m_nPending = DecodePacket(packet->GetData(), packet->GetLength());
    m_queue.PutFreeBuffer(packet);
  }
}

int CAudioRecvChannel::DecodePacket(const BYTE* packet, uint32_t length) {
  if (length < static_cast<uint32_t>(kAudioHeaderSize)) return 0;
  // The header is skipped unchecked, and the frame count is capped by the decode buffer. A
  // 104-byte packet gives 2 frames and 960 bytes; a trailing partial frame is ignored.
  const uint32_t frames =
      std::min<uint32_t>((length - kAudioHeaderSize) / kAudioFrameBytes, kDecodedBytes / 2 / kAudioFrameSamples);
  float block[BLOCKL_MAX];
  for (uint32_t f = 0; f < frames; ++f) {
    iLBC_decode(block, packet + kAudioHeaderSize + f * kAudioFrameBytes, &m_decoder, 1);
    short* out = m_decoded + f * kAudioFrameSamples;
    for (int i = 0; i < kAudioFrameSamples; ++i) out[i] = SampleFromFloat(block[i]);
  }
  return static_cast<int>(frames) * kAudioFrameSamples * 2;
}

short SampleFromFloat(float value) {
  if (!(value == value)) return 0;  // NaN
  // Clamped to the full 16-bit range, then truncated toward zero: 12.7 becomes 12.
  return static_cast<short>(std::clamp(value, -32768.0f, 32767.0f));
}

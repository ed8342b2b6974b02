#pragma once
// CAudioRecvChannel: one remote user's voice on its way to the speaker. The
// user's packets wait in a jitter queue of 15 and are decoded with iLBC as
// the player asks for samples; a new channel holds back until 5 packets are
// queued, so that playback starts with 300 ms in hand.
//
// Threads: PushPacket runs on a network thread, ReadSamples on the player
// worker; the engine holds its audio map lock around both (and around
// creating and deleting channels), so a channel is never deleted during a
// read. The queue's own locks order producer and consumer.
//
// Every packet but an empty one is queued and counts towards the start,
// whatever its length or codec tag: one too short for the header and a frame
// decodes to nothing, a longer one to its first two frames. A buffer grows
// for a long packet; a datagram holds at most 1450 bytes, so the queue never
// holds more than 15 of those.

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "audio_packet.h"
#include "buffer_pool.h"
#include "ilbc_codec.h"

class CAudioRecvChannel {
 public:
  static constexpr int kQueuePackets = 15;
  static constexpr int kQueueBufferSize = 116;
  static constexpr int kStartPackets = 5;
  static constexpr int kDecodedBytes = kAudioBlockBytes;  // 960

  CAudioRecvChannel();
  // Resets the channel; the queue goes with it.
  virtual ~CAudioRecvChannel();
  CAudioRecvChannel(const CAudioRecvChannel&) = delete;
  CAudioRecvChannel& operator=(const CAudioRecvChannel&) = delete;

  // Sets up the decoder (30 ms, no enhancer) for a user and opens the queue.
  int StartChannel(DWORD userId);
  // Queues one received packet (see above); null or empty ones are ignored.
  void PushPacket(const BYTE* data, int length);
  // Closes the queue and forgets the decoder state and what is pending.
  void Reset();
  // Up to `wanted` bytes of 16-bit samples: what is pending first, then
  // packets decoded from the queue; fewer when the queue runs dry, nothing
  // before the channel has started.
  int ReadSamples(BYTE* output, int wanted);

  // Set by every queued packet, cleared by Reset.
  int IsReceived() const { return m_bReceived.load(); }
  int IsStarted() const { return m_bStarted.load(); }
  DWORD GetUserData() const { return m_dwUserData; }
  // Packets waiting in the queue.
  uint32_t GetQueuedCount() { return m_queue.GetFilledCount(); }

 private:
  // Decodes a packet's frames into the decoded buffer; returns the bytes.
  int DecodePacket(const BYTE* packet, uint32_t length);

  std::atomic<LONG> m_bReceived{0};
  std::atomic<LONG> m_bStarted{0};
  DWORD m_dwUserData = 0;
  CBufferPool m_queue;
  iLBC_Dec_Inst_t m_decoder;
  short m_decoded[kDecodedBytes / 2] = {};
  int m_nPending = 0;  // bytes at the front of m_decoded not yet read
};

// A decoded sample as a 16-bit one: clamped to 16 bits, then truncated
// toward zero.
short SampleFromFloat(float value);

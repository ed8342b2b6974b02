#pragma once
// The voice packet: a 4-byte AudioPacketHeader (sequence number, codec tag,
// a zero byte; little endian) followed by whole 50-byte iLBC frames of the
// 30 ms mode. A 960-byte block of 8000 Hz 16-bit mono (60 ms) becomes a
// 104-byte packet of two frames.

#include <windows.h>

#include <mmsystem.h>

#include <cstdint>
#include <optional>
#include <span>

#include "ilbc_codec.h"

constexpr int kAudioHeaderSize = 4;
constexpr uint8_t kAudioCodecIlbc = 1;
constexpr int kAudioFrameBytes = NO_OF_BYTES_30MS;               // 50
constexpr int kAudioFrameSamples = BLOCKL_30MS;                  // 240
constexpr int kAudioBlockBytes = 960;                            // 60 ms
constexpr int kAudioFramesPerBlock = kAudioBlockBytes / 2 / kAudioFrameSamples;  // 2
constexpr int kAudioPacketBytes = kAudioHeaderSize + kAudioFramesPerBlock * kAudioFrameBytes;  // 104
// The sender's packet buffer; no peer sends a longer packet.
constexpr int kAudioPacketBufferSize = 1024;

// The voice's wave format at the microphone and the speaker: PCM, mono,
// 8000 samples per second, 16 bits. Its extra-size field says 18, as the
// system has always given it; PCM ignores it.
WAVEFORMATEX VoiceFormat();

struct AudioPacketHeader {
  uint16_t sequence = 0;  // +1 per packet, wraps at 65536
  uint8_t codec = kAudioCodecIlbc;
  uint8_t reserved = 0;
};

// Writes the 4 header bytes; false when out is shorter.
bool WriteAudioHeader(const AudioPacketHeader& header, std::span<uint8_t> out);
// The header at the front of a packet; nothing when it is shorter.
std::optional<AudioPacketHeader> ReadAudioHeader(std::span<const uint8_t> packet);

// Encodes the whole 240-sample frames of a block (a shorter rest is left
// out) behind the header, then counts the header's sequence on. Returns the
// packet length, 4 + 50 x frames; 0 (and nothing counted) when the packet
// buffer cannot hold it.
int EncodeAudioPacket(iLBC_Enc_Inst_t* encoder, AudioPacketHeader* header, const short* samples, int bytes,
                      BYTE* packet, int capacity);

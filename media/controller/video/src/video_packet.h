#pragma once
// The header in front of every video packet that travels between two users
// (8 bytes, little endian), then one encoded frame:
//
//   0  key-frame sequence: +1 on every key frame, wrapping at 256
//   1  frames since the last key frame: 0 on a key frame
//   2  flags: bits 0-3 the encoder id (1 = DivX), bit 4 a key frame
//   3  0
//   4  width of the picture in pixels (16 bits)
//   6  height in pixels (16 bits)

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kVideoHeaderBytes = 8;
inline constexpr BYTE kVideoKeyFrameFlag = 0x10;
inline constexpr BYTE kVideoEncoderIdMask = 0x0F;

struct VideoPacketHeader {
  BYTE bKeySequence = 0;
  BYTE bFramesSinceKey = 0;
  BYTE bFlags = 0;
  BYTE bReserved = 0;
  WORD wWidth = 0;
  WORD wHeight = 0;

  int EncoderId() const { return bFlags & kVideoEncoderIdMask; }
  bool IsKeyFrame() const { return (bFlags & kVideoKeyFrameFlag) != 0; }
  // Moves the header on to the next frame sent: a key frame starts a new
  // sequence, any other counts one more frame since the last key frame.
  void NextFrame(bool keyFrame) {
    if (keyFrame) {
      ++bKeySequence;
      bFlags |= kVideoKeyFrameFlag;
      bFramesSinceKey = 0;
    } else {
      bFlags &= static_cast<BYTE>(~kVideoKeyFrameFlag);
      ++bFramesSinceKey;
    }
  }
};

// The header at the front of a packet; false when the packet is shorter.
bool ReadVideoPacketHeader(std::span<const uint8_t> packet, VideoPacketHeader* header);
// Writes the header into the packet's first 8 bytes; false when shorter.
bool WriteVideoPacketHeader(const VideoPacketHeader& header, std::span<uint8_t> packet);

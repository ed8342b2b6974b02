#pragma once
// RIFF WAVE files: header parsing from a size-checked buffer and decoding of
// PCM 8/16-bit and mu-law frames to 16-bit.

#include <cstdint>

namespace standin::bass::detail {

enum class Encoding { Pcm8, Pcm16, MuLaw };

struct WavInfo {
  uint16_t format_tag = 0;
  uint32_t rate = 0;
  uint32_t chans = 0;
  uint32_t bits = 0;  // bits per stored sample
  Encoding encoding = Encoding::Pcm16;
  uint32_t block_align = 0;
  const uint8_t* data = nullptr;  // first frame, inside the parsed buffer
  uint64_t frames = 0;
};

// Parses the WAVE file in bytes[0, size). Returns BASS_OK, or
// BASS_ERROR_FILEFORM (not a WAVE file), BASS_ERROR_FORMAT (damaged or an
// unsupported layout) or BASS_ERROR_CODEC (a WAVE encoding other than PCM
// and mu-law). A data chunk longer than the buffer is cut to whole frames.
int ParseWav(const uint8_t* bytes, uint64_t size, WavInfo* out);

// Bytes per stored frame of an encoding.
uint32_t BlockAlign(Encoding encoding, uint32_t chans);

// Decodes count frames starting at frame (chans samples each) to 16-bit.
void DecodeFrames(Encoding encoding, uint32_t chans, const uint8_t* data, uint64_t frame,
                  uint32_t count, int16_t* out);

int16_t MuLawToLinear(uint8_t code);

// Little-endian reads from a buffer the caller has size-checked.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace standin::bass::detail

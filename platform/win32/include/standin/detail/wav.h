#pragma once
// RIFF WAVE files for the sound stand-ins (not for the system's own code):
// header parsing from a size-checked buffer, decoding of PCM 8/16-bit and
// mu-law frames to 16-bit, and a 16-bit PCM file writer that keeps the file
// valid after every append.

#include <cstdint>
#include <cstdio>
#include <string>

namespace standin::detail {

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

enum class WavStatus {
  Ok,
  NotWave,  // no RIFF WAVE signature
  Damaged,  // a chunk runs past the end, or an unsupported layout
  Codec,    // a WAVE encoding other than PCM and mu-law
};

// Parses the WAVE file in bytes[0, size). A data chunk longer than the
// buffer is cut to whole frames.
WavStatus ParseWav(const uint8_t* bytes, uint64_t size, WavInfo* out);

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
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes 16-bit PCM frames into a WAVE file (host path). The sizes in the
// header are right after every append, so the file can be read at any time
// (they saturate at the format's 4 GB limit).
class WavFileSink {
 public:
  WavFileSink() = default;
  ~WavFileSink() { Close(); }
  WavFileSink(const WavFileSink&) = delete;
  WavFileSink& operator=(const WavFileSink&) = delete;

  bool Open(const std::string& host_path, uint32_t rate, uint32_t chans);
  // count frames of chans interleaved samples each.
  void Append(const int16_t* frames, uint32_t count);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void PatchSizes();
  std::FILE* file_ = nullptr;
  uint32_t chans_ = 0;
  uint64_t data_bytes_ = 0;
};

}  // namespace standin::detail

/*
 * Finds the first fmt and data chunks of a RIFF WAVE buffer and checks the format against the
 * three encodings it decodes. It fills a WavInfo whose data pointer stays inside the caller's
 * buffer. DecodeFrames then turns frames from that pointer into interleaved 16-bit samples, sizing
 * frames with the same BlockAlign the check used.
 */
#include "wav.h"

#include <cstring>

#include "bass.h"

namespace standin::bass::detail {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 192000;

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

uint32_t BlockAlign(Encoding encoding, uint32_t chans) {
  return encoding == Encoding::Pcm16 ? 2 * chans : chans;
}

int ParseWav(const uint8_t* bytes, uint64_t size, WavInfo* out) {
  if (!bytes || size < 12 || !Is(bytes, "RIFF") || !Is(bytes + 8, "WAVE")) {
    return BASS_ERROR_FILEFORM;
  }
  const uint8_t* fmt = nullptr;
  uint32_t fmt_size = 0;
  const uint8_t* data = nullptr;
  uint64_t data_size = 0;
  uint64_t at = 12;
  // Odd chunk sizes are followed by a pad byte, so a 3-byte chunk takes 8 + 3 + 1 = 12 bytes. Only
  // a data chunk may claim more than the buffer holds; it is cut to what remains.
  while (size - at >= 8) {
    const uint8_t* chunk = bytes + at;
    uint64_t chunk_size = Le32(chunk + 4);
    uint64_t room = size - at - 8;
    if (Is(chunk, "data")) {
      if (!data) {
        data = chunk + 8;
        data_size = chunk_size < room ? chunk_size : room;
      }
    } else if (chunk_size > room) {
      return BASS_ERROR_FORMAT;
    } else if (Is(chunk, "fmt ") && !fmt) {
      fmt = chunk + 8;
      fmt_size = static_cast<uint32_t>(chunk_size);
    }
    // Stopping once nothing can follow this chunk also keeps at from moving past size.
    if (chunk_size + (chunk_size & 1) >= room) break;
    at += 8 + chunk_size + (chunk_size & 1);
  }
  if (!fmt || !data || fmt_size < 16) return BASS_ERROR_FORMAT;

  WavInfo info;
  info.format_tag = Le16(fmt);
  info.chans = Le16(fmt + 2);
  info.rate = Le32(fmt + 4);
  info.block_align = Le16(fmt + 12);
  info.bits = Le16(fmt + 14);
  if (info.format_tag == kTagExtensible) {
    if (fmt_size < 40) return BASS_ERROR_FORMAT;
    info.format_tag = Le16(fmt + 24);  // first field of the sub-format GUID
  }
  if (info.format_tag == kTagPcm) {
    if (info.bits == 8) {
      info.encoding = Encoding::Pcm8;
    } else if (info.bits == 16) {
      info.encoding = Encoding::Pcm16;
    } else {
      return BASS_ERROR_FORMAT;
    }
  } else if (info.format_tag == kTagMuLaw) {
    if (info.bits != 8) return BASS_ERROR_FORMAT;
    info.encoding = Encoding::MuLaw;
  } else {
    return BASS_ERROR_CODEC;
  }
  if (info.chans < 1 || info.chans > 2) return BASS_ERROR_FORMAT;
  if (info.rate < kMinRate || info.rate > kMaxRate) return BASS_ERROR_FORMAT;
  // The stored block must match the encoding exactly, for example 4 bytes for 16-bit stereo.
  // frames then drops any trailing partial frame.
  if (info.block_align != BlockAlign(info.encoding, info.chans)) return BASS_ERROR_FORMAT;
  info.data = data;
  info.frames = data_size / info.block_align;
  *out = info;
  return BASS_OK;
}

int16_t MuLawToLinear(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  int exponent = (code >> 4) & 0x07;
  int mantissa = code & 0x0F;
  // For code 0x00: inverted to 0xFF, so the sign is set, exponent 7, mantissa 15, giving ((120 +
  // 132) << 7) - 132 = 32124, returned as -32124. Code 0xFF decodes to 0.
  int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((code & 0x80) ? -magnitude : magnitude);
}

void DecodeFrames(Encoding encoding, uint32_t chans, const uint8_t* data, uint64_t frame,
                  uint32_t count, int16_t* out) {
  uint64_t n = static_cast<uint64_t>(count) * chans;
  const uint8_t* p = data + frame * BlockAlign(encoding, chans);
  switch (encoding) {
    case Encoding::Pcm8:
      // 8-bit samples are unsigned around 128: byte 0 gives -32768 and byte 255 gives 32512.
      for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>((p[i] - 128) * 256);
      break;
    case Encoding::Pcm16:
      for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(Le16(p + 2 * i));
      break;
    case Encoding::MuLaw:
      for (uint64_t i = 0; i < n; ++i) out[i] = MuLawToLinear(p[i]);
      break;
  }
}

}  // namespace standin::bass::detail

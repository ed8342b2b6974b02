/*
 * Reads a RIFF/WAVE image held in memory, decodes its 8-bit PCM, 16-bit PCM or mu-law frames to
 * signed 16-bit samples, and writes 16-bit PCM WAVE files. ParseWav finds the first fmt and data
 * chunks and checks the format. It then fills WavInfo with a pointer into the caller's bytes, and
 * DecodeFrames later reads from that pointer in BlockAlign-sized steps. WavFileSink writes a
 * 44-byte header on Open and rewrites both size fields after every Append, so the file is a
 * complete WAVE at each step.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "standin/detail/wav.h"

namespace standin::detail {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 192000;

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

// Bytes per frame are two per channel for Pcm16 and one for Pcm8 and MuLaw, so stereo Pcm16 gives
// 4.
uint32_t BlockAlign(Encoding encoding, uint32_t chans) {
  return encoding == Encoding::Pcm16 ? 2 * chans : chans;
}

WavStatus ParseWav(const uint8_t* bytes, uint64_t size, WavInfo* out) {
  if (!bytes || size < 12 || !Is(bytes, "RIFF") || !Is(bytes + 8, "WAVE")) {
    return WavStatus::NotWave;
  }
  const uint8_t* fmt = nullptr;
  uint32_t fmt_size = 0;
  const uint8_t* data = nullptr;
  uint64_t data_size = 0;
  uint64_t at = 12;
  // Each pass needs a full 8-byte chunk header, and the break below keeps at below size.
  while (size - at >= 8) {
    const uint8_t* chunk = bytes + at;
    uint64_t chunk_size = Le32(chunk + 4);
    uint64_t room = size - at - 8;
    // A data chunk longer than the file is clipped to the bytes present, while any other chunk
    // that overruns makes the file Damaged. Only the first data chunk counts.
    if (Is(chunk, "data")) {
      if (!data) {
        data = chunk + 8;
        data_size = chunk_size < room ? chunk_size : room;
      }
    } else if (chunk_size > room) {
      return WavStatus::Damaged;
    } else if (Is(chunk, "fmt ") && !fmt) {
      fmt = chunk + 8;
      fmt_size = static_cast<uint32_t>(chunk_size);
    }
    // Chunks are padded to even length. The walk stops when the next header could not start inside
    // the file: for size 100, at 12 and chunk_size 79, room is 80 and 79 + 1 >= 80.
    if (chunk_size + (chunk_size & 1) >= room) break;
    at += 8 + chunk_size + (chunk_size & 1);
  }
  // The fields read below reach byte 16 of fmt.
  if (!fmt || !data || fmt_size < 16) return WavStatus::Damaged;

  WavInfo info;
  info.format_tag = Le16(fmt);
  info.chans = Le16(fmt + 2);
  info.rate = Le32(fmt + 4);
  info.block_align = Le16(fmt + 12);
  info.bits = Le16(fmt + 14);
  // An extensible format carries its real tag in the sub-format, which only the 40-byte form
  // holds.
  if (info.format_tag == kTagExtensible) {
    if (fmt_size < 40) return WavStatus::Damaged;
    info.format_tag = Le16(fmt + 24);  // first field of the sub-format GUID
  }
  if (info.format_tag == kTagPcm) {
    if (info.bits == 8) {
      info.encoding = Encoding::Pcm8;
    } else if (info.bits == 16) {
      info.encoding = Encoding::Pcm16;
    } else {
      return WavStatus::Damaged;
    }
  } else if (info.format_tag == kTagMuLaw) {
    if (info.bits != 8) return WavStatus::Damaged;
    info.encoding = Encoding::MuLaw;
  } else {
    return WavStatus::Codec;
  }
  if (info.chans < 1 || info.chans > 2) return WavStatus::Damaged;
  if (info.rate < kMinRate || info.rate > kMaxRate) return WavStatus::Damaged;
  // The declared block align must equal BlockAlign so that DecodeFrames steps through the data
  // frame by frame.
  if (info.block_align != BlockAlign(info.encoding, info.chans)) return WavStatus::Damaged;
  info.data = data;
  // A trailing partial frame is dropped.
  info.frames = data_size / info.block_align;
  *out = info;
  return WavStatus::Ok;
}

// Expands a G.711 mu-law byte using the inverted bits, a 3-bit exponent, a 4-bit mantissa and a
// bias of 0x84. For example, 0x00 inverts to 0xFF, giving exponent 7 and mantissa 15, so ((120 +
// 132) << 7) - 132 = 32124, negated because the sign bit is set.
int16_t MuLawToLinear(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  int exponent = (code >> 4) & 0x07;
  int mantissa = code & 0x0F;
  int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((code & 0x80) ? -magnitude : magnitude);
}

void DecodeFrames(Encoding encoding, uint32_t chans, const uint8_t* data, uint64_t frame,
                  uint32_t count, int16_t* out) {
  uint64_t n = static_cast<uint64_t>(count) * chans;
  const uint8_t* p = data + frame * BlockAlign(encoding, chans);
  switch (encoding) {
    case Encoding::Pcm8:
      // Unsigned 8-bit samples are centred on 128 and scaled, so 0 gives -32768 and 255 gives
      // 32512.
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

// ---- WavFileSink -----------------------------------------------------------

bool WavFileSink::Open(const std::string& host_path, uint32_t rate, uint32_t chans) {
  // Closing first lets a sink be reopened without leaking the previous file.
  Close();
  file_ = std::fopen(host_path.c_str(), "wb");
  if (!file_) return false;
  chans_ = chans;
  // Bytes 4..7 and 40..43 stay zero here until PatchSizes fills them.
  uint8_t h[44] = {};
  std::copy_n("RIFF", 4, h);
  std::copy_n("WAVEfmt ", 8, h + 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, kTagPcm);
  PutLe16(h + 22, static_cast<uint16_t>(chans));
  PutLe32(h + 24, rate);
  // Byte rate of 16-bit samples: rate times two bytes times channels.
  PutLe32(h + 28, rate * 2 * chans);
  PutLe16(h + 32, static_cast<uint16_t>(2 * chans));
  PutLe16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  data_bytes_ = 0;
  std::fwrite(h, 1, sizeof h, file_);
  PatchSizes();
  return true;
}

void WavFileSink::Append(const int16_t* frames, uint32_t count) {
  if (!file_) return;
  const size_t samples = static_cast<size_t>(count) * chans_;
  std::vector<uint8_t> bytes(samples * 2);
  for (size_t i = 0; i < samples; ++i) PutLe16(&bytes[2 * i], static_cast<uint16_t>(frames[i]));
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  data_bytes_ += bytes.size();
  PatchSizes();
}

void WavFileSink::PatchSizes() {
  // Clamps so that the RIFF size (the data plus the 36 header bytes after the size field) still
  // fits in 32 bits, then seeks back to the end so the next Append continues the data.
  uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(data_bytes_, 0xFFFFFFFFu - 36));
  uint8_t v[4];
  PutLe32(v, data + 36);
  std::fseek(file_, 4, SEEK_SET);
  std::fwrite(v, 1, 4, file_);
  PutLe32(v, data);
  std::fseek(file_, 40, SEEK_SET);
  std::fwrite(v, 1, 4, file_);
  std::fseek(file_, 0, SEEK_END);
  std::fflush(file_);
}

void WavFileSink::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  data_bytes_ = 0;
}

}  // namespace standin::detail

/*
 * Builds in-memory test sound files: RIFF WAVE images as 8-bit PCM, 16-bit PCM or mu-law, and MOD
 * modules whose pattern cells carry only effect commands. MakeWav encodes every sample first, so
 * the header sizes can come from the encoded length. Constant makes interleaved sample lists to
 * pass to it.
 */
#include "sound_files.h"

#include <cstring>

namespace bass_test {

void PutLe16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutLe16(out, static_cast<uint16_t>(v >> 16));
}

// Clamping to 32635 keeps the biased magnitude within 15 bits, so the exponent search from bit 14
// always finds a set bit by exponent 0.
uint8_t LinearToMuLaw(int16_t sample) {
  constexpr int kBias = 0x84;
  constexpr int kClip = 32635;
  int s = sample;
  int sign = s < 0 ? 0x80 : 0;
  if (s < 0) s = -s;
  if (s > kClip) s = kClip;
  s += kBias;
  int exponent = 7;
  // Example: sample 1000 plus bias is 1132, whose top bit is bit 10, so the exponent is 3, the
  // mantissa is (1132 >> 6) & 0x0F = 1, and the byte is ~0x31 = 0xCE.
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::string MakeWav(WavFormat format, uint32_t rate, uint32_t chans,
                    const std::vector<int16_t>& samples) {
  std::string data;
  for (int16_t s : samples) {
    switch (format) {
      // Keeps the high byte and shifts it to unsigned, so -32768 becomes 0 and 0 becomes 128.
      case WavFormat::Pcm8: data.push_back(static_cast<char>((s >> 8) + 128)); break;
      case WavFormat::Pcm16: PutLe16(data, static_cast<uint16_t>(s)); break;
      case WavFormat::MuLaw: data.push_back(static_cast<char>(LinearToMuLaw(s))); break;
    }
  }
  uint16_t bits = format == WavFormat::Pcm16 ? 16 : 8;
  uint16_t block = static_cast<uint16_t>(chans * bits / 8);
  std::string out = "RIFF";
  // The RIFF size covers "WAVE", the fmt chunk header and body (8 + 16), the data chunk header (8)
  // and the data.
  PutLe32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  out += "WAVEfmt ";
  PutLe32(out, 16);
  PutLe16(out, format == WavFormat::MuLaw ? 7 : 1);
  PutLe16(out, static_cast<uint16_t>(chans));
  PutLe32(out, rate);
  PutLe32(out, rate * block);
  PutLe16(out, block);
  PutLe16(out, bits);
  out += "data";
  PutLe32(out, static_cast<uint32_t>(data.size()));
  out += data;
  return out;
}

// Repeats the per-channel values once per frame, giving frames * values.size() interleaved
// samples.
std::vector<int16_t> Constant(uint32_t frames, std::vector<int16_t> values) {
  std::vector<int16_t> out;
  out.reserve(frames * values.size());
  for (uint32_t i = 0; i < frames; ++i) out.insert(out.end(), values.begin(), values.end());
  return out;
}

std::string MakeMod(uint32_t channels, const std::vector<uint8_t>& orders, uint32_t patterns,
                    const std::vector<ModCell>& cells, const char* signature) {
  std::string out(1084, '\0');
  std::memcpy(&out[0], "test module", 11);
  // 31 instrument headers of 30 bytes stay zero (no sample data).
  out[950] = static_cast<char>(orders.size());
  out[951] = 127;
  for (size_t i = 0; i < orders.size() && i < 128; ++i) out[952 + i] = static_cast<char>(orders[i]);
  std::memcpy(&out[1080], signature, 4);
  std::string pattern_data(static_cast<size_t>(patterns) * 64 * channels * 4, '\0');
  for (const ModCell& c : cells) {
    // Each cell is 4 bytes in 64 rows per pattern; the note and sample bytes stay zero.
    size_t at = ((static_cast<size_t>(c.pattern) * 64 + c.row) * channels + c.channel) * 4;
    pattern_data[at + 2] = static_cast<char>(c.command & 0x0F);
    pattern_data[at + 3] = static_cast<char>(c.param);
  }
  return out + pattern_data;
}

}  // namespace bass_test

#pragma once
// Sound files for the tests, made in memory: RIFF WAVE files (PCM 8/16-bit,
// mu-law) and MOD modules.

#include <cstdint>
#include <string>
#include <vector>

namespace bass_test {

enum class WavFormat { Pcm8, Pcm16, MuLaw };

// A WAVE file holding the interleaved 16-bit samples in the given format
// (8-bit PCM keeps the high byte, mu-law encodes).
std::string MakeWav(WavFormat format, uint32_t rate, uint32_t chans,
                    const std::vector<int16_t>& samples);

// frames frames of one constant value per channel (chans values).
std::vector<int16_t> Constant(uint32_t frames, std::vector<int16_t> values);

uint8_t LinearToMuLaw(int16_t sample);

// Little-endian writers for building files field by field.
void PutLe16(std::string& out, uint16_t v);
void PutLe32(std::string& out, uint32_t v);

// A MOD module: 31 empty instruments, the given signature and channels, the
// order list and patterns (64 rows x channels cells of 4 bytes each).
struct ModCell {
  uint32_t pattern, row, channel;
  uint8_t command, param;
};
std::string MakeMod(uint32_t channels, const std::vector<uint8_t>& orders, uint32_t patterns,
                    const std::vector<ModCell>& cells, const char* signature = "M.K.");

}  // namespace bass_test

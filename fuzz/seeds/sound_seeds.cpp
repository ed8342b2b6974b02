// Seeds of bass_sound: WAV files of every sample format and MOD modules
// with notes and effects, made by the sound library's test files.

#include "seeds/seeds.h"
#include "sound_files.h"

FUZZ_SEEDS(bass_sound) {
  using namespace bass_test;
  sink.Write("pcm16_stereo.wav", MakeWav(WavFormat::Pcm16, 22050, 2, Constant(40, {1000, -1000})));
  sink.Write("pcm8_mono.wav", MakeWav(WavFormat::Pcm8, 8000, 1, Constant(64, {-20000})));
  sink.Write("mulaw.wav", MakeWav(WavFormat::MuLaw, 8000, 1, Constant(64, {12345})));
  sink.Write("plain.mod", MakeMod(4, {0}, 1, {}));
  // Speed, pattern break, position jump, volume and a note-free cell.
  const std::vector<ModCell> effects = {{0, 0, 0, 0xF, 3},  {0, 1, 1, 0xC, 40}, {0, 2, 2, 0xA, 0x21},
                                        {0, 4, 3, 0xE, 0x62}, {1, 0, 0, 0xD, 0x10}, {1, 3, 1, 0xB, 0}};
  sink.Write("effects.mod", MakeMod(4, {0, 1, 0}, 2, effects));
  sink.Write("eight_channels.mod", MakeMod(8, {0}, 1, {{0, 0, 7, 0xF, 0x7D}}, "8CHN"));
}

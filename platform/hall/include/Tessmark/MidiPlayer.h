#pragma once
// The hall's sound player. There is no sound card here: a file asked for is
// recorded (standin::hall::PlayedSounds), and a RIFF WAVE file (PCM 8 or
// 16 bits, mu-law) is decoded and played into the sound sink that tests read
// (standin::hall::SoundOutput).

#include <string>

class CMidiPlayer {
 public:
  CMidiPlayer();
  ~CMidiPlayer();
  // True when the file was decoded and played; false for a missing file or
  // one that is not a WAVE file this player can decode.
  bool PlaySoundFile(const char* path);
};

#pragma once
// The hall's sound player. There is no sound card here: each file asked for is
// recorded (standin::hall::PlayedSounds).

#include <string>

class CMidiPlayer {
 public:
  CMidiPlayer();
  ~CMidiPlayer();
  // True when the file exists.
  bool PlaySoundFile(const char* path);
};

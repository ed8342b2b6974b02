// Fuzz target: a sound file given to "bass.dll" from memory three ways: as a
// sample (WAV), played through the mixer; as a module (MOD), decoded and
// also played with prescan and ramping; and as a decoding stream. Every
// handle made is freed again.

#include <cstdint>
#include <vector>

#include "bass.h"
#include "fuzz_check.h"
#include "standin/bass.h"
#include "standin/win32.h"

namespace {

// About half a second of 44.1 kHz stereo, in chunks.
constexpr DWORD kChunk = 16384;
constexpr int kChunks = 6;

void Decode(DWORD handle) {
  std::vector<uint8_t> buffer(kChunk);
  for (int i = 0; i < kChunks; ++i) {
    const DWORD got = BASS_ChannelGetData(handle, buffer.data(), kChunk);
    if (got == static_cast<DWORD>(-1)) break;
    FUZZ_CHECK(got <= kChunk);
  }
}

// Plays a channel for a moment of the manual clock.
void PlayAWhile(DWORD channel) {
  if (!BASS_ChannelPlay(channel, TRUE)) return;
  standin::win32::AdvanceClock(150);
  standin::bass::RenderNow();
  BASS_ChannelStop(channel);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input starts from a fresh library, so captured output never grows.
  standin::bass::Reset();
  if (!BASS_Init(1, 44100, 0, nullptr, nullptr)) std::abort();
  const DWORD length = static_cast<DWORD>(size);

  if (HSAMPLE sample = BASS_SampleLoad(TRUE, data, 0, length, 2, BASS_SAMPLE_OVER_POS)) {
    BASS_SAMPLE info{};
    FUZZ_CHECK(BASS_SampleGetInfo(sample, &info));
    PlayAWhile(BASS_SampleGetChannel(sample, FALSE));
    FUZZ_CHECK(BASS_SampleFree(sample));
  }
  if (HMUSIC music = BASS_MusicLoad(TRUE, data, 0, length, BASS_MUSIC_DECODE, 0)) {
    Decode(music);
    const DWORD orders = BASS_MusicGetOrders(music);
    if (orders != static_cast<DWORD>(-1) && orders > 0) {
      BASS_ChannelSetPosition(music, BASS_MUSIC_POSITION(orders - 1, 0));
      Decode(music);
    }
    FUZZ_CHECK(BASS_MusicFree(music));
  }
  if (HMUSIC music = BASS_MusicLoad(TRUE, data, 0, length, BASS_MUSIC_PRESCAN | BASS_MUSIC_RAMPS, 0)) {
    BASS_ChannelGetLength(music);
    PlayAWhile(music);
    FUZZ_CHECK(BASS_MusicFree(music));
  }
  if (HSTREAM stream = BASS_StreamCreateFile(TRUE, data, 0, length, BASS_STREAM_DECODE)) {
    Decode(stream);
    FUZZ_CHECK(BASS_StreamFree(stream));
  }
  FUZZ_CHECK(standin::bass::LiveSamples() == 0 && standin::bass::LiveMusic() == 0 &&
             standin::bass::LiveStreams() == 0);
  BASS_Free();
  return 0;
}

#pragma once
// Test control of the "bass.dll" stand-in (namespace standin::bass). It is
// exported from bass.dll itself, so a test that links the library controls
// the same instance that the engine loads by name. Production code never
// calls this.
//
// Time: the library mixes on the stand-in clock (timeGetTime). Each BASS
// call first mixes every playing channel up to the clock's current reading,
// so with a manual clock a test advances the clock and then calls anything
// (or RenderNow) to have that stretch of sound mixed. There is no mixing
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin::bass {

// What BASS_GetVersion reports unless a test changes it: 2.3.0.0.
constexpr uint32_t kDefaultVersion = 0x02030000;

// Frees everything (as BASS_Free) and restores the defaults: version, a
// device present, global volumes 100, no output file, empty captured output,
// error code 0.
void Reset();

void SetVersion(uint32_t version);
// With no device, BASS_Init fails for the default and the first device
// (BASS_ERROR_DEVICE); the no-sound device 0 still works.
void SetNoDevice(bool no_device);

// Mixes up to the clock's current reading now.
void RenderNow();

// ---- State read-back -------------------------------------------------------
bool IsInitialised();
// The device BASS_Init opened: 0 no sound, 1 the software mixer; -1 when not
// initialised.
int Device();
// Output rate given to BASS_Init (0 when not initialised).
uint32_t OutputRate();
// The window given to BASS_Init, as its handle value.
uintptr_t InitWindow();
// The value of a BASS_SetConfig option (its default when never set).
uint32_t Config(uint32_t option);
// The error code of the last BASS call (BASS_OK after a success).
int LastError();

enum class Kind { Sample, SampleChannel, Stream, Music };

struct ChannelState {
  Kind kind;
  uint32_t freq;       // current playback rate
  uint32_t volume;     // 0-100
  int pan;             // -100..100
  uint32_t flags;      // BASS_SAMPLE_* / BASS_MUSIC_* in effect
  uint32_t active;     // BASS_ACTIVE_*
  uint32_t sliding;    // BASS_SLIDE_* bits
  uint64_t position;   // bytes
  uint64_t length;     // bytes
  uint32_t order;      // music only
  uint32_t row;        // music only
  uint32_t native_freq;
  uint32_t chans;
};
// The state of a channel, stream or music handle; nothing for other values.
std::optional<ChannelState> GetChannelState(uint32_t handle);

// Live objects, to check that everything made was freed.
size_t LiveSamples();
size_t LiveSampleChannels();
size_t LiveStreams();
size_t LiveMusic();

// ---- Mixed output ----------------------------------------------------------
// Interleaved 16-bit stereo at OutputRate(), as mixed since the last take
// (or since Reset). At most kCaptureSeconds are kept; later frames are
// counted in DroppedFrames() but not kept.
constexpr uint32_t kCaptureSeconds = 60;
std::vector<int16_t> TakeOutput();
uint64_t DroppedFrames();
// Frames mixed since BASS_Init.
uint64_t MixedFrames();

// Also writes the mixed output into a WAV file (16-bit stereo), started anew
// at each BASS_Init (or at once while initialised) and kept valid after
// every mix. An empty path stops writing. The path is a host path.
void SetOutputFile(const std::string& host_path);

}  // namespace standin::bass

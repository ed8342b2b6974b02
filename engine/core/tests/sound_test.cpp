// Sound of the engine core through "bass.dll": loading and the version test,
// the no-device fallback, effects by both loading paths, music, streams and
// channel operations, checked through the library's own state and mixed
// output on the stand-in clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bass.h"
#include "sound_files.h"
#include "sound_fixture.h"
#include "standin/bass.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"

namespace {

using bass_test::Constant;
using bass_test::MakeMod;
using bass_test::MakeWav;
using bass_test::WavFormat;
using hall::testing::TempDir;
namespace control = standin::bass;

constexpr int kRate = coretest::kSoundRate;

struct Frame {
  int16_t left, right;
  bool operator==(const Frame&) const = default;
};

// Frames equal to f, counted from the start until the first that differs.
size_t Leading(const std::vector<Frame>& frames, Frame f, size_t from = 0) {
  size_t n = from;
  while (n < frames.size() && frames[n] == f) ++n;
  return n - from;
}

// True when no LoadLibraryA reference to "bass.dll" is outstanding: a load
// of our own is then the only one, and freeing it twice fails the second time.
bool BassNotHeld() {
  HMODULE h = LoadLibraryA("bass.dll");
  if (!h) return false;
  FreeLibrary(h);
  return !FreeLibrary(h);
}

class SoundTest : public coretest::SoundCoreTest {
 protected:
  // Moves the clock by ms and returns what was mixed since the last call.
  static std::vector<Frame> Advance(uint32_t ms) {
    std::vector<int16_t> pcm = Mixed(ms);
    std::vector<Frame> out;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) out.push_back({pcm[i], pcm[i + 1]});
    return out;
  }

  // Writes a file into the test's folder and returns its absolute name.
  std::string Put(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    return dir_.WinPath() + name;
  }

  static DWORD Size(const std::string& s) { return static_cast<DWORD>(s.size()); }

  TempDir dir_;
};

// ---- Loading the library ---------------------------------------------------------------

TEST_F(SoundTest, AMissingOrIncompleteLibraryFailsStartAndIsNotKept) {
  TempDir empty;
  struct Case {
    const char* what;
    std::string folder;
  } cases[] = {
      {"no library", empty.WinPath()},
      {"a library without one entry point", core_->Resource_MakePath("bass_missing\\")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::win32::SetModuleSearchFolders(std::vector<std::string>{c.folder});
    EXPECT_FALSE(core_->System_Initiate());
    EXPECT_STREQ(core_->System_GetLastError(), "Can't load BASS.DLL");
    // Start-up failed as a whole: the core is shut down again.
    EXPECT_EQ(core_->System_GetState(State_Window), nullptr);
    EXPECT_EQ(LogLines().back(), "The End.");
    EXPECT_EQ(GetModuleHandleA((c.folder + "bass.dll").c_str()), nullptr);
    EXPECT_FALSE(control::IsInitialised());
  }
  standin::win32::SetModuleSearchFolders(std::nullopt);
  EXPECT_TRUE(BassNotHeld());
  // Nothing is loaded: sound operations give their "no library" values.
  EXPECT_EQ(core_->Effect_Load(Put("a.wav", MakeWav(WavFormat::Pcm16, kRate, 1, Constant(8, {1}))).c_str()), 0u);
}

TEST_F(SoundTest, OnlyThe23SeriesIsAccepted) {
  struct Case {
    uint32_t version;
    bool accepted;
  } cases[] = {
      {0x02030000, true}, {0x0203FFFF, true}, {0x02040000, false}, {0x02020000, false}, {0x03030000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version);
    control::SetVersion(c.version);
    EXPECT_EQ(core_->System_Initiate(), c.accepted) << core_->System_GetLastError();
    EXPECT_EQ(control::IsInitialised(), c.accepted);
    if (!c.accepted) {
      EXPECT_STREQ(core_->System_GetLastError(), "Incorrect BASS.DLL version");
      EXPECT_TRUE(BassNotHeld());
    }
    core_->System_Shutdown();
    EXPECT_FALSE(control::IsInitialised());
    EXPECT_TRUE(BassNotHeld());
  }
}

TEST_F(SoundTest, StartOpensTheDefaultDeviceAndAppliesTheVolumes) {
  core_->System_SetState(State_FxVolume, 70);
  core_->System_SetState(State_MusicVolume, 60);
  core_->System_SetState(State_StreamVolume, 50);
  ASSERT_TRUE(Initiate());
  EXPECT_EQ(control::Device(), 1);
  EXPECT_EQ(control::OutputRate(), static_cast<uint32_t>(kRate));
  EXPECT_EQ(control::InitWindow(), reinterpret_cast<uintptr_t>(core_->System_GetState(State_Window)));
  EXPECT_EQ(control::Config(BASS_CONFIG_GVOL_SAMPLE), 70u);
  EXPECT_EQ(control::Config(BASS_CONFIG_GVOL_MUSIC), 60u);
  EXPECT_EQ(control::Config(BASS_CONFIG_GVOL_STREAM), 50u);
  std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Sound Device: Software mixer"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Sample rate: 8000"), log.end());

  // While loaded the volumes apply at once and the rate cannot change.
  core_->System_SetState(State_StreamVolume, 20);
  EXPECT_EQ(control::Config(BASS_CONFIG_GVOL_STREAM), 20u);
  core_->System_SetState(State_SampleRate, 22050);
  EXPECT_EQ(core_->System_GetState(State_SampleRate), kRate);

  // Turning sound off and on again stops and restarts the library.
  core_->System_SetState(State_UseSound, false);
  EXPECT_FALSE(control::IsInitialised());
  EXPECT_TRUE(BassNotHeld());
  core_->System_SetState(State_SampleRate, 22050);
  core_->System_SetState(State_UseSound, true);
  EXPECT_TRUE(control::IsInitialised());
  EXPECT_EQ(control::OutputRate(), 22050u);
  core_->System_Shutdown();
  EXPECT_TRUE(BassNotHeld());
}

TEST_F(SoundTest, WithoutADeviceTheCoreRunsSilent) {
  control::SetNoDevice(true);
  ASSERT_TRUE(Initiate());
  EXPECT_EQ(control::Device(), 0);
  std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "BASS Init failed, using no sound"), log.end());
  // Effects and streams are placeholders; nothing is loaded.
  std::string wav = MakeWav(WavFormat::Pcm16, kRate, 1, Constant(80, {1000}));
  EXPECT_EQ(core_->Effect_Load(wav.data(), Size(wav)), 1u);
  EXPECT_EQ(core_->Stream_Load(wav.data(), Size(wav)), 1u);
  EXPECT_EQ(control::LiveSamples() + control::LiveStreams(), 0u);
  // The placeholder goes to the library, which knows no such handle.
  EXPECT_EQ(core_->Effect_Play(1), 0u);
  EXPECT_FALSE(core_->Channel_IsPlaying(1));
  // Music still loads.
  std::string mod = MakeMod(4, {0}, 1, {});
  DWORD music = core_->Music_Load(mod.data(), Size(mod));
  EXPECT_NE(music, 0u);
  core_->Music_Free(music);
}

TEST_F(SoundTest, WithoutTheLibraryEveryOperationGivesItsEmptyValue) {
  core_->System_SetState(State_UseSound, false);
  ASSERT_TRUE(Initiate());
  EXPECT_FALSE(control::IsInitialised());
  std::string wav = MakeWav(WavFormat::Pcm16, kRate, 1, Constant(80, {1000}));
  const char* data = wav.data();
  DWORD size = Size(wav);
  int order = 7, row = 7;
  struct Case {
    const char* what;
    std::function<double()> call;
    double want;
  } cases[] = {
      {"Effect_Load", [&] { return core_->Effect_Load(data, size); }, 0},
      {"Effect_Play", [&] { return core_->Effect_Play(1); }, 0},
      {"Effect_PlayEx", [&] { return core_->Effect_PlayEx(1, 50, 0, 1.0f, true); }, 0},
      {"Music_Load", [&] { return core_->Music_Load(data, size); }, 0},
      {"Music_Play", [&] { return core_->Music_Play(1, true); }, 0},
      {"Music_GetAmplification", [&] { return core_->Music_GetAmplification(1); }, -1},
      {"Music_GetLength", [&] { return core_->Music_GetLength(1); }, -1},
      {"Music_GetPosition", [&] { return core_->Music_GetPosition(1, &order, &row); }, 0},
      {"Music_GetInstrumentVolume", [&] { return core_->Music_GetInstrumentVolume(1, 0); }, -1},
      {"Music_GetChannelVolume", [&] { return core_->Music_GetChannelVolume(1, 0); }, -1},
      {"Stream_Load", [&] { return core_->Stream_Load(data, size); }, 0},
      {"Stream_Play", [&] { return core_->Stream_Play(1, false); }, 0},
      {"Channel_IsPlaying", [&] { return core_->Channel_IsPlaying(1); }, 0},
      {"Channel_GetLength", [&] { return core_->Channel_GetLength(1); }, -1},
      {"Channel_GetPosition", [&] { return core_->Channel_GetPosition(1); }, -1},
      {"Channel_IsSliding", [&] { return core_->Channel_IsSliding(1); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
  EXPECT_EQ(order, 7);
  EXPECT_EQ(row, 7);
  // The setters and frees reach nothing.
  core_->Effect_Free(1);
  core_->Music_Free(1);
  core_->Stream_Free(1);
  core_->Channel_SetVolume(1, 10);
  core_->Channel_Slide(1, 1.0f, 10);
  core_->Channel_StopAll();
  EXPECT_FALSE(control::IsInitialised());
}

// ---- Effects -------------------------------------------------------------------------------

TEST_F(SoundTest, EffectsLoadByBothPathsAndAreMixedWhole) {
  ASSERT_TRUE(Initiate());
  struct Case {
    const char* what;
    WavFormat format;
    uint32_t chans;
    std::vector<int16_t> value;
    Frame heard;
  } cases[] = {
      // The sample loader takes PCM directly.
      {"16-bit mono", WavFormat::Pcm16, 1, {5000}, {5000, 5000}},
      {"16-bit stereo", WavFormat::Pcm16, 2, {3000, -2000}, {3000, -2000}},
      // Mu-law is refused by the sample loader and decoded into a sample of
      // the stream's own channels and length.
      {"mu-law mono", WavFormat::MuLaw, 1, {1436}, {1436, 1436}},
      {"mu-law stereo", WavFormat::MuLaw, 2, {1436, -1436}, {1436, -1436}},
  };
  constexpr uint32_t kFrames = 160;  // 20 ms
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string wav = MakeWav(c.format, kRate, c.chans, Constant(kFrames, c.value));
    // Once from a resource file, once from the caller's memory.
    for (bool from_file : {true, false}) {
      DWORD effect = from_file ? core_->Effect_Load(Put("effect.wav", wav).c_str())
                               : core_->Effect_Load(wav.data(), Size(wav));
      ASSERT_NE(effect, 0u) << core_->System_GetLastError();
      EXPECT_EQ(control::LiveStreams(), 0u) << "the decoding stream is freed";
      DWORD channel = core_->Effect_Play(effect);
      ASSERT_NE(channel, 0u);
      auto state = control::GetChannelState(channel);
      ASSERT_TRUE(state);
      EXPECT_EQ(state->chans, c.chans);
      EXPECT_EQ(state->length, uint64_t{kFrames} * c.chans * 2);
      std::vector<Frame> out = Advance(30);
      ASSERT_EQ(out.size(), 240u);
      EXPECT_EQ(Leading(out, c.heard), kFrames);
      EXPECT_EQ(Leading(out, {0, 0}, kFrames), 80u);
      core_->Effect_Free(effect);
    }
  }
  EXPECT_EQ(control::LiveSamples(), 0u);
}

TEST_F(SoundTest, EffectFailuresReportAndGiveZero) {
  ASSERT_TRUE(Initiate());
  std::string junk = "this is no sound file at all";
  EXPECT_EQ(core_->Effect_Load(junk.data(), Size(junk)), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "Can't create sound effect");
  // A file that decodes to nothing cannot make a sample.
  std::string empty = MakeWav(WavFormat::MuLaw, kRate, 1, {});
  EXPECT_EQ(core_->Effect_Load(empty.data(), Size(empty)), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "Can't create sound effect: Not enough memory");
  // A missing resource is silent.
  core_->ReportError("before");
  EXPECT_EQ(core_->Effect_Load((dir_.WinPath() + "none.wav").c_str()), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "before");
  EXPECT_EQ(control::LiveSamples() + control::LiveStreams(), 0u);
}

TEST_F(SoundTest, PlayExSetsAttributesAndTheLoopFlag) {
  ASSERT_TRUE(Initiate());
  std::string wav = MakeWav(WavFormat::Pcm16, 11025, 1, Constant(400, {1000}));
  DWORD effect = core_->Effect_Load(wav.data(), Size(wav));
  ASSERT_NE(effect, 0u);
  struct Case {
    int volume, pan;
    float pitch;
    bool loop;
    uint32_t freq;
  } cases[] = {
      {100, 0, 1.0f, false, 11025}, {40, -30, 2.0f, true, 22050}, {70, 100, 0.5f, false, 5512},
      {0, -100, 1.3f, true, 14332},
  };
  std::vector<DWORD> channels;
  for (const Case& c : cases) {
    DWORD channel = core_->Effect_PlayEx(effect, c.volume, c.pan, c.pitch, c.loop);
    channels.push_back(channel);
    auto state = control::GetChannelState(channel);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->freq, c.freq) << c.pitch;
    EXPECT_EQ(state->volume, static_cast<uint32_t>(c.volume));
    EXPECT_EQ(state->pan, c.pan);
    EXPECT_EQ((state->flags & BASS_SAMPLE_LOOP) != 0, c.loop);
    EXPECT_TRUE(core_->Channel_IsPlaying(channel));
  }
  // At most four playbacks of one effect: a fifth replaces the quietest.
  DWORD fifth = core_->Effect_PlayEx(effect, 90);
  EXPECT_NE(fifth, 0u);
  EXPECT_FALSE(control::GetChannelState(channels[3]));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(core_->Channel_IsPlaying(channels[i])) << i;
  EXPECT_EQ(control::LiveSampleChannels(), 4u);
  // Effect_Play restarts a channel of the effect at its defaults.
  core_->Channel_Stop(fifth);
  DWORD plain = core_->Effect_Play(effect);
  EXPECT_EQ(control::GetChannelState(plain)->freq, 11025u);
  EXPECT_EQ(control::GetChannelState(plain)->position, 0u);
  EXPECT_TRUE(core_->Channel_IsPlaying(plain));
  core_->Effect_Free(effect);
  EXPECT_EQ(control::LiveSampleChannels(), 0u);
}

// ---- Channels --------------------------------------------------------------------------------

TEST_F(SoundTest, ChannelOperationsKeepWhatTheyDoNotSet) {
  ASSERT_TRUE(Initiate());
  std::string wav = MakeWav(WavFormat::Pcm16, 10000, 1, Constant(20000, {1000}));  // 2 s
  DWORD effect = core_->Effect_Load(wav.data(), Size(wav));
  DWORD ch = core_->Effect_PlayEx(effect, 80, 20, 1.0f, false);
  auto state = [&] { return *control::GetChannelState(ch); };

  core_->Channel_SetVolume(ch, 30);
  EXPECT_EQ(state().volume, 30u);
  EXPECT_EQ(state().pan, 20);
  EXPECT_EQ(state().freq, 10000u);
  core_->Channel_SetPanning(ch, -60);
  EXPECT_EQ(state().pan, -60);
  EXPECT_EQ(state().volume, 30u);
  EXPECT_EQ(state().freq, 10000u);
  // Pitches scale the current frequency, so they compound.
  core_->Channel_SetPitch(ch, 1.5f);
  EXPECT_EQ(state().freq, 15000u);
  core_->Channel_SetPitch(ch, 1.5f);
  EXPECT_EQ(state().freq, 22500u);
  core_->Channel_SetPitch(ch, 0.4f);
  EXPECT_EQ(state().freq, 9000u);
  EXPECT_EQ(state().volume, 30u);
  EXPECT_EQ(state().pan, -60);

  // Pause, resume, stop.
  core_->Channel_Pause(ch);
  EXPECT_FALSE(core_->Channel_IsPlaying(ch));
  core_->Channel_Resume(ch);
  EXPECT_TRUE(core_->Channel_IsPlaying(ch));
  core_->Channel_PauseAll();
  EXPECT_FALSE(core_->Channel_IsPlaying(ch));
  core_->Channel_ResumeAll();
  EXPECT_TRUE(core_->Channel_IsPlaying(ch));
  core_->Channel_StopAll();
  EXPECT_FALSE(core_->Channel_IsPlaying(ch));
  core_->Channel_Resume(ch);  // the output runs again after StopAll
  EXPECT_TRUE(core_->Channel_IsPlaying(ch));
  core_->Channel_Stop(ch);
  EXPECT_FALSE(core_->Channel_IsPlaying(ch));

  // Times in seconds at the channel's own rate.
  EXPECT_FLOAT_EQ(core_->Channel_GetLength(ch), 2.0f);
  core_->Channel_SetPosition(ch, 0.5f);
  EXPECT_FLOAT_EQ(core_->Channel_GetPosition(ch), 0.5f);
  EXPECT_EQ(state().position, 5000u * 2);
  core_->Effect_Free(effect);
}

TEST_F(SoundTest, SlidesTakeMillisecondsAndCompoundPitch) {
  ASSERT_TRUE(Initiate());
  std::string wav = MakeWav(WavFormat::Pcm16, 10000, 1, Constant(40000, {1000}));
  DWORD effect = core_->Effect_Load(wav.data(), Size(wav));
  DWORD ch = core_->Effect_PlayEx(effect, 100, 0, 1.0f, true);
  auto state = [&] { return *control::GetChannelState(ch); };

  // Pitch exactly -1 leaves the frequency; pan -101 leaves the pan.
  core_->Channel_Slide(ch, 0.1f, 50);
  EXPECT_TRUE(core_->Channel_IsSliding(ch));
  EXPECT_EQ(state().sliding, static_cast<uint32_t>(BASS_SLIDE_VOL));
  Advance(50);
  EXPECT_EQ(state().volume, 75u);
  EXPECT_EQ(state().freq, 10000u);
  Advance(50);
  EXPECT_FALSE(core_->Channel_IsSliding(ch));
  EXPECT_EQ(state().volume, 50u);
  EXPECT_EQ(state().pan, 0);

  core_->Channel_Slide(ch, 0.2f, -1, 40, 2.0f);
  EXPECT_EQ(state().sliding, static_cast<uint32_t>(BASS_SLIDE_FREQ | BASS_SLIDE_PAN));
  Advance(200);
  EXPECT_EQ(state().freq, 20000u);
  EXPECT_EQ(state().pan, 40);
  EXPECT_EQ(state().volume, 50u);
  // The next slide starts from the new frequency.
  core_->Channel_Slide(ch, 0.0f, -1, -101, 0.5f);
  EXPECT_EQ(state().freq, 10000u);
  core_->Effect_Free(effect);
}

// ---- Music -----------------------------------------------------------------------------------

TEST_F(SoundTest, MusicLoadsWithItsSizeAndPlaysFromItsPosition) {
  ASSERT_TRUE(Initiate());
  std::string mod = MakeMod(4, {0, 1, 0}, 2, {});
  // From a resource and from memory; the library refuses a length of 0, so
  // loading at all shows that the real size was passed.
  DWORD from_file = core_->Music_Load(Put("song.mod", mod).c_str());
  ASSERT_NE(from_file, 0u) << core_->System_GetLastError();
  core_->Music_Free(from_file);
  DWORD music = core_->Music_Load(mod.data(), Size(mod));
  ASSERT_NE(music, 0u);
  EXPECT_EQ(core_->Music_GetLength(music), 3);
  EXPECT_EQ(control::GetChannelState(music)->flags & 0x420200u, 0x420200u);

  core_->Music_SetPosition(music, 1, 5);
  int order = -1, row = -1;
  ASSERT_TRUE(core_->Music_GetPosition(music, &order, &row));
  EXPECT_EQ(order, 1);
  EXPECT_EQ(row, 5);
  // -1 keeps the current order or row.
  EXPECT_EQ(core_->Music_Play(music, false, 80, -1, -1), music);
  auto state = control::GetChannelState(music);
  EXPECT_EQ(state->order, 1u);
  EXPECT_EQ(state->row, 5u);
  EXPECT_EQ(state->volume, 80u);
  EXPECT_EQ(state->pan, 0);
  EXPECT_EQ(state->flags & BASS_SAMPLE_LOOP, 0u);
  EXPECT_TRUE(core_->Channel_IsPlaying(music));
  core_->Music_Play(music, true, 60, 2, -1);
  state = control::GetChannelState(music);
  EXPECT_EQ(state->order, 2u);
  EXPECT_EQ(state->row, 5u);
  EXPECT_NE(state->flags & BASS_SAMPLE_LOOP, 0u);
  core_->Music_Play(music, true, 60, -1, 9);
  EXPECT_EQ(control::GetChannelState(music)->order, 2u);
  EXPECT_EQ(control::GetChannelState(music)->row, 9u);

  // Attributes.
  core_->Music_SetAmplification(music, 30);
  EXPECT_EQ(core_->Music_GetAmplification(music), 30);
  core_->Music_SetInstrumentVolume(music, 3, 40);
  EXPECT_EQ(core_->Music_GetInstrumentVolume(music, 3), 40);
  EXPECT_EQ(core_->Music_GetInstrumentVolume(music, 4), 100);
  core_->Music_SetChannelVolume(music, 2, 10);
  EXPECT_EQ(core_->Music_GetChannelVolume(music, 2), 10);
  EXPECT_EQ(core_->Music_GetChannelVolume(music, 9), -1);  // only four channels
  core_->Music_Free(music);
  EXPECT_FALSE(core_->Music_GetPosition(music, &order, &row));
  EXPECT_EQ(control::LiveMusic(), 0u);

  std::string bad = mod.substr(0, 1000);
  EXPECT_EQ(core_->Music_Load(bad.data(), Size(bad)), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "Can't load music");
}

// ---- Streams ---------------------------------------------------------------------------------

TEST_F(SoundTest, AStreamKeepsItsLoadedMemoryUntilFreed) {
  ASSERT_TRUE(Initiate());
  std::string name = Put("music.wav", MakeWav(WavFormat::Pcm16, kRate, 2, Constant(800, {700, -700})));
  DWORD stream = core_->Stream_Load(name.c_str());
  ASSERT_NE(stream, 0u) << core_->System_GetLastError();
  // The file may go: the stream plays from the core's copy.
  dir_.Write("music.wav", "");
  EXPECT_EQ(core_->Stream_Play(stream, false, 50), stream);
  auto state = control::GetChannelState(stream);
  EXPECT_EQ(state->volume, 50u);
  EXPECT_EQ(state->flags & BASS_SAMPLE_LOOP, 0u);
  std::vector<Frame> out = Advance(50);
  EXPECT_EQ(Leading(out, {350, -350}), 400u);
  core_->Stream_Free(stream);
  EXPECT_EQ(control::LiveStreams(), 0u);
  core_->Stream_Free(stream);  // a second free finds nothing

  // A looping stream wraps around.
  std::string wav = MakeWav(WavFormat::Pcm16, kRate, 1, Constant(80, {900}));
  stream = core_->Stream_Load(wav.data(), Size(wav));
  core_->Stream_Play(stream, true, 100);
  out = Advance(30);
  EXPECT_EQ(Leading(out, {900, 900}), 240u);
  core_->Stream_Free(stream);  // the caller's memory stays the caller's

  // A stream left alive is freed, with its memory, when sound stops.
  ASSERT_NE(core_->Stream_Load(Put("left.wav", MakeWav(WavFormat::Pcm16, kRate, 1, Constant(8, {1}))).c_str()), 0u);
  core_->System_SetState(State_UseSound, false);
  EXPECT_EQ(control::LiveStreams(), 0u);

  core_->System_SetState(State_UseSound, true);
  std::string junk = "RIFF....";
  EXPECT_EQ(core_->Stream_Load(junk.data(), Size(junk)), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "Can't load stream");
  EXPECT_EQ(core_->Stream_Load(Put("junk.wav", junk).c_str()), 0u);
}

}  // namespace

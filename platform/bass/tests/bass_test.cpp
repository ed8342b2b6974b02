/*
 * Drives the library only through its public calls and the standin::bass test controls, on a
 * manual clock that moves only when a test advances it. Each advance mixes the elapsed
 * milliseconds at 8 frames per millisecond. Tests take the captured stereo 16-bit output back as
 * Frame pairs, so sound, silence, positions and states are checked by exact frame counts. The
 * fixture resets library and clock around each test. Helpers build WAVE and MOD images in memory,
 * and ExpectedMix recomputes a channel's output independently for exact comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "bass.h"
#include "sound_files.h"
#include "standin/bass.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"

namespace {

using bass_test::Constant;
using bass_test::MakeMod;
using bass_test::MakeWav;
using bass_test::ModCell;
using bass_test::WavFormat;
namespace control = standin::bass;

constexpr DWORD kRate = 8000;  // output rate: 8 frames per millisecond

struct Frame {
  int16_t left, right;
  bool operator==(const Frame&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Frame& f) {
  return os << "(" << f.left << ", " << f.right << ")";
}

// Interleaved left and right samples become frames; a trailing odd sample is dropped.
std::vector<Frame> Frames(const std::vector<int16_t>& pcm) {
  std::vector<Frame> out;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) out.push_back({pcm[i], pcm[i + 1]});
  return out;
}

// Frames equal to f, counted from the start until the first that differs.
size_t Leading(const std::vector<Frame>& frames, Frame f) {
  size_t n = 0;
  while (n < frames.size() && frames[n] == f) ++n;
  return n;
}

class BassTest : public ::testing::Test {
 protected:
  // The library mixes on the stand-in clock, which stands still here until
  // a test moves it.
  void SetUp() override {
    control::Reset();
    // Time starts at 1000 ms; MixingGoesOnAcrossTheClockWrap sets its own start instead.
    standin::win32::SetManualTime(1000);
  }
  void TearDown() override {
    // Both the library and the win32 kernel are reset so no channel, clock or output file carries
    // into the next test.
    control::Reset();
    standin::win32::ResetKernel();
  }

  void Init(int device = -1, DWORD rate = kRate) {
    ASSERT_TRUE(BASS_Init(device, rate, 0, nullptr, nullptr)) << control::LastError();
  }

  // Moves the clock by ms, mixes, and returns what was mixed since the
  // last call.
  std::vector<Frame> Advance(uint32_t ms) {
    // At kRate each millisecond is 8 frames, so Advance(10) gives 80 frames while the output runs.
    standin::win32::AdvanceClock(ms);
    return Frames(control::TakeOutput());
  }

  HSAMPLE LoadSample(const std::string& wav, DWORD max = 1, DWORD flags = 0) {
    // TRUE loads from memory at offset 0; max is how many channels of the sample may exist at
    // once.
    HSAMPLE s = BASS_SampleLoad(TRUE, wav.data(), 0, static_cast<DWORD>(wav.size()), max, flags);
    EXPECT_NE(s, 0u) << control::LastError();
    return s;
  }

  // A channel of the sample, playing from the start.
  HCHANNEL PlaySample(HSAMPLE sample) {
    HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
    EXPECT_NE(ch, 0u) << control::LastError();
    EXPECT_TRUE(BASS_ChannelPlay(ch, TRUE)) << control::LastError();
    return ch;
  }

  // A mono 16-bit sample of frames frames at rate holding one value.
  HSAMPLE ConstantSample(int16_t value, uint32_t frames, uint32_t rate = kRate, DWORD max = 1,
                         DWORD flags = 0) {
    // Mono 16-bit stores 2 bytes per frame, which is why positions of these samples are checked as
    // frames * 2.
    return LoadSample(MakeWav(WavFormat::Pcm16, rate, 1, Constant(frames, {value})), max, flags);
  }

  uint32_t Volume(DWORD ch) {
    DWORD volume = 0;
    EXPECT_TRUE(BASS_ChannelGetAttributes(ch, nullptr, &volume, nullptr));
    return volume;
  }
};

// ---- Library, devices and configuration ----------------------------------------

TEST_F(BassTest, VersionInitAndFree) {
  // The high word holds the version reported by default; SetVersion replaces the whole value.
  EXPECT_EQ(BASS_GetVersion() >> 16, 0x0203u);
  control::SetVersion(0x02040000);
  EXPECT_EQ(BASS_GetVersion(), 0x02040000u);

  HWND window = reinterpret_cast<HWND>(uintptr_t{0x1234});
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, window, nullptr));
  EXPECT_TRUE(control::IsInitialised());
  // Device -1 opens the default, which is device 1.
  EXPECT_EQ(control::Device(), 1);
  EXPECT_EQ(control::OutputRate(), 44100u);
  EXPECT_EQ(control::InitWindow(), 0x1234u);
  EXPECT_STREQ(BASS_GetDeviceDescription(1), "Software mixer");

  EXPECT_FALSE(BASS_Init(-1, 44100, 0, window, nullptr));
  EXPECT_EQ(control::LastError(), BASS_ERROR_ALREADY);
  EXPECT_TRUE(BASS_Free());
  EXPECT_FALSE(control::IsInitialised());
  EXPECT_FALSE(BASS_Free());
  EXPECT_EQ(control::LastError(), BASS_ERROR_INIT);
  EXPECT_FALSE(BASS_Init(2, 44100, 0, window, nullptr));  // no such device
  EXPECT_EQ(control::LastError(), BASS_ERROR_DEVICE);
  EXPECT_FALSE(BASS_Init(-1, 0, 0, window, nullptr));
  EXPECT_EQ(control::LastError(), BASS_ERROR_ILLPARAM);
}

TEST_F(BassTest, WithoutADeviceOnlyTheNoSoundDeviceOpensAndStaysSilent) {
  control::SetNoDevice(true);
  EXPECT_FALSE(BASS_Init(-1, kRate, 0, nullptr, nullptr));
  EXPECT_EQ(control::LastError(), BASS_ERROR_DEVICE);
  EXPECT_FALSE(BASS_Init(1, kRate, 0, nullptr, nullptr));
  EXPECT_FALSE(control::IsInitialised());
  EXPECT_EQ(BASS_GetDeviceDescription(1), nullptr);
  EXPECT_STREQ(BASS_GetDeviceDescription(0), "No sound");

  Init(0);
  EXPECT_EQ(control::Device(), 0);
  HCHANNEL ch = PlaySample(ConstantSample(10000, 800));
  EXPECT_TRUE(Advance(10).empty());  // nothing is heard ...
  // 800 frames last 100 ms; after 10 ms the channel is 80 frames, 160 bytes, in, though no output
  // is captured.
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 80u * 2);  // ... but time passes
}

TEST_F(BassTest, CallsBeforeInitFail) {
  std::string wav = MakeWav(WavFormat::Pcm16, kRate, 1, Constant(8, {1}));
  std::string mod = MakeMod(4, {0}, 1, {});
  struct Call {
    const char* name;
    std::function<bool()> failed;
  } calls[] = {
      {"SampleLoad", [&] { return BASS_SampleLoad(TRUE, wav.data(), 0, wav.size(), 1, 0) == 0; }},
      {"SampleCreate", [] { return BASS_SampleCreate(16, kRate, 1, 1, 0) == nullptr; }},
      {"StreamCreateFile", [&] { return BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0) == 0; }},
      {"MusicLoad", [&] { return BASS_MusicLoad(TRUE, mod.data(), 0, mod.size(), 0, 0) == 0; }},
      {"Start", [] { return !BASS_Start(); }},
      {"Stop", [] { return !BASS_Stop(); }},
      {"ChannelPlay", [] { return !BASS_ChannelPlay(4, FALSE); }},
      {"ChannelGetLength", [] { return BASS_ChannelGetLength(4) == ~0ull; }},
  };
  // Handle 4 was never created; the error must still be BASS_ERROR_INIT.
  for (const Call& c : calls) {
    EXPECT_TRUE(c.failed()) << c.name;
    EXPECT_EQ(control::LastError(), BASS_ERROR_INIT) << c.name;
  }
  // Options can be set before the device opens.
  EXPECT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 30), 30u);
  EXPECT_EQ(control::Config(BASS_CONFIG_GVOL_MUSIC), 30u);
}

TEST_F(BassTest, GlobalVolumeOptions) {
  for (DWORD option : {BASS_CONFIG_GVOL_SAMPLE, BASS_CONFIG_GVOL_STREAM, BASS_CONFIG_GVOL_MUSIC}) {
    EXPECT_EQ(control::Config(option), 100u);
    EXPECT_EQ(BASS_SetConfig(option, 45), 45u);
    EXPECT_EQ(control::Config(option), 45u);
    EXPECT_EQ(BASS_SetConfig(option, 250), 100u);  // at most 100
  }
  EXPECT_EQ(BASS_SetConfig(99, 1), 0xFFFFFFFFu);
  EXPECT_EQ(control::LastError(), BASS_ERROR_ILLTYPE);
}

// ---- Sound files ---------------------------------------------------------------

std::string Patched(std::string bytes, size_t at, uint16_t value) {
  // Writes value little-endian over two bytes, the layout of the 16-bit WAVE header fields the
  // cases below patch.
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

TEST_F(BassTest, WaveFilesLoadOrAreRefusedCleanly) {
  Init();
  const auto pcm16 = MakeWav(WavFormat::Pcm16, 22050, 1, Constant(10, {100}));
  std::string with_odd_chunk = pcm16;
  // A 3-byte chunk plus its pad byte: 8 + 3 + 1 = 12 inserted bytes, which the parser must skip to
  // reach fmt and data.
  with_odd_chunk.insert(12, std::string("LIST\x03\x00\x00\x00" "abc\x00", 12));
  std::string long_data = pcm16;
  long_data[40] = static_cast<char>(0xE8);  // data size 1000, only 20 bytes there
  long_data[41] = 0x03;
  // The first 36 bytes hold only the RIFF header and the fmt chunk.
  std::string no_data = pcm16.substr(0, 36);
  // Header, then the data chunk from offset 36, then the 24-byte fmt chunk, so data comes before
  // fmt.
  std::string data_first = pcm16.substr(0, 12) + pcm16.substr(36) + pcm16.substr(12, 24);

  struct Case {
    const char* name;
    std::string bytes;
    int sample_error;  // BASS_OK: loads
    int stream_error;
    uint32_t rate, chans, origres, frames;
  } cases[] = {
      {"pcm16 mono", pcm16, BASS_OK, BASS_OK, 22050, 1, 16, 10},
      {"pcm16 stereo", MakeWav(WavFormat::Pcm16, 8000, 2, Constant(7, {1, 2})), BASS_OK, BASS_OK, 8000, 2, 16, 7},
      {"pcm8 mono", MakeWav(WavFormat::Pcm8, 11025, 1, Constant(9, {256})), BASS_OK, BASS_OK, 11025, 1, 8, 9},
      {"pcm8 stereo", MakeWav(WavFormat::Pcm8, 8000, 2, Constant(5, {256, 512})), BASS_OK, BASS_OK, 8000, 2, 8, 5},
      {"mu-law", MakeWav(WavFormat::MuLaw, 8000, 1, Constant(12, {1436})), BASS_ERROR_CODEC, BASS_OK, 8000, 1, 8, 12},
      {"odd chunk before fmt", with_odd_chunk, BASS_OK, BASS_OK, 22050, 1, 16, 10},
      {"data before fmt", data_first, BASS_OK, BASS_OK, 22050, 1, 16, 10},
      {"data longer than file", long_data, BASS_OK, BASS_OK, 22050, 1, 16, 10},
      {"not a wave", std::string("this is no sound file"), BASS_ERROR_FILEFORM, BASS_ERROR_FILEFORM, 0, 0, 0, 0},
      {"header only", pcm16.substr(0, 20), BASS_ERROR_FORMAT, BASS_ERROR_FORMAT, 0, 0, 0, 0},
      {"no data chunk", no_data, BASS_ERROR_FORMAT, BASS_ERROR_FORMAT, 0, 0, 0, 0},
      {"three channels", Patched(Patched(pcm16, 22, 3), 32, 6), BASS_ERROR_FORMAT, BASS_ERROR_FORMAT, 0, 0, 0, 0},
      {"24-bit", Patched(Patched(pcm16, 34, 24), 32, 3), BASS_ERROR_FORMAT, BASS_ERROR_FORMAT, 0, 0, 0, 0},
      {"wrong block size", Patched(pcm16, 32, 4), BASS_ERROR_FORMAT, BASS_ERROR_FORMAT, 0, 0, 0, 0},
      {"float samples", Patched(Patched(pcm16, 20, 3), 34, 32), BASS_ERROR_CODEC, BASS_ERROR_CODEC, 0, 0, 0, 0},
  };
  // In the patched cases offset 20 is the format tag, 22 the channel count, 32 the block size and
  // 34 the bits. Three channels with a matching 6-byte block fail on the count. 24-bit fails on
  // the bits, and a 4-byte block fails as wrong for mono 16-bit. Tag 3 is not an encoding ParseWav
  // decodes, so it is a codec error. Cut to 20 bytes, the fmt chunk claims 16 bytes that are not
  // there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD size = static_cast<DWORD>(c.bytes.size());
    HSAMPLE sample = BASS_SampleLoad(TRUE, c.bytes.data(), 0, size, 1, 0);
    EXPECT_EQ(control::LastError(), c.sample_error);
    EXPECT_EQ(sample != 0, c.sample_error == BASS_OK);
    if (sample) {
      BASS_SAMPLE info;
      ASSERT_TRUE(BASS_SampleGetInfo(sample, &info));
      EXPECT_EQ(info.freq, c.rate);
      EXPECT_EQ(info.chans, c.chans);
      EXPECT_EQ(info.origres, c.origres);
      // Samples keep their stored width: 5 stereo 8-bit frames are 5 * 2 * 8 / 8 = 10 bytes.
      EXPECT_EQ(info.length, c.frames * c.chans * c.origres / 8);
      EXPECT_EQ((info.flags & BASS_SAMPLE_8BITS) != 0, c.origres == 8);
      EXPECT_EQ((info.flags & BASS_SAMPLE_MONO) != 0, c.chans == 1);
      EXPECT_TRUE(BASS_SampleFree(sample));
    }
    HSTREAM stream = BASS_StreamCreateFile(TRUE, c.bytes.data(), 0, size, 0);
    EXPECT_EQ(control::LastError(), c.stream_error);
    EXPECT_EQ(stream != 0, c.stream_error == BASS_OK);
    if (stream) {
      BASS_CHANNELINFO info;
      ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
      EXPECT_EQ(info.freq, c.rate);
      EXPECT_EQ(info.chans, c.chans);
      EXPECT_EQ(info.origres, c.origres);
      EXPECT_EQ(info.ctype, c.sample_error == BASS_ERROR_CODEC ? 0x40007u : BASS_CTYPE_STREAM_WAV_PCM);
      // Streams decode to 16-bit.
      EXPECT_EQ(BASS_ChannelGetLength(stream), uint64_t{c.frames} * c.chans * 2);
      EXPECT_TRUE(BASS_StreamFree(stream));
    }
  }
  // Every sample and stream the loop made was freed in it.
  EXPECT_EQ(control::LiveSamples(), 0u);
  EXPECT_EQ(control::LiveStreams(), 0u);
}

TEST_F(BassTest, LoadsTakeMemoryWithALength) {
  Init();
  std::string wav = MakeWav(WavFormat::Pcm16, kRate, 1, Constant(8, {1}));
  std::string mod = MakeMod(4, {0}, 1, {});
  struct Case {
    const char* name;
    std::function<DWORD()> load;
    int error;
  } cases[] = {
      {"sample from a file", [&] { return BASS_SampleLoad(FALSE, "a.wav", 0, 0, 1, 0); }, BASS_ERROR_NOTAVAIL},
      {"sample of length 0", [&] { return BASS_SampleLoad(TRUE, wav.data(), 0, 0, 1, 0); }, BASS_ERROR_ILLPARAM},
      {"sample of no memory", [&] { return BASS_SampleLoad(TRUE, nullptr, 0, 10, 1, 0); }, BASS_ERROR_ILLPARAM},
      {"sample with max 0", [&] { return BASS_SampleLoad(TRUE, wav.data(), 0, wav.size(), 0, 0); }, BASS_ERROR_ILLPARAM},
      {"stream from a file", [&] { return BASS_StreamCreateFile(FALSE, "a.wav", 0, 0, 0); }, BASS_ERROR_NOTAVAIL},
      {"stream of length 0", [&] { return BASS_StreamCreateFile(TRUE, wav.data(), 0, 0, 0); }, BASS_ERROR_ILLPARAM},
      {"music from a file", [&] { return BASS_MusicLoad(FALSE, "a.mod", 0, 0, 0, 0); }, BASS_ERROR_NOTAVAIL},
      {"music of length 0", [&] { return BASS_MusicLoad(TRUE, mod.data(), 0, 0, 0x420200, 0); }, BASS_ERROR_ILLPARAM},
  };
  // A FALSE first argument names a file, which is refused as unavailable. Memory loads need a
  // pointer and a nonzero length; samples also need max of at least 1.
  for (const Case& c : cases) {
    EXPECT_EQ(c.load(), 0u) << c.name;
    EXPECT_EQ(control::LastError(), c.error) << c.name;
  }
  // An offset into a larger block is honoured.
  std::string padded = "xyz" + wav;
  // Offset 3 skips the padding, so the WAVE image is read from padded.data() + 3.
  HSAMPLE s = BASS_SampleLoad(TRUE, padded.data(), 3, wav.size(), 1, 0);
  EXPECT_NE(s, 0u);
}

// ---- Mixing --------------------------------------------------------------------

TEST_F(BassTest, MixesASampleForItsLengthOnTheClock) {
  Init();
  HCHANNEL ch = PlaySample(ConstantSample(10000, 80));  // 10 ms
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
  auto first = Advance(5);
  // 5 ms is 40 frames; the position counts bytes, 40 frames * 2.
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(Leading(first, {10000, 10000}), 40u);
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 40u * 2);

  auto rest = Advance(10);
  // The next 10 ms hold the remaining 40 of the 80 frames, then 40 silent ones, and the channel is
  // stopped.
  ASSERT_EQ(rest.size(), 80u);
  EXPECT_EQ(Leading(rest, {10000, 10000}), 40u);
  EXPECT_EQ(Leading({rest.begin() + 40, rest.end()}, {0, 0}), 40u);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ChannelGetPosition(ch), BASS_ChannelGetLength(ch));

  // Playing an ended channel starts it again.
  EXPECT_TRUE(BASS_ChannelPlay(ch, FALSE));
  EXPECT_EQ(Leading(Advance(10), {10000, 10000}), 80u);
  // Frames are counted whether silent or not: 40 + 80 + 80 = 200.
  EXPECT_EQ(control::MixedFrames(), 200u);
}

TEST_F(BassTest, GainsFollowVolumePanAndGlobalVolume) {
  Init();
  HSAMPLE sample = ConstantSample(10000, 800);
  struct Case {
    int volume, pan;
    DWORD global;
    Frame want;
  } cases[] = {
      {100, 0, 100, {10000, 10000}}, {50, 0, 100, {5000, 5000}},    {100, -100, 100, {10000, 0}},
      {100, 100, 100, {0, 10000}},   {100, 50, 100, {5000, 10000}}, {100, -25, 100, {10000, 7500}},
      {100, 0, 50, {5000, 5000}},    {40, 100, 50, {0, 2000}},      {0, 0, 100, {0, 0}},
  };
  for (const Case& c : cases) {
    BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, c.global);
    HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
    ASSERT_TRUE(BASS_ChannelSetAttributes(ch, -1, c.volume, c.pan));
    ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE));
    auto frames = Advance(2);
    // Pan above 0 scales the left side by (100 - pan) / 100 and pan below 0 the right by (100 +
    // pan) / 100, on top of volume and global volume. Volume 40, pan 100, global 50 gives right
    // 10000 * 0.4 * 0.5 = 2000 and left 0. Two milliseconds are 16 frames.
    EXPECT_EQ(Leading(frames, c.want), 16u) << c.volume << " " << c.pan << " " << c.global;
    BASS_ChannelStop(ch);
  }
}

TEST_F(BassTest, SourcesDecodeToTheirValues) {
  Init();
  struct Case {
    const char* name;
    std::string wav;
    bool stream;
    Frame want;
  } cases[] = {
      {"pcm16 stereo", MakeWav(WavFormat::Pcm16, kRate, 2, Constant(80, {1000, -2000})), false, {1000, -2000}},
      {"pcm8 mono", MakeWav(WavFormat::Pcm8, kRate, 1, Constant(80, {16384})), false, {16384, 16384}},
      {"pcm8 stereo", MakeWav(WavFormat::Pcm8, kRate, 2, Constant(80, {-32768, 256})), false, {-32768, 256}},
      {"pcm16 stream", MakeWav(WavFormat::Pcm16, kRate, 1, Constant(80, {-7})), true, {-7, -7}},
      {"mu-law stream", MakeWav(WavFormat::MuLaw, kRate, 2, Constant(80, {1436, -1436})), true, {1436, -1436}},
      {"mu-law extremes", MakeWav(WavFormat::MuLaw, kRate, 2, Constant(80, {32767, -32768})), true, {32124, -32124}},
  };
  for (const Case& c : cases) {
    DWORD ch;
    if (c.stream) {
      ch = BASS_StreamCreateFile(TRUE, c.wav.data(), 0, c.wav.size(), 0);
      ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE)) << c.name;
    } else {
      ch = PlaySample(LoadSample(c.wav));
    }
    // The 8-bit cases use multiples of 256. Mu-law at full scale comes back as 32124, the largest
    // magnitude MuLawToLinear returns.
    EXPECT_EQ(Leading(Advance(10), c.want), 80u) << c.name;
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED) << c.name;
  }
}

TEST_F(BassTest, ResamplesToTheOutputRateWithInterpolation) {
  Init();
  // A ramp at half the output rate: every second output frame falls halfway.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 80; ++i) ramp.push_back(static_cast<int16_t>(i * 100));  // 20 ms
  HSAMPLE sample = LoadSample(MakeWav(WavFormat::Pcm16, kRate / 2, 1, ramp));
  HCHANNEL ch = PlaySample(sample);
  auto frames = Advance(19);
  ASSERT_EQ(frames.size(), 152u);
  for (size_t j = 0; j < frames.size(); ++j) {
    // At 4000 Hz, half the output rate, output frame j sits at source position j / 2 and
    // interpolates to j * 50. 19 ms are 152 frames, ending at position 75.5 of 80.
    ASSERT_EQ(frames[j].left, static_cast<int16_t>(j * 50)) << j;
  }
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
  // Output frame 160 reaches source position 80, the end, within these 2 ms.
  Advance(2);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);

  // At the output rate the same sample lasts half as long.
  ASSERT_TRUE(BASS_ChannelSetAttributes(ch, kRate, -1, -101));
  ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE));
  Advance(9);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
  Advance(1);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
}

TEST_F(BassTest, LoopingChannelsWrapAround) {
  Init();
  HCHANNEL ch = PlaySample(ConstantSample(3000, 80));
  ASSERT_TRUE(BASS_ChannelSetFlags(ch, BASS_SAMPLE_LOOP));
  // 25 ms are 200 frames, two and a half passes over the 80-frame sample, leaving the position at
  // frame 40, 80 bytes.
  EXPECT_EQ(Leading(Advance(25), {3000, 3000}), 200u);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 40u * 2);
  ASSERT_TRUE(BASS_ChannelSetFlags(ch, 0));
  // Without the loop flag the 40 frames left play out within 5 ms.
  Advance(5);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
  // Format flags are not changed by SetFlags.
  BASS_CHANNELINFO info;
  ASSERT_TRUE(BASS_ChannelSetFlags(ch, BASS_SAMPLE_LOOP | BASS_SAMPLE_8BITS));
  ASSERT_TRUE(BASS_ChannelGetInfo(ch, &info));
  EXPECT_EQ(info.flags, BASS_SAMPLE_LOOP | BASS_SAMPLE_MONO);
}

TEST_F(BassTest, ChannelsAddUpAndSaturate) {
  Init();
  HSAMPLE loud = ConstantSample(20000, 80);
  HSAMPLE negative = ConstantSample(-5000, 80);
  PlaySample(loud);
  PlaySample(negative);
  // 20000 - 5000 = 15000; two channels at 20000 add to 40000 and saturate at 32767.
  EXPECT_EQ(Leading(Advance(10), {15000, 15000}), 80u);
  HSAMPLE loud2 = ConstantSample(20000, 80);
  // loud's only channel has ended, so it can play again. Since max is 1, the second 20000 channel
  // needs its own sample.
  PlaySample(loud);
  PlaySample(loud2);
  EXPECT_EQ(Leading(Advance(10), {32767, 32767}), 80u);
  // max 2 lets one sample play on two channels; -60000 saturates at -32768.
  HSAMPLE low = ConstantSample(-30000, 80, kRate, 2);
  PlaySample(low);
  PlaySample(low);
  EXPECT_EQ(Leading(Advance(10), {-32768, -32768}), 80u);
}

// What one channel should add to the output: source frames (as a decoding
// stream gives them) resampled by linear interpolation between the two
// frames around each position, with the position stepping in 32.32 fixed
// point, and scaled in double precision.
struct Voice {
  std::vector<int16_t> pcm;  // decoded, interleaved
  uint32_t chans = 1;
  uint32_t rate = kRate;
  bool loop = false;
  int volume = 100, pan = 0;
};

std::vector<int32_t> ExpectedMix(const Voice& v, uint32_t out_frames) {
  std::vector<int32_t> acc(2 * out_frames, 0);
  const uint64_t frames = v.pcm.size() / v.chans;
  // 32.32 fixed point: at 11025 Hz the step is 11025 * 2^32 / 8000, about 1.378 source frames per
  // output frame, truncated.
  const uint64_t step = (static_cast<uint64_t>(v.rate) << 32) / kRate;
  const double gain = v.volume / 100.0;
  const double left = gain * (v.pan > 0 ? (100.0 - v.pan) / 100.0 : 1.0);
  const double right = gain * (v.pan < 0 ? (100.0 + v.pan) / 100.0 : 1.0);
  uint64_t pos = 0;
  for (uint32_t i = 0; i < out_frames; ++i, pos += step) {
    // Past the last frame a one-shot voice adds nothing more; a looping one wraps and keeps the
    // fractional part.
    if ((pos >> 32) >= frames) {
      if (!v.loop) break;
      pos %= frames << 32;
    }
    uint64_t at = pos >> 32;
    // The last frame interpolates with frame 0 when looping and with itself otherwise, so a
    // one-frame loop stays constant.
    uint64_t next = at + 1 < frames ? at + 1 : (v.loop ? 0 : at);
    double frac = static_cast<double>(pos & 0xFFFFFFFFu) / 4294967296.0;
    for (uint32_t side = 0; side < 2; ++side) {
      uint32_t c = v.chans == 2 ? side : 0;
      int a = v.pcm[at * v.chans + c], b = v.pcm[next * v.chans + c];
      // Each side's scaled value is rounded by lrint before it is added.
      acc[2 * i + side] += static_cast<int32_t>(std::lrint((a + (b - a) * frac) * (side ? right : left)));
    }
  }
  return acc;
}

// Noise with a slow swing, so that neighbouring samples differ.
std::vector<int16_t> Wobble(uint32_t samples, uint32_t seed) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < samples; ++i) {
    seed = seed * 1103515245u + 12345u;
    // (seed >> 8) % 50001 - 25000 spans -25000 to 25000, plus up to 96 * 60 = 5760 of swing, so
    // values stay within int16.
    out.push_back(static_cast<int16_t>(static_cast<int>((seed >> 8) % 50001) - 25000 + (i % 97) * 60));
  }
  return out;
}

// Every output sample of channels of each encoding, layout, rate, length and
// loop setting, alone and summed, against the interpolation worked out here.
TEST_F(BassTest, MixedSamplesFollowLinearInterpolationExactly) {
  struct Case {
    const char* name;
    WavFormat format;
    uint32_t chans, rate, frames;
    bool loop;
    int volume, pan;
    uint32_t play_rate;  // 0: the sample's own
    bool stream;         // played as a stream (the sample loader takes PCM only)
  } cases[] = {
      {"pcm16 mono at the output rate", WavFormat::Pcm16, 1, kRate, 700, false, 100, 0, 0, false},
      {"pcm16 stereo, a rate that does not divide", WavFormat::Pcm16, 2, 11025, 900, true, 73, -40, 0, false},
      {"pcm16 mono below the output rate", WavFormat::Pcm16, 1, 3000, 301, true, 55, 35, 0, false},
      {"pcm8 mono, several frames per output frame", WavFormat::Pcm8, 1, 22050, 5000, true, 90, 10, 0, false},
      {"pcm8 stereo ending inside the block", WavFormat::Pcm8, 2, 9000, 1234, false, 100, -100, 0, false},
      {"mu-law stereo, slower", WavFormat::MuLaw, 2, 5000, 2000, true, 64, 100, 0, true},
      {"mu-law mono played at the highest rate", WavFormat::MuLaw, 1, 8000, 60000, false, 100, 0, 100000, true},
      {"pcm16 stereo played at the highest rate", WavFormat::Pcm16, 2, 8000, 30000, true, 80, 20, 100000, true},
      {"three looping frames", WavFormat::Pcm16, 1, 7000, 3, true, 100, 0, 0, false},
      {"one looping frame", WavFormat::Pcm16, 2, 8000, 1, true, 100, 0, 0, false},
      {"two frames once", WavFormat::Pcm16, 1, 4000, 2, false, 100, 0, 0, false},
  };
  constexpr uint32_t kMs = 700;
  // 700 ms at 8 frames per millisecond: 5600 output frames per case.
  constexpr uint32_t kOut = kMs * kRate / 1000;
  std::vector<int32_t> sum(2 * kOut, 0);
  std::vector<HCHANNEL> all;
  // A list keeps each string's bytes in place as more are added, which streams need because they
  // play from the caller's memory.
  std::list<std::string> wavs;
  uint32_t seed = 7;
  Init();
  for (const Case& c : cases) {
    std::string wav = MakeWav(c.format, c.rate, c.chans, Wobble(c.frames * c.chans, seed++));
    Voice v;
    v.chans = c.chans;
    v.rate = c.play_rate ? c.play_rate : c.rate;
    v.loop = c.loop;
    v.volume = c.volume;
    v.pan = c.pan;
    // The reference frames come from a decoding stream. So 8-bit and mu-law decoding are the
    // library's own, and only resampling, looping, gain and pan are checked against ExpectedMix.
    HSTREAM decoder = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
    ASSERT_NE(decoder, 0u) << c.name;
    v.pcm.resize(static_cast<size_t>(c.frames) * c.chans);
    ASSERT_EQ(BASS_ChannelGetData(decoder, v.pcm.data(), static_cast<DWORD>(v.pcm.size() * 2)), v.pcm.size() * 2);
    BASS_StreamFree(decoder);

    DWORD flags = c.loop ? BASS_SAMPLE_LOOP : 0;
    wavs.push_back(wav);  // a stream plays from this memory
    HCHANNEL ch = c.stream ? BASS_StreamCreateFile(TRUE, wavs.back().data(), 0, wav.size(), flags)
                           : BASS_SampleGetChannel(LoadSample(wav, 1, flags), FALSE);
    ASSERT_NE(ch, 0u) << c.name;
    // play_rate 0 keeps the native rate; 100000 is the highest rate SetAttributes accepts.
    ASSERT_TRUE(BASS_ChannelSetAttributes(ch, static_cast<int>(c.play_rate), c.volume, c.pan)) << c.name;
    ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE)) << c.name;
    // Output mixed before the clock moves is taken and dropped, so got holds only this case's 700
    // ms.
    std::vector<int16_t> got = control::TakeOutput();
    standin::win32::AdvanceClock(kMs);
    got = control::TakeOutput();
    ASSERT_EQ(got.size(), 2u * kOut) << c.name;
    std::vector<int32_t> want = ExpectedMix(v, kOut);
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << c.name << ", output frame " << i / 2 << (i % 2 ? " right" : " left");
      sum[i] += want[i];
    }
    // Pausing keeps a looping channel out of later cases. A one-shot channel has ended by then, so
    // its pause may fail.
    ASSERT_TRUE(BASS_ChannelPause(ch) || !c.loop);
    all.push_back(ch);
  }
  // All at once from the start: the channels add up and saturate.
  for (HCHANNEL ch : all) ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE));
  std::vector<Frame> together = Advance(kMs);
  ASSERT_EQ(together.size(), kOut);
  for (size_t i = 0; i < kOut; ++i) {
    Frame want{static_cast<int16_t>(std::clamp(sum[2 * i], -32768, 32767)),
               static_cast<int16_t>(std::clamp(sum[2 * i + 1], -32768, 32767))};
    ASSERT_EQ(together[i], want) << "output frame " << i;
  }
}

TEST_F(BassTest, PauseStopAndResumeAChannel) {
  Init();
  HCHANNEL ch = PlaySample(ConstantSample(1000, 800));
  Advance(10);
  ASSERT_TRUE(BASS_ChannelPause(ch));
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PAUSED);
  EXPECT_FALSE(BASS_ChannelPause(ch));
  EXPECT_EQ(control::LastError(), BASS_ERROR_ALREADY);
  // Paused, the channel adds only silence and its position stays at 80 frames, 160 bytes.
  EXPECT_EQ(Leading(Advance(10), {0, 0}), 80u);
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 80u * 2);

  ASSERT_TRUE(BASS_ChannelPlay(ch, FALSE));  // resumes where it paused
  Advance(10);
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 160u * 2);
  ASSERT_TRUE(BASS_ChannelStop(ch));
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
  EXPECT_FALSE(BASS_ChannelPause(ch));
  EXPECT_EQ(control::LastError(), BASS_ERROR_NOPLAY);
  ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE));  // restart
  Advance(5);
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 40u * 2);
}

TEST_F(BassTest, PausingAndStoppingTheOutput) {
  Init();
  HCHANNEL ch = PlaySample(ConstantSample(1000, 800));
  Advance(10);
  ASSERT_TRUE(BASS_Pause());
  uint64_t mixed = control::MixedFrames();
  // Nothing is mixed while the output is paused, and MixedFrames does not move. Playing a channel
  // is refused with BASS_ERROR_START until BASS_Start.
  EXPECT_TRUE(Advance(50).empty());
  EXPECT_EQ(control::MixedFrames(), mixed);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PAUSED);
  EXPECT_FALSE(BASS_ChannelPlay(ch, TRUE));
  EXPECT_EQ(control::LastError(), BASS_ERROR_START);

  ASSERT_TRUE(BASS_Start());  // carries on where it was
  EXPECT_EQ(Leading(Advance(10), {1000, 1000}), 80u);
  // 80 frames before the pause plus 80 after make 160 frames, 320 bytes.
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 160u * 2);

  ASSERT_TRUE(BASS_Stop());  // stops every channel
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
  // With the output stopped a channel cannot be played. After BASS_Start it stays stopped until
  // played again.
  EXPECT_FALSE(BASS_ChannelPlay(ch, FALSE));
  ASSERT_TRUE(BASS_Start());
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
  EXPECT_TRUE(BASS_ChannelPlay(ch, FALSE));
  EXPECT_EQ(Leading(Advance(10), {1000, 1000}), 80u);
}

TEST_F(BassTest, SampleChannelsAreLimitedToMax) {
  Init();
  struct Case {
    DWORD flags;
    bool replaces;
    int victim;  // index of the busy channel replaced
  } cases[] = {
      {0, false, -1},
      {BASS_SAMPLE_OVER_VOL, true, 1},  // the quieter one
      {BASS_SAMPLE_OVER_POS, true, 0},  // the one that played longer
  };
  for (const Case& c : cases) {
    // Each case uses a 1-second sample with max 2. The first channel has played 10 ms longer and
    // is set louder (80) than the second (30); pan -101 leaves pan as it is.
    HSAMPLE sample = ConstantSample(100, 8000, kRate, 2, c.flags);
    HCHANNEL first = PlaySample(sample);
    Advance(10);
    HCHANNEL second = PlaySample(sample);
    BASS_ChannelSetAttributes(first, -1, 80, -101);
    BASS_ChannelSetAttributes(second, -1, 30, -101);
    EXPECT_NE(first, second);
    EXPECT_EQ(BASS_SampleGetChannel(sample, TRUE), 0u);  // only a free one
    EXPECT_EQ(control::LastError(), BASS_ERROR_NOCHAN);
    // With both channels busy, a new one is given only when an override flag picks one to replace,
    // and it starts at full volume.
    HCHANNEL third = BASS_SampleGetChannel(sample, FALSE);
    EXPECT_EQ(third != 0, c.replaces) << c.flags;
    if (c.replaces) {
      HCHANNEL victim = c.victim == 0 ? first : second;
      HCHANNEL survivor = c.victim == 0 ? second : first;
      EXPECT_FALSE(control::GetChannelState(victim)) << c.flags;
      EXPECT_TRUE(control::GetChannelState(survivor)) << c.flags;
      EXPECT_EQ(Volume(third), 100u);
    }
    // Replacing reuses a place, so the count stays at max; freeing the sample removes its
    // channels.
    EXPECT_EQ(control::LiveSampleChannels(), 2u);
    EXPECT_TRUE(BASS_SampleFree(sample));
    EXPECT_EQ(control::LiveSampleChannels(), 0u);
    EXPECT_FALSE(control::GetChannelState(first));
  }
  // A stopped channel frees its place.
  HSAMPLE sample = ConstantSample(100, 8000, kRate, 1);
  HCHANNEL one = PlaySample(sample);
  EXPECT_EQ(BASS_SampleGetChannel(sample, FALSE), 0u);
  BASS_ChannelStop(one);
  // With max 1, a stopped channel no longer counts as busy, so even a request for a free one
  // succeeds.
  EXPECT_NE(BASS_SampleGetChannel(sample, TRUE), 0u);
}

// The way the engine turns a sound the sample loader refuses into an effect:
// decode it through a stream into a created sample.
TEST_F(BassTest, DecodingStreamFillsACreatedSample) {
  Init();
  std::string wav = MakeWav(WavFormat::MuLaw, kRate, 2, Constant(80, {1436, -1436}));
  // The sample loader refuses mu-law, which is why the data go through a decoding stream.
  EXPECT_EQ(BASS_SampleLoad(TRUE, wav.data(), 0, wav.size(), 4, BASS_SAMPLE_OVER_VOL), 0u);
  HSTREAM stream = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
  ASSERT_NE(stream, 0u);
  BASS_CHANNELINFO info;
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  EXPECT_EQ(info.chans, 2u);
  EXPECT_EQ(info.freq, kRate);
  EXPECT_EQ(info.flags & (BASS_SAMPLE_8BITS | BASS_STREAM_DECODE), BASS_STREAM_DECODE);
  QWORD length = BASS_ChannelGetLength(stream);
  // 80 stereo frames decoded to 16-bit: 80 * 2 * 2 = 320 bytes.
  EXPECT_EQ(length, 80u * 2 * 2);
  EXPECT_FALSE(BASS_ChannelPlay(stream, TRUE));
  EXPECT_EQ(control::LastError(), BASS_ERROR_DECODE);
  // A decoding stream cannot be played, yet it counts as playing until its data run out.
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);

  void* buffer = BASS_SampleCreate(static_cast<DWORD>(length), info.freq, info.chans, 4,
                                   info.flags | BASS_SAMPLE_OVER_VOL);
  ASSERT_NE(buffer, nullptr);
  // One stereo 16-bit frame is 4 bytes, so a request of 6 is cut to 4.
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, 6), 4u);  // whole frames only
  EXPECT_EQ(BASS_ChannelGetData(stream, static_cast<char*>(buffer) + 4, static_cast<DWORD>(length)),
            length - 4);
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, 4), 0xFFFFFFFFu);
  EXPECT_EQ(control::LastError(), BASS_ERROR_ENDED);
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  // The filled buffer becomes the sample here, with the max and flags given to BASS_SampleCreate.
  HSAMPLE sample = BASS_SampleCreateDone();
  ASSERT_NE(sample, 0u);
  EXPECT_TRUE(BASS_StreamFree(stream));
  EXPECT_EQ(BASS_SampleCreateDone(), 0u);  // nothing pending any more

  BASS_SAMPLE sinfo;
  ASSERT_TRUE(BASS_SampleGetInfo(sample, &sinfo));
  EXPECT_EQ(sinfo.length, length);
  EXPECT_EQ(sinfo.chans, 2u);
  EXPECT_EQ(sinfo.max, 4u);
  HCHANNEL ch = PlaySample(sample);
  EXPECT_EQ(Leading(Advance(10), {1436, -1436}), 80u);
  EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);

  // Rewinding a decoding channel makes its data available again; a playing
  // channel gives none.
  HSTREAM again = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE | BASS_SAMPLE_8BITS);
  std::vector<uint8_t> bytes(200);
  // With BASS_SAMPLE_8BITS the decoder gives 8-bit output: 80 stereo frames are 160 bytes, and
  // 1436 appears as (1436 >> 8) + 128 = 133.
  EXPECT_EQ(BASS_ChannelGetData(again, bytes.data(), 200), 160u);
  EXPECT_EQ(bytes[0], (1436 >> 8) + 128);
  ASSERT_TRUE(BASS_ChannelSetPosition(again, 0));
  EXPECT_EQ(BASS_ChannelGetData(again, bytes.data(), 2), 2u);
  EXPECT_EQ(BASS_ChannelGetData(ch, bytes.data(), 2), 0xFFFFFFFFu);
  EXPECT_EQ(control::LastError(), BASS_ERROR_NOTAVAIL);
}

TEST_F(BassTest, StreamsPlayFromTheCallersMemory) {
  Init();
  std::string wav = MakeWav(WavFormat::Pcm16, kRate, 1, Constant(800, {1000}));
  HSTREAM stream = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0);
  ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
  EXPECT_EQ(Leading(Advance(5), {1000, 1000}), 40u);
  // Nothing was copied: what the memory holds now is what plays.
  for (size_t at = 44; at + 1 < wav.size(); at += 2) {
    wav[at] = static_cast<char>(0xD0);  // -3632 = 0xF1D0
    wav[at + 1] = static_cast<char>(0xF1);
  }
  EXPECT_EQ(Leading(Advance(5), {-3632, -3632}), 40u);
  EXPECT_EQ(control::LiveStreams(), 1u);
  EXPECT_TRUE(BASS_StreamFree(stream));
  EXPECT_EQ(control::LiveStreams(), 0u);
  EXPECT_FALSE(BASS_StreamFree(stream));
  EXPECT_EQ(control::LastError(), BASS_ERROR_HANDLE);
}

// ---- Attributes and slides -----------------------------------------------------

TEST_F(BassTest, SetAttributesKeepsMarkedValuesAndClamps) {
  Init();
  HCHANNEL ch = PlaySample(ConstantSample(1000, 8000, 22050));
  struct Case {
    int freq, volume, pan;
    uint32_t want_freq, want_volume;
    int want_pan;
  } cases[] = {
      {30000, 40, -20, 30000, 40, -20},
      {-1, 60, -101, 30000, 60, -20},       // -1 and -101 keep
      {-1, -1, 70, 30000, 60, 70},
      {0, -1, -101, 22050, 60, 70},         // 0: the native rate
      {50, 150, -300, 100, 100, -100},      // clamped
      {500000, -7, 300, 100000, 0, 100},
  };
  // Frequency is clamped to 100..100000, volume to 0..100 and pan to -100..100.
  for (const Case& c : cases) {
    ASSERT_TRUE(BASS_ChannelSetAttributes(ch, c.freq, c.volume, c.pan));
    DWORD freq, volume;
    int pan;
    ASSERT_TRUE(BASS_ChannelGetAttributes(ch, &freq, &volume, &pan));
    EXPECT_EQ(freq, c.want_freq) << c.freq;
    EXPECT_EQ(volume, c.want_volume) << c.volume;
    EXPECT_EQ(pan, c.want_pan) << c.pan;
  }
  auto state = control::GetChannelState(ch);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->kind, control::Kind::SampleChannel);
  // The frequency stays at the last value set, 100000, while the native rate is still the file's
  // 22050.
  EXPECT_EQ(state->freq, 100000u);
  EXPECT_EQ(state->native_freq, 22050u);
}

TEST_F(BassTest, SlidesMoveAttributesOnTheClock) {
  Init();
  HSAMPLE sample = ConstantSample(10000, 8000, kRate, 1, BASS_SAMPLE_LOOP);
  HCHANNEL ch = PlaySample(sample);
  ASSERT_TRUE(BASS_ChannelSlideAttributes(ch, -1, 0, -101, 100));
  EXPECT_EQ(BASS_ChannelIsSliding(ch), static_cast<DWORD>(BASS_SLIDE_VOL));
  auto half = Advance(50);
  // Volume slides from 100 to 0 over 100 ms, so halfway it reads 50 and the last mixed frame is
  // close to 5000. A margin of 20 allows for how finely the slide is applied within the mix.
  EXPECT_EQ(Volume(ch), 50u);
  EXPECT_EQ(half.front().left, 10000);
  EXPECT_GT(half.front().left, half.back().left);
  EXPECT_NEAR(half.back().left, 5000, 20);
  auto rest = Advance(60);
  // After 110 ms in all the slide is over and its flag is cleared.
  EXPECT_EQ(BASS_ChannelIsSliding(ch), 0u);
  EXPECT_EQ(Volume(ch), 0u);
  EXPECT_EQ(rest.back(), (Frame{0, 0}));

  // Several at once; the pan left as it was.
  ASSERT_TRUE(BASS_ChannelSlideAttributes(ch, 16000, 100, -101, 10));
  EXPECT_EQ(BASS_ChannelIsSliding(ch), static_cast<DWORD>(BASS_SLIDE_FREQ | BASS_SLIDE_VOL));
  Advance(10);
  auto state = control::GetChannelState(ch);
  // After 10 ms both slides have reached their targets together and no slide flag remains.
  EXPECT_EQ(state->freq, 16000u);
  EXPECT_EQ(state->volume, 100u);
  EXPECT_EQ(state->pan, 0);
  EXPECT_EQ(state->sliding, 0u);

  // Setting an attribute ends its slide; a slide of no time is a set.
  ASSERT_TRUE(BASS_ChannelSlideAttributes(ch, -1, 0, 100, 1000));
  ASSERT_TRUE(BASS_ChannelSetAttributes(ch, -1, 70, -101));
  EXPECT_EQ(BASS_ChannelIsSliding(ch), static_cast<DWORD>(BASS_SLIDE_PAN));
  EXPECT_EQ(Volume(ch), 70u);
  ASSERT_TRUE(BASS_ChannelSlideAttributes(ch, -1, 20, -101, 0));
  EXPECT_EQ(Volume(ch), 20u);
}

// ---- Positions -----------------------------------------------------------------

TEST_F(BassTest, PositionsInBytesAndSeconds) {
  Init();
  struct Case {
    WavFormat format;
    DWORD chans, stream_flags, block;
  } cases[] = {
      {WavFormat::Pcm16, 2, 0, 4},
      {WavFormat::Pcm16, 1, 0, 2},
      {WavFormat::Pcm8, 1, BASS_SAMPLE_8BITS, 1},
      {WavFormat::MuLaw, 2, 0, 4},
  };
  for (const Case& c : cases) {
    std::string wav = MakeWav(c.format, kRate, c.chans, Constant(800, std::vector<int16_t>(c.chans, 5000)));
    HSTREAM s = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), c.stream_flags);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(s), 800u * c.block);
    // 800 frames at 8000 Hz are 0.1 s. Byte counts scale with the output block: 4 for 16-bit
    // stereo, including mu-law decoded to 16-bit, 2 for 16-bit mono and 1 for 8-bit mono.
    EXPECT_FLOAT_EQ(BASS_ChannelBytes2Seconds(s, 800u * c.block), 0.1f);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, 0.05f), 400u * c.block);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, -1.0f), ~0ull);
    // 801 frames is past the 800-frame length, so it is refused.
    EXPECT_FALSE(BASS_ChannelSetPosition(s, 801u * c.block));
    EXPECT_EQ(control::LastError(), BASS_ERROR_POSITION);
    ASSERT_TRUE(BASS_ChannelSetPosition(s, 400u * c.block + c.block - 1));  // rounds down
    EXPECT_EQ(BASS_ChannelGetPosition(s), 400u * c.block);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    auto frames = Advance(100);  // the second half plays, then silence
    EXPECT_NE(frames.front(), (Frame{0, 0}));
    // 100 ms give 800 output frames: the 400 frames from the middle on, then 400 silent ones.
    EXPECT_EQ(Leading(frames, frames.front()), 400u);
    EXPECT_EQ(Leading({frames.begin() + 400, frames.end()}, {0, 0}), 400u);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    BASS_StreamFree(s);
  }
}

// ---- Music ---------------------------------------------------------------------

// At 8000 Hz, speed 6 and 125 BPM a row lasts 960 frames (120 ms).
constexpr uint32_t kRowMs = 120;

std::pair<DWORD, DWORD> OrderRow(HMUSIC music) {
  DWORD pos = BASS_MusicGetOrderPosition(music);
  // The order is in the low word of the position, the row in the high word.
  return {LOWORD(pos), HIWORD(pos)};
}

TEST_F(BassTest, MusicLoadsModulesAndRefusesBadOnes) {
  Init();
  std::string good = MakeMod(4, {0, 1, 0}, 2, {});
  std::string bad_order = good;
  // Byte 953 is the second entry of the order list; any entry of 128 or more is refused.
  bad_order[953] = static_cast<char>(200);
  std::string no_orders = good;
  // Byte 950 is the song length; 0 orders counts as damage, not as a foreign file.
  no_orders[950] = 0;
  struct Case {
    const char* name;
    std::string bytes;
    int error;
    DWORD orders;
  } cases[] = {
      {"four channels", good, BASS_OK, 3},
      {"eight channels", MakeMod(8, {0}, 1, {}, "8CHN"), BASS_OK, 1},
      {"twelve channels", MakeMod(12, {0, 0}, 1, {}, "12CH"), BASS_OK, 2},
      {"unknown signature", MakeMod(4, {0}, 1, {}, "ABCD"), BASS_ERROR_FILEFORM, 0},
      {"too short", good.substr(0, 1000), BASS_ERROR_FILEFORM, 0},
      {"patterns cut off", good.substr(0, good.size() - 1), BASS_ERROR_FORMAT, 0},
      {"order beyond the patterns", bad_order, BASS_ERROR_FORMAT, 0},
      {"no orders", no_orders, BASS_ERROR_FORMAT, 0},
  };
  // A 1000-byte file is shorter than the 1084-byte header and, like an unknown signature, is not a
  // module. One byte missing from the patterns is damage.
  for (const Case& c : cases) {
    HMUSIC music = BASS_MusicLoad(TRUE, c.bytes.data(), 0, c.bytes.size(), 0x420200, 0);
    EXPECT_EQ(control::LastError(), c.error) << c.name;
    if (!music) continue;
    EXPECT_EQ(BASS_MusicGetOrders(music), c.orders) << c.name;
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(music, &info));
    EXPECT_EQ(info.ctype, BASS_CTYPE_MUSIC_MOD);
    EXPECT_EQ(info.freq, kRate);  // the output rate when none is given
    // The flags are reported back as given.
    EXPECT_EQ(info.flags, 0x420200u);
    EXPECT_TRUE(BASS_MusicFree(music));
  }
  EXPECT_EQ(control::LiveMusic(), 0u);
}

TEST_F(BassTest, MusicKeepsOrderAndRowWhilePlayingSilently) {
  Init();
  std::string mod = MakeMod(4, {0, 1, 0}, 2, {});
  HMUSIC music = BASS_MusicLoad(TRUE, mod.data(), 0, mod.size(), 0x420200, 0);
  ASSERT_NE(music, 0u);
  // 3 orders of 64 rows, each row 960 frames of 4 bytes of stereo 16-bit output.
  EXPECT_EQ(BASS_ChannelGetLength(music), 3u * 64 * 960 * 4);
  EXPECT_EQ(OrderRow(music), std::make_pair(0u, 0u));
  ASSERT_TRUE(BASS_ChannelPlay(music, FALSE));
  auto frames = Advance(kRowMs * 5 + 10);
  EXPECT_EQ(Leading(frames, {0, 0}), frames.size());
  EXPECT_EQ(OrderRow(music), std::make_pair(0u, 5u));
  Advance(kRowMs * 59);
  EXPECT_EQ(OrderRow(music), std::make_pair(1u, 0u));
  // 64 rows in, plus the 10 ms, 80 frames, left over from the first advance.
  EXPECT_EQ(BASS_ChannelGetPosition(music), 64u * 960 * 4 + 80 * 4);

  // Not looping: it stops at the end of the song.
  Advance(kRowMs * 128);
  // The song is 192 rows long, and 128 more rows from row 64 plus 10 ms pass its end.
  EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ChannelGetPosition(music), BASS_ChannelGetLength(music));
  ASSERT_TRUE(BASS_ChannelPlay(music, TRUE));
  EXPECT_EQ(OrderRow(music), std::make_pair(0u, 0u));

  // Looping: it goes on from the start.
  ASSERT_TRUE(BASS_ChannelSetFlags(music, BASS_SAMPLE_LOOP));
  Advance(kRowMs * (3 * 64 + 2));
  EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
  // After playing from order 0 row 0, 3 * 64 rows bring it back to order 0, and 2 more rows give
  // row 2.
  EXPECT_EQ(OrderRow(music), std::make_pair(0u, 2u));
}

TEST_F(BassTest, MusicFollowsSpeedTempoBreakAndJumpCommands) {
  Init();
  std::string mod = MakeMod(4, {0, 1, 0, 1}, 2,
                            {
                                {0, 0, 1, 0x0F, 3},     // speed 3: 60 ms rows
                                {0, 2, 3, 0x0D, 0x15},  // break to row 15 of the next order
                                {1, 15, 0, 0x0F, 250},  // 250 BPM: 30 ms rows
                                {1, 18, 2, 0x0B, 3},    // jump to order 3
                            });
  HMUSIC music = BASS_MusicLoad(TRUE, mod.data(), 0, mod.size(), 0, 0);
  ASSERT_NE(music, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(music, FALSE));
  Advance(60 * 3);
  // At speed 3, rows 0-2 of order 0 last 480 frames each, so 180 ms ends them. The break in row 2
  // leads to row 15 of order 1, whose tempo command has already applied.
  EXPECT_EQ(OrderRow(music), std::make_pair(1u, 15u));
  EXPECT_EQ(BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_SPEED), 3u);
  EXPECT_EQ(BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_BPM), 250u);
  Advance(30 * 4);
  // At 250 BPM and speed 3 a row is 240 frames, 30 ms. Rows 15 to 18 play, then the jump in row 18
  // leads to order 3, row 0.
  EXPECT_EQ(OrderRow(music), std::make_pair(3u, 0u));
  // The length follows the same path: rows 0-2, rows 15-18 of order 1, then
  // order 3, whose pattern jumps to order 3 again at row 18: the length ends
  // at the first row played twice.
  EXPECT_EQ(BASS_ChannelGetLength(music), (3u * 480 + 4 * 240 + 19 * 240) * 4);

  // Setting the tempo changes the row length.
  EXPECT_EQ(BASS_MusicSetAttribute(music, BASS_MUSIC_ATTRIB_BPM, 125), 250u);
  // The previous tempo, 250, was returned. At 125 BPM the row lasts 480 frames, 60 ms, so this
  // moves on to row 1.
  Advance(60);
  EXPECT_EQ(OrderRow(music), std::make_pair(3u, 1u));
}

TEST_F(BassTest, MusicPositionsByOrderAndRow) {
  Init();
  std::string mod = MakeMod(4, {0, 1, 0}, 2, {});
  HMUSIC music = BASS_MusicLoad(TRUE, mod.data(), 0, mod.size(), 0x420200, 0);
  ASSERT_TRUE(BASS_ChannelSetPosition(music, BASS_MUSIC_POSITION(1, 10)));
  EXPECT_EQ(OrderRow(music), std::make_pair(1u, 10u));
  // Order 1 row 10 starts 64 + 10 rows in, each 960 frames of 4 bytes.
  EXPECT_EQ(BASS_ChannelGetPosition(music), (64u + 10) * 960 * 4);
  auto state = control::GetChannelState(music);
  EXPECT_EQ(state->order, 1u);
  EXPECT_EQ(state->row, 10u);
  ASSERT_TRUE(BASS_ChannelPlay(music, FALSE));  // plays on from there
  Advance(kRowMs);
  EXPECT_EQ(OrderRow(music), std::make_pair(1u, 11u));

  // Order 3 is past the 3-order song, and row 64 is past a pattern's 64 rows.
  for (QWORD bad : {BASS_MUSIC_POSITION(3, 0), BASS_MUSIC_POSITION(0, 64)}) {
    EXPECT_FALSE(BASS_ChannelSetPosition(music, bad));
    EXPECT_EQ(control::LastError(), BASS_ERROR_POSITION);
  }
  // Byte positions find their row.
  ASSERT_TRUE(BASS_ChannelSetPosition(music, (7u * 960 + 100) * 4));
  EXPECT_EQ(OrderRow(music), std::make_pair(0u, 7u));
  // The byte position is kept as given, 100 frames into row 7, not rounded to the row start.
  EXPECT_EQ(BASS_ChannelGetPosition(music), (7u * 960 + 100) * 4);
  EXPECT_FALSE(BASS_ChannelSetPosition(music, BASS_ChannelGetLength(music) + 4));

  // A decoding module gives silence and moves on by what was taken.
  HMUSIC decoding = BASS_MusicLoad(TRUE, mod.data(), 0, mod.size(), BASS_MUSIC_DECODE, 0);
  std::vector<int16_t> pcm(960 * 2 * 2, 1);
  // 1920 frames are two rows, all zeros, leaving the module at row 2.
  EXPECT_EQ(BASS_ChannelGetData(decoding, pcm.data(), 960 * 2 * 4), 960u * 2 * 4);
  EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), 960 * 2 * 2);
  EXPECT_EQ(OrderRow(decoding), std::make_pair(0u, 2u));
  ASSERT_TRUE(BASS_ChannelSetPosition(decoding, BASS_MUSIC_POSITION(2, 63)));
  // From the last row of the last order only one row, 960 frames of 4 bytes, remains before the
  // end.
  EXPECT_EQ(BASS_ChannelGetData(decoding, pcm.data(), 960 * 2 * 4), 960u * 4);  // to the end
  EXPECT_EQ(BASS_ChannelIsActive(decoding), BASS_ACTIVE_STOPPED);
}

TEST_F(BassTest, MusicAttributes) {
  Init();
  std::string mod = MakeMod(4, {0}, 1, {});
  HMUSIC music = BASS_MusicLoad(TRUE, mod.data(), 0, mod.size(), 0x420200, 0);
  struct Case {
    DWORD attrib, value;
    DWORD previous;  // 0xFFFFFFFF: refused
    int error;
  } cases[] = {
      {BASS_MUSIC_ATTRIB_AMPLIFY, 80, 50, BASS_OK},
      {BASS_MUSIC_ATTRIB_AMPLIFY, 20, 80, BASS_OK},
      {BASS_MUSIC_ATTRIB_AMPLIFY, 101, 0xFFFFFFFF, BASS_ERROR_ILLPARAM},
      {BASS_MUSIC_ATTRIB_VOL_CHAN + 3, 10, 100, BASS_OK},
      {BASS_MUSIC_ATTRIB_VOL_CHAN + 4, 10, 0xFFFFFFFF, BASS_ERROR_ILLTYPE},  // four channels
      {BASS_MUSIC_ATTRIB_VOL_INST + 30, 0, 100, BASS_OK},
      {BASS_MUSIC_ATTRIB_VOL_INST + 31, 0, 0xFFFFFFFF, BASS_ERROR_ILLTYPE},  // 31 instruments
      {BASS_MUSIC_ATTRIB_SPEED, 0, 0xFFFFFFFF, BASS_ERROR_ILLPARAM},
      {0x50, 1, 0xFFFFFFFF, BASS_ERROR_ILLTYPE},
  };
  for (const Case& c : cases) {
    // Each set returns the previous value. Amplify starts at 50 and goes up to 100. Channel
    // volumes exist for channels 0-3 of this 4-channel module and instrument volumes for 0-30.
    // Speed 0 is refused.
    EXPECT_EQ(BASS_MusicSetAttribute(music, c.attrib, c.value), c.previous) << c.attrib;
    EXPECT_EQ(control::LastError(), c.error) << c.attrib;
  }
  EXPECT_EQ(BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_AMPLIFY), 20u);
  EXPECT_EQ(BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_VOL_CHAN + 3), 10u);
  EXPECT_EQ(BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_VOL_INST + 30), 0u);
}

// ---- Handles, output and the library file ------------------------------------

TEST_F(BassTest, ForeignAndStaleHandlesFail) {
  Init();
  std::string wav = MakeWav(WavFormat::Pcm16, kRate, 1, Constant(8, {1}));
  HSTREAM freed = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0);
  BASS_StreamFree(freed);
  HSTREAM stream = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0);
  HSAMPLE sample = LoadSample(wav);
  struct Case {
    const char* name;
    std::function<bool()> failed;
  } cases[] = {
      {"play placeholder 1", [] { return !BASS_ChannelPlay(1, FALSE); }},
      {"play freed", [&] { return !BASS_ChannelPlay(freed, FALSE); }},
      {"play a sample", [&] { return !BASS_ChannelPlay(sample, FALSE); }},
      {"sliding freed", [&] { return BASS_ChannelIsSliding(freed) == 0; }},
      {"length freed", [&] { return BASS_ChannelGetLength(freed) == ~0ull; }},
      {"seconds freed", [&] { return BASS_ChannelBytes2Seconds(freed, 0) < 0; }},
      {"orders of a stream", [&] { return BASS_MusicGetOrders(stream) == 0xFFFFFFFFu; }},
      {"channel of a stream", [&] { return BASS_SampleGetChannel(stream, FALSE) == 0; }},
      {"free a sample as stream", [&] { return !BASS_StreamFree(sample); }},
      {"free a stream as sample", [&] { return !BASS_SampleFree(stream); }},
      {"free a stream as music", [&] { return !BASS_MusicFree(stream); }},
  };
  // Handle 1 was never handed out and freed handles stay invalid. Each free and music call accepts
  // only a handle of its own kind.
  for (const Case& c : cases) {
    EXPECT_TRUE(c.failed()) << c.name;
    EXPECT_EQ(control::LastError(), BASS_ERROR_HANDLE) << c.name;
  }
  // A handle that is not a live channel reads as stopped.
  EXPECT_EQ(BASS_ChannelIsActive(freed), BASS_ACTIVE_STOPPED);
  EXPECT_TRUE(BASS_Free());
  // BASS_Free releases every remaining sample and stream.
  EXPECT_EQ(control::LiveSamples() + control::LiveStreams(), 0u);
}

TEST_F(BassTest, OutputGoesToAPlayableWaveFile) {
  hall::testing::TempDir dir;
  std::string path = dir.File("out.wav");
  control::SetOutputFile(path);
  Init();
  PlaySample(ConstantSample(1234, 80));
  standin::win32::AdvanceClock(20);
  control::RenderNow();  // the file has the sound before anything is asked
  std::string file = dir.Read("out.wav");
  auto frames = Frames(control::TakeOutput());
  ASSERT_EQ(frames.size(), 160u);
  // 20 ms are 160 frames: 80 frames of the sample, then silence.
  EXPECT_EQ(Leading(frames, {1234, 1234}), 80u);

  ASSERT_EQ(file.size(), 44u + 160 * 4);
  auto le32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
  };
  auto le16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, &file[at], 2);
    return v;
  };
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  // The RIFF size counts everything after its own 8-byte header.
  EXPECT_EQ(le32(4), file.size() - 8);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le16(20), 1);  // PCM
  EXPECT_EQ(le16(22), 2);
  EXPECT_EQ(le32(24), kRate);
  EXPECT_EQ(le16(34), 16);
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(le32(40), 160u * 4);
  // The file's data are the same frames TakeOutput returned, left and right interleaved.
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(static_cast<int16_t>(le16(44 + 4 * i)), frames[i].left) << i;
    ASSERT_EQ(static_cast<int16_t>(le16(46 + 4 * i)), frames[i].right) << i;
  }
  // With no output file set, further mixing leaves the written file as it was.
  control::SetOutputFile("");
  Advance(20);
  EXPECT_EQ(dir.Read("out.wav").size(), 44u + 160 * 4);
}

TEST_F(BassTest, CaptureKeepsAtMostItsLimit) {
  Init();
  standin::win32::AdvanceClock((control::kCaptureSeconds + 1) * 1000);
  // All of the clock's time is mixed, but only kCaptureSeconds of it is kept; the extra second,
  // 8000 frames, counts as dropped.
  EXPECT_EQ(control::MixedFrames(), (control::kCaptureSeconds + 1) * kRate);
  EXPECT_EQ(control::TakeOutput().size(), control::kCaptureSeconds * kRate * 2);
  EXPECT_EQ(control::DroppedFrames(), kRate);
  EXPECT_EQ(Advance(1).size(), 8u);  // room again once taken
}

TEST_F(BassTest, MixingGoesOnAcrossTheClockWrap) {
  // The millisecond clock wraps to 0 five milliseconds after this start, inside the 10 ms advanced
  // below.
  standin::win32::SetManualTime(0xFFFFFFFFu - 4);
  Init();
  HCHANNEL ch = PlaySample(ConstantSample(500, 800));
  EXPECT_EQ(Leading(Advance(10), {500, 500}), 80u);
  EXPECT_EQ(BASS_ChannelGetPosition(ch), 80u * 2);
}

TEST_F(BassTest, LoadedByNameItIsTheSameLibrary) {
  const char* names[] = {
      "BASS_GetVersion", "BASS_GetDeviceDescription", "BASS_Init", "BASS_Free", "BASS_Start",
      "BASS_Pause", "BASS_Stop", "BASS_SetConfig", "BASS_SampleLoad", "BASS_SampleCreate",
      "BASS_SampleCreateDone", "BASS_SampleGetInfo", "BASS_SampleGetChannel", "BASS_SampleFree",
      "BASS_MusicLoad", "BASS_MusicFree", "BASS_MusicGetOrders", "BASS_MusicGetOrderPosition",
      "BASS_MusicSetAttribute", "BASS_MusicGetAttribute", "BASS_StreamCreateFile",
      "BASS_StreamFree", "BASS_ChannelGetInfo", "BASS_ChannelGetAttributes",
      "BASS_ChannelSetAttributes", "BASS_ChannelSlideAttributes", "BASS_ChannelIsSliding",
      "BASS_ChannelSetFlags", "BASS_ChannelGetData", "BASS_ChannelPlay", "BASS_ChannelPause",
      "BASS_ChannelStop", "BASS_ChannelIsActive", "BASS_ChannelGetLength",
      "BASS_ChannelGetPosition", "BASS_ChannelSetPosition", "BASS_ChannelSeconds2Bytes",
      "BASS_ChannelBytes2Seconds"};
  // LoadLibraryA from the win32 layer used here gives the same library these tests call, so
  // SetVersion below shows through the export.
  HMODULE lib = LoadLibraryA("bass.dll");
  ASSERT_NE(lib, nullptr);
  for (const char* name : names) EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
  // The test control is exported, the library's insides are not.
  EXPECT_NE(GetProcAddress(lib, "_ZN7standin4bass5ResetEv"), nullptr);
  EXPECT_EQ(GetProcAddress(lib, "_ZN7standin4bass6detail3LibEv"), nullptr);
  control::SetVersion(0x02030007);
  auto version = reinterpret_cast<DWORD (*)()>(GetProcAddress(lib, "BASS_GetVersion"));
  EXPECT_EQ(version(), 0x02030007u);
  EXPECT_TRUE(FreeLibrary(lib));

  // A library loaded from another path is a separate module that lacks BASS_ChannelBytes2Seconds
  // but still reports 0x0203 in its high word.
  HMODULE missing = LoadLibraryA("bass_missing\\bass.dll");
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(missing, lib);
  for (const char* name : names) {
    bool absent = std::strcmp(name, "BASS_ChannelBytes2Seconds") == 0;
    EXPECT_EQ(GetProcAddress(missing, name) == nullptr, absent) << name;
  }
  auto other_version = reinterpret_cast<DWORD (*)()>(GetProcAddress(missing, "BASS_GetVersion"));
  EXPECT_EQ(other_version() >> 16, 0x0203u);
  EXPECT_TRUE(FreeLibrary(missing));
}

}  // namespace

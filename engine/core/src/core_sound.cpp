// Sound of the engine core through the BASS sound library (2.3 series),
// loaded by name when sound is on. Every operation does nothing while the
// library is not loaded and gives 0 (module values -1, channel times -1.0,
// tests false). The library is used only when all of its entry points were
// found, so no missing one is ever called.

#include <bass.h>

#include <climits>
#include <cmath>

#include "sprocade/engine_core.h"

// The entry points, in the order they are looked up.
#define SPROCADE_BASS_FUNCTIONS(X)                                                                                 \
  X(BASS_GetVersion)                                                                                               \
  X(BASS_GetDeviceDescription)                                                                                     \
  X(BASS_Init)                                                                                                     \
  X(BASS_Free)                                                                                                     \
  X(BASS_Start)                                                                                                    \
  X(BASS_Pause)                                                                                                    \
  X(BASS_Stop)                                                                                                     \
  X(BASS_SetConfig)                                                                                                \
  X(BASS_SampleLoad)                                                                                               \
  X(BASS_SampleCreate)                                                                                             \
  X(BASS_SampleCreateDone)                                                                                         \
  X(BASS_SampleGetInfo)                                                                                            \
  X(BASS_SampleGetChannel)                                                                                         \
  X(BASS_SampleFree)                                                                                               \
  X(BASS_MusicLoad)                                                                                                \
  X(BASS_MusicFree)                                                                                                \
  X(BASS_MusicGetOrders)                                                                                           \
  X(BASS_MusicGetOrderPosition)                                                                                    \
  X(BASS_MusicSetAttribute)                                                                                        \
  X(BASS_MusicGetAttribute)                                                                                        \
  X(BASS_StreamCreateFile)                                                                                         \
  X(BASS_StreamFree)                                                                                               \
  X(BASS_ChannelGetInfo)                                                                                           \
  X(BASS_ChannelGetAttributes)                                                                                     \
  X(BASS_ChannelSetAttributes)                                                                                     \
  X(BASS_ChannelSlideAttributes)                                                                                   \
  X(BASS_ChannelIsSliding)                                                                                         \
  X(BASS_ChannelSetFlags)                                                                                          \
  X(BASS_ChannelGetData)                                                                                           \
  X(BASS_ChannelPlay)                                                                                              \
  X(BASS_ChannelPause)                                                                                             \
  X(BASS_ChannelStop)                                                                                              \
  X(BASS_ChannelIsActive)                                                                                          \
  X(BASS_ChannelGetLength)                                                                                         \
  X(BASS_ChannelGetPosition)                                                                                       \
  X(BASS_ChannelSetPosition)                                                                                       \
  X(BASS_ChannelSeconds2Bytes)                                                                                     \
  X(BASS_ChannelBytes2Seconds)

namespace {

// Sets or clears only BASS_SAMPLE_LOOP and keeps every other flag bit as it was, so a channel's
// other modes survive a change of looping.
DWORD WithLoop(DWORD flags, bool loop) { return loop ? flags | BASS_SAMPLE_LOOP : flags & ~DWORD{BASS_SAMPLE_LOOP}; }

}  // namespace

// Holds one typed function pointer for each name in SPROCADE_BASS_FUNCTIONS, each typed from its
// bass.h prototype, so calls through it are checked like direct calls. SoundInit keeps an object
// only after Find succeeded, and SoundUnload deletes it.
struct EngineCore::BassFunctions {
// Each member starts null; Find fills it from the loaded library.
#define SPROCADE_BASS_MEMBER(name) decltype(&::name) name = nullptr;
  SPROCADE_BASS_FUNCTIONS(SPROCADE_BASS_MEMBER)
#undef SPROCADE_BASS_MEMBER

  // Looks every entry point up; false when any is missing.
  bool Find(HMODULE lib) {
    // Each name is assigned before `all` is tested, so every entry point is still looked up after
    // one is missing; the result is false if any of them came back null.
    bool all = true;
#define SPROCADE_BASS_FIND(name)                                                   \
  name = reinterpret_cast<decltype(&::name)>(GetProcAddress(lib, #name));          \
  all = all && name != nullptr;
    SPROCADE_BASS_FUNCTIONS(SPROCADE_BASS_FIND)
#undef SPROCADE_BASS_FIND
    return all;
  }

  // Plays a stream or music at its current frequency with the volume,
  // centred, looping or not.
  void Start(DWORD channel, int volume, bool loop, BOOL restart) const {
    // The frequency is read and written back unchanged because BASS_ChannelSetAttributes sets
    // frequency, volume and pan together; only the volume really changes, and pan 0 centres the
    // sound.
    DWORD freq = 0;
    BASS_ChannelGetAttributes(channel, &freq, nullptr, nullptr);
    BASS_ChannelSetAttributes(channel, static_cast<int>(freq), volume, 0);
    BASS_CHANNELINFO info{};
    // The channel's current flags are read so that WithLoop changes just the loop bit before they
    // are written back.
    BASS_ChannelGetInfo(channel, &info);
    BASS_ChannelSetFlags(channel, WithLoop(info.flags, loop));
    // Music passes FALSE, which keeps the position Music_Play has just set; streams pass TRUE and
    // start from the beginning.
    BASS_ChannelPlay(channel, restart);
  }
};

namespace {

// SoundInit accepts the library only when the high word of BASS_GetVersion equals this value.
constexpr DWORD kVersionHigh = 0x0203;
constexpr DWORD kEffectMax = 4;  // simultaneous playbacks of one effect
// Used for every BASS_MusicLoad; BASS_MUSIC_PRESCAN has BASS work out the music's length while
// loading, which Channel_GetLength then reads in bytes.
constexpr DWORD kMusicFlags = BASS_MUSIC_POSRESETEX | BASS_MUSIC_PRESCAN | BASS_MUSIC_RAMP;
// BASS_ChannelGetData reads the top two bits of its length as request flags.
constexpr QWORD kMaxDecodedBytes = 0x3FFFFFFF;
// The value BASS_MusicGetOrderPosition gives on failure, the DWORD form of -1; Music_GetPosition
// tests for it before splitting the words.
constexpr DWORD kBadPosition = 0xFFFFFFFFu;

// A float result truncated toward zero to an int, NaN as 0 and values out of
// range clamped (frequencies times pitch, slide times).
int Truncate(double v) {
  // NaN needs its own test because it fails both range comparisons and would reach the cast.
  // Example: 22050 Hz times pitch 1.5 is 33075.0 and gives 33075; 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// A tracker position: order in the low word, row with the row flag in the high.
QWORD ModulePosition(int order, int row) {
  // Only 16 bits of each part are kept, and 0x8000 is set in the row word. Example: order 3, row
  // 16 gives low word 0x0003 and high word 0x8010, so 0x80100003.
  return static_cast<DWORD>(order & 0xFFFF) | (static_cast<DWORD>((row | 0x8000) & 0xFFFF) << 16);
}

}  // namespace

// ---- Start and stop ----------------------------------------------------------------

bool EngineCore::SoundInit() {
  // Sound turned off, or a library already loaded, counts as success without doing anything, so a
  // second call loads nothing.
  if (!use_sound_ || bass_) return true;
  // If this fails, bass_ stays null and every sound call returns early.
  HMODULE lib = LoadLibraryA("bass.dll");
  if (!lib) {
    ReportError("Can't load BASS.DLL");
    return false;
  }
  auto get_version = reinterpret_cast<decltype(&::BASS_GetVersion)>(GetProcAddress(lib, "BASS_GetVersion"));
  // A missing BASS_GetVersion skips this test; Find below then rejects the library for lacking it.
  if (get_version && HIWORD(get_version()) != kVersionHigh) {
    ReportError("Incorrect BASS.DLL version");
    FreeLibrary(lib);
    return false;
  }
  // A library without every entry point counts as not there.
  auto* functions = new BassFunctions;
  if (!functions->Find(lib)) {
    delete functions;
    FreeLibrary(lib);
    ReportError("Can't load BASS.DLL");
    return false;
  }
  // bass_ and bass_fn_ are set together only here and cleared together in SoundUnload, so a
  // non-null bass_ always comes with a full function table.
  bass_ = lib;
  bass_fn_ = functions;
  const BassFunctions& f = *bass_fn_;

  silent_ = false;
  DWORD rate = static_cast<DWORD>(sample_rate_);
  // Device -1 is the default output device. If it cannot be opened, device 0, the no-sound device,
  // is set up instead and silent_ is set: Effect_Load and Stream_Load then return 1 without
  // loading, while every other call still goes to the library.
  if (f.BASS_Init(-1, rate, 0, window_, nullptr)) {
    // A null description is logged as an empty string.
    const char* device = f.BASS_GetDeviceDescription(1);
    System_Log("Sound Device: %s", device ? device : "");
    System_Log("Sample rate: %ld\n", static_cast<long>(sample_rate_));
  } else {
    System_Log("BASS Init failed, using no sound");
    f.BASS_Init(0, rate, 0, window_, nullptr);
    silent_ = true;
  }
  // The volumes the core holds are applied only now, because each setter does nothing until bass_
  // is set.
  SoundSetFxVolume(fx_volume_);
  SoundSetMusicVolume(music_volume_);
  SoundSetStreamVolume(stream_volume_);
  return true;
}

void EngineCore::SoundDone() {
  if (!bass_) return;
  // Output is stopped and the library freed while its entry points are still loaded; SoundUnload
  // then drops the table and the DLL, and after that every sound call returns early.
  bass_fn_->BASS_Stop();
  bass_fn_->BASS_Free();
  SoundUnload();
  // The library is gone: the memory its streams played from can go too.
  for (StreamEntry& entry : streams_) Resource_Free(entry.data);
  streams_.clear();
}

void EngineCore::SoundUnload() {
  // The table is deleted before the library goes, and both pointers are nulled so the !bass_
  // checks take effect.
  delete bass_fn_;
  bass_fn_ = nullptr;
  FreeLibrary(bass_);
  bass_ = nullptr;
}

void EngineCore::SoundSetMusicVolume(int vol) {
  // vol is passed straight through as the global music volume, with no clamping here.
  if (bass_) bass_fn_->BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, static_cast<DWORD>(vol));
}

void EngineCore::SoundSetStreamVolume(int vol) {
  if (bass_) bass_fn_->BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(vol));
}

void EngineCore::SoundSetFxVolume(int vol) {
  if (bass_) bass_fn_->BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, static_cast<DWORD>(vol));
}

// With a nonzero *size, filename is the data itself, a block of that many bytes, and nothing is
// owned. With *size 0 the named resource is loaded, *size gets its length and *owned turns true,
// so the caller must free it with Resource_Free. A failed load returns null with *owned false.
void* EngineCore::SoundData(const char* filename, DWORD* size, bool* owned) {
  *owned = false;
  if (*size) return const_cast<char*>(filename);
  void* data = Resource_Load(filename, size);
  *owned = data != nullptr;
  return data;
}

// ---- Effects -------------------------------------------------------------------------

DWORD EngineCore::Effect_Load(const char* filename, DWORD size) {
  if (!bass_) return 0;
  // silent_ is set only after BASS_Init fell back to the no-sound device.
  if (silent_) return 1;
  bool owned = false;
  void* data = SoundData(filename, &size, &owned);
  if (!data) return 0;
  const BassFunctions& f = *bass_fn_;

  // TRUE marks data as memory, read from offset 0 for size bytes. Up to kEffectMax playbacks run
  // at once, and BASS_SAMPLE_OVER_VOL lets a new play take over the quietest one once all are
  // busy.
  HSAMPLE sample = f.BASS_SampleLoad(TRUE, data, 0, size, kEffectMax, BASS_SAMPLE_OVER_VOL);
  bool reported = false;
  if (!sample) {
    // A format the sample loader does not take: decode it whole into a new
    // sample of the stream's own rate, channels and byte length.
    HSTREAM stream = f.BASS_StreamCreateFile(TRUE, data, 0, size, BASS_STREAM_DECODE);
    if (stream) {
      QWORD length = f.BASS_ChannelGetLength(stream);
      BASS_CHANNELINFO info{};
      void* buffer = nullptr;
      // A length of 0, one over kMaxDecodedBytes, or a failed info call leaves buffer null; that
      // is reported below as lack of memory and never reaches the DWORD casts.
      if (length > 0 && length <= kMaxDecodedBytes && f.BASS_ChannelGetInfo(stream, &info)) {
        // BASS_SampleCreate gives a buffer that must be filled before BASS_SampleCreateDone turns
        // it into a sample. The stream's flags are kept so that the sample matches the decoded
        // format.
        buffer = f.BASS_SampleCreate(static_cast<DWORD>(length), info.freq, info.chans, kEffectMax,
                                     info.flags | BASS_SAMPLE_OVER_VOL);
      }
      if (!buffer) {
        f.BASS_StreamFree(stream);
        ReportError("Can't create sound effect: Not enough memory");
        reported = true;
      } else {
        // Decodes the whole stream into the buffer in one call; the length fits in a DWORD because
        // of the check above.
        f.BASS_ChannelGetData(stream, buffer, static_cast<DWORD>(length));
        // Finishes the sample begun by BASS_SampleCreate; the decoding stream is freed in both
        // branches.
        sample = f.BASS_SampleCreateDone();
        f.BASS_StreamFree(stream);
      }
    }
  }
  // reported keeps the out-of-memory case from also getting this general message. On failure the
  // result is 0, the null HSAMPLE.
  if (!sample && !reported) ReportError("Can't create sound effect");
  // Owned data is freed on every path, whether the sample was made or not.
  if (owned) Resource_Free(data);
  return sample;
}

void EngineCore::Effect_Free(DWORD eff) {
  if (bass_) bass_fn_->BASS_SampleFree(eff);
}

DWORD EngineCore::Effect_Play(DWORD eff) {
  if (!bass_) return 0;
  HCHANNEL channel = bass_fn_->BASS_SampleGetChannel(eff, FALSE);
  // TRUE plays the new channel from its start.
  bass_fn_->BASS_ChannelPlay(channel, TRUE);
  return channel;
}

DWORD EngineCore::Effect_PlayEx(DWORD eff, int volume, int pan, float pitch, bool loop) {
  if (!bass_) return 0;
  const BassFunctions& f = *bass_fn_;
  BASS_SAMPLE info{};
  // The sample's own frequency and flags are the base, so pitch scales info.freq and not the
  // channel's current rate, and repeated plays don't compound. Example: a 44100 Hz sample with
  // pitch 0.5 plays at 22050.
  f.BASS_SampleGetInfo(eff, &info);
  HCHANNEL channel = f.BASS_SampleGetChannel(eff, FALSE);
  f.BASS_ChannelSetAttributes(channel, Truncate(static_cast<double>(info.freq) * pitch), volume, pan);
  // Looping is set on this channel only; the sample's stored flags stay as they are.
  f.BASS_ChannelSetFlags(channel, WithLoop(info.flags, loop));
  f.BASS_ChannelPlay(channel, TRUE);
  return channel;
}

// ---- Music -----------------------------------------------------------------------------

DWORD EngineCore::Music_Load(const char* filename, DWORD size) {
  if (!bass_) return 0;
  bool owned = false;
  void* data = SoundData(filename, &size, &owned);
  if (!data) return 0;
  HMUSIC music = bass_fn_->BASS_MusicLoad(TRUE, data, 0, size, kMusicFlags, 0);
  // A failed load is reported and returns 0; owned data is freed in either case.
  if (!music) ReportError("Can't load music");
  if (owned) Resource_Free(data);
  return music;
}

void EngineCore::Music_Free(DWORD mus) {
  if (bass_) bass_fn_->BASS_MusicFree(mus);
}

DWORD EngineCore::Music_Play(DWORD mus, bool loop, int volume, int order, int row) {
  if (!bass_) return 0;
  const BassFunctions& f = *bass_fn_;
  // The current position is read only so that -1 for order or row keeps the present value.
  // Example: the music is at order 2, row 5, and the call gives order 7 with row -1, so it jumps
  // to order 7, row 5.
  DWORD position = f.BASS_MusicGetOrderPosition(mus);
  if (order == -1) order = LOWORD(position);
  if (row == -1) row = HIWORD(position);
  f.BASS_ChannelSetPosition(mus, ModulePosition(order, row));
  f.Start(mus, volume, loop, FALSE);
  return mus;
}

void EngineCore::Music_SetAmplification(DWORD music, int ampl) {
  if (bass_) bass_fn_->BASS_MusicSetAttribute(music, BASS_MUSIC_ATTRIB_AMPLIFY, static_cast<DWORD>(ampl));
}

int EngineCore::Music_GetAmplification(DWORD music) {
  if (!bass_) return -1;
  // The DWORD attribute is cast to int; -1 here means only that no library is loaded.
  return static_cast<int>(bass_fn_->BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_AMPLIFY));
}

int EngineCore::Music_GetLength(DWORD music) {
  if (!bass_) return -1;
  // Gives the count of orders in the module, not a time; Channel_GetLength gives seconds.
  return static_cast<int>(bass_fn_->BASS_MusicGetOrders(music));
}

void EngineCore::Music_SetPosition(DWORD music, int order, int row) {
  // Unlike in Music_Play, -1 has no special meaning here: ModulePosition masks it to 0xFFFF for
  // both order and row.
  if (bass_) bass_fn_->BASS_ChannelSetPosition(music, ModulePosition(order, row));
}

bool EngineCore::Music_GetPosition(DWORD music, int* order, int* row) {
  if (!bass_) return false;
  DWORD position = bass_fn_->BASS_MusicGetOrderPosition(music);
  // On the failure value both outputs are left untouched. A null order or row is skipped, so
  // either can be asked for alone.
  if (position == kBadPosition) return false;
  if (order) *order = LOWORD(position);
  if (row) *row = HIWORD(position);
  return true;
}

void EngineCore::Music_SetInstrumentVolume(DWORD music, int instr, int volume) {
  if (bass_)
    bass_fn_->BASS_MusicSetAttribute(music, BASS_MUSIC_ATTRIB_VOL_INST + static_cast<DWORD>(instr),
                                     static_cast<DWORD>(volume));
}

int EngineCore::Music_GetInstrumentVolume(DWORD music, int instr) {
  if (!bass_) return -1;
  return static_cast<int>(
      bass_fn_->BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_VOL_INST + static_cast<DWORD>(instr)));
}

void EngineCore::Music_SetChannelVolume(DWORD music, int channel, int volume) {
  if (bass_)
    bass_fn_->BASS_MusicSetAttribute(music, BASS_MUSIC_ATTRIB_VOL_CHAN + static_cast<DWORD>(channel),
                                     static_cast<DWORD>(volume));
}

int EngineCore::Music_GetChannelVolume(DWORD music, int channel) {
  if (!bass_) return -1;
  return static_cast<int>(
      bass_fn_->BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_VOL_CHAN + static_cast<DWORD>(channel)));
}

// ---- Streams ---------------------------------------------------------------------------

DWORD EngineCore::Stream_Load(const char* filename, DWORD size) {
  if (!bass_) return 0;
  if (silent_) return 1;
  bool owned = false;
  void* data = SoundData(filename, &size, &owned);
  if (!data) return 0;
  // Flags 0 give a normal stream that plays from the memory block as it goes, unlike the effect
  // path, which decodes up front.
  HSTREAM stream = bass_fn_->BASS_StreamCreateFile(TRUE, data, 0, size, 0);
  if (!stream) {
    ReportError("Can't load stream");
    // If no stream could be made, the data it would have used is freed at once.
    if (owned) Resource_Free(data);
    return 0;
  }
  // The stream plays from this memory: it stays until the stream is freed.
  if (owned) streams_.insert(streams_.begin(), StreamEntry{stream, data});
  return stream;
}

void EngineCore::Stream_Free(DWORD stream) {
  if (!bass_) return;
  void* data = nullptr;
  // A stream without an entry, such as one made from caller memory, leaves data null.
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (it->stream == stream) {
      data = it->data;
      streams_.erase(it);
      break;
    }
  }
  // The library lets go of the memory before it is freed.
  bass_fn_->BASS_StreamFree(stream);
  Resource_Free(data);
}

DWORD EngineCore::Stream_Play(DWORD stream, bool loop, int volume) {
  if (!bass_) return 0;
  // TRUE restarts the stream from the beginning on every play.
  bass_fn_->Start(stream, volume, loop, TRUE);
  return stream;
}

// ---- Channels --------------------------------------------------------------------------

void EngineCore::Channel_SetPanning(DWORD chn, int pan) {
  // Frequency and volume stay as they are; only pan changes.
  if (bass_) bass_fn_->BASS_ChannelSetAttributes(chn, -1, -1, pan);
}

void EngineCore::Channel_SetVolume(DWORD chn, int volume) {
  // -1 keeps the frequency and -101 keeps the pan, the BASS values for leaving an attribute
  // unchanged.
  if (bass_) bass_fn_->BASS_ChannelSetAttributes(chn, -1, volume, -101);
}

// The pitch scales the channel's current frequency, so pitches compound.
void EngineCore::Channel_SetPitch(DWORD chn, float pitch) {
  if (!bass_) return;
  DWORD freq = 0;
  // Example: a channel at 22050 Hz with pitch 2 goes to 44100; a second call with 2 takes it to
  // 88200.
  bass_fn_->BASS_ChannelGetAttributes(chn, &freq, nullptr, nullptr);
  bass_fn_->BASS_ChannelSetAttributes(chn, Truncate(static_cast<double>(freq) * pitch), -1, -101);
}

void EngineCore::Channel_Pause(DWORD chn) {
  if (bass_) bass_fn_->BASS_ChannelPause(chn);
}

void EngineCore::Channel_Resume(DWORD chn) {
  // FALSE resumes from where Channel_Pause stopped instead of restarting.
  if (bass_) bass_fn_->BASS_ChannelPlay(chn, FALSE);
}

void EngineCore::Channel_Stop(DWORD chn) {
  if (bass_) bass_fn_->BASS_ChannelStop(chn);
}

void EngineCore::Channel_PauseAll() {
  // Pauses the whole output, so every channel at once, until Channel_ResumeAll.
  if (bass_) bass_fn_->BASS_Pause();
}

void EngineCore::Channel_ResumeAll() {
  if (bass_) bass_fn_->BASS_Start();
}

void EngineCore::Channel_StopAll() {
  if (!bass_) return;
  // BASS_Stop halts the output and every channel; BASS_Start brings the output back so later plays
  // are heard, while the stopped channels stay stopped.
  bass_fn_->BASS_Stop();
  bass_fn_->BASS_Start();
}

bool EngineCore::Channel_IsPlaying(DWORD chn) {
  // Paused, stalled and stopped channels all give false.
  return bass_ && bass_fn_->BASS_ChannelIsActive(chn) == BASS_ACTIVE_PLAYING;
}

float EngineCore::Channel_GetLength(DWORD chn) {
  if (!bass_) return -1.0f;
  // The length in bytes is turned into seconds using the channel's own format.
  return bass_fn_->BASS_ChannelBytes2Seconds(chn, bass_fn_->BASS_ChannelGetLength(chn));
}

float EngineCore::Channel_GetPosition(DWORD chn) {
  if (!bass_) return -1.0f;
  return bass_fn_->BASS_ChannelBytes2Seconds(chn, bass_fn_->BASS_ChannelGetPosition(chn));
}

void EngineCore::Channel_SetPosition(DWORD chn, float seconds) {
  if (bass_) bass_fn_->BASS_ChannelSetPosition(chn, bass_fn_->BASS_ChannelSeconds2Bytes(chn, seconds));
}

// The pitch scales the channel's current frequency; exactly -1 leaves it.
void EngineCore::Channel_Slide(DWORD channel, float time, int volume, int pan, float pitch) {
  if (!bass_) return;
  int freq = -1;
  // Only the exact value -1.0 leaves the frequency alone; freq then stays -1, which
  // BASS_ChannelSlideAttributes treats as no change.
  if (pitch != -1.0f) {
    DWORD current = 0;
    bass_fn_->BASS_ChannelGetAttributes(channel, &current, nullptr, nullptr);
    // Example: a channel at 44100 Hz with pitch 0.5 slides to 22050.
    freq = Truncate(static_cast<double>(current) * pitch);
  }
  // Seconds become whole milliseconds: 0.25 gives 250 and 1.0005 gives 1000, and a negative time
  // is clamped to 0.
  int ms = Truncate(static_cast<double>(time) * 1000.0);
  bass_fn_->BASS_ChannelSlideAttributes(channel, freq, volume, pan, static_cast<DWORD>(ms < 0 ? 0 : ms));
}

bool EngineCore::Channel_IsSliding(DWORD channel) {
  // Any nonzero value from BASS means an attribute is still sliding.
  return bass_ && bass_fn_->BASS_ChannelIsSliding(channel) != 0;
}

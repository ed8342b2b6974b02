// The 38 exported functions of "bass.dll".

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library.h"

using namespace standin::bass::detail;
using standin::bass::Kind;

namespace {

// Failure results of the DWORD and QWORD entry points; the caller reads the reason from the error
// code that Fail records alongside them.
constexpr DWORD kDwordError = 0xFFFFFFFFu;
constexpr QWORD kQwordError = ~0ull;
// Clamp range for playback-rate attributes. BASS_SampleCreate also uses kMinFreq as the lowest
// sample rate it accepts, with kMaxOutputRate as the highest.
constexpr int kMinFreq = 100;
constexpr int kMaxFreq = 100000;
// Rates BASS_Init accepts, and that BASS_MusicLoad accepts when it is given a nonzero rate.
constexpr uint32_t kMinOutputRate = 1000;
constexpr uint32_t kMaxOutputRate = 192000;
// Creation flags a sample keeps. BASS_SAMPLE_OVER_DIST is 0x30000 and covers both override bits,
// so whichever override mode the caller passed survives the mask.
constexpr DWORD kSampleFlags = BASS_SAMPLE_LOOP | BASS_SAMPLE_3D | BASS_SAMPLE_SOFTWARE |
                               BASS_SAMPLE_OVER_DIST;
// Flags BASS_ChannelSetFlags may change on a music handle; other kinds may only change
// BASS_SAMPLE_LOOP.
constexpr DWORD kMusicPlayFlags =
    BASS_SAMPLE_LOOP | BASS_MUSIC_RAMP | BASS_MUSIC_RAMPS | BASS_MUSIC_POSRESETEX;
// Bit 31, which BASS_MUSIC_POSITION sets by OR-ing 0x8000 into the row before shifting it up 16:
// order 3, row 5 gives 0x80050003.
constexpr DWORD kMusicPositionFlag = 0x80000000u;
// If either of the top two bits of BASS_ChannelGetData's length is set, the call fails with
// BASS_ERROR_NOTAVAIL.
constexpr DWORD kDataFlags = 0xC0000000u;  // FFT and level requests
// Frames decoded per Decode call, so the scratch buffer in BASS_ChannelGetData never exceeds 4096
// frames.
constexpr uint32_t kDecodeChunk = 4096;

// Records the code where LastError reads it and passes result through, so an entry point can fail
// in one return statement.
template <class T>
T Fail(int code, T result) {
  Lib().error = code;
  return result;
}

// Every successful call clears the error, so LastError always describes the most recent call.
template <class T>
T Ok(T result) {
  Lib().error = BASS_OK;
  return result;
}

// The object behind a handle for an entry point, or null with the error
// code set (no device open, or no such object of that kind).
template <class T>
std::shared_ptr<T> Resolve(DWORD handle) {
  Library& lib = Lib();
  if (!lib.inited) return Fail<std::shared_ptr<T>>(BASS_ERROR_INIT, nullptr);
  auto object = lib.Find<T>(handle);
  // On success the error is left untouched; each caller finishes with Ok, which clears it.
  if (!object) lib.error = BASS_ERROR_HANDLE;
  return object;
}

// Attribute values as BASS_ChannelSetAttributes and the slides take them;
// false when the attribute is to be left as it is.
bool FreqValue(const Channel& ch, int freq, double* out) {
  // -1 leaves the rate alone, and 0 means the channel's native rate. Any other value is clamped,
  // so 50 becomes 100 and 250000 becomes 100000.
  if (freq == -1) return false;
  *out = freq == 0 ? ch.native_rate() : std::clamp(freq, kMinFreq, kMaxFreq);
  return true;
}
// -1 leaves the volume alone; other values are clamped to 0-100.
bool VolumeValue(int volume, double* out) {
  if (volume == -1) return false;
  *out = std::clamp(volume, 0, 100);
  return true;
}
// -101 leaves the pan alone; -150 becomes -100.
bool PanValue(int pan, double* out) {
  if (pan == -101) return false;
  *out = std::clamp(pan, -100, 100);
  return true;
}

// Defaults of the music attributes that are kept as plain values.
uint32_t MusicAttributeDefault(uint32_t attrib) {
  // Used only when the attributes map has no entry. BPM and speed never reach this function,
  // because MusicAttribute reads them from the cursor.
  switch (attrib) {
    case BASS_MUSIC_ATTRIB_AMPLIFY: return 50;
    case BASS_MUSIC_ATTRIB_PANSEP: return 50;
    case BASS_MUSIC_ATTRIB_PSCALER: return 1;
    default: return 100;  // channel and instrument volumes
  }
}

// Whether attrib exists for the music, and the range of its values.
bool MusicAttributeRange(const Music& music, uint32_t attrib, uint32_t* lo, uint32_t* hi) {
  *lo = 0;
  *hi = 100;
  // Amplify and pan separation use the preset 0-100 range. Scaler, BPM and speed set their own
  // bounds.
  switch (attrib) {
    case BASS_MUSIC_ATTRIB_AMPLIFY:
    case BASS_MUSIC_ATTRIB_PANSEP: return true;
    case BASS_MUSIC_ATTRIB_PSCALER: *lo = 1, *hi = 256; return true;
    case BASS_MUSIC_ATTRIB_BPM: *lo = 32, *hi = 255; return true;
    case BASS_MUSIC_ATTRIB_SPEED: *lo = 1, *hi = 255; return true;
    default: break;
  }
  // Channel volumes are 0x100 plus the channel, so 0x105 exists only when the module has more than
  // 5 channels. Numbers 5 through 0xFF match no case and are rejected.
  if (attrib >= BASS_MUSIC_ATTRIB_VOL_CHAN && attrib < BASS_MUSIC_ATTRIB_VOL_INST) {
    return attrib - BASS_MUSIC_ATTRIB_VOL_CHAN < music.module().channels();
  }
  // Instrument volumes are 0x200 upward, bounded only by Module::kInstruments.
  if (attrib >= BASS_MUSIC_ATTRIB_VOL_INST) {
    return attrib - BASS_MUSIC_ATTRIB_VOL_INST < Module::kInstruments;
  }
  return false;
}

uint32_t MusicAttribute(Music& music, uint32_t attrib) {
  // BPM and speed come from the cursor, so a read reflects whatever the cursor holds now rather
  // than a stored setting.
  if (attrib == BASS_MUSIC_ATTRIB_BPM) return music.cursor().bpm();
  if (attrib == BASS_MUSIC_ATTRIB_SPEED) return music.cursor().speed();
  auto it = music.attributes.find(attrib);
  return it != music.attributes.end() ? it->second : MusicAttributeDefault(attrib);
}

}  // namespace

extern "C" {

// ---- Library -----------------------------------------------------------------

DWORD BASS_GetVersion() {
  auto lock = Enter();
  return Ok(Lib().version);
}

const char* BASS_GetDeviceDescription(DWORD device) {
  auto lock = Enter();
  // Device 0 is always described. Device 1 is described only while a device is present; any other
  // number fails with a null result.
  if (device == 0) return Ok("No sound");
  if (device == 1 && !Lib().no_device) return Ok("Software mixer");
  return Fail<const char*>(BASS_ERROR_DEVICE, nullptr);
}

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND win, const struct _GUID*) {
  auto lock = Enter();
  Library& lib = Lib();
  if (lib.inited) return Fail(BASS_ERROR_ALREADY, FALSE);
  // -1 selects device 1. Only 0 (no sound) and 1 are valid.
  int dev = device == -1 ? 1 : device;
  if (dev < 0 || dev > 1 || (dev == 1 && lib.no_device)) return Fail(BASS_ERROR_DEVICE, FALSE);
  if (freq < kMinOutputRate || freq > kMaxOutputRate) return Fail(BASS_ERROR_ILLPARAM, FALSE);
  // Reached only after every check passes, so a failed call leaves the library uninitialised.
  lib.inited = true;
  lib.device = dev;
  lib.rate = freq;
  lib.window = reinterpret_cast<uintptr_t>(win);
  // Output starts running. The clock baseline is taken now and the frame counters restart at zero,
  // so MixedFrames counts from this init.
  lib.output = Output::Running;
  lib.last_ms = ClockNow();
  lib.running_ms = 0;
  lib.mixed = 0;
  // The WAV file is written only for a real device and a non-empty path, as stereo at the output
  // rate.
  if (dev != 0 && !lib.sink_path.empty()) lib.sink.Open(lib.sink_path, freq, 2);
  return Ok(TRUE);
}

BOOL BASS_Free() {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail(BASS_ERROR_INIT, FALSE);
  lib.Close();
  return Ok(TRUE);
}

BOOL BASS_Start() {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail(BASS_ERROR_INIT, FALSE);
  // Resumes from Paused or Stopped. Channels that BASS_Stop stopped stay stopped until each is
  // played again.
  lib.output = Output::Running;
  return Ok(TRUE);
}

BOOL BASS_Pause() {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail(BASS_ERROR_INIT, FALSE);
  // Pausing stopped output leaves it Stopped, yet the call still reports success.
  if (lib.output == Output::Running) lib.output = Output::Paused;
  return Ok(TRUE);
}

BOOL BASS_Stop() {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail(BASS_ERROR_INIT, FALSE);
  lib.output = Output::Stopped;
  for (const auto& ch : lib.channels) {
    // Decoding channels keep their state, since they are read through BASS_ChannelGetData and
    // BASS_ChannelPlay refuses them.
    if (!ch->decoding()) ch->state = BASS_ACTIVE_STOPPED;
  }
  return Ok(TRUE);
}

DWORD BASS_SetConfig(DWORD option, DWORD value) {
  auto lock = Enter();
  Library& lib = Lib();
  // Options 0-31 are stored, even before BASS_Init; larger ones fail. The global volumes are
  // capped, so GVOL_MUSIC 250 stores and returns 100.
  if (option > 31) return Fail(BASS_ERROR_ILLTYPE, kDwordError);
  if (option == BASS_CONFIG_GVOL_SAMPLE || option == BASS_CONFIG_GVOL_STREAM ||
      option == BASS_CONFIG_GVOL_MUSIC) {
    value = std::min<DWORD>(value, 100);
  }
  lib.config[option] = value;
  return Ok(value);
}

// ---- Samples -------------------------------------------------------------------

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max,
                        DWORD flags) {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail<HSAMPLE>(BASS_ERROR_INIT, 0);
  // The engine hands every sound over in memory; files are not opened here.
  if (!mem) return Fail<HSAMPLE>(BASS_ERROR_NOTAVAIL, 0);
  // Up to 65535 simultaneous playbacks. The data begins offset bytes into file and is length bytes
  // long.
  if (!file || length == 0 || max < 1 || max > 65535) return Fail<HSAMPLE>(BASS_ERROR_ILLPARAM, 0);
  WavInfo wav;
  WavStatus status = standin::detail::ParseWav(static_cast<const uint8_t*>(file) + offset, length, &wav);
  if (status != WavStatus::Ok) return Fail<HSAMPLE>(WavError(status), 0);
  // Only sample loading rejects mu-law here; streams go on to the Stream constructor without this
  // check.
  if (wav.encoding == Encoding::MuLaw) return Fail<HSAMPLE>(BASS_ERROR_CODEC, 0);
  auto sample = std::make_shared<Sample>();
  // Copies only whole frames, so a trailing partial block is dropped.
  sample->data.assign(wav.data, wav.data + wav.frames * wav.block_align);
  sample->encoding = wav.encoding;
  sample->rate = wav.rate;
  sample->chans = wav.chans;
  sample->frames = wav.frames;
  sample->max = max;
  // The 8BITS and MONO bits come from the data, not from the caller, because kSampleFlags masks
  // out the caller's copies.
  sample->flags = (flags & kSampleFlags) | (wav.encoding == Encoding::Pcm8 ? BASS_SAMPLE_8BITS : 0) |
                  (wav.chans == 1 ? BASS_SAMPLE_MONO : 0);
  // One slot per simultaneous playback, holding that playback's channel handle or 0 when empty.
  sample->slots.assign(max, 0);
  // Add gives the sample its handle; failure is reported as out of memory.
  if (!lib.Add(sample)) return Fail<HSAMPLE>(BASS_ERROR_MEM, 0);
  return Ok<HSAMPLE>(sample->handle);
}

void* BASS_SampleCreate(DWORD length, DWORD freq, DWORD chans, DWORD max, DWORD flags) {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail<void*>(BASS_ERROR_INIT, nullptr);
  if (length == 0 || chans < 1 || chans > 2 || freq < static_cast<DWORD>(kMinFreq) ||
      freq > kMaxOutputRate || max < 1 || max > 65535) {
    return Fail<void*>(BASS_ERROR_ILLPARAM, nullptr);
  }
  bool eight = (flags & BASS_SAMPLE_8BITS) != 0;
  auto sample = std::make_shared<Sample>();
  // Unsigned 8-bit audio is centred on 0x80 and signed 16-bit audio on 0, so the caller gets a
  // silent buffer to overwrite.
  sample->data.assign(length, eight ? 0x80 : 0);  // silence
  sample->encoding = eight ? Encoding::Pcm8 : Encoding::Pcm16;
  sample->rate = freq;
  sample->chans = chans;
  // Partial frames are not counted: 1001 bytes of 16-bit stereo (4-byte blocks) give 250 frames,
  // and the last byte is never played.
  sample->frames = length / BlockAlign(sample->encoding, chans);
  sample->max = max;
  sample->flags = (flags & kSampleFlags) | (eight ? BASS_SAMPLE_8BITS : 0) |
                  (chans == 1 ? BASS_SAMPLE_MONO : 0);
  sample->slots.assign(max, 0);
  lib.pending = sample;  // an unfinished earlier one is dropped
  return Ok<void*>(sample->data.data());
}

HSAMPLE BASS_SampleCreateDone() {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail<HSAMPLE>(BASS_ERROR_INIT, 0);
  // BASS_SampleCreateDone without an earlier BASS_SampleCreate fails here.
  if (!lib.pending) return Fail<HSAMPLE>(BASS_ERROR_NOTAVAIL, 0);
  std::shared_ptr<Sample> sample = std::move(lib.pending);
  lib.pending.reset();
  if (!lib.Add(sample)) return Fail<HSAMPLE>(BASS_ERROR_MEM, 0);
  return Ok<HSAMPLE>(sample->handle);
}

BOOL BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info) {
  auto lock = Enter();
  auto sample = Resolve<Sample>(handle);
  if (!sample) return FALSE;
  if (!info) return Fail(BASS_ERROR_ILLPARAM, FALSE);
  *info = BASS_SAMPLE{};
  info->freq = sample->rate;
  info->volume = 100;
  info->pan = 0;
  info->flags = sample->flags;
  // Recomputed from whole frames, so the 1001-byte example above reports 1000.
  info->length = static_cast<DWORD>(sample->frames * BlockAlign(sample->encoding, sample->chans));
  info->max = sample->max;
  info->origres = sample->encoding == Encoding::Pcm8 ? 8 : 16;
  info->chans = sample->chans;
  return Ok(TRUE);
}

HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew) {
  auto lock = Enter();
  auto sample = Resolve<Sample>(handle);
  if (!sample) return 0;
  Library& lib = Lib();

  // A playing or paused channel holds its slot. A stopped channel, or a handle that no longer
  // resolves, leaves the slot reusable.
  auto busy = [](const std::shared_ptr<Channel>& ch) {
    return ch && (ch->state == BASS_ACTIVE_PLAYING || ch->state == BASS_ACTIVE_PAUSED);
  };
  // The slot count doubles as "no free slot found".
  size_t slot = sample->slots.size();
  for (size_t i = 0; i < sample->slots.size(); ++i) {
    if (!busy(lib.FindChannel(sample->slots[i]))) {
      slot = i;
      break;
    }
  }
  if (slot == sample->slots.size()) {
    DWORD mode = sample->flags & BASS_SAMPLE_OVER_DIST;
    // Without an override mode, or when the caller asks for a new channel only, a full sample
    // refuses.
    if (onlynew || mode == 0) return Fail<HCHANNEL>(BASS_ERROR_NOCHAN, 0);
    // Every slot is busy: replace the quietest playback, or with OVER_POS
    // the one that has played longest.
    double best = 0;
    for (size_t i = 0; i < sample->slots.size(); ++i) {
      auto ch = lib.FindChannel(sample->slots[i]);
      // OVER_POS negates the position, so the smallest key is the longest-played channel. Other
      // modes use the current volume. The strict < keeps the first of equal keys: volumes 80, 30,
      // 30 pick slot 1.
      double key = mode == BASS_SAMPLE_OVER_POS ? -static_cast<double>(ch->Position())
                                                : ch->volume.Value(lib.mixed);
      // The sentinel test makes slot 0 the first candidate.
      if (slot == sample->slots.size() || key < best) {
        slot = i;
        best = key;
      }
    }
  }
  // The displaced channel is removed, so its old HCHANNEL stops resolving.
  if (sample->slots[slot]) lib.Remove(sample->slots[slot]);
  auto ch = std::make_shared<SampleChannel>(sample);
  if (!lib.Add(ch)) return Fail<HCHANNEL>(BASS_ERROR_MEM, 0);
  sample->slots[slot] = ch->handle;
  return Ok<HCHANNEL>(ch->handle);
}

BOOL BASS_SampleFree(HSAMPLE handle) {
  auto lock = Enter();
  auto sample = Resolve<Sample>(handle);
  if (!sample) return FALSE;
  Library& lib = Lib();
  // The sample's channels are freed before the sample itself.
  for (uint32_t ch : sample->slots) {
    if (ch) lib.Remove(ch);
  }
  lib.Remove(handle);
  return Ok(TRUE);
}

// ---- Music ---------------------------------------------------------------------

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags,
                      DWORD freq) {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail<HMUSIC>(BASS_ERROR_INIT, 0);
  if (!mem) return Fail<HMUSIC>(BASS_ERROR_NOTAVAIL, 0);
  if (!file || length == 0) return Fail<HMUSIC>(BASS_ERROR_ILLPARAM, 0);
  // A rate of 0 means the music renders at the library's output rate.
  if (freq != 0 && (freq < kMinOutputRate || freq > kMaxOutputRate)) {
    return Fail<HMUSIC>(BASS_ERROR_ILLPARAM, 0);
  }
  auto module = std::make_unique<Module>();
  int code = module->Parse(static_cast<const uint8_t*>(file) + offset, length);
  // Parse reports a BASS error code directly, which is passed on as the failure.
  if (code != BASS_OK) return Fail<HMUSIC>(code, 0);
  auto music = std::make_shared<Music>(std::move(module), freq ? freq : lib.rate, flags);
  // Decode-only music starts as playing, so BASS_ChannelGetData can read it; BASS_ChannelPlay
  // refuses decoding channels.
  if (music->decoding()) music->state = BASS_ACTIVE_PLAYING;
  if (!lib.Add(music)) return Fail<HMUSIC>(BASS_ERROR_MEM, 0);
  return Ok<HMUSIC>(music->handle);
}

BOOL BASS_MusicFree(HMUSIC handle) {
  auto lock = Enter();
  if (!Resolve<Music>(handle)) return FALSE;
  Lib().Remove(handle);
  return Ok(TRUE);
}

DWORD BASS_MusicGetOrders(HMUSIC handle) {
  auto lock = Enter();
  auto music = Resolve<Music>(handle);
  if (!music) return kDwordError;
  return Ok<DWORD>(music->module().song_length());
}

DWORD BASS_MusicGetOrderPosition(HMUSIC handle) {
  auto lock = Enter();
  auto music = Resolve<Music>(handle);
  if (!music) return kDwordError;
  // Order in the low word and row in the high word, without the 0x8000 marker: order 3, row 5
  // gives 0x00050003.
  return Ok<DWORD>(music->cursor().order() | (music->cursor().row() << 16));
}

DWORD BASS_MusicSetAttribute(HMUSIC handle, DWORD attrib, DWORD value) {
  auto lock = Enter();
  auto music = Resolve<Music>(handle);
  if (!music) return kDwordError;
  uint32_t lo, hi;
  // An unknown attribute fails with ILLTYPE. An out-of-range value fails with ILLPARAM rather than
  // being clamped.
  if (!MusicAttributeRange(*music, attrib, &lo, &hi)) return Fail(BASS_ERROR_ILLTYPE, kDwordError);
  if (value < lo || value > hi) return Fail(BASS_ERROR_ILLPARAM, kDwordError);
  // Read before the change, because the call returns the previous value.
  DWORD previous = MusicAttribute(*music, attrib);
  // BPM and speed go to the cursor; every other attribute is stored in the map.
  if (attrib == BASS_MUSIC_ATTRIB_BPM) {
    music->cursor().set_bpm(value);
  } else if (attrib == BASS_MUSIC_ATTRIB_SPEED) {
    music->cursor().set_speed(value);
  } else {
    music->attributes[attrib] = value;
  }
  return Ok(previous);
}

DWORD BASS_MusicGetAttribute(HMUSIC handle, DWORD attrib) {
  auto lock = Enter();
  auto music = Resolve<Music>(handle);
  if (!music) return kDwordError;
  uint32_t lo, hi;
  if (!MusicAttributeRange(*music, attrib, &lo, &hi)) return Fail(BASS_ERROR_ILLTYPE, kDwordError);
  return Ok<DWORD>(MusicAttribute(*music, attrib));
}

// ---- Streams -------------------------------------------------------------------

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
  auto lock = Enter();
  Library& lib = Lib();
  if (!lib.inited) return Fail<HSTREAM>(BASS_ERROR_INIT, 0);
  if (!mem) return Fail<HSTREAM>(BASS_ERROR_NOTAVAIL, 0);
  if (!file || length == 0) return Fail<HSTREAM>(BASS_ERROR_ILLPARAM, 0);
  WavInfo wav;
  WavStatus status = standin::detail::ParseWav(static_cast<const uint8_t*>(file) + offset, length, &wav);
  if (status != WavStatus::Ok) return Fail<HSTREAM>(WavError(status), 0);
  auto stream = std::make_shared<Stream>(wav, flags);
  // Decode-only streams start as playing, for the same reason as decode-only music.
  if (stream->decoding()) stream->state = BASS_ACTIVE_PLAYING;
  if (!lib.Add(stream)) return Fail<HSTREAM>(BASS_ERROR_MEM, 0);
  return Ok<HSTREAM>(stream->handle);
}

BOOL BASS_StreamFree(HSTREAM handle) {
  auto lock = Enter();
  if (!Resolve<Stream>(handle)) return FALSE;
  Lib().Remove(handle);
  return Ok(TRUE);
}

// ---- Channels ------------------------------------------------------------------

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  if (!info) return Fail(BASS_ERROR_ILLPARAM, FALSE);
  info->freq = ch->native_rate();
  info->chans = ch->chans();
  info->flags = ch->flags();
  info->ctype = ch->ctype();
  info->origres = ch->origres();
  return Ok(TRUE);
}

BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  Library& lib = Lib();
  // Attributes are evaluated at the current mixed-frame count, so reads during a slide give the
  // value reached so far, truncated to an integer.
  if (freq) *freq = static_cast<DWORD>(ch->freq.Value(lib.mixed));
  if (volume) *volume = static_cast<DWORD>(ch->volume.Value(lib.mixed));
  if (pan) *pan = static_cast<int>(ch->pan.Value(lib.mixed));
  return Ok(TRUE);
}

BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  double v;
  // Each attribute is handled on its own, so one call can change volume and leave rate and pan
  // alone.
  if (FreqValue(*ch, freq, &v)) ch->freq.Set(v);
  if (VolumeValue(volume, &v)) ch->volume.Set(v);
  if (PanValue(pan, &v)) ch->pan.Set(v);
  return Ok(TRUE);
}

BOOL BASS_ChannelSlideAttributes(DWORD handle, int freq, int volume, int pan, DWORD time) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  Library& lib = Lib();
  // Milliseconds become output frames: 500 ms at 44100 Hz is 22050 frames. The 64-bit product
  // keeps time * rate from overflowing.
  uint64_t duration = static_cast<uint64_t>(time) * lib.rate / 1000;
  double v;
  // Each slide starts at the current mixed-frame count.
  if (FreqValue(*ch, freq, &v)) ch->freq.SlideTo(v, lib.mixed, duration);
  if (VolumeValue(volume, &v)) ch->volume.SlideTo(v, lib.mixed, duration);
  if (PanValue(pan, &v)) ch->pan.SlideTo(v, lib.mixed, duration);
  return Ok(TRUE);
}

DWORD BASS_ChannelIsSliding(DWORD handle) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return 0;
  return Ok<DWORD>(ch->SlidingBits(Lib().mixed));
}

BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  // Only the playing flags change; format and creation flags stay.
  DWORD mask = ch->kind == Kind::Music ? kMusicPlayFlags : BASS_SAMPLE_LOOP;
  // Bits outside the mask keep the channel's current values; bits inside it take the caller's.
  ch->set_flags((ch->flags() & ~mask) | (flags & mask));
  return Ok(TRUE);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return kDwordError;
  // Only decoding channels give their data; FFT and level requests are not
  // offered.
  if (!ch->decoding() || (length & kDataFlags)) return Fail(BASS_ERROR_NOTAVAIL, kDwordError);
  if (!buffer) return Fail(BASS_ERROR_ILLPARAM, kDwordError);
  // A decoding channel that has ended or been stopped yields ENDED instead of data.
  if (ch->state != BASS_ACTIVE_PLAYING) return Fail(BASS_ERROR_ENDED, kDwordError);
  const uint32_t chans = ch->chans();
  // 1 for 8-bit channels, 2 for 16-bit ones.
  const uint32_t bytes_per_sample = ch->block() / chans;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // The request is rounded down to whole frames: 1000 bytes with 4-byte blocks asks for 250
  // frames.
  uint32_t wanted = length / ch->block();
  uint32_t written = 0;
  std::vector<int16_t> pcm;
  while (written < wanted) {
    uint32_t n = std::min(kDecodeChunk, wanted - written);
    pcm.resize(static_cast<size_t>(n) * chans);
    uint32_t got = ch->Decode(pcm.data(), n);
    for (size_t i = 0; i < static_cast<size_t>(got) * chans; ++i) {
      // 8-bit output takes the high byte and shifts it to unsigned (-32768 gives 0, 0 gives 128).
      // 16-bit output is written low byte first.
      if (bytes_per_sample == 1) {
        *out++ = static_cast<uint8_t>((pcm[i] >> 8) + 128);
      } else {
        *out++ = static_cast<uint8_t>(pcm[i]);
        *out++ = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
      }
    }
    written += got;
    // A short decode marks the end, so the result can be smaller than length, even 0.
    if (got < n) break;
  }
  return Ok<DWORD>(written * ch->block());
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  Library& lib = Lib();
  // Decoding channels never play, and playback needs running output; paused or stopped output
  // fails with START.
  if (ch->decoding()) return Fail(BASS_ERROR_DECODE, FALSE);
  if (lib.output != Output::Running) return Fail(BASS_ERROR_START, FALSE);
  // Restart rewinds even a playing channel. Without restart, a playing channel is left as is and a
  // paused one resumes where it stopped.
  if (restart) {
    ch->Rewind();
  } else if (ch->state == BASS_ACTIVE_PLAYING) {
    return Ok(TRUE);
  } else if (ch->AtEnd()) {
    ch->Rewind();  // an ended channel starts again from the beginning
  }
  ch->state = BASS_ACTIVE_PLAYING;
  return Ok(TRUE);
}

BOOL BASS_ChannelPause(DWORD handle) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  if (ch->decoding()) return Fail(BASS_ERROR_DECODE, FALSE);
  // A paused channel fails with ALREADY. Any other state that is not playing fails with NOPLAY.
  if (ch->state == BASS_ACTIVE_PAUSED) return Fail(BASS_ERROR_ALREADY, FALSE);
  if (ch->state != BASS_ACTIVE_PLAYING) return Fail(BASS_ERROR_NOPLAY, FALSE);
  ch->state = BASS_ACTIVE_PAUSED;
  return Ok(TRUE);
}

BOOL BASS_ChannelStop(DWORD handle) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  // Decoding channels stop too; BASS_ChannelGetData then fails with ENDED until
  // BASS_ChannelSetPosition revives them.
  ch->state = BASS_ACTIVE_STOPPED;
  return Ok(TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  // A handle that does not resolve reports stopped, with the error code set.
  if (!ch) return BASS_ACTIVE_STOPPED;
  Library& lib = Lib();
  // Paused output shows as paused without touching the channel's state, so BASS_Start resumes it
  // as playing.
  if (ch->state == BASS_ACTIVE_PLAYING && !ch->decoding() && lib.output == Output::Paused) {
    return Ok<DWORD>(BASS_ACTIVE_PAUSED);
  }
  return Ok<DWORD>(ch->state);
}

QWORD BASS_ChannelGetLength(DWORD handle) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return kQwordError;
  // Length in bytes is whole frames times the block size.
  return Ok<QWORD>(ch->Frames() * ch->block());
}

QWORD BASS_ChannelGetPosition(DWORD handle) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return kQwordError;
  return Ok<QWORD>(ch->Position() * ch->block());
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return FALSE;
  // The position counts as order and row only for music, with the top 32 bits clear and bit 31
  // set; anything else is a byte offset.
  if (ch->kind == Kind::Music && (pos >> 32) == 0 && (pos & kMusicPositionFlag)) {
    // Order in the low word, row (with the flag bit) in the high word.
    auto music = std::static_pointer_cast<Music>(ch);
    // Masking with 0x7FFF removes the marker bit: 0x80050003 seeks to order 3, row 5.
    if (!music->SeekRow(static_cast<uint32_t>(pos & 0xFFFF), static_cast<uint32_t>(pos >> 16) & 0x7FFF)) {
      return Fail(BASS_ERROR_POSITION, FALSE);
    }
  } else {
    // Byte offsets round down to a frame. The exact end is allowed; anything past it fails.
    uint64_t frame = pos / ch->block();
    if (frame > ch->Frames()) return Fail(BASS_ERROR_POSITION, FALSE);
    ch->SetPosition(frame);
  }
  // Seeking a decoding channel makes it playing again unless it lands at the end, which revives an
  // ended or stopped decoder.
  if (ch->decoding()) ch->state = ch->AtEnd() ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
  return Ok(TRUE);
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, float pos) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return kQwordError;
  // 1.5 s at 44100 Hz with 4-byte blocks is 66150 frames, or 264600 bytes. Negative results and
  // NaN fail the >= test; results above 1e15 are also rejected.
  double frames = std::floor(static_cast<double>(pos) * ch->native_rate());
  if (!(frames >= 0) || frames > 1e15) return Fail(BASS_ERROR_ILLPARAM, kQwordError);
  return Ok<QWORD>(static_cast<QWORD>(frames) * ch->block());
}

float BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  auto lock = Enter();
  auto ch = Resolve<Channel>(handle);
  if (!ch) return -1.0f;
  // The inverse of BASS_ChannelSeconds2Bytes: 264600 bytes / 4 / 44100 gives 1.5 s. A handle that
  // does not resolve returns -1.
  double frames = static_cast<double>(pos) / ch->block();
  return Ok(static_cast<float>(frames / ch->native_rate()));
}

}  // extern "C"

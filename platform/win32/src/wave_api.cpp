// The waveIn and waveOut functions: device enumeration and capabilities,
// opening and closing, and the calls that pass on to the open stream.

#include <cstring>

#include "standin/detail/paths.h"
#include "wave_internal.h"
#include "win32/codepage.h"

using namespace standin::detail;
using standin::wave::Call;

namespace {

// Every flag bit Open accepts; any other bit fails with MMSYSERR_INVALFLAG before the callback
// kind is checked.
constexpr DWORD kOpenFlags = CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_MAPPED | WAVE_FORMAT_DIRECT;
constexpr DWORD kStandardFormats = WAVE_FORMAT_1M08 | WAVE_FORMAT_1S08 | WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 |
                                   WAVE_FORMAT_2M08 | WAVE_FORMAT_2S08 | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 |
                                   WAVE_FORMAT_4M08 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;
constexpr DWORD kMinRate = 1000;
constexpr DWORD kMaxRate = 192000;

// Returns a copy taken under the device lock, so callers read the names without holding it.
std::vector<std::string> DeviceNames(WaveDirection direction) {
  auto& d = Devices();
  std::lock_guard<std::mutex> g(d.lock);
  return direction == WaveDirection::In ? d.inputs : d.outputs;
}

// The device an id names (the mapper takes the first); false when none.
bool ResolveDevice(WaveDirection direction, UINT_PTR id, UINT* device, std::string* name) {
  std::vector<std::string> names = DeviceNames(direction);
  // The mapper resolves to device 0, so with no devices in that direction it fails like any other
  // id.
  if (id == WAVE_MAPPER) id = 0;
  if (id >= names.size()) return false;
  *device = static_cast<UINT>(id);
  if (name) *name = names[id];
  return true;
}

bool ValidFormat(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  // The fields must agree: stereo 16-bit at 44100 Hz needs nBlockAlign 4 and nAvgBytesPerSec
  // 176400.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  if (f.nSamplesPerSec < kMinRate || f.nSamplesPerSec > kMaxRate) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// The checks run in a fixed order that decides which error a caller sees: injected failure, flags,
// callback kind, format pointer, device, then format. A WAVE_FORMAT_QUERY call stops after the
// format check and succeeds without needing out or a callback, and without creating a stream.
MMRESULT Open(WaveDirection direction, uint32_t* out, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback,
              DWORD_PTR instance, DWORD flags) {
  MMRESULT injected;
  if (TakeWaveFailure(direction == WaveDirection::In ? Call::InOpen : Call::OutOpen, &injected)) return injected;
  if (flags & ~kOpenFlags) return MMSYSERR_INVALFLAG;
  const DWORD kind = flags & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION && kind != CALLBACK_EVENT && kind != CALLBACK_WINDOW &&
      kind != CALLBACK_THREAD) {
    return MMSYSERR_INVALFLAG;
  }
  if (!format) return MMSYSERR_INVALPARAM;
  UINT device = 0;
  if (!ResolveDevice(direction, id, &device, nullptr)) return MMSYSERR_BADDEVICEID;
  if (!ValidFormat(*format)) return WAVERR_BADFORMAT;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!out) return MMSYSERR_INVALPARAM;
  if (kind != CALLBACK_NULL && !callback) return MMSYSERR_INVALPARAM;
  auto stream = std::make_shared<WaveStream>(direction, device, *format, kind, callback, instance);
  const uint32_t value = WaveStreams().Insert(stream);
  // A zero handle value from the table means the stream was not entered.
  if (!value) return MMSYSERR_NOMEM;
  // Begin runs after Insert so that the open message and the callback thread use the real handle
  // value; *out is written only after this.
  stream->Begin(value);
  *out = value;
  return MMSYSERR_NOERROR;
}

std::shared_ptr<WaveStream> Find(WaveDirection direction, uint32_t value) {
  auto stream = WaveStreams().Get(value);
  // A handle of the other direction counts as not found, so passing a waveOut handle to a waveIn
  // call gives MMSYSERR_INVALHANDLE.
  return stream && stream->direction() == direction ? stream : nullptr;
}

MMRESULT Close(WaveDirection direction, uint32_t value) {
  auto stream = Find(direction, value);
  if (!stream) return MMSYSERR_INVALHANDLE;
  MMRESULT r = stream->Close();
  // When Close fails, for instance with buffers still queued, the stream stays in the table and
  // the handle remains usable.
  if (r == MMSYSERR_NOERROR) WaveStreams().Remove(value);
  return r;
}

// Runs one call on the stream a handle names, after any injected failure.
template <class H, class F>
MMRESULT With(WaveDirection direction, H wave, F call) {
  // The shared_ptr keeps the stream alive for the whole call even if it is removed from the table
  // meanwhile.
  auto stream = Find(direction, HandleValue(wave));
  if (!stream) return MMSYSERR_INVALHANDLE;
  return call(*stream);
}

template <class H, class F>
MMRESULT WithFailure(WaveDirection direction, H wave, Call failure, F call) {
  // The handle is checked before the injected failure is taken, so a call with a bad handle leaves
  // the injection for a later call.
  auto stream = Find(direction, HandleValue(wave));
  if (!stream) return MMSYSERR_INVALHANDLE;
  MMRESULT injected;
  if (TakeWaveFailure(failure, &injected)) return injected;
  return call(*stream);
}

// The name cut to at most `bytes` bytes without splitting a double-byte
// character.
std::string CutName(const std::string& name, size_t bytes) {
  size_t at = 0;
  while (at < name.size()) {
    // A lead byte in the last position counts as one byte. With bytes 31 and a two-byte character
    // at offset 30, the cut stops at 30.
    size_t n = IsGbkLeadByte(static_cast<unsigned char>(name[at])) && at + 1 < name.size() ? 2 : 1;
    if (at + n > bytes) break;
    at += n;
  }
  return name.substr(0, at);
}

template <class Caps>
void FillCaps(Caps* caps, UINT device, const std::string& name) {
  // Zeroing first leaves every field not set here, and the tail of szPname, at zero.
  std::memset(caps, 0, sizeof *caps);
  caps->wMid = 1;
  caps->wPid = static_cast<WORD>(device + 1);
  caps->vDriverVersion = 0x0100;
  caps->dwFormats = kStandardFormats;
  caps->wChannels = 2;
  // Taking one byte less than the name array leaves room for the terminator in the narrow copy.
  const std::string cut = CutName(name, MAXPNAMELEN - 1);
  if constexpr (sizeof caps->szPname[0] == 1) {
    std::memcpy(caps->szPname, cut.c_str(), cut.size() + 1);
  } else {
    // The W form converts the cut name from code page 936; if the conversion fails, the name is
    // left empty.
    if (MultiByteToWideChar(936, 0, cut.c_str(), -1, caps->szPname, MAXPNAMELEN) <= 0) caps->szPname[0] = 0;
  }
}

template <class Caps>
MMRESULT GetCaps(WaveDirection direction, UINT_PTR id, Caps* caps, UINT size) {
  // The caller's size must cover the whole structure of this variant.
  if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  UINT device = 0;
  std::string name;
  if (!ResolveDevice(direction, id, &device, &name)) return MMSYSERR_BADDEVICEID;
  FillCaps(caps, device, name);
  // Only structures with a dwSupport member (the output ones) get the volume flags; the
  // requires-expression makes this choice at compile time.
  if constexpr (requires { caps->dwSupport; }) caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

constexpr WaveDirection kIn = WaveDirection::In;
constexpr WaveDirection kOut = WaveDirection::Out;

}  // namespace

extern "C" {

// ---- waveIn -----------------------------------------------------------------

UINT waveInGetNumDevs() { return static_cast<UINT>(DeviceNames(kIn).size()); }

MMRESULT waveInGetDevCapsA(UINT_PTR device, LPWAVEINCAPSA caps, UINT size) { return GetCaps(kIn, device, caps, size); }

MMRESULT waveInGetDevCapsW(UINT_PTR device, LPWAVEINCAPSW caps, UINT size) { return GetCaps(kIn, device, caps, size); }

MMRESULT waveInOpen(LPHWAVEIN out, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags) {
  uint32_t value = 0;
  // A null out is passed on as null so that Open can reject it, unless the call is only a format
  // query.
  MMRESULT r = Open(kIn, out ? &value : nullptr, device, format, callback, instance, flags);
  // A format query yields no handle.
  if (r == MMSYSERR_NOERROR && out && !(flags & WAVE_FORMAT_QUERY)) *out = MakeHandle<HWAVEIN>(value);
  return r;
}

MMRESULT waveInClose(HWAVEIN wave) { return Close(kIn, HandleValue(wave)); }

MMRESULT waveInPrepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size) {
  return WithFailure(kIn, wave, Call::InPrepare, [&](WaveStream& s) { return s.Prepare(header, size); });
}

MMRESULT waveInUnprepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size) {
  // Unprepare, stop, reset, pause, restart and close go through With, so they never take an
  // injected failure.
  return With(kIn, wave, [&](WaveStream& s) { return s.Unprepare(header, size); });
}

MMRESULT waveInAddBuffer(HWAVEIN wave, LPWAVEHDR header, UINT size) {
  return WithFailure(kIn, wave, Call::InAddBuffer, [&](WaveStream& s) { return s.Queue(header, size); });
}

// The input-start hook is taken only after a successful start, so a failed start leaves it for the
// next one.
MMRESULT waveInStart(HWAVEIN wave) {
  const MMRESULT r = WithFailure(kIn, wave, Call::InStart, [](WaveStream& s) { return s.Run(); });
  if (r != MMSYSERR_NOERROR) return r;
  if (auto hook = TakeInputStartHook()) hook();
  return r;
}

MMRESULT waveInStop(HWAVEIN wave) {
  // Stop maps to Halt, which hands back a partly filled recording buffer.
  return With(kIn, wave, [](WaveStream& s) { return s.Halt(); });
}

MMRESULT waveInReset(HWAVEIN wave) {
  return With(kIn, wave, [](WaveStream& s) { return s.Reset(); });
}

// ---- waveOut ----------------------------------------------------------------

UINT waveOutGetNumDevs() { return static_cast<UINT>(DeviceNames(kOut).size()); }

MMRESULT waveOutGetDevCapsA(UINT_PTR device, LPWAVEOUTCAPSA caps, UINT size) {
  return GetCaps(kOut, device, caps, size);
}

MMRESULT waveOutGetDevCapsW(UINT_PTR device, LPWAVEOUTCAPSW caps, UINT size) {
  return GetCaps(kOut, device, caps, size);
}

MMRESULT waveOutOpen(LPHWAVEOUT out, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags) {
  uint32_t value = 0;
  MMRESULT r = Open(kOut, out ? &value : nullptr, device, format, callback, instance, flags);
  if (r == MMSYSERR_NOERROR && out && !(flags & WAVE_FORMAT_QUERY)) *out = MakeHandle<HWAVEOUT>(value);
  return r;
}

MMRESULT waveOutClose(HWAVEOUT wave) { return Close(kOut, HandleValue(wave)); }

MMRESULT waveOutPrepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
  return WithFailure(kOut, wave, Call::OutPrepare, [&](WaveStream& s) { return s.Prepare(header, size); });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
  return With(kOut, wave, [&](WaveStream& s) { return s.Unprepare(header, size); });
}

MMRESULT waveOutWrite(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
  return WithFailure(kOut, wave, Call::OutWrite, [&](WaveStream& s) { return s.Queue(header, size); });
}

MMRESULT waveOutPause(HWAVEOUT wave) {
  // Pause maps to the same Halt, which for output keeps the current block queued.
  return With(kOut, wave, [](WaveStream& s) { return s.Halt(); });
}

MMRESULT waveOutRestart(HWAVEOUT wave) {
  return With(kOut, wave, [](WaveStream& s) { return s.Run(); });
}

MMRESULT waveOutReset(HWAVEOUT wave) {
  return With(kOut, wave, [](WaveStream& s) { return s.Reset(); });
}

}  // extern "C"

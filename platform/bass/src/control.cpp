// Test control of the library (standin/bass.h).

#include "library.h"

namespace standin::bass {

using namespace detail;

// Returns the library to its first state: Close frees every object and shuts the device, then the
// test settings, error, counters and captured sound are cleared. It takes the plain lock, so
// nothing is mixed first.
void Reset() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mu);
  lib.Close();
  lib.running_ms = 0;
  lib.mixed = 0;
  lib.version = kDefaultVersion;
  lib.no_device = false;
  lib.sink_path.clear();
  lib.config.clear();
  lib.error = BASS_OK;
  lib.captured.clear();
  lib.dropped = 0;
}

void SetVersion(uint32_t version) {
  std::lock_guard<std::mutex> lock(Lib().mu);
  Lib().version = version;
}

void SetNoDevice(bool no_device) {
  std::lock_guard<std::mutex> lock(Lib().mu);
  Lib().no_device = no_device;
}

// Taking the lock through Enter mixes up to the clock's reading; the lock is dropped on return, so
// the only effect is rendering.
void RenderNow() { auto lock = Enter(); }

bool IsInitialised() {
  std::lock_guard<std::mutex> lock(Lib().mu);
  return Lib().inited;
}

int Device() {
  std::lock_guard<std::mutex> lock(Lib().mu);
  return Lib().device;
}

uint32_t OutputRate() {
  std::lock_guard<std::mutex> lock(Lib().mu);
  return Lib().rate;
}

uintptr_t InitWindow() {
  std::lock_guard<std::mutex> lock(Lib().mu);
  return Lib().window;
}

uint32_t Config(uint32_t option) {
  std::lock_guard<std::mutex> lock(Lib().mu);
  return Lib().ConfigValue(option);
}

int LastError() {
  std::lock_guard<std::mutex> lock(Lib().mu);
  return Lib().error;
}

std::optional<ChannelState> GetChannelState(uint32_t handle) {
  // Enter mixes first, so the attribute values below are read at the current mixed frame count; a
  // handle that is not a channel gives nullopt.
  auto lock = Enter();
  Library& lib = Lib();
  auto ch = lib.FindChannel(handle);
  if (!ch) return std::nullopt;
  ChannelState s{};
  s.kind = ch->kind;
  s.freq = static_cast<uint32_t>(ch->freq.Value(lib.mixed));
  s.volume = static_cast<uint32_t>(ch->volume.Value(lib.mixed));
  s.pan = static_cast<int>(ch->pan.Value(lib.mixed));
  s.flags = ch->flags();
  s.active = ch->state;
  s.sliding = ch->SlidingBits(lib.mixed);
  // Position and length go from frames to bytes: for a 16-bit stereo channel block() is 4, so
  // frame 100 reads as 400.
  s.position = ch->Position() * ch->block();
  s.length = ch->Frames() * ch->block();
  if (ch->kind == Kind::Music) {
    const auto& music = static_cast<const Music&>(*ch);
    s.order = music.cursor().order();
    s.row = music.cursor().row();
  }
  s.native_freq = ch->native_rate();
  s.chans = ch->chans();
  return s;
}

namespace {
size_t CountOf(Kind kind) {
  std::lock_guard<std::mutex> lock(Lib().mu);
  size_t n = 0;
  // Counts by kind over a snapshot of the handle table, under the plain lock without mixing.
  for (const auto& entry : Lib().objects.Snapshot()) n += entry.second->kind == kind;
  return n;
}
}  // namespace

size_t LiveSamples() { return CountOf(Kind::Sample); }
size_t LiveSampleChannels() { return CountOf(Kind::SampleChannel); }
size_t LiveStreams() { return CountOf(Kind::Stream); }
size_t LiveMusic() { return CountOf(Kind::Music); }

std::vector<int16_t> TakeOutput() {
  auto lock = Enter();
  std::vector<int16_t> out = std::move(Lib().captured);
  // A moved-from vector is valid but unspecified, so it is cleared to start the next capture
  // empty.
  Lib().captured.clear();
  return out;
}

uint64_t DroppedFrames() {
  std::lock_guard<std::mutex> lock(Lib().mu);
  return Lib().dropped;
}

uint64_t MixedFrames() {
  auto lock = Enter();
  return Lib().mixed;
}

void SetOutputFile(const std::string& host_path) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mu);
  lib.sink_path = host_path;
  // An empty path closes the sink. Otherwise the file opens at once, as 2 channels at the output
  // rate, only when the library is initialised on a device other than 0; in every other case only
  // the path is kept.
  if (host_path.empty()) {
    lib.sink.Close();
  } else if (lib.inited && lib.device != 0) {
    lib.sink.Open(host_path, lib.rate, 2);
  }
}

}  // namespace standin::bass

// Test control of waveform audio: devices, microphone signals, speaker
// records and failures.

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <utility>

#include "wave_internal.h"

namespace standin::detail {

namespace {

// Holds the test-controlled state of waveform audio: the device name lists, per-device microphone
// signals, speaker records, queued call failures, stall flags and a one-shot input-start hook, all
// in one process-wide WaveDevices guarded by its lock. The wave:: functions change that state
// under the lock. Where a change matters to open streams, they then wake those streams through the
// WaveStreams handle table. MicSignal::At turns a signal into one sample per device frame.
// TakeWaveFailure and TakeInputStartHook consume the setup that tests queue. Reset restores the
// defaults and wakes every open stream.
const char* const kDefaultMicrophone = "Standin Microphone";
const char* const kDefaultSpeaker = "Standin Speaker";

// Returns d to one input and one output device and empties every per-device map, the failure queue
// and the hook. Reset calls it with d.lock held.
void DefaultDevices(WaveDevices& d) {
  d.inputs = {kDefaultMicrophone};
  d.outputs = {kDefaultSpeaker};
  d.mics.clear();
  d.speakers.clear();
  d.failures.clear();
  d.stalled_in.clear();
  d.stalled_out.clear();
  d.on_input_start = nullptr;
}

// Wakes the streams open on one device of one direction.
void WakeStreams(WaveDirection direction, UINT device) {
  // Streams of the other direction, or on another device, stay asleep.
  for (auto& [value, stream] : WaveStreams().Snapshot()) {
    if (stream->direction() == direction && stream->device() == device) stream->Wake();
  }
}

void SetSignal(UINT device, const MicSignal& signal) {
  auto& d = Devices();
  std::lock_guard<std::mutex> g(d.lock);
  d.mics[device] = signal;
}

// The samples of a WAVE file as mono 16-bit.
bool ReadWavMono(const std::string& host_path, std::vector<int16_t>* mono, uint32_t* rate) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return false;
  // Reads the whole file into memory before it is parsed.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WavInfo info;
  if (ParseWav(bytes.data(), bytes.size(), &info) != WavStatus::Ok) return false;
  // Decoded frames are interleaved, with chans samples per frame.
  std::vector<int16_t> frames(static_cast<size_t>(info.frames) * info.chans);
  if (info.frames) DecodeFrames(info.encoding, info.chans, info.data, 0, static_cast<uint32_t>(info.frames), frames.data());
  mono->resize(static_cast<size_t>(info.frames));
  // Mixes down by averaging the channels. A stereo frame of 1000 and -200 sums to 800 in the int32
  // and stores 400, and the wider sum keeps the addition from overflowing int16.
  for (size_t f = 0; f < mono->size(); ++f) {
    int32_t sum = 0;
    for (uint32_t c = 0; c < info.chans; ++c) sum += frames[f * info.chans + c];
    (*mono)[f] = static_cast<int16_t>(sum / static_cast<int32_t>(info.chans));
  }
  *rate = info.rate;
  return true;
}

}  // namespace

WaveDevices& Devices() {
  // Built once on first use, because static local initialisation runs exactly once even across
  // threads, and the defaults are applied before any caller gets the reference.
  static auto* devices = [] {
    auto* d = new WaveDevices();  // lives until exit, as the streams may
    DefaultDevices(*d);
    return d;
  }();
  return *devices;
}

HandleTable<WaveStream>& WaveStreams() {
  static auto* table = new HandleTable<WaveStream>();  // lives until exit
  return *table;
}

std::function<void()> TakeInputStartHook() {
  auto& d = Devices();
  std::lock_guard<std::mutex> g(d.lock);
  // Hands the hook out and clears it, so each OnNextInputStart runs at most once.
  return std::exchange(d.on_input_start, nullptr);
}

// Consumes one queued failure for call. It writes the error and decrements the remaining count,
// dropping the entry once the count reaches zero. After FailNext(call, e, 2), the first two calls
// return true with e and the third returns false.
bool TakeWaveFailure(wave::Call call, MMRESULT* error) {
  auto& d = Devices();
  std::lock_guard<std::mutex> g(d.lock);
  auto it = d.failures.find(call);
  if (it == d.failures.end()) return false;
  *error = it->second.first;
  if (--it->second.second <= 0) d.failures.erase(it);
  return true;
}

int16_t MicSignal::At(uint64_t frame, uint32_t device_rate) const {
  switch (kind) {
    case Kind::Silence:
      return 0;
    case Kind::Tone: {
      // Time in seconds is frame / device_rate. Frame 11025 at 44100 Hz is t = 0.25, so a 1 Hz
      // tone of amplitude 1000 gives 1000 * sin(pi/2) = 1000.
      const double t = static_cast<double>(frame) / device_rate;
      return static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * t)));
    }
    case Kind::Samples: {
      if (!samples || samples->empty()) return 0;
      // Maps the device frame to a source index by the ratio of rates. With 8000 Hz samples on a
      // 44100 Hz device, frame 44100 reads index 8000. Past the end, a looped signal wraps by
      // modulo and any other signal returns silence.
      uint64_t index = frame * rate / device_rate;
      if (index >= samples->size()) {
        if (!loop) return 0;
        index %= samples->size();
      }
      return (*samples)[index];
    }
  }
  return 0;
}

}  // namespace standin::detail

namespace standin::wave {

using detail::Devices;
using detail::MicSignal;
using detail::WaveDirection;

void Reset() {
  auto& d = Devices();
  {
    std::lock_guard<std::mutex> g(d.lock);
    detail::DefaultDevices(d);
  }
  // The lock is released before the wake, so the woken streams can take it to read the restored
  // state.
  for (auto& [value, stream] : detail::WaveStreams().Snapshot()) stream->Wake();
}

void SetInputDevices(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> g(Devices().lock);
  Devices().inputs = names;
}

void SetOutputDevices(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> g(Devices().lock);
  Devices().outputs = names;
}

int LiveStreams() { return static_cast<int>(detail::WaveStreams().Count()); }

void WaitForDevices() {
  for (auto& [value, stream] : detail::WaveStreams().Snapshot()) stream->CatchUp();
}

void PlaySamples(UINT device, std::vector<int16_t> samples, uint32_t rate, bool loop) {
  MicSignal s;
  s.kind = MicSignal::Kind::Samples;
  s.samples = std::make_shared<const std::vector<int16_t>>(std::move(samples));
  // A rate of zero falls back to 8000 Hz.
  s.rate = rate ? rate : 8000;
  s.loop = loop;
  detail::SetSignal(device, s);
}

bool PlayWavFile(UINT device, const std::string& host_path, bool loop) {
  std::vector<int16_t> mono;
  uint32_t rate = 0;
  if (!detail::ReadWavMono(host_path, &mono, &rate)) return false;
  PlaySamples(device, std::move(mono), rate, loop);
  return true;
}

void PlayTone(UINT device, double hz, int16_t amplitude) {
  MicSignal s;
  s.kind = MicSignal::Kind::Tone;
  s.hz = hz;
  s.amplitude = amplitude;
  detail::SetSignal(device, s);
}

void PlaySilence(UINT device) { detail::SetSignal(device, MicSignal{}); }

std::vector<WrittenBlock> SpeakerBlocks(UINT device) {
  std::lock_guard<std::mutex> g(Devices().lock);
  // operator[] creates an empty record for a device never seen, so such a device returns no
  // blocks. The vector is returned by value.
  return Devices().speakers[device].blocks;
}

void ClearSpeaker(UINT device) {
  std::lock_guard<std::mutex> g(Devices().lock);
  auto& speaker = Devices().speakers[device];
  // Advances first_serial by the number of blocks dropped, so later blocks keep counting on from
  // there instead of restarting.
  speaker.first_serial += speaker.blocks.size();
  speaker.blocks.clear();
}

void RecordSpeakerToFile(UINT device, const std::string& host_path) {
  std::lock_guard<std::mutex> g(Devices().lock);
  Devices().speakers[device].file = host_path;
}

void FailNext(Call call, MMRESULT error, int times) {
  std::lock_guard<std::mutex> g(Devices().lock);
  // A count of zero or less cancels any queued failure for call. Otherwise the new error and count
  // replace any earlier entry.
  if (times <= 0) {
    Devices().failures.erase(call);
    return;
  }
  Devices().failures[call] = {error, times};
}

void OnNextInputStart(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(Devices().lock);
  Devices().on_input_start = std::move(hook);
}

void SetInputStalled(UINT device, bool stalled) {
  {
    std::lock_guard<std::mutex> g(Devices().lock);
    Devices().stalled_in[device] = stalled;
  }
  // The flag is written under the lock, and only that device's input streams are woken afterwards
  // to see it.
  detail::WakeStreams(WaveDirection::In, device);
}

void SetOutputStalled(UINT device, bool stalled) {
  {
    std::lock_guard<std::mutex> g(Devices().lock);
    Devices().stalled_out[device] = stalled;
  }
  detail::WakeStreams(WaveDirection::Out, device);
}

}  // namespace standin::wave

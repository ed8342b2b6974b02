#pragma once
// Test control of waveform audio (namespace standin::wave): the devices and
// their names, what each microphone hears, what each speaker was given, and
// failures. Production code never calls this.
//
// Time: devices run on the stand-in clock. With a manual clock a test
// advances the clock and then calls WaitForDevices, after which every
// buffer due by then has come back through its callback.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win32/wave.h"

namespace standin::wave {

// Closes nothing, but restores the defaults for what is opened next: one
// microphone "Standin Microphone" and one speaker "Standin Speaker", silent
// microphones, empty speaker records without files, no failures, nothing
// stalled.
void Reset();

// ---- Devices ----------------------------------------------------------------
// The devices in id order (GBK names; caps cut them to 31 bytes). Open
// streams keep the device they were opened on.
void SetInputDevices(const std::vector<std::string>& names);
void SetOutputDevices(const std::vector<std::string>& names);

// Streams opened and not yet closed (both directions).
int LiveStreams();

// Waits until every open stream has returned each buffer that is due at the
// clock's current reading and has delivered every message it owes. Returns
// at once when called from a device's callback.
void WaitForDevices();

// ---- Microphones ------------------------------------------------------------
// What an input device records, from the first frame after waveInStart (the
// position restarts at each waveInReset and open). Samples are mono at their
// own rate; the device takes the nearest sample for each of its frames and
// copies it to every channel (8-bit formats keep the high byte). After the
// last sample the microphone is silent unless it loops.
void PlaySamples(UINT device, std::vector<int16_t> samples, uint32_t rate, bool loop);
// The same from a WAVE file (host path; PCM 8/16-bit or mu-law, stereo
// mixed down). False, and nothing changed, when it cannot be read.
bool PlayWavFile(UINT device, const std::string& host_path, bool loop);
// A sine tone of the given frequency and peak amplitude.
void PlayTone(UINT device, double hz, int16_t amplitude);
// Silence.
void PlaySilence(UINT device);

// ---- Speakers ---------------------------------------------------------------
// One block given to waveOutWrite.
struct WrittenBlock {
  uint32_t written_at = 0;     // timeGetTime at the write
  uint32_t started_at = 0;     // when its first frame played (set once played)
  std::vector<uint8_t> data;   // the bytes as written
  uint32_t played_bytes = 0;   // bytes played: all of them, fewer after a reset
  bool done = false;           // returned to the program
};
// Every block written to an output device since Reset or ClearSpeaker, in
// write order. They stay after the stream closes.
std::vector<WrittenBlock> SpeakerBlocks(UINT device);
void ClearSpeaker(UINT device);
// Also writes what the device plays (16-bit, the opened rate and channels;
// silence where it ran dry between blocks) into a WAVE file, started anew
// at each open. An empty path stops writing.
void RecordSpeakerToFile(UINT device, const std::string& host_path);

// ---- Failures ---------------------------------------------------------------
enum class Call { InOpen, InPrepare, InAddBuffer, InStart, OutOpen, OutPrepare, OutWrite };
// The next `times` calls of that kind fail with `error` and change nothing.
void FailNext(Call call, MMRESULT error, int times = 1);
// Runs `hook` once, on the caller's thread, inside the next waveInStart that
// succeeds, after the device has started and before the call returns: a
// test can let time pass there (AdvanceClock, then WaitForDevices), as a
// driver may hand a buffer back before waveInStart has returned.
void OnNextInputStart(std::function<void()> hook);
// A stalled device keeps what is queued to it and returns nothing, as a
// driver that stopped delivering; its clock runs on. A reset or un-stalling
// returns what is due.
void SetInputStalled(UINT device, bool stalled);
void SetOutputStalled(UINT device, bool stalled);

}  // namespace standin::wave

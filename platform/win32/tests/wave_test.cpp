// Waveform audio: devices and capabilities, recording and playback paced by
// the stand-in clock, messages on the device's own thread, the header rules,
// scripted microphones, recording speakers and failures.

#include <gtest/gtest.h>
#include <windows.h>

#include <mmsystem.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "standin/detail/wav.h"
#include "standin/wave.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"

namespace {

namespace sw = standin::win32;
namespace wv = standin::wave;

// Builds a PCM format whose block size and byte rate follow from the other fields; for kVoice, 1
// channel times 16 bits over 8 gives a 2-byte block and 8000 times 2 gives 16000 bytes per second,
// so 960 bytes hold 480 samples.
WAVEFORMATEX Format(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

const WAVEFORMATEX kVoice = Format(8000, 1, 16);  // 960 bytes = 60 ms

// Consecutive values starting at from, so a test can tell exactly which samples a buffer received
// and where a stream resumed.
std::vector<int16_t> Ramp(size_t n, int16_t from = 1) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(from + static_cast<int>(i));
  return v;
}

// Reads the first bytes / 2 little-endian 16-bit samples of the header's buffer; an odd last byte
// is ignored.
std::vector<int16_t> Samples(const WAVEHDR& h, DWORD bytes) {
  std::vector<int16_t> v(bytes / 2);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<int16_t>(standin::detail::Le16(reinterpret_cast<const uint8_t*>(h.lpData) + 2 * i));
  }
  return v;
}

// One message as a callback saw it.
struct Seen {
  UINT msg;
  WAVEHDR* header;
  // Copied when the message arrived, since the header may be filled again afterwards.
  DWORD bytes;       // dwBytesRecorded at the time
  DWORD thread;      // the thread it came on
  uint32_t time;     // timeGetTime then
};

// Records every message of a stream; can queue each returned input buffer
// again, as a capture loop does.
struct Recorder {
  // Guards seen, requeue and instance_seen, which the device's callback thread writes while the
  // test thread reads.
  std::mutex lock;
  std::vector<Seen> seen;
  bool requeue = false;
  DWORD_PTR instance_seen = 0;

  // Returns a copy made under the lock, so callers can go through it while messages keep arriving.
  std::vector<Seen> Take() {
    std::lock_guard<std::mutex> g(lock);
    return seen;
  }
  std::vector<Seen> Of(UINT msg) {
    std::vector<Seen> out;
    for (const Seen& s : Take()) {
      if (s.msg == msg) out.push_back(s);
    }
    return out;
  }

  // Logs the message with the header's recorded byte count, or 0 when there is no header, then,
  // for a returned input buffer while requeue is set, adds the buffer back. The add comes after
  // the lock is released, so the recorder's mutex is not held across a call into the stream.
  static void CALLBACK InProc(HWAVEIN wave, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* self = reinterpret_cast<Recorder*>(instance);
    auto* h = reinterpret_cast<WAVEHDR*>(p1);
    bool again;
    {
      std::lock_guard<std::mutex> g(self->lock);
      self->seen.push_back({msg, h, h ? h->dwBytesRecorded : 0, GetCurrentThreadId(), timeGetTime()});
      self->instance_seen = instance;
      again = self->requeue;
    }
    if (msg == WIM_DATA && again) waveInAddBuffer(wave, h, sizeof *h);
  }
  // Playback messages carry no byte count here, so bytes is always 0.
  static void CALLBACK OutProc(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* self = reinterpret_cast<Recorder*>(instance);
    std::lock_guard<std::mutex> g(self->lock);
    self->seen.push_back({msg, reinterpret_cast<WAVEHDR*>(p1), 0, GetCurrentThreadId(), timeGetTime()});
  }
};

// Buffers with headers, as a program keeps them.
struct Buffers {
  // Each header points into its own data vector; the vectors are not resized afterwards, so those
  // pointers stay valid while the object lives.
  explicit Buffers(int count, DWORD bytes) : data(count, std::vector<char>(bytes)), headers(count) {
    for (int i = 0; i < count; ++i) {
      headers[i].lpData = data[i].data();
      headers[i].dwBufferLength = bytes;
    }
  }
  std::vector<std::vector<char>> data;
  std::vector<WAVEHDR> headers;
};

class WaveTest : public ::testing::Test {
 protected:
  // The manual clock starts at 1000 ms, so device time moves only through Advance or AdvanceClock.
  void SetUp() override {
    sw::ResetKernel();
    wv::Reset();
    sw::SetManualTime(1000);
  }
  void TearDown() override {
    EXPECT_EQ(wv::LiveStreams(), 0) << "a stream was left open";
    wv::Reset();
    sw::ResetKernel();
  }

  // After moving the clock, waits for the device threads, so the checks that follow see the
  // messages that span produced.
  void Advance(uint32_t ms) {
    sw::AdvanceClock(ms);
    wv::WaitForDevices();
  }

  HWAVEIN OpenIn(Recorder& r, const WAVEFORMATEX& f = kVoice) {
    HWAVEIN h = nullptr;
    // The Recorder's address is the instance value, which InProc casts back.
    EXPECT_EQ(waveInOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(&Recorder::InProc), reinterpret_cast<DWORD_PTR>(&r),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return h;
  }
  HWAVEOUT OpenOut(Recorder& r, const WAVEFORMATEX& f = kVoice) {
    HWAVEOUT h = nullptr;
    EXPECT_EQ(waveOutOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(&Recorder::OutProc), reinterpret_cast<DWORD_PTR>(&r),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return h;
  }
  void QueueAll(HWAVEIN h, Buffers& b) {
    for (auto& hdr : b.headers) {
      ASSERT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    }
  }
  // The order matters: the reset hands back every queued buffer so each header can be unprepared,
  // and close is refused while a buffer is still queued.
  void CloseIn(HWAVEIN h, Buffers& b) {
    EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    for (auto& hdr : b.headers) EXPECT_EQ(waveInUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  }
};

// ---- Devices ------------------------------------------------------------------

TEST_F(WaveTest, DevicesAndTheirCapabilities) {
  // Before any device list is set there is one input and one output device.
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  const std::string longName(40, 'x');
  wv::SetInputDevices({"Mic A", "\xC2\xF3\xBF\xCB\xB7\xE7", longName});  // 麦克风 in GBK
  wv::SetOutputDevices({});
  EXPECT_EQ(waveInGetNumDevs(), 3u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);

  WAVEINCAPSA a{};
  ASSERT_EQ(waveInGetDevCapsA(0, &a, sizeof a), MMSYSERR_NOERROR);
  EXPECT_STREQ(a.szPname, "Mic A");
  // WAVE_MAPPER answers with the first input device.
  ASSERT_EQ(waveInGetDevCapsA(WAVE_MAPPER, &a, sizeof a), MMSYSERR_NOERROR);
  EXPECT_STREQ(a.szPname, "Mic A");
  ASSERT_EQ(waveInGetDevCapsA(2, &a, sizeof a), MMSYSERR_NOERROR);
  // The 40-character name is cut to MAXPNAMELEN - 1 characters, leaving room for the terminating
  // null.
  EXPECT_EQ(std::string(a.szPname), std::string(MAXPNAMELEN - 1, 'x'));
  WAVEINCAPSW w{};
  // The second name is given as multibyte text and read back through the wide-character query.
  ASSERT_EQ(waveInGetDevCapsW(1, &w, sizeof w), MMSYSERR_NOERROR);
  EXPECT_EQ(std::wstring(w.szPname), L"\u9EA6\u514B\u98CE");

  EXPECT_EQ(waveInGetDevCapsA(3, &a, sizeof a), MMSYSERR_BADDEVICEID);
  // A caps size one byte short is refused even for a valid device.
  EXPECT_EQ(waveInGetDevCapsA(0, &a, sizeof a - 1), MMSYSERR_INVALPARAM);
  WAVEOUTCAPSA o{};
  EXPECT_EQ(waveOutGetDevCapsA(0, &o, sizeof o), MMSYSERR_BADDEVICEID);
  // With the output list empty, both a device number and the mapper fail.
  EXPECT_EQ(waveOutGetDevCapsA(WAVE_MAPPER, &o, sizeof o), MMSYSERR_BADDEVICEID);
}

TEST_F(WaveTest, OpenRefusesWhatNoDeviceCanDo) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    UINT device;
    DWORD flags;
    MMRESULT expected;
  };
  // Each variant breaks one field of kVoice: a tag that is not PCM, a block size of 4 where the
  // fields give 2, and a byte rate of 8000 where they give 16000.
  WAVEFORMATEX badTag = kVoice;
  badTag.wFormatTag = 2;
  WAVEFORMATEX badAlign = kVoice;
  badAlign.nBlockAlign = 4;
  WAVEFORMATEX badAverage = kVoice;
  badAverage.nAvgBytesPerSec = 8000;
  // Device 1 does not exist because the default list has one device; the query flag checks a
  // format without opening a stream, so even the good query leaves the handle null.
  const Case cases[] = {
      {"not PCM", badTag, 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"24-bit", Format(8000, 1, 24), 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"three channels", Format(8000, 3, 16), 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"block alignment", badAlign, 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"average rate", badAverage, 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"rate 0", Format(0, 1, 16), 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"no such device", kVoice, 1, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
      {"unknown flag", kVoice, 0, 0x100, MMSYSERR_INVALFLAG},
      {"unknown callback", kVoice, 0, 0x40000, MMSYSERR_INVALFLAG},
      {"function without one", kVoice, 0, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},
      {"query only", kVoice, 0, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {"query of a bad format", Format(8000, 1, 12), 0, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWAVEIN in = nullptr;
    // Every case is tried for input and output alike; whatever the result, no handle comes back
    // and no stream is left alive.
    EXPECT_EQ(waveInOpen(&in, c.device, &c.format, 0, 0, c.flags), c.expected);
    EXPECT_EQ(in, nullptr);
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveOutOpen(&out, c.device, &c.format, 0, 0, c.flags), c.expected);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(wv::LiveStreams(), 0);
  }
  HWAVEIN in = nullptr;
  EXPECT_EQ(waveInOpen(&in, 0, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

TEST_F(WaveTest, HandlesOfTheOtherDirectionOrClosedOnesAreRefused) {
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &kVoice, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // An input handle is refused where an output handle is expected, as are an input handle already
  // closed and a null one.
  EXPECT_EQ(waveOutReset(reinterpret_cast<HWAVEOUT>(in)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInStart(in), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInStart(nullptr), MMSYSERR_INVALHANDLE);
}

// ---- Recording ------------------------------------------------------------------

TEST_F(WaveTest, RecordingReturnsEachBufferWhenItsTimeHasPassedOnTheCallbackThread) {
  // Scripts 2000 microphone samples at 8 kHz, played once.
  wv::PlaySamples(0, Ramp(2000), 8000, false);
  Recorder r;
  HWAVEIN h = OpenIn(r);
  Buffers b(2, 960);
  QueueAll(h, b);
  // Time before the start is not recorded: the first buffer still begins at the first script
  // sample.
  Advance(500);  // nothing is recorded before the start
  EXPECT_TRUE(r.Of(WIM_DATA).empty());
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  const uint32_t start = timeGetTime();
  // A 960-byte buffer fills after 60 ms at 16000 bytes per second, so at 59 ms nothing has come
  // back.
  Advance(59);
  EXPECT_TRUE(r.Of(WIM_DATA).empty());
  Advance(1);
  auto data = r.Of(WIM_DATA);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].header, &b.headers[0]);
  EXPECT_EQ(data[0].bytes, 960u);
  EXPECT_EQ(data[0].time, start + 60);
  // The message comes on a thread other than the test's; the loop at the end checks that every
  // message of the stream used that same thread.
  EXPECT_NE(data[0].thread, GetCurrentThreadId());
  EXPECT_TRUE(b.headers[0].dwFlags & WHDR_DONE);
  EXPECT_FALSE(b.headers[0].dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(Samples(b.headers[0], 960), Ramp(480));
  Advance(60);
  ASSERT_EQ(r.Of(WIM_DATA).size(), 2u);
  // The second buffer carries on from sample 481, right after the first.
  EXPECT_EQ(Samples(b.headers[1], 960), Ramp(480, 481));
  CloseIn(h, b);

  auto all = r.Take();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all.front().msg, static_cast<UINT>(WIM_OPEN));
  EXPECT_EQ(all.back().msg, static_cast<UINT>(WIM_CLOSE));
  EXPECT_EQ(r.instance_seen, reinterpret_cast<DWORD_PTR>(&r));
  for (const Seen& s : all) EXPECT_EQ(s.thread, all.front().thread);
}

TEST_F(WaveTest, BuffersQueuedAgainFromTheCallbackRecordWithoutAGap) {
  // 8000 samples, more than the 4800 the ten buffers take, so the microphone never runs out.
  wv::PlaySamples(0, Ramp(8000), 8000, false);
  Recorder r;
  r.requeue = true;
  HWAVEIN h = OpenIn(r);
  Buffers b(3, 960);
  QueueAll(h, b);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  std::vector<int16_t> heard;
  for (int i = 0; i < 10; ++i) {
    Advance(60);
    auto data = r.Of(WIM_DATA);
    // Each 60 ms returns exactly one more buffer, which the callback has already queued again
    // behind the other two.
    ASSERT_EQ(data.size(), static_cast<size_t>(i + 1));
    auto s = Samples(*data.back().header, data.back().bytes);
    heard.insert(heard.end(), s.begin(), s.end());
  }
  // Ten buffers of 480 samples joined end to end match the script's first 4800 samples, so
  // re-queuing lost none.
  EXPECT_EQ(heard, Ramp(4800));
  {
    std::lock_guard<std::mutex> g(r.lock);
    // Turned off under the lock before closing; otherwise the buffers handed back by the reset
    // would be queued again and the close refused.
    r.requeue = false;
  }
  CloseIn(h, b);
}

TEST_F(WaveTest, StopHandsBackThePartBufferAndResetReturnsTheRest) {
  wv::PlaySamples(0, Ramp(4000), 8000, false);
  Recorder r;
  HWAVEIN h = OpenIn(r);
  Buffers b(3, 960);
  QueueAll(h, b);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  // At 90 ms the first buffer is full and the second holds 30 ms, 240 samples or 480 bytes, which
  // the stop returns at once.
  Advance(90);  // one whole buffer and half of the next
  ASSERT_EQ(waveInStop(h), MMSYSERR_NOERROR);
  auto data = r.Of(WIM_DATA);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1].header, &b.headers[1]);
  EXPECT_EQ(data[1].bytes, 480u);
  Advance(1000);  // stopped: nothing more
  EXPECT_EQ(r.Of(WIM_DATA).size(), 2u);
  // Recording goes on from where it stopped.
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  Advance(60);
  data = r.Of(WIM_DATA);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(Samples(b.headers[2], 960), Ramp(480, 721));

  // Unprepare and close refuse while a buffer is queued.
  ASSERT_EQ(waveInAddBuffer(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(h, &b.headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(h, &b.headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
  Advance(30);
  // The 30 ms since the add give header 0 half a buffer, which the reset returns before it
  // returns.
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  data = r.Of(WIM_DATA);
  ASSERT_EQ(data.size(), 4u);  // delivered before the reset returned
  EXPECT_EQ(data[3].bytes, 480u);
  // After a reset the microphone starts over.
  ASSERT_EQ(waveInAddBuffer(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  Advance(60);
  EXPECT_EQ(Samples(b.headers[0], 960), Ramp(480));
  CloseIn(h, b);
}

TEST_F(WaveTest, HeaderRules) {
  Recorder r;
  HWAVEIN h = OpenIn(r);
  Buffers b(1, 960);
  WAVEHDR& hdr = b.headers[0];
  // A header must be prepared before it is queued; prepare in turn refuses a short size and a null
  // header.
  EXPECT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(h, nullptr, sizeof hdr), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveInPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_TRUE(hdr.dwFlags & WHDR_PREPARED);
  // A copy marked prepared but one byte long, less than kVoice's 2-byte block, is refused.
  WAVEHDR tiny = hdr;
  tiny.dwFlags = WHDR_PREPARED;
  tiny.dwBufferLength = 1;
  EXPECT_EQ(waveInAddBuffer(h, &tiny, sizeof tiny), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveInUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_FALSE(hdr.dwFlags & WHDR_PREPARED);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, MicrophoneFormatsAndSources) {
  hall::testing::TempDir dir;
  // A stereo 16 kHz file: left 100 * i, right 100 * i + 2; heard as the mean
  // of both, every other frame at 8 kHz.
  std::vector<int16_t> stereo;
  for (int i = 0; i < 2000; ++i) {
    stereo.push_back(static_cast<int16_t>(100 * i));
    stereo.push_back(static_cast<int16_t>(100 * i + 2));
  }
  standin::detail::WavFileSink sink;
  ASSERT_TRUE(sink.Open(dir.File("voice.wav"), 16000, 2));
  sink.Append(stereo.data(), 2000);
  sink.Close();
  ASSERT_TRUE(wv::PlayWavFile(0, dir.File("voice.wav"), false));
  // A missing file fails and leaves the voice.wav script in place.
  EXPECT_FALSE(wv::PlayWavFile(0, dir.File("missing.wav"), false));

  Recorder r;
  HWAVEIN h = OpenIn(r);
  // 16 bytes is 8 samples at 8 kHz, 1 ms, so Advance(1) fills it; the expected values are source
  // frames 0, 2, ... 14, each heard as 100 * i + 1.
  Buffers b(1, 16);
  QueueAll(h, b);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  Advance(1);
  ASSERT_EQ(r.Of(WIM_DATA).size(), 1u);
  EXPECT_EQ(Samples(b.headers[0], 16), (std::vector<int16_t>{1, 201, 401, 601, 801, 1001, 1201, 1401}));
  CloseIn(h, b);

  // 8-bit stereo keeps the high byte, offset by 128, in both channels; a
  // sample sequence that ends goes silent unless it loops.
  struct Case {
    const char* name;
    bool loop;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"once", false, {0x81, 0x81, 0x82, 0x82, 0x80, 0x80, 0x80, 0x80}},
      {"looping", true, {0x81, 0x81, 0x82, 0x82, 0x81, 0x81, 0x82, 0x82}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The samples' high bytes are 1 and 2, heard as 0x81 and 0x82; the 8-byte stereo buffer holds
    // four frames, the last two past the script's end.
    wv::PlaySamples(0, {0x0100, 0x0200}, 8000, c.loop);
    Recorder r8;
    HWAVEIN h8 = OpenIn(r8, Format(8000, 2, 8));
    Buffers b8(1, 8);
    QueueAll(h8, b8);
    ASSERT_EQ(waveInStart(h8), MMSYSERR_NOERROR);
    Advance(1);
    ASSERT_EQ(r8.Of(WIM_DATA).size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(b8.data[0].begin(), b8.data[0].end()), c.expected);
    CloseIn(h8, b8);
  }
}

// ---- Playback --------------------------------------------------------------------

TEST_F(WaveTest, PlaybackReturnsBlocksAtTheDeviceRateAndTheSpeakerRecordsThem) {
  hall::testing::TempDir dir;
  // Speaker 0 keeps each played block and writes what it plays to this file.
  wv::RecordSpeakerToFile(0, dir.File("out.wav"));
  Recorder r;
  HWAVEOUT h = OpenOut(r);
  Buffers b(3, 960);
  const uint32_t t0 = timeGetTime();
  // Two blocks of 480 consecutive samples are written together at t0, so the second starts when
  // the first ends.
  for (int i = 0; i < 2; ++i) {
    auto s = Ramp(480, static_cast<int16_t>(1 + 480 * i));
    std::memcpy(b.data[i].data(), s.data(), 960);
    ASSERT_EQ(waveOutPrepareHeader(h, &b.headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &b.headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  Advance(59);
  EXPECT_TRUE(r.Of(WOM_DONE).empty());
  Advance(1);
  ASSERT_EQ(r.Of(WOM_DONE).size(), 1u);
  Advance(60);
  auto done = r.Of(WOM_DONE);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].header, &b.headers[1]);
  // The second block ends at t0 + 120, 60 ms after the first.
  EXPECT_EQ(done[1].time, t0 + 120);
  EXPECT_NE(done[1].thread, GetCurrentThreadId());

  // The device ran dry for 100 ms: the next block starts when written.
  Advance(100);
  std::memset(b.data[2].data(), 0x11, 960);
  ASSERT_EQ(waveOutPrepareHeader(h, &b.headers[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &b.headers[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  Advance(60);
  ASSERT_EQ(r.Of(WOM_DONE).size(), 3u);

  auto blocks = wv::SpeakerBlocks(0);
  ASSERT_EQ(blocks.size(), 3u);
  // The third block was written at t0 + 220, after 100 ms with nothing queued, and starts at once
  // instead of at t0 + 120.
  const uint32_t expectedStart[] = {t0, t0 + 60, t0 + 220};
  const uint32_t expectedWrite[] = {t0, t0, t0 + 220};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(blocks[i].done);
    EXPECT_EQ(blocks[i].played_bytes, 960u);
    EXPECT_EQ(blocks[i].started_at, expectedStart[i]);
    EXPECT_EQ(blocks[i].written_at, expectedWrite[i]);
    EXPECT_EQ(blocks[i].data, std::vector<uint8_t>(b.data[i].begin(), b.data[i].end()));
  }
  for (auto& hdr : b.headers) EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(r.Take().back().msg, static_cast<UINT>(WOM_CLOSE));

  // The file holds what was played: two blocks, 100 ms of silence, the third.
  std::ifstream in(dir.File("out.wav"), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  standin::detail::WavInfo info;
  ASSERT_EQ(standin::detail::ParseWav(bytes.data(), bytes.size(), &info), standin::detail::WavStatus::Ok);
  EXPECT_EQ(info.rate, 8000u);
  // Three blocks of 480 frames plus 800 frames of silence, which is the 100 ms gap at 8000 frames
  // per second.
  ASSERT_EQ(info.frames, 480u * 3 + 800u);
  std::vector<int16_t> played(info.frames);
  standin::detail::DecodeFrames(info.encoding, 1, info.data, 0, static_cast<uint32_t>(info.frames), played.data());
  // The first 960 frames are the two ramp blocks back to back; the third block's bytes of 0x11
  // read as the sample 0x1111.
  EXPECT_EQ(std::vector<int16_t>(played.begin(), played.begin() + 960), Ramp(960));
  EXPECT_EQ(std::vector<int16_t>(played.begin() + 960, played.begin() + 1760), std::vector<int16_t>(800, 0));
  EXPECT_EQ(played[1760], 0x1111);
}

TEST_F(WaveTest, ResetReturnsEveryBlockAndRecordsWhatWasPlayed) {
  Recorder r;
  HWAVEOUT h = OpenOut(r);
  Buffers b(3, 960);
  for (auto& hdr : b.headers) {
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  }
  // A block already queued cannot be written again, and close is refused while blocks are queued.
  EXPECT_EQ(waveOutWrite(h, &b.headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  // At 75 ms the first block has played whole, the second for 15 ms or 240 bytes, and the third
  // not at all; the reset returns all three and the speaker keeps those partial amounts.
  Advance(75);
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(r.Of(WOM_DONE).size(), 3u);
  auto blocks = wv::SpeakerBlocks(0);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].played_bytes, 960u);
  EXPECT_EQ(blocks[1].played_bytes, 240u);
  EXPECT_EQ(blocks[2].played_bytes, 0u);
  // Empties the speaker's block log.
  wv::ClearSpeaker(0);
  EXPECT_TRUE(wv::SpeakerBlocks(0).empty());
  for (auto& hdr : b.headers) EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, PausedPlaybackHoldsItsBlocks) {
  Recorder r;
  HWAVEOUT h = OpenOut(r);
  Buffers b(1, 960);
  ASSERT_EQ(waveOutPrepareHeader(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // 30 ms of the 60 ms block are played before the pause; time while paused does not count.
  Advance(30);
  ASSERT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
  Advance(1000);
  EXPECT_TRUE(r.Of(WOM_DONE).empty());
  ASSERT_EQ(waveOutRestart(h), MMSYSERR_NOERROR);
  // After the restart the remaining 30 ms must pass, so at 29 the block is still held.
  Advance(29);
  EXPECT_TRUE(r.Of(WOM_DONE).empty());
  Advance(1);
  EXPECT_EQ(r.Of(WOM_DONE).size(), 1u);
  EXPECT_EQ(waveOutUnprepareHeader(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, EventCallbacksAreSetForEveryMessage) {
  // An auto-reset event, so each wait below consumes one set and the next message must set it
  // again.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, 0, &kVoice, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);  // WOM_OPEN
  Buffers b(1, 960);
  ASSERT_EQ(waveOutPrepareHeader(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Moved without WaitForDevices; the ten-second wait on the event covers the delivery of
  // WOM_DONE.
  sw::AdvanceClock(60);
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);  // WOM_DONE
  EXPECT_EQ(waveOutUnprepareHeader(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  // The event is already set when close returns, so WOM_CLOSE was delivered during the close.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // WOM_CLOSE, before the close returned
  CloseHandle(event);
}

// ---- Failures ---------------------------------------------------------------------

TEST_F(WaveTest, InjectedFailuresHitTheNextCallsOnly) {
  struct Case {
    const char* name;
    wv::Call call;
    MMRESULT error;
  };
  const Case cases[] = {
      {"open", wv::Call::InOpen, MMSYSERR_ALLOCATED},
      {"prepare", wv::Call::InPrepare, MMSYSERR_NOMEM},
      {"add buffer", wv::Call::InAddBuffer, MMSYSERR_NODRIVER},
      {"start", wv::Call::InStart, MMSYSERR_NODRIVER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The next two calls of the chosen kind fail with the given error, so the third attempt must
    // succeed.
    wv::FailNext(c.call, c.error, 2);
    Recorder r;
    HWAVEIN h = nullptr;
    MMRESULT results[3];
    // Each attempt runs open, prepare, add and start, stopping at the first failure, and keeps
    // that step's result.
    for (MMRESULT& result : results) {
      Buffers b(1, 960);
      result = waveInOpen(&h, 0, &kVoice, reinterpret_cast<DWORD_PTR>(&Recorder::InProc),
                          reinterpret_cast<DWORD_PTR>(&r), CALLBACK_FUNCTION);
      // A failed open leaves no stream to clean up.
      if (result != MMSYSERR_NOERROR) continue;
      WAVEHDR& hdr = b.headers[0];
      result = waveInPrepareHeader(h, &hdr, sizeof hdr);
      if (result == MMSYSERR_NOERROR) result = waveInAddBuffer(h, &hdr, sizeof hdr);
      if (result == MMSYSERR_NOERROR) result = waveInStart(h);
      // Cleanup runs whichever step failed, and the close must still succeed.
      waveInReset(h);
      waveInUnprepareHeader(h, &hdr, sizeof hdr);
      EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(results[0], c.error);
    EXPECT_EQ(results[1], c.error);
    EXPECT_EQ(results[2], MMSYSERR_NOERROR);
  }
  // No count is given for the write failure; only the single write below is checked against it.
  wv::FailNext(wv::Call::OutWrite, MMSYSERR_NOMEM);
  Recorder r;
  HWAVEOUT h = OpenOut(r);
  Buffers b(1, 960);
  ASSERT_EQ(waveOutPrepareHeader(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOMEM);
  // The failed write leaves the header out of the queue and adds no block to the speaker.
  EXPECT_FALSE(b.headers[0].dwFlags & WHDR_INQUEUE);
  EXPECT_TRUE(wv::SpeakerBlocks(0).empty());
  EXPECT_EQ(waveOutUnprepareHeader(h, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, AStalledMicrophoneKeepsItsBuffersUntilReset) {
  Recorder r;
  HWAVEIN h = OpenIn(r);
  Buffers b(2, 960);
  QueueAll(h, b);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  // A stalled microphone returns no buffers however much time passes, yet the reset still hands
  // back both.
  wv::SetInputStalled(0, true);
  Advance(1000);
  EXPECT_TRUE(r.Of(WIM_DATA).empty());
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(r.Of(WIM_DATA).size(), 2u);
  CloseIn(h, b);
}

}  // namespace

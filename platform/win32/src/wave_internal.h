#pragma once
// Waveform audio inside the stand-in: the device settings tests make and one
// open stream (a waveIn or waveOut handle) with its callback thread.
//
// Locks: a stream's own lock before the device settings' lock; neither is
// held while a message is delivered. The settings lock is never held while
// a stream's lock is taken.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel_internal.h"
#include "standin/detail/handles.h"
#include "standin/detail/wav.h"
#include "standin/wave.h"
#include "win32/wave.h"

namespace standin::detail {

enum class WaveDirection { In, Out };

// What a microphone hears.
struct MicSignal {
  enum class Kind { Silence, Samples, Tone };
  Kind kind = Kind::Silence;
  std::shared_ptr<const std::vector<int16_t>> samples;
  uint32_t rate = 8000;
  bool loop = false;
  double hz = 0;
  int16_t amplitude = 0;

  // The sample at a device frame of a device running at device_rate.
  int16_t At(uint64_t frame, uint32_t device_rate) const;
};

// The settings tests make, per device id.
struct WaveDevices {
  std::mutex lock;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::map<UINT, MicSignal> mics;
  struct Speaker {
    std::vector<wave::WrittenBlock> blocks;
    uint64_t first_serial = 0;  // serial of blocks[0]
    std::string file;           // host path of the WAVE recording, or empty
  };
  std::map<UINT, Speaker> speakers;
  std::map<wave::Call, std::pair<MMRESULT, int>> failures;
  std::map<UINT, bool> stalled_in;
  std::map<UINT, bool> stalled_out;
  std::function<void()> on_input_start;  // run once by the next waveInStart
};
WaveDevices& Devices();

// The hook of the next successful waveInStart, taken (empty when none).
std::function<void()> TakeInputStartHook();

// A failure injected for this call, consumed: true and the error to return.
bool TakeWaveFailure(wave::Call call, MMRESULT* error);

// One open device. Created by the open functions, entered in the stream
// table, removed by the close functions.
class WaveStream {
 public:
  WaveStream(WaveDirection direction, UINT device, const WAVEFORMATEX& format, DWORD callback_kind,
             DWORD_PTR callback, DWORD_PTR instance);
  ~WaveStream();
  WaveStream(const WaveStream&) = delete;
  WaveStream& operator=(const WaveStream&) = delete;

  // Starts the callback thread and posts the open message.
  void Begin(uint32_t handle);

  WaveDirection direction() const { return direction_; }
  UINT device() const { return device_; }

  MMRESULT Prepare(LPWAVEHDR header, UINT size);
  MMRESULT Unprepare(LPWAVEHDR header, UINT size);
  // waveInAddBuffer and waveOutWrite.
  MMRESULT Queue(LPWAVEHDR header, UINT size);
  // waveInStart and waveOutRestart.
  MMRESULT Run();
  // waveInStop and waveOutPause.
  MMRESULT Halt();
  MMRESULT Reset();
  // Posts the close message, waits for it and ends the thread.
  MMRESULT Close();

  // WaitForDevices for this stream.
  void CatchUp();
  // Something the stream depends on changed (the clock excepted): re-check.
  void Wake();

 private:
  struct Message {
    UINT msg;
    LPWAVEHDR header;
  };
  struct Queued {
    LPWAVEHDR header;
    uint64_t start = 0;   // device frame of its first frame
    uint64_t serial = 0;  // the speaker record (output)
  };

  void Loop();
  // All with lock_ held.
  uint64_t Position(uint64_t now) const;
  uint64_t TicksOf(uint64_t frame) const;
  uint64_t Frames(const Queued& q) const;
  bool Stalled() const;
  void CompleteDue(uint64_t now);
  void Complete(const Queued& q, uint64_t frames);
  void Fill(const Queued& q, uint64_t frames);
  void Played(const Queued& q, uint64_t frames);
  void ReturnAll(uint64_t now);
  void Post(UINT msg, LPWAVEHDR header);
  uint64_t NextDue() const;
  // Waits until everything posted so far has been delivered (lock held by
  // `lk`); at once on the callback thread.
  void AwaitDelivery(std::unique_lock<std::mutex>& lk);
  void Deliver(const Message& m);
  bool OnCallbackThread() const;

  const WaveDirection direction_;
  const UINT device_;
  const WAVEFORMATEX format_;
  const DWORD callback_kind_;
  const DWORD_PTR callback_;
  const DWORD_PTR instance_;
  uint32_t handle_ = 0;
  std::shared_ptr<EventObject> wake_ = std::make_shared<EventObject>(false, false);
  std::thread thread_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  DWORD thread_id_ = 0;           // the callback thread's id
  bool running_ = false;          // recording, or playing (not paused)
  bool closing_ = false;
  uint64_t base_frame_ = 0;       // the position was base_frame_ ...
  uint64_t base_ticks_ = 0;       // ... at base_ticks_ (and stays while halted)
  std::deque<Queued> queue_;
  std::deque<Message> outbox_;
  uint64_t posted_ = 0;           // messages posted
  uint64_t delivered_ = 0;        // messages delivered
  uint64_t requested_ = 0;        // CatchUp requests
  uint64_t served_ = 0;           // the request last seen with nothing due
  uint64_t played_until_ = 0;     // output: the frame the WAVE recording reached
  WavFileSink sink_;              // output: the WAVE recording
};

// Every open stream, by handle value.
HandleTable<WaveStream>& WaveStreams();

}  // namespace standin::detail

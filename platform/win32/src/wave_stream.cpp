// One open waveIn or waveOut stream: its queue of headers, paced by the
// stand-in clock at the format's rate, and the callback thread that returns
// them.

#include <cmath>

#include "wave_internal.h"
#include "win32/sync.h"
#include "win32/user.h"

namespace standin::detail {

namespace {

typedef void(CALLBACK* WaveInProc)(HWAVEIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
typedef void(CALLBACK* WaveOutProc)(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

int16_t FromLe16(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }

}  // namespace

WaveStream::WaveStream(WaveDirection direction, UINT device, const WAVEFORMATEX& format, DWORD callback_kind,
                       DWORD_PTR callback, DWORD_PTR instance)
    : direction_(direction),
      device_(device),
      format_(format),
      callback_kind_(callback_kind),
      callback_(callback),
      instance_(instance) {
  base_ticks_ = ClockTicks();
  // Output plays as soon as something is written; input waits for its start.
  running_ = direction == WaveDirection::Out;
  if (direction == WaveDirection::Out) {
    std::string file;
    {
      std::lock_guard<std::mutex> g(Devices().lock);
      // operator[] creates the speaker entry when the device has none, and an empty file means no
      // recording.
      file = Devices().speakers[device].file;
    }
    if (!file.empty()) sink_.Open(file, format.nSamplesPerSec, format.nChannels);
  }
}

// Ends the callback thread when Close has not already joined it.
WaveStream::~WaveStream() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> g(lock_);
      closing_ = true;
    }
    Wake();
    thread_.join();
  }
}

void WaveStream::Begin(uint32_t handle) {
  std::lock_guard<std::mutex> g(lock_);
  handle_ = handle;
  // The open message is posted before the thread starts, so it is delivered first. Holding lock_
  // makes Loop wait until handle_ and thread_ are set.
  Post(direction_ == WaveDirection::In ? WIM_OPEN : WOM_OPEN, nullptr);
  thread_ = std::thread([this] { Loop(); });
}

// ---- Time -----------------------------------------------------------------

uint64_t WaveStream::Position(uint64_t now) const {
  if (!running_ || now <= base_ticks_) return base_frame_;
  // Elapsed ticks times the rate over 1000, rounded down: at 8000 Hz, 25 ticks after base_ticks_
  // give base_frame_ + 200.
  return base_frame_ + (now - base_ticks_) * format_.nSamplesPerSec / 1000;
}

uint64_t WaveStream::TicksOf(uint64_t frame) const {
  if (frame <= base_frame_) return base_ticks_;
  const uint64_t rate = format_.nSamplesPerSec;
  // Rounded up so that Position at the returned tick reaches the frame. At 44100 Hz, 442 frames
  // past the base give 11 ticks, and 11 ticks give Position 485.
  return base_ticks_ + ((frame - base_frame_) * 1000 + rate - 1) / rate;
}

uint64_t WaveStream::Frames(const Queued& q) const { return q.header->dwBufferLength / format_.nBlockAlign; }

bool WaveStream::Stalled() const {
  auto& d = Devices();
  // Takes the settings lock while the caller holds lock_, which is the order the locks follow.
  std::lock_guard<std::mutex> g(d.lock);
  auto& stalled = direction_ == WaveDirection::In ? d.stalled_in : d.stalled_out;
  auto it = stalled.find(device_);
  return it != stalled.end() && it->second;
}

uint64_t WaveStream::NextDue() const {
  // There is no deadline when nothing can complete, so the loop then waits only for Wake.
  if (queue_.empty() || !running_ || Stalled()) return kNoDeadline;
  const Queued& head = queue_.front();
  return TicksOf(head.start + Frames(head));
}

// ---- Completion -----------------------------------------------------------

void WaveStream::CompleteDue(uint64_t now) {
  if (!running_ || Stalled()) return;
  const uint64_t position = Position(now);
  while (!queue_.empty()) {
    const Queued head = queue_.front();
    const uint64_t end = head.start + Frames(head);
    if (position < end) break;
    queue_.pop_front();
    Complete(head, Frames(head));
    // The device goes straight on into the next buffer.
    if (!queue_.empty()) queue_.front().start = end;
  }
}

void WaveStream::Complete(const Queued& q, uint64_t frames) {
  if (direction_ == WaveDirection::In) {
    Fill(q, frames);
  } else {
    Played(q, frames);
  }
  // INQUEUE is cleared and DONE set before the message is posted, so the application finds the
  // header finished when the message arrives.
  q.header->dwFlags = (q.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  Post(direction_ == WaveDirection::In ? WIM_DATA : WOM_DONE, q.header);
}

void WaveStream::Fill(const Queued& q, uint64_t frames) {
  MicSignal signal;
  {
    std::lock_guard<std::mutex> g(Devices().lock);
    // The signal is copied so that At runs without the settings lock.
    signal = Devices().mics[device_];
  }
  auto* out = reinterpret_cast<uint8_t*>(q.header->lpData);
  const bool eight = format_.wBitsPerSample == 8;
  for (uint64_t f = 0; f < frames; ++f) {
    const int16_t s = signal.At(q.start + f, format_.nSamplesPerSec);
    for (WORD c = 0; c < format_.nChannels; ++c) {
      // 8-bit samples are unsigned, taking the high byte offset by 128, so -32768 becomes 0 and
      // 32767 becomes 255. Every channel gets the same sample.
      if (eight) {
        *out++ = static_cast<uint8_t>((s >> 8) + 128);
      } else {
        PutLe16(out, static_cast<uint16_t>(s));
        out += 2;
      }
    }
  }
  // Counts only the frames filled, which after Halt or Reset can be fewer than the buffer holds.
  q.header->dwBytesRecorded = static_cast<DWORD>(frames * format_.nBlockAlign);
}

void WaveStream::Played(const Queued& q, uint64_t frames) {
  const uint32_t bytes = static_cast<uint32_t>(frames * format_.nBlockAlign);
  {
    auto& d = Devices();
    std::lock_guard<std::mutex> g(d.lock);
    auto& speaker = d.speakers[device_];
    // The record is updated only while the speaker still holds it at that serial.
    if (q.serial >= speaker.first_serial && q.serial - speaker.first_serial < speaker.blocks.size()) {
      wave::WrittenBlock& block = speaker.blocks[q.serial - speaker.first_serial];
      block.started_at = ClockReadingAt(TicksOf(q.start));
      block.played_bytes = bytes;
      block.done = true;
    }
  }
  if (!sink_.IsOpen() || frames == 0) return;
  // What the device played: silence where it ran dry, then the block.
  const uint32_t chans = format_.nChannels;
  std::vector<int16_t> samples;
  // Zeros fill the frames where the device ran dry: played_until_ 800 and start 1000 in stereo
  // give 400 samples.
  if (q.start > played_until_) samples.assign((q.start - played_until_) * chans, 0);
  const auto* in = reinterpret_cast<const uint8_t*>(q.header->lpData);
  for (uint64_t i = 0; i < frames * chans; ++i) {
    samples.push_back(format_.wBitsPerSample == 8 ? static_cast<int16_t>((in[i] - 128) * 256)
                                                  : FromLe16(in + 2 * i));
  }
  sink_.Append(samples.data(), static_cast<uint32_t>(samples.size() / chans));
  played_until_ = q.start + frames;
}

void WaveStream::ReturnAll(uint64_t now) {
  // Buffers already due are completed whole first.
  CompleteDue(now);
  const uint64_t position = Position(now);
  bool first = true;
  while (!queue_.empty()) {
    const Queued q = queue_.front();
    queue_.pop_front();
    // Only the buffer the device is in holds anything.
    const uint64_t frames = first && running_ && position > q.start ? position - q.start : 0;
    Complete(q, std::min(frames, Frames(q)));
    first = false;
  }
}

// ---- Messages -------------------------------------------------------------

void WaveStream::Post(UINT msg, LPWAVEHDR header) {
  // The message is only queued here, with lock_ held; the callback thread delivers it in Loop.
  outbox_.push_back({msg, header});
  ++posted_;
}

void WaveStream::Deliver(const Message& m) {
  const auto param1 = reinterpret_cast<DWORD_PTR>(m.header);
  // Runs without lock_, so a callback may call back into this stream. CALLBACK_EVENT only signals
  // the event, while window and thread messages carry the handle value and the header.
  switch (callback_kind_) {
    case CALLBACK_FUNCTION:
      if (direction_ == WaveDirection::In) {
        reinterpret_cast<WaveInProc>(callback_)(MakeHandle<HWAVEIN>(handle_), m.msg, instance_, param1, 0);
      } else {
        reinterpret_cast<WaveOutProc>(callback_)(MakeHandle<HWAVEOUT>(handle_), m.msg, instance_, param1, 0);
      }
      break;
    case CALLBACK_EVENT:
      SetEvent(reinterpret_cast<HANDLE>(callback_));
      break;
    case CALLBACK_WINDOW:
      PostMessageA(reinterpret_cast<HWND>(callback_), m.msg, handle_, static_cast<LPARAM>(param1));
      break;
    case CALLBACK_THREAD:
      PostThreadMessageA(static_cast<DWORD>(callback_), m.msg, handle_, static_cast<LPARAM>(param1));
      break;
    default:
      break;
  }
}

bool WaveStream::OnCallbackThread() const { return thread_id_ == CurrentThreadId(); }

void WaveStream::AwaitDelivery(std::unique_lock<std::mutex>& lk) {
  // On the callback thread the wait would never end, since that thread is the one that delivers,
  // so it returns at once.
  if (OnCallbackThread()) return;
  const uint64_t target = posted_;
  lk.unlock();
  Wake();
  lk.lock();
  // Waits only for messages posted up to now, not for later ones.
  changed_.wait(lk, [&] { return delivered_ >= target; });
}

void WaveStream::Wake() {
  std::lock_guard<std::mutex> g(WaitLock());
  wake_->Set();
}

void WaveStream::Loop() {
  std::unique_lock<std::mutex> lk(lock_);
  thread_id_ = CurrentThreadId();
  for (;;) {
    const uint64_t request = requested_;
    // Each pass completes due buffers first, so their messages join the outbox before delivery.
    CompleteDue(ClockTicks());
    if (!outbox_.empty()) {
      const Message m = outbox_.front();
      outbox_.pop_front();
      lk.unlock();
      // Delivers one message per pass with lock_ released, and the continue re-checks the outbox
      // before sleeping.
      Deliver(m);
      lk.lock();
      ++delivered_;
      changed_.notify_all();
      continue;
    }
    // Closing is checked only once the outbox is empty, so the close message from Close is
    // delivered before the thread ends.
    if (closing_) break;
    // The request seen at the top of this pass is now served, because everything due has been
    // completed and delivered.
    served_ = request;
    changed_.notify_all();
    const uint64_t deadline = NextDue();
    lk.unlock();
    Waitable* wake = wake_.get();
    WaitForWaitablesUntil(std::span<Waitable* const>(&wake, 1), false, deadline);
    lk.lock();
  }
}

void WaveStream::CatchUp() {
  std::unique_lock<std::mutex> lk(lock_);
  // Returns at once on the callback thread, which would wait on itself, and on a closing stream.
  if (OnCallbackThread() || closing_) return;
  const uint64_t request = ++requested_;
  lk.unlock();
  Wake();
  lk.lock();
  // Waits for a full loop pass begun after this request that leaves nothing undelivered.
  changed_.wait(lk, [&] { return closing_ || (served_ >= request && delivered_ == posted_); });
}

// ---- Calls ----------------------------------------------------------------

MMRESULT WaveStream::Prepare(LPWAVEHDR header, UINT size) {
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(lock_);
  if (closing_) return MMSYSERR_INVALHANDLE;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WaveStream::Unprepare(LPWAVEHDR header, UINT size) {
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(lock_);
  // A queued header cannot be unprepared until it is returned.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WaveStream::Queue(LPWAVEHDR header, UINT size) {
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  // The buffer must hold at least one whole frame.
  if (header->dwBufferLength < format_.nBlockAlign) return MMSYSERR_INVALPARAM;
  const uint64_t now = ClockTicks();
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Completing due buffers first makes a queue that has just run out count as idle, so the new
    // buffer starts now rather than at the old end.
    CompleteDue(now);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    Queued q{header};
    // Into an idle device the buffer starts now; otherwise after the last.
    q.start = queue_.empty() ? Position(now) : 0;
    if (direction_ == WaveDirection::In) {
      header->dwBytesRecorded = 0;
    } else {
      auto& d = Devices();
      std::lock_guard<std::mutex> dg(d.lock);
      auto& speaker = d.speakers[device_];
      wave::WrittenBlock block;
      block.written_at = ClockReadingAt(now);
      const auto* data = reinterpret_cast<const uint8_t*>(header->lpData);
      block.data.assign(data, data + header->dwBufferLength);
      // The serial is the block's index across all blocks ever recorded for the speaker, and
      // Played uses it to find the block.
      q.serial = speaker.first_serial + speaker.blocks.size();
      speaker.blocks.push_back(std::move(block));
    }
    queue_.push_back(q);
  }
  // Waking the loop makes it recompute its deadline with the new buffer.
  Wake();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveStream::Run() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    if (running_) return MMSYSERR_NOERROR;
    running_ = true;
    // base_frame_ is kept, so the position resumes where Halt froze it.
    base_ticks_ = ClockTicks();
  }
  Wake();
  return MMSYSERR_NOERROR;
}

MMRESULT WaveStream::Halt() {
  std::unique_lock<std::mutex> lk(lock_);
  if (closing_) return MMSYSERR_INVALHANDLE;
  if (!running_) return MMSYSERR_NOERROR;
  const uint64_t now = ClockTicks();
  CompleteDue(now);
  const uint64_t position = Position(now);
  // A recording hands back the buffer it is in with what it holds; a
  // paused speaker keeps its block.
  if (direction_ == WaveDirection::In && !queue_.empty() && position > queue_.front().start) {
    const Queued head = queue_.front();
    queue_.pop_front();
    Complete(head, position - head.start);
    if (!queue_.empty()) queue_.front().start = position;
  }
  // Freezes the position where it stopped; Position returns base_frame_ while the stream is not
  // running.
  base_frame_ = position;
  base_ticks_ = now;
  running_ = false;
  // Waits until the messages posted here, such as WIM_DATA, have been delivered before returning.
  AwaitDelivery(lk);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveStream::Reset() {
  std::unique_lock<std::mutex> lk(lock_);
  if (closing_) return MMSYSERR_INVALHANDLE;
  const uint64_t now = ClockTicks();
  // Returns every queued buffer, with the one in progress holding what it received so far.
  ReturnAll(now);
  // Input stops, while output keeps its running or paused state.
  if (direction_ == WaveDirection::In) running_ = false;
  base_frame_ = 0;
  base_ticks_ = now;
  played_until_ = 0;
  AwaitDelivery(lk);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveStream::Close() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    // From the callback thread, the join below would wait on itself.
    if (OnCallbackThread()) return MMSYSERR_HANDLEBUSY;
    if (!queue_.empty()) return WAVERR_STILLPLAYING;
    // The close message is posted before closing_ is set, and Loop delivers it before leaving.
    Post(direction_ == WaveDirection::In ? WIM_CLOSE : WOM_CLOSE, nullptr);
    closing_ = true;
  }
  Wake();
  thread_.join();
  // The recording is closed only after the thread has ended.
  sink_.Close();
  return MMSYSERR_NOERROR;
}

}  // namespace standin::detail

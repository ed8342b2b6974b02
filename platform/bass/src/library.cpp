/*
 * Implements the mixer behind the library lock: attributes that slide linearly over mixer time,
 * channels that resample their source into a stereo 32-bit accumulator, and the Library that owns
 * objects and output. Enter locks and calls Sync, which turns elapsed clock milliseconds into a
 * frame target and calls Mix. Mix works in blocks of up to 4096 frames, asks each playing,
 * non-decoding channel in age order to add itself, then saturates to 16-bit for the captured
 * buffer and the file sink. Positions are 32.32 fixed-point frames; music channels are silent and
 * only advance their module cursor.
 */
#include "library.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "mix.h"

namespace standin::bass::detail {

namespace {

constexpr uint32_t kMixChunk = 64;        // frames a silent channel skips at a time
constexpr uint32_t kMixBlock = 4096;      // frames mixed at a time
constexpr uint64_t kConvertFrames = 1024;  // source frames converted to 16-bit at a time
constexpr uint64_t kOne = kFrameOne;

// Clamps an accumulated sum to the 16-bit range: 40000 becomes 32767.
int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

int WavError(WavStatus status) {
  switch (status) {
    case WavStatus::Ok:
      return BASS_OK;
    case WavStatus::NotWave:
      return BASS_ERROR_FILEFORM;
    case WavStatus::Damaged:
      return BASS_ERROR_FORMAT;
    case WavStatus::Codec:
      return BASS_ERROR_CODEC;
  }
  // Reached only for a status outside the enumerators.
  return BASS_ERROR_FORMAT;
}

// ---- Attribute -------------------------------------------------------------

void Attribute::SlideTo(double target, uint64_t now, uint64_t duration) {
  // from_ is the value at now, so a slide started during another slide continues from where it is
  // rather than jumping.
  from_ = Value(now);
  value_ = target;
  start_ = now;
  end_ = now + duration;
  // A zero duration sets the target at once.
  sliding_ = duration > 0;
}

double Attribute::Value(uint64_t now) const {
  // Before end_ the value is linear in time: a slide from 0 to 100 over 200 frames started at
  // frame 1000 gives 25 at frame 1050.
  if (!sliding_ || now >= end_) return value_;
  double t = static_cast<double>(now - start_) / static_cast<double>(end_ - start_);
  return from_ + (value_ - from_) * t;
}

// ---- Channel ---------------------------------------------------------------

Channel::Channel(Kind kind, uint32_t native_rate, uint32_t chans, uint32_t bytes_per_sample,
                 uint32_t flags)
    : Object(kind),
      native_rate_(native_rate),
      chans_(chans),
      bytes_per_sample_(bytes_per_sample),
      flags_(flags) {
  // Frequency starts at the native rate, volume at 100 (gain 1.0) and pan at 0, where both sides
  // get full gain.
  freq.Set(native_rate);
  volume.Set(100);
  pan.Set(0);
}

uint32_t Channel::SlidingBits(uint64_t now) const {
  return (freq.Sliding(now) ? BASS_SLIDE_FREQ : 0) | (volume.Sliding(now) ? BASS_SLIDE_VOL : 0) |
         (pan.Sliding(now) ? BASS_SLIDE_PAN : 0);
}

void Channel::Mix(int32_t* acc, uint32_t count, uint32_t out_rate, uint64_t now, double gain) {
  const Pcm pcm = Source();
  uint32_t done = 0;
  // The loop leaves early once the channel stops, so the rest of acc is left untouched.
  while (done < count && state == BASS_ACTIVE_PLAYING) {
    uint64_t t = now + done;
    // Sliding attributes are followed frame by frame; others keep their
    // values to the end of the block.
    bool sliding = freq.Sliding(t) || volume.Sliding(t) || pan.Sliding(t);
    uint32_t chunk = sliding ? 1 : count - done;
    uint64_t rate = static_cast<uint64_t>(freq.Value(t));
    // step is the source advance per output frame in 32.32 fixed point: a 22050 Hz channel mixed
    // at 44100 gives 0x80000000, half a frame.
    uint64_t step = (rate << 32) / out_rate;
    if (!Audible()) {
      // Silent channels skip at most 64 output frames per pass.
      chunk = std::min(chunk, kMixChunk);
      // pos_ keeps only the fraction of a frame here.
      uint64_t total = (pos_ & (kOne - 1)) + step * chunk;
      pos_ = total & (kOne - 1);
      // total >> 32 is the number of whole source frames crossed; Skip returning false stops the
      // channel.
      if (!Skip(total >> 32)) state = BASS_ACTIVE_STOPPED;
      done += chunk;
      continue;
    }
    // Positive pan lowers the left side and negative pan the right: pan 50 at volume 100 and gain
    // 1 gives left 0.5, right 1.0.
    double v = volume.Value(t) / 100.0 * gain;
    double p = pan.Value(t);
    double left = v * (p > 0 ? (100.0 - p) / 100.0 : 1.0);
    double right = v * (p < 0 ? (100.0 + p) / 100.0 : 1.0);
    // MixStretch returns fewer than chunk frames when the channel stops at its end, which then
    // ends the loop.
    done += MixStretch(pcm, acc + 2 * done, chunk, step, left, right);
  }
}

uint32_t Channel::MixStretch(const Pcm& pcm, int32_t* acc, uint32_t count, uint64_t step, double left,
                             double right) {
  const uint64_t frames = Frames();
  // A zero-length channel never wraps, so the modulo below never divides by zero.
  const bool wraps = looping() && frames > 0;
  uint32_t i = 0;
  while (i < count) {
    uint64_t at = pos_ >> 32;
    if (at >= frames) {
      if (!wraps) break;
      // Wrapping keeps the fraction: with 100 frames, position 103.25 becomes 3.25.
      pos_ = ((at % frames) << 32) | (pos_ & (kOne - 1));
    }
    // The end is tested once per run: a run ends where the second point of
    // the interpolation would pass the last frame.
    uint32_t n = FramesBeforeEnd(pos_, step, frames, count - i);
    // n is 0 when the second interpolation point of the current position would pass the end; that
    // single frame goes through MixLast instead.
    if (n > 0) {
      MixInside(pcm, acc + 2 * i, n, step, left, right);
    } else {
      MixLast(acc + 2 * i, left, right);
      n = 1;
    }
    pos_ += n * step;
    i += n;
    if ((pos_ >> 32) >= frames && !wraps) break;
  }
  // A non-looping channel that passed its end is stopped and pinned exactly at its end, so
  // Position() then equals Frames().
  if ((pos_ >> 32) >= frames && !wraps) {
    state = BASS_ACTIVE_STOPPED;
    pos_ = frames << 32;
  }
  return i;
}

void Channel::MixInside(const Pcm& pcm, int32_t* acc, uint32_t n, uint64_t step, double left, double right) {
  if (pcm.encoding == Encoding::Pcm16) {
    MixRun(pcm.data, chans_, pos_, step, n, left, right, acc);
    return;
  }
  // Other encodings are converted once per piece of the run, a piece
  // reading at most about kConvertFrames source frames. The 16-bit copy is
  // read back as little-endian bytes.
  static_assert(std::endian::native == std::endian::little);
  uint64_t pos = pos_;
  while (n > 0) {
    // m limits the piece to about kConvertFrames source frames: with a step of one frame (1 <<
    // 32), m is at most 1025. max(step, 1) keeps a zero step from dividing by zero.
    uint32_t m = static_cast<uint32_t>(std::min<uint64_t>(n, 1 + (kConvertFrames << 32) / std::max<uint64_t>(step, 1)));
    uint64_t first = pos >> 32;
    // last is the second interpolation point of the piece's final frame, so span covers both ends:
    // first 10, m 3 and a step of one frame give last 13 and span 4.
    uint64_t last = ((pos + (m - 1) * step) >> 32) + 1;
    uint32_t span = static_cast<uint32_t>(last - first + 1);
    converted_.resize(static_cast<size_t>(span) * chans_);
    DecodeFrames(pcm.encoding, chans_, pcm.data, first, span, converted_.data());
    // The position is made relative to first, so MixRun indexes the converted copy from 0.
    MixRun(reinterpret_cast<const uint8_t*>(converted_.data()), chans_, pos - (first << 32), step, m, left, right,
           acc);
    pos += m * step;
    acc += 2 * m;
    n -= m;
  }
}

void Channel::MixLast(int32_t* acc, double left, double right) {
  uint64_t at = pos_ >> 32;
  int16_t a[2], b[2];
  Read(at, 1, a);
  Read(looping() ? 0 : at, 1, b);
  // The low 32 bits of pos_ are the fraction of the way from a to b.
  MixFrame(a, b, chans_, static_cast<uint32_t>(pos_), left, right, acc);
}

void Channel::Read(uint64_t frame, uint32_t count, int16_t* out) const {
  Pcm pcm = Source();
  if (!pcm.data) {
    std::fill(out, out + static_cast<size_t>(count) * chans_, 0);
    return;
  }
  DecodeFrames(pcm.encoding, chans_, pcm.data, frame, count, out);
}

uint32_t Channel::Decode(int16_t* out, uint32_t count) {
  uint64_t at = Position();
  uint64_t end = Frames();
  // n is clamped to the frames left, and is 0 at or past the end. The new position is a whole
  // frame, so any resampling fraction is dropped.
  uint32_t n = at < end ? static_cast<uint32_t>(std::min<uint64_t>(count, end - at)) : 0;
  if (n) Read(at, n, out);
  pos_ = (at + n) << 32;
  // Reaching the end, even with n 0, stops the channel.
  if (at + n >= end) state = BASS_ACTIVE_STOPPED;
  return n;
}

// ---- SampleChannel, Stream, Music ------------------------------------------

SampleChannel::SampleChannel(std::shared_ptr<const Sample> sample)
    : Channel(Kind::SampleChannel, sample->rate, sample->chans,
              sample->encoding == Encoding::Pcm8 ? 1 : 2, sample->flags),
      sample_(std::move(sample)) {}

// Only the loop, 8-bit and decode bits of flags are kept; the 8-bit bit also makes block() count 1
// byte per sample.
Stream::Stream(const WavInfo& wav, uint32_t flags)
    : Channel(Kind::Stream, wav.rate, wav.chans, (flags & BASS_SAMPLE_8BITS) ? 1 : 2,
              (flags & (BASS_SAMPLE_LOOP | BASS_SAMPLE_8BITS | BASS_STREAM_DECODE))),
      wav_(wav) {}

uint32_t Stream::ctype() const {
  // Format tag 1 reports the PCM type; any other tag is ORed into the general WAV type.
  return wav_.format_tag == 1 ? BASS_CTYPE_STREAM_WAV_PCM
                              : (BASS_CTYPE_STREAM_WAV | wav_.format_tag);
}

Music::Music(std::unique_ptr<Module> module, uint32_t rate, uint32_t flags)
    : Channel(Kind::Music, rate, 2, 2, flags), module_(std::move(module)) {
  // Frames() comes from the timeline built here for this rate; the cursor is then placed at the
  // start.
  timeline_.Build(*module_, rate);
  cursor_ = ModuleCursor(module_.get(), rate);
  cursor_.Restart();
}

uint64_t Music::Position() const {
  // An ended cursor reports the full length; otherwise the result is the row's start frame from
  // the timeline plus the frames already played in that row.
  if (cursor_.ended()) return Frames();
  uint64_t start = 0;
  timeline_.StartOf(cursor_.order(), cursor_.row(), &start);
  return start + cursor_.into_row();
}

// Finds the row holding frame, seeks there, restores the speed and tempo recorded for that row,
// then advances the remainder without looping. For music, pos_ carries only the resampling
// fraction, so it is reset.
void Music::SetPosition(uint64_t frame) {
  uint64_t into = 0;
  ModuleTimeline::Row row = timeline_.RowAt(frame, &into);
  cursor_.Seek(row.order, row.row);
  cursor_.set_speed(row.speed);
  cursor_.set_bpm(row.bpm);
  cursor_.Advance(into, false);
  pos_ = 0;
}

void Music::Rewind() {
  cursor_.Restart();
  pos_ = 0;
}

bool Music::SeekRow(uint32_t order, uint32_t row) {
  if (!cursor_.Seek(order, row)) return false;
  pos_ = 0;
  return true;
}

// Advances the cursor, looping when the flag is set; the result tells Mix whether the music is
// still going.
bool Music::Skip(uint64_t frames) { return cursor_.Advance(frames, looping()); }

uint32_t Music::Decode(int16_t* out, uint32_t count) {
  uint32_t done = 0;
  // Advances at most to the end of each row, until count frames are done or the module ends.
  while (done < count && !cursor_.ended()) {
    uint64_t left = cursor_.RowFrames() - cursor_.into_row();
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, count - done));
    cursor_.Advance(n, false);
    done += n;
  }
  // Music has no source data, so Read writes silence for the frames decoded.
  Read(0, done, out);
  if (cursor_.ended()) state = BASS_ACTIVE_STOPPED;
  return done;
}

// ---- Library ---------------------------------------------------------------

Library& Lib() {
  // One Library for the process, built on first use.
  static Library lib;
  return lib;
}

std::unique_lock<std::mutex> Enter() {
  Library& lib = Lib();
  std::unique_lock<std::mutex> lock(lib.mu);
  lib.Sync();
  return lock;
}

void Library::Sync() {
  if (!inited) return;
  uint32_t now = ClockNow();
  uint32_t elapsed = now - last_ms;  // the clock wraps after 49.7 days
  last_ms = now;
  // last_ms advances even while paused or stopped, so that time is never mixed later.
  if (output != Output::Running) return;
  running_ms += elapsed;
  // 1500 ms at 44100 Hz gives a target of 66150 frames; only the shortfall beyond mixed is mixed.
  uint64_t target = running_ms * rate / 1000;
  if (target > mixed) Mix(target - mixed);
}

void Library::Mix(uint64_t frames) {
  std::vector<int32_t> acc;
  std::vector<int16_t> out;
  // The limit counts 16-bit samples, two per stereo frame.
  const uint64_t capture_limit = static_cast<uint64_t>(kCaptureSeconds) * rate * 2;
  while (frames > 0) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, kMixBlock));
    acc.assign(2 * n, 0);
    for (const auto& ch : channels) {
      // Stopped and paused channels are skipped, and so are decoding channels, which are left to
      // Decode.
      if (ch->state != BASS_ACTIVE_PLAYING || ch->decoding()) continue;
      // The global volume for the channel's kind arrives as 0-1: an option set to 50 halves the
      // channel.
      ch->Mix(acc.data(), n, rate, mixed, ConfigValue(ch->volume_option()) / 100.0);
    }
    // Device 0 still mixes and advances time, but nothing is captured or written.
    if (device != 0) {
      out.resize(2 * n);
      for (size_t i = 0; i < out.size(); ++i) out[i] = Saturate(acc[i]);
      // Once captured is full, the overflow is counted as dropped frames instead of stored; the
      // sink still gets every frame.
      size_t room = captured.size() < capture_limit ? capture_limit - captured.size() : 0;
      size_t keep = std::min(room, out.size());
      captured.insert(captured.end(), out.begin(), out.begin() + keep);
      dropped += (out.size() - keep) / 2;
      sink.Append(out.data(), n);
    }
    mixed += n;
    frames -= n;
  }
}

uint32_t Library::ConfigValue(uint32_t option) const {
  // A value set in config wins; otherwise the defaults apply, with 0 for any unknown option.
  auto it = config.find(option);
  if (it != config.end()) return it->second;
  switch (option) {
    case BASS_CONFIG_BUFFER: return 500;
    case BASS_CONFIG_UPDATEPERIOD: return 100;
    case BASS_CONFIG_GVOL_SAMPLE:
    case BASS_CONFIG_GVOL_STREAM:
    case BASS_CONFIG_GVOL_MUSIC: return 100;
    default: return 0;
  }
}

bool Library::Add(const std::shared_ptr<Object>& object) {
  // Handle 0 means the table is full. Only channels also join the mix list, appended so that it
  // stays oldest first.
  object->handle = objects.Insert(object);
  if (!object->handle) return false;
  if (auto ch = std::dynamic_pointer_cast<Channel>(object)) channels.push_back(ch);
  return true;
}

void Library::Remove(uint32_t handle) {
  std::shared_ptr<Object> object = objects.Remove(handle);
  // An unknown handle does nothing; the channel entry is matched by pointer.
  if (!object) return;
  channels.erase(std::remove_if(channels.begin(), channels.end(),
                                [&](const auto& ch) { return ch == object; }),
                 channels.end());
}

void Library::FreeAll() {
  objects.Clear();
  channels.clear();
  // A sample still pending between create and done is dropped too.
  pending.reset();
}

void Library::Close() {
  FreeAll();
  sink.Close();
  inited = false;
  // -1 marks that no device is open.
  device = -1;
  rate = 0;
  window = 0;
  output = Output::Stopped;
}

std::shared_ptr<Channel> Library::FindChannel(uint32_t handle) const {
  return Find<Channel>(handle);
}

}  // namespace standin::bass::detail

#pragma once
// The state of the library: device, objects, channels, the mixer and its
// outputs. Everything is guarded by one lock, taken by each entry point
// (Enter), which then mixes up to the clock's current reading.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bass.h"
#include "mod.h"
#include "standin/bass.h"
#include "standin/detail/handles.h"
#include "standin/detail/wav.h"

namespace standin::bass::detail {

using standin::detail::BlockAlign;
using standin::detail::DecodeFrames;
using standin::detail::Encoding;
using standin::detail::WavFileSink;
using standin::detail::WavInfo;
using standin::detail::WavStatus;

// The library's error code for a file that does not parse.
int WavError(WavStatus status);

// Milliseconds on the stand-in clock.
uint32_t ClockNow();

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  uint32_t handle = 0;
};

// A value that can slide linearly to a target over mixer time.
class Attribute {
 public:
  void Set(double value) {
    value_ = value;
    sliding_ = false;
  }
  void SlideTo(double target, uint64_t now, uint64_t duration);
  double Value(uint64_t now) const;
  bool Sliding(uint64_t now) const { return sliding_ && now < end_; }

 private:
  double value_ = 0;
  bool sliding_ = false;
  double from_ = 0;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
};

struct Sample : Object {
  Sample() : Object(Kind::Sample) {}
  std::vector<uint8_t> data;
  Encoding encoding = Encoding::Pcm16;
  uint32_t rate = 0;
  uint32_t chans = 0;
  uint64_t frames = 0;
  uint32_t max = 1;
  uint32_t flags = 0;
  std::vector<uint32_t> slots;  // channel handles, 0 where none was made
};

// Anything that plays: a sample's channel, a stream or a music.
class Channel : public Object {
 public:
  Channel(Kind kind, uint32_t native_rate, uint32_t chans, uint32_t bytes_per_sample,
          uint32_t flags);

  uint32_t native_rate() const { return native_rate_; }
  uint32_t chans() const { return chans_; }
  uint32_t block() const { return chans_ * bytes_per_sample_; }
  uint32_t flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  bool decoding() const { return (flags_ & BASS_STREAM_DECODE) != 0; }
  bool looping() const { return (flags_ & BASS_SAMPLE_LOOP) != 0; }
  virtual uint32_t ctype() const = 0;
  virtual uint32_t origres() const = 0;
  // Global volume option that applies (BASS_CONFIG_GVOL_*).
  virtual uint32_t volume_option() const = 0;

  uint32_t state = BASS_ACTIVE_STOPPED;
  Attribute freq;
  Attribute volume;
  Attribute pan;
  // BASS_SLIDE_* bits of the attributes sliding at mixer time now.
  uint32_t SlidingBits(uint64_t now) const;

  // Length and position in frames at the native rate.
  virtual uint64_t Frames() const = 0;
  virtual uint64_t Position() const { return pos_ >> 32; }
  // Moves to a frame (not beyond the end).
  virtual void SetPosition(uint64_t frame) { pos_ = frame << 32; }
  // Back to the start, as a restart does.
  virtual void Rewind() { SetPosition(0); }
  bool AtEnd() const { return Position() >= Frames(); }

  // Mixes count output frames at out_rate into acc (interleaved stereo),
  // starting at mixer time now. gain is the global volume (0-1). Stops the
  // channel at its end unless it loops.
  void Mix(int32_t* acc, uint32_t count, uint32_t out_rate, uint64_t now, double gain);
  // Decodes up to count frames from the position for BASS_ChannelGetData;
  // returns the frames written (16-bit, chans per frame).
  virtual uint32_t Decode(int16_t* out, uint32_t count);

 protected:
  // The sound as stored: Frames() frames of chans() samples in an encoding.
  // Silent channels have no data.
  struct Pcm {
    Encoding encoding = Encoding::Pcm16;
    const uint8_t* data = nullptr;
  };
  virtual Pcm Source() const = 0;
  // Reads count frames at frame (within Frames()) into out; silence for a
  // channel without data.
  void Read(uint64_t frame, uint32_t count, int16_t* out) const;
  // Silent channels only move their position, through Skip.
  virtual bool Audible() const { return true; }
  // Advances a silent channel by frames; false when it ended.
  virtual bool Skip(uint64_t) { return false; }

  uint64_t pos_ = 0;  // frames << 32, with the fraction of resampling

 private:
  // Mixes up to count frames from the position with one step and gain;
  // returns the frames mixed, fewer when the channel stopped at its end.
  uint32_t MixStretch(const Pcm& pcm, int32_t* acc, uint32_t count, uint64_t step, double left, double right);
  // Mixes a run of frames whose interpolation points all lie before the
  // end, converting them to 16-bit first unless they are stored so.
  void MixInside(const Pcm& pcm, int32_t* acc, uint32_t n, uint64_t step, double left, double right);
  // Mixes the frame at the last source frame, whose second point is the
  // first frame (looping) or itself.
  void MixLast(int32_t* acc, double left, double right);

  std::vector<int16_t> converted_;  // 8-bit and mu-law frames as 16-bit, for one run
  uint32_t native_rate_;
  uint32_t chans_;
  uint32_t bytes_per_sample_;
  uint32_t flags_;
};

class SampleChannel : public Channel {
 public:
  explicit SampleChannel(std::shared_ptr<const Sample> sample);
  const Sample& sample() const { return *sample_; }
  uint32_t ctype() const override { return BASS_CTYPE_SAMPLE; }
  uint32_t origres() const override { return sample_->encoding == Encoding::Pcm8 ? 8 : 16; }
  uint32_t volume_option() const override { return BASS_CONFIG_GVOL_SAMPLE; }
  uint64_t Frames() const override { return sample_->frames; }

 protected:
  Pcm Source() const override { return {sample_->encoding, sample_->data.data()}; }

 private:
  std::shared_ptr<const Sample> sample_;
};

// A stream plays from the caller's memory, which must stay valid until the
// stream is freed: nothing is copied.
class Stream : public Channel {
 public:
  Stream(const WavInfo& wav, uint32_t flags);
  uint32_t ctype() const override;
  uint32_t origres() const override { return wav_.bits; }
  uint32_t volume_option() const override { return BASS_CONFIG_GVOL_STREAM; }
  uint64_t Frames() const override { return wav_.frames; }

 protected:
  Pcm Source() const override { return {wav_.encoding, wav_.data}; }

 private:
  WavInfo wav_;
};

class Music : public Channel {
 public:
  Music(std::unique_ptr<Module> module, uint32_t rate, uint32_t flags);
  uint32_t ctype() const override { return BASS_CTYPE_MUSIC_MOD; }
  uint32_t origres() const override { return 16; }
  uint32_t volume_option() const override { return BASS_CONFIG_GVOL_MUSIC; }
  uint64_t Frames() const override { return timeline_.frames; }
  uint64_t Position() const override;
  void SetPosition(uint64_t frame) override;
  void Rewind() override;
  bool SeekRow(uint32_t order, uint32_t row);
  uint32_t Decode(int16_t* out, uint32_t count) override;

  const Module& module() const { return *module_; }
  const ModuleCursor& cursor() const { return cursor_; }
  ModuleCursor& cursor() { return cursor_; }
  // BASS_MusicSetAttribute values (0-100 unless noted).
  std::map<uint32_t, uint32_t> attributes;

 protected:
  Pcm Source() const override { return {}; }
  bool Audible() const override { return false; }
  bool Skip(uint64_t frames) override;

 private:
  std::unique_ptr<Module> module_;
  ModuleTimeline timeline_;
  ModuleCursor cursor_;
};

enum class Output { Running, Paused, Stopped };

struct Library {
  std::mutex mu;

  // Test settings.
  uint32_t version = kDefaultVersion;
  bool no_device = false;
  std::string sink_path;
  std::map<uint32_t, uint32_t> config;

  // Device.
  bool inited = false;
  int device = -1;
  uint32_t rate = 0;
  uintptr_t window = 0;
  Output output = Output::Stopped;
  uint32_t last_ms = 0;
  uint64_t running_ms = 0;  // clock time mixed since BASS_Init
  uint64_t mixed = 0;       // frames mixed since BASS_Init

  standin::detail::HandleTable<Object> objects;
  std::vector<std::shared_ptr<Channel>> channels;  // every channel, oldest first
  std::shared_ptr<Sample> pending;                  // between SampleCreate and Done
  int error = BASS_OK;

  std::vector<int16_t> captured;
  uint64_t dropped = 0;
  WavFileSink sink;  // where the mixed sound goes besides the captured buffer

  // Mixes up to the clock's reading (locked).
  void Sync();
  void Mix(uint64_t frames);
  uint32_t ConfigValue(uint32_t option) const;
  // Gives the object a handle; false when the handle table is full.
  bool Add(const std::shared_ptr<Object>& object);
  void Remove(uint32_t handle);
  void FreeAll();
  // Frees everything and closes the device (BASS_Free).
  void Close();
  std::shared_ptr<Channel> FindChannel(uint32_t handle) const;
  template <class T>
  std::shared_ptr<T> Find(uint32_t handle) const {
    return std::dynamic_pointer_cast<T>(objects.Get(handle));
  }
};

Library& Lib();

// Locks the library and mixes up to now.
std::unique_lock<std::mutex> Enter();

}  // namespace standin::bass::detail

#pragma once
// Tracker modules in the MOD layout (31 instruments, 4 to 32 channels): the
// header, the order list and the patterns, and a cursor that follows the
// rows in time. Nothing is played: the library keeps module positions, and
// music is silent.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace standin::bass::detail {

class Module {
 public:
  static constexpr uint32_t kRows = 64;
  static constexpr uint32_t kInstruments = 31;

  // Parses bytes[0, size) (copied). Returns BASS_OK, BASS_ERROR_FILEFORM
  // (not a module) or BASS_ERROR_FORMAT (damaged).
  int Parse(const uint8_t* bytes, uint64_t size);

  const std::string& title() const { return title_; }
  uint32_t channels() const { return channels_; }
  uint32_t song_length() const { return song_length_; }
  uint32_t restart() const { return restart_ < song_length_ ? restart_ : 0; }
  uint32_t pattern_at(uint32_t order) const { return orders_[order]; }

  // Effect command (0-15) and parameter of one note cell.
  std::pair<uint8_t, uint8_t> Effect(uint32_t order, uint32_t row, uint32_t channel) const;

 private:
  std::string title_;
  uint32_t channels_ = 0;
  uint32_t song_length_ = 0;
  uint32_t restart_ = 0;
  uint8_t orders_[128] = {};
  std::vector<uint8_t> patterns_;
};

// Position in a module while it plays: order, row and the time into the
// row, with the speed (ticks per row) and tempo (BPM) set by the rows'
// F commands; B (position jump) and D (pattern break) change the next row.
class ModuleCursor {
 public:
  static constexpr uint32_t kInitialSpeed = 6;
  static constexpr uint32_t kInitialBpm = 125;

  ModuleCursor() = default;
  ModuleCursor(const Module* module, uint32_t rate) : module_(module), rate_(rate) {}

  // Restarts at order 0, row 0 with the initial speed and tempo.
  void Restart();
  // Moves to a row (false when it is not in the song); speed and tempo stay.
  bool Seek(uint32_t order, uint32_t row);
  // Advances by frames at the module's rate. At the end of the song it
  // starts again at the restart position when loop is set, else it stops
  // at the end. Returns false once ended.
  bool Advance(uint64_t frames, bool loop);

  uint32_t order() const { return order_; }
  uint32_t row() const { return row_; }
  uint64_t into_row() const { return into_row_; }
  bool ended() const { return ended_; }
  uint32_t speed() const { return speed_; }
  uint32_t bpm() const { return bpm_; }
  void set_speed(uint32_t speed) { speed_ = speed; }
  void set_bpm(uint32_t bpm) { bpm_ = bpm; }
  // Frames of the current row at the current speed and tempo (2.5 / bpm
  // seconds per tick).
  uint64_t RowFrames() const;

 private:
  void EnterRow();
  // Moves to the following row; false at the end of the song.
  bool NextRow();

  const Module* module_ = nullptr;
  uint32_t rate_ = 0;
  uint32_t order_ = 0;
  uint32_t row_ = 0;
  uint64_t into_row_ = 0;
  uint32_t speed_ = kInitialSpeed;
  uint32_t bpm_ = kInitialBpm;
  int jump_order_ = -1;
  int break_row_ = -1;
  bool ended_ = false;
};

// The song's rows in playing order from the start, each with the frame at
// which it begins, until the end of the song or the first row played twice.
struct ModuleTimeline {
  void Build(const Module& module, uint32_t rate);
  // Start frame of a row; false when the song does not reach it from the start.
  bool StartOf(uint32_t order, uint32_t row, uint64_t* frame) const;
  struct Row {
    uint32_t order;
    uint32_t row;
    uint32_t speed;  // in effect during the row
    uint32_t bpm;
  };
  // The row playing at a frame (the last row for frames beyond the end).
  Row RowAt(uint64_t frame, uint64_t* into_row) const;

  std::map<std::pair<uint32_t, uint32_t>, uint64_t> starts;
  std::map<uint64_t, Row> rows;
  uint64_t frames = 0;
};

}  // namespace standin::bass::detail

/*
 * Parses a MOD-layout file into a Module holding the title, channel count, song length, restart
 * order, the 128-entry order list and a copy of the pattern cells. ModuleCursor reads effect cells
 * through Module::Effect whenever it enters a row. Speed and tempo take effect at once; jump and
 * break targets wait until NextRow picks the following row. Advance turns frames into rows through
 * RowFrames. ModuleTimeline runs a fresh cursor from the start to map each (order, row) to its
 * first frame and back.
 */
#include "mod.h"

#include <cctype>
#include <cstring>

#include "bass.h"

namespace standin::bass::detail {

namespace {

constexpr uint64_t kHeaderSize = 1084;
constexpr uint64_t kOrderCountAt = 950;
constexpr uint64_t kRestartAt = 951;
constexpr uint64_t kOrdersAt = 952;
constexpr uint64_t kSignatureAt = 1080;

// Channels named by the signature, or 0 for an unknown one.
uint32_t ChannelsOf(const uint8_t* sig) {
  auto is = [&](const char* s) { return std::memcmp(sig, s, 4) == 0; };
  if (is("M.K.") || is("M!K!") || is("M&K!") || is("FLT4") || is("4CHN")) return 4;
  if (is("FLT8") || is("OCTA") || is("CD81")) return 8;
  // A digit and "CHN" give that digit; two digits and "CH" give, for "12CH", 1 * 10 + 2 = 12.
  // Parse refuses 0 and anything above 32.
  if (std::isdigit(sig[0]) && std::memcmp(sig + 1, "CHN", 3) == 0) return sig[0] - '0';
  if (std::isdigit(sig[0]) && std::isdigit(sig[1]) && sig[2] == 'C' && sig[3] == 'H') {
    return static_cast<uint32_t>((sig[0] - '0') * 10 + (sig[1] - '0'));
  }
  if (std::memcmp(sig, "TDZ", 3) == 0 && std::isdigit(sig[3])) return sig[3] - '0';
  return 0;
}

}  // namespace

int Module::Parse(const uint8_t* bytes, uint64_t size) {
  if (!bytes || size < kHeaderSize) return BASS_ERROR_FILEFORM;
  uint32_t channels = ChannelsOf(bytes + kSignatureAt);
  if (channels == 0 || channels > 32) return BASS_ERROR_FILEFORM;
  uint32_t song_length = bytes[kOrderCountAt];
  if (song_length == 0 || song_length > 128) return BASS_ERROR_FORMAT;
  uint32_t patterns = 0;
  // All 128 entries are scanned, not only the first song_length, so the highest pattern named
  // anywhere sets how many patterns must be present.
  for (uint32_t i = 0; i < 128; ++i) {
    uint8_t p = bytes[kOrdersAt + i];
    if (p >= 128) return BASS_ERROR_FORMAT;
    if (p + 1u > patterns) patterns = p + 1u;
  }
  // Each cell is 4 bytes, so 2 patterns of 64 rows at 4 channels need 2 * 64 * 4 * 4 = 2048 bytes
  // after the 1084-byte header; bytes beyond that are ignored.
  uint64_t pattern_bytes = static_cast<uint64_t>(patterns) * kRows * channels * 4;
  if (size - kHeaderSize < pattern_bytes) return BASS_ERROR_FORMAT;

  // No member changes until every check has passed, so a refused parse leaves the Module as it
  // was.
  const char* title = reinterpret_cast<const char*>(bytes);
  title_.assign(title, strnlen(title, 20));
  channels_ = channels;
  song_length_ = song_length;
  restart_ = bytes[kRestartAt];
  std::memcpy(orders_, bytes + kOrdersAt, 128);
  patterns_.assign(bytes + kHeaderSize, bytes + kHeaderSize + pattern_bytes);
  return BASS_OK;
}

std::pair<uint8_t, uint8_t> Module::Effect(uint32_t order, uint32_t row, uint32_t channel) const {
  // Cells go pattern, row, channel: the pattern at orders_[order] = 1, row 2, channel 3 of 4
  // starts at ((1 * 64 + 2) * 4 + 3) * 4 = 1068. The command is the low nibble of the third byte,
  // the parameter the fourth.
  uint64_t at = ((static_cast<uint64_t>(orders_[order]) * kRows + row) * channels_ + channel) * 4;
  return {static_cast<uint8_t>(patterns_[at + 2] & 0x0F), patterns_[at + 3]};
}

// ---- ModuleCursor ----------------------------------------------------------

uint64_t ModuleCursor::RowFrames() const {
  // Speed ticks of 2.5 / bpm seconds at rate frames per second: speed 6, 125 BPM at 8000 Hz gives
  // 6 * 8000 * 5 / 250 = 960 frames. A result that rounds to 0 becomes 1, so a row never lasts
  // zero frames.
  uint64_t frames = static_cast<uint64_t>(speed_) * rate_ * 5 / (2ull * bpm_);
  return frames ? frames : 1;
}

void ModuleCursor::Restart() {
  speed_ = kInitialSpeed;
  bpm_ = kInitialBpm;
  ended_ = false;
  order_ = 0;
  row_ = 0;
  into_row_ = 0;
  EnterRow();
}

bool ModuleCursor::Seek(uint32_t order, uint32_t row) {
  if (order >= module_->song_length() || row >= Module::kRows) return false;
  order_ = order;
  row_ = row;
  into_row_ = 0;
  ended_ = false;
  EnterRow();
  return true;
}

void ModuleCursor::EnterRow() {
  jump_order_ = -1;
  break_row_ = -1;
  for (uint32_t ch = 0; ch < module_->channels(); ++ch) {
    auto [command, param] = module_->Effect(order_, row_, ch);
    // Channels are read in order, so a later channel overrides an earlier one of the same kind. An
    // F with parameter 0 changes nothing.
    if (command == 0x0F && param != 0) {
      if (param < 0x20) {
        speed_ = param;
      } else {
        bpm_ = param;
      }
    } else if (command == 0x0B) {
      jump_order_ = param;
    } else if (command == 0x0D) {
      // The break row is two decimal digits: 0x15 gives 15, and any row of 64 or more becomes 0.
      int r = (param >> 4) * 10 + (param & 0x0F);
      break_row_ = r < static_cast<int>(Module::kRows) ? r : 0;
    }
  }
}

bool ModuleCursor::NextRow() {
  into_row_ = 0;
  uint32_t order = order_;
  uint32_t row = row_ + 1;
  // A jump wins and also takes the break row when both are set. A break alone goes to that row of
  // the next order. Otherwise row 64 rolls over to row 0 of the next order.
  if (jump_order_ >= 0) {
    order = static_cast<uint32_t>(jump_order_);
    row = break_row_ >= 0 ? static_cast<uint32_t>(break_row_) : 0;
  } else if (break_row_ >= 0) {
    order = order_ + 1;
    row = static_cast<uint32_t>(break_row_);
  } else if (row >= Module::kRows) {
    order = order_ + 1;
    row = 0;
  }
  if (order >= module_->song_length()) return false;
  order_ = order;
  row_ = row;
  EnterRow();
  return true;
}

bool ModuleCursor::Advance(uint64_t frames, bool loop) {
  while (frames > 0 && !ended_) {
    uint64_t left = RowFrames() - into_row_;
    if (frames < left) {
      into_row_ += frames;
      return true;
    }
    frames -= left;
    if (!NextRow()) {
      if (loop) {
        order_ = module_->restart();
        row_ = 0;
        into_row_ = 0;
        EnterRow();
      } else {
        ended_ = true;
        into_row_ = RowFrames();
      }
    }
  }
  return !ended_;
}

// ---- ModuleTimeline --------------------------------------------------------

void ModuleTimeline::Build(const Module& module, uint32_t rate) {
  starts.clear();
  rows.clear();
  frames = 0;
  ModuleCursor cursor(&module, rate);
  cursor.Restart();
  while (true) {
    auto key = std::make_pair(cursor.order(), cursor.row());
    // A row reached a second time ends the walk, so a song whose jumps loop back still has a
    // finite length.
    if (starts.count(key)) break;
    starts[key] = frames;
    rows[frames] = Row{cursor.order(), cursor.row(), cursor.speed(), cursor.bpm()};
    // EnterRow has already applied this row's own F commands, so the row's length uses the speed
    // and tempo in force for it.
    uint64_t row_frames = cursor.RowFrames();
    frames += row_frames;
    if (!cursor.Advance(row_frames, false)) break;
  }
}

bool ModuleTimeline::StartOf(uint32_t order, uint32_t row, uint64_t* frame) const {
  auto it = starts.find({order, row});
  if (it == starts.end()) return false;
  *frame = it->second;
  return true;
}

ModuleTimeline::Row ModuleTimeline::RowAt(uint64_t frame, uint64_t* into_row) const {
  // The entry before the first row that starts after frame is the row playing. Frames past the end
  // fall in the last row, with into_row beyond its length.
  auto it = rows.upper_bound(frame);
  if (it == rows.begin()) {
    *into_row = 0;
    return Row{0, 0, ModuleCursor::kInitialSpeed, ModuleCursor::kInitialBpm};
  }
  --it;
  *into_row = frame - it->first;
  return it->second;
}

}  // namespace standin::bass::detail

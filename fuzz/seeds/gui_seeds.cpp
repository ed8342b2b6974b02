// Seeds of the label layout target: texts with the layout's header (format,
// count, rectangle) in front.

#include <cstdint>
#include <string>

#include "seeds/seeds.h"
#include "sprocade/label.h"
#include "testing/le_bytes.h"

namespace {

// Builds the 12-byte header as six little-endian 16-bit values (format, count, left, top, right,
// bottom) with the text right after it, e.g. a count of -1 goes out as FF FF.
std::string Layout(uint16_t format, int16_t count, int16_t left, int16_t top, int16_t right, int16_t bottom,
                   const std::string& text) {
  hall::testing::LeBytes bytes;
  // Passing format through int16_t keeps its bit pattern, so flag values above 0x7FFF reach
  // bytes.u16 unchanged.
  for (int16_t value : {static_cast<int16_t>(format), count, left, top, right, bottom}) {
    bytes.u16(static_cast<uint16_t>(value));
  }
  return bytes.raw(text);
}

}  // namespace

// Most seeds give count -1; single_grows gives 5 against eight characters, unbreakable a rectangle
// one wide and zero high, and bottom ends on a lone 0xD6 lead byte.
FUZZ_SEEDS(label_text) {
  using KVSprocade::Label;
  const uint16_t wrap = Label::FormatWordBreak, single = Label::FormatSingleLine, calc = Label::FormatCalcRect,
                 centre = Label::FormatCenter, right = Label::FormatRight, vcentre = Label::FormatVCenter,
                 bottom = Label::FormatBottom;
  sink.Write("lines.bin", Layout(0, -1, 10, 20, 200, 200, "one\r\ntwo\n\nthree"));
  sink.Write("word_break.bin", Layout(wrap | centre, -1, 0, 0, 50, 100, "aaa bbb\tccc 中文中文 中文"));
  sink.Write("unbreakable.bin", Layout(wrap | calc, -1, 0, 0, 1, 0, " abcdef中文"));
  sink.Write("prefixes.bin", Layout(right, -1, 0, 0, 100, 50, "a&b\nc&&d\ne"));
  sink.Write("single_grows.bin", Layout(single | calc | vcentre, 5, 0, 0, 20, 100, "abcdefgh"));
  sink.Write("bottom.bin", Layout(single | bottom, -1, 0, 0, 100, 50, "ab\xD6"));
}

// The DrawText-style layout of Label::AddText.

#include "label_layout.h"

#include <algorithm>
#include <cstring>

#include "sprocade/label.h"

namespace KVSprocade {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);
constexpr LONG kMostCoordinate = 65535;

struct Measure {
  int widths[256] = {};
  int height = 0;       // of any run of text
  int line_height = 0;  // from one line's top to the next
};

bool MeasureFont(HDC dc, UINT format, Measure& m) {
  TEXTMETRICA tm{};
  if (!dc || !GetCharWidthA(dc, 0, 255, m.widths) || !GetTextMetricsA(dc, &tm)) return false;
  m.height = tm.tmHeight;
  m.line_height = tm.tmHeight + ((format & Label::FormatExternalLeading) ? tm.tmExternalLeading : 0);
  return true;
}

// What one character of a line adds.
struct CharStep {
  int width = 0;
  size_t bytes = 1;
  bool is_break = false;     // a space or tab: the line may end after it
  bool prefix_mark = false;  // a '&' that marks the line and is not drawn
};

// One line as scanned: its item's bytes, its width and where the next
// line starts.
struct LineScan {
  size_t taken = 0;
  size_t next = 0;
  int width = 0;
  bool prefixed = false;
  bool end_of_line = false;  // stopped at a line end: '\r' and '\n' follow
};

class Layout {
 public:
  Layout(const char* text, size_t end, UINT format, const Measure& m)
      : text_(text), end_(end), format_(format), m_(m) {}

  // Scans the line that starts at start. With the calculation and single-
  // line flags, rect.right grows to fit it.
  LineScan Scan(size_t start, RECT& rect) const {
    LineScan line;
    int limit = rect.right - rect.left;
    int width = 0;
    size_t i = start;
    size_t last_break = kNone, first_prefix = kNone;
    int width_before_break = 0;
    bool after_prefix = false;
    for (; i < end_; ) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '\n' || c == '\r') {
        line.end_of_line = true;
        break;
      }
      if (IsDBCSLeadByte(c) && !HasSecondByte(i)) {
        // Half a character: dropped, and the line ends with it.
        return Finish(line, start, i - start, i + 1, width, first_prefix, true);
      }
      const CharStep step = Step(i, after_prefix);
      after_prefix = step.prefix_mark;
      if (step.prefix_mark && first_prefix == kNone) first_prefix = i;
      if (step.is_break) {
        last_break = i;
        width_before_break = width;
      }
      width += step.width;
      i += step.bytes;
      if (width <= limit) continue;
      if (Has(Label::FormatCalcRect) && Has(Label::FormatSingleLine)) {
        rect.right += width - limit;
        limit = width;
      } else if (Has(Label::FormatWordBreak)) {
        if (last_break == kNone) return Finish(line, start, i - start, i, width, first_prefix, false);
        const size_t taken = last_break + 1 - start;
        return Finish(line, start, taken, start + taken, width_before_break, first_prefix, false);
      }
    }
    return Finish(line, start, i - start, i, width, first_prefix, line.end_of_line);
  }

  // Past one '\r' and then one '\n'.
  size_t SkipLineEnd(size_t at) const {
    if (at < end_ && text_[at] == '\r') ++at;
    if (at < end_ && text_[at] == '\n') ++at;
    return at;
  }

 private:
  bool Has(UINT flag) const { return (format_ & flag) != 0; }

  bool HasSecondByte(size_t i) const { return i + 1 < end_ && text_[i + 1] != '\n' && text_[i + 1] != '\r'; }

  CharStep Step(size_t i, bool after_prefix) const {
    const auto c = static_cast<unsigned char>(text_[i]);
    CharStep step;
    if (c == '\t') {
      step.is_break = true;
    } else if (c == ' ') {
      step.is_break = true;
      step.width = m_.widths[c];
    } else if (c == '&' && !Has(Label::FormatNoPrefix)) {
      // A second '&' straight after a mark is a literal one.
      step.prefix_mark = !after_prefix;
      step.width = after_prefix ? m_.widths[c] : 0;
    } else if (IsDBCSLeadByte(c)) {
      step.width = 2 * m_.widths['A'];
      step.bytes = 2;
    } else {
      step.width = m_.widths[c];
    }
    return step;
  }

  static LineScan Finish(LineScan& line, size_t start, size_t taken, size_t next, int width, size_t first_prefix,
                         bool end_of_line) {
    line.taken = taken;
    line.next = next;
    line.width = width;
    line.prefixed = first_prefix != kNone && first_prefix < start + taken;
    line.end_of_line = end_of_line;
    return line;
  }

  const char* text_;
  size_t end_;
  UINT format_;
  const Measure& m_;
};

void ClearOutOfRange(RECT& rect) {
  for (LONG* value : {&rect.left, &rect.top, &rect.right, &rect.bottom}) {
    if (*value < 0 || *value > kMostCoordinate) *value = 0;
  }
}

int LineX(const RECT& rect, UINT format, int width) {
  if (format & Label::FormatRight) return rect.right - width + 1;
  if (format & Label::FormatCenter) return (rect.left + rect.right - width) / 2;
  return rect.left;
}

int LineY(const RECT& rect, UINT format, int line_top, const Measure& m) {
  if (format & Label::FormatVCenter) return (rect.bottom + line_top - m.height) / 2;
  if (format & Label::FormatBottom) return rect.bottom - m.line_height;
  return line_top;
}

}  // namespace

std::vector<LaidLine> LayOutText(HDC dc, const char* text, int count, RECT& rect, UINT format) {
  std::vector<LaidLine> lines;
  // The tab stop flag carries the tab size in the second byte.
  if (format & Label::FormatTabStop) format &= 0xFF;
  Measure m;
  if (!text || !MeasureFont(dc, format, m)) return lines;
  const bool calc = (format & Label::FormatCalcRect) != 0;
  const bool single = (format & Label::FormatSingleLine) != 0;
  if (calc) ClearOutOfRange(rect);
  const size_t end = count < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(count));
  const Layout layout(text, end, format, m);
  int line_top = rect.top;
  int last_width = 0;
  for (size_t at = 0; at < end;) {
    const LineScan scan = layout.Scan(at, rect);
    lines.push_back({at, scan.taken, LineX(rect, format, scan.width), LineY(rect, format, line_top, m),
                     scan.prefixed});
    last_width = scan.width;
    line_top += m.line_height;
    if (calc) rect.bottom = line_top;
    if (single || line_top > rect.bottom) break;
    // Every line takes at least a byte, so no text holds the layout in
    // one place (a calculated rectangle has no bottom to stop it).
    const size_t next = scan.end_of_line ? layout.SkipLineEnd(scan.next) : scan.next;
    at = std::max(next, at + 1);
  }
  if (calc && !single && lines.size() == 1) rect.right = rect.left + last_width;
  return lines;
}

}  // namespace KVSprocade

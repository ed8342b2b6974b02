// The rich edit control 2.0: an edit whose every byte keeps a character
// format (colour, effects, face, size), laid out in display lines that wrap
// at the control's width, painted run by run through GDI on its own
// background, and scrolled vertically in pixels with its scroll bar kept in
// step (range: the text's height; page: the client's height).
//
// Lines end at "\r\n", "\r" or "\n"; display lines also end where a line
// wraps (after the last space that fits, else after the last character that
// fits). A text that ends with a line break has an empty last line.
//
// GDI is called only with UserLock() released: the layout copies what it
// needs, measures, and stores its lines under the lock.

#include <algorithm>
#include <cstring>
#include <map>

#include "user_edit.h"

namespace standin::user {

namespace {

// ---- Fonts ------------------------------------------------------------------------

// The fonts of a rich edit's formats for one layout or painting pass: a
// format without face, size or effects draws in the control's font.
class RunFonts {
 public:
  // With no control font, the stock DEFAULT_GUI_FONT is used instead. Its LOGFONT is copied once
  // as the base that every derived font starts from, and fonts_ gets one empty slot per format for
  // Of to fill on demand.
  RunFonts(HFONT control, std::vector<CharFormat> formats) : formats_(std::move(formats)) {
    base_ = control ? control : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    GetObjectA(base_, sizeof base_logfont_, &base_logfont_);
    fonts_.assign(formats_.size(), nullptr);
  }
  // Only fonts that Make created are deleted. base_, the control's own font and the stock font can
  // also sit in fonts_, but they never enter made_.
  ~RunFonts() {
    for (HFONT f : made_) DeleteObject(f);
  }
  RunFonts(const RunFonts&) = delete;
  RunFonts& operator=(const RunFonts&) = delete;

  // Out-of-range indexes draw in the base font. A slot is filled once by Make and then reused,
  // including when Make returned base_.
  HFONT Of(uint16_t index) {
    if (index >= fonts_.size()) return base_;
    if (!fonts_[index]) fonts_[index] = Make(formats_[index]);
    return fonts_[index];
  }
  // An out-of-range index reads format 0. CFE_AUTOCOLOR takes the system window-text colour at
  // each call, not a stored one.
  COLORREF ColorOf(uint16_t index) const {
    const CharFormat& f = formats_[index < formats_.size() ? index : 0];
    return (f.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : f.color;
  }

 private:
  // The effects that need their own font; colour and the other effects draw with whatever font the
  // format has.
  static constexpr DWORD kFontEffects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT;

  HFONT Make(const CharFormat& f) {
    // A format that changes nothing about the font shares the base font, so no GDI object is
    // created for it.
    if (f.face.empty() && f.height == 0 && !(f.effects & kFontEffects)) return base_;
    LOGFONTA lf = base_logfont_;
    if (!f.face.empty()) {
      // The name buffer is zeroed and at most LF_FACESIZE - 1 bytes are copied, so the name stays
      // terminated: a 40-byte face keeps its first 31 bytes.
      std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
      std::memcpy(lf.lfFaceName, f.face.data(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1));
    }
    // Heights are in twips at 96 pixels per inch: 240 twips gives MulDiv(240, 96, 1440) = 16,
    // stored as -16 so GDI matches the character height rather than the cell height.
    if (f.height > 0) lf.lfHeight = -MulDiv(f.height, 96, 1440);  // twips to pixels
    if (f.effects & CFE_BOLD) lf.lfWeight = FW_BOLD;
    if (f.effects & CFE_ITALIC) lf.lfItalic = TRUE;
    if (f.effects & CFE_UNDERLINE) lf.lfUnderline = TRUE;
    if (f.effects & CFE_STRIKEOUT) lf.lfStrikeOut = TRUE;
    HFONT font = CreateFontIndirectA(&lf);
    // A font that cannot be created falls back to the base font and is not recorded for deletion.
    if (!font) return base_;
    made_.push_back(font);
    return font;
  }

  std::vector<CharFormat> formats_;
  HFONT base_ = nullptr;
  LOGFONTA base_logfont_{};
  std::vector<HFONT> fonts_;
  std::vector<HFONT> made_;
};

// ---- Layout -----------------------------------------------------------------------

// What a layout pass reads of the control, copied under the lock.
struct Snapshot {
  std::string text;
  // The format index of each byte; it may be shorter than text, and FormatAt covers the gap.
  std::vector<uint16_t> byte_format;
  std::vector<CharFormat> formats;
  // Index of the format that new text would take, resolved by FormatIndex when the snapshot is
  // taken.
  uint16_t insertion = 0;
  HFONT font = nullptr;
  // Only ES_MULTILINE controls wrap; otherwise each line is one display line however wide.
  bool wrap = true;

  // Bytes past byte_format, and the position at the text's end, take the insertion format, so an
  // empty last line is as tall as the text typed there would be.
  uint16_t FormatAt(size_t pos) const { return pos < byte_format.size() ? byte_format[pos] : insertion; }
};

// Copies the text, formats, font and style under the lock so that measuring can run with the lock
// released. Returns nullopt when the window or its edit data is gone.
std::optional<Snapshot> TakeSnapshot(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  auto d = ControlData<EditData>(hwnd);
  if (!w || !d) return std::nullopt;
  Guard g(UserLock());
  Snapshot s;
  s.text = w->text;
  s.byte_format = d->byte_format;
  s.formats = d->formats;
  s.insertion = FormatIndex(*d, d->insertion);
  s.font = w->font;
  s.wrap = (w->style & ES_MULTILINE) != 0;
  return s;
}

// Bytes of the line break at pos (0 when there is none).
size_t BreakLength(const std::string& text, size_t pos) {
  // A "\r\n" pair counts as one 2-byte break, a lone "\r" or "\n" as 1. In "a\r\nb", position 1
  // gives 2, and position 2 (the "\n") gives 1 on its own.
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// Widths and heights of characters in their formats, measured once per pass.
class Measurer {
 public:
  // Measures on a memory DC compatible with the screen, using fonts made for the snapshot's
  // formats. The snapshot is held by reference and must outlive the measurer.
  explicit Measurer(const Snapshot& s) : snapshot_(s), fonts_(s.font, s.formats), dc_(CreateCompatibleDC(nullptr)) {}
  ~Measurer() {
    if (dc_) DeleteDC(dc_);
  }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  // Width of the character [pos, end) in its format, cached by format and character code. A
  // two-byte character keys on both bytes: bytes 0x82 0xA0 make code 0x82A0.
  int Width(size_t pos, size_t end) {
    const uint16_t f = snapshot_.FormatAt(pos);
    uint32_t code = static_cast<unsigned char>(snapshot_.text[pos]);
    if (end - pos == 2) code = (code << 8) | static_cast<unsigned char>(snapshot_.text[pos + 1]);
    auto key = std::make_pair(f, code);
    auto it = widths_.find(key);
    if (it != widths_.end()) return it->second;
    Select(f);
    SIZE size{};
    GetTextExtentPoint32A(dc_, snapshot_.text.data() + pos, static_cast<int>(end - pos), &size);
    return widths_[key] = size.cx;
  }
  // Text metrics are cached per format. The returned reference stays valid because std::map
  // insertions do not move existing entries.
  const TEXTMETRICA& Metrics(uint16_t f) {
    auto it = metrics_.find(f);
    if (it != metrics_.end()) return it->second;
    Select(f);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    return metrics_[f] = tm;
  }

 private:
  // Skips SelectObject when the format is already in the DC. selected_ starts at -1, which no
  // uint16_t equals, so the first call always selects.
  void Select(uint16_t f) {
    if (f == selected_) return;
    SelectObject(dc_, fonts_.Of(f));
    selected_ = f;
  }

  const Snapshot& snapshot_;
  RunFonts fonts_;
  HDC dc_;
  int selected_ = -1;
  std::map<std::pair<uint16_t, uint32_t>, int> widths_;
  std::map<uint16_t, TEXTMETRICA> metrics_;
};

// Where the display line starting at `start` (inside a line ending at
// `line_end`) ends when `room` pixels are free.
size_t WrapEnd(const Snapshot& s, Measurer& m, size_t start, size_t line_end, int room) {
  // Accumulates character widths from start. When the next character would pass room, the line
  // breaks after the last space seen, else before that character. The first character always fits,
  // so every display line holds at least one character and the layout advances.
  int x = 0;
  size_t pos = start, after_space = std::string::npos;
  while (pos < line_end) {
    const size_t next = NextCharEnd(s.text, pos);
    const int w = m.Width(pos, next);
    // A character that ends exactly at room still fits. With room 50 and 10-pixel characters, "ab
    // cd" stays whole; with room 45, "d" would reach 50, so the line ends after the space (byte 3)
    // and "cd" moves to the next display line.
    if (s.wrap && x + w > room && pos > start) {
      return after_space != std::string::npos ? after_space : pos;
    }
    x += w;
    if (s.text[pos] == ' ') after_space = next;
    pos = next;
  }
  return line_end;
}

// A line's ascent is the largest ascent among its characters' formats, and its height is that plus
// the largest descent, so runs of different sizes share one baseline. Only [start, text_end)
// counts: the break bytes do not add height.
void Measure(const Snapshot& s, Measurer& m, RichLine& line, size_t text_end) {
  int ascent = 0, descent = 0;
  auto take = [&](uint16_t f) {
    const TEXTMETRICA& tm = m.Metrics(f);
    ascent = std::max<int>(ascent, tm.tmAscent);
    descent = std::max<int>(descent, tm.tmHeight - tm.tmAscent);
  };
  for (size_t pos = line.start; pos < text_end; pos = NextCharEnd(s.text, pos)) take(s.FormatAt(pos));
  // A blank line, or the empty last line, still takes its height from the format at its start.
  if (text_end == line.start) take(s.FormatAt(line.start));
  line.ascent = ascent;
  line.height = ascent + descent;
}

// The display lines from byte pos (the start of a line) on, the first at y.
std::vector<RichLine> Layout(const Snapshot& s, int width, size_t pos, int y, int* height) {
  Measurer m(s);
  std::vector<RichLine> lines;
  // Two pixels are kept free, matching the 1-pixel left margin in PaintLine; a zero or negative
  // width still leaves 1 pixel, so layout always terminates.
  const int room = std::max(width - 2, 1);
  for (;;) {
    size_t line_end = pos;
    while (line_end < s.text.size() && BreakLength(s.text, line_end) == 0) line_end = NextCharEnd(s.text, line_end);
    const size_t brk = BreakLength(s.text, line_end);
    size_t start = pos;
    do {
      RichLine line;
      line.start = start;
      const size_t text_end = WrapEnd(s, m, start, line_end, room);
      // Only the last display line of a logical line takes the break bytes into its end and is
      // marked broken; a wrapped display line ends at its last text byte.
      line.end = text_end == line_end ? line_end + brk : text_end;
      line.broken = text_end == line_end && brk > 0;
      line.y = y;
      Measure(s, m, line, text_end);
      y += line.height;
      lines.push_back(line);
      start = text_end;
    } while (start < line_end);
    if (brk == 0) break;
    pos = line_end + brk;
  }
  *height = y;
  return lines;
}

// ---- Scrolling --------------------------------------------------------------------

int ClientHeight(HWND hwnd) { return RectHeight(ClientRectOf(hwnd)); }
int ClientWidth(HWND hwnd) { return RectWidth(ClientRectOf(hwnd)); }

// Lays out again the lines from the one holding the first byte that changed
// (all of them after a change of width or font).
void EnsureLayout(HWND hwnd) {
  // stale_from is the first byte that changed, and SIZE_MAX means the lines are current. Layout
  // must restart at the start of a logical line, so the kept lines end at a broken line. For
  // example, with line ends 5 (broken), 9 (wrapped) and 14 and stale_from 10, keep is first 2 and
  // then backs up to 1, so layout restarts at byte 5.
  auto d = ControlData<EditData>(hwnd);
  if (!d) return;
  size_t keep = 0;
  int y = 0;
  {
    Guard g(UserLock());
    if (d->stale_from == SIZE_MAX) return;
    // Lines before the start of the changed line stand: their bytes did not move.
    // (Strictly before: a "\n" put right after a kept "\r" joins its break.)
    while (keep < d->lines.size() && d->lines[keep].end < d->stale_from) ++keep;
    while (keep > 0 && !d->lines[keep - 1].broken) --keep;
    // The first new line continues directly below the last kept one.
    y = keep > 0 ? d->lines[keep - 1].y + d->lines[keep - 1].height : 0;
  }
  // The snapshot takes the lock itself, so it is taken between the two locked sections.
  std::optional<Snapshot> s = TakeSnapshot(hwnd);
  if (!s) return;
  size_t from = 0;
  {
    Guard g(UserLock());
    // The end of a kept broken line is the first byte of the next logical line, as Layout
    // requires.
    if (keep > 0) from = d->lines[keep - 1].end;
  }
  int height = 0;
  std::vector<RichLine> lines = Layout(*s, ClientWidth(hwnd), from, y, &height);
  Guard g(UserLock());
  // The kept lines are unchanged; everything after them is replaced by the new layout.
  d->lines.resize(keep);
  d->lines.insert(d->lines.end(), lines.begin(), lines.end());
  d->text_height = height;
  d->stale_from = SIZE_MAX;
}

// How far the view can scroll: 500 pixels of text in a 200-pixel client gives 300, and text
// shorter than the client gives 0.
int MaxScroll(const EditData& d, int client_height) { return std::max(d.text_height - client_height, 0); }

// The display line at `y` pixels below the top of the text (lock held).
size_t LineAtY(const EditData& d, int y) {
  auto it = std::upper_bound(d.lines.begin(), d.lines.end(), y, [](int v, const RichLine& l) { return v < l.y; });
  return it == d.lines.begin() ? 0 : static_cast<size_t>(it - d.lines.begin()) - 1;
}

// The display line holding byte pos (lock held); the last line for the end.
size_t LineOfChar(const EditData& d, size_t pos) {
  // A byte equal to a line's end belongs to the next line, because end is exclusive. Positions
  // past the text give the last line, and no lines give 0.
  for (size_t i = 0; i < d.lines.size(); ++i) {
    if (pos < d.lines[i].end) return i;
  }
  return d.lines.empty() ? 0 : d.lines.size() - 1;
}

// Sets the scroll bar to the text; true when that changed the client's width
// (the bar came or went), so that the lines must be laid out again.
bool SetBar(HWND hwnd, EditData& d) {
  // The range runs 0..text_height-1 with the client height as the page, so at the bottom position
  // plus page equals the text height. updating_bar is raised before SetScrollInfo, so a WM_SIZE
  // sent while the bar appears or disappears does not start another Refresh.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  {
    Guard g(UserLock());
    // Only controls created with WS_VSCROLL have a bar; without one, the width never changes here.
    if (!d.vscroll) return false;
    si.nMax = std::max(d.text_height - 1, 0);
    si.nPos = d.scroll_y;
    d.updating_bar = true;
  }
  if (StyleOf(hwnd) & ES_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  si.nPage = static_cast<UINT>(ClientHeight(hwnd));
  const int width = ClientWidth(hwnd);
  // Called with the lock released, since the bar can resize the client and that sends messages
  // back to this control.
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  Guard g(UserLock());
  d.updating_bar = false;
  // If the width changed, every line is stale and the caller must lay out again.
  if (ClientWidth(hwnd) == width) return false;
  d.stale_from = 0;
  return true;
}

// Brings the lines, the scroll position and the bar up to date.
void Refresh(HWND hwnd) {
  auto d = ControlData<EditData>(hwnd);
  if (!d) return;
  // A bar that comes or goes changes the width and so the lines; two rounds
  // settle it.
  for (int round = 0; round < 3; ++round) {
    EnsureLayout(hwnd);
    {
      Guard g(UserLock());
      // Clamped after layout because the text may have shrunk: with scroll_y 400, text height 250
      // and client height 200, scroll_y becomes 50.
      d->scroll_y = std::clamp(d->scroll_y, 0, MaxScroll(*d, ClientHeight(hwnd)));
    }
    if (!SetBar(hwnd, *d)) break;
  }
  InvalidateInternal(hwnd, nullptr, true, false);
}

// Scrolls to y (clamped); true when the view moved.
bool ScrollTo(HWND hwnd, int y) {
  auto d = ControlData<EditData>(hwnd);
  if (!d) return false;
  EnsureLayout(hwnd);
  DWORD mask;
  {
    Guard g(UserLock());
    y = std::clamp(y, 0, MaxScroll(*d, ClientHeight(hwnd)));
    if (y == d->scroll_y) return false;
    d->scroll_y = y;
    mask = d->event_mask;
  }
  SetBar(hwnd, *d);
  InvalidateInternal(hwnd, nullptr, true, false);
  if (mask & ENM_SCROLL) NotifyParent(hwnd, EN_VSCROLL);
  return true;
}

// The top of the display line `delta` lines from the first visible one.
int LineScrollTarget(HWND hwnd, int delta) {
  auto d = ControlData<EditData>(hwnd);
  EnsureLayout(hwnd);
  Guard g(UserLock());
  if (d->lines.empty()) return 0;
  long first = static_cast<long>(LineAtY(*d, d->scroll_y));
  // Part of the first line scrolled away: one line up shows it whole.
  if (delta < 0 && d->lines[static_cast<size_t>(first)].y < d->scroll_y) ++first;
  const long target = std::clamp<long>(first + delta, 0, static_cast<long>(d->lines.size()) - 1);
  return d->lines[static_cast<size_t>(target)].y;
}

int ScrollY(HWND hwnd) {
  auto d = ControlData<EditData>(hwnd);
  Guard g(UserLock());
  return d ? d->scroll_y : 0;
}

// Pages move by the client height. SB_BOTTOM asks for INT32_MAX and relies on ScrollTo's clamp.
// The thumb is the 16-bit high word of the message. Other codes, such as SB_ENDSCROLL, return the
// current position, which ScrollTo ignores.
int ScrollTarget(HWND hwnd, WORD code, WORD thumb) {
  const int page = ClientHeight(hwnd);
  switch (code) {
    case SB_LINEUP: return LineScrollTarget(hwnd, -1);
    case SB_LINEDOWN: return LineScrollTarget(hwnd, 1);
    case SB_PAGEUP: return ScrollY(hwnd) - page;
    case SB_PAGEDOWN: return ScrollY(hwnd) + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return thumb;
    case SB_TOP: return 0;
    case SB_BOTTOM: return INT32_MAX;
    default: return ScrollY(hwnd);
  }
}

LRESULT OnVScroll(HWND hwnd, WPARAM wparam) {
  ScrollTo(hwnd, ScrollTarget(hwnd, LOWORD(wparam), HIWORD(wparam)));
  return 0;
}

size_t FirstVisibleLine(HWND hwnd) {
  auto d = ControlData<EditData>(hwnd);
  EnsureLayout(hwnd);
  Guard g(UserLock());
  return LineAtY(*d, d->scroll_y);
}

// EM_SCROLL: one line or page; the result counts the lines moved.
LRESULT OnScroll(HWND hwnd, WPARAM code) {
  // Only SB_LINEUP through SB_PAGEDOWN are accepted; any other code returns 0.
  if (code > SB_PAGEDOWN) return 0;
  const long before = static_cast<long>(FirstVisibleLine(hwnd));
  ScrollTo(hwnd, ScrollTarget(hwnd, static_cast<WORD>(code), 0));
  const long moved = static_cast<long>(FirstVisibleLine(hwnd)) - before;
  // The low word holds the signed count of lines moved (-3 is stored as 0xFFFD) and the high word
  // is TRUE.
  return MAKELRESULT(static_cast<WORD>(static_cast<short>(moved)), TRUE);
}

LRESULT OnLineScroll(HWND hwnd, LPARAM lines) {
  ScrollTo(hwnd, LineScrollTarget(hwnd, static_cast<int>(lines)));
  return TRUE;
}

LRESULT OnMouseWheel(HWND hwnd, WPARAM wparam) {
  // One notch is WHEEL_DELTA. A turn of less than a notch truncates to 0 and does nothing, and
  // each notch away from the user scrolls up 3 lines.
  const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
  if (notches != 0) ScrollTo(hwnd, LineScrollTarget(hwnd, -3 * notches));
  return 0;
}

// ---- Line queries -----------------------------------------------------------------

LRESULT OnLineQuery(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto d = ControlData<EditData>(hwnd);
  auto w = FindWindowPtr(hwnd);
  if (!d || !w) return 0;
  EnsureLayout(hwnd);
  Guard g(UserLock());
  const size_t caret = std::min(d->sel_end, w->text.size());
  const auto char_arg = [&](intptr_t v) { return v < 0 ? caret : static_cast<size_t>(v); };
  switch (msg) {
    case EM_GETLINECOUNT: return static_cast<LRESULT>(d->lines.size());
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(LineAtY(*d, d->scroll_y));
    // EM_LINEFROMCHAR reads its position from wparam as an int so that -1 selects the caret;
    // EM_EXLINEFROMCHAR reads it from lparam.
    case EM_LINEFROMCHAR: return static_cast<LRESULT>(LineOfChar(*d, char_arg(static_cast<int>(wparam))));
    case EM_EXLINEFROMCHAR: return static_cast<LRESULT>(LineOfChar(*d, char_arg(lparam)));
    default: break;
  }
  if (msg == EM_LINELENGTH) {
    // The length leaves out the line's trailing break bytes.
    const RichLine& l = d->lines[LineOfChar(*d, char_arg(static_cast<int>(wparam)))];
    size_t end = l.end;
    while (end > l.start && (w->text[end - 1] == '\r' || w->text[end - 1] == '\n')) --end;
    return static_cast<LRESULT>(end - l.start);
  }
  // For EM_LINEINDEX and EM_GETLINE, a negative wparam means the caret's line.
  const size_t line = static_cast<int>(wparam) < 0 ? LineOfChar(*d, caret) : static_cast<size_t>(wparam);
  // A line past the last one gives -1 for EM_LINEINDEX and 0 for EM_GETLINE.
  if (line >= d->lines.size()) return msg == EM_LINEINDEX ? -1 : 0;
  const RichLine& l = d->lines[line];
  if (msg == EM_LINEINDEX) return static_cast<LRESULT>(l.start);
  // EM_GETLINE: the buffer's first word holds its size; the line break comes along.
  char* buf = reinterpret_cast<char*>(lparam);
  if (!buf) return 0;
  WORD cap;
  // The size word is copied out with memcpy, so the buffer needs no alignment. At most that many
  // bytes are copied, with no terminator added.
  std::memcpy(&cap, buf, sizeof(cap));
  const size_t n = std::min<size_t>(l.end - l.start, cap);
  std::memcpy(buf, w->text.data() + l.start, n);
  return static_cast<LRESULT>(n);
}

// ---- Painting ---------------------------------------------------------------------

struct PaintState {
  Snapshot snapshot;
  std::vector<RichLine> lines;
  int scroll_y = 0;
  COLORREF background = 0;
};

// Draws the runs of equal format of one display line, its line break left out.
void PaintLine(HDC dc, const Snapshot& s, RunFonts& fonts, const RichLine& line, int top) {
  size_t end = line.end;
  while (end > line.start && (s.text[end - 1] == '\r' || s.text[end - 1] == '\n')) --end;
  int x = 1;
  for (size_t pos = line.start; pos < end;) {
    const uint16_t f = s.FormatAt(pos);
    size_t run_end = pos;
    while (run_end < end && s.FormatAt(run_end) == f) run_end = NextCharEnd(s.text, run_end);
    SelectObject(dc, fonts.Of(f));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SetTextColor(dc, fonts.ColorOf(f));
    const int count = static_cast<int>(run_end - pos);
    TextOutA(dc, x, top + line.ascent - tm.tmAscent, s.text.data() + pos, count);
    SIZE size{};
    GetTextExtentPoint32A(dc, s.text.data() + pos, count, &size);
    x += size.cx;
    pos = run_end;
  }
}

// Lays out first, then copies the lines and scroll position under the lock and paints without it.
// The client is filled with the control's own background colour rather than a class brush.
void PaintRich(HWND hwnd, HDC dc) {
  EnsureLayout(hwnd);
  auto d = ControlData<EditData>(hwnd);
  std::optional<Snapshot> s = TakeSnapshot(hwnd);
  if (!d || !s) return;
  PaintState p{std::move(*s), {}, 0, 0};
  {
    Guard g(UserLock());
    p.lines = d->lines;
    p.scroll_y = d->scroll_y;
    p.background = d->background;
  }
  RECT r = ClientRectOf(hwnd);
  HBRUSH own = CreateSolidBrush(p.background);
  FillRect(dc, &r, own);
  DeleteObject(own);
  RunFonts fonts(p.snapshot.font, p.snapshot.formats);
  // The DC's previous font is saved and selected back after painting, before the RunFonts
  // destructor deletes the fonts it made.
  HGDIOBJ old_font = SelectObject(dc, fonts.Of(0));
  // Text is drawn transparently over the background that was just filled.
  SetBkMode(dc, TRANSPARENT);
  for (const RichLine& line : p.lines) {
    const int top = line.y - p.scroll_y;
    // Lines are in ascending y, so the first line starting at or below the client's bottom ends
    // the loop; lines entirely above the view are skipped.
    if (top >= r.bottom) break;
    if (top + line.height > 0) PaintLine(dc, p.snapshot, fonts, line, top);
  }
  SelectObject(dc, old_font);
}

LRESULT OnPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  PaintRich(hwnd, dc);
  EndPaint(hwnd, &ps);
  return 0;
}

// ---- Text, selection and formats ----------------------------------------------------

LRESULT OnNcCreate(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  // Marks the control as rich, sets the default limit of 32767 bytes and records whether a bar was
  // requested at creation. The shared edit handling then completes WM_NCCREATE.
  auto d = ControlData<EditData>(hwnd);
  if (!d) return FALSE;
  {
    Guard g(UserLock());
    d->rich = true;
    d->limit = 32767;
    auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    d->vscroll = cs && (static_cast<DWORD>(cs->style) & WS_VSCROLL);
  }
  return *EditMessage(hwnd, WM_NCCREATE, wparam, lparam);
}

// Runs f(window, state) under the lock.
template <class F>
LRESULT Locked(HWND hwnd, F f) {
  auto d = ControlData<EditData>(hwnd);
  auto w = FindWindowPtr(hwnd);
  if (!d || !w) return 0;
  Guard g(UserLock());
  return f(*w, *d);
}

// Bytes [a, b) of the text with a and b clamped (negative b: the end).
std::string TextRange(const Window& w, long a, long b) {
  const size_t len = w.text.size();
  const size_t from = std::min<size_t>(static_cast<size_t>(std::max<long>(a, 0)), len);
  size_t to = b < 0 ? len : std::min<size_t>(static_cast<size_t>(b), len);
  if (to < from) to = from;
  return w.text.substr(from, to - from);
}

std::string Selection(const Window& w, const EditData& d) {
  return TextRange(w, static_cast<long>(SelLow(d)), static_cast<long>(SelHigh(d)));
}

// SCF_ALL changes every stored format and the insertion format, and then lays out everything. A
// selection or word changes each selected byte's own copy of its format and interns the result
// with FormatIndex, so other bytes that shared the old format keep it. Without either flag, the
// default format 0 and the insertion format change.
LRESULT OnSetCharFormat(HWND hwnd, WPARAM scope, LPARAM lparam) {
  auto* cf = reinterpret_cast<const CHARFORMATA*>(lparam);
  if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
  Locked(hwnd, [&](Window& w, EditData& d) {
    if (scope & SCF_ALL) {
      for (auto& f : d.formats) ApplyFormat(f, *cf);
      ApplyFormat(d.insertion, *cf);
      d.stale_from = 0;
    } else if (scope & (SCF_SELECTION | SCF_WORD)) {
      const size_t a = SelLow(d), b = std::min(SelHigh(d), w.text.size());
      for (size_t i = a; i < b; ++i) {
        CharFormat f = d.formats[d.byte_format[i]];
        ApplyFormat(f, *cf);
        d.byte_format[i] = FormatIndex(d, f);
      }
      // Only the insertion format: no character changes.
      if (a == b) ApplyFormat(d.insertion, *cf);
      // Layout restarts at the first restyled byte; SCF_WORD is handled like the selection.
      if (a < b) d.stale_from = std::min(d.stale_from, a);
    } else {
      ApplyFormat(d.formats[0], *cf);
      ApplyFormat(d.insertion, *cf);
      d.stale_from = 0;
    }
    return 0;
  });
  // Refresh runs in every case; when nothing is stale, it only re-sets the bar and repaints.
  Refresh(hwnd);
  return TRUE;
}

// Without SCF_SELECTION the default format 0 is reported. With it, a non-empty selection reports
// the format of its first byte and an empty one reports the insertion format. The result is the
// dwMask that FillFormat leaves.
LRESULT OnGetCharFormat(HWND hwnd, WPARAM scope, LPARAM lparam) {
  auto* cf = reinterpret_cast<CHARFORMATA*>(lparam);
  if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
  return Locked(hwnd, [&](Window&, EditData& d) -> LRESULT {
    const size_t a = SelLow(d);
    const bool selection = (scope & SCF_SELECTION) != 0;
    const CharFormat& f = !selection ? d.formats[0]
                          : (d.sel_start != d.sel_end && a < d.byte_format.size()) ? d.formats[d.byte_format[a]]
                                                                                   : d.insertion;
    FillFormat(f, cf);
    return cf->dwMask;
  });
}

// Copies the clamped range and a terminator; the result counts the bytes without the terminator.
LRESULT OnGetTextRange(HWND hwnd, LPARAM lparam) {
  auto* tr = reinterpret_cast<TEXTRANGEA*>(lparam);
  if (!tr || !tr->lpstrText) return 0;
  return Locked(hwnd, [&](Window& w, EditData&) -> LRESULT {
    const std::string s = TextRange(w, tr->chrg.cpMin, tr->chrg.cpMax);
    std::memcpy(tr->lpstrText, s.data(), s.size());
    tr->lpstrText[s.size()] = '\0';
    return static_cast<LRESULT>(s.size());
  });
}

// cb includes the terminator, so at most cb - 1 bytes come from CharPrefix. A cb of 0 returns
// early, so cb - 1 cannot wrap around.
LRESULT OnGetTextEx(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  auto* gt = reinterpret_cast<GETTEXTEX*>(wparam);
  char* buf = reinterpret_cast<char*>(lparam);
  if (!gt || !buf || gt->cb == 0) return 0;
  return Locked(hwnd, [&](Window& w, EditData& d) -> LRESULT {
    const std::string src = (gt->flags & GT_SELECTION) ? Selection(w, d) : w.text;
    const size_t n = CharPrefix(src, gt->cb - 1);
    std::memcpy(buf, src.data(), n);
    buf[n] = '\0';
    return static_cast<LRESULT>(n);
  });
}

// ST_SELECTION replaces the selection; otherwise the whole text is set through WM_SETTEXT. A null
// string counts as empty, and the result is always 1.
LRESULT OnSetTextEx(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  auto* st = reinterpret_cast<SETTEXTEX*>(wparam);
  const char* text = lparam ? reinterpret_cast<const char*>(lparam) : "";
  if (st && (st->flags & ST_SELECTION)) {
    InsertText(hwnd, text, false);
  } else {
    Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  }
  return 1;
}

LRESULT OnGetSelText(HWND hwnd, LPARAM lparam) {
  char* buf = reinterpret_cast<char*>(lparam);
  if (!buf) return 0;
  return Locked(hwnd, [&](Window& w, EditData& d) -> LRESULT {
    const std::string s = Selection(w, d);
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
    return static_cast<LRESULT>(s.size());
  });
}

// Reuses EM_SETSEL and then reports the resulting sel_end.
LRESULT OnExSetSel(HWND hwnd, LPARAM lparam) {
  auto* cr = reinterpret_cast<CHARRANGE*>(lparam);
  if (!cr) return 0;
  Send(hwnd, EM_SETSEL, static_cast<WPARAM>(cr->cpMin), cr->cpMax);
  return Locked(hwnd, [](Window&, EditData& d) { return static_cast<LRESULT>(d.sel_end); });
}

LRESULT OnExGetSel(HWND hwnd, LPARAM lparam) {
  auto* cr = reinterpret_cast<CHARRANGE*>(lparam);
  if (!cr) return 0;
  return Locked(hwnd, [&](Window&, EditData& d) {
    cr->cpMin = static_cast<LONG>(SelLow(d));
    cr->cpMax = static_cast<LONG>(SelHigh(d));
    return 0;
  });
}

// EM_STREAMOUT: the text (or the selection) handed to the callback in chunks.
LRESULT OnStreamOut(HWND hwnd, WPARAM format, LPARAM lparam) {
  // The text is copied under the lock, then handed to the callback without it in chunks of at most
  // 4096 bytes, advancing by the bytes the callback reports taking. A nonzero dwError or a count
  // of 0 or less stops the loop. For 10000 bytes fully accepted, the chunks are 4096, 4096 and
  // 1808. The result is the number of bytes taken.
  auto* es = reinterpret_cast<EDITSTREAM*>(lparam);
  if (!es || !es->pfnCallback) return 0;
  std::string out;
  Locked(hwnd, [&](Window& w, EditData& d) {
    out = (format & SFF_SELECTION) ? Selection(w, d) : w.text;
    return 0;
  });
  LONG done = 0;
  size_t off = 0;
  while (off < out.size()) {
    LONG chunk = static_cast<LONG>(std::min<size_t>(out.size() - off, 4096));
    es->dwError = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(out.data() + off), chunk, &done);
    if (es->dwError != 0 || done <= 0) break;
    off += static_cast<size_t>(done);
  }
  return static_cast<LRESULT>(off);
}

// EM_STREAMIN: text from the callback replaces the text (or the selection).
LRESULT OnStreamIn(HWND hwnd, WPARAM format, LPARAM lparam) {
  // Reads until the callback reports an error or no bytes; each count is capped at the buffer's
  // size. The whole result then replaces the selection or the text, and its length is returned.
  auto* es = reinterpret_cast<EDITSTREAM*>(lparam);
  if (!es || !es->pfnCallback) return 0;
  std::string in;
  BYTE buf[4096];
  for (;;) {
    LONG got = 0;
    es->dwError = es->pfnCallback(es->dwCookie, buf, sizeof(buf), &got);
    if (es->dwError != 0 || got <= 0) break;
    in.append(reinterpret_cast<char*>(buf), static_cast<size_t>(std::min<LONG>(got, sizeof(buf))));
  }
  if (format & SFF_SELECTION) {
    InsertText(hwnd, in, false);
  } else {
    Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(in.c_str()));
  }
  return static_cast<LRESULT>(in.size());
}

// A nonzero wparam selects the system window colour. The previous colour is returned and the
// client is repainted.
LRESULT OnSetBackground(HWND hwnd, WPARAM system, LPARAM color) {
  LRESULT old = Locked(hwnd, [&](Window&, EditData& d) {
    const COLORREF before = d.background;
    d.background = system ? GetSysColor(COLOR_WINDOW) : static_cast<COLORREF>(color);
    return static_cast<LRESULT>(before);
  });
  InvalidateInternal(hwnd, nullptr, true, false);
  return old;
}

LRESULT OnSize(HWND hwnd) {
  // Every line is marked stale, since the width may have changed.
  bool nested = Locked(hwnd, [](Window&, EditData& d) {
    d.stale_from = 0;
    return static_cast<LRESULT>(d.updating_bar);
  });
  // Inside SetBar the caller lays out again once the bar is set.
  if (!nested) Refresh(hwnd);
  return 0;
}

LRESULT OnSetFont(HWND hwnd, WPARAM wparam) {
  // The shared font handling runs first, then every line is laid out again in the new font.
  FontMessage(hwnd, WM_SETFONT, wparam);
  Locked(hwnd, [](Window&, EditData& d) {
    d.stale_from = 0;
    return 0;
  });
  Refresh(hwnd);
  return 0;
}

LRESULT OnExLimitText(HWND hwnd, LPARAM limit) {
  return Locked(hwnd, [&](Window&, EditData& d) {
    // A limit of 0 means 64000 bytes.
    d.limit = limit ? static_cast<size_t>(limit) : 64000;
    return 0;
  });
}

// Returns the mask that was in place before.
LRESULT OnSetEventMask(HWND hwnd, LPARAM mask) {
  return Locked(hwnd, [&](Window&, EditData& d) {
    const DWORD old = d.event_mask;
    d.event_mask = static_cast<DWORD>(mask);
    return static_cast<LRESULT>(old);
  });
}

// Messages that return nullopt go on to the shared edit handling. The group answered with 0 at the
// end is accepted but has no effect.
std::optional<LRESULT> RichMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_NCCREATE: return OnNcCreate(hwnd, wparam, lparam);
    case WM_PAINT: return OnPaint(hwnd);
    case WM_SIZE: return OnSize(hwnd);
    case WM_SETFONT: return OnSetFont(hwnd, wparam);
    case WM_VSCROLL: return OnVScroll(hwnd, wparam);
    case WM_MOUSEWHEEL: return OnMouseWheel(hwnd, wparam);
    case EM_SCROLL: return OnScroll(hwnd, wparam);
    case EM_LINESCROLL: return OnLineScroll(hwnd, lparam);
    case EM_SCROLLCARET: return (RichScrollCaret(hwnd), 0);
    case EM_GETLINECOUNT:
    case EM_GETFIRSTVISIBLELINE:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR:
    case EM_GETLINE: return OnLineQuery(hwnd, msg, wparam, lparam);
    case EM_EXLIMITTEXT: return OnExLimitText(hwnd, lparam);
    case EM_EXSETSEL: return OnExSetSel(hwnd, lparam);
    case EM_EXGETSEL: return OnExGetSel(hwnd, lparam);
    case EM_SETEVENTMASK: return OnSetEventMask(hwnd, lparam);
    case EM_GETEVENTMASK: return Locked(hwnd, [](Window&, EditData& d) { return static_cast<LRESULT>(d.event_mask); });
    case EM_SETBKGNDCOLOR: return OnSetBackground(hwnd, wparam, lparam);
    case EM_SETCHARFORMAT: return OnSetCharFormat(hwnd, wparam, lparam);
    case EM_GETCHARFORMAT: return OnGetCharFormat(hwnd, wparam, lparam);
    case EM_GETTEXTRANGE: return OnGetTextRange(hwnd, lparam);
    case EM_GETTEXTLENGTHEX: return Locked(hwnd, [](Window& w, EditData&) { return static_cast<LRESULT>(w.text.size()); });
    case EM_GETTEXTEX: return OnGetTextEx(hwnd, wparam, lparam);
    case EM_SETTEXTEX: return OnSetTextEx(hwnd, wparam, lparam);
    case EM_GETSELTEXT: return OnGetSelText(hwnd, lparam);
    case EM_STREAMOUT: return OnStreamOut(hwnd, wparam, lparam);
    case EM_STREAMIN: return OnStreamIn(hwnd, wparam, lparam);
    case EM_HIDESELECTION:
    case EM_SETOPTIONS:
    case EM_GETOPTIONS:
    case EM_AUTOURLDETECT:
    case EM_SETUNDOLIMIT:
    case EM_SETOLECALLBACK:
    case EM_SETTARGETDEVICE:
    case EM_REQUESTRESIZE:
    case EM_SHOWSCROLLBAR:
    case EM_SETPARAFORMAT:
    case EM_GETPARAFORMAT:
    case EM_CANPASTE: return 0;
    default: return std::nullopt;
  }
}

}  // namespace

// Called after the text changes; Refresh lays out from stale_from and updates the bar.
void RichTextChanged(HWND hwnd) { Refresh(hwnd); }

// Scrolls as little as needed to show the caret's line: its bottom is brought up to the page's
// bottom first, then its top is brought down, so a line taller than the page shows its top. With
// page 200, scroll 0 and a line at y 300 of height 16, the target is 116.
void RichScrollCaret(HWND hwnd) {
  auto d = ControlData<EditData>(hwnd);
  auto w = FindWindowPtr(hwnd);
  if (!d || !w) return;
  EnsureLayout(hwnd);
  const int page = ClientHeight(hwnd);
  int y;
  {
    Guard g(UserLock());
    if (d->lines.empty()) return;
    const RichLine& l = d->lines[LineOfChar(*d, std::min(d->sel_end, w->text.size()))];
    y = d->scroll_y;
    if (l.y + l.height > y + page) y = l.y + l.height - page;
    if (l.y < y) y = l.y;
  }
  ScrollTo(hwnd, y);
}

// Rich handling comes first, then the shared edit handling, then DefWindowProcA.
LRESULT CALLBACK RichEditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (std::optional<LRESULT> r = RichMessage(hwnd, msg, wparam, lparam)) return *r;
  if (std::optional<LRESULT> r = EditMessage(hwnd, msg, wparam, lparam)) return *r;
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// Test control access.
std::vector<std::pair<std::string, DWORD>> RichRuns(HWND hwnd, std::vector<COLORREF>* colors) {
  std::vector<std::pair<std::string, DWORD>> runs;
  auto w = FindWindowPtr(hwnd);
  if (!w) return runs;
  Guard g(UserLock());
  auto d = std::static_pointer_cast<EditData>(w->control);
  if (!d || !d->rich) return runs;
  uint16_t cur = 0xFFFF;
  for (size_t i = 0; i < w->text.size(); ++i) {
    uint16_t f = i < d->byte_format.size() ? d->byte_format[i] : 0;
    if (f != cur) {
      runs.emplace_back(std::string(), d->formats[f].effects);
      colors->push_back(d->formats[f].color);
      cur = f;
    }
    runs.back().first.push_back(w->text[i]);
  }
  return runs;
}

}  // namespace standin::user

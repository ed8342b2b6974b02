// Text: GBK decoding, glyph drawing, TextOutA, ExtTextOutA, extents and the
// DrawTextA layout.

#include <cstring>
#include <string_view>

#include "gdi_internal.h"
#include "standin/detail/paths.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::gdi_impl {

// Decodes GBK byte strings into characters that remember their byte offset and length, and
// measures them with a font's glyph advances. It paints glyph coverage onto a DC's surface,
// blended with the pixels already there, inside the clip rectangles. TextOutA and ExtTextOutA
// share TextOutLocked, which applies per-byte advances, text alignment and the current position.
// DrawTextA turns text into items with prefix and tab handling and splits it at line breaks. It
// optionally wraps lines and shortens them with dots, then either reports the size or draws each
// line. The entry points check their pointers and take the GDI lock before reading a DC.
std::vector<TextChar> DecodeText(const char* text, size_t count) {
  std::vector<TextChar> out;
  out.reserve(count);
  size_t i = 0;
  while (i < count) {
    TextChar c;
    c.offset = i;
    auto b = static_cast<unsigned char>(text[i]);
    if (detail::IsGbkLeadByte(b)) {
      if (i + 1 < count) {
        // A lead byte takes the next byte with it; a pair that is not a GBK
        // character draws nothing.
        c.bytes = 2;
        c.double_byte = true;
        char32_t cp;
        if (detail::DecodeGbk(std::string_view(text + i, 2), &cp) == 2) c.cp = cp;
      } else {
        // A lead byte at the very end takes only itself and gets no code point here.
        c.bytes = 1;
      }
    } else {
      char32_t cp;
      if (detail::DecodeGbk(std::string_view(text + i, 1), &cp) == 1) c.cp = cp;
    }
    // offset ties each character back to its first byte, which TextOutLocked uses to index dx.
    i += static_cast<size_t>(c.bytes);
    out.push_back(c);
  }
  return out;
}

int Advance(FontInstance& f, const TextChar& c) { return f.GlyphFor(c.cp, c.double_byte).advance; }

namespace {

// The clip of a target cut to an optional logical rectangle.
std::vector<RECT> ClipOf(const Target& t, const RECT* clip) {
  if (!clip) return t.clip;
  // The clip is in logical coordinates, so it is moved by the target origin into surface
  // coordinates before each clip rectangle is cut; empty pieces are dropped.
  RECT c = Offset(*clip, t.origin.x, t.origin.y);
  std::vector<RECT> out;
  for (const RECT& r : t.clip) {
    RECT a = Intersect(r, c);
    if (!IsEmpty(a)) out.push_back(a);
  }
  return out;
}

void Blend(Surface& s, int x, int y, uint32_t color, uint8_t coverage) {
  if (coverage == 255) {
    s.Set(x, y, color);
    return;
  }
  uint32_t d = s.Get(x, y), out = 0;
  for (int ch = 0; ch < 24; ch += 8) {
    uint32_t sc = (color >> ch) & 0xFF, dc = (d >> ch) & 0xFF;
    // Mixes each colour channel linearly with rounding and leaves the top byte 0. At coverage 128,
    // source 255 over 0 gives (32640 + 127) / 255 = 128.
    out |= ((sc * coverage + dc * (255 - coverage) + 127) / 255) << ch;
  }
  s.Set(x, y, out);
}

}  // namespace

void DrawGlyphs(Target& t, FontInstance& f, const std::vector<TextChar>& chars, int x, int baseline, uint32_t color,
                const RECT* clip, const std::vector<int>* advances) {
  if (!t.surface) return;
  std::vector<RECT> rects = ClipOf(t, clip);
  if (rects.empty()) return;
  Surface& s = *t.surface;
  int pen = x + t.origin.x;
  int base = baseline + t.origin.y;
  for (size_t i = 0; i < chars.size(); ++i) {
    const Glyph& g = f.GlyphFor(chars[i].cp, chars[i].double_byte);
    // The glyph box is placed from the pen by its left bearing and from the baseline by its top.
    int gx = pen + g.left, gy = base - g.top;
    RECT box{gx, gy, gx + g.width, gy + g.height};
    for (const RECT& c : rects) {
      RECT a = Intersect(box, c);
      if (IsEmpty(a)) continue;
      for (int y = a.top; y < a.bottom; ++y) {
        const uint8_t* row = g.coverage.data() + static_cast<size_t>(y - gy) * g.width;
        for (int px = a.left; px < a.right; ++px) {
          // Coverage is indexed relative to the glyph box, so only the clipped part is visited;
          // zero coverage leaves the pixel as it is.
          uint8_t v = row[px - gx];
          if (v) Blend(s, px, y, color, v);
        }
      }
    }
    // Caller-given advances replace the glyph's own, one entry per character.
    pen += advances ? (*advances)[i] : g.advance;
  }
}

void DrawUnderline(Target& t, FontInstance& f, int x, int baseline, int width, uint32_t color, const RECT* clip) {
  // A one-pixel line, one row below the baseline when the descent leaves room, otherwise on it.
  int y = baseline + (f.Metrics().descent > 1 ? 1 : 0);
  Target cut = t;
  cut.clip = ClipOf(t, clip);
  FillRects(cut, RECT{x, y, x + width, y + 1}, color);
}

namespace {

struct Run {
  std::vector<TextChar> chars;
  std::vector<int> widths;
  int width = 0;
};

Run Measure(FontInstance& f, const char* text, size_t count) {
  Run r;
  r.chars = DecodeText(text, count);
  for (const TextChar& c : r.chars) {
    int w = Advance(f, c);
    r.widths.push_back(w);
    r.width += w;
  }
  return r;
}

// Draws a run with its top-left at (x, top), with the DC's background mode
// and the font's underline and strike-out.
void DrawRun(Target& t, const Dc& dc, FontInstance& f, const Run& run, int x, int top, const RECT* clip,
             const std::vector<int>* advances, int width) {
  const FontMetrics& m = f.Metrics();
  // The background box spans the run's width and the font height and is painted before the glyphs,
  // so they blend onto it.
  if (dc.state.bk_mode == OPAQUE) {
    Target cut = t;
    cut.clip = ClipOf(t, clip);
    FillRects(cut, RECT{x, top, x + width, top + m.height}, ArgbOf(dc.state.bk_color));
  }
  uint32_t color = ArgbOf(dc.state.text_color);
  DrawGlyphs(t, f, run.chars, x, top + m.ascent, color, clip, advances);
  if (m.underline) DrawUnderline(t, f, x, top + m.ascent, width, color, clip);
  if (m.strike_out) {
    Target cut = t;
    cut.clip = ClipOf(t, clip);
    // Strike-out sits a third of the ascent above the baseline: with an ascent of 12 it is 8 rows
    // below top.
    int y = top + m.ascent - m.ascent / 3;
    FillRects(cut, RECT{x, y, x + width, y + 1}, color);
  }
}

// Text output at (x, y) by the DC's text alignment.
bool TextOutLocked(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, size_t count,
                   const INT* dx) {
  auto dc = Get<Dc>(hdc);
  if (!dc) return false;
  auto font = CurrentFont(*dc);
  if (!font) return false;
  Target t = TargetOf(*dc);
  // The rectangle is filled even when there is no text to draw.
  if ((options & ETO_OPAQUE) && rect) FillRects(t, *rect, ArgbOf(dc->state.bk_color));
  if (count == 0 || !text) return true;
  Run run = Measure(*font, text, count);
  std::vector<int> advances;
  int width = run.width;
  if (dx) {
    width = 0;
    for (const TextChar& c : run.chars) {
      // dx holds one advance per byte, so a double-byte character takes the sum of both. For "a"
      // followed by a two-byte character with dx {5, 6, 7}, the advances are 5 and 13.
      int a = dx[c.offset] + (c.bytes == 2 ? dx[c.offset + 1] : 0);
      advances.push_back(a);
      width += a;
    }
  }
  UINT align = dc->state.text_align;
  if (align & TA_UPDATECP) {
    x = dc->state.position.x;
    y = dc->state.position.y;
  }
  int left = x;
  // TA_CENTER contains the TA_RIGHT bit, so it is tested as a whole value first; TA_BASELINE
  // contains TA_BOTTOM in the same way.
  if ((align & TA_CENTER) == TA_CENTER) {
    left = x - width / 2;
  } else if (align & TA_RIGHT) {
    left = x - width;
  }
  const FontMetrics& m = font->Metrics();
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE) {
    top = y - m.ascent;
  } else if (align & TA_BOTTOM) {
    top = y - m.height;
  }
  const RECT* clip = (options & ETO_CLIPPED) ? rect : nullptr;
  DrawRun(t, *dc, *font, run, left, top, clip, dx ? &advances : nullptr, width);
  // The current position moves past the text for left alignment, back by its width for right
  // alignment, and stays put for centred text.
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT) {
      dc->state.position.x = x - width;
    } else {
      dc->state.position.x = x + width;
    }
  }
  return true;
}

// ---- DrawTextA layout ---------------------------------------------------------
struct Item {
  TextChar c;
  int width = 0;
  bool underline = false;  // a prefixed character
  bool tab = false;
  bool space = false;
};

struct Line {
  std::vector<Item> items;
  int width = 0;
};

// Tabs jump to the next multiple of tab_width and always move forward: with 32, an x of 40 becomes
// 64 and an x of 64 becomes 96.
int Width(const std::vector<Item>& items, size_t from, size_t to, int tab_width) {
  int x = 0;
  for (size_t i = from; i < to; ++i) {
    if (items[i].tab && tab_width > 0) {
      x = (x / tab_width + 1) * tab_width;
    } else {
      x += items[i].width;
    }
  }
  return x;
}

// Width of items [from, to) without trailing spaces.
int TrimmedWidth(const std::vector<Item>& items, size_t from, size_t to, int tab_width) {
  while (to > from && items[to - 1].space) --to;
  return Width(items, from, to, tab_width);
}

// Breaks one hard line into lines no wider than `limit` where it can: after
// spaces and around double-byte characters. A word wider than the limit
// stays whole.
void Wrap(const std::vector<Item>& items, int limit, int tab_width, std::vector<Line>& out) {
  size_t start = 0;
  size_t n = items.size();
  // An empty hard line still yields one line, so it takes up height.
  if (n == 0) {
    out.push_back(Line{});
    return;
  }
  while (start < n) {
    size_t end = n;  // exclusive end of this line
    size_t next = n;
    size_t best_end = 0, best_next = 0;
    bool have_break = false;
    // best_end is the latest break opportunity seen so far. The line ends there once a non-space
    // character pushes the width past the limit. Spaces never end a line themselves, so they may
    // reach past the limit.
    for (size_t j = start; j < n; ++j) {
      // A break opportunity before j: after a space run, or next to a
      // double-byte character.
      if (j > start && !items[j].space &&
          (items[j - 1].space || items[j].c.double_byte || items[j - 1].c.double_byte)) {
        best_end = j;
        best_next = j;
        have_break = true;
      }
      if (items[j].space) continue;
      if (Width(items, start, j + 1, tab_width) > limit && j > start && have_break) {
        end = best_end;
        next = best_next;
        break;
      }
    }
    Line line;
    line.items.assign(items.begin() + static_cast<ptrdiff_t>(start), items.begin() + static_cast<ptrdiff_t>(end));
    // Wrapped lines are measured without trailing spaces; the last piece keeps its full width.
    line.width = end < n ? TrimmedWidth(items, start, end, tab_width) : Width(items, start, end, tab_width);
    if (end < n) {
      while (!line.items.empty() && line.items.back().space) line.items.pop_back();
    }
    out.push_back(std::move(line));
    start = next;
    // A wrapped line's following spaces are dropped.
    while (start < n && items[start].space && end < n) ++start;
  }
}

}  // namespace

}  // namespace standin::gdi_impl

using namespace standin::gdi_impl;

extern "C" {

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  if (count < 0 || (!text && count > 0)) return FALSE;
  Guard g(Lock());
  return TextOutLocked(hdc, x, y, 0, nullptr, text, static_cast<size_t>(count), nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
  if (!text && count > 0) return FALSE;
  Guard g(Lock());
  return TextOutLocked(hdc, x, y, options, rect, text, count, dx) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  if (!size || count < 0 || (!text && count > 0)) return FALSE;
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return FALSE;
  auto font = CurrentFont(*dc);
  if (!font) return FALSE;
  Run run = Measure(*font, text ? text : "", static_cast<size_t>(count));
  size->cx = run.width;
  size->cy = font->Metrics().height;
  return TRUE;
}

BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32A(hdc, text, count, size);
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  if (!text || !rect) return 0;
  size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return 0;
  auto font = CurrentFont(*dc);
  if (!font) return 0;
  int tab_size = 8;
  // For example DT_TABSTOP | DT_EXPANDTABS | (4 << 8) sets a tab every 4 average character widths,
  // and a tab size of 0 falls back to 8.
  if (format & DT_TABSTOP) {
    // The second byte is the tab size; it cannot carry flags then.
    tab_size = static_cast<int>((format >> 8) & 0xFF);
    format &= ~0xFF00u;
  }
  bool calc = format & DT_CALCRECT;
  // Empty text draws nothing; with DT_CALCRECT the rectangle shrinks to its top-left corner.
  if (n == 0) {
    if (calc) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  const FontMetrics& m = font->Metrics();
  int line_height = m.height + ((format & DT_EXTERNALLEADING) ? m.external_leading : 0);
  bool single = format & DT_SINGLELINE;
  int tab_width = 0;
  if (format & DT_EXPANDTABS) tab_width = (tab_size ? tab_size : 8) * m.ave_width;

  // Characters, prefixes and hard line breaks.
  std::vector<TextChar> chars = DecodeText(text, n);
  std::vector<std::vector<Item>> hard;
  hard.emplace_back();
  bool ended_by_break = false;
  bool prefix_next = false;
  for (size_t i = 0; i < chars.size(); ++i) {
    const TextChar& c = chars[i];
    char32_t cp = c.cp;
    // In single-line mode CR and LF stay ordinary characters. Otherwise CR followed by LF counts
    // as one break.
    if (!single && (cp == '\r' || cp == '\n')) {
      if (cp == '\r' && i + 1 < chars.size() && chars[i + 1].cp == '\n') ++i;
      hard.emplace_back();
      ended_by_break = true;
      continue;
    }
    ended_by_break = false;
    // "&x" marks x for underlining and drops the '&', while "&&" yields one '&'. DT_HIDEPREFIX
    // still drops the prefix but draws no underline.
    if (cp == '&' && !(format & DT_NOPREFIX) && !prefix_next) {
      if (i + 1 < chars.size() && chars[i + 1].cp == '&') {
        ++i;  // "&&" is one '&'
      } else {
        prefix_next = true;
        continue;
      }
    }
    Item item;
    item.c = chars[i];
    item.width = Advance(*font, chars[i]);
    item.underline = prefix_next && !(format & DT_HIDEPREFIX);
    item.tab = tab_width > 0 && chars[i].cp == '\t';
    item.space = chars[i].cp == ' ' || chars[i].cp == '\t';
    prefix_next = false;
    hard.back().push_back(item);
  }
  // A break at the very end does not start another line.
  if (ended_by_break && hard.size() > 1) hard.pop_back();

  int limit = rect->right - rect->left;
  std::vector<Line> lines;
  for (auto& items : hard) {
    if ((format & DT_WORDBREAK) && !single) {
      Wrap(items, limit, tab_width, lines);
    } else {
      Line line;
      line.width = Width(items, 0, items.size(), tab_width);
      line.items = std::move(items);
      lines.push_back(std::move(line));
    }
    if (single) break;
  }

  // All three ellipsis flags behave alike: characters are dropped from the end until the rest plus
  // three dots fits. With a limit of 50 and a dot 4 wide, the rest must fit in 38.
  if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    Item dot;
    dot.c.cp = '.';
    dot.width = font->GlyphFor('.', false).advance;
    for (Line& line : lines) {
      if (line.width <= limit) continue;
      while (!line.items.empty() && Width(line.items, 0, line.items.size(), tab_width) + 3 * dot.width > limit) {
        line.items.pop_back();
      }
      line.items.insert(line.items.end(), 3, dot);
      line.width = Width(line.items, 0, line.items.size(), tab_width);
    }
  }

  int widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line.width);
  int total = static_cast<int>(lines.size()) * line_height;
  // Only measures: the rectangle is sized to the widest line and the total height, which is
  // returned.
  if (calc) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }

  int top = rect->top;
  bool offset_result = single && (format & (DT_VCENTER | DT_BOTTOM));
  // Vertical placement applies only to single lines. With top 0, bottom 40 and a line height of
  // 16, DT_VCENTER starts drawing at 12.
  if (single && (format & DT_VCENTER)) {
    top = rect->top + (rect->bottom - rect->top - line_height) / 2;
  } else if (single && (format & DT_BOTTOM)) {
    top = rect->bottom - line_height;
  }
  Target t = TargetOf(*dc);
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  uint32_t color = ArgbOf(dc->state.text_color);
  int y = top;
  for (const Line& line : lines) {
    int x = rect->left;
    if (format & DT_CENTER) {
      x = rect->left + (limit - line.width) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - line.width;
    }
    Run run;
    std::vector<int> advances;
    int pen = 0;
    for (const Item& item : line.items) {
      run.chars.push_back(item.c);
      int w = item.width;
      // Tab advances are counted from the pen the same way Width counts them, so drawn and
      // measured widths agree.
      if (item.tab && tab_width > 0) w = (pen / tab_width + 1) * tab_width - pen;
      advances.push_back(w);
      pen += w;
    }
    DrawRun(t, *dc, *font, run, x, y, clip, &advances, pen);
    int ux = x;
    for (size_t i = 0; i < line.items.size(); ++i) {
      // Each prefixed character is underlined only across its own advance.
      if (line.items[i].underline) DrawUnderline(t, *font, ux, y + m.ascent, advances[i], color, clip);
      ux += advances[i];
    }
    y += line_height;
  }
  // For a moved single line the result is that line's bottom measured from rect->top, 12 + 16 = 28
  // in the centred example.
  return offset_result ? top - rect->top + line_height : total;
}

}  // extern "C"

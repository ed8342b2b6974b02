#pragma once
// Label: the text widget. A list of text items, each a string at a screen
// position in a colour, drawn with one Font from the font cache and cut to
// the window's rectangle. Besides items placed at explicit positions it
// lays text out in a rectangle the way DrawText does (alignment, word
// break, single line, line feeds, double-byte characters, '&' prefixes,
// rectangle calculation), measuring with the font's device context.
//
// Ownership: the items; the font belongs to the font cache, which outlives
// every label the window manager holds.
//
// User-interface thread only; nothing is locked.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sprocade/window.h"

namespace KVSprocade {

class Font;

struct SPROCADE_API LabelItem {
  float x = 0;  // the text's top-left, in screen coordinates
  float y = 0;
  uint32_t colour = 0;  // ARGB
  std::string text;
};

class SPROCADE_API Label : public Window {
 public:
  static const std::string EventNamespace;
  static const std::string WidgetTypeName;

  // DrawText format bits that AddText lays out by.
  enum : UINT {
    FormatCenter = 0x1,
    FormatRight = 0x2,
    FormatVCenter = 0x4,
    FormatBottom = 0x8,
    FormatWordBreak = 0x10,
    FormatSingleLine = 0x20,
    FormatTabStop = 0x80,
    FormatExternalLeading = 0x200,
    FormatCalcRect = 0x400,
    FormatNoPrefix = 0x800,
  };

  // No font, no items.
  Label(const std::string& type, const std::string& name);
  // The same font and copies of the items.
  Label(const Label& other);
  ~Label() override;

  // Takes the cache's font for the handle and builds its glyph cache again;
  // whether that succeeded (false without a font cache).
  bool SetFont(HFONT font);
  // The font's cell size / 2; 0 without a font.
  int GetFontWidth() const;

  // Appends an item; an empty or null text adds nothing.
  void AddText(const char* text, const int& x, const int& y, uint32_t colour);
  // The position truncated to whole pixels.
  void AddText(const char* text, const Vector2& position, uint32_t colour);
  // Lays out count bytes of text (-1: all) in rect by the format bits and
  // appends one item per line; with FormatCalcRect only rect changes:
  //   - a line ends at a line feed, carriage return or zero byte, or, with
  //     FormatWordBreak, once wider than rect: after its last space or tab,
  //     else after the character that made it too wide;
  //   - '&' (unless FormatNoPrefix) marks the line as prefixed and adds no
  //     width ("&&" is one literal '&'); a prefixed line adds no item;
  //   - FormatRight puts a line at rect.right - width + 1, FormatCenter
  //     centres it, FormatVCenter centres each line between its top and
  //     rect.bottom, FormatBottom puts it at rect.bottom - line height;
  //   - FormatSingleLine lays out the first line only; with FormatCalcRect
  //     the right edge grows to fit it;
  //   - FormatCalcRect clears values outside 0..65535, sets rect.bottom to
  //     the last line's bottom, and, for exactly one line, rect.right to
  //     rect.left + its width;
  //   - FormatTabStop keeps only the low byte of the format;
  //   - a line that would start below rect.bottom is not laid out;
  //   - a lead byte with no second byte on its line is dropped.
  // Nothing without a font, for an empty text or a null rect.
  void AddText(const char* text, int count, RECT* rect, UINT format, uint32_t colour);

  // Clear, then the matching AddText.
  void SetText(const char* text, const int& x, const int& y, uint32_t colour);
  void SetText(const char* text, const Vector2& position, uint32_t colour);
  void Clear();

  // Nothing while hidden; the children, then every item cut to the window.
  void Render() override;
  // Draws one text now, cut to the window, without keeping it.
  void Render(const char* text, const int& x, const int& y, uint32_t colour);

 protected:
  // The font, while the font cache that holds it exists.
  Font* UsableFont() const;
  // Draws count items with the window's rectangle as the clip.
  void RenderClipped(const LabelItem* items, size_t count) const;

  Font* font_ = nullptr;          // the cache's
  std::vector<LabelItem> items_;  // in the order added
};

}  // namespace KVSprocade

#pragma once
// The model that the edit control (user_edit.cpp) and the rich edit control
// (user_richedit.cpp) share: text (the window's), selection, limit, typing,
// and for a rich edit the format of every byte, its display lines and its
// scroll position.
//
// Positions are byte offsets into the GBK text; a double byte character is
// never split by typing, deleting or truncation. Every field of EditData is
// guarded by UserLock(); GDI is never called with that lock held.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "richedit.h"
#include "user_control_util.h"

namespace standin::user {

struct CharFormat {
  DWORD effects = CFE_AUTOCOLOR;
  COLORREF color = 0;
  LONG height = 0;  // twips; 0: the control's font
  std::string face;  // empty: the control's font
  bool operator==(const CharFormat& o) const {
    return effects == o.effects && color == o.color && height == o.height && face == o.face;
  }
};

// One display line of a rich edit: bytes [start, end) of the text, its line
// break included, `y` pixels below the top of the text.
struct RichLine {
  size_t start = 0;
  size_t end = 0;
  int y = 0;
  int height = 0;
  int ascent = 0;
  bool broken = false;  // ends with a line break (not where the line wraps)
};

struct EditData {
  size_t sel_start = 0;
  size_t sel_end = 0;
  size_t limit = 32767;
  bool modified = false;
  int pending_lead = -1;
  char password = 0;
  // Rich edit only.
  bool rich = false;
  DWORD event_mask = 0;
  COLORREF background = 0x00FFFFFF;
  std::vector<CharFormat> formats{CharFormat{}};  // index 0: the default
  std::vector<uint16_t> byte_format;              // per byte of the text
  CharFormat insertion;
  bool vscroll = false;   // made with a vertical scroll bar
  int scroll_y = 0;       // pixels of text above the client area
  // The display lines. Those that end before stale_from (bytes) still stand;
  // the rest are laid out again when next needed. SIZE_MAX: all stand.
  std::vector<RichLine> lines;
  int text_height = 0;
  size_t stale_from = 0;
  bool updating_bar = false;  // the scroll bar is being set (its frame change lays out again)
};

inline size_t SelLow(const EditData& d) { return std::min(d.sel_start, d.sel_end); }
inline size_t SelHigh(const EditData& d) { return std::max(d.sel_start, d.sel_end); }

uint16_t FormatIndex(EditData& d, const CharFormat& f);
void ApplyFormat(CharFormat& f, const CHARFORMATA& cf);
void FillFormat(const CharFormat& f, CHARFORMATA* cf);

// Types or pastes s over the selection, within the text limit when asked.
// Returns false when nothing fitted.
bool InsertText(HWND hwnd, std::string s, bool enforce_limit);

// The messages the two controls handle alike; nullopt for the others.
std::optional<LRESULT> EditMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// A rich edit's text or size changed: its lines are laid out again and its
// scroll bar follows (user_richedit.cpp).
void RichTextChanged(HWND hwnd);
// Moves a rich edit's caret line into view.
void RichScrollCaret(HWND hwnd);

}  // namespace standin::user

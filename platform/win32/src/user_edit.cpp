// The edit control, and the messages and the model it shares with the rich
// edit control (user_richedit.cpp): text, selection, limit, typing, caret
// keys, and the lines of a multi-line edit.

#include <algorithm>
#include <cstring>

#include "user_edit.h"

namespace standin::user {

namespace {

// Replaces bytes [from, to) of the edit's text with s; the new bytes take
// the insertion format.
void Splice(Window& w, EditData& d, size_t from, size_t to, const std::string& s) {
  w.text.replace(from, to - from, s);
  if (d.rich) {
    // Display lines that end before `from` still stand. Lowering stale_from to `from` makes every
    // line from there on be laid out again.
    d.stale_from = std::min(d.stale_from, from);
    uint16_t f = FormatIndex(d, d.insertion);
    // byte_format holds one format index per byte. The replaced bytes' entries are dropped and
    // s.size() entries of the insertion format are put in their place, so it stays exactly as long
    // as the text.
    d.byte_format.erase(d.byte_format.begin() + static_cast<ptrdiff_t>(from),
                        d.byte_format.begin() + static_cast<ptrdiff_t>(to));
    d.byte_format.insert(d.byte_format.begin() + static_cast<ptrdiff_t>(from), s.size(), f);
  }
  // The selection collapses to a caret after the new bytes. For example, replacing [1, 3) of
  // "abcd" with "XYZ" gives "aXYZd" with the caret at 4.
  d.sel_start = d.sel_end = from + s.size();
}

// A rich edit tells its parent only what its event mask asks for.
void EditChanged(HWND hwnd, const EditData& d) {
  if (!d.rich || (d.event_mask & ENM_UPDATE)) NotifyParent(hwnd, EN_UPDATE);
  if (!d.rich || (d.event_mask & ENM_CHANGE)) NotifyParent(hwnd, EN_CHANGE);
  // A rich edit lays its lines out again, where a plain edit only invalidates its client area.
  if (d.rich) {
    RichTextChanged(hwnd);
  } else {
    InvalidateInternal(hwnd, nullptr, true, false);
  }
}

// Deletes the selection, or without one the character after (forward) or
// before the caret, unless only_selection is set.
void DeleteRange(HWND hwnd, bool forward, bool only_selection) {
  auto w = FindWindowPtr(hwnd);
  auto d = ControlData<EditData>(hwnd);
  if (!w || !d) return;
  {
    Guard g(UserLock());
    // The selection may be stale, so b is clamped to the text and a to b before any byte is
    // touched.
    size_t a = std::min(d->sel_start, d->sel_end), b = std::max(d->sel_start, d->sel_end);
    b = std::min(b, w->text.size());
    a = std::min(a, b);
    if (a == b && !only_selection) {
      if (forward) {
        // Stepping by whole characters means a double byte character is deleted as one unit, never
        // split.
        b = NextCharEnd(w->text, a);
      } else {
        a = PrevCharStart(w->text, a);
      }
    }
    // If the range is still empty, the text is left alone and the parent hears nothing.
    if (a == b) return;
    Splice(*w, *d, a, b, "");
    d->modified = true;
  }
  // This runs after the lock's scope closes, so notifying and repainting happen without UserLock
  // held.
  EditChanged(hwnd, *d);
}

// Line starts of the text (a line ends after "\n").
std::vector<size_t> LineStarts(const std::string& s) {
  // Starting with 0 gives even empty text one line, and a trailing "\n" adds an empty last line:
  // "a\n" gives {0, 2}.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

size_t LineOf(const std::string& s, size_t pos) {
  auto starts = LineStarts(s);
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

size_t LineLength(const std::string& s, size_t line_start) {
  // The length stops at "\r" or "\n", so the break is never counted: "ab\r\ncd" from 0 gives 2.
  size_t e = line_start;
  while (e < s.size() && s[e] != '\r' && s[e] != '\n') ++e;
  return e - line_start;
}

}  // namespace

// Formats are interned by a linear search, so equal formats share one index. An unseen format is
// appended, and index 0 stays the default.
uint16_t FormatIndex(EditData& d, const CharFormat& f) {
  for (size_t i = 0; i < d.formats.size(); ++i) {
    if (d.formats[i] == f) return static_cast<uint16_t>(i);
  }
  d.formats.push_back(f);
  return static_cast<uint16_t>(d.formats.size() - 1);
}

void ApplyFormat(CharFormat& f, const CHARFORMATA& cf) {
  const DWORD m = cf.dwMask;
  // An effect bit changes only when its mask bit is set. For example, dwMask CFM_BOLD with
  // dwEffects 0 clears bold and leaves italic as it was.
  auto flag = [&](DWORD mask_bit, DWORD effect) {
    if (m & mask_bit) f.effects = (f.effects & ~effect) | (cf.dwEffects & effect);
  };
  flag(CFM_BOLD, CFE_BOLD);
  flag(CFM_ITALIC, CFE_ITALIC);
  flag(CFM_UNDERLINE, CFE_UNDERLINE);
  flag(CFM_STRIKEOUT, CFE_STRIKEOUT);
  flag(CFM_PROTECTED, CFE_PROTECTED);
  flag(CFM_LINK, CFE_LINK);
  if (m & CFM_COLOR) {
    // CFM_COLOR carries CFE_AUTOCOLOR along with the color.
    f.effects = (f.effects & ~static_cast<DWORD>(CFE_AUTOCOLOR)) | (cf.dwEffects & CFE_AUTOCOLOR);
    f.color = cf.crTextColor;
  }
  if (m & CFM_SIZE) f.height = cf.yHeight;
  // strnlen reads at most RE_FACESIZE bytes, so an unterminated face name is still bounded.
  if (m & CFM_FACE) f.face.assign(cf.szFaceName, strnlen(cf.szFaceName, RE_FACESIZE));
}

void FillFormat(const CharFormat& f, CHARFORMATA* cf) {
  // Every field is reported as valid.
  cf->dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK | CFM_COLOR |
               CFM_SIZE | CFM_FACE;
  cf->dwEffects = f.effects;
  cf->crTextColor = f.color;
  cf->yHeight = f.height;
  std::memset(cf->szFaceName, 0, RE_FACESIZE);
  // After zero-filling, at most RE_FACESIZE - 1 bytes are copied, so the name ends in a zero; a
  // longer face is cut.
  std::memcpy(cf->szFaceName, f.face.data(), std::min<size_t>(f.face.size(), RE_FACESIZE - 1));
}

// Types or pastes s over the selection, within the text limit. Returns false
// when nothing fitted.
bool InsertText(HWND hwnd, std::string s, bool enforce_limit) {
  auto w = FindWindowPtr(hwnd);
  auto d = ControlData<EditData>(hwnd);
  if (!w || !d) return false;
  bool truncated = false;
  {
    Guard g(UserLock());
    size_t a = std::min(d->sel_start, d->sel_end), b = std::max(d->sel_start, d->sel_end);
    a = std::min(a, w->text.size());
    b = std::min(b, w->text.size());
    if (enforce_limit) {
      // Room is the limit minus the bytes that stay outside the selection, or 0 at or over the
      // limit. With limit 10, 8 bytes of text and 2 selected, 6 stay, so room is 4 and "abcdef" is
      // cut to the whole characters within 4 bytes.
      size_t room = w->text.size() - (b - a) >= d->limit ? 0 : d->limit - (w->text.size() - (b - a));
      if (s.size() > room) {
        s.resize(CharPrefix(s, room));
        truncated = true;
      }
    }
    // Even when s is empty, a selection is still deleted.
    if (!s.empty() || a != b) {
      Splice(*w, *d, a, b, s);
      d->modified = true;
    }
  }
  // This is sent after the lock is released.
  if (truncated) NotifyParent(hwnd, EN_MAXTEXT);
  // A change is reported unless the limit cut s to nothing. A call with empty s and no selection
  // still reports one.
  if (!s.empty() || !truncated) EditChanged(hwnd, *d);
  return !s.empty();
}

// ---- Messages ---------------------------------------------------------------------

namespace {

// What every handler gets: the control, its window and its state.
struct Edit {
  HWND hwnd;
  Window& w;
  EditData& d;
  // The style is read once as the message arrives, and the helpers use this copy.
  DWORD style;
  bool multiline() const { return (style & ES_MULTILINE) != 0; }
  bool read_only() const { return (style & ES_READONLY) != 0; }
};

LRESULT OnNcCreate(Edit& e, WPARAM wparam, LPARAM lparam) {
  LRESULT r = DefWindowProcA(e.hwnd, WM_NCCREATE, wparam, lparam);
  Guard g(UserLock());
  // byte_format is sized to whatever text the window holds after default handling, all in format
  // 0.
  e.d.byte_format.assign(e.w.text.size(), 0);
  return r;
}

LRESULT DialogCode(const Edit& e, LPARAM lparam) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (!e.multiline()) return code;
  code |= DLGC_WANTALLKEYS;
  auto* m = reinterpret_cast<const MSG*>(lparam);
  if (m && m->message == WM_KEYDOWN &&
      (m->wParam == VK_ESCAPE || m->wParam == VK_TAB || (m->wParam == VK_RETURN && !(e.style & ES_WANTRETURN))))
    code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
  return code;
}

LRESULT OnSetText(Edit& e, LPARAM lparam) {
  // A null lparam sets empty text.
  std::string s = lparam ? reinterpret_cast<const char*>(lparam) : "";
  {
    Guard g(UserLock());
    e.w.text = s;
    // The new text takes the insertion format throughout. stale_from 0 makes every line be laid
    // out again.
    e.d.byte_format.assign(s.size(), FormatIndex(e.d, e.d.insertion));
    e.d.sel_start = e.d.sel_end = 0;
    e.d.modified = false;
    e.d.stale_from = 0;
  }
  EditChanged(e.hwnd, e.d);
  return TRUE;
}

// What typing one byte inserts: nothing while a lead byte waits for its
// trail byte, nothing for a character the style refuses.
std::string TypedText(Edit& e, unsigned char ch) {
  Guard g(UserLock());
  // The byte after a lead byte is paired with it whatever its value.
  if (e.d.pending_lead >= 0) {
    std::string s{static_cast<char>(e.d.pending_lead), static_cast<char>(ch)};
    e.d.pending_lead = -1;
    return s;
  }
  if (IsLead(ch)) {
    e.d.pending_lead = ch;
    return std::string();
  }
  // Enter inserts nothing in a single-line edit, "\r" in a rich edit, and "\r\n" in a plain
  // multi-line one.
  if (ch == '\r') return !e.multiline() ? "" : e.d.rich ? "\r" : "\r\n";
  if (ch == '\t') return e.multiline() ? "\t" : "";
  if (ch < 0x20) return std::string();
  // ES_NUMBER filters plain edits only.
  if ((e.style & ES_NUMBER) && !e.d.rich && (ch < '0' || ch > '9')) return std::string();
  char c = static_cast<char>(ch);
  if (e.style & ES_UPPERCASE) c = static_cast<char>(std::toupper(ch));
  // If both case styles are set, lowercase wins because it is applied last. Double byte characters
  // never reach the case mapping.
  if (e.style & ES_LOWERCASE) c = static_cast<char>(std::tolower(ch));
  return std::string(1, c);
}

LRESULT OnChar(Edit& e, WPARAM wparam) {
  // Read-only drops every character, backspace included.
  if (e.read_only()) return 0;
  const unsigned char ch = static_cast<unsigned char>(wparam & 0xFF);
  if (ch == '\b') {
    DeleteRange(e.hwnd, false, false);
  } else if (std::string s = TypedText(e, ch); !s.empty()) {
    InsertText(e.hwnd, s, true);
  }
  // The caret is scrolled into view after every character, including refused ones.
  if (e.d.rich) RichScrollCaret(e.hwnd);
  return 0;
}

// The caret after a caret key, or nullopt for another key.
std::optional<size_t> CaretAfterKey(const Edit& e, WPARAM vk) {
  const std::string& text = e.w.text;
  // sel_end is taken as the caret.
  const size_t caret = std::min(e.d.sel_end, text.size());
  const size_t line_start = e.multiline() ? LineStarts(text)[LineOf(text, caret)] : 0;
  const bool selection = e.d.sel_start != e.d.sel_end;
  switch (vk) {
    case VK_LEFT:
      // With a selection, Left and Right collapse it to its low or high end instead of moving.
      return selection ? SelLow(e.d) : PrevCharStart(text, caret);
    case VK_RIGHT:
      return selection ? SelHigh(e.d) : NextCharEnd(text, caret);
    case VK_HOME:
      return line_start;
    case VK_END:
      // In a single-line edit, End goes to the text's end. In a multi-line edit it goes to just
      // before the line break.
      return e.multiline() ? line_start + LineLength(text, line_start) : text.size();
    default:
      return std::nullopt;
  }
}

LRESULT OnKeyDown(Edit& e, WPARAM vk) {
  if (vk == VK_DELETE) {
    if (!e.read_only()) DeleteRange(e.hwnd, true, false);
    return 0;
  }
  Guard g(UserLock());
  // A caret key collapses the selection. Other keys leave the selection as it is.
  if (std::optional<size_t> caret = CaretAfterKey(e, vk)) e.d.sel_start = e.d.sel_end = *caret;
  return 0;
}

LRESULT OnSetSel(Edit& e, WPARAM wparam, LPARAM lparam) {
  Guard g(UserLock());
  const size_t len = e.w.text.size();
  // Both values go through int so that -1 arrives as negative.
  const long a = static_cast<long>(static_cast<int>(wparam));
  const long b = static_cast<long>(static_cast<int>(lparam));
  if (a < 0) {
    // Deselects; a rich edit puts the caret at the end, where text is
    // appended.
    e.d.sel_start = e.d.sel_end = e.d.rich ? len : e.d.sel_end;
    return 0;
  }
  // Offsets are clamped to the text, and a negative end selects to the end, so EM_SETSEL(0, -1)
  // selects all.
  e.d.sel_start = std::min<size_t>(static_cast<size_t>(a), len);
  e.d.sel_end = b < 0 ? len : std::min<size_t>(static_cast<size_t>(b), len);
  if (e.d.sel_start > e.d.sel_end) std::swap(e.d.sel_start, e.d.sel_end);
  return 0;
}

LRESULT OnGetSel(Edit& e, WPARAM wparam, LPARAM lparam) {
  Guard g(UserLock());
  const size_t a = SelLow(e.d), b = SelHigh(e.d);
  if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(a);
  if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(b);
  // Both ends are packed as low and high words, so a = 2 and b = 5 gives 0x00050002. If either end
  // exceeds 16 bits, the result is -1, and the full offsets come back only through the pointers.
  return (a > 0xFFFF || b > 0xFFFF) ? -1 : MAKELONG(a, b);
}

LRESULT OnLimitText(Edit& e, WPARAM wparam) {
  Guard g(UserLock());
  // wparam 0 sets the largest limit for this kind of edit.
  e.d.limit = wparam ? wparam : (e.multiline() ? 0xFFFFFFFFu : 0x7FFFFFFEu);
  return 0;
}

LRESULT OnSetReadOnly(Edit& e, WPARAM wparam) {
  Guard g(UserLock());
  if (wparam) {
    e.w.style |= ES_READONLY;
  } else {
    e.w.style &= ~static_cast<DWORD>(ES_READONLY);
  }
  return TRUE;
}

// EM_LINEINDEX, EM_LINELENGTH, EM_LINEFROMCHAR and EM_GETLINE over the lines
// of the text (a multi-line edit's lines end at its line breaks).
LRESULT OnLineQuery(Edit& e, UINT msg, WPARAM wparam, LPARAM lparam) {
  Guard g(UserLock());
  const std::string& text = e.w.text;
  auto starts = LineStarts(text);
  const size_t caret = std::min(e.d.sel_end, text.size());
  // A negative offset (as int) stands for the caret; any other offset is clamped to the text.
  const auto given = [&](WPARAM v) { return static_cast<int>(v) < 0 ? caret : std::min<size_t>(v, text.size()); };
  if (msg == EM_LINEFROMCHAR) return static_cast<LRESULT>(LineOf(text, given(wparam)));
  if (msg == EM_LINELENGTH) return static_cast<LRESULT>(LineLength(text, starts[LineOf(text, given(wparam))]));
  // EM_LINEINDEX and EM_GETLINE take a line number, and a negative one means the caret's line.
  size_t line = static_cast<int>(wparam) < 0 ? LineOf(text, caret) : static_cast<size_t>(wparam);
  // A line past the end gives -1 for EM_LINEINDEX and 0 for EM_GETLINE.
  if (line >= starts.size()) return msg == EM_LINEINDEX ? -1 : 0;
  if (msg == EM_LINEINDEX) return static_cast<LRESULT>(starts[line]);
  char* buf = reinterpret_cast<char*>(lparam);
  if (!buf) return 0;
  WORD cap;
  // The buffer's first WORD holds its capacity, and memcpy reads it without an alignment
  // requirement.
  std::memcpy(&cap, buf, sizeof(cap));
  size_t n = std::min<size_t>(LineLength(text, starts[line]), cap);
  std::memcpy(buf, text.data() + starts[line], n);
  // The copy is not zero-terminated; the count tells its length. For the line "hello" with
  // capacity 3, the buffer gets "hel" and the result is 3.
  return static_cast<LRESULT>(n);
}

LRESULT LineCount(const Edit& e) {
  Guard g(UserLock());
  // A multi-line edit counts one line per start, so "a\n" has 2 lines.
  return e.multiline() ? static_cast<LRESULT>(LineStarts(e.w.text).size()) : 1;
}

// Reads or writes one field under the lock.
template <class T>
LRESULT Get(const T& field) {
  Guard g(UserLock());
  return static_cast<LRESULT>(field);
}
template <class T, class V>
LRESULT Set(T& field, V value) {
  Guard g(UserLock());
  // The value is cast to the field's type. For EM_SETPASSWORDCHAR only the low byte of wparam is
  // kept, and 0 turns masking off.
  field = static_cast<T>(value);
  return 0;
}

// Edits show their text (a password edit its mask character), single-line
// edits on one line and multi-line ones wrapped.
void PaintEdit(HWND hwnd, HDC dc, const Edit& e) {
  // Read-only and disabled edits ask the parent for static colors.
  const bool read_only = e.read_only() || !IsWindowEnabled(hwnd);
  RECT r = ClientRectOf(hwnd);
  HBRUSH brush = ParentColors(hwnd, dc, read_only ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  std::string text;
  char mask;
  {
    Guard g(UserLock());
    // The text is copied under the lock so drawing runs after it is released.
    text = e.w.text;
    mask = e.d.password;
  }
  // A null brush leaves the background unfilled.
  if (brush) FillRect(dc, &r, brush);
  // Each byte is masked, so a double byte character shows two mask characters.
  if (mask != 0) text.assign(text.size(), mask);
  HGDIOBJ old_font = SelectControlFont(hwnd, dc);
  SetBkMode(dc, TRANSPARENT);
  RECT area = r;
  InflateRect(&area, -1, -1);
  // DT_NOPREFIX draws "&" literally.
  UINT format = DT_NOPREFIX | DT_EXPANDTABS | (e.multiline() ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
  if (e.style & ES_CENTER) format |= DT_CENTER;
  if (e.style & ES_RIGHT) format |= DT_RIGHT;
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
  if (old_font) SelectObject(dc, old_font);
}

LRESULT OnPaint(Edit& e) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(e.hwnd, &ps);
  PaintEdit(e.hwnd, dc, e);
  EndPaint(e.hwnd, &ps);
  return 0;
}

}  // namespace

std::optional<LRESULT> EditMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto d = ControlData<EditData>(hwnd);
  auto w = FindWindowPtr(hwnd);
  if (!d || !w) return std::nullopt;
  Edit e{hwnd, *w, *d, StyleOf(hwnd)};
  switch (msg) {
    case WM_NCCREATE: return OnNcCreate(e, wparam, lparam);
    case WM_GETDLGCODE: return DialogCode(e, lparam);
    case WM_SETTEXT: return OnSetText(e, lparam);
    case WM_CHAR: return OnChar(e, wparam);
    case WM_KEYDOWN: return OnKeyDown(e, wparam);
    // With only_selection set, WM_CLEAR does nothing when there is no selection.
    case WM_CLEAR: return e.read_only() ? 0 : (DeleteRange(hwnd, true, true), 0);
    // A click only takes focus; it does not move the caret.
    case WM_LBUTTONDOWN: return (SetFocus(hwnd), 0);
    case WM_SETFOCUS: return (NotifyParent(hwnd, EN_SETFOCUS), 0);
    case WM_KILLFOCUS: return (NotifyParent(hwnd, EN_KILLFOCUS), 0);
    case EM_SETSEL: return OnSetSel(e, wparam, lparam);
    case EM_GETSEL: return OnGetSel(e, wparam, lparam);
    // Pasted text is held to the limit, and the result is always 0.
    case EM_REPLACESEL: return (InsertText(hwnd, lparam ? reinterpret_cast<const char*>(lparam) : "", true), 0);
    case EM_LIMITTEXT: return OnLimitText(e, wparam);
    case EM_GETLIMITTEXT: return Get(d->limit);
    case EM_GETMODIFY: return Get(d->modified);
    case EM_SETMODIFY: return Set(d->modified, wparam != 0);
    case EM_SETREADONLY: return OnSetReadOnly(e, wparam);
    case EM_GETLINECOUNT: return LineCount(e);
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_LINEFROMCHAR:
    case EM_GETLINE: return OnLineQuery(e, msg, wparam, lparam);
    case EM_SETPASSWORDCHAR: return Set(d->password, wparam);
    // Read as unsigned char, a mask above 0x7F is not returned as negative.
    case EM_GETPASSWORDCHAR: return Get(static_cast<unsigned char>(d->password));
    case EM_CANUNDO:
    case EM_UNDO:
    case EM_EMPTYUNDOBUFFER:
    case EM_SCROLLCARET:
    case EM_SETMARGINS:
    case EM_GETFIRSTVISIBLELINE:
    case EM_LINESCROLL:
    // These are accepted and answered with 0 without doing anything.
    case EM_SCROLL: return 0;
    case WM_SETFONT:
    case WM_GETFONT: return FontMessage(hwnd, msg, wparam);
    case WM_PAINT: return OnPaint(e);
    // nullopt hands the message back to the caller.
    default: return std::nullopt;
  }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (std::optional<LRESULT> r = EditMessage(hwnd, msg, wparam, lparam)) return *r;
  // Messages EditMessage leaves unanswered go to default handling.
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace standin::user

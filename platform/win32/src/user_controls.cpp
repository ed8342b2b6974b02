// The standard controls as far as the system uses them: buttons (push,
// check, radio, group box, owner drawn), statics, the progress bar and the
// tooltip control, and the helpers every control shares. Edits and rich
// edits are in user_edit.cpp and user_richedit.cpp.

#include <algorithm>
#include <cstring>

#include "commctrl.h"
#include "standin/detail/window_dc.h"
#include "user_control_util.h"

namespace standin::user {

// Returns 0 for an unknown window. The style is read under the lock.
DWORD StyleOf(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return 0;
  Guard g(UserLock());
  return w->style;
}

// Only child windows notify. The control id goes in the low word of wParam, the code in the high
// word, and the control's handle in lParam.
void NotifyParent(HWND hwnd, UINT code) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return;
  HWND parent;
  int id;
  {
    Guard g(UserLock());
    if (!(w->style & WS_CHILD)) return;
    parent = w->parent;
    id = static_cast<int>(w->id);
  }
  Send(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// WM_SETFONT and WM_GETFONT of the controls: the font is kept with the window.
LRESULT FontMessage(HWND hwnd, UINT msg, WPARAM wparam) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return 0;
  Guard g(UserLock());
  // Any message other than WM_GETFONT is treated as WM_SETFONT. It stores the wParam handle and
  // returns 0.
  if (msg == WM_GETFONT) return reinterpret_cast<LRESULT>(w->font);
  w->font = reinterpret_cast<HFONT>(wparam);
  return 0;
}

// The GBK lead-byte range, 0x81 to 0xFE.
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The start of the character that ends just before byte `pos`.
size_t PrevCharStart(const std::string& s, size_t pos) {
  // A trail byte can fall in the lead range, so stepping back one byte cannot find a character
  // start. The scan instead walks forward from the start of the string. For a string made of "a",
  // a lead byte and a trail byte, a pos of 3 gives 1.
  if (pos == 0) return 0;
  size_t i = 0, last = 0;
  while (i < pos) {
    last = i;
    // A lead byte in the final position has no trail byte and counts as a one-byte character.
    i += (IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
  }
  return last;
}

size_t NextCharEnd(const std::string& s, size_t pos) {
  // At or past the end, the result is the string's size. A lead byte followed by another byte
  // steps two.
  if (pos >= s.size()) return s.size();
  return pos + ((IsLead(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size()) ? 2 : 1);
}

// The longest prefix of s of at most n bytes that ends on a character.
size_t CharPrefix(const std::string& s, size_t n) {
  // Advances one whole character at a time while the end stays within n. For a lead byte, a trail
  // byte and "x", n=1 gives 0 and n=2 gives 2.
  size_t i = 0;
  while (i < s.size()) {
    size_t next = NextCharEnd(s, i);
    if (next > n) break;
    i = next;
  }
  return i;
}

// ---- Painting: the classic look of the standard controls ----------------------
// Every control asks its parent for its colours (WM_CTLCOLORxxx) as Windows
// does, so a dialog that sets a text colour or a transparent background sees
// it honoured, and draws with the font it was given (WM_SETFONT).

HBRUSH ParentColors(HWND hwnd, HDC dc, UINT ctlcolor) {
  // The parent's WM_CTLCOLORxxx handler may also set the DC's text colour or background mode. A
  // null reply, or having no parent, falls back to DefWindowProcA on the control for the default
  // brush.
  HWND parent = GetParent(hwnd);
  HBRUSH brush = nullptr;
  if (parent) {
    brush = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, ctlcolor, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  }
  if (!brush) {
    brush = reinterpret_cast<HBRUSH>(
        DefWindowProcA(hwnd, ctlcolor, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  }
  return brush;
}

// Selects the control's font into dc; returns the previous one to restore.
HGDIOBJ SelectControlFont(HWND hwnd, HDC dc) {
  // Asked through WM_GETFONT so a subclassed control's answer counts. With no font, nothing is
  // selected and null is returned, so callers skip the restore.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
  return font ? SelectObject(dc, font) : nullptr;
}

std::string ControlText(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  // The buffer has one extra byte for GetWindowTextA's terminator. A negative length counts as 0.
  std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  n = GetWindowTextA(hwnd, text.data(), n + 1);
  // Trimmed to the count actually copied, in case the text got shorter between the two calls.
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

RECT ClientRectOf(HWND hwnd) {
  // Zeroed first, so a failed GetClientRect yields an empty rectangle.
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}


namespace {

// ---- Buttons --------------------------------------------------------------

struct ButtonData {
  // The BST_ check state, from 0 to 2.
  UINT check = BST_UNCHECKED;
  // The button is drawn pressed.
  bool pushed = false;
  bool focused = false;
  // A mouse press is in progress and the button holds the capture.
  bool tracking = false;
  // The value last given by BM_SETIMAGE, returned as is.
  LPARAM image = 0;
};

// The button kind, taken from the low style bits under BS_TYPEMASK.
UINT ButtonType(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

// Builds the DRAWITEMSTRUCT under the lock, with rcItem covering the client area in client
// coordinates. It then sends WM_DRAWITEM to the parent with the control id as wParam once the lock
// is released.
void DrawButtonItem(HWND hwnd, HDC dc, UINT action) {
  auto w = FindWindowPtr(hwnd);
  auto d = ControlData<ButtonData>(hwnd);
  if (!w || !d) return;
  DRAWITEMSTRUCT dis{};
  HWND parent;
  {
    Guard g(UserLock());
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(w->id);
    dis.itemAction = action;
    dis.itemState = (d->pushed ? ODS_SELECTED : 0) | (d->focused ? ODS_FOCUS : 0) |
                    ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, RectWidth(w->client), RectHeight(w->client)};
    parent = w->parent;
  }
  Send(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Redraws after a state change: an owner-drawn button draws at once, as
// Windows does; others repaint later.
void ButtonStateChanged(HWND hwnd, UINT action) {
  // A hidden owner-drawn button takes the invalidate path and is drawn by its next WM_PAINT.
  if (ButtonType(hwnd) == BS_OWNERDRAW && IsWindowVisible(hwnd)) {
    HDC dc = standin::detail::AcquireWindowDC(hwnd, standin::detail::WindowDcArea::Client, nullptr);
    DrawButtonItem(hwnd, dc, action);
    standin::detail::ReleaseWindowDC(hwnd, dc);
  } else {
    InvalidateInternal(hwnd, nullptr, true, false);
  }
}

void SetPushed(HWND hwnd, bool pushed) {
  auto d = ControlData<ButtonData>(hwnd);
  {
    Guard g(UserLock());
    // No change means no redraw, so repeated WM_MOUSEMOVE or key-repeat messages cost nothing.
    if (d->pushed == pushed) return;
    d->pushed = pushed;
  }
  ButtonStateChanged(hwnd, ODA_SELECT);
}

// The auto radio buttons of hwnd's group (WS_GROUP starts a group).
std::vector<HWND> RadioGroup(HWND hwnd) {
  // The group runs back from hwnd to the nearest WS_GROUP sibling (or the first child), then
  // forward until the next WS_GROUP sibling. Only Button-class auto radio buttons are collected.
  // With siblings A (WS_GROUP), B and C (WS_GROUP), B's group is A and B.
  std::vector<HWND> group;
  auto w = FindWindowPtr(hwnd);
  if (!w) return group;
  Guard g(UserLock());
  auto p = FindWindowPtr(w->parent);
  if (!p) return group;
  auto& sib = p->children;
  auto pos = std::find(sib.begin(), sib.end(), hwnd);
  if (pos == sib.end()) return group;
  auto first = pos;
  while (first != sib.begin()) {
    auto fw = FindWindowPtr(*first);
    if (fw && (fw->style & WS_GROUP)) break;
    --first;
  }
  for (auto it = first; it != sib.end(); ++it) {
    auto c = FindWindowPtr(*it);
    if (!c) continue;
    if (it != first && (c->style & WS_GROUP)) break;
    if (c->cls && NamesEqual(c->cls->name, WC_BUTTONA) && (c->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
      group.push_back(*it);
  }
  return group;
}

// Ends a press with the mouse; true when one was going on.
bool EndTracking(ButtonData& d) {
  // Returning the previous flag lets whichever of WM_LBUTTONUP and WM_CAPTURECHANGED comes first
  // end the press. The other then sees false and does nothing.
  Guard g(UserLock());
  bool was = d.tracking;
  d.tracking = false;
  return was;
}

// The point of a mouse message lies in the window's client area.
bool InClient(HWND hwnd, LPARAM lparam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // GET_X_LPARAM and GET_Y_LPARAM sign-extend, so a point left of or above the client area tests
  // outside.
  return PtInRect(&rc, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
}

// Automatic kinds change their own check through BM_SETCHECK, so a subclass sees the message, and
// then BN_CLICKED always follows. Other kinds only notify.
void Click(HWND hwnd) {
  auto d = ControlData<ButtonData>(hwnd);
  switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX:
      Send(hwnd, BM_SETCHECK, d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // The three states cycle in order. BST_INDETERMINATE (2) becomes (2+1)%3, which is 0,
      // unchecked.
      Send(hwnd, BM_SETCHECK, (d->check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      // The clicked button is checked and every other auto radio button in its group is cleared.
      for (HWND r : RadioGroup(hwnd)) Send(r, BM_SETCHECK, r == hwnd ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    default:
      break;
  }
  NotifyParent(hwnd, BN_CLICKED);
}

// ---- Progress bar -----------------------------------------------------------

struct ProgressData {
  // The range defaults to 0 through 100, and pos is kept between low and max(low, high).
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  // CLR_DEFAULT means the system colour is used when painting.
  COLORREF bar = CLR_DEFAULT;
  COLORREF background = CLR_DEFAULT;
};

// ---- Tooltip ------------------------------------------------------------------

struct Tool {
  // A tool is identified by this window handle together with id.
  HWND hwnd;
  UINT_PTR id;
  UINT flags;
  RECT rect;
  // Empty for callback text and for resource ids.
  std::string text;
};

struct TooltipData {
  std::vector<Tool> tools;
  bool active = true;
  // Stored and handed back by TTM_SETMAXTIPWIDTH, starting at -1.
  int max_width = -1;
};


}  // namespace

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto d = ControlData<TooltipData>(hwnd);
  if (!d) return DefWindowProcA(hwnd, msg, wparam, lparam);
  // lParam is read as a TOOLINFOA for every message but is only dereferenced by the tool messages.
  // find matches on the hwnd and uId pair.
  auto* ti = reinterpret_cast<TOOLINFOA*>(lparam);
  auto find = [&]() -> Tool* {
    if (!ti) return nullptr;
    for (auto& t : d->tools) {
      if (t.hwnd == ti->hwnd && t.id == ti->uId) return &t;
    }
    return nullptr;
  };
  Guard g(UserLock());
  switch (msg) {
    case TTM_ADDTOOLA: {
      if (!ti) return FALSE;
      std::string text = (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(ti->lpszText))
                             ? ti->lpszText
                             : "";
      // Adding a tool that already exists replaces only its text. Its flags and rectangle stay.
      if (Tool* t = find()) {
        t->text = text;
      } else {
        d->tools.push_back(Tool{ti->hwnd, ti->uId, ti->uFlags, ti->rect, text});
      }
      return TRUE;
    }
    case TTM_DELTOOLA:
      if (!ti) return 0;
      // Every entry with the same hwnd and id is removed.
      d->tools.erase(std::remove_if(d->tools.begin(), d->tools.end(),
                                    [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; }),
                     d->tools.end());
      return 0;
    case TTM_UPDATETIPTEXTA:
      if (Tool* t = find()) t->text = ti->lpszText && !IS_INTRESOURCE(ti->lpszText) ? ti->lpszText : "";
      return 0;
    case TTM_NEWTOOLRECTA:
      if (Tool* t = find()) t->rect = ti->rect;
      return 0;
    case TTM_GETTEXTA:
      if (Tool* t = find()) {
        if (ti->lpszText) {
          // wParam is the buffer's size; without one, the documented minimum
          // of 80 characters. The copy never cuts a double-byte character.
          const size_t room = wparam != 0 ? static_cast<size_t>(wparam) : 80;
          size_t n = 0;
          while (n < t->text.size()) {
            const size_t step = IsDBCSLeadByte(static_cast<BYTE>(t->text[n])) && n + 1 < t->text.size() ? 2 : 1;
            // One byte is kept for the terminator. With room 4, "abcd" copies "abc". With room 4
            // and "ab" followed by a double-byte character, the character would need 5 bytes, so
            // only "ab" is copied.
            if (n + step + 1 > room) break;
            n += step;
          }
          std::memcpy(ti->lpszText, t->text.data(), n);
          ti->lpszText[n] = '\0';
        }
      }
      return 0;
    case TTM_GETTOOLINFOA:
      if (Tool* t = find()) {
        // Only the flags and the rectangle are filled in. The text is not.
        ti->uFlags = t->flags;
        ti->rect = t->rect;
        return TRUE;
      }
      return FALSE;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(d->tools.size());
    case TTM_ACTIVATE:
      d->active = wparam != 0;
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = d->max_width;
      d->max_width = static_cast<int>(lparam);
      return old;
    }
    case TTM_RELAYEVENT:
    // Accepted and answered with 0, without effect.
    case TTM_SETDELAYTIME:
    case TTM_POP:
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
}

void PaintButton(HWND hwnd, HDC dc, UINT type, UINT check, bool pushed, bool focused) {
  RECT r = ClientRectOf(hwnd);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  // Parent colours are asked for first, so the grey and button text colours set below take
  // precedence over the parent's.
  HBRUSH brush = ParentColors(hwnd, dc, WM_CTLCOLORBTN);
  HGDIOBJ old_font = SelectControlFont(hwnd, dc);
  const std::string text = ControlText(hwnd);
  const DWORD style = StyleOf(hwnd);
  SetBkMode(dc, TRANSPARENT);
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    // A default push button gets an extra one-pixel frame, and its edge is drawn inside that
    // frame.
    if (type == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&edge, -1, -1);
    }
    DrawEdge(dc, &edge, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT inner = r;
    // The caption moves one pixel down and right while the button is pushed.
    if (pushed) OffsetRect(&inner, 1, 1);
    if (enabled) SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, text.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (focused) {
      RECT f = r;
      InflateRect(&f, -4, -4);
      DrawFocusRect(dc, &f);
    }
  } else if (type == BS_GROUPBOX) {
    if (brush) FillRect(dc, &r, brush);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    RECT frame = r;
    // The frame starts half a text height down, so its top line runs through the middle of the
    // caption.
    frame.top += extent.cy / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      // The caption cell starts 8 pixels in and is filled with the parent brush to cut the line. A
      // 40x16 caption gives a cell from left+8 to left+52, with the frame top at +8.
      RECT label{r.left + 8, r.top, r.left + 8 + extent.cx + 4, r.top + extent.cy};
      if (brush) FillRect(dc, &label, brush);
      label.left += 2;
      DrawTextA(dc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE);
    }
  } else {
    // Check boxes and radio buttons: a 13-pixel box, then the text.
    if (brush) FillRect(dc, &r, brush);
    const int box = 13;
    // The box is centred vertically. A client area 20 pixels high gives a top of (20-13)/2 = 3.
    const int top = r.top + (r.bottom - r.top - box) / 2;
    const bool left_text = (style & BS_LEFTTEXT) != 0;
    RECT mark = left_text ? RECT{r.right - box, top, r.right, top + box} : RECT{r.left, top, r.left + box, top + box};
    // The box face is the window colour, or the button face colour while pushed or disabled.
    FillRect(dc, &mark, GetSysColorBrush(pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW));
    DrawEdge(dc, &mark, EDGE_SUNKEN, BF_RECT);
    if (check != BST_UNCHECKED) {
      RECT dot = mark;
      // The mark is a square inset 4 pixels, 5x5 inside the 13-pixel box, and grey for the
      // indeterminate state. Check boxes and radio buttons draw it alike.
      InflateRect(&dot, -4, -4);
      FillRect(dc, &dot, GetSysColorBrush(check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    }
    RECT label = r;
    if (left_text) {
      // The text keeps a 4-pixel gap from the box.
      label.right -= box + 4;
    } else {
      label.left += box + 4;
    }
    DrawTextA(dc, text.c_str(), -1, &label, (left_text ? DT_RIGHT : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
    if (focused && !text.empty()) {
      SIZE extent{};
      GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      // The focus rectangle hugs the text extent with a one-pixel margin and is centred vertically
      // in the label.
      RECT f{label.left - 1, label.top + (label.bottom - label.top - extent.cy) / 2 - 1, 0, 0};
      f.right = f.left + extent.cx + 2;
      f.bottom = f.top + extent.cy + 2;
      DrawFocusRect(dc, &f);
    }
  }
  if (old_font) SelectObject(dc, old_font);
}

void PaintStatic(HWND hwnd, HDC dc, DWORD style) {
  const DWORD kind = style & SS_TYPEMASK;
  RECT r = ClientRectOf(hwnd);
  HBRUSH brush = ParentColors(hwnd, dc, WM_CTLCOLORSTATIC);
  const bool text_kind = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == SS_SIMPLE ||
                         kind == SS_LEFTNOWORDWRAP;
  // Rectangle and etched kinds are drawn here. Every other non-text kind only gets the parent
  // brush.
  if (!text_kind) {
    if (kind == SS_BLACKRECT || kind == SS_GRAYRECT || kind == SS_WHITERECT) {
      // The black, gray and white rectangles use the 3D dark shadow, shadow and highlight system
      // colours.
      int index = kind == SS_BLACKRECT ? COLOR_3DDKSHADOW : kind == SS_GRAYRECT ? COLOR_3DSHADOW : COLOR_3DHILIGHT;
      FillRect(dc, &r, GetSysColorBrush(index));
    } else if (kind == SS_ETCHEDHORZ || kind == SS_ETCHEDVERT || kind == SS_ETCHEDFRAME) {
      // A horizontal etch draws the top edge only, a vertical one the left edge only, and a frame
      // all four.
      DrawEdge(dc, &r, EDGE_ETCHED,
               kind == SS_ETCHEDHORZ ? BF_TOP : kind == SS_ETCHEDVERT ? BF_LEFT : static_cast<UINT>(BF_RECT));
    } else if (brush) {
      FillRect(dc, &r, brush);
    }
    return;
  }
  // SS_SIMPLE text is drawn without filling the background first.
  if (brush && kind != SS_SIMPLE) FillRect(dc, &r, brush);
  HGDIOBJ old_font = SelectControlFont(hwnd, dc);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  UINT format = DT_EXPANDTABS;
  if (kind == SS_CENTER) format |= DT_CENTER;
  if (kind == SS_RIGHT) format |= DT_RIGHT;
  if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) {
    format |= DT_SINGLELINE;
  } else {
    format |= DT_WORDBREAK;
  }
  // SS_CENTERIMAGE turns the text into a single line centred vertically.
  if (style & SS_CENTERIMAGE) format |= DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  const std::string text = ControlText(hwnd);
  DrawTextA(dc, text.c_str(), -1, &r, format);
  if (old_font) SelectObject(dc, old_font);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto d = ControlData<ButtonData>(hwnd);
  if (!d) return DefWindowProcA(hwnd, msg, wparam, lparam);
  const UINT type = ButtonType(hwnd);
  switch (msg) {
    // The codes by which dialog code tells default push buttons, push buttons, radio buttons and
    // group boxes apart.
    case WM_GETDLGCODE:
      switch (type) {
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
          return DLGC_STATIC;
        default:
          return DLGC_BUTTON;
      }
    case WM_NCHITTEST:
      // A group box is transparent to hit testing, so clicks reach the controls inside it.
      if (type == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcA(hwnd, msg, wparam, lparam);
    case WM_LBUTTONDBLCLK:
      // With BS_NOTIFY, radio buttons or owner drawing, a double click sends BN_DOUBLECLICKED. An
      // owner-drawn button still falls through and is pressed too. Kinds that do not notify treat
      // the double click as another press.
      if ((StyleOf(hwnd) & BS_NOTIFY) || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
          type == BS_OWNERDRAW) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        if (type != BS_OWNERDRAW) return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      // The capture makes the release reach the button even outside it. tracking is set before
      // SetPushed.
      SetCapture(hwnd);
      SetFocus(hwnd);
      {
        Guard g(UserLock());
        d->tracking = true;
      }
      SetPushed(hwnd, true);
      return 0;
    case WM_MOUSEMOVE: {
      bool tracking;
      {
        Guard g(UserLock());
        tracking = d->tracking;
      }
      // While captured, the pushed look follows whether the pointer is inside, so dragging out
      // releases the look and dragging back presses it again.
      if (tracking && GetCapture() == hwnd) SetPushed(hwnd, InClient(hwnd, lparam));
      return 0;
    }
    case WM_LBUTTONUP:
      if (EndTracking(*d)) {
        SetPushed(hwnd, false);
        if (GetCapture() == hwnd) ReleaseCapture();
        // The click counts only when the button is released over it.
        if (InClient(hwnd, lparam)) Click(hwnd);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (EndTracking(*d)) SetPushed(hwnd, false);
      return 0;
    case WM_KEYDOWN:
      // Key repeat sends more WM_KEYDOWN messages, but SetPushed ignores them once the button is
      // pushed.
      if (wparam == VK_SPACE) SetPushed(hwnd, true);
      return 0;
    case WM_KEYUP:
      // Releasing the space key clicks only while the button is still drawn pushed.
      if (wparam == VK_SPACE && d->pushed) {
        SetPushed(hwnd, false);
        Click(hwnd);
      }
      return 0;
    case WM_CHAR:
      return 0;
    case BM_CLICK:
      // A disabled button ignores BM_CLICK. The press and release go through SetPushed, so an
      // owner-drawn button gets both ODA_SELECT draws before Click.
      if (IsWindowEnabled(hwnd)) {
        SetPushed(hwnd, true);
        SetPushed(hwnd, false);
        Click(hwnd);
      }
      return 0;
    case BM_GETCHECK: {
      Guard g(UserLock());
      return d->check;
    }
    case BM_SETCHECK: {
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW || type == BS_GROUPBOX) return 0;
      // Only the low two bits count. Non-3-state kinds store BST_INDETERMINATE as checked, so 2 on
      // an auto check box becomes BST_CHECKED.
      UINT want = static_cast<UINT>(wparam) & 3;
      if (want == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) want = BST_CHECKED;
      {
        Guard g(UserLock());
        if (d->check == want) return 0;
        d->check = want;
      }
      InvalidateInternal(hwnd, nullptr, true, false);
      return 0;
    }
    case BM_GETSTATE: {
      Guard g(UserLock());
      // The check state combined with the BST_PUSHED and BST_FOCUS bits.
      return d->check | (d->pushed ? BST_PUSHED : 0) | (d->focused ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
      SetPushed(hwnd, wparam != 0);
      return 0;
    case BM_SETSTYLE: {
      {
        auto w = FindWindowPtr(hwnd);
        Guard g(UserLock());
        // Only the low 16 bits, the button style, are replaced. Window style bits such as WS_CHILD
        // in the high word stay. A nonzero lParam repaints.
        w->style = (w->style & 0xFFFF0000u) | (static_cast<DWORD>(wparam) & 0xFFFF);
      }
      if (lparam) InvalidateInternal(hwnd, nullptr, true, false);
      return 0;
    }
    case BM_SETIMAGE: {
      Guard g(UserLock());
      LPARAM old = d->image;
      d->image = lparam;
      return old;
    }
    case BM_GETIMAGE: {
      Guard g(UserLock());
      return d->image;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const bool gained = msg == WM_SETFOCUS;
      {
        Guard g(UserLock());
        d->focused = gained;
      }
      // Losing focus during a mouse press releases the capture.
      if (!gained && d->tracking && GetCapture() == hwnd) ReleaseCapture();
      ButtonStateChanged(hwnd, ODA_FOCUS);
      // BN_SETFOCUS and BN_KILLFOCUS go out only with BS_NOTIFY.
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, gained ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    }
    case WM_ENABLE:
      InvalidateInternal(hwnd, nullptr, true, false);
      return 0;
    case WM_SETTEXT: {
      // DefWindowProcA stores the text, then the new caption is repainted.
      LRESULT r = DefWindowProcA(hwnd, msg, wparam, lparam);
      InvalidateInternal(hwnd, nullptr, true, false);
      return r;
    }
    case WM_SETFONT:
    case WM_GETFONT:
      return FontMessage(hwnd, msg, wparam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (type == BS_OWNERDRAW) {
        DrawButtonItem(hwnd, dc, ODA_DRAWENTIRE);
      } else {
        // The state is copied under the lock so painting, which sends messages, runs without it.
        UINT check;
        bool pushed, focused;
        {
          Guard g(UserLock());
          check = d->check;
          pushed = d->pushed;
          focused = d->focused;
        }
        PaintButton(hwnd, dc, type, check, pushed, focused);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // The style is read once on entry and used by every branch.
  const DWORD style = StyleOf(hwnd);
  switch (msg) {
    case WM_NCHITTEST:
      // Without SS_NOTIFY, clicks pass through to what lies beneath.
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) NotifyParent(hwnd, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, msg, wparam, lparam);
      InvalidateInternal(hwnd, nullptr, true, false);
      return r;
    }
    case WM_ENABLE:
      InvalidateInternal(hwnd, nullptr, true, false);
      return 0;
    case WM_SETFONT:
    case WM_GETFONT:
      return FontMessage(hwnd, msg, wparam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if ((style & SS_TYPEMASK) == SS_OWNERDRAW) {
        auto w = FindWindowPtr(hwnd);
        DRAWITEMSTRUCT dis{};
        HWND parent;
        {
          Guard g(UserLock());
          dis.CtlType = ODT_STATIC;
          dis.CtlID = static_cast<UINT>(w->id);
          dis.itemAction = ODA_DRAWENTIRE;
          dis.hwndItem = hwnd;
          dis.hDC = dc;
          dis.rcItem = RECT{0, 0, RectWidth(w->client), RectHeight(w->client)};
          parent = w->parent;
        }
        Send(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      } else {
        PaintStatic(hwnd, dc, style);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
}

// A sunken frame with the bar filled in proportion to the position.
void PaintProgress(HWND hwnd, HDC dc, const ProgressData& p) {
  RECT r = ClientRectOf(hwnd);
  // CLR_DEFAULT paints with the system colour's brush. Any other colour gets a temporary brush
  // that is deleted right after use.
  auto fill = [&](const RECT& area, COLORREF color, int system_index) {
    if (color == CLR_DEFAULT) {
      FillRect(dc, &area, GetSysColorBrush(system_index));
    } else {
      HBRUSH b = CreateSolidBrush(color);
      FillRect(dc, &area, b);
      DeleteObject(b);
    }
  };
  fill(r, p.background, COLOR_BTNFACE);
  // BF_ADJUST shrinks r to inside the edge, so the bar fills only the interior.
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  const int64_t span = static_cast<int64_t>(p.high) - p.low;
  if (span <= 0 || r.right <= r.left) return;
  const int64_t done = static_cast<int64_t>(p.pos) - p.low;
  RECT bar = r;
  // The product is taken in 64 bits. With a range of 0 to 100, pos 25 and an interior 200 pixels
  // wide, the bar is 50 pixels. A pos below low gives a negative width, and nothing is drawn.
  bar.right = r.left + static_cast<LONG>(done * (r.right - r.left) / span);
  if (bar.right > bar.left) fill(bar, p.bar, COLOR_HIGHLIGHT);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto d = ControlData<ProgressData>(hwnd);
  if (d && msg == WM_PAINT) {
    ProgressData copy;
    {
      Guard g(UserLock());
      // Paints from a copy taken under the lock, so drawing runs unlocked.
      copy = *d;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    PaintProgress(hwnd, dc, copy);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // PBM_SETBKCOLOR is tested on its own beside the PBM_SETRANGE through PBM_SETBARCOLOR run.
  const bool own = (msg >= PBM_SETRANGE && msg <= PBM_SETBARCOLOR) || msg == PBM_SETBKCOLOR;
  if (!d || !own) return DefWindowProcA(hwnd, msg, wparam, lparam);
  LRESULT r = 0;
  bool changed = false;
  {
    Guard g(UserLock());
    auto set_pos = [&](int p) {
      int old = d->pos;
      // std::clamp needs its low bound not above its high bound. A reversed range, such as low 50
      // and high 10, therefore pins pos to low.
      d->pos = std::clamp(p, d->low, std::max(d->low, d->high));
      changed = changed || d->pos != old;
      return old;
    };
    switch (msg) {
      case PBM_SETRANGE:
      case PBM_SETRANGE32:
        // Returns the previous range, low in the low word and high in the high word.
        r = MAKELONG(d->low, d->high);
        if (msg == PBM_SETRANGE) {
          // PBM_SETRANGE takes signed 16-bit halves of lParam, while PBM_SETRANGE32 takes full
          // ints from wParam and lParam.
          d->low = static_cast<short>(LOWORD(lparam));
          d->high = static_cast<short>(HIWORD(lparam));
        } else {
          d->low = static_cast<int>(wparam);
          d->high = static_cast<int>(lparam);
        }
        // The current position is clamped into the new range, and the bar is always repainted.
        set_pos(d->pos);
        changed = true;
        break;
      case PBM_GETRANGE:
        if (auto* pr = reinterpret_cast<PBRANGE*>(lparam)) *pr = PBRANGE{d->low, d->high};
        // A nonzero wParam returns low, otherwise high. A non-null PBRANGE pointer receives both.
        r = wparam ? d->low : d->high;
        break;
      case PBM_SETPOS:
        r = set_pos(static_cast<int>(wparam));
        break;
      case PBM_GETPOS:
        r = d->pos;
        break;
      case PBM_DELTAPOS:
        r = set_pos(d->pos + static_cast<int>(wparam));
        break;
      case PBM_SETSTEP:
        r = d->step;
        d->step = static_cast<int>(wparam);
        break;
      case PBM_STEPIT: {
        // Past the end the bar starts over from the beginning.
        int next = d->pos + d->step;
        // With a range of 0 to 100, pos 95 and step 10 gives 105, which wraps to 5. With pos 3 and
        // step -10, -7 wraps to 93.
        if (next > d->high) next = d->low + (next - d->high);
        if (next < d->low) next = d->high - (d->low - next);
        r = set_pos(next);
        break;
      }
      case PBM_SETBARCOLOR:
        r = d->bar;
        d->bar = static_cast<COLORREF>(lparam);
        changed = true;
        break;
      default:  // PBM_SETBKCOLOR
        r = d->background;
        d->background = static_cast<COLORREF>(lparam);
        changed = true;
        break;
    }
  }
  // Repaints only when the position or a colour changed.
  if (changed) InvalidateInternal(hwnd, nullptr, true, false);
  return r;
}

// Test control access.
std::vector<std::pair<UINT_PTR, std::string>> TooltipTexts(HWND hwnd, bool* active) {
  // Returns each tool's id and text, only for windows of the tooltip class. Otherwise the result
  // is empty and *active is left untouched.
  std::vector<std::pair<UINT_PTR, std::string>> out;
  auto w = FindWindowPtr(hwnd);
  if (!w) return out;
  Guard g(UserLock());
  auto d = std::static_pointer_cast<TooltipData>(w->control);
  if (!d || !w->cls || !NamesEqual(w->cls->name, TOOLTIPS_CLASSA)) return out;
  if (active) *active = d->active;
  for (auto& t : d->tools) out.emplace_back(t.id, t.text);
  return out;
}

}  // namespace standin::user

using namespace standin::user;

extern "C" {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  // dwSize must match exactly. The ICC flags are not examined, and every system class is
  // registered.
  if (icc == nullptr || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  RegisterSystemClasses();
  return TRUE;
}

void InitCommonControls(void) { RegisterSystemClasses(); }

// Forwards to TrackMouseEvent.
BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track) { return TrackMouseEvent(track); }

}  // extern "C"

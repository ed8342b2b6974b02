// Dialog boxes: templates registered in code, creation, the dialog class's
// default procedure, the modal loop and the dialog manager's keyboard rules.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "standin/detail/window_dc.h"
#include "user_internal.h"

namespace standin::user {

// Dialog data shared by creation, the modal loop, EndDialog and DefDlgProcA. It is reached through
// the window's dialog pointer. base starts as the system-font units and def_id as IDOK.
struct DialogState {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  SIZE base{8, 16};
  HFONT font = nullptr;
  HWND saved_focus = nullptr;
  UINT def_id = IDOK;
};

namespace {

constexpr DWORD kErrorResourceNameNotFound = 1814;
constexpr DWORD kErrorControlIdNotFound = 1421;

// Ordered by module first and then by upper-cased name. The same name may therefore be registered
// once per module.
struct TemplateKey {
  uintptr_t module;
  std::string name;
  bool operator<(const TemplateKey& o) const {
    return module != o.module ? module < o.module : name < o.name;
  }
};

std::map<TemplateKey, std::shared_ptr<DialogTemplateA>>& Templates() {
  // The map is allocated once and never destroyed, so lookups still work during static destruction
  // at exit.
  static auto* m = new std::map<TemplateKey, std::shared_ptr<DialogTemplateA>>();
  return *m;
}

std::string TemplateName(LPCSTR name) {
  std::string s = NameArg(name);
  // Names are upper-cased so that registration and lookup ignore case.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Dialog base units of a template's font: the character cell of a 宋体-like
// face of that size (on a Chinese system "MS Shell Dlg" is 宋体), or of the
// system font without DS_SETFONT.
SIZE BaseUnits(const DialogTemplateA& t) {
  // Point size times 4/3, rounded, gives the cell height, and the width is half the height rounded
  // up. For example, 9 points gives h=(36+2)/3=12, so the units are 6 by 12.
  if (!(t.style & DS_SETFONT) || t.font_point_size == 0) return SIZE{8, 16};
  int h = (t.font_point_size * 4 + 2) / 3;
  return SIZE{(h + 1) / 2, h};
}

std::shared_ptr<DialogState> StateOf(HWND dlg) {
  auto w = FindWindowPtr(dlg);
  if (!w) return nullptr;
  Guard g(UserLock());
  return w->dialog;
}

bool IsTabCandidate(HWND h) {
  auto w = FindWindowPtr(h);
  if (!w) return false;
  Guard g(UserLock());
  // Only visible, enabled WS_TABSTOP windows can receive Tab focus.
  return (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// The controls of a dialog in tab order (children of WS_EX_CONTROLPARENT
// children included).
std::vector<HWND> DialogControls(HWND dlg) {
  std::vector<HWND> out;
  auto d = FindWindowPtr(dlg);
  if (!d) return out;
  std::vector<HWND> kids;
  {
    Guard g(UserLock());
    // The child list is copied under the lock and walked without it, because the recursive calls
    // take the lock themselves.
    kids = d->children;
  }
  for (HWND k : kids) {
    // Each container is listed before its own controls, so tab order descends into a
    // WS_EX_CONTROLPARENT child right where that child appears.
    out.push_back(k);
    auto w = FindWindowPtr(k);
    if (w && (w->ex_style & WS_EX_CONTROLPARENT)) {
      auto sub = DialogControls(k);
      out.insert(out.end(), sub.begin(), sub.end());
    }
  }
  return out;
}

void NotifyClicked(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  // A disabled button swallows the click. A missing control still sends the command, with a null
  // control handle.
  if (ctl && !IsWindowEnabled(ctl)) return;
  Send(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

HWND CreateDialogInternal(HINSTANCE instance, const DialogTemplateA& t, HWND parent, DLGPROC proc, LPARAM param,
                          bool modal) {
  auto state = std::make_shared<DialogState>();
  state->modal = modal;
  state->base = BaseUnits(t);
  // Template coordinates are in dialog units: x is scaled by base.cx/4 and y by base.cy/8. With
  // base 6 by 12, a 200 by 100 template becomes a client area of 300 by 150 pixels.
  const SIZE base = state->base;
  DWORD style = t.style;
  DWORD ex = t.ex_style;
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    // DS_CONTROL turns the dialog into a captionless child container, and WS_EX_CONTROLPARENT lets
    // the parent dialog tab into its controls.
    style &= ~static_cast<DWORD>(WS_CAPTION | WS_SYSMENU);
    ex |= WS_EX_CONTROLPARENT;
  }
  RECT r{0, 0, MulDivRound(t.cx, base.cx, 4), MulDivRound(t.cy, base.cy, 8)};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  int x = MulDivRound(t.x, base.cx, 4);
  int y = MulDivRound(t.y, base.cy, 8);
  // Only a top-level dialog without DS_ABSALIGN is placed relative to its parent's client origin.
  if (!(style & WS_CHILD) && !(style & DS_ABSALIGN) && parent) {
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  // DS_CENTER replaces any computed position with the centre of the work area.
  if (style & DS_CENTER) {
    RECT wa = WorkArea();
    x = wa.left + (RectWidth(wa) - RectWidth(r)) / 2;
    y = wa.top + (RectHeight(wa) - RectHeight(r)) / 2;
  }
  // WS_VISIBLE is removed so the dialog stays hidden until its controls exist and WM_INITDIALOG
  // has run.
  HWND dlg = CreateWindowExA(ex, WC_DIALOG, t.caption.c_str(), style & ~static_cast<DWORD>(WS_VISIBLE), x, y,
                             RectWidth(r), RectHeight(r), parent, nullptr, instance, nullptr);
  if (!dlg) return nullptr;
  {
    auto w = FindWindowPtr(dlg);
    Guard g(UserLock());
    // The state must be attached before any message reaches DefDlgProcA, because DefDlgProcA reads
    // focus, font and default id from it.
    w->dialog = state;
  }
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (style & DS_SETFONT) {
    state->font = standin::detail::DialogFont(t.font_face.c_str(), t.font_point_size);
    if (state->font) Send(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
  }
  for (const auto& item : t.items) {
    HWND c = CreateWindowExA(item.ex_style | WS_EX_NOPARENTNOTIFY, item.class_name.c_str(), item.text.c_str(),
                             item.style | WS_CHILD, MulDivRound(item.x, base.cx, 4), MulDivRound(item.y, base.cy, 8),
                             MulDivRound(item.cx, base.cx, 4), MulDivRound(item.cy, base.cy, 8), dlg,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, nullptr);
    if (!c) {
      // Without DS_NOFAILCREATE, one failed control destroys the whole dialog.
      if (!(style & DS_NOFAILCREATE)) {
        DestroyWindow(dlg);
        return nullptr;
      }
      continue;
    }
    if (state->font) Send(c, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    // A later BS_DEFPUSHBUTTON item replaces an earlier one as the default id.
    if ((item.class_name == WC_BUTTONA || NamesEqual(item.class_name, WC_BUTTONA)) &&
        (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      state->def_id = item.id;
    }
  }
  // The window is checked again after each sent message, because a procedure may destroy the
  // dialog while handling it.
  if (!IsWindow(dlg)) return nullptr;
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  LRESULT init = Send(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dlg)) return nullptr;
  // A nonzero WM_INITDIALOG result asks for focus on the first tab stop. It is remembered for
  // reactivation even while the dialog is still hidden.
  if (init && first) {
    state->saved_focus = first;
    if (IsWindowVisible(dlg)) SetFocus(first);
  }
  // A dialog ended during WM_INITDIALOG is never shown.
  if ((style & WS_VISIBLE) && !state->ended) ShowWindow(dlg, SW_SHOWNORMAL);
  return IsWindow(dlg) ? dlg : nullptr;
}

INT_PTR RunModal(HINSTANCE instance, const DialogTemplateA& t, HWND parent, DLGPROC proc, LPARAM param) {
  // The dialog is owned by the parent's top-level window, and that window is disabled for the
  // duration of the loop.
  HWND owner = parent ? TopLevelOf(parent) : nullptr;
  HWND dlg = CreateDialogInternal(instance, t, owner ? owner : parent, proc, param, true);
  if (!dlg) return -1;
  auto state = StateOf(dlg);
  bool disabled_owner = false;
  // The owner is re-enabled afterwards only if this loop disabled it, so an already disabled owner
  // stays disabled.
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled_owner = true;
  }
  if (!state->ended) ShowWindow(dlg, SW_SHOWNORMAL);
  // The loop runs until EndDialog sets ended or the dialog window is gone.
  while (!state->ended && IsWindow(dlg)) {
    MSG m;
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      // A quit request ends the dialog and stays for the outer loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  if (disabled_owner) EnableWindow(owner, TRUE);
  // The result is read before DestroyWindow. EndDialog sets it, and it stays 0 if the dialog was
  // destroyed without EndDialog.
  INT_PTR result = state->result;
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

}  // namespace

LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefDlgProcA(hwnd, msg, wparam, lparam);
}

}  // namespace standin::user

using namespace standin::user;

// Registering under an existing key replaces the old template and frees it. Pointers from
// FindDialogTemplateA for that key then no longer point to it.
BOOL RegisterDialogTemplateA(HINSTANCE module, LPCSTR name, const DialogTemplateA& tmpl) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(UserLock());
  Templates()[TemplateKey{reinterpret_cast<uintptr_t>(module), TemplateName(name)}] =
      std::make_shared<DialogTemplateA>(tmpl);
  return TRUE;
}

BOOL UnregisterDialogTemplateA(HINSTANCE module, LPCSTR name) {
  if (name == nullptr) return FALSE;
  Guard g(UserLock());
  return Templates().erase(TemplateKey{reinterpret_cast<uintptr_t>(module), TemplateName(name)}) > 0;
}

const DialogTemplateA* FindDialogTemplateA(HINSTANCE module, LPCSTR name) {
  if (name == nullptr) return nullptr;
  const std::string key = TemplateName(name);
  Guard g(UserLock());
  auto& all = Templates();
  auto it = all.find(TemplateKey{reinterpret_cast<uintptr_t>(module), key});
  if (it != all.end()) return it->second.get();
  // If the exact module has no such template, the first registered template with that name in any
  // module is used.
  for (auto& [k, t] : all) {
    if (k.name == key) return t.get();
  }
  return nullptr;
}

extern "C" {

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  if (tmpl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateDialogInternal(instance, *tmpl, parent, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR template_name, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplateA* t = FindDialogTemplateA(instance, template_name);
  if (!t) {
    SetLastError(kErrorResourceNameNotFound);
    return nullptr;
  }
  // The template is copied because a dialog procedure may unregister or replace it during
  // creation, which would free the original.
  DialogTemplateA copy = *t;
  return CreateDialogInternal(instance, copy, parent, proc, param, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  if (tmpl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return RunModal(instance, *tmpl, parent, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplateA* t = FindDialogTemplateA(instance, template_name);
  if (!t) {
    SetLastError(kErrorResourceNameNotFound);
    return -1;
  }
  DialogTemplateA copy = *t;
  return RunModal(instance, copy, parent, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto state = StateOf(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  HWND owner;
  {
    Guard g(UserLock());
    // Setting ended and result under the lock lets the modal loop see them on its next check.
    state->ended = true;
    state->result = result;
    owner = FindWindowPtr(dialog)->owner;
  }
  // The owner is re-enabled before the dialog is hidden, so it can take activation as soon as the
  // dialog disappears.
  if (state->modal && owner) EnableWindow(owner, TRUE);
  ShowWindow(dialog, SW_HIDE);
  // Wakes the modal loop if the call came from outside its messages.
  PostMessageA(dialog, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto state = StateOf(hwnd);
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
  if (proc) {
    // DWLP_MSGRESULT is cleared first so that a result left over from an earlier message is not
    // returned.
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hwnd, msg, wparam, lparam);
    // A nonzero return from the dialog procedure means it handled the message, and the default
    // handling below is skipped.
    if (r) {
      // These answer with the procedure's result; the others with
      // DWLP_MSGRESULT.
      if (IsCtlColor(msg) || msg == WM_COMPAREITEM || msg == WM_QUERYDRAGICON || msg == WM_INITDIALOG) return r;
      return IsWindow(hwnd) ? GetWindowLongPtrA(hwnd, DWLP_MSGRESULT) : 0;
    }
  }
  if (!IsWindow(hwnd)) return 0;
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_CLOSE: {
      // Closing acts as a click on IDCANCEL. A disabled Cancel button prevents the close.
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      Send(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ACTIVATE:
      // On deactivation the focused child is remembered. Activation falls through to restore that
      // focus.
      if (state && LOWORD(wparam) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(hwnd, f)) state->saved_focus = f;
        return 0;
      }
      [[fallthrough]];
    case WM_SETFOCUS: {
      HWND target = state ? state->saved_focus : nullptr;
      // Focus falls back to the first tab stop when the saved control is gone or is no longer a
      // child.
      if (!target || !IsWindow(target) || !IsChild(hwnd, target)) target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // With lparam nonzero, wparam is the target control. Otherwise wparam nonzero means move
      // backwards from the current focus.
      HWND target = lparam ? reinterpret_cast<HWND>(wparam) : GetNextDlgTabItem(hwnd, GetFocus(), wparam != 0);
      if (target) {
        SetFocus(target);
        if (state) state->saved_focus = target;
        // Edit-like controls get all their text selected when they gain focus through the dialog
        // manager.
        if (Send(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) Send(target, EM_SETSEL, 0, -1);
      }
      return 0;
    }
    case DM_GETDEFID:
      return state ? MAKELONG(state->def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (state) {
        UINT old = state->def_id;
        state->def_id = static_cast<UINT>(wparam);
        // The old default button is demoted and the new one promoted by their dialog codes. Ids
        // that match no control are skipped, but the new id is stored anyway.
        if (HWND b = GetDlgItem(hwnd, static_cast<int>(old))) {
          if (Send(b, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) Send(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        }
        if (HWND b = GetDlgItem(hwnd, static_cast<int>(wparam))) {
          if (Send(b, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON) Send(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
      }
      return TRUE;
    case WM_ERASEBKGND:
      // COLOR_BTNFACE+1 is the system-colour form of a brush handle, the same one used for class
      // backgrounds.
      return standin::detail::EraseWindowBackground(hwnd, reinterpret_cast<HDC>(wparam),
                                                    reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    default:
      return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (dialog == nullptr || msg == nullptr || !IsWindow(dialog)) return FALSE;
  // Only messages for the dialog or its descendants are handled. Everything else returns FALSE for
  // the caller to dispatch.
  if (msg->hwnd != dialog && !IsDescendant(dialog, msg->hwnd)) return FALSE;
  const UINT m = msg->message;
  if (m == WM_KEYDOWN || m == WM_CHAR) {
    // The control's dialog code decides which keys it keeps for itself. The message is passed in
    // lparam so the control can inspect it.
    const LRESULT code = Send(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    const bool wants_all = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
    if (m == WM_KEYDOWN && !wants_all) {
      const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), shift)) {
            // lparam TRUE makes WM_NEXTDLGCTL treat wparam as the target handle.
            Send(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
            if (Send(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) Send(next, EM_SETSEL, 0, -1);
          }
          return TRUE;
        case VK_RETURN: {
          int id = IDOK;
          LRESULT def = Send(dialog, DM_GETDEFID, 0, 0);
          // Enter clicks the default id, or IDOK when there is none. A focused push button clicks
          // itself instead.
          if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
          if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) id = GetDlgCtrlID(msg->hwnd);
          NotifyClicked(dialog, id);
          return TRUE;
        }
        case VK_ESCAPE:
          NotifyClicked(dialog, IDCANCEL);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          // Arrow keys move inside the current group, and left and up move backwards. A radio
          // button reached this way is also clicked.
          HWND next = GetNextDlgGroupItem(dialog, GetFocus(), back);
          if (next) {
            SetFocus(next);
            if (Send(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) Send(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        default:
          break;
      }
    }
    if (m == WM_CHAR && !wants_all && !(code & DLGC_WANTCHARS)) {
      // The characters of Tab, Enter and Escape belong to the dialog manager.
      if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) return TRUE;
    }
  }
  // Messages that reach this point are dispatched here. TRUE tells the caller's loop not to
  // dispatch them again.
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  auto d = CheckWindow(dialog);
  if (!d) return nullptr;
  Guard g(UserLock());
  // Only direct children are searched, so controls inside a WS_EX_CONTROLPARENT child are not
  // found by id.
  for (HWND h : d->children) {
    auto w = FindWindowPtr(h);
    if (w && static_cast<int>(w->id) == id) return h;
  }
  SetLastError(kErrorControlIdNotFound);
  return nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The buffer holds the longest 32-bit value, "-2147483648" plus the terminator.
  char buf[16];
  if (is_signed) {
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(value));
  } else {
    std::snprintf(buf, sizeof(buf), "%u", value);
  }
  return SetDlgItemTextA(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  char buf[64];
  if (translated) *translated = FALSE;
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemTextA(dialog, id, buf, sizeof(buf));
  char* p = buf;
  while (*p == ' ') ++p;
  char* end = nullptr;
  errno = 0;
  // For unsigned input, strtoull accepts a leading minus and wraps it. "-1" becomes -1 after the
  // cast and is then rejected by the range check below.
  long long v = is_signed ? std::strtoll(p, &end, 10) : static_cast<long long>(std::strtoull(p, &end, 10));
  while (end && *end == ' ') ++end;
  // Empty input, text after the number other than spaces, and overflow all return 0 and leave
  // translated FALSE.
  if (end == p || (end && *end != '\0') || errno != 0) return 0;
  if (is_signed ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > UINT32_MAX)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  Send(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(Send(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  // Ids are walked inclusively from first_id to last_id, and missing ids are skipped. The result
  // is TRUE even when no control exists.
  for (int id = first_id; id <= last_id; ++id) {
    if (HWND c = GetDlgItem(dialog, id)) Send(c, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? Send(c, msg, wparam, lparam) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  auto state = StateOf(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const SIZE b = state->base;
  // The conversion matches the one used at creation: horizontal values times base.cx/4 and
  // vertical values times base.cy/8.
  rect->left = MulDivRound(rect->left, b.cx, 4);
  rect->right = MulDivRound(rect->right, b.cx, 4);
  rect->top = MulDivRound(rect->top, b.cy, 8);
  rect->bottom = MulDivRound(rect->bottom, b.cy, 8);
  return TRUE;
}

// Always the system-font units, whatever font a given dialog uses.
LONG GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all = DialogControls(dialog);
  std::vector<HWND> stops;
  for (HWND h : all) {
    // The current control is kept in the list even when it is not a tab stop, so the search can
    // start from its position.
    if (IsTabCandidate(h) || h == control) stops.push_back(h);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  const size_t n = stops.size();
  // Without a known current control, the start is placed next to one end. Going forward from n-1
  // reaches index 0 first, and going backward from 0 reaches n-1 first.
  size_t start = it == stops.end() ? (previous ? 0 : n - 1) : static_cast<size_t>(it - stops.begin());
  for (size_t step = 1; step <= n; ++step) {
    size_t i = previous ? (start + n - step) % n : (start + step) % n;
    if (IsTabCandidate(stops[i])) return stops[i];
  }
  // This point is reached only when no stop is eligible, and the current control is returned
  // unchanged.
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all = DialogControls(dialog);
  auto it = std::find(all.begin(), all.end(), control);
  // A control that is not part of this dialog falls back to tab-order navigation.
  if (it == all.end()) return GetNextDlgTabItem(dialog, control, previous);
  auto has_group = [](HWND h) {
    auto w = FindWindowPtr(h);
    Guard g(UserLock());
    return w && (w->style & WS_GROUP);
  };
  size_t pos = static_cast<size_t>(it - all.begin());
  // The group runs from the nearest WS_GROUP control at or before pos up to, but not including,
  // the next WS_GROUP control. An example is [a(G), b, c, d(G)] with the current control c.
  size_t first = pos;
  while (first > 0 && !has_group(all[first])) --first;
  size_t last = pos + 1;
  while (last < all.size() && !has_group(all[last])) ++last;
  const size_t n = last - first;
  for (size_t step = 1; step < n; ++step) {
    // Steps wrap within the group and skip pos itself. From c, forward gives (2+1)%3=0, which is
    // a, and backward gives (2+3-1)%3=1, which is b.
    size_t i = first + (previous ? (pos - first + n - step) % n : (pos - first + step) % n);
    auto w = FindWindowPtr(all[i]);
    bool ok;
    {
      Guard g(UserLock());
      ok = w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
    }
    if (ok) return all[i];
  }
  return control;
}

}  // extern "C"

// DefWindowProcA: the default handling of every message.

#include <algorithm>
#include <cstring>

#include "standin/detail/window_dc.h"
#include "user_internal.h"

namespace standin::user {

namespace {

// Window rectangle (parent client coordinates) to client rectangle.
void CalcClient(const Window& w, RECT* r) {
  // A minimized window gets an empty client area at the window's top-left corner, so the frame
  // insets and scroll bars are not applied.
  if (w.style & WS_MINIMIZE) {
    r->right = r->left;
    r->bottom = r->top;
    return;
  }
  RECT ins = FrameInsets(w.style, w.ex_style);
  r->left += ins.left;
  r->top += ins.top;
  r->right -= ins.right;
  r->bottom -= ins.bottom;
  // A scroll bar takes space only while the remaining width is larger than the bar. A
  // 10-pixel-wide area with a 17-pixel bar keeps all 10 pixels.
  if (w.style & WS_VSCROLL) {
    int cx = Metric(SM_CXVSCROLL);
    if (RectWidth(*r) > cx) {
      if (w.ex_style & WS_EX_LEFTSCROLLBAR) {
        r->left += cx;
      } else {
        r->right -= cx;
      }
    }
  }
  if (w.style & WS_HSCROLL) {
    int cy = Metric(SM_CYHSCROLL);
    if (RectHeight(*r) > cy) r->bottom -= cy;
  }
  // The last two checks keep the rectangle from inverting when the frame insets are larger than
  // the window itself.
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
}

// Tests run in a fixed order: outside, minimized, client, scroll bars, grow box, caption, sizing
// border. Any point left over is HTBORDER, so an earlier test hides every later one for the same
// point.
LRESULT HitTest(const Window& w, POINT pt) {
  RECT wr = ScreenWindowRect(w);
  if (!RectContains(wr, pt)) return HTNOWHERE;
  if (w.style & WS_MINIMIZE) return HTCAPTION;
  RECT cr = ScreenClientRect(w);
  if (RectContains(cr, pt)) return HTCLIENT;
  const int sx = Metric(SM_CXVSCROLL), sy = Metric(SM_CYHSCROLL);
  const bool left_bar = (w.ex_style & WS_EX_LEFTSCROLLBAR) != 0;
  RECT vbar{}, hbar{};
  if (w.style & WS_VSCROLL) {
    vbar = left_bar ? RECT{cr.left - sx, cr.top, cr.left, cr.bottom} : RECT{cr.right, cr.top, cr.right + sx, cr.bottom};
  }
  if (w.style & WS_HSCROLL) hbar = RECT{cr.left, cr.bottom, cr.right, cr.bottom + sy};
  if (RectContains(vbar, pt)) return HTVSCROLL;
  if (RectContains(hbar, pt)) return HTHSCROLL;
  // The grow box is the corner square where the vertical bar's columns meet the horizontal bar's
  // rows. It is reached only when both bars are present.
  if ((w.style & WS_VSCROLL) && (w.style & WS_HSCROLL) && RectContains(RECT{vbar.left, hbar.top, vbar.right, hbar.bottom}, pt))
    return HTGROWBOX;
  RECT ins = FrameInsets(w.style, w.ex_style);
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    int b = ins.left;
    // The top inset holds the border plus the caption, so taking away the bottom (border) inset
    // leaves the caption height. That height is also the width of each square caption button.
    int cap_h = ins.top - ins.bottom;
    RECT cap{wr.left + b, wr.top + ins.bottom, wr.right - b, wr.top + ins.top};
    if (RectContains(cap, pt)) {
      if (w.style & WS_SYSMENU) {
        if (pt.x < cap.left + cap_h) return HTSYSMENU;
        // Buttons are laid out from the right edge: close, then maximize if present, then
        // minimize. With cap.right=400 and cap_h=18, close covers x 382..399 and maximize
        // 364..381. Minimize then covers 346..363, or 364..381 when there is no maximize box.
        int right = cap.right;
        if (pt.x >= right - cap_h) return HTCLOSE;
        right -= cap_h;
        if (w.style & WS_MAXIMIZEBOX) {
          if (pt.x >= right - cap_h) return HTMAXBUTTON;
          right -= cap_h;
        }
        if ((w.style & WS_MINIMIZEBOX) && pt.x >= right - cap_h) return HTMINBUTTON;
      }
      return HTCAPTION;
    }
  }
  if (w.style & WS_THICKFRAME) {
    const int b = Metric(SM_CXFRAME);
    // Corners are tested before edges, so a point inside both the left and top bands reports
    // HTTOPLEFT rather than HTLEFT.
    const bool l = pt.x < wr.left + b, r = pt.x >= wr.right - b;
    const bool t = pt.y < wr.top + b, bo = pt.y >= wr.bottom - b;
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (bo && l) return HTBOTTOMLEFT;
    if (bo && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (bo) return HTBOTTOM;
  }
  return HTBORDER;
}

}  // namespace

}  // namespace standin::user

using namespace standin::user;

extern "C" {

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // A handle that matches no window gets 0 for every message.
  auto w = FindWindowPtr(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
      // A name that is an integer resource value is not a string and is not stored as window text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Guard g(UserLock());
        w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // With wparam nonzero, lparam points to NCCALCSIZE_PARAMS and only its first rectangle is
      // changed in place. Otherwise lparam is the rectangle itself.
      RECT* r = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] : reinterpret_cast<RECT*>(lparam);
      if (r) {
        Guard g(UserLock());
        CalcClient(*w, r);
      }
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(*w, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_SETTEXT: {
      Guard g(UserLock());
      // A null text pointer clears the text. Only captioned windows flag their frame for redraw,
      // because the text is shown nowhere else.
      w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
      if ((w->style & WS_CAPTION) == WS_CAPTION) w->frame_pending = true;
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lparam);
      if (buf == nullptr || wparam == 0) return 0;
      Guard g(UserLock());
      // wparam is the buffer size including the terminator, so at most wparam-1 characters are
      // copied. Text "Hello" with wparam 4 yields "Hel" and returns 3.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wparam - 1));
      std::memcpy(buf, w->text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Guard g(UserLock());
      return static_cast<LRESULT>(w->text.size());
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETCURSOR: {
      HWND parent = nullptr;
      HCURSOR cls_cursor = nullptr;
      {
        Guard g(UserLock());
        // The fields are read under the lock, and the lock is released before Send so the parent's
        // handler can take it again.
        if (w->style & WS_CHILD) parent = w->parent;
        cls_cursor = w->cls ? w->cls->cursor : nullptr;
      }
      // A child first offers the message to its parent. A nonzero answer means the parent set the
      // cursor.
      if (parent && Send(parent, WM_SETCURSOR, wparam, lparam)) return TRUE;
      // The hit-test code is the signed low word of lparam, so negative codes such as HTERROR
      // compare correctly.
      const int hit = static_cast<short>(LOWORD(lparam));
      // In the client area the class cursor is set, but FALSE is returned so callers can still
      // choose their own cursor.
      if (hit == HTCLIENT) {
        if (cls_cursor) SetCursor(cls_cursor);
        return FALSE;
      }
      if (hit == HTERROR || hit == HTNOWHERE) return FALSE;
      LPCSTR shape = IDC_ARROW;
      switch (hit) {
        case HTLEFT:
        case HTRIGHT:
          shape = IDC_SIZEWE;
          break;
        case HTTOP:
        case HTBOTTOM:
          shape = IDC_SIZENS;
          break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
          shape = IDC_SIZENWSE;
          break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
          shape = IDC_SIZENESW;
          break;
        default:
          break;
      }
      SetCursor(LoadCursorA(nullptr, shape));
      return TRUE;
    }
    case WM_MOUSEACTIVATE: {
      HWND parent = nullptr;
      {
        Guard g(UserLock());
        if (w->style & WS_CHILD) parent = w->parent;
      }
      if (parent) {
        LRESULT r = Send(parent, WM_MOUSEACTIVATE, wparam, lparam);
        // A nonzero parent answer is passed through. Otherwise the window is activated.
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE: {
      Guard g(UserLock());
      w->frame_pending = true;
      return TRUE;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lparam);
      if (wp == nullptr) return 0;
      RECT client;
      WPARAM type;
      {
        Guard g(UserLock());
        client = w->client;
        // The lock is released before sending WM_MOVE and WM_SIZE, because their handlers may call
        // back into this module.
        type = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
      }
      if (!(wp->flags & SWP_NOCLIENTMOVE)) Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
      if (!(wp->flags & SWP_NOCLIENTSIZE)) {
        // A minimized window reports a 0 by 0 client size regardless of its stored client
        // rectangle.
        int cw = type == SIZE_MINIMIZED ? 0 : RectWidth(client);
        int ch = type == SIZE_MINIMIZED ? 0 : RectHeight(client);
        Send(hwnd, WM_SIZE, type, MAKELPARAM(cw, ch));
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Pairing BeginPaint with EndPaint validates the update region, so unhandled painting does
      // not produce repeated WM_PAINT messages.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        Guard g(UserLock());
        brush = w->cls ? w->cls->background : nullptr;
      }
      // A class without a background brush reports that nothing was erased.
      if (!brush) return 0;
      return standin::detail::EraseWindowBackground(hwnd, reinterpret_cast<HDC>(wparam), brush);
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before the command is matched.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          Send(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lparam is the context code, set while Alt is held, so only Alt+F4 closes. The
      // close is sent to the top-level window, not the focused child.
      if (wparam == VK_F4 && (lparam & (1 << 29))) {
        HWND top = TopLevelOf(hwnd);
        if (top) Send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_GETICON: {
      Guard g(UserLock());
      if (wparam == ICON_BIG) return reinterpret_cast<LRESULT>(w->icon_big);
      // Without a small icon, a request with wparam 2 falls back to the big icon. Any other
      // request that is not for the big icon gets null.
      return reinterpret_cast<LRESULT>(w->icon_small ? w->icon_small : (wparam == 2 ? w->icon_big : nullptr));
    }
    case WM_SETICON: {
      Guard g(UserLock());
      HICON& slot = wparam == ICON_BIG ? w->icon_big : w->icon_small;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lparam);
      // The previous icon handle is returned to the caller.
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
      HWND parent = nullptr;
      {
        Guard g(UserLock());
        if (w->style & WS_CHILD) parent = w->parent;
      }
      // Wheel and context-menu messages bubble up through WS_CHILD parents until one handles them.
      // A top-level window answers 0.
      return parent ? Send(parent, msg, wparam, lparam) : 0;
    }
    case WM_SETREDRAW: {
      Guard g(UserLock());
      w->redraw = wparam != 0;
      return 0;
    }
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_NOTIFYFORMAT:
      return 1;  // NFR_ANSI
    default:
      // Control-colour messages get a brush from ControlColorBrush, returned as the result. All
      // other messages answer 0.
      if (IsCtlColor(msg)) {
        return reinterpret_cast<LRESULT>(
            standin::detail::ControlColorBrush(msg, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)));
      }
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // A null procedure answers 0 without calling anything.
  return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

}  // extern "C"

/*
 * Shakes a window about its resting place with a per-window timer whose steps run in ShakeStep.
 * Shakes in progress are kept in a map keyed by window handle. The file also brings a window to
 * the front and draws text at a point.
 */
#include "Dressel/SkinControlUtility.h"

#include <map>

namespace {

struct Shake {
  POINT home;
  int dx, dy;
  int steps;  // moves left, the last one home
};

// Shakes under way, by window (user-interface thread only).
std::map<HWND, Shake>& Shakes() {
  static std::map<HWND, Shake> shakes;
  return shakes;
}

void MoveTo(HWND hwnd, POINT at) {
  ::SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Ends the shake and its timer if the window is gone or has no entry. Example with times 2: steps
// starts at 5, and ShakeWindow's up-left move leaves 4. The ticks then give 3 (down-right), 2
// (up-left), 1 (down-right) and 0 (home).
void CALLBACK ShakeStep(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  auto it = Shakes().find(hwnd);
  if (it == Shakes().end() || !::IsWindow(hwnd)) {
    if (it != Shakes().end()) Shakes().erase(it);
    ::KillTimer(hwnd, id);
    return;
  }
  Shake& s = it->second;
  if (--s.steps <= 0) {
    MoveTo(hwnd, s.home);
    Shakes().erase(it);
    ::KillTimer(hwnd, id);
    return;
  }
  const int sign = (s.steps % 2 == 1) ? 1 : -1;
  MoveTo(hwnd, POINT{s.home.x + sign * s.dx, s.home.y + sign * s.dy});
}

}  // namespace

// A shake started while one is running keeps the first home, so the window cannot come to rest at
// an offset. A child's home is in its parent's client coordinates, which is what SetWindowPos
// expects.
void SkinControlUtility::ShakeWindow(CWnd* pWnd, int dx, int dy, int elapse, int times) {
  if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd) || times <= 0) return;
  const HWND hwnd = pWnd->m_hWnd;
  auto running = Shakes().find(hwnd);
  POINT home;
  if (running != Shakes().end()) {
    home = running->second.home;
  } else {
    CRect place;
    pWnd->GetWindowRect(&place);
    if (CWnd* parent = (pWnd->GetStyle() & WS_CHILD) ? pWnd->GetParent() : nullptr) parent->ScreenToClient(&place);
    home = place.TopLeft();
  }
  // Up-left, down-right, `times` over, then home.
  Shakes()[hwnd] = Shake{home, dx, dy, 2 * times + 1};
  MoveTo(hwnd, POINT{home.x - dx, home.y - dy});
  --Shakes()[hwnd].steps;
  ::SetTimer(hwnd, kShakeTimer, static_cast<UINT>(elapse > 0 ? elapse : 1), ShakeStep);
}

void SkinControlUtility::BringWindowToTop(CWnd* pWnd) {
  if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd)) return;
  // A minimized window is restored first, because raising it alone would not show it.
  if (pWnd->IsIconic()) pWnd->ShowWindow(SW_RESTORE);
  pWnd->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pWnd->BringWindowToTop();
  pWnd->SetForegroundWindow();
}

// The rectangle is sized to the text's extent at the point. DT_NOPREFIX keeps '&' characters as
// written.
void SkinControlUtility::DrawTextExA(CDC* pDC, LPCTSTR text, POINT point, UINT nFormat) {
  if (pDC == nullptr || text == nullptr) return;
  CSize extent = pDC->GetTextExtent(text, static_cast<int>(strlen(text)));
  CRect place(point.x, point.y, point.x + extent.cx, point.y + extent.cy);
  pDC->DrawText(text, -1, &place, nFormat | DT_NOCLIP | DT_NOPREFIX);
}

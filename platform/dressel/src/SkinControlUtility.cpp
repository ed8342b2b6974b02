#include "Dressel/SkinControlUtility.h"

void SkinControlUtility::ShakeWindow(CWnd* pWnd, int dx, int dy, int elapse, int times) {
  if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd)) return;
  CRect home;
  pWnd->GetWindowRect(&home);
  if (CWnd* parent = (pWnd->GetStyle() & WS_CHILD) ? pWnd->GetParent() : nullptr) parent->ScreenToClient(&home);
  const POINT steps[] = {{-dx, -dy}, {dx, dy}};
  constexpr UINT kFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  for (int i = 0; i < times; ++i) {
    for (const POINT& step : steps) {
      pWnd->SetWindowPos(nullptr, home.left + step.x, home.top + step.y, 0, 0, kFlags);
      pWnd->UpdateWindow();
      ::Sleep(static_cast<DWORD>(elapse));
    }
  }
  pWnd->SetWindowPos(nullptr, home.left, home.top, 0, 0, kFlags);
}

void SkinControlUtility::BringWindowToTop(CWnd* pWnd) {
  if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd)) return;
  if (pWnd->IsIconic()) pWnd->ShowWindow(SW_RESTORE);
  pWnd->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pWnd->BringWindowToTop();
  pWnd->SetForegroundWindow();
}

void SkinControlUtility::DrawTextExA(CDC* pDC, LPCTSTR text, POINT point, UINT nFormat) {
  if (pDC == nullptr || text == nullptr) return;
  CSize extent = pDC->GetTextExtent(text, static_cast<int>(strlen(text)));
  CRect place(point.x, point.y, point.x + extent.cx, point.y + extent.cy);
  pDC->DrawText(text, -1, &place, nFormat | DT_NOCLIP | DT_NOPREFIX);
}

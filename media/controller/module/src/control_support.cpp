/*
 * Paints a control's client area white on erase with a temporary brush, restoring the DC's
 * previous brush afterwards.
 */
#include "control_support.h"

namespace mavrion {

void EraseWhite(HWND hwnd, HDC dc) {
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, white);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, old);
  DeleteObject(white);
}

}  // namespace mavrion

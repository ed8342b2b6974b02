#pragma once
// Helpers of the skinned windows.

#include <afxwin.h>

class SkinControlUtility {
 public:
  // Moves the window around its place `times` times, dx and dy pixels each
  // way, one step every `elapse` milliseconds on a timer of the window's
  // thread (the call returns at once), and leaves it where it was. A shake of
  // a window that is shaking starts again from its place.
  static void ShakeWindow(CWnd* pWnd, int dx, int dy, int elapse, int times);
  // The timer id that shakes use on the shaken window.
  static constexpr UINT_PTR kShakeTimer = 0x5348;
  // Restores a minimised window, puts it above the others of its level and
  // makes it the foreground window.
  static void BringWindowToTop(CWnd* pWnd);
  // Draws the text with its top-left corner at point in the DC's font and
  // text colour; nFormat takes DrawText flags (0: one line, left aligned).
  static void DrawTextExA(CDC* pDC, LPCTSTR text, POINT point, UINT nFormat);
};

// Device contexts of windows and of the screen.

#include "gdi_internal.h"
#include "win32/handle.h"
#include "win32/winerror.h"

using namespace standin::gdi_impl;

extern "C" {

HDC GetDC(HWND hwnd) {
  if (hwnd) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Guard g(Lock());
  return NewDc(DcKind::Display);
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC hdc) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || dc->kind == DcKind::Memory) return 0;
  FreeDc(hdc);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  return dc ? dc->hwnd : nullptr;
}

}  // extern "C"

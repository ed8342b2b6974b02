#pragma once
// Seams between the window manager and the GDI part (not for the system's
// own code). The window manager calls these; the GDI part provides them by
// defining functions with exactly these signatures in its own sources, which
// replace the placeholders (weak definitions) of the window manager.
//
// Until the GDI part provides them: AcquireWindowDC returns a placeholder
// HDC that is unique per window and not a GDI object, ReleaseWindowDC and
// OnWindowDestroyed do nothing, EraseWindowBackground answers "erased" when
// the class has a brush, DialogFont gives no font and ControlColorBrush none.

#include "win32/types.h"

namespace standin::detail {

enum class WindowDcArea {
  Client,  // the client area (BeginPaint, GetDC)
  Window,  // the whole window, frame included (GetWindowDC, WM_NCPAINT)
};

// A DC for drawing into the window. For BeginPaint, `clip` is the update
// rectangle in client coordinates (null: no clipping beyond the area).
// Called on the window's thread, without the window manager's lock held.
HDC AcquireWindowDC(HWND hwnd, WindowDcArea area, const RECT* clip);
void ReleaseWindowDC(HWND hwnd, HDC dc);

// Called once for every window after its WM_NCDESTROY, when its handle is no
// longer valid; frees what the GDI part keeps for it (backing store).
void OnWindowDestroyed(HWND hwnd);

// DefWindowProcA's WM_ERASEBKGND: fill the client area with the class
// brush (a brush handle, or a system colour index + 1). Returns TRUE when
// the background counts as erased.
BOOL EraseWindowBackground(HWND hwnd, HDC dc, HBRUSH brush);

// The font of a dialog template with DS_SETFONT (face in GBK, size in
// points), sent to the dialog and its controls with WM_SETFONT; null for none.
HFONT DialogFont(const char* face, int point_size);

// DefWindowProcA's answer to WM_CTLCOLORxxx (msg): a brush, or null.
HBRUSH ControlColorBrush(UINT msg, HDC dc, HWND control);

}  // namespace standin::detail

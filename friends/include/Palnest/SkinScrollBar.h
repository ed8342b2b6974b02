#pragma once
// Skinned scroll bars: AttachSkinScrollBar replaces the standard scroll
// bars of a window (the friend windows' rich-edit views and the chat input
// box) with bars drawn from one skin bitmap. It subclasses the window: the
// non-client messages that size, hit-test, paint and operate the bars are
// answered here; arrows, track and thumb are drawn from the skin; the hot
// and pressed parts are followed; arrow and page clicks repeat on timers;
// the thumb is dragged; and the window gets the WM_VSCROLL and WM_HSCROLL
// messages that standard bars send. The bars follow the window's scroll
// information, read again before every use.
//
// Skin bitmap: a grid of 6 x 6 cells of 19 x 19 pixels, cell (i, j) at
// (19 i, 19 j). Rows 0, 1, 2: the vertical bar normal, hot, pressed; rows 3,
// 4, 5 the horizontal bar's. Column 0 the up (left) arrow, 1 the down
// (right) arrow, 2 the thumb's body (16 pixels along the bar; cell (2, 3)
// also paints the size box), 3 the thumb's grip (16 pixels), 4 the track
// (cells (4, 0) and (4, 3), 16 x 16, stretched).
//
// Press and repeat, as standard bars do: a press on an arrow or a page part
// sends its scroll code at once, again 340 ms later (a 300 ms timer starts a
// 40 ms one), then every 40 ms while the cursor stays on that part; moving
// off pauses the repeats, moving back resumes them; the release sends
// SB_ENDSCROLL. A press on the thumb drags it: every new position is sent
// (SB_THUMBTRACK, SB_THUMBPOSITION to rich edits), the release sends
// SB_THUMBPOSITION with the last one, then SB_ENDSCROLL.
//
// Everything runs on the thread that owns the window. The state is kept as
// the window property "PROP_SkinSB" from the attachment until WM_NCDESTROY;
// the bitmap stays the caller's.

#include <windows.h>

namespace skinsb {

enum Part : int { kNoPart = 0, kLineUp = 1, kLineDown = 2, kThumb = 3, kPageUp = 4, kPageDown = 5 };
enum Look : int { kNormal = 1, kHot = 2, kPressed = 3 };
enum Bar : int { kHorizontal = 0, kVertical = 1 };

inline constexpr int kCell = 19;
inline constexpr int kThumbPiece = 16;  // body and grip cells, along the bar
inline constexpr int kTrackCell = 16;
inline constexpr int kMinThumb = 10;
inline constexpr int kGripFrom = 25;  // a thumb this long or longer has a grip
inline constexpr UINT_PTR kDelayTimer = 0xFFFD;
inline constexpr UINT_PTR kRepeatTimer = 0xFFFE;
inline constexpr UINT kDelay = 300;
inline constexpr UINT kRepeat = 40;
inline constexpr char kProperty[] = "PROP_SkinSB";

}  // namespace skinsb

struct SkinScrollBarState {
  HWND hWnd;
  SCROLLINFO Horz;  // read again from the window before every use
  SCROLLINFO Vert;
  WNDPROC pfnOldProc;
  bool fLeftScrollBar;
  bool fPreventStyleChange;  // the skin itself takes the scroll styles off
  bool fTracking;            // non-client mouse-leave tracking requested
  bool fPressed;
  int nPressedBar;           // skinsb::Bar
  bool fRichEdit;
  int nPressedPart;          // skinsb::Part
  int nTrackPos;             // thumb position being dragged
  int nOffsetPoint;          // cursor minus thumb start at the press
  int nRepeatCode;           // SB_xxx sent by the repeat timer
  int nHotPart;
  int nHotBar;
  HBITMAP hBitmap;
};

// False with ERROR_INVALID_HANDLE for a handle that is not a window or a
// null bitmap; false without a change for a window already skinned.
bool AttachSkinScrollBar(HWND hWnd, HBITMAP hBitmap);
// Writes the kept scroll information back, enables both bars' arrows and
// gives the window its procedure back.
void DetachSkinScrollBar(HWND hWnd);
LRESULT CALLBACK SkinScrollBarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

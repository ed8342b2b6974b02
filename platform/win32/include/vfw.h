#pragma once
// Video for Windows: the DrawDib functions, which draw device-independent
// pictures (video frames) on a device context through the GDI part.

#include "win32/gdi.h"
#include "win32/types.h"

typedef HANDLE HDRAWDIB;

#define DDF_UPDATE 0x0002
#define DDF_SAME_HDC 0x0004
#define DDF_SAME_DRAW 0x0008
#define DDF_DONTDRAW 0x0010
#define DDF_ANIMATE 0x0020
#define DDF_BUFFER 0x0040
#define DDF_JUSTDRAWIT 0x0080
#define DDF_FULLSCREEN 0x0100
#define DDF_BACKGROUNDPAL 0x0200
#define DDF_NOTKEYFRAME 0x0400
#define DDF_HURRYUP 0x0800
#define DDF_HALFTONE 0x1000
#define DDF_PREROLL DDF_DONTDRAW
#define DDF_SAME_DIB DDF_SAME_DRAW
#define DDF_SAME_SIZE DDF_SAME_DRAW

extern "C" {

HDRAWDIB DrawDibOpen(void);
BOOL DrawDibClose(HDRAWDIB hdd);
// Prepares drawing pictures of the format `format` (a header followed by its
// masks or colours) at the given sizes; FALSE for formats that cannot be
// drawn.
BOOL DrawDibBegin(HDRAWDIB hdd, HDC hdc, int dst_width, int dst_height, const BITMAPINFOHEADER* format, int src_width,
                  int src_height, UINT flags);
BOOL DrawDibEnd(HDRAWDIB hdd);
// Draws the source rectangle (from the picture's top-left corner; a width of
// -1 means the whole picture) stretched to the destination rectangle (-1:
// the size given to DrawDibBegin). A null format with DDF_SAME_DRAW uses
// DrawDibBegin's.
BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int x, int y, int dst_width, int dst_height, const BITMAPINFOHEADER* format,
                 const void* bits, int src_x, int src_y, int src_width, int src_height, UINT flags);
// Palettes do not exist on this display: nothing to realize.
UINT DrawDibRealize(HDRAWDIB hdd, HDC hdc, BOOL background);

}  // extern "C"

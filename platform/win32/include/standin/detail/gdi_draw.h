#pragma once
// Drawing into a device context for the other stand-ins (GDI+), not for the
// system's own code.

#include <cstdint>

#include "win32/types.h"

namespace standin::detail {

// Draws an image of src_width x src_height ARGB pixels (not premultiplied,
// rows top-down, `pitch` pixels apart) scaled to the nearest pixel into the
// logical rectangle (x, y, width, height) of hdc, blending by each pixel's
// alpha and honouring the DC's origin and clip. Negative sizes mirror.
bool DrawArgb(HDC hdc, int x, int y, int width, int height, const uint32_t* pixels, int src_width, int src_height,
              int pitch);

// Copies a frame presented for a window (ARGB, rows top-down, `pitch` pixels
// apart) over its client area, stretched to it. Any thread.
void PresentToWindow(HWND hwnd, int width, int height, const uint32_t* pixels, int pitch);

}  // namespace standin::detail

#pragma once
// Drawing into a device context for the other stand-ins (GDI+), not for the
// system's own code.

#include <cstdint>
#include <functional>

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

// Frames presented for windows without copying each one: the presenter
// marks the window (MarkWindowFrame, any thread), and before the window's
// backing store is next read or drawn on, the frame source is asked for the
// window's latest frame and hands it to `deliver` (as PresentToWindow
// takes it). The source is called with the GDI lock held: it may take its
// own lock inside, and must not call the GDI part.
using FrameDelivery = std::function<void(int width, int height, const uint32_t* pixels, int pitch)>;
using FrameSource = void (*)(HWND window, const FrameDelivery& deliver);
void SetWindowFrameSource(FrameSource source);
// False when there is no such window.
bool MarkWindowFrame(HWND hwnd);

}  // namespace standin::detail

#pragma once
// Where Present delivers frames (for the window stand-in, not for the
// system's code). The window side registers a sink that copies the frame into
// the window's backing store; without one Present only keeps the frame for
// standin::d3d8::LastPresented.

#include <cstdint>
#include <functional>

#include <windows.h>

namespace standin::detail {

// pixels: ARGB, `width` x `height`, rows top-down, `pitch` pixels apart.
using PresentSink = std::function<void(HWND window, int width, int height, const uint32_t* pixels, int pitch)>;

// Replaces the sink (an empty function removes it).
void SetPresentSink(PresentSink sink);

}  // namespace standin::detail

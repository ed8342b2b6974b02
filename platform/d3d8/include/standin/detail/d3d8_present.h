#pragma once
// Where Present delivers frames (for the window stand-in and tests, not for
// the system's code). By default frames reach the window's backing store
// when the window is next read or drawn on (standin::detail::MarkWindowFrame).
// A sink set here takes every frame at once instead; an empty sink removes
// delivery, and Present then only keeps the frame for
// standin::d3d8::LastPresented.

#include <cstdint>
#include <functional>

#include <windows.h>

namespace standin::detail {

// pixels: ARGB, `width` x `height`, rows top-down, `pitch` pixels apart.
using PresentSink = std::function<void(HWND window, int width, int height, const uint32_t* pixels, int pitch)>;

// Replaces the delivery by the sink (an empty function delivers nowhere).
void SetPresentSink(PresentSink sink);

}  // namespace standin::detail

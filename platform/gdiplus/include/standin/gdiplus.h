#pragma once
// Test control of the GDI+ stand-in (namespace standin::gdiplus). Production
// code never calls this.

#include <cstdint>
#include <vector>

#include <gdiplus.h>

namespace standin::gdiplus {

// The limit of decoding: an image whose canvas has more than this many
// pixels fails to load with OutOfMemory; 16M pixels (64 MB) by default. A
// GIF keeps its file and composes frames when they are selected, so the
// number of frames does not count.
inline constexpr uint64_t kDefaultMaxCanvasPixels = 16u * 1024 * 1024;
void SetMaxCanvasPixels(uint64_t canvas);
uint64_t MaxCanvasPixels();

// The ARGB pixels (row by row, top first) of one frame, composed apart from
// the frame the image has selected; empty when the image is not loaded or
// the frame does not exist.
std::vector<uint32_t> FramePixels(const Gdiplus::Image& image, unsigned frame);
// The same for the frame the image has selected.
std::vector<uint32_t> ActivePixels(const Gdiplus::Image& image);

// Start-ups not yet shut down, and images alive.
int StartupCount();
int LiveImages();

// Forgets every start-up (images stay) and restores the default caps.
void Reset();

}  // namespace standin::gdiplus

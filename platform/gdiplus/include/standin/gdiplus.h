#pragma once
// Test control of the GDI+ stand-in (namespace standin::gdiplus). Production
// code never calls this.

#include <cstdint>
#include <vector>

#include <gdiplus.h>

namespace standin::gdiplus {

// Limits of decoding: an image whose canvas has more than `canvas` pixels,
// or whose frames together have more than `total`, fails to load with
// OutOfMemory. By default 16M and 32M pixels (64 and 128 MB).
inline constexpr uint64_t kDefaultMaxCanvasPixels = 16u * 1024 * 1024;
inline constexpr uint64_t kDefaultMaxTotalPixels = 32u * 1024 * 1024;
void SetPixelCaps(uint64_t canvas, uint64_t total);
uint64_t MaxCanvasPixels();
uint64_t MaxTotalPixels();

// The ARGB pixels (row by row, top first) of one decoded frame; empty when
// the image is not loaded or the frame does not exist.
std::vector<uint32_t> FramePixels(const Gdiplus::Image& image, unsigned frame);
// The same for the frame the image has selected.
std::vector<uint32_t> ActivePixels(const Gdiplus::Image& image);

// Start-ups not yet shut down, and images alive.
int StartupCount();
int LiveImages();

// Forgets every start-up (images stay) and restores the default caps.
void Reset();

}  // namespace standin::gdiplus

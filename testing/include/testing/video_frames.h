#pragma once
// Pictures for the video tests: the moving test pattern that scripted
// cameras show, conversions between plain RGB pictures and device-independent
// bitmaps, and the peak signal-to-noise ratio between two pictures.

#include <cstdint>
#include <string>
#include <vector>

namespace hall::testing {

// An RGB picture: 0x00RRGGBB pixels, rows top-down.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Empty() const { return pixels.empty(); }
};

// Frame `frame` of the moving test pattern: a smooth colour gradient that
// drifts two pixels to the left per frame, colour bars in the lower quarter
// that drift the other way, and a white square that travels diagonally.
// Consecutive frames differ everywhere, as a camera picture does.
RgbImage MovingPattern(int frame, int width, int height);

// Bytes of one bitmap row of this width and bit count, padded to 4.
size_t DibRowBytes(int width, int bit_count);
// The picture as a bottom-up device-independent bitmap of 16 (5-6-5), 24 or
// 32 bits per pixel, rows padded to 4 bytes.
std::vector<uint8_t> ToDib(const RgbImage& image, int bit_count);
// A bottom-up bitmap of that format back into a picture.
RgbImage FromDib(const uint8_t* bits, int width, int height, int bit_count);

// Peak signal-to-noise ratio in dB over the red, green and blue samples of
// two pictures of one size; 100 for identical pictures, 0 when the sizes
// differ.
double Psnr(const RgbImage& a, const RgbImage& b);

}  // namespace hall::testing

#pragma once
// Image fixtures made with giflib's encoder, libpng and libjpeg, and BMP files.

#include <cstdint>
#include <string>
#include <vector>

namespace gdiplus_test {

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width * height, row by row
  bool control = true;           // write a graphic control extension
  int delay = 0;                 // hundredths of a second
  int transparent = -1;
  int disposal = 0;              // 0 unspecified, 1 keep, 2 background, 3 previous
  bool interlace = false;        // indices are then given in row order and written interlaced
};

// A GIF of a w x h screen with a global palette (0xRRGGBB entries, a power of
// two of them). loop >= 0 writes the NETSCAPE2.0 loop extension.
std::string MakeGif(int w, int h, const std::vector<uint32_t>& palette, const std::vector<GifFrame>& frames,
                    int loop = -1);
// The same GIF with its global palette cut to 2^bits entries (the image data
// keeps its wider codes, so some indices point past the palette).
std::string ShrinkGlobalPalette(const std::string& gif, int bits);

// Bytes from hexadecimal digits, two a byte.
std::string FromHex(const std::string& hex);

// RGBA pixels (0xAARRGGBB) as PNG; RGB as a high-quality JPEG.
std::string MakePng(int w, int h, const std::vector<uint32_t>& argb);
std::string MakeJpeg(int w, int h, const std::vector<uint32_t>& rgb);
// RGB pixels (0x00RRGGBB; alpha ignored) as a 24-bit bottom-up BMP file.
std::string MakeBmp(int w, int h, const std::vector<uint32_t>& rgb);

}  // namespace gdiplus_test

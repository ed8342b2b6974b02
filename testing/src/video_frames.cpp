// Test pictures: the moving pattern, bitmap conversions and PSNR.

#include "testing/video_frames.h"

#include <cmath>

namespace hall::testing {

namespace {

// Packs three channels into 0xRRGGBB. Each one is masked to its low 8 bits, so a value of 256
// becomes 0 instead of spilling into the next channel.
uint32_t Rgb(int r, int g, int b) {
  return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
         static_cast<uint32_t>(b & 0xFF);
}

// A triangle wave over 0..period: rises to 255 and falls back, so the
// gradient never jumps.
int Triangle(int t, int period) {
  // C++ % keeps the sign of the dividend, so the next line folds negative remainders into
  // 0..2*period-1. For example, t=17 with period=10 gives v=20-17=3 and 3*255/10=76.
  t %= 2 * period;
  if (t < 0) t += 2 * period;
  int v = t < period ? t : 2 * period - t;
  return v * 255 / period;
}

// Eight colours, chosen by the scrolling bar index computed below.
constexpr uint32_t kBars[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};

}  // namespace

RgbImage MovingPattern(int frame, int width, int height) {
  RgbImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(static_cast<size_t>(width) * height);
  int bar_width = width / 8 > 0 ? width / 8 : 1;
  int square = height / 6 > 0 ? height / 6 : 1;
  // The square moves 3 px right and 2 px down per frame, wrapping within width-square so it stays
  // inside the image. If the image is no larger than the square, the modulus is 1 and the position
  // stays 0. For example, width 64 gives square 8 (at height 48), and frame 20 gives sx = 60 % 56
  // = 4.
  int sx = (frame * 3) % (width > square ? width - square : 1);
  int sy = (frame * 2) % (height > square ? height - square : 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c;
      // The square is drawn over the bars, and the bars over the gradient.
      if (x >= sx && x < sx + square && y >= sy && y < sy + square) {
        c = 0xFFFFFF;
      } else if (y >= height * 3 / 4) {
        int i = ((x + frame * 2) / bar_width) % 8;
        c = kBars[i];
      } else {
        // Red is a triangle across the width that shifts 2 px per frame. Green ramps from 0 on the
        // top row to 255 on the last. Blue is a diagonal triangle.
        c = Rgb(Triangle(x + frame * 2, width), y * 255 / (height > 1 ? height - 1 : 1),
                Triangle(x + y + frame, width + height));
      }
      img.pixels[static_cast<size_t>(y) * width + x] = c;
    }
  }
  return img;
}

// DIB rows are padded to a multiple of 4 bytes. Width 5 at 24 bits is 120 bits, and (120+31)/32*4
// = 16 bytes.
size_t DibRowBytes(int width, int bit_count) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bit_count) + 31) / 32 * 4;
}

std::vector<uint8_t> ToDib(const RgbImage& image, int bit_count) {
  size_t row = DibRowBytes(image.width, bit_count);
  std::vector<uint8_t> out(row * image.height);
  for (int y = 0; y < image.height; ++y) {
    // DIBs are bottom-up: image row 0 lands in the last DIB row.
    uint8_t* dst = out.data() + row * (image.height - 1 - y);
    for (int x = 0; x < image.width; ++x) {
      uint32_t c = image.At(x, y);
      uint8_t r = c >> 16, g = c >> 8, b = c;
      if (bit_count == 16) {
        // 16 bits is RGB565 stored little-endian. Other depths are written as B, G, R, and 32 bits
        // adds a zero fourth byte.
        uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        dst[2 * x] = static_cast<uint8_t>(v);
        dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        int n = bit_count / 8;
        dst[n * x] = b;
        dst[n * x + 1] = g;
        dst[n * x + 2] = r;
        if (n == 4) dst[n * x + 3] = 0;
      }
    }
  }
  return out;
}

RgbImage FromDib(const uint8_t* bits, int width, int height, int bit_count) {
  RgbImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(static_cast<size_t>(width) * height);
  size_t row = DibRowBytes(width, bit_count);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bits + row * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t c;
      if (bit_count == 16) {
        int v = src[2 * x] | (src[2 * x + 1] << 8);
        int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // Widens 5- and 6-bit channels to 8 bits by repeating their top bits, so 31 becomes 248|7
        // = 255 and 0 stays 0.
        c = Rgb(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
      } else {
        int n = bit_count / 8;
        c = Rgb(src[n * x + 2], src[n * x + 1], src[n * x]);
      }
      img.pixels[static_cast<size_t>(y) * width + x] = c;
    }
  }
  return img;
}

double Psnr(const RgbImage& a, const RgbImage& b) {
  // Mismatched sizes or an empty image give 0.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      double d = static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF);
      sum += d * d;
    }
  }
  // The mean is taken over all three channels of every pixel. Identical images report 100 instead
  // of infinity. If every channel is off by 1, mse is 1 and the result is 10*log10(65025) ≈ 48.1.
  double mse = sum / (3.0 * a.pixels.size());
  if (mse == 0) return 100;
  return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace hall::testing

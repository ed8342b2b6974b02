/*
 * Converts pixels between surface formats and 32-bit ARGB, which holds alpha in bits 24-31, red in
 * 16-23, green in 8-15 and blue in 0-7. DecodePixel widens narrow channels by repeating their top
 * bits. EncodePixel narrows channels with rounding through Reduce. DecodeRow and EncodeRow apply
 * these across a row, stepping by BytesPerPixel, and copy the two 32-bit formats directly. Formats
 * not listed decode to 0 and are not written on encode.
 */
#include "format.h"

#include <cstring>

namespace standin::d3d8::impl {
namespace {

// Repeats the top bits in the low bits, so 31 becomes 248|7 = 255 and 16 becomes 132.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
// 63 becomes 252|3 = 255.
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
// Multiplying by 17 repeats the nibble: 15 becomes 255 and 8 becomes 136.
inline uint32_t Expand4(uint32_t v) { return v * 17; }
// 8-bit level to an n-bit level, rounded.
inline uint32_t Reduce(uint32_t v, uint32_t max) { return (v * max + 127) / 255; }

// Reads the low byte first, whatever the host byte order.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// memcpy allows reads at unaligned addresses; the value is in host byte order.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Returns 0 for formats not listed, and IsColorFormat relies on that.
int BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
      return 2;
    case D3DFMT_A8:
    case D3DFMT_L8:
      return 1;
    default:
      return 0;
  }
}

// A format counts as colour when it has a known size and is not a depth format, so A8 and L8 count
// and D16 does not.
bool IsColorFormat(D3DFORMAT format) { return BytesPerPixel(format) != 0 && !IsDepthFormat(format); }

bool IsDepthFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return true;
    default:
      return false;
  }
}

bool HasAlpha(D3DFORMAT format) {
  return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 ||
         format == D3DFMT_A8;
}

uint32_t DecodePixel(D3DFORMAT format, const uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return Load32(p);
    case D3DFMT_X8R8G8B8:
      // Forces alpha to 255 whatever the stored top byte holds.
      return Load32(p) | 0xFF000000u;
    case D3DFMT_R8G8B8:
      // The bytes are stored blue, green, red in memory order.
      return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    case D3DFMT_R5G6B5: {
      uint32_t v = Load16(p);
      // For example, 0xF800 gives red 31 → 255, green 0 and blue 0, which is 0xFFFF0000.
      return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      uint32_t v = Load16(p);
      // Alpha is all or nothing, taken from bit 15; X1 always gives 255.
      uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0;
      return a | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      uint32_t v = Load16(p);
      uint32_t a = format == D3DFMT_X4R4G4B4 ? 0xFF000000u : Expand4(v >> 12) << 24;
      return a | (Expand4((v >> 8) & 15) << 16) | (Expand4((v >> 4) & 15) << 8) | Expand4(v & 15);
    }
    case D3DFMT_A8:
      return static_cast<uint32_t>(p[0]) << 24;
    case D3DFMT_L8:
      // Copies the level into red, green and blue, so 0x80 gives 0xFF808080.
      return 0xFF000000u | p[0] * 0x010101u;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
      // Uses the high byte of the 16-bit depth as a grey level.
      return 0xFF000000u | p[1] * 0x010101u;
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      // Uses the top byte of the 32-bit value as a grey level.
      return 0xFF000000u | p[3] * 0x010101u;
    default:
      return 0;
  }
}

void EncodePixel(D3DFORMAT format, uint32_t c, uint8_t* p) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      // Stores c unchanged, so X8R8G8B8 keeps whatever alpha byte it is given.
      Store32(p, c);
      break;
    case D3DFMT_R8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      break;
    case D3DFMT_R5G6B5:
      Store16(p, (Reduce(r, 31) << 11) | (Reduce(g, 63) << 5) | Reduce(b, 31));
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      // A1 sets the bit when alpha is at least 128; X1 always sets it.
      uint32_t top = format == D3DFMT_X1R5G5B5 ? 0x8000u : (a >= 128 ? 0x8000u : 0u);
      Store16(p, top | (Reduce(r, 31) << 10) | (Reduce(g, 31) << 5) | Reduce(b, 31));
      break;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      // X4 always writes a top nibble of 0xF.
      uint32_t top = format == D3DFMT_X4R4G4B4 ? 0xF000u : Reduce(a, 15) << 12;
      Store16(p, top | (Reduce(r, 15) << 8) | (Reduce(g, 15) << 4) | Reduce(b, 15));
      break;
    }
    case D3DFMT_A8:
      p[0] = static_cast<uint8_t>(a);
      break;
    case D3DFMT_L8:
      // The weights sum to 256, so the shift by 8 with +128 rounds to the nearest level. White
      // gives (255*256+128)>>8 = 255.
      p[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
      break;
    default:
      break;
  }
}

// Counts halvings until both sides reach 1. For example, 256x64 gives 9 levels, ending 4x1, 2x1,
// 1x1. A size of 0x0 gives 1.
UINT FullMipChain(UINT w, UINT h) {
  UINT levels = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    ++levels;
  }
  return levels;
}

void DecodeRow(D3DFORMAT format, const uint8_t* src, uint32_t* dst, int n) {
  // A8R8G8B8 has the same layout as the output, so the bytes are copied directly.
  if (format == D3DFMT_A8R8G8B8) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  if (format == D3DFMT_X8R8G8B8) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    // Copies first, then forces alpha, as DecodePixel does for X8R8G8B8.
    for (int i = 0; i < n; ++i) dst[i] |= 0xFF000000u;
    return;
  }
  int bpp = BytesPerPixel(format);
  // For an unknown format the step is 0 and DecodePixel returns 0, so every output pixel becomes
  // 0.
  for (int i = 0; i < n; ++i) dst[i] = DecodePixel(format, src + i * bpp);
}

void EncodeRow(D3DFORMAT format, const uint32_t* src, uint8_t* dst, int n) {
  // Both 32-bit formats copy bytes, so X8R8G8B8 keeps the incoming alpha byte, as EncodePixel
  // does.
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  int bpp = BytesPerPixel(format);
  for (int i = 0; i < n; ++i) EncodePixel(format, src[i], dst + i * bpp);
}

}  // namespace standin::d3d8::impl

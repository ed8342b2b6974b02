#pragma once
// Colour value types of the engine: ColorRGB and ColorHSV, four floats each
// with a nominal range of 0 to 1, convertible to and from 32-bit ARGB.

#include <cstdint>

#include "sprocade/export.h"

namespace KVSprocade {

// One float colour component as a byte: trunc(v x 255), NaN as 0, values
// outside 0-1 clamped to 0 or 255; the engine packs its own colours with
// these. The colour types' GetHWColor sums instead (see there).
SPROCADE_API uint8_t ColorComponentToByte(float v);
SPROCADE_API uint32_t PackColorARGB(float a, float r, float g, float b);

class SPROCADE_API ColorRGB {
 public:
  ColorRGB();
  ColorRGB(float r, float g, float b, float a);
  ColorRGB(uint32_t argb);
  ColorRGB(const ColorRGB&) = default;
  ColorRGB& operator=(const ColorRGB&) = default;

  ColorRGB operator+(const ColorRGB& c) const;
  ColorRGB operator-(const ColorRGB& c) const;
  ColorRGB operator*(const ColorRGB& c) const;
  ColorRGB operator*(float f) const;
  // Multiplies every component by 1 / f.
  ColorRGB operator/(float f) const;
  ColorRGB& operator+=(const ColorRGB& c);
  ColorRGB& operator-=(const ColorRGB& c);
  ColorRGB& operator*=(float f);
  bool operator==(const ColorRGB& c) const;
  bool operator!=(const ColorRGB& c) const;

  // Each component into 0-1.
  void Clamp();
  void SetHWColor(uint32_t argb);
  // trunc(c x 255) of each component, summed as A x 2^24 + R x 2^16 +
  // G x 2^8 + B in 32-bit arithmetic: a component outside 0-1 spills into
  // its neighbours (NaN and values beyond 32 bits count as 0x80000000, as
  // on x86). Clamp first when that matters.
  uint32_t GetHWColor() const;

  float r;
  float g;
  float b;
  float a;
};

// Hue h is a fraction of the full circle (0 red, 1/3 green, 2/3 blue).
class SPROCADE_API ColorHSV {
 public:
  ColorHSV();
  ColorHSV(float h, float s, float v, float a);
  ColorHSV(uint32_t argb);
  ColorHSV(const ColorHSV&) = default;
  ColorHSV& operator=(const ColorHSV&) = default;

  ColorHSV operator+(const ColorHSV& c) const;
  ColorHSV operator-(const ColorHSV& c) const;
  ColorHSV operator*(const ColorHSV& c) const;
  ColorHSV operator*(float f) const;
  ColorHSV operator/(float f) const;
  ColorHSV& operator+=(const ColorHSV& c);
  ColorHSV& operator-=(const ColorHSV& c);
  ColorHSV& operator*=(float f);
  bool operator==(const ColorHSV& c) const;
  bool operator!=(const ColorHSV& c) const;

  void Clamp();
  // From ARGB (RGB to HSV).
  void SetHWColor(uint32_t argb);
  // To ARGB (HSV to RGB), packed as ColorRGB::GetHWColor packs. A NaN or
  // infinite hue (or one so large that six times it is) counts as 0; other
  // hues outside 0-1 fall into the last sector.
  uint32_t GetHWColor() const;

  float h;
  float s;
  float v;
  float a;
};

}  // namespace KVSprocade

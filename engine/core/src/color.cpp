/*
 * Converts colours between float components and packed 32-bit ARGB, both in RGB and in HSV, with
 * hue, saturation and value all on 0-1. Unpacking goes through ColorRGB::SetHWColor, which
 * ColorHSV reuses before converting. Packing in both classes goes through SumColorARGB, which does
 * not clamp, while PackColorARGB clamps each component to a byte first. The arithmetic operators
 * work on all four fields, alpha included, component by component, and leave range to Clamp.
 */
#include <cmath>
#include <cstdint>

#include "sprocade/color.h"

namespace KVSprocade {

namespace {

// Slightly above 1/255, so that every byte comes back unchanged through
// ColorComponentToByte.
constexpr float kByteToFloat = 0.003921569f;

// NaN fails both tests and comes back unchanged.
float Clamp01(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 1.0f) return 1.0f;
  return v;
}

}  // namespace

uint8_t ColorComponentToByte(float v) {
  // For example, 0.5 gives 127.5, which truncates to 127; 1.0 gives 255 through the upper test.
  float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN, zero and negatives
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);  // truncation toward zero
}

namespace {

// trunc(v x 255) as a 32-bit integer, as the x86 conversion gives it:
// toward zero, and the "integer indefinite" 0x80000000 for NaN and values
// outside the 32-bit range.
int32_t TimesByte(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// A x 2^24 + R x 2^16 + G x 2^8 + B in 32-bit arithmetic: a component outside
// 0-1 spills into its neighbours, as games that pack colours this way expect.
uint32_t SumColorARGB(float a, float r, float g, float b) {
  // For example, r = 1.2 gives 306 = 0x132, so r x 0x10000 adds 1 to the alpha byte and leaves
  // 0x32 in red.
  return static_cast<uint32_t>(TimesByte(a)) * 0x1000000u + static_cast<uint32_t>(TimesByte(r)) * 0x10000u +
         static_cast<uint32_t>(TimesByte(g)) * 0x100u + static_cast<uint32_t>(TimesByte(b));
}

}  // namespace

// Unlike GetHWColor, every component is clamped to 0-255 before it is shifted, so none can spill
// into a neighbour.
uint32_t PackColorARGB(float a, float r, float g, float b) {
  return (static_cast<uint32_t>(ColorComponentToByte(a)) << 24) |
         (static_cast<uint32_t>(ColorComponentToByte(r)) << 16) |
         (static_cast<uint32_t>(ColorComponentToByte(g)) << 8) |
         static_cast<uint32_t>(ColorComponentToByte(b));
}

// ---- ColorRGB --------------------------------------------------------------

ColorRGB::ColorRGB() : r(0), g(0), b(0), a(0) {}
ColorRGB::ColorRGB(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
ColorRGB::ColorRGB(uint32_t argb) { SetHWColor(argb); }

ColorRGB ColorRGB::operator+(const ColorRGB& c) const {
  return ColorRGB(r + c.r, g + c.g, b + c.b, a + c.a);
}
ColorRGB ColorRGB::operator-(const ColorRGB& c) const {
  return ColorRGB(r - c.r, g - c.g, b - c.b, a - c.a);
}
ColorRGB ColorRGB::operator*(const ColorRGB& c) const {
  return ColorRGB(r * c.r, g * c.g, b * c.b, a * c.a);
}
ColorRGB ColorRGB::operator*(float f) const { return ColorRGB(r * f, g * f, b * f, a * f); }
ColorRGB ColorRGB::operator/(float f) const { return *this * (1.0f / f); }
ColorRGB& ColorRGB::operator+=(const ColorRGB& c) { return *this = *this + c; }
ColorRGB& ColorRGB::operator-=(const ColorRGB& c) { return *this = *this - c; }
ColorRGB& ColorRGB::operator*=(float f) { return *this = *this * f; }
bool ColorRGB::operator==(const ColorRGB& c) const {
  return r == c.r && g == c.g && b == c.b && a == c.a;
}
bool ColorRGB::operator!=(const ColorRGB& c) const { return !(*this == c); }

void ColorRGB::Clamp() {
  r = Clamp01(r);
  g = Clamp01(g);
  b = Clamp01(b);
  a = Clamp01(a);
}

void ColorRGB::SetHWColor(uint32_t argb) {
  a = static_cast<float>((argb >> 24) & 0xFF) * kByteToFloat;
  r = static_cast<float>((argb >> 16) & 0xFF) * kByteToFloat;
  g = static_cast<float>((argb >> 8) & 0xFF) * kByteToFloat;
  b = static_cast<float>(argb & 0xFF) * kByteToFloat;
}

// No clamping here: a ColorRGB pushed outside 0-1 by the operators packs with carries between
// bytes, so call Clamp first to keep each component in its own byte.
uint32_t ColorRGB::GetHWColor() const { return SumColorARGB(a, r, g, b); }

// ---- ColorHSV --------------------------------------------------------------

ColorHSV::ColorHSV() : h(0), s(0), v(0), a(0) {}
ColorHSV::ColorHSV(float h_, float s_, float v_, float a_) : h(h_), s(s_), v(v_), a(a_) {}
ColorHSV::ColorHSV(uint32_t argb) { SetHWColor(argb); }

ColorHSV ColorHSV::operator+(const ColorHSV& c) const {
  return ColorHSV(h + c.h, s + c.s, v + c.v, a + c.a);
}
ColorHSV ColorHSV::operator-(const ColorHSV& c) const {
  return ColorHSV(h - c.h, s - c.s, v - c.v, a - c.a);
}
ColorHSV ColorHSV::operator*(const ColorHSV& c) const {
  return ColorHSV(h * c.h, s * c.s, v * c.v, a * c.a);
}
ColorHSV ColorHSV::operator*(float f) const { return ColorHSV(h * f, s * f, v * f, a * f); }
ColorHSV ColorHSV::operator/(float f) const { return *this * (1.0f / f); }
ColorHSV& ColorHSV::operator+=(const ColorHSV& c) { return *this = *this + c; }
ColorHSV& ColorHSV::operator-=(const ColorHSV& c) { return *this = *this - c; }
ColorHSV& ColorHSV::operator*=(float f) { return *this = *this * f; }
bool ColorHSV::operator==(const ColorHSV& c) const {
  return h == c.h && s == c.s && v == c.v && a == c.a;
}
bool ColorHSV::operator!=(const ColorHSV& c) const { return !(*this == c); }

void ColorHSV::Clamp() {
  h = Clamp01(h);
  s = Clamp01(s);
  v = Clamp01(v);
  a = Clamp01(a);
}

void ColorHSV::SetHWColor(uint32_t argb) {
  ColorRGB rgb(argb);
  a = rgb.a;
  // Hue comes out in 0-1, one sixth per colour sector. For pure red (1,0,0), delta is 1 and dg =
  // db = 1/6 + 0.5, so h = 0. For pure green, dr equals db, so h = 1/3.
  float mn = std::fmin(rgb.r, std::fmin(rgb.g, rgb.b));
  float mx = std::fmax(rgb.r, std::fmax(rgb.g, rgb.b));
  float delta = mx - mn;
  v = mx;
  // Greys, black included, get no hue or saturation; this also keeps the divisions by delta and by
  // mx below away from zero.
  if (delta == 0.0f) {
    h = 0;
    s = 0;
    return;
  }
  s = delta / mx;
  float dr = ((mx - rgb.r) * 0.16666667f + delta / 2) / delta;
  float dg = ((mx - rgb.g) * 0.16666667f + delta / 2) / delta;
  float db = ((mx - rgb.b) * 0.16666667f + delta / 2) / delta;
  if (rgb.r == mx) {
    h = db - dg;
  } else if (rgb.g == mx) {
    h = (1.0f / 3.0f) + dr - db;
  } else {
    h = (2.0f / 3.0f) + dg - dr;
  }
  // One wrap each way brings the hue back into 0-1.
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
}

uint32_t ColorHSV::GetHWColor() const {
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    float h6 = h * 6.0f;
    // A hue of exactly 1 and a non-finite hue both fall into sector 0.
    if (!std::isfinite(h6) || h6 == 6.0f) h6 = 0.0f;
    float fl = std::floor(h6);
    float f = h6 - fl;
    // Sectors 0-4 are named; every other hue, negative or far beyond 1,
    // takes the last one. The sector is chosen on the float so that no hue
    // is ever converted to an integer out of range.
    int i = (fl >= 0.0f && fl < 6.0f) ? static_cast<int>(fl) : 5;
    float p = v * (1 - s);
    float q = v * (1 - s * f);
    float t = v * (1 - s * (1 - f));
    // Trace for h = 1/3, s = v = 1: h6 = 2 and f = 0, so p = 0 and t = 0, and sector 2 gives pure
    // green.
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  return SumColorARGB(a, r, g, b);
}

}  // namespace KVSprocade

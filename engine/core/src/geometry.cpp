/*
 * Provides 2D value types for the engine: Vector2 with arithmetic, rotation and normalisation,
 * Size, Segment, and Rect. Normalisation and length clamping use InvSqrt, an approximate inverse
 * square root, so their results are close to unit or target length but not exact. A Rect is stored
 * as two corners, with x1/y1 as the inclusive top-left and x2/y2 as the exclusive bottom-right;
 * width and height are always derived from them. The size setters and constraint methods move only
 * x2/y2, keeping the top-left in place.
 */
#include <bit>
#include <cmath>
#include <cstdint>

#include "sprocade/geometry.h"

namespace KVSprocade {

// Builds an estimate of 1 / sqrt(q) from q's bit pattern, then refines it with one multiply step.
float InvSqrt(float q) {
  // The shift is arithmetic on the signed pattern; the subtraction is done
  // unsigned so that no input can overflow it.
  int32_t bits = std::bit_cast<int32_t>(q);
  uint32_t guess = 0x5F3759DFu - static_cast<uint32_t>(bits >> 1);
  float y0 = std::bit_cast<float>(guess);
  return y0 * (1.5f - 0.4999f * q * y0 * y0);
}

// ---- Vector2 ---------------------------------------------------------------

Vector2::Vector2() : x(0), y(0) {}
Vector2::Vector2(float x_, float y_) : x(x_), y(y_) {}

Vector2 Vector2::operator-() const { return Vector2(-x, -y); }
Vector2 Vector2::operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
Vector2 Vector2::operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
Vector2 Vector2::operator*(float f) const { return Vector2(x * f, y * f); }
// Multiplies by the reciprocal; f = 0 gives infinite or NaN components.
Vector2 Vector2::operator/(float f) const {
  float k = 1.0f / f;
  return Vector2(x * k, y * k);
}
Vector2& Vector2::operator+=(const Vector2& v) {
  x += v.x;
  y += v.y;
  return *this;
}
Vector2& Vector2::operator-=(const Vector2& v) {
  x -= v.x;
  y -= v.y;
  return *this;
}
Vector2& Vector2::operator*=(float f) {
  x *= f;
  y *= f;
  return *this;
}
bool Vector2::operator==(const Vector2& v) const { return x == v.x && y == v.y; }
bool Vector2::operator!=(const Vector2& v) const { return x != v.x || y != v.y; }

// v must not be null.
float Vector2::Dot(const Vector2* v) const { return x * v->x + y * v->y; }
Size Vector2::asSize() const { return Size(x, y); }
float Vector2::Length() const { return std::sqrt(x * x + y * y); }

// Angle in radians, standard rotation matrix: (1, 0) turned by π/2 becomes about (0, 1). Returns
// this for chaining.
Vector2* Vector2::Rotate(float angle) {
  float cs = static_cast<float>(std::cos(static_cast<double>(angle)));
  float sn = static_cast<float>(std::sin(static_cast<double>(angle)));
  float nx = cs * x - sn * y;
  float ny = sn * x + cs * y;
  x = nx;
  y = ny;
  return this;
}

Vector2* Vector2::Normalize() {
  float k = InvSqrt(x * x + y * y);
  x *= k;
  y *= k;
  return this;
}

// Without other, returns this vector's direction from atan2 in −π..π. Otherwise returns the
// unsigned angle between the two, 0..π.
float Vector2::Angle(const Vector2* other) const {
  if (!other) return std::atan2(y, x);
  Vector2 s = *this;
  Vector2 t = *other;
  s.Normalize();
  t.Normalize();
  // The approximate normalisation can leave the product of two parallel
  // directions slightly outside -1..1.
  float c = s.Dot(&t);
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return std::acos(c);
}

// Scales down to length max, keeping the direction: (3, 4) with max 2.5 becomes about (1.5, 2).
// Shorter vectors are left alone.
void Vector2::Clamp(float max) {
  if (Length() > max) {
    float k = InvSqrt(x * x + y * y);
    x = max * x * k;
    y = max * y * k;
  }
}

// ---- Size and Segment ----------------------------------------------------

Size::Size() : width(0), height(0) {}
Size::Size(float w, float h) : width(w), height(h) {}
Size::~Size() {}
bool Size::operator==(const Size& s) const { return width == s.width && height == s.height; }
bool Size::operator!=(const Size& s) const { return width != s.width || height != s.height; }

Segment::Segment() = default;
Segment::Segment(Vector2 s, Vector2 e) : start(s), end(e) {}

// ---- Rect ------------------------------------------------------------------

const Rect Rect::ZERO(0, 0, 0, 0);

Rect::Rect() : x1(0), y1(0), x2(0), y2(0) {}
Rect::Rect(float l, float t, float r, float b) : x1(l), y1(t), x2(r), y2(b) {}
Rect::Rect(const Vector2& position, const Size& size)
    : x1(position.x), y1(position.y), x2(position.x + size.width), y2(position.y + size.height) {}

Vector2 Rect::GetPosition() const { return Vector2(x1, y1); }
float Rect::GetWidth() const { return x2 - x1; }
float Rect::GetHeight() const { return y2 - y1; }
Size Rect::GetSize() const { return Size(x2 - x1, y2 - y1); }

void Rect::SetWidth(float w) { x2 = x1 + w; }
void Rect::SetHeight(float h) { y2 = y1 + h; }
void Rect::SetSize(const float& w, const float& h) {
  x2 = x1 + w;
  y2 = y1 + h;
}
void Rect::SetSize(const Size& size) { SetSize(size.width, size.height); }

// Keeps the size: (0, 0, 10, 5) moved to (3, 3) becomes (3, 3, 13, 8).
void Rect::SetPosition(const float& x, const float& y) {
  float w = x2 - x1;
  float h = y2 - y1;
  x1 = x;
  y1 = y;
  x2 = x + w;
  y2 = y + h;
}
void Rect::SetPosition(const Vector2& position) { SetPosition(position.x, position.y); }

void Rect::SetRect(float l, float t, float r, float b) {
  x1 = l;
  y1 = t;
  x2 = r;
  y2 = b;
}
void Rect::SetRect(const Rect& r) { *this = r; }
void Rect::CopyRect(const Rect& r) { *this = r; }
void Rect::SetEmpty() { *this = ZERO; }

Rect& Rect::Offset(float dx, float dy) {
  x1 += dx;
  x2 += dx;
  y1 += dy;
  y2 += dy;
  return *this;
}
Rect& Rect::Offset(const Vector2& d) { return Offset(d.x, d.y); }

// Scales about the origin, not the rect's centre.
Rect Rect::operator*(float f) const { return Rect(x1 * f, y1 * f, x2 * f, y2 * f); }
const Rect& Rect::operator*=(float f) {
  x1 *= f;
  y1 *= f;
  x2 *= f;
  y2 *= f;
  return *this;
}
bool Rect::operator==(const Rect& r) const {
  return x1 == r.x1 && y1 == r.y1 && x2 == r.x2 && y2 == r.y2;
}
bool Rect::operator!=(const Rect& r) const { return !(*this == r); }

// A negative width or height does not count as empty.
bool Rect::IsEmpty() const { return x2 - x1 == 0 || y2 - y1 == 0; }

bool Rect::IsPointInRect(const float& x, const float& y) const {
  return x1 <= x && x < x2 && y1 <= y && y < y2;
}
bool Rect::IsPointInRect(const Vector2& p) const { return IsPointInRect(p.x, p.y); }

// Compares doubled centre distances against the summed sizes. The test is strict, so touching
// rects do not intersect: (0, 0, 10, 10) and (10, 0, 20, 10) give |10 − 30| = 20, not < 20.
bool Rect::IsIntersection(const Rect* other) const {
  if (!other) return false;
  return std::fabs((x1 + x2) - (other->x1 + other->x2)) < (x2 - x1) + (other->x2 - other->x1) &&
         std::fabs((y1 + y2) - (other->y1 + other->y2)) < (y2 - y1) + (other->y2 - other->y1);
}

// Touching or separate rects give ZERO.
Rect Rect::GetIntersection(const Rect& other) const {
  if (x2 > other.x1 && x1 < other.x2 && y2 > other.y1 && y1 < other.y2) {
    return Rect(x1 > other.x1 ? x1 : other.x1, y1 > other.y1 ? y1 : other.y1,
                x2 < other.x2 ? x2 : other.x2, y2 < other.y2 ? y2 : other.y2);
  }
  return ZERO;
}

// Becomes the square of side 2r centred on (cx, cy).
void Rect::ConstrainRadiusMax(float cx, float cy, float r) {
  x1 = cx - r;
  y1 = cy - r;
  x2 = cx + r;
  y2 = cy + r;
}

// Grows the bounds to include the point; an empty rect is first collapsed onto it.
void Rect::ConstrainRectMax(float x, float y) {
  if (IsEmpty()) {
    x1 = x2 = x;
    y1 = y2 = y;
    return;
  }
  if (x < x1) x1 = x;
  if (y < y1) y1 = y;
  if (x > x2) x2 = x;
  if (y > y2) y2 = y;
}

Rect& Rect::ConstrainSizeMax(const Size& max) {
  if (GetWidth() > max.width) x2 = x1 + max.width;
  if (GetHeight() > max.height) y2 = y1 + max.height;
  return *this;
}

Rect& Rect::ConstrainSizeMin(const Size& min) {
  if (GetWidth() < min.width) x2 = x1 + min.width;
  if (GetHeight() < min.height) y2 = y1 + min.height;
  return *this;
}

// The maximum is checked first; the minimum applies only when the size is not already over the
// maximum.
Rect& Rect::ConstrainSize(const Size& max, const Size& min) {
  if (GetWidth() > max.width) {
    x2 = x1 + max.width;
  } else if (GetWidth() < min.width) {
    x2 = x1 + min.width;
  }
  if (GetHeight() > max.height) {
    y2 = y1 + max.height;
  } else if (GetHeight() < min.height) {
    y2 = y1 + min.height;
  }
  return *this;
}

}  // namespace KVSprocade

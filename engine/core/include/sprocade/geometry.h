#pragma once
// Geometry value types of the engine: Vector2, Size, Segment and Rect.
// Plain single-precision values; every member is exported, since games call
// them directly.

#include "sprocade/export.h"

namespace KVSprocade {

class Size;

class SPROCADE_API Vector2 {
 public:
  Vector2();
  Vector2(float x, float y);
  Vector2(const Vector2&) = default;
  Vector2& operator=(const Vector2&) = default;

  Vector2 operator-() const;
  Vector2 operator+(const Vector2& v) const;
  Vector2 operator-(const Vector2& v) const;
  Vector2 operator*(float f) const;
  // Multiplies both components by 1 / f.
  Vector2 operator/(float f) const;
  Vector2& operator+=(const Vector2& v);
  Vector2& operator-=(const Vector2& v);
  Vector2& operator*=(float f);
  // Exact comparison of both components.
  bool operator==(const Vector2& v) const;
  bool operator!=(const Vector2& v) const;

  float Dot(const Vector2* v) const;
  Size asSize() const;
  float Length() const;
  // Rotates by angle radians (counter-clockwise in a y-up frame).
  Vector2* Rotate(float angle);
  // Scales to about unit length (within 0.2 %), using the fast inverse
  // square root. A zero vector stays zero.
  Vector2* Normalize();
  // With a null other: the direction of this vector, atan2(y, x). Otherwise
  // the angle between the two directions, 0 to pi.
  float Angle(const Vector2* other = nullptr) const;
  // Shortens the vector to length max when it is longer.
  void Clamp(float max);

  float x;
  float y;
};

// Approximate 1 / sqrt(q): one refinement step of the fast inverse square
// root, with the factor 0.4999.
SPROCADE_API float InvSqrt(float q);

class SPROCADE_API Size {
 public:
  Size();
  Size(float width, float height);
  Size(const Size&) = default;
  Size& operator=(const Size&) = default;
  ~Size();

  bool operator==(const Size& s) const;
  bool operator!=(const Size& s) const;

  float width;
  float height;
};

class SPROCADE_API Segment {
 public:
  Segment();
  Segment(Vector2 start, Vector2 end);
  Segment(const Segment&) = default;
  Segment& operator=(const Segment&) = default;

  Vector2 start;
  Vector2 end;
};

// An area from (x1, y1) (left, top) to (x2, y2) (right, bottom). Width is
// x2 - x1 and height y2 - y1; nothing keeps x1 <= x2.
class SPROCADE_API Rect {
 public:
  static const Rect ZERO;

  Rect();
  Rect(float x1, float y1, float x2, float y2);
  Rect(const Vector2& position, const Size& size);
  Rect(const Rect&) = default;
  Rect& operator=(const Rect&) = default;

  operator Rect*() { return this; }
  operator const Rect*() const { return this; }

  Vector2 GetPosition() const;
  float GetWidth() const;
  float GetHeight() const;
  Size GetSize() const;

  void SetWidth(float w);
  void SetHeight(float h);
  void SetSize(const float& w, const float& h);
  void SetSize(const Size& size);
  // Moves the top-left corner, keeping width and height.
  void SetPosition(const float& x, const float& y);
  void SetPosition(const Vector2& position);
  void SetRect(float x1, float y1, float x2, float y2);
  void SetRect(const Rect& r);
  void CopyRect(const Rect& r);
  void SetEmpty();

  Rect& Offset(float dx, float dy);
  Rect& Offset(const Vector2& d);

  Rect operator*(float f) const;
  const Rect& operator*=(float f);
  bool operator==(const Rect& r) const;
  bool operator!=(const Rect& r) const;

  // True when the width or the height is exactly 0.
  bool IsEmpty() const;
  // Left and top edges are inside, right and bottom edges outside.
  bool IsPointInRect(const float& x, const float& y) const;
  bool IsPointInRect(const Vector2& p) const;
  // True when the centres are closer than half the summed sizes on both
  // axes; touching rectangles do not intersect. False for null.
  bool IsIntersection(const Rect* other) const;
  // The common area, or (0, 0, 0, 0) when there is none.
  Rect GetIntersection(const Rect& other) const;

  // Becomes the square of radius r around (cx, cy).
  void ConstrainRadiusMax(float cx, float cy, float r);
  // An empty rectangle becomes the point (x, y); any other grows to contain
  // the point.
  void ConstrainRectMax(float x, float y);
  Rect& ConstrainSizeMax(const Size& max);
  Rect& ConstrainSizeMin(const Size& min);
  Rect& ConstrainSize(const Size& max, const Size& min);

  float x1;
  float y1;
  float x2;
  float y2;
};

}  // namespace KVSprocade

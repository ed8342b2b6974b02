/*
 * Unit tests pin down how the engine's value types behave: Rect edges and intersections,
 * approximate Vector2 normalisation and angles, and how ColorRGB and ColorHSV pack into 32-bit
 * ARGB. Most tests walk a table of cases through one call and compare exact results, printing the
 * inputs when a case fails. The colour tests feed in NaN, infinities and components outside 0-1,
 * where packing spills into neighbouring channels instead of clamping. The HSV tests convert in
 * both directions and bound the truncation loss at one step per channel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sprocade/color.h"
#include "sprocade/geometry.h"

namespace {

using KVSprocade::ColorHSV;
using KVSprocade::ColorRGB;
using KVSprocade::Rect;
using KVSprocade::Size;
using KVSprocade::Vector2;

// These are used to check that packing and hue handling still give defined bytes for non-numbers
// and infinities.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = std::numbers::pi_v<float>;

::testing::AssertionResult SameRect(const Rect& got, const Rect& want) {
  // Returning an AssertionResult makes a failure print all four coordinates of both rectangles,
  // not just "false".
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x1 << ", " << got.y1 << ", " << got.x2
                                       << ", " << got.y2 << "), want (" << want.x1 << ", "
                                       << want.y1 << ", " << want.x2 << ", " << want.y2 << ")";
}

// ---- Rect ------------------------------------------------------------------

TEST(RectTest, PointInsideCountsLeftAndTopEdgesOnly) {
  // The rectangle is half-open: x1 <= x < x2 and y1 <= y < y2. So (0,0) is inside, while (10,5),
  // (5,10) and (10,10) are outside.
  const Rect r(0, 0, 10, 10);
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {
      {0, 0, true},      {10, 5, false},   {5, 10, false},  {9.99f, 9.99f, true},
      {-0.01f, 5, false}, {5, -0.01f, false}, {10, 10, false}, {5, 5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.IsPointInRect(c.x, c.y), c.inside) << c.x << ", " << c.y;
    EXPECT_EQ(r.IsPointInRect(Vector2(c.x, c.y)), c.inside) << c.x << ", " << c.y;
  }
}

TEST(RectTest, IntersectionTestAndArea) {
  const Rect r(0, 0, 10, 10);
  struct Case {
    Rect other;
    bool intersects;
    Rect area;
  } cases[] = {
      {Rect(10, 0, 20, 10), false, Rect()},          // touching on the right
      {Rect(0, 10, 10, 20), false, Rect()},          // touching below
      {Rect(9, 0, 20, 10), true, Rect(9, 0, 10, 10)},
      {Rect(5, 5, 20, 20), true, Rect(5, 5, 10, 10)},
      {Rect(2, 3, 4, 5), true, Rect(2, 3, 4, 5)},    // inside
      {Rect(-5, -5, 15, 15), true, Rect(0, 0, 10, 10)},  // around
      {Rect(30, 30, 40, 40), false, Rect()},         // far away
      {Rect(-20, 2, -10, 8), false, Rect()},
  };
  // Rectangles that only touch do not intersect, and their intersection is the default Rect(). For
  // example, (9,0,20,10) overlaps r in the strip (9,0,10,10).
  for (const Case& c : cases) {
    EXPECT_EQ(r.IsIntersection(&c.other), c.intersects)
        << c.other.x1 << ", " << c.other.y1 << ", " << c.other.x2 << ", " << c.other.y2;
    EXPECT_TRUE(SameRect(r.GetIntersection(c.other), c.area));
  }
  EXPECT_FALSE(r.IsIntersection(nullptr));
  const Rect& as_ref = r;
  // A const Rect converts to a const Rect* that points at itself.
  EXPECT_EQ(static_cast<const Rect*>(as_ref), &r);
}

TEST(RectTest, PositionSizeAndOffsetKeepTheShape) {
  Rect r(0, 0, 10, 20);
  // SetPosition moves the rectangle and keeps its size, so (0,0,10,20) placed at (5,5) becomes
  // (5,5,15,25). SetSize and SetWidth/SetHeight keep x1,y1 and move x2,y2.
  r.SetPosition(5, 5);
  EXPECT_TRUE(SameRect(r, Rect(5, 5, 15, 25)));
  r.SetPosition(Vector2(-1, 2));
  EXPECT_TRUE(SameRect(r, Rect(-1, 2, 9, 22)));
  r.SetSize(Size(4, 6));
  EXPECT_TRUE(SameRect(r, Rect(-1, 2, 3, 8)));
  r.SetWidth(2);
  r.SetHeight(3);
  EXPECT_TRUE(SameRect(r, Rect(-1, 2, 1, 5)));
  // Offset changes r in place and returns it. (-1,2,1,5) shifted by (1,-2) is (0,0,2,3), and then
  // by (2,2) it is (2,2,4,5), which GetPosition confirms below.
  EXPECT_TRUE(SameRect(r.Offset(1, -2), Rect(0, 0, 2, 3)));
  EXPECT_TRUE(SameRect(r.Offset(Vector2(2, 2)), Rect(2, 2, 4, 5)));
  EXPECT_EQ(r.GetSize(), Size(2, 3));
  EXPECT_EQ(r.GetPosition(), Vector2(2, 2));
  EXPECT_TRUE(SameRect(Rect(Vector2(3, 4), Size(5, 6)), Rect(3, 4, 8, 10)));
  // Multiplying scales all four coordinates without touching r. (2,2,4,5) times 2 is (4,4,8,10),
  // and the later *= 0.5 still starts from (2,2,4,5).
  EXPECT_TRUE(SameRect(r * 2, Rect(4, 4, 8, 10)));
  r *= 0.5f;
  EXPECT_TRUE(SameRect(r, Rect(1, 1, 2, 2.5f)));
  r.SetEmpty();
  EXPECT_TRUE(SameRect(r, Rect::ZERO));
}

TEST(RectTest, EmptyMeansZeroWidthOrHeight) {
  // Only equal coordinates count as empty. A reversed rectangle with negative width is not empty.
  EXPECT_TRUE(Rect(3, 3, 3, 9).IsEmpty());
  EXPECT_TRUE(Rect(3, 3, 9, 3).IsEmpty());
  EXPECT_FALSE(Rect(5, 5, 1, 1).IsEmpty());  // reversed is not empty
  EXPECT_FALSE(Rect(0, 0, 1, 1).IsEmpty());
}

TEST(RectTest, ConstrainRectMaxCollapsesEmptyAndGrowsOthers) {
  struct Case {
    Rect start;
    float x, y;
    Rect want;
  } cases[] = {
      {Rect(), 7, 8, Rect(7, 8, 7, 8)},
      {Rect(2, 2, 2, 9), 7, 8, Rect(7, 8, 7, 8)},  // zero width: collapses
      {Rect(7, 8, 7, 8), 9, 3, Rect(9, 3, 9, 3)},  // a point is empty too
      {Rect(0, 0, 10, 10), 5, 5, Rect(0, 0, 10, 10)},
      {Rect(0, 0, 10, 10), -2, 12, Rect(-2, 0, 10, 12)},
      {Rect(0, 0, 10, 10), 15, -3, Rect(0, -3, 15, 10)},
  };
  // An empty rectangle, including a single point, collapses onto the given point. Any other
  // rectangle grows to take it in, so (0,0,10,10) with (-2,12) becomes (-2,0,10,12).
  for (const Case& c : cases) {
    Rect r = c.start;
    r.ConstrainRectMax(c.x, c.y);
    EXPECT_TRUE(SameRect(r, c.want)) << c.x << ", " << c.y;
  }
}

TEST(RectTest, ConstrainSizeRulesPerAxis) {
  const Size max(10, 10);
  const Size min(4, 4);
  struct Case {
    Rect start;
    Rect want_max, want_min, want_both;
  } cases[] = {
      {Rect(1, 1, 21, 3), Rect(1, 1, 11, 3), Rect(1, 1, 21, 5), Rect(1, 1, 11, 5)},
      {Rect(1, 1, 6, 30), Rect(1, 1, 6, 11), Rect(1, 1, 6, 30), Rect(1, 1, 6, 11)},
      {Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Rect(0, 0, 4, 4)},
  };
  // Each axis is constrained on its own, keeping x1,y1. In the first case the width 20 is cut to
  // 10 (x2 = 11) and the height 2 is raised to 4 (y2 = 5).
  for (const Case& c : cases) {
    Rect a = c.start, b = c.start, both = c.start;
    EXPECT_TRUE(SameRect(a.ConstrainSizeMax(max), c.want_max));
    EXPECT_TRUE(SameRect(b.ConstrainSizeMin(min), c.want_min));
    EXPECT_TRUE(SameRect(both.ConstrainSize(max, min), c.want_both));
  }
  Rect r;
  // ConstrainRadiusMax(5, 6, 2) on a default Rect gives the square reaching 2 in each direction
  // from (5,6), that is (3,4,7,8).
  r.ConstrainRadiusMax(5, 6, 2);
  EXPECT_TRUE(SameRect(r, Rect(3, 4, 7, 8)));
}

// ---- Vector2 ---------------------------------------------------------------

TEST(Vector2Test, NormalizeReachesUnitLengthWithinTheFastRootsError) {
  const Vector2 cases[] = {{3, 4},       {1, 0},     {0, -1},         {1e-3f, 2e-3f},
                           {1e4f, -7e3f}, {0.5f, 0.5f}, {-123.25f, 0.01f}};
  // Normalize is approximate, so length may miss 1 by up to 0.002, but the direction must hold to
  // 1e-5 rad. It returns this.
  for (Vector2 v : cases) {
    Vector2 n = v;
    EXPECT_EQ(n.Normalize(), &n);
    EXPECT_NEAR(n.Length(), 1.0f, 0.002f) << v.x << ", " << v.y;
    // Direction kept.
    EXPECT_NEAR(std::atan2(n.y, n.x), std::atan2(v.y, v.x), 1e-5f);
  }
  // A zero vector stays zero instead of becoming NaN.
  Vector2 zero;
  zero.Normalize();
  EXPECT_EQ(zero, Vector2(0, 0));
}

TEST(Vector2Test, AngleBetweenDirections) {
  // The approximate normalisation costs up to about 0.08 rad near 0 and pi.
  struct Case {
    Vector2 a, b;
    float want, tolerance;
  } cases[] = {
      {{1, 0}, {0, 1}, kPi / 2, 1e-6f}, {{2, 2}, {-3, 3}, kPi / 2, 1e-6f},
      {{1, 1}, {1, 0}, kPi / 4, 5e-3f}, {{1, 0}, {-1, 0}, kPi, 0.09f},
      {{0, -5}, {0, 7}, kPi, 0.09f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.a.Angle(&c.b), c.want, c.tolerance) << c.a.x << ", " << c.a.y;
  }
  // Parallel directions: the product of two approximate unit vectors can
  // exceed 1 (it does for the first one here); the angle is still a number.
  const Vector2 parallel[] = {{470.27f, 3.18f}, {1, 0}, {3, 4}, {1e4f, 1}, {0.1f, 0.7f}, {-5, -5}};
  for (Vector2 v : parallel) {
    Vector2 w = v * 3.0f;
    Vector2 back = -w;
    float same = v.Angle(&w);
    float opposite = v.Angle(&back);
    EXPECT_FALSE(std::isnan(same)) << v.x << ", " << v.y;
    EXPECT_NEAR(same, 0.0f, 0.09f) << v.x << ", " << v.y;
    EXPECT_FALSE(std::isnan(opposite)) << v.x << ", " << v.y;
    EXPECT_NEAR(opposite, kPi, 0.09f) << v.x << ", " << v.y;
  }
  // Measured against an identical vector, the result must be exactly 0, not just near it.
  EXPECT_EQ(Vector2(470.27f, 3.18f).Angle(&parallel[0]), 0.0f);
  // With no other vector, or with nullptr, the angle is measured from the positive x axis: (0,2)
  // gives pi/2 and (-1,0) gives pi.
  EXPECT_FLOAT_EQ(Vector2(0, 2).Angle(), kPi / 2);
  EXPECT_FLOAT_EQ(Vector2(-1, 0).Angle(nullptr), kPi);
}

TEST(Vector2Test, ClampRotateAndArithmetic) {
  Vector2 v(30, 40);
  // Clamp only shortens. (30,40) has length 50, so a limit of 100 leaves it alone, and a limit of
  // 5 scales it to about (3,4) with the same 3:4 ratio.
  v.Clamp(100);
  EXPECT_EQ(v, Vector2(30, 40));
  v.Clamp(5);
  EXPECT_NEAR(v.Length(), 5.0f, 0.01f);
  EXPECT_NEAR(v.x / v.y, 0.75f, 1e-5f);

  Vector2 r(1, 0);
  // Positive angles turn x towards y: (1,0) by pi/2 gives (0,1). Rotate returns this.
  EXPECT_EQ(r.Rotate(kPi / 2), &r);
  EXPECT_NEAR(r.x, 0.0f, 1e-6f);
  EXPECT_NEAR(r.y, 1.0f, 1e-6f);
  r.Rotate(kPi);
  EXPECT_NEAR(r.y, -1.0f, 1e-6f);

  Vector2 a(1, 2), b(3, -4);
  EXPECT_EQ(a + b, Vector2(4, -2));
  EXPECT_EQ(a - b, Vector2(-2, 6));
  EXPECT_EQ(-a, Vector2(-1, -2));
  EXPECT_EQ(a * 2, Vector2(2, 4));
  // Division is a multiplication by the reciprocal, so exact equality with b * (1/3) holds.
  EXPECT_EQ(b / 3, b * (1.0f / 3));  // a multiplication by the inverse
  EXPECT_FLOAT_EQ(a.Dot(&b), -5);
  a += b;
  a -= Vector2(1, 1);
  a *= 2;
  // (1,2) + (3,-4) = (4,-2), minus (1,1) gives (3,-3), and times 2 gives (6,-6).
  EXPECT_EQ(a, Vector2(6, -6));
  EXPECT_TRUE(a != b);
  EXPECT_EQ(Vector2(2, 3).asSize(), Size(2, 3));
}

// ---- Colour packing --------------------------------------------------------

TEST(ColorPackTest, ComponentToByteTruncatesAndClamps) {
  // A component becomes v * 255, truncated and clamped to 0-255. So 0.5 gives 127.5 and then 127,
  // 1/255 gives 1, while NaN of either sign and anything negative give 0.
  struct Case {
    float v;
    uint8_t want;
  } cases[] = {
      {0.0f, 0},   {1.0f, 255},  {0.5f, 127},   {254.9f / 255, 254}, {-0.5f, 0}, {1.5f, 255},
      {kNaN, 0},   {-kNaN, 0},   {kInf, 255},   {-kInf, 0},          {1e30f, 255}, {-1e30f, 0},
      {1.0f / 255, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KVSprocade::ColorComponentToByte(c.v), c.want) << c.v;
  }
  // The arguments go alpha, red, green, blue, and each is clamped: 1 gives FF, 0.2 gives 51
  // (0x33), NaN gives 00 and 2 gives FF.
  EXPECT_EQ(KVSprocade::PackColorARGB(1, 0.2f, kNaN, 2), 0xFF3300FFu);
}

TEST(ColorRGBTest, EveryByteComesBackUnchanged) {
  // Every byte value in every channel, alpha included, must survive the trip to float and back.
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (int shift : {0, 8, 16, 24}) {
      uint32_t argb = byte << shift;
      EXPECT_EQ(ColorRGB(argb).GetHWColor(), argb) << std::hex << argb;
    }
  }
  ColorRGB c(0xFF336699u);
  EXPECT_EQ(c.GetHWColor(), 0xFF336699u);
  // Components are stored as byte times 0.003921569, about 1/255.
  EXPECT_FLOAT_EQ(c.r, 0x33 * 0.003921569f);
}

// The packing is a sum: a component above 1 carries into the next one up,
// one below 0 borrows from it (games rely on it; Clamp first when that
// matters).
TEST(ColorRGBTest, OutOfRangeComponentsSpillIntoTheirNeighbours) {
  // Example: red 1.5 gives 382 (0x17E), shifted to 0x017E0000. Adding alpha 0xFF000000 carries
  // past 32 bits and leaves 0x007E0000.
  struct Case {
    const char* what;
    ColorRGB colour;
    uint32_t argb;
  } cases[] = {
      {"in range", ColorRGB(0.2f, 0.4f, 0.6f, 1), 0xFF336699u},
      {"red of 1.5 carries into alpha", ColorRGB(1.5f, 0, 0, 1), 0x007E0000u},
      {"blue of 2 carries into green", ColorRGB(0, 0, 2.0f, 1), 0xFF0001FEu},
      {"a little below 0 borrows", ColorRGB(0, 0, -0.004f, 1), 0xFEFFFFFFu},
      {"red 2, green -1", ColorRGB(2.0f, -1.0f, 0.5f, 0.5f), 0x80FD017Fu},
      {"alpha above 1 wraps", ColorRGB(0, 0, 0, 1.01f), 0x01000000u},
      {"not a number", ColorRGB(kNaN, kNaN, kNaN, kNaN), 0x80000000u},
      {"beyond 32 bits", ColorRGB(0, 0, kInf, 1), 0x7F000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour.GetHWColor(), c.argb) << c.what << ": " << std::hex << c.colour.GetHWColor();
  }
  ColorRGB c(2.0f, -1.0f, 0.5f, kInf);
  // Clamp pins each component, including alpha, to 0-1, so an infinite alpha becomes 1. The packed
  // result is then FF, FF, 00 and 7F, with 0.5 truncating to 127.
  c.Clamp();
  EXPECT_EQ(c, ColorRGB(1, 0, 0.5f, 1));
  EXPECT_EQ(c.GetHWColor(), 0xFFFF007Fu);
  // The same sum after the conversion from HSV: a value of 2 spills.
  EXPECT_EQ(ColorHSV(0, 0, 2.0f, 1).GetHWColor(), 0x00FFFFFEu);
}

TEST(ColorRGBTest, ArithmeticIsPerComponentIncludingAlpha) {
  ColorRGB a(0.5f, 0.25f, 1, 1), b(0.25f, 0.25f, 0.5f, 0.5f);
  // Results are not clamped: blue 1 + 0.5 stays 1.5, and alpha takes part like the other channels.
  EXPECT_EQ(a + b, ColorRGB(0.75f, 0.5f, 1.5f, 1.5f));
  EXPECT_EQ(a - b, ColorRGB(0.25f, 0, 0.5f, 0.5f));
  EXPECT_EQ(a * b, ColorRGB(0.125f, 0.0625f, 0.5f, 0.5f));
  EXPECT_EQ(a * 2, ColorRGB(1, 0.5f, 2, 2));
  EXPECT_EQ(a / 4, a * 0.25f);
  a += b;
  a -= b;
  a *= 2;
  EXPECT_EQ(a, ColorRGB(1, 0.5f, 2, 2));
  EXPECT_NE(a, b);
}

// ---- HSV -------------------------------------------------------------------

TEST(ColorHSVTest, ConvertsThePrimariesAndGreysBothWays) {
  // back: what GetHWColor gives for the converted colour. Truncation loses
  // one step where a product lands just below a whole byte (yellow's red).
  struct Case {
    uint32_t argb;
    float h, s, v;
    uint32_t back;
  } cases[] = {
      {0xFFFF0000u, 0, 1, 1, 0xFFFF0000u},
      {0xFF00FF00u, 1.0f / 3, 1, 1, 0xFF00FF00u},
      {0xFF0000FFu, 2.0f / 3, 1, 1, 0xFF0000FFu},
      {0xFFFFFF00u, 1.0f / 6, 1, 1, 0xFFFEFF00u},
      {0xFF00FFFFu, 0.5f, 1, 1, 0xFF00FFFFu},
      {0xFFFF00FFu, 5.0f / 6, 1, 1, 0xFFFF00FFu},
      {0x80808080u, 0, 0, 128 / 255.f, 0x80808080u},
      {0x00000000u, 0, 0, 0, 0x00000000u},
      {0xFFFFFFFFu, 0, 0, 1, 0xFFFFFFFFu},
      {0xFF800000u, 0, 1, 128 / 255.f, 0xFF800000u},
  };
  for (const Case& c : cases) {
    // Hue is a fraction of the circle, so green is 1/3 and blue 2/3. Greys get saturation 0 and
    // hue 0.
    ColorHSV hsv(c.argb);
    EXPECT_NEAR(hsv.h, c.h, 1e-5f) << std::hex << c.argb;
    EXPECT_NEAR(hsv.s, c.s, 1e-5f) << std::hex << c.argb;
    EXPECT_NEAR(hsv.v, c.v, 1e-5f) << std::hex << c.argb;
    EXPECT_EQ(hsv.GetHWColor(), c.back) << std::hex << c.argb;
  }
}

// The steps 15, 17 and 51 each divide 255, so every loop hits both 0 and 255.
TEST(ColorHSVTest, RoundTripStaysWithinOneStep) {
  // Truncation can lose one step per channel, never more.
  for (uint32_t r = 0; r < 256; r += 15) {
    for (uint32_t g = 0; g < 256; g += 17) {
      for (uint32_t b = 0; b < 256; b += 51) {
        uint32_t argb = 0xFF000000u | (r << 16) | (g << 8) | b;
        uint32_t back = ColorHSV(argb).GetHWColor();
        // Shift 24 also checks that the alpha of 0xFF survives the trip.
        for (int shift : {0, 8, 16, 24}) {
          int want = static_cast<int>((argb >> shift) & 0xFF);
          int got = static_cast<int>((back >> shift) & 0xFF);
          EXPECT_LE(std::abs(want - got), 1) << std::hex << argb << " -> " << back;
        }
      }
    }
  }
}

TEST(ColorHSVTest, HueEdgesAreDefined) {
  const float s = 0.8f, v = 0.9f, a = 1;
  uint32_t zero = ColorHSV(0, s, v, a).GetHWColor();
  // A hue of 1 wraps round to 0.
  EXPECT_EQ(ColorHSV(1.0f, s, v, a).GetHWColor(), zero);
  // Hues that are not numbers, or too large to place on the circle, count as 0.
  for (float h : {kNaN, kInf, -kInf, 3e38f, -3e38f}) {
    EXPECT_EQ(ColorHSV(h, s, v, a).GetHWColor(), zero) << h;
  }
  // Other hues outside 0-1 take the last sector (red towards magenta).
  uint32_t last = ColorHSV(5.0f / 6, s, v, a).GetHWColor();
  EXPECT_EQ(ColorHSV(1.0f + 5.0f / 6, s, v, a).GetHWColor(), last);
  EXPECT_EQ(ColorHSV(1e20f, s, v, a).GetHWColor(), ColorHSV(1e20f + 1, s, v, a).GetHWColor());
  uint32_t negative = ColorHSV(-1.0f / 6, s, v, a).GetHWColor();
  EXPECT_EQ(negative, last);
  // No saturation: grey of the value, whatever the hue.
  EXPECT_EQ(ColorHSV(kNaN, 0, 0.5f, 1).GetHWColor(), 0xFF7F7F7Fu);
}

TEST(ColorHSVTest, ArithmeticAndClamp) {
  // Arithmetic works per component including alpha and does not clamp. Clamp then caps alpha 1.5
  // at 1 and leaves the in-range values as they are.
  ColorHSV a(0.5f, 0.5f, 0.5f, 1), b(0.25f, 0.25f, 0.25f, 0.5f);
  EXPECT_EQ(a + b, ColorHSV(0.75f, 0.75f, 0.75f, 1.5f));
  EXPECT_EQ(a - b, ColorHSV(0.25f, 0.25f, 0.25f, 0.5f));
  EXPECT_EQ(a * b, ColorHSV(0.125f, 0.125f, 0.125f, 0.5f));
  EXPECT_EQ(a / 2, a * 0.5f);
  ColorHSV c = a + b;
  c.Clamp();
  EXPECT_EQ(c, ColorHSV(0.75f, 0.75f, 0.75f, 1));
}

}  // namespace

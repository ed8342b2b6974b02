// Regions: set operations, hit tests, boxes, offsets, and clipping with them.

#include <string>

#include "gdi_test_support.h"
#include "standin/detail/region.h"

namespace {

using gdi_test::Canvas;
using gdi_test::GdiTest;
using gdi_test::SameRect;
using gdi_test::Str;

class RegionTest : public GdiTest {};

// Two overlapping squares: a = (0,0)-(10,10), b = (5,5)-(15,15).
TEST_F(RegionTest, CombineModesHitTestLikeSets) {
  // (2, 2) is only in a, (7, 7) in both, (12, 12) only in b, (12, 2) in neither. OR, XOR and DIFF
  // give more than one rectangle and so COMPLEXREGION; AND and COPY give one. RGN_COPY takes a and
  // ignores b.
  struct Case {
    int mode;
    const char* name;
    bool in_a_only, in_both, in_b_only, outside;
    int complexity;
    RECT box;
  };
  const Case cases[] = {
      {RGN_OR, "or", true, true, true, false, COMPLEXREGION, {0, 0, 15, 15}},
      {RGN_AND, "and", false, true, false, false, SIMPLEREGION, {5, 5, 10, 10}},
      {RGN_DIFF, "diff", true, false, false, false, COMPLEXREGION, {0, 0, 10, 10}},
      {RGN_XOR, "xor", true, false, true, false, COMPLEXREGION, {0, 0, 15, 15}},
      {RGN_COPY, "copy", true, true, false, false, SIMPLEREGION, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    // An empty destination; CombineRgn replaces whatever it holds.
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.complexity);
    EXPECT_EQ(PtInRegion(d, 2, 2) != 0, c.in_a_only);
    EXPECT_EQ(PtInRegion(d, 7, 7) != 0, c.in_both);
    EXPECT_EQ(PtInRegion(d, 12, 12) != 0, c.in_b_only);
    EXPECT_EQ(PtInRegion(d, 12, 2) != 0, c.outside);
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), c.complexity);
    EXPECT_TRUE(SameRect(box, c.box)) << Str(box);
    for (HRGN h : {a, b, d}) EXPECT_TRUE(DeleteObject(h));
  }
}

// Left and top edges belong to the region, right and bottom do not: (5, 7) is the last pixel
// inside.
TEST_F(RegionTest, EdgesAreHalfOpen) {
  HRGN r = CreateRectRgn(2, 3, 6, 8);
  EXPECT_TRUE(PtInRegion(r, 2, 3));
  EXPECT_TRUE(PtInRegion(r, 5, 7));
  EXPECT_FALSE(PtInRegion(r, 6, 7));
  EXPECT_FALSE(PtInRegion(r, 5, 8));
  EXPECT_FALSE(PtInRegion(r, 1, 3));
  DeleteObject(r);
}

// The skinned button's window region: one-pixel-high rectangles for each run
// of non-white mask pixels, joined with RGN_OR into a region that hit-tests
// exactly those pixels.
TEST_F(RegionTest, UnionOfRowRunsHitTestsTheMaskPixels) {
  const char* mask[] = {
      "..####..", ".######.", "########", "########", ".######.", "..####..",
  };
  // Starts empty and grows by one RGN_OR per run.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (int y = 0; y < 6; ++y) {
    int x = 0;
    while (x < 8) {
      if (mask[y][x] != '#') {
        ++x;
        continue;
      }
      int start = x;
      while (x < 8 && mask[y][x] == '#') ++x;
      // The run covers [start, x) of row y.
      HRGN run = CreateRectRgn(start, y, x, y + 1);
      CombineRgn(region, region, run, RGN_OR);
      DeleteObject(run);
    }
  }
  // Scanning one pixel past every side also checks that nothing outside the mask is hit.
  for (int y = -1; y <= 6; ++y) {
    for (int x = -1; x <= 8; ++x) {
      bool inside = y >= 0 && y < 6 && x >= 0 && x < 8 && mask[y][x] == '#';
      EXPECT_EQ(PtInRegion(region, x, y) != 0, inside) << x << "," << y;
    }
  }
  // Equal rows merge: rows 2-3 are one band, so the region holds 5 bands.
  auto r = standin::detail::GetRegion(region);
  // Rows 2 and 3 hold the same run, so six rows give 5 rectangles.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rects.size(), 5u);
  RECT box;
  EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
  EXPECT_TRUE(SameRect(box, RECT{0, 0, 8, 6}));

  // After moving by (100, 50), (100, 52) is row 2, x 0, a mask pixel; (100, 50) is row 0, x 0,
  // which is not.
  EXPECT_EQ(OffsetRgn(region, 100, 50), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(region, 100, 52));
  EXPECT_FALSE(PtInRegion(region, 100, 50));
  DeleteObject(region);
}

TEST_F(RegionTest, TouchingRectanglesJoinAndEmptyResultsAreNullRegions) {
  HRGN a = CreateRectRgn(0, 0, 5, 5);
  HRGN b = CreateRectRgn(5, 0, 10, 5);
  // (0..5) and (5..10) touch, so the union is the single rectangle (0, 0, 10, 5).
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), SIMPLEREGION);
  HRGN c = CreateRectRgn(0, 0, 10, 5);
  EXPECT_TRUE(EqualRgn(a, c));
  EXPECT_EQ(CombineRgn(c, c, a, RGN_DIFF), NULLREGION);
  RECT box{1, 1, 1, 1};
  // An empty region reports NULLREGION and overwrites the box with zeros, so {1, 1, 1, 1} is
  // replaced.
  EXPECT_EQ(GetRgnBox(c, &box), NULLREGION);
  EXPECT_TRUE(SameRect(box, RECT{0, 0, 0, 0}));
  // Inverted corners are put in order.
  HRGN d = CreateRectRgn(10, 5, 0, 0);
  EXPECT_TRUE(EqualRgn(a, d));
  for (HRGN h : {a, b, c, d}) DeleteObject(h);
}

TEST_F(RegionTest, StaleAndWrongHandlesFail) {
  HRGN a = CreateRectRgn(0, 0, 5, 5);
  HRGN b = CreateRectRgn(0, 0, 5, 5);
  // A second DeleteObject on the same handle fails, and every later use of it reports ERROR or
  // false.
  ASSERT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), ERROR);
  // 99 is no combine mode.
  EXPECT_EQ(CombineRgn(a, a, a, 99), ERROR);
  EXPECT_FALSE(PtInRegion(b, 1, 1));
  HBRUSH brush = CreateSolidBrush(0);
  // A brush handle passed as a region is refused.
  EXPECT_EQ(OffsetRgn(reinterpret_cast<HRGN>(brush), 1, 1), ERROR);
  DeleteObject(brush);
  DeleteObject(a);
}

TEST_F(RegionTest, ClipRegionsLimitDrawing) {
  Canvas c(20, 20);
  HRGN clip = CreateRectRgn(0, 0, 5, 5);
  HRGN other = CreateRectRgn(10, 10, 15, 15);
  CombineRgn(clip, clip, other, RGN_OR);
  // Selecting a region selects a copy and returns its complexity.
  EXPECT_EQ(reinterpret_cast<intptr_t>(SelectObject(c.dc(), clip)), COMPLEXREGION);
  // The DC keeps its own copy, so deleting clip leaves clipping in place.
  DeleteObject(clip);
  DeleteObject(other);
  c.Fill(RGB(255, 0, 0));
  // Two 5 x 5 squares give 50 pixels; (7, 7) between them stays black.
  EXPECT_EQ(c.Count(0xFF0000, RECT{0, 0, 20, 20}), 50);
  EXPECT_EQ(c.At(12, 12), 0xFF0000u);
  EXPECT_EQ(c.At(7, 7), 0u);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  EXPECT_TRUE(SameRect(box, RECT{0, 0, 15, 15}));

  // Narrowing and widening.
  EXPECT_EQ(IntersectClipRect(c.dc(), 2, 2, 20, 20), COMPLEXREGION);
  // Intersecting with (2, 2, 20, 20) left a 3 x 3 square at 2 to 4 plus the second square;
  // excluding that square leaves one 3 x 3 rectangle, 9 pixels.
  EXPECT_EQ(ExcludeClipRect(c.dc(), 10, 10, 15, 15), SIMPLEREGION);
  c.Fill(RGB(0, 0, 255));
  EXPECT_EQ(c.Count(0x0000FF, RECT{0, 0, 20, 20}), 9);
  // (1, 1) fell out of the clip and keeps its red.
  EXPECT_EQ(c.At(1, 1), 0xFF0000u);

  // The clip is in device units: the viewport origin moves drawing, not it.
  EXPECT_EQ(SelectClipRgn(c.dc(), nullptr), SIMPLEREGION);
  HRGN band = CreateRectRgn(0, 0, 20, 2);
  SelectClipRgn(c.dc(), band);
  DeleteObject(band);
  // With the origin at (0, 1), the fill's logical (0, 0, 20, 20) lands on device rows 1 to 20; the
  // band clips to rows 0 and 1, so only row 1's 20 pixels turn green.
  SetViewportOrgEx(c.dc(), 0, 1, nullptr);
  c.FillRectColor(RECT{0, 0, 20, 20}, RGB(0, 255, 0));
  EXPECT_EQ(c.Count(0x00FF00, RECT{0, 0, 20, 20}), 20);
  EXPECT_EQ(c.At(5, 1), 0x00FF00u);
  EXPECT_NE(c.At(5, 0), 0x00FF00u);
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // 1 means a clip region exists and was copied into got, in device units and unmoved by the
  // origin; 0 means none.
  EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
  RECT gb;
  GetRgnBox(got, &gb);
  EXPECT_TRUE(SameRect(gb, RECT{0, 0, 20, 2}));
  SelectClipRgn(c.dc(), nullptr);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 0);
  DeleteObject(got);
}

// A clip taken before the DC holds its bitmap is the rectangle or region
// itself, not cut to the 1 x 1 bitmap a new memory DC starts with.
TEST_F(RegionTest, ClipsSetBeforeTheBitmapKeepTheirSize) {
  // A new memory DC starts with a 1 x 1 bitmap; the clip is set before the 20 x 20 bitmap is
  // selected.
  struct Case {
    const char* name;
    bool by_region;
  };
  for (Case t : {Case{"IntersectClipRect", false}, Case{"ExtSelectClipRgn RGN_AND", true}}) {
    SCOPED_TRACE(t.name);
    HDC dc = CreateCompatibleDC(nullptr);
    if (t.by_region) {
      HRGN r = CreateRectRgn(2, 2, 10, 10);
      EXPECT_NE(ExtSelectClipRgn(dc, r, RGN_AND), ERROR);
      DeleteObject(r);
    } else {
      IntersectClipRect(dc, 2, 2, 10, 10);
    }
    HBITMAP bm = CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, red);
    DeleteObject(red);
    EXPECT_EQ(GetPixel(dc, 9, 9), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_TRUE(SameRect(box, RECT{2, 2, 10, 10}));
    SelectObject(dc, old);
    standin::gdi::Image img = standin::gdi::ReadBitmap(bm);
    int red_pixels = 0;
    for (uint32_t p : img.pixels) red_pixels += p == 0xFFFF0000u;
    // The clip (2, 2, 10, 10) lets 8 x 8 = 64 pixels turn red; ReadBitmap shows red as 0xFFFF0000.
    EXPECT_EQ(red_pixels, 64);
    DeleteObject(bm);
    DeleteDC(dc);
  }
}

}  // namespace

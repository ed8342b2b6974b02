// DistortionMesh: the grid laid over a texture rectangle, displacements by
// each reference, node colours and depths, grids too small to draw or too
// large to hold, copies between grids of different sizes, and the pixels of
// displaced and coloured meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "sprocade/distortion_mesh.h"
#include "standin/d3d8.h"
#include "support/d3d_test.h"

namespace {

using coretest::CachedCoreTest;
using KVSprocade::DistortionMesh;
using KVSprocade::Rect;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

struct Offset {
  float x, y;
};

Offset Displacement(const DistortionMesh& m, int col, int row, int ref) {
  Offset o{-999, -999};
  m.GetDisplacement(col, row, &o.x, &o.y, ref);
  return o;
}

class MeshTest : public CachedCoreTest {
 protected:
  // An opaque white picture of w x h under the root.
  void PutWhite(const std::string& name, int w, int h) {
    d3dtest::Picture p;
    p.width = w;
    p.height = h;
    p.argb.assign(static_cast<size_t>(w) * h, 0xFFFFFFFF);
    dir_.Write(name, d3dtest::EncodePng(p, true));
  }

  // The primitives drawn for one frame of the mesh at (x, y).
  standin::d3d8::Image Draw(DistortionMesh& m, float x, float y, unsigned* primitives = nullptr) {
    standin::d3d8::ClearJournal();
    standin::d3d8::Image frame = Frame([&] { m.Render(x, y); });
    if (primitives) {
      *primitives = 0;
      for (const auto& call : standin::d3d8::Journal()) *primitives += call.primitives;
    }
    return frame;
  }
};

// ---- Grid and texture ----------------------------------------------------------------------

TEST_F(MeshTest, ATwoByTwoMeshDrawsOneQuadOverTheTextureRectangle) {
  d3dtest::Picture pic = d3dtest::Pattern(16, 16, false);
  dir_.Write("pic.png", d3dtest::EncodePng(pic, true));
  DistortionMesh m(2, 2);
  EXPECT_EQ(m.GetBlendMode(), BlendAlphaBlend | BlendZWrite);
  ASSERT_TRUE(m.LoadImage("pic.png"));
  ASSERT_NE(m.GetTexture(), 0u);
  float x, y, w, h;
  m.GetTextureRect(&x, &y, &w, &h);
  EXPECT_EQ(w, 16.0f);
  EXPECT_EQ(h, 16.0f);
  unsigned primitives = 0;
  standin::d3d8::Image frame = Draw(m, 30, 40, &primitives);
  EXPECT_EQ(primitives, 2u);  // one quad
  for (int py = 0; py < 16; ++py)
    for (int px = 0; px < 16; ++px) ASSERT_EQ(frame.At(30 + px, 40 + py), pic.At(px, py)) << px << "," << py;
  EXPECT_EQ(frame.At(46, 40), kBlack);
  EXPECT_EQ(frame.At(30, 56), kBlack);

  // A part of the texture: the mesh shows only that part, at its size.
  Rect part(4, 8, 12, 12);
  ASSERT_TRUE(m.LoadImage("pic.png", &part));
  frame = Draw(m, 0, 0);
  EXPECT_EQ(frame.At(0, 0), pic.At(4, 8));
  EXPECT_EQ(frame.At(7, 3), pic.At(11, 11));
  EXPECT_EQ(frame.At(8, 0), kBlack);
  EXPECT_EQ(frame.At(0, 4), kBlack);
}

TEST_F(MeshTest, TheGridLiesOverTheSourceRectangleAtRest) {
  DistortionMesh m(5, 3);
  m.SetTextureRect(0, 0, 100, 50);
  Offset corner = Displacement(m, 4, 2, DistortionMesh::DispTopLeft);
  EXPECT_EQ(corner.x, 100.0f);
  EXPECT_EQ(corner.y, 50.0f);
  Offset inner = Displacement(m, 1, 1, DistortionMesh::DispTopLeft);
  EXPECT_EQ(inner.x, 25.0f);
  EXPECT_EQ(inner.y, 25.0f);
  EXPECT_EQ(m.GetCols(), 5);
  EXPECT_EQ(m.GetRows(), 3);
  float x, y, w, h;
  m.GetTextureRect(&x, &y, &w, &h);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(w, 100.0f);
  EXPECT_EQ(h, 50.0f);
}

TEST_F(MeshTest, DisplacementsRoundTripForEachReference) {
  DistortionMesh m(5, 3);
  m.SetTextureRect(0, 0, 100, 50);  // cells 25 x 25, centre (50, 25)
  struct Case {
    const char* what;
    int ref;
    Offset set;
    Offset raw;  // the offset from the top-left that results
  } cases[] = {
      {"node-relative", DistortionMesh::DispNode, {3, -4}, {28, 21}},
      {"node-relative zero puts it back at rest", DistortionMesh::DispNode, {0, 0}, {25, 25}},
      {"top-left-relative", DistortionMesh::DispTopLeft, {3, -4}, {3, -4}},
      {"centre-relative", DistortionMesh::DispCenter, {3, -4}, {53, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.SetDisplacement(1, 1, c.set.x, c.set.y, c.ref);
    Offset raw = Displacement(m, 1, 1, DistortionMesh::DispTopLeft);
    EXPECT_EQ(raw.x, c.raw.x);
    EXPECT_EQ(raw.y, c.raw.y);
    Offset back = Displacement(m, 1, 1, c.ref);
    EXPECT_EQ(back.x, c.set.x);
    EXPECT_EQ(back.y, c.set.y);
  }
  // Another reference sets from the top-left and reads nothing.
  m.SetDisplacement(1, 1, 7, 8, 9);
  Offset raw = Displacement(m, 1, 1, DistortionMesh::DispTopLeft);
  EXPECT_EQ(raw.x, 7.0f);
  EXPECT_EQ(raw.y, 8.0f);
  Offset untouched = Displacement(m, 1, 1, 9);
  EXPECT_EQ(untouched.x, -999.0f);
}

TEST_F(MeshTest, NodesOutsideTheGridAreIgnored) {
  DistortionMesh m(3, 2);
  m.SetTextureRect(0, 0, 10, 10);
  struct Node {
    int col, row;
  } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 1}};
  for (Node n : outside) {
    m.SetZ(n.col, n.row, 0.9f);
    m.SetColor(n.col, n.row, kRed);
    m.SetDisplacement(n.col, n.row, 5, 5, DistortionMesh::DispTopLeft);
    EXPECT_EQ(m.GetZ(n.col, n.row), 0.0f);
    EXPECT_EQ(m.GetColor(n.col, n.row), 0u);
    EXPECT_EQ(Displacement(m, n.col, n.row, DistortionMesh::DispTopLeft).x, -999.0f);
  }
  // Nothing inside changed.
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(m.GetZ(col, row), 0.5f);
      EXPECT_EQ(m.GetColor(col, row), 0xFFFFFFFFu);
      EXPECT_EQ(Displacement(m, col, row, DistortionMesh::DispNode).x, 0.0f);
    }
}

TEST_F(MeshTest, ClearPutsEveryNodeAtRestWithOneColourAndDepth) {
  PutWhite("white.png", 16, 8);
  DistortionMesh m(3, 2);
  ASSERT_TRUE(m.LoadImage("white.png"));
  m.SetDisplacement(1, 0, 30, 30, DistortionMesh::DispNode);
  m.SetColor(2, 1, kRed);
  m.SetZ(0, 0, 0.1f);
  m.Clear(kGreen, 0.25f);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      Offset o = Displacement(m, col, row, DistortionMesh::DispNode);
      EXPECT_EQ(o.x, 0.0f);
      EXPECT_EQ(o.y, 0.0f);
      EXPECT_EQ(m.GetColor(col, row), kGreen);
      EXPECT_EQ(m.GetZ(col, row), 0.25f);
    }
  // The texture coordinates stayed: the whole texture, green, at its size.
  standin::d3d8::Image frame = Draw(m, 10, 10);
  EXPECT_EQ(frame.At(10, 10), kGreen);
  EXPECT_EQ(frame.At(25, 17), kGreen);
  EXPECT_EQ(frame.At(26, 10), kBlack);
  EXPECT_EQ(frame.At(10, 18), kBlack);
}

// ---- Pixels --------------------------------------------------------------------------------

TEST_F(MeshTest, DisplacedAndColouredNodesLandOnExactPixels) {
  PutWhite("white.png", 16, 8);
  DistortionMesh m(3, 2);  // two cells of 8 x 8
  ASSERT_TRUE(m.LoadImage("white.png"));
  // A cell whose four nodes share a colour is drawn in it; a cell between
  // two colours blends from one side to the other.
  PutWhite("band.png", 24, 8);
  DistortionMesh bands(4, 2);  // three cells of 8 x 8
  ASSERT_TRUE(bands.LoadImage("band.png", Rect(0, 0, 24, 8)));
  for (int row = 0; row < 2; ++row) {
    bands.SetColor(0, row, kRed);
    bands.SetColor(1, row, kRed);
    bands.SetColor(2, row, kBlue);
    bands.SetColor(3, row, kBlue);
  }
  unsigned primitives = 0;
  standin::d3d8::Image frame = Draw(bands, 10, 20, &primitives);
  EXPECT_EQ(primitives, 6u);  // three quads
  for (int y = 20; y < 28; ++y) {
    for (int x = 10; x < 18; ++x) ASSERT_EQ(frame.At(x, y), kRed) << x << "," << y;
    for (int x = 26; x < 34; ++x) ASSERT_EQ(frame.At(x, y), kBlue) << x << "," << y;
  }
  uint32_t near_red = frame.At(18, 24), near_blue = frame.At(25, 24);
  EXPECT_GT(d3dtest::Channel(near_red, 16), d3dtest::Channel(near_red, 0));
  EXPECT_GT(d3dtest::Channel(near_blue, 0), d3dtest::Channel(near_blue, 16));
  EXPECT_EQ(frame.At(34, 20), kBlack);

  // Moving the right column 4 pixels right widens the second cell.
  m.Clear(kGreen, 0.5f);
  m.SetDisplacement(2, 0, 4, 0, DistortionMesh::DispNode);
  m.SetDisplacement(2, 1, 4, 0, DistortionMesh::DispNode);
  frame = Draw(m, 10, 20);
  EXPECT_EQ(frame.At(29, 20), kGreen);
  EXPECT_EQ(frame.At(29, 27), kGreen);
  EXPECT_EQ(frame.At(30, 20), kBlack);
  // Lifting the bottom-left node 4 pixels leaves the corner below it empty.
  m.SetDisplacement(0, 1, 0, -4, DistortionMesh::DispNode);
  frame = Draw(m, 10, 20);
  EXPECT_EQ(frame.At(10, 20), kGreen);
  EXPECT_EQ(frame.At(10, 23), kGreen);
  EXPECT_EQ(frame.At(10, 26), kBlack);
  EXPECT_EQ(frame.At(17, 27), kGreen);
}

// ---- Grids that draw nothing -------------------------------------------------------------

TEST_F(MeshTest, GridsWithoutCellsDrawNothingAndDivideByNothing) {
  PutWhite("white.png", 16, 8);
  struct Case {
    const char* what;
    int cols, rows;
    int has_cols, has_rows;
  } cases[] = {
      {"no columns", 0, 3, 0, 0},
      {"no rows", 3, 0, 0, 0},
      {"negative", -2, 4, 0, 0},
      {"more nodes than an allocation holds", 100000, 100000, 0, 0},
      {"the largest ints", INT32_MAX, INT32_MAX, 0, 0},
      {"one column", 1, 3, 1, 3},
      {"one row", 4, 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DistortionMesh m(c.cols, c.rows);
    EXPECT_EQ(m.GetCols(), c.has_cols);
    EXPECT_EQ(m.GetRows(), c.has_rows);
    ASSERT_TRUE(m.LoadImage("white.png"));
    m.SetTextureRect(0, 0, 100, 50);
    m.Clear(kRed, 0.5f);
    m.SetDisplacement(0, 0, 1, 1, DistortionMesh::DispCenter);
    // Cells of a single row or column have size 0: every node stays finite.
    for (int row = 0; row < c.has_rows; ++row)
      for (int col = 0; col < c.has_cols; ++col) {
        Offset o = Displacement(m, col, row, DistortionMesh::DispTopLeft);
        EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y));
      }
    unsigned primitives = 1;
    standin::d3d8::Image frame = Draw(m, 0, 0, &primitives);
    EXPECT_EQ(primitives, 0u);
    EXPECT_EQ(frame.At(1, 1), kBlack);
  }
}

TEST_F(MeshTest, LoadingWithoutANameOrATexture) {
  DistortionMesh m(2, 2);
  EXPECT_FALSE(m.LoadImage(nullptr));
  EXPECT_TRUE(m.LoadImage("missing.png"));
  EXPECT_EQ(m.GetTexture(), 0u);
  float x, y, w, h;
  m.GetTextureRect(&x, &y, &w, &h);
  EXPECT_EQ(w, 1.0f);
  EXPECT_EQ(h, 1.0f);
  EXPECT_EQ(Displacement(m, 1, 1, DistortionMesh::DispTopLeft).x, 1.0f);
  // A texture set by handle keeps the grid; a rectangle then divides by the
  // texture's size.
  uint32_t tex = core_->Texture_Create(64, 32);
  m.SetTexture(tex);
  EXPECT_EQ(m.GetTexture(), tex);
  EXPECT_EQ(Displacement(m, 1, 1, DistortionMesh::DispTopLeft).x, 1.0f);
  m.SetTextureRect(0, 0, 32, 16);
  EXPECT_EQ(Displacement(m, 1, 1, DistortionMesh::DispTopLeft).x, 32.0f);
  core_->Texture_Free(tex);
}

// ---- Copies and the core reference -------------------------------------------------------

TEST_F(MeshTest, CopiesTakeTheOtherGridWhateverItsSize) {
  int refs = EngineCoreRefCount();
  DistortionMesh big(5, 3);
  big.SetTextureRect(0, 0, 100, 50);
  big.SetColor(4, 2, kRed);
  big.SetDisplacement(3, 1, 1, 2, DistortionMesh::DispNode);
  big.SetBlendMode(BlendColorAdd);
  EXPECT_EQ(EngineCoreRefCount(), refs + 1);

  struct Case {
    const char* what;
    int cols, rows;
  } cases[] = {{"smaller", 2, 2}, {"same count, other shape", 3, 5}, {"empty", 0, 0}, {"larger", 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DistortionMesh target(c.cols, c.rows);
    target = big;
    EXPECT_EQ(target.GetCols(), 5);
    EXPECT_EQ(target.GetRows(), 3);
    EXPECT_EQ(target.GetColor(4, 2), kRed);
    EXPECT_EQ(Displacement(target, 3, 1, DistortionMesh::DispNode).y, 2.0f);
    EXPECT_EQ(Displacement(target, 4, 2, DistortionMesh::DispTopLeft).x, 100.0f);
    EXPECT_EQ(target.GetBlendMode(), BlendColorAdd);
    // Its own nodes: changing the copy leaves the original.
    target.SetColor(4, 2, kBlue);
    EXPECT_EQ(big.GetColor(4, 2), kRed);
  }

  DistortionMesh copy(big);
  EXPECT_EQ(EngineCoreRefCount(), refs + 2);
  EXPECT_EQ(copy.GetColor(4, 2), kRed);
  copy = copy;
  EXPECT_EQ(copy.GetColor(4, 2), kRed);
  // An empty grid copied over a full one empties it.
  DistortionMesh empty(0, 0);
  copy = empty;
  EXPECT_EQ(copy.GetCols(), 0);
  EXPECT_EQ(copy.GetColor(0, 0), 0u);
}

TEST_F(MeshTest, AMeshHoldsACoreReferenceForItsLife) {
  int refs = EngineCoreRefCount();
  {
    DistortionMesh m(2, 2);
    EXPECT_EQ(EngineCoreRefCount(), refs + 1);
  }
  EXPECT_EQ(EngineCoreRefCount(), refs);
}

}  // namespace

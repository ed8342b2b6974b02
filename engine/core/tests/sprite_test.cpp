// Sprite: loading through the resource cache, texture coordinates over
// padded textures, flips, the vertices of every drawing form, grid cells,
// alpha hit tests, bounding boxes, colours and copies. Vertices are read
// from the sprite's own Quad; a few frames check the pixels end to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "sprocade/resource_cache.h"
#include "sprocade/sprite.h"
#include "standin/d3d8.h"
#include "support/d3d_test.h"
#include "testing/temp_dir.h"

namespace {

using coretest::CoreTest;
using hall::testing::TempDir;
using KVSprocade::Rect;
using KVSprocade::Sprite;
using KVSprocade::Vector2;

// A sprite whose Quad, source rectangle and protected drawing operations a
// test can reach.
class Probe : public Sprite {
 public:
  using Sprite::Draw;
  using Sprite::DrawEx;
  const Quad& quad() const { return *quad_; }
  Rect source() const {
    return Rect(source_pos_.x, source_pos_.y, source_pos_.x + source_size_.width,
                source_pos_.y + source_size_.height);
  }
};

struct Point {
  float x, y;
};

// The positions of the four vertices.
std::vector<Point> Positions(const Quad& q) {
  std::vector<Point> p;
  for (const Vertex& v : q.v) p.push_back({v.x, v.y});
  return p;
}

// The texture coordinates of the four vertices.
std::vector<Point> Coords(const Quad& q) {
  std::vector<Point> p;
  for (const Vertex& v : q.v) p.push_back({v.tu, v.tv});
  return p;
}

::testing::AssertionResult Near(const std::vector<Point>& got, const std::vector<Point>& want) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::fabs(got[i].x - want[i].x) > 1e-4f || std::fabs(got[i].y - want[i].y) > 1e-4f)
      return ::testing::AssertionFailure() << "vertex " << i << " is (" << got[i].x << ", " << got[i].y
                                           << "), want (" << want[i].x << ", " << want[i].y << ")";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameRect(const Rect& got, const Rect& want) {
  if (std::fabs(got.x1 - want.x1) > 1e-4f || std::fabs(got.y1 - want.y1) > 1e-4f ||
      std::fabs(got.x2 - want.x2) > 1e-4f || std::fabs(got.y2 - want.y2) > 1e-4f)
    return ::testing::AssertionFailure() << "(" << got.x1 << ", " << got.y1 << ", " << got.x2 << ", " << got.y2
                                         << "), want (" << want.x1 << ", " << want.y1 << ", " << want.x2 << ", "
                                         << want.y2 << ")";
  return ::testing::AssertionSuccess();
}

// The corners of the box left, top, right, bottom, in vertex order.
std::vector<Point> Box(float l, float t, float r, float b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

class SpriteTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(Initiate());
    core_->System_SetState(State_TextureFilter, false);
    standin::d3d8::SetPow2TexturesOnly(true);
    SetResourceRoot(dir_.WinPath());
    cache_ = new ResourceCache;
  }
  void TearDown() override {
    delete cache_;
    SetResourceRoot("");
    CoreTest::TearDown();
  }

  // A picture saved under the root; returns its name.
  std::string PutImage(const std::string& name, const d3dtest::Picture& pic) {
    dir_.Write(name, d3dtest::EncodePng(pic, true));
    return name;
  }

  // A picture whose texels have alpha 255, except the listed ones (alpha 0).
  static d3dtest::Picture WithHoles(int w, int h, const std::vector<Point>& holes) {
    d3dtest::Picture p = d3dtest::Pattern(w, h, false);
    for (Point hole : holes) {
      uint32_t& c = p.argb[static_cast<size_t>(hole.y) * w + static_cast<size_t>(hole.x)];
      c &= 0x00FFFFFF;
    }
    return p;
  }

  // One frame with the given drawing, as presented.
  standin::d3d8::Image Frame(const std::function<void()>& draw) {
    EXPECT_TRUE(core_->Gfx_BeginScene());
    core_->Gfx_Clear(0xFF000000);
    draw();
    core_->Gfx_EndScene();
    return standin::d3d8::LastPresented().image;
  }

  TempDir dir_;
  ResourceCache* cache_ = nullptr;
};

// ---- Empty sprites and loading -----------------------------------------------------------

TEST_F(SpriteTest, AnEmptySpriteHasNothingAndDrawsNothing) {
  Probe s;
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(s.GetBlendMode(), BlendAlphaBlend);
  EXPECT_EQ(s.GetWidth(), 0.0f);
  EXPECT_EQ(s.GetHeight(), 0.0f);
  EXPECT_TRUE(s.CheckAlpha(0, 0));
  Quad empty{};
  empty.blend = BlendAlphaBlend;
  auto unchanged = [&] { return std::memcmp(&s.quad(), &empty, sizeof(Quad)) == 0; };
  s.Draw(10, 10);
  s.DrawEx(10, 10, 1, 2, 3);
  s.DrawStretch(1, 2, 3, 4);
  s.Draw4V(1, 2, 3, 4, 5, 6, 7, 8);
  s.DrawSprite(Rect(0, 0, 10, 10), 0, 1, 0, 1, true);
  s.DrawSprite(5, 5, 0, 1, 0, 1);
  s.DrawSprite(5, 5);
  s.SetTextureRect(1, 2, 3, 4);
  s.SetFlip(true, true);
  EXPECT_TRUE(unchanged());
  bool fx = true, fy = true;
  s.GetFlip(&fx, &fy);
  EXPECT_FALSE(fx);
  EXPECT_FALSE(fy);

  EXPECT_FALSE(s.LoadImage(""));
  EXPECT_TRUE(unchanged());
  // A name that loads nothing still sets the sprite up, without a texture.
  EXPECT_TRUE(s.LoadImage("missing.png"));
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(s.GetWidth(), 1.0f);
  EXPECT_EQ(s.GetHeight(), 1.0f);
  EXPECT_EQ(s.GetColor(2), 0xFFFFFFFFu);
  EXPECT_EQ(s.GetZ(3), 0.5f);
  s.Draw(10, 10);
  EXPECT_EQ(s.quad().v[0].x, 0.0f);
}

TEST_F(SpriteTest, LoadingMapsTheImageInsideItsPaddedTexture) {
  PutImage("pad.png", d3dtest::Pattern(100, 60, false));
  struct Case {
    const char* what;
    const Rect* rect;
    Rect load;
  };
  Rect part(10, 5, 30, 25);
  Case cases[] = {
      {"whole image", nullptr, Rect(0, 0, 100, 60)},
      {"a rectangle", &part, Rect(10, 5, 30, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe s;
    s.SetBlendMode(BlendColorAdd);
    ASSERT_TRUE(s.LoadImage("pad.png", c.rect, 12345));
    ASSERT_FALSE(s.IsNull());
    // The texture's size is the padded one; coordinates divide by it.
    EXPECT_EQ(s.GetWidth(), 128.0f);
    EXPECT_EQ(s.GetHeight(), 64.0f);
    EXPECT_TRUE(SameRect(s.GetTextureRect(), c.load));
    EXPECT_EQ(s.GetTexturePosX(), c.load.x1);
    EXPECT_EQ(s.GetTexturePosY(), c.load.y1);
    EXPECT_EQ(s.GetTextureWidth(), c.load.GetWidth());
    EXPECT_EQ(s.GetTextureHeight(), c.load.GetHeight());
    EXPECT_TRUE(SameRect(s.source(), c.load));
    EXPECT_TRUE(Near(Coords(s.quad()), Box(c.load.x1 / 128, c.load.y1 / 64, c.load.x2 / 128, c.load.y2 / 64)));
    EXPECT_EQ(s.GetBlendMode(), BlendAlphaBlend);
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(s.GetColor(v), 0xFFFFFFFFu);
      EXPECT_EQ(s.GetZ(v), 0.5f);
    }
  }
  // The same name is one cached texture.
  Probe a, b;
  a.LoadImage("pad.png");
  b.LoadImage("pad.png");
  EXPECT_EQ(a.quad().tex, b.quad().tex);
  EXPECT_EQ(a.quad().tex, cache_->findTexture("pad.png"));
}

TEST_F(SpriteTest, OnlyTheImageIsDrawnNotThePadding) {
  d3dtest::Picture pic = d3dtest::Pattern(100, 60, false);
  PutImage("pad.png", pic);
  Probe s;
  ASSERT_TRUE(s.LoadImage("pad.png"));
  standin::d3d8::Image frame = Frame([&] { s.DrawSprite(20, 30); });
  for (Point p : {Point{0, 0}, Point{99, 0}, Point{0, 59}, Point{99, 59}, Point{50, 30}})
    EXPECT_EQ(frame.At(20 + static_cast<int>(p.x), 30 + static_cast<int>(p.y)),
              pic.At(static_cast<int>(p.x), static_cast<int>(p.y)))
        << p.x << "," << p.y;
  EXPECT_EQ(frame.At(120, 30), 0xFF000000u);
  EXPECT_EQ(frame.At(20, 90), 0xFF000000u);
}

// ---- Flips ---------------------------------------------------------------------------------

TEST_F(SpriteTest, FlipsMirrorTheCoordinatesAndSurviveANewRectangle) {
  PutImage("img.png", d3dtest::Pattern(64, 32, false));
  Probe s;
  ASSERT_TRUE(s.LoadImage("img.png"));
  const float l = 0, t = 0, r = 1, b = 1;
  struct Case {
    bool x, y;
    std::vector<Point> coords;
  } cases[] = {
      {false, false, {{l, t}, {r, t}, {r, b}, {l, b}}},
      {true, false, {{r, t}, {l, t}, {l, b}, {r, b}}},
      {false, true, {{l, b}, {r, b}, {r, t}, {l, t}}},
      {true, true, {{r, b}, {l, b}, {l, t}, {r, t}}},
      {false, false, {{l, t}, {r, t}, {r, b}, {l, b}}},
  };
  for (const Case& c : cases) {
    s.SetFlip(c.x, c.y);
    EXPECT_TRUE(Near(Coords(s.quad()), c.coords)) << c.x << c.y;
    bool fx, fy;
    s.GetFlip(&fx, &fy);
    EXPECT_EQ(fx, c.x);
    EXPECT_EQ(fy, c.y);
  }
  // A new source rectangle keeps the mirroring.
  s.SetFlip(true, false);
  s.SetTextureRect(Rect(16, 8, 48, 24));
  const float l2 = 0.25f, t2 = 0.25f, r2 = 0.75f, b2 = 0.75f;
  EXPECT_TRUE(Near(Coords(s.quad()), {{r2, t2}, {l2, t2}, {l2, b2}, {r2, b2}}));
  // The hot spot is not mirrored.
  s.SetHotSpot(4, 2);
  s.Draw(100, 100);
  EXPECT_TRUE(Near(Positions(s.quad()), Box(96, 98, 128, 114)));

  // On screen: the left column shows the image's right column.
  d3dtest::Picture pic = d3dtest::Pattern(8, 4, false);
  PutImage("small.png", pic);
  Probe m;
  ASSERT_TRUE(m.LoadImage("small.png"));
  m.SetFlip(true, false);
  standin::d3d8::Image frame = Frame([&] { m.DrawSprite(10, 10); });
  for (int x = 0; x < 8; ++x) EXPECT_EQ(frame.At(10 + x, 11), pic.At(7 - x, 1)) << x;
}

// ---- Drawing forms ---------------------------------------------------------------------------

TEST_F(SpriteTest, DrawingFormsPlaceTheVertices) {
  PutImage("img.png", d3dtest::Pattern(64, 32, false));
  Probe s;
  ASSERT_TRUE(s.LoadImage("img.png", Rect(0, 0, 40, 20)));
  s.SetHotSpot(10, 5);
  const float pi = 3.14159265f;
  struct Case {
    const char* what;
    std::function<void()> draw;
    std::vector<Point> at;
  } cases[] = {
      {"Draw at the hot spot", [&] { s.Draw(100, 50); }, Box(90, 45, 130, 65)},
      {"DrawSprite(x, y)", [&] { s.DrawSprite(100, 50); }, Box(90, 45, 130, 65)},
      {"DrawEx unrotated, unscaled", [&] { s.DrawEx(100, 50, 0, 1, 1); }, Box(90, 45, 130, 65)},
      {"DrawEx scaled, vscale 0 takes hscale", [&] { s.DrawEx(100, 50, 0, 2, 0); }, Box(80, 40, 160, 80)},
      {"DrawEx scaled unevenly", [&] { s.DrawEx(100, 50, 0, 2, 0.5f); }, Box(80, 47.5f, 160, 57.5f)},
      {"DrawEx a quarter turn about the hot spot",
       [&] { s.DrawEx(100, 50, pi / 2, 1, 1); },
       {{105, 40}, {105, 80}, {85, 80}, {85, 40}}},
      {"DrawEx a half turn", [&] { s.DrawEx(0, 0, pi, 1, 1); }, {{10, 5}, {-30, 5}, {-30, -15}, {10, -15}}},
      {"DrawStretch ignores the hot spot", [&] { s.DrawStretch(1, 2, 3, 4); }, Box(1, 2, 3, 4)},
      {"Draw4V", [&] { s.Draw4V(1, 2, 3, 4, 5, 6, 7, 8); }, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
      {"DrawSprite(dest, source)", [&] { s.DrawSprite(Rect(5, 6, 50, 60), Rect(0, 0, 8, 8)); }, Box(5, 6, 50, 60)},
      {"DrawSprite with a source, rotated and scaled",
       [&] {
         Rect src(0, 0, 20, 10);
         s.DrawSprite(100, 50, &src, 0, 3, 0);
       },
       Box(70, 35, 130, 65)},
  };
  for (const Case& c : cases) {
    c.draw();
    EXPECT_TRUE(Near(Positions(s.quad()), c.at)) << c.what;
  }
  // Without a source nothing is drawn and the vertices stay.
  s.DrawStretch(0, 0, 1, 1);
  s.DrawSprite(100, 50, nullptr, 0, 1, 1);
  EXPECT_TRUE(Near(Positions(s.quad()), Box(0, 0, 1, 1)));
  // Each drawing adds one quad to the batch.
  standin::d3d8::ClearJournal();
  Frame([&] {
    s.Draw(10, 10);
    s.DrawStretch(0, 0, 5, 5);
  });
  ASSERT_EQ(standin::d3d8::Journal().size(), 1u);
  EXPECT_EQ(standin::d3d8::Journal()[0].primitives, 4u);  // two quads, two triangles each
}

TEST_F(SpriteTest, GridFormsCutTheLoadRectangleIntoCells) {
  PutImage("grid.png", d3dtest::Pattern(128, 64, false));
  // A load rectangle with fractions, 100 x 60: three columns of 33.33
  // (truncated: 33) and two rows of 30.
  Rect load(0.5f, 0.25f, 100.5f, 60.25f);
  const float third = 100.0f / 3;
  struct Case {
    const char* what;
    std::function<void(Probe&)> draw;
    Rect source;
    std::vector<Point> at;
  } cases[] = {
      {"rotated form: cell and corner truncated",
       [](Probe& s) { s.DrawSprite(200, 100, 0, 1, 0, 2, 3, 1, 2); },
       Rect(66, 30, 99, 60), Box(200, 100, 233, 130)},
      {"plain form: cell truncated, corner not",
       [](Probe& s) { s.DrawSprite(200, 100, 2, 3, 1, 2); },
       Rect(66.5f, 30.25f, 99.5f, 60.25f), Box(200, 100, 233, 130)},
      {"stretched whole cell",
       [](Probe& s) { s.DrawSprite(Rect(10, 20, 50, 80), 2, 3, 1, 2, true); },
       Rect(2 * third + 0.5f, 30.25f, 3 * third + 0.5f, 60.25f), Box(10, 20, 50, 80)},
      {"stretched at one texel per pixel",
       [](Probe& s) { s.DrawSprite(Rect(10, 20, 50, 80), 2, 3, 1, 2, false); },
       Rect(2 * third + 0.5f, 30.25f, 2 * third + 40.5f, 90.25f), Box(10, 20, 50, 80)},
      {"centred across a width",
       [](Probe& s) { s.DrawSpriteCenterV(200, 40, 1, 3, 0, 2); },
       Rect(33.5f, 0.25f, 66.5f, 30.25f), Box((200 - third) * 0.5f, 40, (200 - third) * 0.5f + 33, 70)},
      {"centred across a height",
       [](Probe& s) { s.DrawSpriteCenterH(7, 100, 0, 3, 1, 2); },
       Rect(0.5f, 30.25f, 33.5f, 60.25f), Box(7, 35, 40, 65)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe s;
    ASSERT_TRUE(s.LoadImage("grid.png", &load));
    c.draw(s);
    // The cell stays the source rectangle after the call.
    EXPECT_TRUE(SameRect(s.source(), c.source));
    EXPECT_TRUE(Near(Positions(s.quad()), c.at));
    EXPECT_TRUE(Near(Coords(s.quad()), Box(c.source.x1 / 128, c.source.y1 / 64, c.source.x2 / 128,
                                            c.source.y2 / 64)));
  }

  // Zero or negative columns or rows draw nothing and change nothing.
  struct Bad {
    int cols, rows;
  } bad[] = {{0, 2}, {3, 0}, {-1, 2}, {3, -4}, {0, 0}};
  for (Bad b : bad) {
    Probe s;
    ASSERT_TRUE(s.LoadImage("grid.png", &load));
    s.DrawStretch(1, 1, 2, 2);
    Quad before = s.quad();
    standin::d3d8::ClearJournal();
    Frame([&] {
      s.DrawSprite(Rect(10, 20, 50, 80), 0, b.cols, 0, b.rows, true);
      s.DrawSprite(200, 100, 0, b.cols, 0, b.rows);
      s.DrawSprite(200, 100, 0, 1, 0, 0, b.cols, 0, b.rows);
      s.DrawSpriteCenterV(200, 40, 0, b.cols, 0, b.rows);
      s.DrawSpriteCenterH(7, 100, 0, b.cols, 0, b.rows);
    });
    EXPECT_EQ(std::memcmp(&before, &s.quad(), sizeof(Quad)), 0) << b.cols << " x " << b.rows;
    EXPECT_TRUE(standin::d3d8::Journal().empty()) << b.cols << " x " << b.rows;
  }
}

TEST_F(SpriteTest, ANewTextureKeepsTheSourceInPixels) {
  PutImage("img.png", d3dtest::Pattern(64, 32, false));
  Probe s;
  ASSERT_TRUE(s.LoadImage("img.png", Rect(16, 8, 48, 24)));
  uint32_t bigger = core_->Texture_Create(128, 128);
  s.SetTexture(bigger);
  EXPECT_EQ(s.quad().tex, bigger);
  EXPECT_EQ(s.GetWidth(), 128.0f);
  EXPECT_EQ(s.GetHeight(), 128.0f);
  EXPECT_TRUE(Near(Coords(s.quad()), Box(16.0f / 128, 8.0f / 128, 48.0f / 128, 24.0f / 128)));
  EXPECT_TRUE(SameRect(s.source(), Rect(16, 8, 48, 24)));
  // No texture: 1 x 1, and the sprite is empty again.
  s.SetTexture(0);
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(s.GetWidth(), 1.0f);
  EXPECT_TRUE(Near(Coords(s.quad()), Box(16, 8, 48, 24)));
  // A texture of the same size changes only the handle.
  Probe t;
  uint32_t first = core_->Texture_Create(32, 32), second = core_->Texture_Create(32, 32);
  t.SetTexture(first);
  t.SetTextureRect(4, 4, 8, 8);
  std::vector<Point> before = Coords(t.quad());
  t.SetTexture(second);
  EXPECT_TRUE(Near(Coords(t.quad()), before));
}

// ---- Alpha -------------------------------------------------------------------------------------

TEST_F(SpriteTest, CheckAlphaReadsTheTexelInsideTheLoadRectangle) {
  // 6 x 3, padded to 8 x 4; texels (2, 1) and (5, 2) are transparent.
  PutImage("holes.png", WithHoles(6, 3, {{2, 1}, {5, 2}}));
  Probe s;
  ASSERT_TRUE(s.LoadImage("holes.png"));
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {
      {0, 0, true},     {2, 1, false},     {2.9f, 1.9f, false}, {3, 1, true},  {5, 2, false},
      {1.5f, 0.5f, true},
      {-0.5f, 1, true},  // outside the load rectangle: true
      {6.5f, 1, true},  {2, 3.5f, true},
      {6, 1, false},  // on the far edge: the padding beyond the image is transparent
      {std::numeric_limits<float>::quiet_NaN(), 1, false},
  };
  for (Case c : cases) EXPECT_EQ(s.CheckAlpha(c.x, c.y), c.hit) << c.x << ", " << c.y;

  // A load rectangle reaching past the texture never locks outside it.
  Probe wide;
  ASSERT_TRUE(wide.LoadImage("holes.png", Rect(0, 0, 20, 10)));
  EXPECT_TRUE(wide.CheckAlpha(0, 0));
  EXPECT_FALSE(wide.CheckAlpha(12, 2));
  EXPECT_FALSE(wide.CheckAlpha(20, 10));
  EXPECT_TRUE(wide.CheckAlpha(21, 2));

  // Textures without an alpha byte count as opaque everywhere.
  dir_.Write("plain.dds", d3dtest::EncodeDds(d3dtest::Pattern(8, 8, false), D3DFMT_R5G6B5));
  Probe plain;
  ASSERT_TRUE(plain.LoadImage("plain.dds"));
  D3DSURFACE_DESC desc;
  core_->Texture_Get(plain.quad().tex)->GetLevelDesc(0, &desc);
  ASSERT_EQ(desc.Format, D3DFMT_R5G6B5);
  EXPECT_TRUE(plain.CheckAlpha(3, 3));
  EXPECT_TRUE(plain.CheckAlpha(8, 8));
  // A failed lock counts as a miss.
  standin::d3d8::FailNext(standin::d3d8::Op::LockTexture);
  EXPECT_FALSE(s.CheckAlpha(0, 0));
}

TEST_F(SpriteTest, SetAlphaReplacesOnlyTheAlphaByteAndClamps) {
  Probe s;
  s.SetColor(0x12345678);
  s.SetColor(0x80ABCDEF, 2);
  struct Case {
    float alpha;
    uint32_t byte;
  } cases[] = {
      {1.0f, 0xFF}, {0.5f, 0x7F}, {0.0f, 0x00}, {2.0f, 0xFF}, {-1.0f, 0x00},
      {std::numeric_limits<float>::quiet_NaN(), 0x00}, {std::numeric_limits<float>::infinity(), 0xFF},
  };
  for (Case c : cases) {
    s.SetAlpha(c.alpha);
    EXPECT_EQ(s.GetColor(0), c.byte << 24 | 0x345678u) << c.alpha;
    EXPECT_EQ(s.GetColor(2), c.byte << 24 | 0xABCDEFu) << c.alpha;
  }
}

TEST_F(SpriteTest, ColoursAndDepthsPerVertex) {
  Probe s;
  s.SetColor(0xFF00FF00);
  s.SetZ(0.25f);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(s.GetColor(v), 0xFF00FF00u);
    EXPECT_EQ(s.GetZ(v), 0.25f);
  }
  s.SetColor(0x11111111, 3);
  s.SetZ(0.75f, 1);
  // Other vertex numbers change nothing and read 0: not a vertex, nor the
  // texture or blend mode stored after the four.
  const Quad before = s.quad();
  for (int outside : {4, 5, -2, 1000, INT_MIN, INT_MAX}) {
    s.SetColor(0x22222222, outside);
    s.SetZ(0.9f, outside);
  }
  EXPECT_EQ(std::memcmp(&s.quad(), &before, sizeof before), 0);
  EXPECT_EQ(s.GetColor(3), 0x11111111u);
  EXPECT_EQ(s.GetColor(0), 0xFF00FF00u);
  EXPECT_EQ(s.GetZ(1), 0.75f);
  EXPECT_EQ(s.GetZ(0), 0.25f);
  EXPECT_EQ(s.GetColor(4), 0u);
  EXPECT_EQ(s.GetColor(-1), 0u);
  EXPECT_EQ(s.GetZ(-1), 0.0f);
}

// ---- Boxes and copies ------------------------------------------------------------------------

TEST_F(SpriteTest, BoundingBoxesUseTheTextureSize) {
  PutImage("img.png", d3dtest::Pattern(50, 20, false));  // texture 64 x 32
  Probe s;
  ASSERT_TRUE(s.LoadImage("img.png", Rect(0, 0, 10, 10)));
  s.SetHotSpot(4, 2);
  Rect box;
  EXPECT_EQ(s.GetBoundingBox(100, 50, &box), &box);
  EXPECT_TRUE(SameRect(box, Rect(96, 48, 160, 80)));
  EXPECT_EQ(s.GetBoundingBox(0, 0, nullptr), nullptr);

  const float pi = 3.14159265f;
  struct Case {
    float rotation, hscale, vscale;
    Rect want;
  } cases[] = {
      {0, 1, 1, Rect(96, 48, 160, 80)},
      {0, 2, 0.5f, Rect(92, 49, 220, 65)},
      {0, 1, 0, Rect(96, 50, 160, 50)},  // vscale 0 stays 0 here: a flat box, not a point
      {pi / 2, 1, 1, Rect(70, 46, 102, 110)},
      {pi, 1, 1, Rect(40, 20, 104, 52)},
  };
  for (const Case& c : cases) {
    Rect out(1, 2, 3, 4);
    EXPECT_EQ(s.GetBoundingBoxEx(100, 50, c.rotation, c.hscale, c.vscale, &out), &out);
    EXPECT_TRUE(SameRect(out, c.want)) << c.rotation << " " << c.hscale << " " << c.vscale;
  }
  // Turned by other angles each corner in turn lies outermost; the box
  // holds all four, worked out here from the corners of the 64 x 32 picture
  // around its hot spot, turned clockwise on the screen.
  for (float turns : {1 / 12.f, 1 / 8.f, 1 / 3.f, 0.4f, 0.6f, 0.7f, 0.9f, -0.15f}) {
    const double angle = 2 * 3.14159265358979 * turns;
    double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
    for (double dx : {-4.0 * 2, 60.0 * 2}) {
      for (double dy : {-2.0 * 0.5, 30.0 * 0.5}) {
        const double x = 100 + dx * std::cos(angle) - dy * std::sin(angle);
        const double y = 50 + dx * std::sin(angle) + dy * std::cos(angle);
        x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
      }
    }
    Rect out;
    ASSERT_EQ(s.GetBoundingBoxEx(100, 50, static_cast<float>(angle), 2, 0.5f, &out), &out);
    EXPECT_NEAR(out.x1, x1, 1e-3) << turns;
    EXPECT_NEAR(out.y1, y1, 1e-3) << turns;
    EXPECT_NEAR(out.x2, x2, 1e-3) << turns;
    EXPECT_NEAR(out.y2, y2, 1e-3) << turns;
  }
}

TEST_F(SpriteTest, CopiesHaveTheirOwnQuad) {
  PutImage("img.png", d3dtest::Pattern(64, 32, false));
  Probe s;
  ASSERT_TRUE(s.LoadImage("img.png", Rect(8, 8, 24, 16)));
  s.SetHotSpot(3, 4);
  s.SetFlip(true, false);
  s.SetColor(0xFF0000FF, 1);
  s.SetBlendMode(BlendColorAdd | BlendZWrite);
  s.SetPosition(Vector2(7, 9));
  s.DrawStretch(1, 2, 3, 4);

  Probe copy(s);
  EXPECT_NE(&copy.quad(), &s.quad());
  EXPECT_EQ(std::memcmp(&copy.quad(), &s.quad(), sizeof(Quad)), 0);
  EXPECT_TRUE(SameRect(copy.GetTextureRect(), s.GetTextureRect()));
  float hx, hy;
  copy.GetHotSpot(hx, hy);
  EXPECT_EQ(hx, 3.0f);
  EXPECT_EQ(hy, 4.0f);
  bool fx, fy;
  copy.GetFlip(&fx, &fy);
  EXPECT_TRUE(fx);
  EXPECT_EQ(copy.GetPosition(), Vector2(7, 9));
  copy.SetColor(0xFFFFFFFF, 1);
  EXPECT_EQ(s.GetColor(1), 0xFF0000FFu);

  // Assignment keeps the target's own Quad and copies the rest.
  Probe other;
  const Quad* own = &other.quad();
  other = s;
  EXPECT_EQ(&other.quad(), own);
  EXPECT_EQ(std::memcmp(&other.quad(), &s.quad(), sizeof(Quad)), 0);
  EXPECT_EQ(other.GetBlendMode(), BlendColorAdd | BlendZWrite);
  other = other;
  EXPECT_EQ(other.GetColor(1), 0xFF0000FFu);
  // The copy draws with the shared texture; the cache still owns it.
  other.DrawSprite(5, 5);
  EXPECT_EQ(other.quad().tex, cache_->findTexture("img.png"));

  // Positions go through the two-value form.
  struct Recorder : Probe {
    int calls = 0;
    void SetPosition(const float& x, const float& y) override {
      ++calls;
      Probe::SetPosition(x, y);
    }
    using Probe::SetPosition;
  } r;
  r.SetPosition(Vector2(1, 2));
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.GetPosition(), Vector2(1, 2));
}

}  // namespace

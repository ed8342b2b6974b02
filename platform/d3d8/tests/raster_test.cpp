// Pixels drawn by the software device: coverage, fill rule, texel copies,
// stage 0 operations, alpha test, depth, blending, lines and addressing.

#include <algorithm>
#include <cmath>
#include <random>

#include "support/d3d_test.h"

namespace d3dtest {
namespace {

using standin::d3d8::Image;

// Opaque black. A pixel that still holds this value after a draw was not touched, which the
// coverage and clipping checks rely on.
constexpr uint32_t kBack = 0xFF000000;

// Shared helpers for the single-pixel tests. They draw into an off-screen A8R8G8B8 target so that
// alpha can be read back, reset blending and the alpha test, and compare the fast paths with the
// general path over the same quads.
class RasterTest : public DeviceTest {
 protected:
  // An A8R8G8B8 render-target texture to draw into, so alpha can be read.
  struct Target {
    // Owns the single level. EndTarget expects its reference count to drop to zero.
    IDirect3DTexture8* texture = nullptr;
    // Level 0 of the texture. GetSurfaceLevel adds a reference, which EndTarget releases before
    // the texture.
    IDirect3DSurface8* surface = nullptr;
  };
  // Binds a fresh w by h render-target texture with no depth buffer, sets the projection to its
  // size and clears it. Each call must be paired with EndTarget, which reads the pixels and
  // restores the 64 by 64 back buffer setup that the other tests expect.
  Target BeginTarget(UINT w, UINT h, uint32_t clear) {
    Target t;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from functions that
    // return void.
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t.texture), D3D_OK);
    t.texture->GetSurfaceLevel(0, &t.surface);
    EXPECT_EQ(dev_->SetRenderTarget(t.surface, nullptr), D3D_OK);
    SetProjection(w, h);
    Clear(clear);
    return t;
  }
  // Copies the pixels out before anything is released. It then rebinds the back buffer, drops both
  // references and returns the image.
  Image EndTarget(Target& t) {
    // The read must come first: after the release below, the texture is gone.
    Image img = standin::d3d8::ReadTexture(t.texture);
    IDirect3DSurface8* bb = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    EXPECT_EQ(dev_->SetRenderTarget(bb, nullptr), D3D_OK);
    // GetBackBuffer added a reference. Once the device has the surface bound again, that reference
    // is no longer needed here.
    bb->Release();
    t.surface->Release();
    // A count of zero shows that the device dropped its own reference when the back buffer
    // replaced this target.
    EXPECT_EQ(t.texture->Release(), 0u);
    SetProjection(64, 64);
    return img;
  }
  // Turns blending and the alpha test off, so a draw writes the stage 0 result directly and the
  // expected values need no blend formula.
  void NoBlendNoTest() {
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
  // The pixels that differ between the quads drawn on the fast paths and
  // on the general path.
  int PathsDiffer(const std::vector<Vertex>& quads, IDirect3DTexture8* tex) {
    Image frames[2];
    for (int f = 0; f < 2; ++f) {
      standin::d3d8::SetFastPathsEnabled(f == 0);
      // A clear colour that is not black, so that blends read a destination whose channels differ
      // from one another.
      Clear(0xFF203040);
      DrawQuads(quads, tex);
      frames[f] = Frame();
    }
    int differ = 0;
    for (size_t i = 0; i < frames[0].pixels.size(); ++i) differ += frames[0].pixels[i] != frames[1].pixels[i];
    return differ;
  }
};

// Which pixels a quad from (x0, y0) to (x1, y1) lights with the engine's
// projection: the pixel centres (i + 0.5) inside [x0, x1).
struct Span {
  // Inclusive range of pixel indices. When nothing is covered, last is below first, so no pixel
  // falls inside.
  int first, last;
};
// Pixel i is lit when a <= i + 0.5 < b, which gives first = ceil(a - 0.5) and last = ceil(b - 0.5)
// - 1. For a = 10, b = 20 that is 10..19. For 10.5 to 11.5 it is 10..10: the centre on the left
// edge is in, the one on the right edge is out. For 5 to 5.4 it gives first 5 and last 4, which is
// empty.
Span Covered(float a, float b) {
  return {static_cast<int>(std::ceil(a - 0.5f)), static_cast<int>(std::ceil(b - 0.5f)) - 1};
}

// The bool parameter turns the fast paths on (true) or off.
class QuadCoverage : public RasterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuadCoverage, UntexturedQuadLightsExactlyItsPixels) {
  standin::d3d8::SetFastPathsEnabled(GetParam());
  struct Case {
    float x0, y0, x1, y1;
  };
  const Case cases[] = {
      {10, 10, 20, 20},           // the engine's own example: pixels 10..19
      {0, 0, 1, 1},               // one pixel
      {10.4f, 10.6f, 19.6f, 20.4f},
      {10.5f, 10.5f, 11.5f, 11.5f},  // edges through pixel centres: left/top in, right/bottom out
      {-5, -7, 3, 2},             // off the top-left corner
      {60, 61, 70, 90},           // off the bottom-right corner
      {5, 5, 5.4f, 30},           // too thin to reach a centre
  };
  for (const Case& c : cases) {
    Clear(kBack);
    DrawQuads(Quad(c.x0, c.y0, c.x1, c.y1, 0xFF4080C0));
    Image img = Frame();
    // Each axis is worked out on its own. Ranges that reach past 0 or 63 need no clamping, because
    // the loop below only visits the 64 by 64 target.
    Span sx = Covered(c.x0, c.x1), sy = Covered(c.y0, c.y1);
    int lit = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        bool inside = x >= sx.first && x <= sx.last && y >= sy.first && y <= sy.last;
        // ASSERT stops at the first wrong pixel, so one bad case does not flood the log with 4096
        // failures.
        ASSERT_EQ(img.At(x, y), inside ? 0xFF4080C0u : kBack)
            << "quad " << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " pixel " << x << "," << y;
        lit += inside;
      }
    // Only the 10..20 case has a known pixel count: 10 columns times 10 rows.
    if (c.x0 == 10 && c.x1 == 20) {
      EXPECT_EQ(lit, 100);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FastAndGeneral, QuadCoverage, ::testing::Bool());

// A 16 by 8 texture on a 16 by 8 quad, one texel per pixel. Linear filtering at texel centres
// takes a weight of one from a single texel, so both filters must reproduce the texels exactly on
// both paths.
TEST_F(RasterTest, PointSampledQuadCopiesTexelsExactly) {
  Picture p = Pattern(16, 8, false);
  IDirect3DTexture8* tex = MakeTexture(16, 8, p.argb);
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    for (bool fast : {true, false}) {
      standin::d3d8::SetFastPathsEnabled(fast);
      dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
      dev_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
      Clear(kBack);
      // The quad starts at whole pixel coordinates, so pixel (5 + i, 7 + j) shows texel (i, j), as
      // the check below expects.
      DrawQuads(Quad(5, 7, 21, 15, 0xFFFFFFFF), tex);
      Image img = Frame();
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          bool inside = x >= 5 && x < 21 && y >= 7 && y < 15;
          ASSERT_EQ(img.At(x, y), inside ? p.At(x - 5, y - 7) : kBack)
              << "filter " << filter << " fast " << fast << " at " << x << "," << y;
        }
    }
  }
  tex->Release();
}

// A texture subrectangle copied at one texel per pixel, then the whole texture magnified exactly
// 2x.
TEST_F(RasterTest, TexelCopiesFromSubRectanglesAndMagnification) {
  Picture p = Pattern(16, 16, false);
  IDirect3DTexture8* tex = MakeTexture(16, 16, p.argb);
  // Texels 4..11 x 2..5 of the texture, as a sprite's source rectangle.
  Clear(kBack);
  // u from 4/16 to 12/16 spans 8 texels over 8 pixels, and v from 2/16 to 6/16 spans 4 texels over
  // 4 pixels, so pixel (30 + x, 40 + y) shows texel (4 + x, 2 + y).
  DrawQuads(Quad(30, 40, 38, 44, 0xFFFFFFFF, 4 / 16.f, 2 / 16.f, 12 / 16.f, 6 / 16.f), tex);
  Image img = Frame();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(img.At(30 + x, 40 + y), p.At(4 + x, 2 + y));
  // Doubled in size: each texel becomes a 2 x 2 block.
  Clear(kBack);
  // 16 texels over 32 pixels: pixel x samples texel x / 2, so each texel fills a 2 by 2 block.
  DrawQuads(Quad(0, 0, 32, 32, 0xFFFFFFFF), tex);
  img = Frame();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(img.At(x, y), p.At(x / 2, y / 2)) << x << "," << y;
  tex->Release();
}

// A mesh of jittered triangles that tiles more than the whole target, drawn
// additively with 1 per channel: every pixel must come out exactly 1.
TEST_F(RasterTest, SharedEdgesDrawEveryPixelExactlyOnce) {
  NoBlendNoTest();
  // ONE plus ONE adds every triangle's colour to the target. A pixel drawn twice comes out 2, and
  // one missed stays 0.
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // A fixed seed keeps the mesh, and so any failure, the same from run to run.
  std::mt19937 rng(7);
  // Jitter of at most 3.3 on a grid spacing of 10 keeps neighbouring vertices at least 3.4 apart
  // along each axis, so no cell folds over its neighbour.
  std::uniform_real_distribution<float> jitter(-3.3f, 3.3f);
  // Nine cells of 10 pixels from -8 give vertices from -8 to 82, which is beyond the 0..64 target
  // on every side.
  const int n = 9;
  float gx[n + 1][n + 1], gy[n + 1][n + 1];
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // Border vertices are not moved, so the outer edges stay straight and the mesh covers the
      // whole target.
      bool border = i == 0 || j == 0 || i == n || j == n;
      gx[j][i] = -8 + i * 10.0f + (border ? 0 : jitter(rng));
      gy[j][i] = -8 + j * 10.0f + (border ? 0 : jitter(rng));
      // Every third vertex along the diagonals is snapped: x onto a pixel centre (n + 0.5) and y
      // onto a pixel edge (a whole number). Edges through such points test the tie-breaking of the
      // fill rule.
      if (!border && (i + j) % 3 == 0) {  // some vertices exactly on pixel centres and edges
        gx[j][i] = std::round(gx[j][i]) + 0.5f;
        gy[j][i] = std::round(gy[j][i]);
      }
    }
  std::vector<Vertex> tris;
  // A value of one in each channel, alpha included.
  const uint32_t one = 0x01010101;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      Vertex a{gx[j][i], gy[j][i], 0.5f, one, 0, 0}, b{gx[j][i + 1], gy[j][i + 1], 0.5f, one, 0, 0};
      Vertex c{gx[j + 1][i + 1], gy[j + 1][i + 1], 0.5f, one, 0, 0}, d{gx[j + 1][i], gy[j + 1][i], 0.5f, one, 0, 0};
      // Cells alternate their diagonal, a–c or b–d, so shared edges run in both directions.
      if ((i + j) % 2) {
        tris.insert(tris.end(), {a, b, c, a, c, d});
      } else {
        tris.insert(tris.end(), {a, b, d, b, c, d});
      }
    }
  // A fan around an interior point as well, drawn into a second frame.
  for (bool fast : {true, false}) {
    standin::d3d8::SetFastPathsEnabled(fast);
    // Clears to zero, so the additive sum starts from nothing.
    Clear(0);
    DrawTriangles(tris);
    Image img = Frame();
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(img.At(x, y) & 0xFFFFFF, 0x010101u) << x << "," << y;
  }
  std::vector<Vertex> fan;
  // x sits on a pixel centre and y a quarter pixel down, so spokes pass through pixel centres in
  // some columns.
  const float cx = 31.5f, cy = 30.25f;
  // Thirteen spokes make irregular angles. A radius of 90 reaches past every corner of the 64 by
  // 64 target, so the fan covers all of it.
  const int spokes = 13;
  for (int k = 0; k < spokes; ++k) {
    float a0 = 6.2831853f * k / spokes, a1 = 6.2831853f * (k + 1) / spokes;
    fan.push_back({cx, cy, 0.5f, one, 0, 0});
    fan.push_back({cx + 90 * std::cos(a0), cy + 90 * std::sin(a0), 0.5f, one, 0, 0});
    fan.push_back({cx + 90 * std::cos(a1), cy + 90 * std::sin(a1), 0.5f, one, 0, 0});
  }
  // The loop above left the general path selected, so the fan is drawn on that path only.
  Clear(0);
  DrawTriangles(fan);
  Image img = Frame();
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(img.At(x, y) & 0xFFFFFF, 0x010101u) << "fan " << x << "," << y;
}

TEST_F(RasterTest, RectanglePathDrawsWhatTheTrianglePathDraws) {
  Picture p = Pattern(32, 32, true);
  IDirect3DTexture8* tex = MakeTexture(32, 32, p.argb);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-20, 60), size(1, 40), frac(0, 1);
  std::vector<Vertex> quads;
  // 60 random quads, some partly or wholly off the target, each showing half the texture in u and
  // v.
  for (int i = 0; i < 60; ++i) {
    float x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    // Every third quad is snapped to whole pixels with a side of 32. Its 16 texels span 32 pixels,
    // a 2x magnification.
    if (i % 3 == 0) x = std::floor(x), y = std::floor(y), w = 32, h = 32;  // plain sprites
    float u0 = frac(rng) * 0.5f, v0 = frac(rng) * 0.5f;
    // Every fourth quad is white. The rest have alpha 0x80 and a random colour, so the texture is
    // modulated.
    uint32_t color = (i % 4 == 0) ? 0xFFFFFFFF : (0x80000000u | (rng() & 0xFFFFFF));
    auto q = Quad(x, y, x + w, y + h, color, u0, v0, u0 + 0.5f, v0 + 0.5f);
    quads.insert(quads.end(), q.begin(), q.end());
  }
  // Each blend the engine uses, with and without the alpha test, and the
  // colour operation add (which the fast span does not take).
  const std::tuple<BOOL, DWORD, BOOL, DWORD> states[] = {
      {TRUE, D3DBLEND_INVSRCALPHA, TRUE, D3DTOP_MODULATE}, {TRUE, D3DBLEND_ONE, TRUE, D3DTOP_MODULATE},
      {FALSE, D3DBLEND_ZERO, FALSE, D3DTOP_MODULATE},     {TRUE, D3DBLEND_INVSRCALPHA, FALSE, D3DTOP_ADD}};
  // Blend enable, destination factor, alpha test enable and colour operation, applied before each
  // pair of draws in PathsDiffer.
  for (auto [blend, dest, test, op] : states) {
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    dev_->SetRenderState(D3DRS_DESTBLEND, dest);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, test);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, op);
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
      dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
      dev_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
      // Both paths must agree on every pixel, not merely come close.
      EXPECT_EQ(PathsDiffer(quads, tex), 0) << "filter " << filter << " blend " << blend << "/" << dest << " test " << test << " op "
                           << op;
    }
  }
  tex->Release();
}

TEST_F(RasterTest, TurnedQuadsDrawOnTheSpritePathWhatTheGeneralPathDraws) {
  // Quads turned by any angle, of many sizes, some reaching past the
  // texture's edges (wrapped) or past the screen's, in colours that
  // modulate or not, point sampled or filtered: each pixel must come out
  // the same on both paths.
  Picture p = Pattern(16, 16, true);
  IDirect3DTexture8* tex = MakeTexture(16, 16, p.argb);
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> pos(-10, 70), half(0.3f, 20), angle(0, 6.2831853f), frac(0, 1);
  std::vector<Vertex> quads;
  for (int i = 0; i < 80; ++i) {
    // Odd quads are squares (hh equals hw); even ones get their own height.
    float cx = pos(rng), cy = pos(rng), hw = half(rng), hh = i % 2 ? hw : half(rng), a = angle(rng);
    float cs = std::cos(a), sn = std::sin(a);
    // Mostly inside the texture; every fifth reaches past its edges.
    float u0 = frac(rng) * 0.4f, v0 = frac(rng) * 0.4f, span = i % 5 == 0 ? 1.5f : 0.6f;
    // Setting 0x10 in the alpha byte keeps every coloured quad at least partly opaque.
    uint32_t color = i % 3 == 0 ? 0xFFFFFFFF : (static_cast<uint32_t>(rng()) | 0x10000000u);
    auto q = Quad(0, 0, 0, 0, color, u0, v0, u0 + span, v0 + span);
    // Corner offsets from the centre, in the order top-left, top-right, bottom-right, bottom-left.
    // They are turned by angle a around (cx, cy) below.
    const float ox[4] = {-hw, hw, hw, -hw}, oy[4] = {-hh, -hh, hh, hh};
    for (int k = 0; k < 4; ++k) {
      q[k].x = cx + ox[k] * cs - oy[k] * sn;
      q[k].y = cy + ox[k] * sn + oy[k] * cs;
    }
    quads.insert(quads.end(), q.begin(), q.end());
  }
  // Spans that end exactly on the texture's bottom or right edge, or start
  // there, which wrapped is row or column 0: v running along the rows of
  // pixels (turned a quarter), or u along them while v crosses texel rows.
  const float in = 1 / 32.f, edge = 1 + 1 / 32.f;  // texel 1 to the edge, over 16 pixels
  const struct {
    float u[4], v[4];  // top-left, top-right, bottom-right, bottom-left
  } edges[] = {
      {{0, 0, 1, 1}, {in, edge, edge, in}},
      {{0, 0, 1, 1}, {edge, in, in, edge}},
      {{in, edge, edge, in}, {0, 0.5f, 1, 0.5f}},
      {{edge, in, in, edge}, {0, 0.5f, 1, 0.5f}},
  };
  for (int i = 0; i < 4; ++i) {
    // Four 16 by 16 quads side by side, below the random ones.
    auto q = Quad(16.f * i, 44, 16.f * i + 16, 60, 0xFFFFFFFF);
    for (int k = 0; k < 4; ++k) q[k].u = edges[i].u[k], q[k].v = edges[i].v[k];
    quads.insert(quads.end(), q.begin(), q.end());
  }
  // Each blend the engine uses, with and without the alpha test.
  const std::tuple<BOOL, DWORD, BOOL> states[] = {{TRUE, D3DBLEND_INVSRCALPHA, TRUE},
                                                  {TRUE, D3DBLEND_INVSRCALPHA, FALSE},
                                                  {TRUE, D3DBLEND_ONE, TRUE},
                                                  {FALSE, D3DBLEND_ZERO, FALSE}};
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    for (auto [blend, dest, test] : states) {
      dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
      dev_->SetRenderState(D3DRS_DESTBLEND, dest);
      dev_->SetRenderState(D3DRS_ALPHATESTENABLE, test);
      EXPECT_EQ(PathsDiffer(quads, tex), 0) << "filter " << filter << " blend " << blend << "/" << dest << " test "
                                            << test;
    }
  }
  tex->Release();
}

TEST_F(RasterTest, StripsFansAndUserMemoryDrawTheSamePixelsAsLists) {
  NoBlendNoTest();
  const uint32_t c = 0xFF30C060;
  // Four vertices of one convex quad. The list splits it along a–d.
  Vertex a{6.3f, 4.1f, 0.5f, c, 0, 0}, b{40.7f, 9.2f, 0.5f, c, 0, 0}, d{38.2f, 50.6f, 0.5f, c, 0, 0},
      e{3.4f, 33.3f, 0.5f, c, 0, 0};
  Clear(kBack);
  DrawTriangles({a, b, d, a, d, e});
  Image list = Frame();
  struct Case {
    D3DPRIMITIVETYPE type;
    std::vector<Vertex> v;
  };
  // The strip forms triangles a, b, e and e, b, d, a split along b–e, so the frames match only if
  // the shared edge draws each pixel once. The fan forms a, b, d and a, d, e, the same triangles
  // as the list.
  const Case cases[] = {{D3DPT_TRIANGLESTRIP, {a, b, e, d}}, {D3DPT_TRIANGLEFAN, {a, b, d, e}}};
  for (const Case& k : cases) {
    Clear(kBack);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(k.type, 2, k.v.data(), sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(Frame().pixels, list.pixels) << k.type;
    // Drawing from user memory leaves no vertex buffer set, as on Windows.
    IDirect3DVertexBuffer8* vb = nullptr;
    // Set to a non-zero value, so any write by GetStreamSource is visible.
    UINT stride = 1;
    dev_->GetStreamSource(0, &vb, &stride);
    EXPECT_EQ(vb, nullptr);
    // Rebinds the fixture's vertex buffer, which the UP draw left unset.
    dev_->SetStreamSource(0, vb_, sizeof(Vertex));
  }
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  const Vertex quad[4] = {a, b, d, e};
  Clear(kBack);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(Vertex)),
            D3D_OK);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  EXPECT_EQ(Frame().pixels, list.pixels);
  dev_->SetStreamSource(0, vb_, sizeof(Vertex));
  // The indexed UP draw also leaves no index buffer set, so the fixture's index buffer is bound
  // again.
  dev_->SetIndices(ib_, 0);
}

TEST_F(RasterTest, LinesCoverTheirPixelsWithTheLastPixelRule) {
  NoBlendNoTest();
  struct Case {
    float x0, y0, x1, y1;
    bool last_pixel;
    std::vector<std::pair<int, int>> pixels;
  };
  // The pixels x0..x1 of row y, both ends included.
  auto run = [](int x0, int x1, int y) {
    std::vector<std::pair<int, int>> v;
    for (int x = x0; x <= x1; ++x) v.push_back({x, y});
    return v;
  };
  std::vector<std::pair<int, int>> diagonal, column;
  // Eleven pixels on the diagonal, because with the last pixel rule on, (20, 20) is drawn too.
  for (int i = 10; i <= 20; ++i) diagonal.push_back({i, i});
  // Rows 5 to 14: the end point at y = 15 is left out.
  for (int y = 5; y <= 14; ++y) column.push_back({3, y});
  const Case cases[] = {
      {10, 10, 20, 10, true, run(10, 20, 10)},    // the end point's pixel is drawn too
      {10, 10, 20, 10, false, run(10, 19, 10)},   // without it: exactly 10..19, like a quad
      {20, 10, 10, 10, false, run(10, 19, 10)},   // either direction
      {10, 10, 20, 20, true, diagonal},
      {3, 5, 3, 15, false, column},
      {-10, 30, 100, 30, false, run(0, 63, 30)},  // clipped to the target
  };
  for (const Case& c : cases) {
    // The render state that decides whether the end point's pixel is drawn.
    dev_->SetRenderState(D3DRS_LASTPIXEL, c.last_pixel);
    Clear(kBack);
    DrawLines({{c.x0, c.y0, 0.5f, 0xFFFFFFFF, 0, 0}, {c.x1, c.y1, 0.5f, 0xFFFFFFFF, 0, 0}});
    Image img = Frame();
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (img.At(x, y) != kBack) lit.push_back({x, y});
    auto expected = c.pixels;
    // Both sides are sorted, so the lit pixels are compared as a set regardless of scan order.
    std::sort(expected.begin(), expected.end());
    std::sort(lit.begin(), lit.end());
    EXPECT_EQ(lit, expected) << "line " << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
  }
}

TEST_F(RasterTest, LineAfterQuadsUsesItsOwnColour) {
  // Untextured lines take the diffuse colour: texture stage 0 modulates
  // with white when no texture is set.
  NoBlendNoTest();
  Clear(kBack);
  DrawLines({{0, 3, 0.5f, 0xFF123456, 0, 0}, {64, 3, 0.5f, 0xFF123456, 0, 0}});
  EXPECT_EQ(Frame().At(40, 3), 0xFF123456u);
}

struct BlendCase {
  // Source factor, destination factor and blend operation, as set in D3DRS_SRCBLEND,
  // D3DRS_DESTBLEND and D3DRS_BLENDOP.
  DWORD src, dest, op;
};

// The 0..255 factor for the channel at shift, where shift 24 is alpha. SRCALPHASAT is min(source
// alpha, 255 − destination alpha) for colour and 255 for alpha itself. Any factor not listed
// returns 255, the same as ONE.
uint32_t Factor(DWORD f, uint32_t s, uint32_t d, int shift) {
  uint32_t sc = Channel(s, shift), dc = Channel(d, shift), sa = s >> 24, da = d >> 24;
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return sc;
    case D3DBLEND_INVSRCCOLOR: return 255 - sc;
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return dc;
    case D3DBLEND_INVDESTCOLOR: return 255 - dc;
    case D3DBLEND_SRCALPHASAT: return shift == 24 ? 255 : std::min(sa, 255 - da);
  }
  return 255;
}

// Blends one channel at a time in the 0..65025 scale of channel times factor, then divides by 255.
// With source 200 and destination 100 under ONE/ONE add: 51000 + 25500 = 76500, capped to 65025,
// which gives 255. The subtractions stop at 0. MIN and MAX ignore the factors and multiply the
// chosen channel by 255 so that the division returns it unchanged.
uint32_t ReferenceBlend(const BlendCase& c, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // int64_t lets p − q go negative before the clamp below.
    int64_t p = Channel(s, shift) * Factor(c.src, s, d, shift), q = Channel(d, shift) * Factor(c.dest, s, d, shift);
    int64_t r;
    switch (c.op) {
      case D3DBLENDOP_SUBTRACT: r = std::max<int64_t>(0, p - q); break;
      case D3DBLENDOP_REVSUBTRACT: r = std::max<int64_t>(0, q - p); break;
      case D3DBLENDOP_MIN: r = std::min(Channel(s, shift), Channel(d, shift)) * 255; break;
      case D3DBLENDOP_MAX: r = std::max(Channel(s, shift), Channel(d, shift)) * 255; break;
      default: r = p + q; break;
    }
    // The inner cap keeps the sum within 255 × 255 before the division. The outer min bounds the
    // result to one byte.
    out |= std::min<uint32_t>(255, Div255(static_cast<uint32_t>(std::min<int64_t>(r, 65025)))) << shift;
  }
  return out;
}

TEST_F(RasterTest, EveryBlendFactorMatchesTheFormula) {
  const BlendCase cases[] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},  // the engine's alpha blend
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},          // the engine's additive blend
      {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
      {D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD},
      {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX},
  };
  NoBlendNoTest();
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Alpha values 0x80, 0x00, 0xFF, 0x4C and 0xC0 cover half, clear, opaque and uneven weights.
  const uint32_t sources[] = {0x80FF4010, 0x00FFFFFF, 0xFF336699, 0x4C102030, 0xC0808080};
  // Destination alpha values 0x40, 0xFF, 0x00 and 0x9A, so the DESTALPHA and SRCALPHASAT cases see
  // each extreme.
  const uint32_t dests[] = {0x40204060, 0xFF000000, 0x00FFFFFF, 0x9A7F8081};
  for (const BlendCase& c : cases) {
    dev_->SetRenderState(D3DRS_SRCBLEND, c.src);
    dev_->SetRenderState(D3DRS_DESTBLEND, c.dest);
    dev_->SetRenderState(D3DRS_BLENDOP, c.op);
    for (uint32_t d : dests) {
      // Blend state is set before this call, but the clear inside it is not blended, so every
      // pixel starts at d.
      Target t = BeginTarget(8, 8, d);
      std::vector<Vertex> quads;
      for (int i = 0; i < 5; ++i) {
        // One 1 by 1 quad per source, in pixels 0..4 of row 0.
        auto q = Quad(static_cast<float>(i), 0, static_cast<float>(i + 1), 1, sources[i]);
        quads.insert(quads.end(), q.begin(), q.end());
      }
      DrawQuads(quads);
      Image img = EndTarget(t);
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(img.At(i, 0), ReferenceBlend(c, sources[i], d))
            << std::hex << "src " << sources[i] << " dest " << d << std::dec << " blend " << c.src << "/" << c.dest
            << " op " << c.op;
      // Pixel 6 lies outside every quad, so it must keep the cleared value.
      EXPECT_EQ(img.At(6, 0), d);
    }
  }
}

// Spans long enough to be drawn several pixels at a time, with a remainder:
// every pixel against the formulas, for each blend the sprite path takes,
// with and without a colour modulating the texture and an alpha test, on
// both paths.
TEST_F(RasterTest, WideSpansFollowTheFormulasPixelByPixel) {
  // 39 is not a multiple of 2, 4 or 8, so wide spans end with a shorter remainder.
  constexpr int kW = 39, kH = 5;
  std::mt19937 rng(5);
  std::vector<uint32_t> dest(kW * kH), source(kW * kH);
  for (uint32_t& d : dest) d = rng();
  for (size_t i = 0; i < source.size(); ++i) {
    // Runs of opaque, clear and in-between alpha, as sprites have.
    uint32_t alpha = (i / 3) % 3 == 0 ? 255 : (i / 3) % 3 == 1 ? 0 : rng() & 255;
    source[i] = alpha << 24 | (rng() & 0xFFFFFF);
  }
  // Holds the destination pixels, which are copied into each target before the blend is drawn over
  // them.
  IDirect3DTexture8* dest_tex = MakeTexture(kW, kH, dest);
  IDirect3DTexture8* source_tex = MakeTexture(kW, kH, source);
  const BlendCase blends[] = {{D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                              {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                              {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD}};
  const std::pair<DWORD, DWORD> tests[] = {
      {D3DCMP_ALWAYS, 0}, {D3DCMP_GREATEREQUAL, 1}, {D3DCMP_GREATER, 128}, {D3DCMP_LESS, 200}, {D3DCMP_EQUAL, 0}};
  const uint32_t colors[] = {0xFFFFFFFF, 0x80C06030};
  for (bool fast : {true, false}) {
    standin::d3d8::SetFastPathsEnabled(fast);
    for (const BlendCase& b : blends) {
      for (auto [func, ref] : tests) {
        for (uint32_t color : colors) {
          Target t = BeginTarget(kW, kH, 0);
          // Called after BeginTarget because the previous pass left blending and the alpha test
          // on. Without it the copy of dest_tex would itself be blended.
          NoBlendNoTest();
          // White leaves the texels unmodulated, so the target holds dest exactly.
          DrawQuads(Quad(0, 0, kW, kH, 0xFFFFFFFF), dest_tex);
          dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
          dev_->SetRenderState(D3DRS_SRCBLEND, b.src);
          dev_->SetRenderState(D3DRS_DESTBLEND, b.dest);
          // ALWAYS stands for the test being off. EQUAL with reference 0 passes only fully clear
          // texels.
          dev_->SetRenderState(D3DRS_ALPHATESTENABLE, func != D3DCMP_ALWAYS);
          dev_->SetRenderState(D3DRS_ALPHAFUNC, func);
          dev_->SetRenderState(D3DRS_ALPHAREF, ref);
          DrawQuads(Quad(0, 0, kW, kH, color), source_tex);
          Image img = EndTarget(t);
          for (int i = 0; i < kW * kH; ++i) {
            // The stage 0 result: each channel of the texel, alpha included, modulated by the
            // quad's colour.
            uint32_t s = 0;
            for (int shift = 0; shift < 32; shift += 8)
              s |= Div255(Channel(source[i], shift) * Channel(color, shift)) << shift;
            uint32_t a = s >> 24;
            bool pass = func == D3DCMP_ALWAYS || (func == D3DCMP_GREATEREQUAL && a >= ref) ||
                        (func == D3DCMP_GREATER && a > ref) || (func == D3DCMP_LESS && a < ref) ||
                        (func == D3DCMP_EQUAL && a == ref);
            // A pixel that fails the test keeps the destination untouched.
            uint32_t want = pass ? ReferenceBlend(b, s, dest[i]) : dest[i];
            ASSERT_EQ(img.At(i % kW, i / kW), want)
                << std::hex << "source " << source[i] << " dest " << dest[i] << " colour " << color << std::dec
                << " blend " << b.src << "/" << b.dest << " test " << func << "/" << ref << " fast " << fast
                << " at " << i % kW << "," << i / kW;
          }
        }
      }
    }
  }
  dest_tex->Release();
  source_tex->Release();
}

TEST_F(RasterTest, AlphaTestPassesByFunctionAndReference) {
  NoBlendNoTest();
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  std::vector<uint32_t> ramp(256);
  // Texel a has alpha a and colour magenta, so each alpha value appears exactly once.
  for (uint32_t a = 0; a < 256; ++a) ramp[a] = (a << 24) | 0x00FF00FF;
  // 256 texels on a 16 by 16 texture, one per pixel. Alpha a sits at (a % 16, a / 16).
  IDirect3DTexture8* tex = MakeTexture(16, 16, ramp);
  const std::pair<DWORD, DWORD> cases[] = {{D3DCMP_GREATEREQUAL, 1},  {D3DCMP_GREATER, 128}, {D3DCMP_LESS, 7},
                                           {D3DCMP_LESSEQUAL, 200},   {D3DCMP_EQUAL, 99},    {D3DCMP_NOTEQUAL, 0},
                                           {D3DCMP_NEVER, 0},         {D3DCMP_ALWAYS, 255}};
  for (auto [func, ref] : cases) {
    dev_->SetRenderState(D3DRS_ALPHAFUNC, func);
    dev_->SetRenderState(D3DRS_ALPHAREF, ref);
    // This clear value equals no texel of the ramp, so a failed test shows up as a different
    // pixel.
    Target t = BeginTarget(16, 16, 0x11223344);
    DrawQuads(Quad(0, 0, 16, 16, 0xFFFFFFFF), tex);
    Image img = EndTarget(t);
    for (uint32_t a = 0; a < 256; ++a) {
      // NEVER appears in no term, so it expects every pixel to keep the clear colour.
      bool pass = func == D3DCMP_ALWAYS || (func == D3DCMP_GREATEREQUAL && a >= ref) ||
                  (func == D3DCMP_GREATER && a > ref) || (func == D3DCMP_LESS && a < ref) ||
                  (func == D3DCMP_LESSEQUAL && a <= ref) || (func == D3DCMP_EQUAL && a == ref) ||
                  (func == D3DCMP_NOTEQUAL && a != ref);
      ASSERT_EQ(img.At(a % 16, a / 16), pass ? ramp[a] : 0x11223344u) << "func " << func << " ref " << ref << " alpha " << a;
    }
  }
  tex->Release();
}

TEST_F(RasterTest, StageZeroOperationsCombineTextureAndDiffuse) {
  NoBlendNoTest();
  const uint32_t texel = 0xC0906030, diffuse = 0x80FF8040, factor = 0x40102030;
  // A single texel, so every pixel of the quad samples the same value.
  IDirect3DTexture8* tex = MakeTexture(1, 1, {texel});
  // Applies f to each of the four channel pairs and packs the results.
  auto per = [](uint32_t x, uint32_t y, auto f) {
    uint32_t r = 0;
    for (int s = 0; s < 32; s += 8) r |= f(Channel(x, s), Channel(y, s)) << s;
    return r;
  };
  auto mod = [&](uint32_t x, uint32_t y) { return per(x, y, [](uint32_t a, uint32_t b) { return Div255(a * b); }); };
  // Addition saturates each channel at 255.
  auto add = [&](uint32_t x, uint32_t y) { return per(x, y, [](uint32_t a, uint32_t b) { return std::min(255u, a + b); }); };
  // Colour channels from c and alpha from a, since the colour and alpha operations are set
  // separately.
  auto rgb = [](uint32_t c, uint32_t a) { return (c & 0xFFFFFF) | (a & 0xFF000000u); };
  struct Case {
    DWORD cop, c1, c2, aop, a1, a2;
    uint32_t expected;
  };
  const Case cases[] = {
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, mod(texel, diffuse)},
      {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       rgb(add(texel, diffuse), mod(texel, diffuse))},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       rgb(texel, diffuse)},
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       rgb(diffuse, texel)},
      {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, diffuse},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE,
       rgb(mod(texel, factor), factor)},
      {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, rgb(mod(~texel, diffuse), texel)},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, 0xC0C0C0C0},
      {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, diffuse},
  };
  // The constant that the TFACTOR arguments read.
  dev_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
  for (const Case& c : cases) {
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, c.cop);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, c.c1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, c.c2);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.aop);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.a1);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.a2);
    Target t = BeginTarget(4, 4, 0);
    DrawQuads(Quad(0, 0, 4, 4, diffuse), tex);
    Image img = EndTarget(t);
    EXPECT_EQ(img.At(1, 1), c.expected) << std::hex << "colour op " << c.cop << " alpha op " << c.aop << " args "
                                        << c.c1 << "," << c.c2 << " / " << c.a1 << "," << c.a2;
  }
  // Without a texture, TEXTURE arguments are white: modulate gives diffuse.
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  Target t = BeginTarget(4, 4, 0);
  DrawQuads(Quad(0, 0, 4, 4, diffuse));
  EXPECT_EQ(EndTarget(t).At(2, 2), diffuse);
  tex->Release();
}

TEST_F(RasterTest, GouraudColoursInterpolateBetweenVertices) {
  NoBlendNoTest();
  Clear(kBack);
  // Left edge red, right edge blue across 51 pixels: pixel centres at
  // 0.5 .. 50.5 of 51 give exact thirds at chosen columns.
  std::vector<Vertex> q = {{0, 0, 0.5f, 0xFFFF0000, 0, 0},
                           {51, 0, 0.5f, 0xFF0000FF, 0, 0},
                           {51, 4, 0.5f, 0xFF0000FF, 0, 0},
                           {0, 4, 0.5f, 0xFFFF0000, 0, 0}};
  DrawQuads(q);
  Image img = Frame();
  for (int x = 0; x < 51; ++x) {
    // The fraction of the way from left to right at pixel x's centre. For example, x = 16 gives
    // 16.5 / 51 ≈ 0.32.
    double t = (x + 0.5) / 51.0;
    uint32_t r = Channel(img.At(x, 1), 16), b = Channel(img.At(x, 1), 0);
    // One step of tolerance either way allows for rounding of the interpolated value.
    EXPECT_NEAR(r, 255 * (1 - t), 1.0) << x;
    EXPECT_NEAR(b, 255 * t, 1.0) << x;
    EXPECT_EQ(Channel(img.At(x, 1), 8), 0u);
  }
}

TEST_F(RasterTest, DepthTestAndWritesWithSixteenBitDepth) {
  // Recreated with a depth buffer, which the default fixture device lacks.
  CreateDevice(64, 64, true);
  NoBlendNoTest();
  struct Case {
    DWORD func;
    bool write_first;
    float z_second;
    bool second_wins;   // where the quads overlap
    bool second_alone;  // over the cleared depth of 1.0
  };
  // The first quad (red, z 0.5, pixels 0..32) is drawn under LESSEQUAL. The second (green, pixels
  // 16..48) is drawn under func. With GREATER and z 0.7, the second wins over 0.5 but loses to the
  // cleared 1.0. With write_first false, the depth stays at 1.0, so 0.7 wins.
  const Case cases[] = {
      {D3DCMP_LESSEQUAL, true, 0.7f, false, true}, {D3DCMP_LESSEQUAL, true, 0.3f, true, true},
      {D3DCMP_LESSEQUAL, true, 0.5f, true, true},  {D3DCMP_LESS, true, 0.5f, false, true},
      {D3DCMP_GREATER, true, 0.7f, true, false},   {D3DCMP_LESSEQUAL, false, 0.7f, true, true},
      {D3DCMP_ALWAYS, true, 0.9f, true, true},     {D3DCMP_NEVER, true, 0.1f, false, false},
  };
  for (const Case& c : cases) {
    // Depth is cleared to 1.0 for every case, so no case inherits the previous one's depth.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBack, 1.0f, 0), D3D_OK);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, c.write_first);
    DrawQuads(Quad(0, 0, 32, 32, 0xFFFF0000, 0, 0, 1, 1, 0.5f));
    // The second quad always writes depth. Only the first quad's write is varied.
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ZFUNC, c.func);
    DrawQuads(Quad(16, 16, 48, 48, 0xFF00FF00, 0, 0, 1, 1, c.z_second));
    Image img = Frame();
    EXPECT_EQ(img.At(20, 20), c.second_wins ? 0xFF00FF00u : 0xFFFF0000u) << "func " << c.func << " z " << c.z_second;
    EXPECT_EQ(img.At(40, 40), c.second_alone ? 0xFF00FF00u : kBack) << "func " << c.func;
  }
  // Depth values are z scaled to 16 bits.
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  DrawQuads(Quad(0, 0, 8, 8, 0xFFFFFFFF, 0, 0, 1, 1, 0.25f));
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(dev_->GetDepthStencilSurface(&depth), D3D_OK);
  std::vector<uint16_t> z = standin::d3d8::ReadDepth(depth);
  depth->Release();
  // 0.25 × 65535 = 16383.75, stored as 16384.
  EXPECT_EQ(z[3 * 64 + 3], 16384);
  // Outside the 8 by 8 quad, the cleared 1.0 remains as the largest 16-bit value.
  EXPECT_EQ(z[3 * 64 + 20], 65535);
  // Depth outside 0..1 is clipped away.
  Clear(kBack);
  // The depth function is still ALWAYS, so only clipping against 0..1 can keep these quads off the
  // target.
  DrawQuads(Quad(0, 0, 8, 8, 0xFFFFFFFF, 0, 0, 1, 1, 1.5f));
  DrawQuads(Quad(8, 0, 16, 8, 0xFFFFFFFF, 0, 0, 1, 1, -0.25f));
  EXPECT_EQ(Frame().At(3, 3), kBack);
  EXPECT_EQ(Frame().At(12, 3), kBack);
}

TEST_F(RasterTest, TextureAddressingWrapsClampsAndMirrors) {
  NoBlendNoTest();
  std::vector<uint32_t> texels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  IDirect3DTexture8* tex = MakeTexture(4, 1, texels);
  struct Case {
    DWORD mode;
    // 3 units of u over 12 pixels gives one texel per pixel. Pixel x samples u = −1 + (x + 0.5) /
    // 4. At x = 0, u = −0.875: wrap gives 0.125 (texel 1), clamp gives texel 1, and mirror gives
    // 0.875 (texel 4).
    std::vector<uint32_t> row;  // u from -1 to 2 over 12 pixels: texel per pixel
  };
  const Case cases[] = {
      {D3DTADDRESS_WRAP, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}},
      {D3DTADDRESS_CLAMP, {1, 1, 1, 1, 1, 2, 3, 4, 4, 4, 4, 4}},
      {D3DTADDRESS_MIRROR, {4, 3, 2, 1, 1, 2, 3, 4, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
    Clear(kBack);
    DrawQuads(Quad(0, 0, 12, 1, 0xFFFFFFFF, -1, 0, 2, 1), tex);
    Image img = Frame();
    for (int x = 0; x < 12; ++x) EXPECT_EQ(img.At(x, 0), 0xFF000000u | c.row[x]) << "mode " << c.mode << " x " << x;
  }
  tex->Release();
}

TEST_F(RasterTest, LinearFilteringBlendsNeighbouringTexels) {
  NoBlendNoTest();
  // A black texel beside a white one, so the blue channel equals the filter weight.
  IDirect3DTexture8* tex = MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
  dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  Clear(kBack);
  // Two texels over 8 pixels, so each texel spans 4 pixels.
  DrawQuads(Quad(0, 0, 8, 1, 0xFFFFFFFF), tex);
  Image img = Frame();
  // Pixel x samples u = (x + 0.5) / 8 of 2 texels: texel position
  // (x + 0.5) / 4 - 0.5, clamped; weights in 1/256 steps.
  for (int x = 0; x < 8; ++x) {
    double pos = std::clamp((x + 0.5) / 4 - 0.5, 0.0, 1.0);
    uint32_t f = static_cast<uint32_t>(pos * 256);
    // For example, x = 3 gives position 0.375 and f = 96, so 255 × 96 >> 8 = 95. x = 0 clamps to 0
    // and x = 7 clamps to f = 256, which gives 255.
    uint32_t expected = (255 * f) >> 8;
    EXPECT_EQ(Channel(img.At(x, 0), 0), expected) << x;
  }
  tex->Release();
}

// Whatever texture coordinates, depths and slivers a game sends, the fixed
// point of the spans never overflows, and a sliver's pixels take their own
// interpolated colour.
TEST_F(RasterTest, ExtremeAttributesAndSliversDrawSafely) {
  CreateDevice(64, 64, true);
  NoBlendNoTest();
  // Every fragment passes the depth test, so the extreme depths below are rasterised instead of
  // rejected.
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  IDirect3DTexture8* tex = MakeTexture(2, 2, {0xFFFFFFFF, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000});
  // Coordinates up to 3e38, close to the largest float, in both signs.
  const float big[] = {1e6f, 1e12f, 1e15f, 1e20f, -1e20f, 3e38f};
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    for (float b : big) {
      // Labels any failure inside this scope with the value b.
      SCOPED_TRACE(b);
      DrawQuads(Quad(10, 10, 50, 50, 0xFFFFFFFF, 0, 0, b, b), tex);  // a rectangle
      std::vector<Vertex> skew = Quad(10, 10, 50, 50, 0xFFFFFFFF, -b, 0, b, 1);
      // Moving one corner 3 pixels keeps this quad off any path limited to rectangles.
      skew[1].x += 3;  // no longer a rectangle
      DrawQuads(skew, tex);
      DrawLines({{1, 1, 0.5f, 0xFFFFFFFF, -b, 0}, {60, 5, 0.5f, 0xFFFFFFFF, b, b}}, tex);
      std::vector<Vertex> deep = Quad(10, 10, 50, 50, 0xFFFFFFFF);
      deep[0].z = -b;
      deep[2].z = b;
      DrawQuads(deep);
      DrawLines({{1, 1, -b, 0xFFFFFFFF, 0, 0}, {60, 5, b, 0xFFFFFFFF, 0, 0}});
      // Both ends lie b pixels down, far past the target.
      DrawLines({{1, b, 0.5f, 0xFFFFFFFF, 0, 0}, {60, b, 0.5f, 0xFFFFFFFF, 0, 0}});  // far off the screen
    }
  }
  // With every draw finished, releasing the texture must free it.
  EXPECT_EQ(tex->Release(), 0u);

  // Slivers 1/256 of a pixel wide, whose colour changes by whole channel
  // ranges per pixel across them: the pixels they cover on their left edge
  // (the centres of one column) take the blend of its two ends.
  Clear(kBack);
  // Left edges on the centres of columns 0 and 30, with the red slivers 10 pixels to their right.
  for (float left : {0.5f, 30.5f}) {
    // Black at the top, blue at the bottom, white at the side.
    DrawTriangles({{left, 0, 0.5f, 0xFF000000, 0, 0},
                   {left + 1.0f / 256, 0, 0.5f, 0xFFFFFFFF, 0, 0},
                   {left, 64, 0.5f, 0xFF0000FF, 0, 0}});
    // Red at the top and halfway down the side, black at the bottom.
    DrawTriangles({{left + 10, 0, 0.5f, 0xFFFF0000, 0, 0},
                   {left + 10 + 1.0f / 256, 32, 0.5f, 0xFFFF0000, 0, 0},
                   {left + 10, 64, 0.5f, 0xFF000000, 0, 0}});
  }
  Image img = Frame();
  // Columns 0 and 30 run from black to blue, and columns 10 and 40 from red to black.
  for (int x : {0, 30, 10, 40}) {
    bool red = x == 10 || x == 40;
    int covered = 0;
    for (int y = 0; y < 64; ++y) {
      uint32_t c = img.At(x, y);
      if (c == kBack) continue;
      ++covered;
      // For example, row 31 has its centre at 31.5 / 64 ≈ 0.49 of the way down, so the channel
      // should be about 125.
      double t = (y + 0.5) / 64;
      EXPECT_NEAR(static_cast<double>(Channel(c, red ? 16 : 0)), 255.0 * (red ? 1 - t : t), 1.0) << x << "," << y;
      // The two channels that should stay zero: red and green for the blue slivers, green and blue
      // for the red ones.
      EXPECT_EQ(c & (red ? 0x00FFFFu : 0xFFFF00u), 0u) << x << "," << y;
    }
    // At least 33 of the 64 rows must be lit in each column.
    EXPECT_GT(covered, 32) << "column " << x;
  }
}

TEST_F(RasterTest, ViewportClipsDrawingAndClear) {
  NoBlendNoTest();
  Clear(kBack);
  // A viewport at x 10, y 12 with size 20 by 8 and depth 0..1.
  D3DVIEWPORT8 vp = {10, 12, 20, 8, 0, 1};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  // With the engine's clipping projection the viewport is the whole range.
  D3DXMATRIX scale, move, ortho, proj;
  D3DXMatrixScaling(&scale, 1, -1, 1);
  D3DXMatrixTranslation(&move, -0.5f, 0.5f, 0);
  // x 10..30 and flipped y 12..20, after the half-pixel shift, fill the clip range, so vertex
  // coordinates stay in target pixels.
  D3DXMatrixOrthoOffCenterLH(&ortho, 10, 30, -20, -12, 0, 1);
  D3DXMatrixMultiply(&proj, &scale, &move);
  D3DXMatrixMultiply(&proj, &proj, &ortho);
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  // The quad covers the whole target, so only the viewport limits what is drawn.
  DrawQuads(Quad(0, 0, 64, 64, 0xFF00FF00));
  D3DRECT r = {0, 0, 12, 14};
  // The clear rectangle is clipped to the viewport too: only x 10..11 and y 12..13 turn red.
  ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  Image img = Frame();
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      bool in_vp = x >= 10 && x < 30 && y >= 12 && y < 20;
      bool cleared = in_vp && x < 12 && y < 14;
      ASSERT_EQ(img.At(x, y), cleared ? 0xFFFF0000u : in_vp ? 0xFF00FF00u : kBack) << x << "," << y;
    }
  ExpectInvalid(0);
  // x from 60 with width 10 reaches 70, past the 64-pixel target.
  D3DVIEWPORT8 outside = {60, 0, 10, 10, 0, 1};
  EXPECT_EQ(dev_->SetViewport(&outside), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "SetViewport outside");
}

TEST_F(RasterTest, CullingFollowsWindingOnScreen) {
  NoBlendNoTest();
  // From (0,0) to (8,0) to (0,8) turns clockwise with y pointing down on screen. Pixel (1, 1) lies
  // inside it.
  std::vector<Vertex> clockwise = {{0, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {8, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {0, 8, 0.5f, 0xFFFFFFFF, 0, 0}};
  std::vector<Vertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
  // CCW culls counter-clockwise triangles and CW culls clockwise ones.
  const std::tuple<DWORD, bool, bool> cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
  for (auto [mode, cw_drawn, ccw_drawn] : cases) {
    dev_->SetRenderState(D3DRS_CULLMODE, mode);
    Clear(kBack);
    DrawTriangles(clockwise);
    EXPECT_EQ(Frame().At(1, 1) != kBack, cw_drawn) << mode;
    Clear(kBack);
    DrawTriangles(counter);
    EXPECT_EQ(Frame().At(1, 1) != kBack, ccw_drawn) << mode;
  }
}

TEST_F(RasterTest, LightingWithoutNormalsLeavesOnlyAlpha) {
  NoBlendNoTest();
  dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
  // Cleared to white, so the black colour channels expected below can only come from the draw.
  Target t = BeginTarget(4, 4, 0xFFFFFFFF);
  DrawQuads(Quad(0, 0, 4, 4, 0x80FF8040));
  EXPECT_EQ(EndTarget(t).At(1, 1), 0x80000000u);
}

TEST_F(RasterTest, SixteenBitBackBufferQuantisesAndBlends) {
  // The device is released before it is recreated with a 16-bit back buffer and matching desktop
  // mode.
  ReleaseDevice();
  standin::d3d8::SetDesktopMode({800, 600, 60, D3DFMT_R5G6B5});
  pp_.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp_, &dev_), D3D_OK);
  EngineSetup(64, 64);
  Clear(0xFF000000);
  DrawQuads(Quad(0, 0, 8, 8, 0xFF848281));
  DrawQuads(Quad(8, 0, 16, 8, 0x80FFFFFF));
  Image img = Frame();
  // 0x84 -> 16 of 31 -> 0x84; 0x82 -> 32 of 63 -> 0x82; 0x81 -> 16 of 31 -> 0x84.
  EXPECT_EQ(img.At(2, 2), 0xFF848284u);
  // Half white over black: 128 -> 16 of 31 (0x84), 32 of 63 (0x82).
  EXPECT_EQ(img.At(10, 2), 0xFF848284u);
}

TEST_F(RasterTest, SixteenBitTexturesSampleDecoded) {
  NoBlendNoTest();
  // Per the expected values below, each stored 4-bit channel n reads back as n × 17. For example,
  // 0xA becomes 0xAA and 0x5 becomes 0x55.
  IDirect3DTexture8* tex = MakeTexture(2, 1, {0xF0F0A050, 0x10203040}, D3DFMT_A4R4G4B4);
  Target t = BeginTarget(2, 1, 0);
  DrawQuads(Quad(0, 0, 2, 1, 0xFFFFFFFF), tex);
  Image img = EndTarget(t);
  EXPECT_EQ(img.At(0, 0), 0xFFFFAA55u);
  EXPECT_EQ(img.At(1, 0), 0x11223344u);
  tex->Release();
}

TEST_F(RasterTest, AFramePictureForAPerson) {
  CreateDevice(320, 240);
  Clear(0xFF1A2433);
  // A gradient triangle, alpha-blended sprites with a pattern, additive
  // glows, and a frame of lines.
  std::vector<Vertex> tri = {{20, 220, 0.5f, 0xFFFF3030, 0, 0}, {160, 20, 0.5f, 0xFF30FF30, 0, 0},
                             {300, 220, 0.5f, 0xFF3030FF, 0, 0}};
  DrawTriangles(tri);
  Picture p = Pattern(32, 32, true);
  IDirect3DTexture8* tex = MakeTexture(32, 32, p.argb);
  std::vector<Vertex> sprites;
  for (int i = 0; i < 8; ++i) {
    // Eight 32 by 32 sprites, 36 pixels apart, with odd ones 20 pixels lower.
    auto q = Quad(24.0f + i * 36, 100.0f + (i % 2) * 20, 56.0f + i * 36, 132.0f + (i % 2) * 20, 0xFFFFFFFF);
    sprites.insert(sprites.end(), q.begin(), q.end());
  }
  DrawQuads(sprites, tex);
  // ONE as the destination factor makes the glow additive. The next step restores the alpha blend.
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  DrawQuads(Quad(120, 160, 200, 200, 0x80FFC040));
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Pairs of vertices form the four sides of a frame 4 pixels in from each edge.
  DrawLines({{4, 4, 0.5f, 0xFFFFFFFF, 0, 0}, {316, 4, 0.5f, 0xFFFFFFFF, 0, 0},
             {316, 4, 0.5f, 0xFFFFFFFF, 0, 0}, {316, 236, 0.5f, 0xFFFFFFFF, 0, 0},
             {316, 236, 0.5f, 0xFFFFFFFF, 0, 0}, {4, 236, 0.5f, 0xFFFFFFFF, 0, 0},
             {4, 236, 0.5f, 0xFFFFFFFF, 0, 0}, {4, 4, 0.5f, 0xFFFFFFFF, 0, 0}});
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The image that Present delivered, read after the call.
  Image frame = standin::d3d8::LastPresented().image;
  EXPECT_EQ(frame.width, 320);
  // Writes the frame to a PNG file for a person to look at.
  EXPECT_TRUE(standin::d3d8::SavePng(frame, "d3d8_frame.png"));
  // A pixel on the top side of the white frame.
  EXPECT_EQ(frame.At(160, 4), 0xFFFFFFFFu);
  // The corner outside the frame, which nothing drew over, keeps the clear colour.
  EXPECT_EQ(frame.At(2, 2), 0xFF1A2433u);
  tex->Release();
}

}  // namespace
}  // namespace d3dtest

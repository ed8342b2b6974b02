// Pixels of the software device checked against values worked out here:
// texels of a turned texture, depth left alone without the depth test,
// Gouraud colours rounded to the nearest step, and the mip level nearest to
// the minification. Each runs on the fast paths and on the general one.

#include <cmath>
#include <cstring>

#include "support/d3d_test.h"

namespace d3dtest {
namespace {

using standin::d3d8::Image;

constexpr uint32_t kBack = 0xFF000000;

class RasterSamplingTest : public DeviceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    standin::d3d8::SetFastPathsEnabled(GetParam());
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
};

// A texture turned on the quad: along each row of pixels the texture's row
// changes, so no row of texels may be taken for the whole span.
TEST_P(RasterSamplingTest, ATurnedTextureTakesEachTexelFromItsOwnRow) {
  Picture p = Pattern(16, 16, false);
  IDirect3DTexture8* tex = MakeTexture(16, 16, p.argb);
  struct Case {
    const char* what;
    float u[4], v[4];  // top-left, top-right, bottom-right, bottom-left
    // The texel (column, row) that pixel (x, y) of the quad shows.
    int (*column)(int x, int y);
    int (*row)(int x, int y);
  } cases[] = {
      {"turned a quarter", {0, 0, 1, 1}, {1, 0, 0, 1}, [](int, int y) { return y; }, [](int x, int) { return 15 - x; }},
      {"mirrored across the diagonal", {0, 0, 1, 1}, {0, 1, 1, 0}, [](int, int y) { return y; },
       [](int x, int) { return x; }},
      {"turned three quarters", {1, 1, 0, 0}, {0, 1, 1, 0}, [](int, int y) { return 15 - y; },
       [](int x, int) { return x; }},
  };
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {  // linear on texel centres samples one texel
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    for (const Case& c : cases) {
      Clear(kBack);
      std::vector<Vertex> q = Quad(8, 8, 24, 24, 0xFFFFFFFF);
      for (int i = 0; i < 4; ++i) {
        q[i].u = c.u[i];
        q[i].v = c.v[i];
      }
      DrawQuads(q, tex);
      Image img = Frame();
      int wrong = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const uint32_t want = p.At(c.column(x, y), c.row(x, y));
          if (img.At(8 + x, 8 + y) != want && ++wrong <= 3) {
            ADD_FAILURE() << c.what << ", filter " << filter << ": pixel " << x << "," << y << " is " << std::hex
                          << img.At(8 + x, 8 + y) << ", not " << want;
          }
        }
      EXPECT_EQ(wrong, 0) << c.what << ", filter " << filter;
    }
  }
  tex->Release();
}

// Without the depth test the depth buffer is neither read nor written, also
// with depth writes on: a later test finds the depth it was cleared to.
TEST_P(RasterSamplingTest, NoDepthIsWrittenWhileTheDepthTestIsOff) {
  CreateDevice(64, 64, true);
  standin::d3d8::SetFastPathsEnabled(GetParam());
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  struct Case {
    const char* what;
    uint32_t left, right;  // vertex colours: one colour, or a Gouraud span
  } cases[] = {{"one colour", 0xFFFF0000, 0xFFFF0000}, {"Gouraud", 0xFFFF0000, 0xFF0000FF}};
  for (const Case& c : cases) {
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBack, 1.0f, 0), D3D_OK);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    std::vector<Vertex> near = Quad(0, 0, 32, 32, c.left, 0, 0, 1, 1, 0.25f);
    near[1].color = near[2].color = c.right;
    DrawQuads(near);
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(dev_->GetDepthStencilSurface(&depth), D3D_OK);
    std::vector<uint16_t> z = standin::d3d8::ReadDepth(depth);
    depth->Release();
    EXPECT_EQ(z[10 * 64 + 10], 65535) << c.what;
    // With the test on again, a farther quad still passes where the first was.
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    DrawQuads(Quad(0, 0, 32, 32, 0xFF00FF00, 0, 0, 1, 1, 0.75f));
    EXPECT_EQ(Frame().At(10, 10), 0xFF00FF00u) << c.what;
  }
}

// Colours interpolated between vertices are rounded to the nearest step:
// across 64 pixels from 0 to 255 a pixel centre x + 0.5 has the value
// 255 (2x + 1) / 128, never halfway between two steps.
TEST_P(RasterSamplingTest, GouraudColoursRoundToTheNearestStep) {
  Clear(kBack);
  std::vector<Vertex> q = {{0, 0, 0.5f, 0xFF00FF00, 0, 0},
                           {64, 0, 0.5f, 0xFFFF00FF, 0, 0},
                           {64, 4, 0.5f, 0xFFFF00FF, 0, 0},
                           {0, 4, 0.5f, 0xFF00FF00, 0, 0}};
  DrawQuads(q);
  Image img = Frame();
  int wrong = 0;
  for (int x = 0; x < 64; ++x) {
    const uint32_t up = static_cast<uint32_t>(std::lround(255.0 * (2 * x + 1) / 128));
    const uint32_t want = 0xFF000000u | up << 16 | (255 - up) << 8 | up;
    for (int y = 0; y < 4; ++y) {
      if (img.At(x, y) != want && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << img.At(x, y) << ", not " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// With mipmaps, a quad drawn smaller than its texture samples the level
// whose size is nearest: log2 of the texels per pixel, rounded. With one
// level and filters that differ, a quad drawn smaller, turned or not, is
// filtered as minified and one drawn larger as magnified.
TEST_P(RasterSamplingTest, MinifiedQuadsSampleTheNearestMipLevelWithTheirFilter) {
  const uint32_t kLevelColour[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 64, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  for (UINT level = 0; level < 5; ++level) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
    const int side = 64 >> level;
    for (int y = 0; y < side; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
      for (int x = 0; x < side; ++x) row[x] = kLevelColour[level];
    }
    tex->UnlockRect(level);
  }
  struct Case {
    float size;  // of the quad, in pixels: 64 / size texels per pixel
    int level;
  } cases[] = {
      {64, 0},  // 1 texel per pixel
      {50, 0},  // 1.28: log2 0.36
      {40, 1},  // 1.6: log2 0.68
      {26, 1},  // 2.46: log2 1.30
      {21, 2},  // 3.05: log2 1.61
      {13, 2},  // 4.92: log2 2.30
      {10, 3},  // 6.4: log2 2.68
      {5, 4},   // 12.8: log2 3.68
  };
  for (DWORD mip : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    dev_->SetTextureStageState(0, D3DTSS_MIPFILTER, mip);
    for (const Case& c : cases) {
      Clear(kBack);
      DrawQuads(Quad(0, 0, c.size, c.size, 0xFFFFFFFF), tex);
      EXPECT_EQ(Frame().At(2, 2), kLevelColour[c.level]) << "a quad of " << c.size << " pixels, mip filter " << mip;
    }
  }
  tex->Release();

  Picture p = Pattern(16, 16, false);
  IDirect3DTexture8* one_level = MakeTexture(16, 16, p.argb);
  dev_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  // The whole texture on a square of side 2 * half pixels around the centre.
  auto square = [](float half, float angle) {
    std::vector<Vertex> q = Quad(0, 0, 0, 0, 0xFFFFFFFF);
    const float ox[4] = {-half, half, half, -half}, oy[4] = {-half, -half, half, half};
    for (int k = 0; k < 4; ++k) {
      q[k].x = 32 + ox[k] * std::cos(angle) - oy[k] * std::sin(angle);
      q[k].y = 32 + ox[k] * std::sin(angle) + oy[k] * std::cos(angle);
    }
    return q;
  };
  auto draw = [&](const std::vector<Vertex>& q, DWORD min, DWORD mag) {
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, min);
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, mag);
    Clear(kBack);
    DrawQuads(q, one_level);
    return Frame().pixels;
  };
  for (float half : {5.f, 20.f}) {  // 1.6 and 0.4 texels per pixel
    for (bool turned : {false, true}) {
      const std::vector<Vertex> q = square(half, turned ? 0.3f : 0.f);
      for (auto [min, mag] : {std::pair{D3DTEXF_POINT, D3DTEXF_LINEAR}, std::pair{D3DTEXF_LINEAR, D3DTEXF_POINT}}) {
        const DWORD used = half < 8 ? min : mag, other = half < 8 ? mag : min;
        const auto drawn = draw(q, min, mag);
        EXPECT_EQ(drawn, draw(q, used, used))
            << "a square of " << 2 * half << " pixels" << (turned ? ", turned" : "") << ", filters " << min << "/"
            << mag;
        EXPECT_NE(drawn, draw(q, other, other)) << "the two filters draw the same square";
      }
    }
  }
  one_level->Release();
}

INSTANTIATE_TEST_SUITE_P(FastAndGeneral, RasterSamplingTest, ::testing::Bool());

}  // namespace
}  // namespace d3dtest

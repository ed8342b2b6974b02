// Graphics of the engine core on the software Direct3D device: the batch and
// its draw calls, scenes, lost devices, resizing, render targets, textures,
// clipping, the view transform, screenshots, and the pixels that come out.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "support/d3d_test.h"
#include "testing/temp_dir.h"

namespace {

using coretest::BackBuffer;
using coretest::CoreTest;
using coretest::MakeQuad;
using standin::d3d8::DrawCall;
using standin::d3d8::Image;
using standin::d3d8::Journal;

constexpr uint32_t kOpaqueRed = 0xFFFF0000;

// Each test starts with the core already up through Initiate, so the screen is the 800 x 600 back
// buffer that the pixel checks below take as their full frame.
class GfxTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(Initiate());
  }

  // A texture of w x h with the given ARGB texels (written through a lock).
  uint32_t MakeTexture(int w, int h, const std::vector<uint32_t>& texels) {
    // Makes a texture of w x h through Texture_Create and fills it through a lock; texels must
    // hold at least w * h values, row by row.
    uint32_t tex = core_->Texture_Create(w, h);
    EXPECT_NE(tex, 0u);
    uint32_t* p = core_->Texture_Lock(tex, false);
    EXPECT_NE(p, nullptr);
    // When the lock fails the handle is still returned with nothing written, so the failed EXPECT
    // is reported and the test carries on.
    if (!p) return tex;
    // Rows of 32-bit texels follow each other without padding, as the
    // engine's callers assume.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p[y * w + x] = texels[static_cast<size_t>(y) * w + x];
    // The unlock has to follow the writes, otherwise the texture could not be drawn from in the
    // next scene.
    core_->Texture_Unlock(tex);
    return tex;
  }

  // Draws quads in one scene and returns the frame.
  Image Draw(const std::vector<Quad>& quads, uint32_t clear = 0xFF000000) {
    // A refused BeginScene is reported together with the core's last error; the frame returned is
    // then whatever was presented last.
    EXPECT_TRUE(core_->Gfx_BeginScene()) << core_->System_GetLastError();
    core_->Gfx_Clear(clear);
    for (const Quad& q : quads) core_->Gfx_DrawQuad(&q);
    core_->Gfx_EndScene();
    return standin::d3d8::LastPresented().image;
  }
};

// Pixels of the frame inside [x0, x1) x [y0, y1) equal `inside`, all others `outside`.
::testing::AssertionResult Covers(const Image& img, int x0, int y0, int x1, int y1, uint32_t inside,
                                  uint32_t outside) {
  // Walks every pixel of the image and stops at the first mismatch, naming its coordinates and its
  // colour in hex; the rectangle is half-open, so (3, 3, 5, 5) covers exactly the four pixels
  // (3..4, 3..4).
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      uint32_t want = in ? inside : outside;
      if (img.At(x, y) != want)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << img.At(x, y)
                                             << ", want " << want;
    }
  return ::testing::AssertionSuccess();
}

// Rounds v / 255 to the nearest whole number, since (2v + 255) / 510 is floor(v / 255 + 0.5); for
// example 192 * 128 = 24576 gives 49407 / 510 = 96, which is 96.38 rounded.
uint32_t Round255(uint32_t v) { return (v * 2 + 255) / 510; }

// ---- The batch and its draw calls -----------------------------------------------------

TEST_F(GfxTest, A1001stQuadMakesASecondDrawCall) {
  // The texture is white and opaque, so only the batching is under test: 1000 quads of two
  // triangles fill the first call with 2000 primitives, and the 1001st goes into a second call of
  // 2.
  uint32_t tex = MakeTexture(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  // Cleared after the texture is made so that the journal holds only this scene's draw calls.
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene());
  Quad q = MakeQuad(0, 0, 4, 4, 0xFFFFFFFF, tex);
  for (int i = 0; i < 1001; ++i) core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  std::vector<DrawCall> calls = Journal();
  ASSERT_EQ(calls.size(), 2u);
  for (const DrawCall& c : calls) {
    EXPECT_EQ(c.type, D3DPT_TRIANGLELIST);
    EXPECT_TRUE(c.indexed);
    EXPECT_EQ(c.texture, core_->Texture_Get(tex));
  }
  EXPECT_EQ(calls[0].primitives, 2000u);
  EXPECT_EQ(calls[1].primitives, 2u);
}

// A batch holds 2000 lines or 1333 triangles, so 2001 lines make calls of 2000 and 1, and 1334
// triangles make 1333 and 1; the lone line is flushed when the first triangle changes the kind.
TEST_F(GfxTest, FullBatchesOfEveryKind) {
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene());
  for (int i = 0; i < 2001; ++i) core_->Gfx_DrawLine(0, 0, 5, 5, 0xFFFFFFFF);
  // A zero-filled triangle with v0 at the origin, v1 at (5, 0) and v2 at (0, 5), untextured.
  Triangle t{};
  t.v[1].x = 5;
  t.v[2].y = 5;
  t.blend = BlendDefault;
  for (int i = 0; i < 1334; ++i) core_->Gfx_DrawTriangle(&t);
  core_->Gfx_EndScene();
  std::vector<DrawCall> calls = Journal();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].type, D3DPT_LINELIST);
  EXPECT_EQ(calls[0].primitives, 2000u);
  EXPECT_EQ(calls[1].primitives, 1u);
  EXPECT_EQ(calls[2].type, D3DPT_TRIANGLELIST);
  EXPECT_FALSE(calls[2].indexed);
  EXPECT_EQ(calls[2].primitives, 1333u);
  EXPECT_EQ(calls[3].primitives, 1u);
}

TEST_F(GfxTest, ALineAfterQuadsFlushesThemAndUnsetsTheTexture) {
  uint32_t tex = MakeTexture(1, 1, {0xFFFFFFFF});
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene());
  // Blend 0 lacks the alpha-blend bit, which the expectations below show as a destination blend of
  // ONE.
  Quad q = MakeQuad(0, 0, 4, 4, 0xFFFFFFFF, tex, 0 /* additive */);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_DrawLine(0, 10, 20, 10, 0xFFFFFFFF);
  core_->Gfx_EndScene();
  std::vector<DrawCall> calls = Journal();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].primitives, 4u);
  EXPECT_EQ(calls[0].texture, core_->Texture_Get(tex));
  EXPECT_EQ(calls[0].dest_blend, static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(calls[1].type, D3DPT_LINELIST);
  EXPECT_EQ(calls[1].primitives, 1u);
  // Lines are drawn untextured and with the default blend, whatever the quads before them had set.
  EXPECT_EQ(calls[1].texture, nullptr);
  EXPECT_EQ(calls[1].dest_blend, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
}

TEST_F(GfxTest, BlendBitsSetTheirStatesAndEveryChangeBreaksTheBatch) {
  uint32_t a = MakeTexture(1, 1, {0xFFFFFFFF});
  uint32_t b = MakeTexture(1, 1, {0xFFFFFFFF});
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene());
  struct Step {
    uint32_t tex;
    int blend;
  };
  // The first two steps are identical and share a batch; each later step changes either the
  // texture or the blend, so six quads make five draw calls.
  const Step steps[] = {{a, 2}, {a, 2}, {b, 2}, {b, BlendColorAdd | BlendAlphaBlend}, {b, BlendZWrite}, {b, 0}};
  for (const Step& s : steps) {
    Quad q = MakeQuad(0, 0, 4, 4, 0xFFFFFFFF, s.tex, s.blend);
    core_->Gfx_DrawQuad(&q);
  }
  core_->Gfx_EndScene();
  std::vector<DrawCall> calls = Journal();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].primitives, 4u);  // the first two share a batch
  struct Want {
    IDirect3DBaseTexture8* tex;
    DWORD dest;
    bool z_write;
    DWORD color_op;
  };
  // From these rows, BlendColorAdd switches the colour stage from MODULATE to ADD, a blend without
  // BlendAlphaBlend gives a destination of ONE, and BlendZWrite turns depth writes on.
  const Want want[] = {
      {core_->Texture_Get(a), D3DBLEND_INVSRCALPHA, false, D3DTOP_MODULATE},
      {core_->Texture_Get(b), D3DBLEND_INVSRCALPHA, false, D3DTOP_MODULATE},
      {core_->Texture_Get(b), D3DBLEND_INVSRCALPHA, false, D3DTOP_ADD},
      {core_->Texture_Get(b), D3DBLEND_ONE, true, D3DTOP_MODULATE},
      {core_->Texture_Get(b), D3DBLEND_ONE, false, D3DTOP_MODULATE},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(calls[i].texture, want[i].tex) << i;
    EXPECT_EQ(calls[i].dest_blend, want[i].dest) << i;
    EXPECT_EQ(calls[i].z_write, want[i].z_write) << i;
    EXPECT_EQ(calls[i].color_op, want[i].color_op) << i;
    // Every call keeps alpha blending on with a source factor of SRCALPHA, and an alpha test that
    // passes only alpha >= 1.
    EXPECT_TRUE(calls[i].alpha_blend) << i;
    EXPECT_EQ(calls[i].src_blend, static_cast<DWORD>(D3DBLEND_SRCALPHA)) << i;
    EXPECT_TRUE(calls[i].alpha_test) << i;
    EXPECT_EQ(calls[i].alpha_ref, 1u) << i;
    EXPECT_EQ(calls[i].alpha_func, static_cast<DWORD>(D3DCMP_GREATEREQUAL)) << i;
    EXPECT_EQ(calls[i].alpha_op, static_cast<DWORD>(D3DTOP_MODULATE)) << i;
  }
}

TEST_F(GfxTest, TheTextureFilterStateSwitchesLinearAndPoint) {
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_DrawLine(0, 0, 5, 5);
  // The default filter is linear; changing the state mid-scene must flush the pending line first,
  // so that the line keeps LINEAR and only the next one gets POINT.
  core_->System_SetState(State_TextureFilter, false);  // flushes the line first
  core_->Gfx_DrawLine(0, 0, 5, 5);
  core_->Gfx_EndScene();
  std::vector<DrawCall> calls = Journal();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mag_filter, static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(calls[0].min_filter, static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(calls[1].mag_filter, static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(calls[1].min_filter, static_cast<DWORD>(D3DTEXF_POINT));
}

TEST_F(GfxTest, StartAndFinishBatchWriteWholePrimitives) {
  ASSERT_TRUE(core_->Gfx_BeginScene());
  int max = -1;
  // Kinds 5 and 1 are not among the PrimLines, PrimTriangles and PrimQuads cases below, and
  // StartBatch refuses them with a null pointer.
  EXPECT_EQ(core_->Gfx_StartBatch(5, 0, BlendDefault, &max), nullptr);
  EXPECT_EQ(core_->Gfx_StartBatch(1, 0, BlendDefault, &max), nullptr);
  struct Case {
    int kind;
    int max;
    D3DPRIMITIVETYPE type;
    UINT per_call;
  };
  // The quads' maximum of 1000 makes 2000 triangles per call, which is why per_call is 2 for them
  // and 1 for the other kinds.
  for (Case c : {Case{PrimLines, 2000, D3DPT_LINELIST, 1}, Case{PrimTriangles, 1333, D3DPT_TRIANGLELIST, 1},
                 Case{PrimQuads, 1000, D3DPT_TRIANGLELIST, 2}}) {
    standin::d3d8::ClearJournal();
    Vertex* v = core_->Gfx_StartBatch(c.kind, 0, BlendDefault, &max);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(max, c.max);
    // 4000 vertices is the largest batch: 2000 lines of two, 1000 quads of four, and 1333
    // triangles of three (3999); zeroing them gives the clamped draw defined vertices.
    std::memset(v, 0, sizeof(Vertex) * 4000);
    // A count above the maximum is clamped to the whole batch, so the journal shows max * per_call
    // primitives.
    core_->Gfx_FinishBatch(c.max + 50);  // more than it holds: the whole batch
    core_->Gfx_FlushBatch(false);
    core_->Gfx_StartBatch(c.kind, 0, BlendDefault, &max);
    // A negative count finishes the batch with nothing in it, which leaves no second draw call
    // behind.
    core_->Gfx_FinishBatch(-3);  // nothing
    core_->Gfx_FlushBatch(false);
    std::vector<DrawCall> calls = Journal();
    ASSERT_EQ(calls.size(), 1u) << c.kind;
    EXPECT_EQ(calls[0].type, c.type);
    EXPECT_EQ(calls[0].primitives, static_cast<UINT>(c.max) * c.per_call);
  }
  core_->Gfx_EndScene();
}

TEST_F(GfxTest, RunsReserveWholeGlyphsAndFlushWhenFull) {
  uint32_t tex = MakeTexture(1, 1, {0xFFFFFFFF});
  // Outside a scene a run cannot begin, and Reserve then returns null.
  EXPECT_FALSE(core_->Gfx_BeginRun(PrimTriangles, tex));  // no scene
  EXPECT_EQ(core_->Gfx_Reserve(6, 2), nullptr);
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_DrawLine(0, 0, 1, 1);
  ASSERT_TRUE(core_->Gfx_BeginRun(PrimTriangles, tex));  // another kind: the line goes first
  EXPECT_EQ(Journal().size(), 1u);
  // Reserve wants vertices and primitives that match the run's kind: two triangles need exactly
  // six vertices, so five are refused.
  EXPECT_EQ(core_->Gfx_Reserve(5, 2), nullptr);     // six vertices make two triangles
  // 1334 triangles exceed the 1333 a batch holds, so no single reservation can take them.
  EXPECT_EQ(core_->Gfx_Reserve(4002, 1334), nullptr);  // more than a batch holds
  EXPECT_EQ(core_->Gfx_Reserve(0, 0), nullptr);
  Vertex* first = core_->Gfx_Reserve(6, 2);
  ASSERT_NE(first, nullptr);
  Vertex* last = first;
  // Each glyph takes 2 triangles; 666 glyphs fill 1332 of the 1333 slots, so the 667th (i == 666)
  // flushes the batch and starts again at the first vertex.
  for (int i = 1; i < 700; ++i) {
    Vertex* v = core_->Gfx_Reserve(6, 2);
    ASSERT_NE(v, nullptr);
    std::memset(v, 0, sizeof(Vertex) * 6);
    if (i == 666) {
      EXPECT_EQ(v, first) << "the 667th glyph starts a new batch at vertex 0";
    }
    last = v;
  }
  // The last glyph, i == 699, is the 34th of the new batch, so it sits 33 glyphs of six vertices
  // after the start.
  EXPECT_EQ(last, first + 6 * 33);
  core_->Gfx_EndScene();
  std::vector<DrawCall> calls = Journal();
  // The calls are the line flushed by BeginRun, the full batch of 666 glyphs (1332 triangles), and
  // the 34 glyphs that remain (68 triangles).
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].primitives, 1332u);
  EXPECT_EQ(calls[1].texture, core_->Texture_Get(tex));
  EXPECT_EQ(calls[2].primitives, 68u);
}

// With no scene open, every draw and batch call is ignored, and EndScene presents nothing.
TEST_F(GfxTest, DrawingWithoutAnOpenBatchDoesNothing) {
  standin::d3d8::ClearJournal();
  Quad q = MakeQuad(0, 0, 4, 4, 0xFFFFFFFF);
  Triangle t{};
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_DrawTriangle(&t);
  core_->Gfx_DrawLine(0, 0, 1, 1);
  int max = 0;
  EXPECT_EQ(core_->Gfx_StartBatch(PrimQuads, 0, BlendDefault, &max), nullptr);
  core_->Gfx_FinishBatch(10);
  core_->Gfx_EndScene();
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(standin::d3d8::PresentCount(), 0);
  // The next scene starts empty.
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_EndScene();
  EXPECT_TRUE(Journal().empty());
}

// ---- Scenes ------------------------------------------------------------------------------------

TEST_F(GfxTest, ASecondBeginSceneIsRefused) {
  ASSERT_TRUE(core_->Gfx_BeginScene());
  EXPECT_FALSE(core_->Gfx_BeginScene());
  // The second BeginScene is refused with this message as the last error and in the log, and it
  // leaves the first scene open.
  EXPECT_STREQ(core_->System_GetLastError(), "Gfx_BeginScene: Scene is already being rendered");
  EXPECT_EQ(LogLines().back(), "Gfx_BeginScene: Scene is already being rendered");
  core_->Gfx_EndScene();
  // The EndScene still closes and presents the first scene, and after that a new scene can begin.
  EXPECT_EQ(standin::d3d8::PresentCount(), 1);
  EXPECT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_EndScene();
}

TEST_F(GfxTest, AFailedBufferLockLeavesTheSceneClosed) {
  // A vertex buffer that cannot be locked makes BeginScene fail, so the draws and the EndScene
  // that follow find no scene open.
  standin::d3d8::FailNext(standin::d3d8::Op::LockVertexBuffer);
  EXPECT_FALSE(core_->Gfx_BeginScene());
  Quad q = MakeQuad(0, 0, 4, 4, 0xFFFFFFFF);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  EXPECT_EQ(standin::d3d8::PresentCount(), 0);
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_EndScene();
  EXPECT_EQ(standin::d3d8::PresentCount(), 1);
}

TEST_F(GfxTest, AFailedLockAfterAFlushEndsTheBatchButNotTheScene) {
  ASSERT_TRUE(core_->Gfx_BeginScene());
  standin::d3d8::ClearJournal();
  standin::d3d8::FailNext(standin::d3d8::Op::LockVertexBuffer);
  Quad q = MakeQuad(0, 0, 4, 4, 0xFFFFFFFF);
  core_->Gfx_DrawQuad(&q);
  // The line's kind flushes the quad, and the failed lock that follows leaves no batch, so the
  // second quad is dropped while the scene is still presented.
  core_->Gfx_DrawLine(0, 0, 1, 1);  // flushes the quad; the lock after it fails
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  EXPECT_EQ(Journal().size(), 1u);
  EXPECT_EQ(standin::d3d8::PresentCount(), 1);
  EXPECT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_EndScene();
}

// Set by Restored, the restore callback below, to show whether the core called it during a reset.
bool g_restored = false;
bool Restored() {
  g_restored = true;
  return true;
}

// A managed texture and a render target are made first, and the target is filled with white so
// that its contents after the reset can be told apart.
TEST_F(GfxTest, ALostDeviceWaitsAndIsResetInsideBeginScene) {
  uint32_t tex = MakeTexture(2, 1, {0xFF00FF00, 0xFF0000FF});
  uint32_t target = core_->Target_Create(64, 64, false);
  uint32_t target_tex = core_->Target_GetTexture(target);
  ASSERT_TRUE(core_->Gfx_BeginScene(target));
  core_->Gfx_Clear(0xFFFFFFFF);
  core_->Gfx_EndScene();
  g_restored = false;
  core_->System_SetState(State_GfxRestoreFunc, Restored);

  standin::d3d8::LoseDevice();
  // While the device is lost and cannot be reset, each BeginScene fails, and the restore callback
  // is not called.
  EXPECT_FALSE(core_->Gfx_BeginScene());
  EXPECT_FALSE(core_->Gfx_BeginScene());
  EXPECT_FALSE(g_restored);
  standin::d3d8::AllowReset();
  // Once a reset is possible, BeginScene itself resets the device and then runs the restore
  // callback.
  ASSERT_TRUE(core_->Gfx_BeginScene()) << core_->System_GetLastError();
  EXPECT_TRUE(g_restored);
  // The managed texture survived; the target came back, empty, under its handle.
  Quad q = MakeQuad(10, 10, 12, 11, 0xFFFFFFFF, tex);
  core_->System_SetState(State_TextureFilter, false);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  Image frame = standin::d3d8::LastPresented().image;
  EXPECT_EQ(frame.At(10, 10), 0xFF00FF00u);
  EXPECT_EQ(frame.At(11, 10), 0xFF0000FFu);
  EXPECT_EQ(core_->Target_GetTexture(target), target_tex);
  Image target_pixels = standin::d3d8::ReadTexture(core_->Texture_Get(target_tex));
  ASSERT_EQ(target_pixels.width, 64);
  // The target's texture is back under the same handle but lost its white; only the colour bits
  // are checked.
  EXPECT_EQ(target_pixels.At(5, 5) & 0xFFFFFF, 0u);
}

// Counts the calls of the restore callback, one for each device reset.
int g_resets = 0;
bool CountReset() {
  ++g_resets;
  return true;
}

// The presentation changes only when the frame rate passes between -1 (and
// other negatives) and the rest; each change resets the device.
TEST_F(GfxTest, TheFrameRateResetsTheDeviceWhenItsSignChanges) {
  g_resets = 0;
  core_->System_SetState(State_GfxRestoreFunc, CountReset);
  struct Step {
    int fps;
    int resets;
  } steps[] = {{30, 0}, {-1, 1}, {-1, 1}, {60, 2}, {0, 2}, {-5, 3}, {-1, 3}, {1, 4}};
  for (const Step& s : steps) {
    core_->System_SetState(State_Fps, s.fps);
    EXPECT_EQ(g_resets, s.resets) << "fps " << s.fps;
    EXPECT_EQ(core_->System_GetState(State_Fps), s.fps);
  }
  // The callback is removed before the count goes out of scope for later tests.
  core_->System_SetState(State_GfxRestoreFunc, nullptr);
  // The device draws on after the resets.
  Image frame = Draw({MakeQuad(3, 3, 5, 5, kOpaqueRed)});
  EXPECT_TRUE(Covers(frame, 3, 3, 5, 5, kOpaqueRed, 0xFF000000));
}

TEST_F(GfxTest, AResetReturnsDrawingToTheScreen) {
  uint32_t target = core_->Target_Create(32, 32, false);
  ASSERT_TRUE(core_->Gfx_BeginScene(target));
  core_->Gfx_EndScene();
  standin::d3d8::LoseDevice();
  standin::d3d8::AllowReset();
  // After a reset, BeginScene without a target draws to the screen even though the target was the
  // last one drawn into, so the full-screen red quad is presented.
  ASSERT_TRUE(core_->Gfx_BeginScene());  // the screen, though the target was current
  Quad q = MakeQuad(0, 0, 800, 600, kOpaqueRed);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  EXPECT_TRUE(Covers(standin::d3d8::LastPresented().image, 0, 0, 800, 600, kOpaqueRed, 0));
}

TEST_F(GfxTest, ANotResetDeviceTakesTheDesktopFormatAgain) {
  standin::d3d8::LoseDevice();
  standin::d3d8::AllowReset();
  // The desktop switches to a 16-bit mode while the device is lost, and the reset takes that
  // format for both ScreenBpp and the back buffer.
  standin::d3d8::SetDesktopMode({1024, 768, 60, D3DFMT_R5G6B5});
  ASSERT_TRUE(core_->Gfx_BeginScene()) << core_->System_GetLastError();
  core_->Gfx_EndScene();
  EXPECT_EQ(core_->System_GetState(State_ScreenBpp), 16);
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(core_->Gfx_GetDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  bb->Release();
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
}

TEST_F(GfxTest, ResetFailuresAreReportedAndRetried) {
  standin::d3d8::LoseDevice();
  standin::d3d8::AllowReset();
  // Each failure during the reset is reported as the last error and leaves BeginScene false; the
  // next BeginScene tries again.
  standin::d3d8::FailNext(standin::d3d8::Op::GetAdapterDisplayMode);
  EXPECT_FALSE(core_->Gfx_BeginScene());
  EXPECT_STREQ(core_->System_GetLastError(), "Can't determine desktop video mode");

  standin::d3d8::FailNext(standin::d3d8::Op::CreateVertexBuffer);
  EXPECT_FALSE(core_->Gfx_BeginScene());
  EXPECT_STREQ(core_->System_GetLastError(), "创建顶点缓冲失败！");
  // The device is fine now, but the buffers are missing: the next scene makes them.
  ASSERT_TRUE(core_->Gfx_BeginScene()) << core_->System_GetLastError();
  Quad q = MakeQuad(1, 1, 3, 3, kOpaqueRed);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  EXPECT_EQ(standin::d3d8::LastPresented().image.At(2, 2), kOpaqueRed);
}

TEST_F(GfxTest, AHostedWindowFollowsItsSizeAfterTheScene) {
  // The core is shut down and brought up again inside a parent window, at 320 x 240.
  core_->System_Shutdown();
  HWND parent = MakeParent();
  core_->System_SetState(State_ParentWindow, parent);
  ASSERT_TRUE(Initiate(320, 240));
  HWND window = core_->System_GetState(State_Window);

  // With a parent, moving the window to 400 x 300 changes the screen size at once, and the change
  // is logged.
  SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(core_->System_GetState(State_ScreenWidth), 400);
  EXPECT_EQ(core_->System_GetState(State_ScreenHeight), 300);
  EXPECT_EQ(LogLines().back(), "重置窗口大小：宽[400]高[300]");

  // During a scene the size waits for the next one.
  ASSERT_TRUE(core_->Gfx_BeginScene());
  // Inside a scene the new size of 200 x 100 waits: the screen stays 400 wide and this frame is
  // presented at 400 x 300.
  SetWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(core_->System_GetState(State_ScreenWidth), 400);
  Quad q = MakeQuad(0, 0, 1000, 1000, kOpaqueRed);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  EXPECT_EQ(standin::d3d8::LastPresented().image.width, 400);
  EXPECT_EQ(standin::d3d8::LastPresented().image.At(399, 299), kOpaqueRed);

  // The next BeginScene takes the waiting size, and the oversized quad then covers all 200 x 100
  // pixels.
  ASSERT_TRUE(core_->Gfx_BeginScene());
  EXPECT_EQ(core_->System_GetState(State_ScreenWidth), 200);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  Image frame = standin::d3d8::LastPresented().image;
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.height, 100);
  EXPECT_TRUE(Covers(frame, 0, 0, 200, 100, kOpaqueRed, 0));
}

TEST_F(GfxTest, AWindowWithoutAParentKeepsItsBackBuffer) {
  HWND window = core_->System_GetState(State_Window);
  // Without a parent the window's size does not reach the screen size or the back buffer, which
  // stay at 800.
  SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(core_->System_GetState(State_ScreenWidth), 800);
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_EndScene();
  EXPECT_EQ(standin::d3d8::LastPresented().image.width, 800);
}

// ---- Render targets -------------------------------------------------------------------------

TEST_F(GfxTest, ATargetIsDrawnIntoAndThenDrawnFrom) {
  uint32_t target = core_->Target_Create(100, 50, false);
  ASSERT_NE(target, 0u);
  uint32_t tex = core_->Target_GetTexture(target);
  ASSERT_NE(tex, 0u);
  // A target's texture reports the target's size, but an image size of 0, since no image was
  // loaded into it.
  EXPECT_EQ(core_->Texture_GetWidth(tex), 100);
  EXPECT_EQ(core_->Texture_GetHeight(tex), 50);
  EXPECT_EQ(core_->Texture_GetWidth(tex, true), 0);

  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene(target));
  core_->Gfx_Clear(0xFF000000);
  Quad q = MakeQuad(10, 10, 20, 20, kOpaqueRed);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_EndScene();
  // A target scene is not presented; it draws with depth off and a viewport as wide as the target.
  EXPECT_EQ(standin::d3d8::PresentCount(), 0);  // a target is not presented
  ASSERT_EQ(Journal().size(), 1u);
  EXPECT_EQ(Journal()[0].z_enable, static_cast<DWORD>(D3DZB_FALSE));
  EXPECT_EQ(Journal()[0].viewport.Width, 100u);
  Image pixels = standin::d3d8::ReadTexture(core_->Texture_Get(tex));
  EXPECT_TRUE(Covers(pixels, 10, 10, 20, 20, kOpaqueRed, 0xFF000000));

  core_->System_SetState(State_TextureFilter, false);
  // The 100 x 50 texture is drawn 1:1 at (200, 100) with point filtering, so the red square at
  // (10..20, 10..20) shows at (210..220, 110..120).
  Quad copy = MakeQuad(200, 100, 300, 150, 0xFFFFFFFF, tex);
  Image frame = Draw({copy});
  EXPECT_TRUE(Covers(frame, 210, 110, 220, 120, kOpaqueRed, 0xFF000000));
  // Drawing a target's texture is fine, and Texture_Free does not take it from the target.
  core_->Texture_Free(tex);
  EXPECT_EQ(core_->Target_GetTexture(target), tex);
  EXPECT_NE(core_->Texture_Get(tex), nullptr);
}

TEST_F(GfxTest, ATargetWithADepthBufferTestsDepth) {
  uint32_t target = core_->Target_Create(64, 64, true);
  ASSERT_NE(target, 0u);
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene(target));
  core_->Gfx_Clear(0xFF000000);
  // The near quad at depth 0.2 writes depth and is drawn first; the far quad at 0.6 writes none
  // and loses the depth test where the two overlap, (16..32, 16..32).
  Quad near_quad = MakeQuad(0, 0, 32, 32, kOpaqueRed, 0, BlendDefault | BlendZWrite);
  for (Vertex& v : near_quad.v) v.z = 0.2f;
  Quad far_quad = MakeQuad(16, 16, 48, 48, 0xFF00FF00, 0, BlendDefault);
  for (Vertex& v : far_quad.v) v.z = 0.6f;
  core_->Gfx_DrawQuad(&near_quad);
  core_->Gfx_DrawQuad(&far_quad);
  core_->Gfx_EndScene();
  // The far quad lacks the ZWrite bit, so the blend changes and the quads take two calls.
  ASSERT_EQ(Journal().size(), 2u);
  EXPECT_EQ(Journal()[0].z_enable, static_cast<DWORD>(D3DZB_TRUE));
  Image pixels = standin::d3d8::ReadTexture(core_->Texture_Get(core_->Target_GetTexture(target)));
  EXPECT_EQ(pixels.At(20, 20), kOpaqueRed);    // behind the near quad
  EXPECT_EQ(pixels.At(40, 40), 0xFF00FF00u);   // where nothing was nearer
  EXPECT_EQ(pixels.At(5, 5), kOpaqueRed);
}

TEST_F(GfxTest, TargetHandlesAreChecked) {
  uint32_t texture = MakeTexture(1, 1, {0});
  // None of these handles names a live target, including a texture's own handle; each one is
  // refused, has no texture, and Target_Free ignores it.
  for (uint32_t bad : {0x12345u, texture, 0x80000001u}) {
    EXPECT_FALSE(core_->Gfx_BeginScene(bad)) << bad;
    EXPECT_STREQ(core_->System_GetLastError(), "Gfx_BeginScene: 设置渲染目标失败！");
    EXPECT_EQ(core_->Target_GetTexture(bad), 0u);
    core_->Target_Free(bad);
  }
  uint32_t target = core_->Target_Create(16, 16, false);
  core_->Target_Free(target);
  // A freed target's handle is refused in the same way, and the earlier frees left the plain
  // texture alive.
  EXPECT_FALSE(core_->Gfx_BeginScene(target));
  EXPECT_EQ(core_->Target_GetTexture(target), 0u);
  EXPECT_NE(core_->Texture_Get(texture), nullptr);
}

TEST_F(GfxTest, FreeingTheCurrentTargetGoesBackToTheScreen) {
  uint32_t target = core_->Target_Create(16, 16, false);
  ASSERT_TRUE(core_->Gfx_BeginScene(target));
  core_->Gfx_EndScene();
  // Freeing the target that was current sends the next scene back to the screen, which is then
  // presented.
  core_->Target_Free(target);
  Quad q = MakeQuad(0, 0, 800, 600, kOpaqueRed);
  Image frame = Draw({q});
  EXPECT_EQ(standin::d3d8::PresentCount(), 1);
  EXPECT_TRUE(Covers(frame, 0, 0, 800, 600, kOpaqueRed, 0));
}

TEST_F(GfxTest, TargetCreationFailures) {
  standin::d3d8::FailNext(standin::d3d8::Op::D3DXCreateTexture);
  EXPECT_EQ(core_->Target_Create(32, 32, false), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "Can't create render target texture");
  standin::d3d8::FailNext(standin::d3d8::Op::CreateDepthStencilSurface);
  EXPECT_EQ(core_->Target_Create(32, 32, true), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "Can't create render target depth buffer");
  // The texture made before the failed depth buffer is released again, so nothing is left alive on
  // the device.
  EXPECT_EQ(standin::d3d8::Live().textures, 0);
}

// ---- Textures ----------------------------------------------------------------------------------

TEST_F(GfxTest, LoadedTexturesKnowTheirImageSize) {
  // With only power-of-two textures allowed, a 100 x 60 image loads into a 128 x 64 texture;
  // passing true asks for the image size rather than the texture size.
  standin::d3d8::SetPow2TexturesOnly(true);
  d3dtest::Picture pic = d3dtest::Pattern(100, 60, true);
  std::string png = d3dtest::EncodePng(pic, true);
  uint32_t tex = core_->Texture_Load(png.data(), static_cast<DWORD>(png.size()));
  ASSERT_NE(tex, 0u) << core_->System_GetLastError();
  EXPECT_EQ(core_->Texture_GetWidth(tex, true), 100);
  EXPECT_EQ(core_->Texture_GetHeight(tex, true), 60);
  EXPECT_EQ(core_->Texture_GetWidth(tex), 128);
  EXPECT_EQ(core_->Texture_GetHeight(tex), 64);
  Image texels = standin::d3d8::ReadTexture(core_->Texture_Get(tex));
  EXPECT_EQ(texels.At(99, 59), pic.At(99, 59));

  // From a file, by an absolute name.
  hall::testing::TempDir dir;
  dir.Write("img.png", png);
  // The name is absolute, built from the temporary directory's path.
  uint32_t from_file = core_->Texture_Load((dir.WinPath() + "img.png").c_str());
  ASSERT_NE(from_file, 0u);
  EXPECT_EQ(core_->Texture_GetWidth(from_file, true), 100);
  // A missing file gives nothing, silently.
  EXPECT_STREQ(core_->System_GetLastError(), "");
  // A missing file returns 0 and leaves the last error empty, while data that cannot be decoded
  // sets it.
  EXPECT_EQ(core_->Texture_Load((dir.WinPath() + "none.png").c_str()), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "");
  // A damaged one reports.
  EXPECT_EQ(core_->Texture_Load("not an image", 12), 0u);
  EXPECT_STREQ(core_->System_GetLastError(), "Can't create texture");

  uint32_t created = core_->Texture_Create(64, 32);
  EXPECT_EQ(core_->Texture_GetWidth(created), 64);
  EXPECT_EQ(core_->Texture_GetHeight(created), 32);
  // A created texture has no image behind it, so its image size is 0.
  EXPECT_EQ(core_->Texture_GetWidth(created, true), 0);
}

TEST_F(GfxTest, ADdsTheDeviceCannotTakeLoadsOnTheSecondAttempt) {
  d3dtest::Picture pic = d3dtest::Pattern(8, 8, false);
  std::string dds = d3dtest::EncodeDds(pic, D3DFMT_R5G6B5);
  // The device accepts R5G6B5 by default, so the DDS keeps its 16-bit format.
  uint32_t own = core_->Texture_Load(dds.data(), static_cast<DWORD>(dds.size()));
  ASSERT_NE(own, 0u);
  D3DSURFACE_DESC desc;
  core_->Texture_Get(own)->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  // A 16-bit texture cannot be locked as 32-bit pixels.
  EXPECT_EQ(core_->Texture_Lock(own), nullptr);
  EXPECT_STREQ(core_->System_GetLastError(), "");

  // Once the device takes only the two 32-bit formats, the same DDS still loads and comes out as
  // A8R8G8B8, with no error left behind.
  standin::d3d8::SetTextureFormats({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
  uint32_t second = core_->Texture_Load(dds.data(), static_cast<DWORD>(dds.size()));
  ASSERT_NE(second, 0u) << core_->System_GetLastError();
  core_->Texture_Get(second)->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(core_->Texture_GetWidth(second, true), 8);
  EXPECT_STREQ(core_->System_GetLastError(), "");
}

TEST_F(GfxTest, MipmapsOnRequest) {
  d3dtest::Picture pic = d3dtest::Pattern(16, 16, true);
  std::string png = d3dtest::EncodePng(pic, true);
  uint32_t one = core_->Texture_Load(png.data(), static_cast<DWORD>(png.size()));
  uint32_t chain = core_->Texture_Load(png.data(), static_cast<DWORD>(png.size()), true);
  EXPECT_EQ(core_->Texture_Get(one)->GetLevelCount(), 1u);
  // A 16 x 16 image with a mip chain has the levels 16, 8, 4, 2 and 1, which makes five.
  EXPECT_EQ(core_->Texture_Get(chain)->GetLevelCount(), 5u);
}

TEST_F(GfxTest, LocksStayInsideLevelZero) {
  uint32_t tex = core_->Texture_Create(16, 8);
  struct Case {
    int left, top, width, height;
    bool ok;
  };
  // A width or height of zero locks the whole level; a rectangle must lie within 16 x 8, so 15 + 2
  // and 6 + 4 overrun, negative values fail, and a left of 0x7FFFFFFF must not wrap round when its
  // width is added.
  const Case cases[] = {
      {0, 0, 0, 0, true},   {0, 0, 16, 8, true},   {15, 7, 1, 1, true}, {4, 2, 3, 0, true},  // zero: whole level
      {15, 7, 2, 1, false}, {0, 0, 17, 8, false},  {-1, 0, 4, 4, false}, {0, 6, 4, 4, false},
      {2, 2, -1, 3, false}, {0x7FFFFFFF, 0, 2, 2, false},
  };
  for (const Case& c : cases) {
    // The last error is emptied before each case so that a message left by an earlier case cannot
    // satisfy the check.
    core_->ReportError("");
    uint32_t* p = core_->Texture_Lock(tex, false, c.left, c.top, c.width, c.height);
    EXPECT_EQ(p != nullptr, c.ok) << c.left << "," << c.top << " " << c.width << "x" << c.height;
    if (p) {
      core_->Texture_Unlock(tex);
    } else {
      EXPECT_STREQ(core_->System_GetLastError(), "锁定纹理失败！");
    }
  }
  // A rectangle lock points at its first pixel.
  uint32_t* p = core_->Texture_Lock(tex, false, 3, 2, 2, 2);
  ASSERT_NE(p, nullptr);
  *p = 0xFFABCDEF;
  core_->Texture_Unlock(tex);
  EXPECT_EQ(standin::d3d8::ReadTexture(core_->Texture_Get(tex)).At(3, 2), 0xFFABCDEFu);
  // Handle 0 and a handle never given out both lock to null.
  EXPECT_EQ(core_->Texture_Lock(0), nullptr);
  EXPECT_EQ(core_->Texture_Lock(0x40001234u), nullptr);
}

TEST_F(GfxTest, FreedAndStaleHandlesAreHarmless) {
  // Every call on a freed handle returns null or 0 and changes nothing, including a second free.
  uint32_t tex = core_->Texture_Create(4, 4);
  core_->Texture_Free(tex);
  EXPECT_EQ(core_->Texture_Get(tex), nullptr);
  EXPECT_EQ(core_->Texture_GetWidth(tex), 0);
  EXPECT_EQ(core_->Texture_Lock(tex), nullptr);
  core_->Texture_Unlock(tex);
  core_->Texture_Free(tex);
  uint32_t next = core_->Texture_Create(4, 4);
  EXPECT_NE(next, tex);  // the slot is reused under a new generation
  EXPECT_EQ(core_->Texture_Get(tex), nullptr);
  // Textures still held at shut-down are released with the device; their
  // handles go stale.
  uint32_t kept = core_->Texture_Create(4, 4);
  core_->System_Shutdown();
  EXPECT_EQ(standin::d3d8::Live().Total(), 0);
  core_->Texture_Free(kept);
  EXPECT_EQ(core_->Texture_GetWidth(kept), 0);
}

TEST_F(GfxTest, ARegisteredTextureIsSharedWithTheTable) {
  IDirect3DTexture8* own = nullptr;
  // A4R4G4B4 is a 16-bit format, which is why the lock below is refused.
  ASSERT_EQ(core_->Gfx_GetDevice()->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &own), D3D_OK);
  uint32_t tex = core_->Texture_Register(own);
  ASSERT_NE(tex, 0u);
  EXPECT_EQ(core_->Texture_Get(tex), own);
  EXPECT_EQ(core_->Texture_GetWidth(tex), 256);
  EXPECT_EQ(core_->Texture_Lock(tex), nullptr);  // not 32-bit
  // AddRef returns the new count: the test's reference, the table's, and the one just added.
  EXPECT_EQ(own->AddRef(), 3u);                  // ours, the table's, this one
  own->Release();
  core_->Texture_Free(tex);
  // After Texture_Free the table's reference is gone; the two Releases then drop the extra
  // reference and the test's own.
  EXPECT_EQ(own->AddRef(), 2u);
  own->Release();
  own->Release();
  EXPECT_EQ(core_->Texture_Register(nullptr), 0u);
}

// ---- Clipping and transform ----------------------------------------------------------------

TEST_F(GfxTest, ClippingTable) {
  struct Case {
    int x, y, w, h;
    DWORD vx, vy, vw, vh;
  };
  // A viewport is the rectangle cut to the 800 x 600 screen: x = -10 with width 50 becomes (0,
  // 40), 790 + 50 keeps 10, and a width or height of 0 means the whole screen.
  const Case cases[] = {
      {-10, 0, 50, 50, 0, 0, 40, 50},     {0, 0, 0, 0, 0, 0, 800, 600},   {790, 590, 50, 50, 790, 590, 10, 10},
      {10, -20, 30, 30, 10, 0, 30, 10},   {100, 100, 200, 150, 100, 100, 200, 150},
      {-5, -5, 1000, 1000, 0, 0, 800, 600}, {5, 5, 0, 77, 0, 0, 800, 600},
      // Extreme values are cut without overflowing.
      {10, 20, INT_MAX, INT_MAX, 10, 20, 790, 580}, {-100, -100, INT_MAX, INT_MAX, 0, 0, 800, 600},
  };
  ASSERT_TRUE(core_->Gfx_BeginScene());
  for (const Case& c : cases) {
    standin::d3d8::ClearJournal();
    // A line is drawn and flushed so that a single call shows the viewport the clipping set.
    core_->Gfx_SetClipping(c.x, c.y, c.w, c.h);
    core_->Gfx_DrawLine(0, 0, 1, 1);
    core_->Gfx_FlushBatch(false);
    std::vector<DrawCall> calls = Journal();
    ASSERT_EQ(calls.size(), 1u);
    const D3DVIEWPORT8& vp = calls[0].viewport;
    EXPECT_EQ(vp.X, c.vx) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(vp.Y, c.vy);
    EXPECT_EQ(vp.Width, c.vw);
    EXPECT_EQ(vp.Height, c.vh);
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 1.0f);
  }
  // A rectangle with nothing inside draws nothing until the clipping changes.
  struct Empty {
    int x, y, w, h;
  };
  // Each of these rectangles is empty once it is cut, whether it lies beyond an edge, has a
  // negative size, or stands at an extreme; there the line leaves no draw call.
  for (const Empty& c : {Empty{900, 0, 10, 10}, Empty{0, 0, -5, 10}, Empty{-20, 0, 10, 10},
                         Empty{INT_MAX, 0, INT_MAX, 10}, Empty{INT_MIN, 0, -1, 10}, Empty{0, INT_MIN, 10, INT_MIN}}) {
    standin::d3d8::ClearJournal();
    core_->Gfx_SetClipping(c.x, c.y, c.w, c.h);
    core_->Gfx_DrawLine(0, 0, 1, 1);
    core_->Gfx_Clear(0xFFFFFFFF);
    core_->Gfx_FlushBatch(false);
    EXPECT_TRUE(Journal().empty()) << c.x << "," << c.y << " " << c.w;
  }
  // The clipping is lifted before the scene ends so that later draws see the whole screen.
  core_->Gfx_SetClipping();
  core_->Gfx_EndScene();
}

TEST_F(GfxTest, ClippingCutsThePixels) {
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_Clear(0xFF000000);
  core_->Gfx_SetClipping(100, 50, 60, 40);
  Quad q = MakeQuad(0, 0, 800, 600, kOpaqueRed);
  core_->Gfx_DrawQuad(&q);
  // Lifting the clip lets the dot at (700, 500) show outside the earlier rectangle; the test then
  // paints it black so that Covers checks the red area alone.
  core_->Gfx_SetClipping();
  Quad dot = MakeQuad(700, 500, 701, 501, 0xFF00FF00);
  core_->Gfx_DrawQuad(&dot);
  core_->Gfx_EndScene();
  Image frame = standin::d3d8::LastPresented().image;
  EXPECT_EQ(frame.At(700, 500), 0xFF00FF00u);
  frame.pixels[500 * 800 + 700] = 0xFF000000;
  EXPECT_TRUE(Covers(frame, 100, 50, 160, 90, kOpaqueRed, 0xFF000000));
}

TEST_F(GfxTest, TheViewTransformScalesAboutItsCentre) {
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_Clear(0xFF000000);
  // Scale 2 about (100, 100), then move by (50, 0): (100..110) becomes (150..170).
  core_->Gfx_SetTransform(100, 100, 50, 0, 0, 2, 2);
  Quad q = MakeQuad(100, 100, 110, 105, kOpaqueRed);
  core_->Gfx_DrawQuad(&q);
  core_->Gfx_SetTransform();  // vscale 0: identity again
  Quad dot = MakeQuad(10, 10, 11, 11, kOpaqueRed);
  core_->Gfx_DrawQuad(&dot);
  core_->Gfx_EndScene();
  Image frame = standin::d3d8::LastPresented().image;
  EXPECT_EQ(frame.At(10, 10), kOpaqueRed);
  // The dot drawn after the reset shows the identity transform; it is painted black before the red
  // rectangle is checked.
  frame.pixels[10 * 800 + 10] = 0xFF000000;
  EXPECT_TRUE(Covers(frame, 150, 100, 170, 110, kOpaqueRed, 0xFF000000));
}

// ---- Pixels ---------------------------------------------------------------------------------------

TEST_F(GfxTest, QuadsCoverExactlyTheirPixels) {
  struct Case {
    float x0, y0, x1, y1;
    int px0, py0, px1, py1;
  };
  // A pixel is lit when its centre (x + 0.5, y + 0.5) falls in the quad, left and top edges
  // included: 10.4..11.4 lights only x = 10, 20.6..21.6 only y = 21, and 30..30.4 lights nothing.
  const Case cases[] = {
      {10, 10, 20, 20, 10, 10, 20, 20},          {10.5f, 10.5f, 12.5f, 12.5f, 10, 10, 12, 12},
      {10.4f, 20.6f, 11.4f, 21.6f, 10, 21, 11, 22}, {-5, -5, 3, 3, 0, 0, 3, 3},
      {795, 595, 900, 700, 795, 595, 800, 600},  {0, 0, 800, 600, 0, 0, 800, 600},
      {30, 30, 30.4f, 40, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Image frame = Draw({MakeQuad(c.x0, c.y0, c.x1, c.y1, kOpaqueRed)});
    EXPECT_TRUE(Covers(frame, c.px0, c.py0, c.px1, c.py1, kOpaqueRed, 0xFF000000))
        << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
  }
}

TEST_F(GfxTest, TrianglesAndLinesLightTheirPixels) {
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_Clear(0xFF000000);
  Triangle t{};
  t.v[0] = {10, 10, 0.5f, kOpaqueRed, 0, 0};
  t.v[1] = {20, 10, 0.5f, kOpaqueRed, 0, 0};
  t.v[2] = {10, 20, 0.5f, kOpaqueRed, 0, 0};
  t.blend = BlendDefault;
  core_->Gfx_DrawTriangle(&t);
  core_->Gfx_DrawLine(100, 50, 110, 50, 0xFF00FF00);
  core_->Gfx_EndScene();
  Image frame = standin::d3d8::LastPresented().image;
  // The half-square below the diagonal: pixel (x, y) with x + y < 29 inside it.
  for (int y = 5; y < 25; ++y)
    for (int x = 5; x < 25; ++x) {
      // The hypotenuse runs along x + y = 30, and a pixel centre lies inside it when x + y + 1 <
      // 30; with x + y = 29 the centre falls on the edge and stays dark.
      bool in = x >= 10 && y >= 10 && x + y <= 28;
      EXPECT_EQ(frame.At(x, y), in ? kOpaqueRed : 0xFF000000u) << x << "," << y;
    }
  // The line from x = 100 to x = 110 lights both of its ends, 11 pixels, and only in row 50.
  for (int x = 98; x < 113; ++x)
    EXPECT_EQ(frame.At(x, 50), x >= 100 && x <= 110 ? 0xFF00FF00u : 0xFF000000u) << x;
  EXPECT_EQ(frame.At(105, 49), 0xFF000000u);
  EXPECT_EQ(frame.At(105, 51), 0xFF000000u);
}

// Each channel stays below 256 for w <= 8 and h <= 6 (red at most 210, green 166, blue 96), so
// every texel differs from its neighbours and all of them are opaque.
std::vector<uint32_t> Texels(int w, int h) {
  std::vector<uint32_t> t(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>(x * 29 + 7) << 16 |
                                           static_cast<uint32_t>(y * 31 + 11) << 8 |
                                           static_cast<uint32_t>((x ^ y) * 13 + 5);
  return t;
}

TEST_F(GfxTest, TexturedQuadsCopyTexelsExactly) {
  const int w = 8, h = 6;
  std::vector<uint32_t> texels = Texels(w, h);
  uint32_t tex = MakeTexture(w, h, texels);
  struct Case {
    bool filter;
    int scale;
  };
  // The linear filter is tried only at scale 1, where each pixel centre falls on a texel centre;
  // at scales 2 and 3 point filtering repeats each texel in a square of scale x scale.
  for (Case c : {Case{false, 1}, Case{true, 1}, Case{false, 2}, Case{false, 3}}) {
    core_->System_SetState(State_TextureFilter, c.filter);
    float x0 = 101, y0 = 57;
    Image frame = Draw({MakeQuad(x0, y0, x0 + w * c.scale, y0 + h * c.scale, 0xFFFFFFFF, tex)});
    for (int y = 0; y < h * c.scale; ++y)
      for (int x = 0; x < w * c.scale; ++x)
        ASSERT_EQ(frame.At(101 + x, 57 + y), texels[static_cast<size_t>(y / c.scale) * w + x / c.scale])
            << "filter " << c.filter << " scale " << c.scale << " at " << x << "," << y;
    // The pixels just left of the quad and just right of it stay at the clear colour.
    EXPECT_EQ(frame.At(100, 57), 0xFF000000u);
    EXPECT_EQ(frame.At(101 + w * c.scale, 57), 0xFF000000u);
  }
}

TEST_F(GfxTest, BlendModesMixAsTheirBitsSay) {
  const uint32_t bg = 0xFF204060;
  const uint32_t texel = 0xFF103050;
  uint32_t tex = MakeTexture(1, 1, {texel});
  core_->System_SetState(State_TextureFilter, false);
  auto channel = [](uint32_t c, int shift) { return (c >> shift) & 255u; };
  struct Case {
    const char* name;
    int blend;
    uint32_t diffuse;
    bool textured;
  };
  // In "alpha blend" red works out to Round255(192 * 128 + 32 * 127) = 112; in "colour add,
  // additive" it is min(255, 0xF0 + 0x10) = 255, scaled by an alpha of 64 to 64, plus 0x20, giving
  // 96.
  const Case cases[] = {
      {"alpha blend", BlendAlphaBlend, 0x80C08040, false},
      {"additive", 0, 0x80C08040, false},
      {"colour add, alpha blend", BlendColorAdd | BlendAlphaBlend, 0x80C08040, true},
      {"modulate, alpha blend", BlendAlphaBlend, 0x80C08040, true},
      {"colour add, additive", BlendColorAdd, 0x40F0F0F0, true},
  };
  for (const Case& c : cases) {
    Image frame = Draw({MakeQuad(20, 20, 22, 22, c.diffuse, c.textured ? tex : 0, c.blend)}, bg);
    uint32_t a = c.diffuse >> 24;  // the texel is opaque: alpha modulates to the diffuse alpha
    uint32_t want = 0xFF000000;
    for (int shift : {16, 8, 0}) {
      uint32_t d = channel(c.diffuse, shift), t = c.textured ? channel(texel, shift) : 255;
      // The colour stage either adds the texel and the diffuse, capped at 255, or multiplies them
      // on the 0..255 scale; an untextured quad acts as if its texel were white.
      uint32_t s = (c.blend & BlendColorAdd) ? std::min(255u, d + t) : Round255(d * t);
      uint32_t dst = channel(bg, shift);
      uint32_t out = (c.blend & BlendAlphaBlend) ? Round255(s * a + dst * (255 - a))
                                                 : std::min(255u, Round255(s * a) + dst);
      want |= out << shift;
    }
    EXPECT_EQ(frame.At(21, 21), want) << c.name << ": got " << std::hex << frame.At(21, 21);
    // Pixel (22, 22) lies just outside the half-open quad 20..22 and keeps the background.
    EXPECT_EQ(frame.At(22, 22), bg) << c.name;
  }
}

TEST_F(GfxTest, TransparentTexelsAreNotDrawnEvenAdditively) {
  uint32_t tex = MakeTexture(2, 1, {0x00FFFFFF, 0xFFFFFFFF});
  core_->System_SetState(State_TextureFilter, false);
  // The texel with alpha 0 fails the alpha test and leaves the background, while the white one
  // adds onto 0xFF102030 and saturates to white.
  Image frame = Draw({MakeQuad(0, 0, 2, 1, 0xFFFFFFFF, tex, 0)}, 0xFF102030);
  EXPECT_EQ(frame.At(0, 0), 0xFF102030u);
  EXPECT_EQ(frame.At(1, 0), 0xFFFFFFFFu);
}

// Unlike GfxTest, it leaves initiation to the test, so that a state can be set before the device
// is made.
class DepthTest : public CoreTest {};

TEST_F(DepthTest, TheZBufferStateGivesTheScreenADepthBuffer) {
  core_->System_SetState(State_ZBuffer, true);
  ASSERT_TRUE(Initiate());
  standin::d3d8::ClearJournal();
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_Clear(0xFF000000);
  // The quads are drawn in order: red at depth 0.1 with depth writes, then blue at 0.9, then red
  // at 0.1 without writes, then blue at 0.9 over it.
  Quad near_quad = MakeQuad(0, 0, 10, 10, kOpaqueRed, 0, BlendAlphaBlend | BlendZWrite);
  for (Vertex& v : near_quad.v) v.z = 0.1f;
  Quad far_quad = MakeQuad(5, 5, 15, 15, 0xFF0000FF, 0, BlendAlphaBlend);
  for (Vertex& v : far_quad.v) v.z = 0.9f;
  Quad no_write = MakeQuad(20, 0, 30, 10, kOpaqueRed, 0, BlendAlphaBlend);
  for (Vertex& v : no_write.v) v.z = 0.1f;
  Quad over = MakeQuad(25, 5, 35, 15, 0xFF0000FF, 0, BlendAlphaBlend);
  for (Vertex& v : over.v) v.z = 0.9f;
  for (const Quad* q : {&near_quad, &far_quad, &no_write, &over}) core_->Gfx_DrawQuad(q);
  core_->Gfx_EndScene();
  Image frame = standin::d3d8::LastPresented().image;
  // Where the first pair overlaps, blue lost to the written depth; the second red wrote none, so
  // its blue passes at (27, 7).
  EXPECT_EQ(frame.At(7, 7), kOpaqueRed);      // the far quad lost the depth test
  EXPECT_EQ(frame.At(12, 12), 0xFF0000FFu);
  EXPECT_EQ(frame.At(27, 7), 0xFF0000FFu);    // nothing was written to stop it
  for (const DrawCall& c : Journal()) EXPECT_EQ(c.z_enable, static_cast<DWORD>(D3DZB_TRUE));
}

// ---- Screenshots ------------------------------------------------------------------------------

class SnapshotTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // The shot files are removed before and after each test so that numbering always starts from a
    // clean directory.
    RemoveShots();
  }
  void TearDown() override {
    RemoveShots();
    std::remove("snap_find_a.tmp");
    std::remove("snap_find_b.tmp");
    std::remove("named_shot.bmp");
    GfxTest::TearDown();
  }
  static void RemoveShots() {
    for (int i = 0; i < 10; ++i) std::remove(Shot(i).c_str());
  }
  static std::string Shot(int i) {
    // Shot files are named with a three-digit number, shot000.bmp and so on; only numbers 0 to 9
    // are cleaned up.
    char name[32];
    std::snprintf(name, sizeof(name), "shot%03d.bmp", i);
    return name;
  }
  // Writes a small file by the given name; the snapshots must not overwrite it.
  static void Touch(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
};

TEST_F(SnapshotTest, ShotsTakeTheFirstFreeNumberAndNeverOverwrite) {
  Touch(Shot(0), "mine");
  Touch(Shot(2), "also mine");
  Draw({MakeQuad(0, 0, 10, 10, kOpaqueRed)});
  // With 0 and 2 taken, the two snapshots take the free numbers 1 and 3.
  core_->System_Snapshot();
  core_->System_Snapshot();
  EXPECT_EQ(coretest::ReadFile(Shot(0)), "mine");
  EXPECT_EQ(coretest::ReadFile(Shot(2)), "also mine");
  for (int i : {1, 3}) {
    std::string bmp = coretest::ReadFile(Shot(i));
    // A BMP has a 14-byte file header and a 40-byte info header, which makes 54 bytes; width and
    // height are the 32-bit fields at offsets 18 and 22.
    ASSERT_GE(bmp.size(), 54u) << Shot(i);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    int32_t width, height;
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
  }
  core_->System_Snapshot("named_shot.bmp");
  EXPECT_EQ(coretest::ReadFile("named_shot.bmp").substr(0, 2), "BM");
}

TEST_F(SnapshotTest, AShotLeavesTheGamesSearchAlone) {
  Touch("snap_find_a.tmp", "a");
  Touch("snap_find_b.tmp", "b");
  // A wildcard search is begun; each call with nullptr goes on to the next match and returns null
  // when there are none left.
  const char* first = core_->Resource_FindFile("snap_find_?.tmp");
  ASSERT_NE(first, nullptr);
  std::string a = first;
  // The snapshot, which itself looks for a free name, must leave the search begun above where it
  // was, so that the second match still follows and the search then ends.
  core_->System_Snapshot();
  const char* second = core_->Resource_FindFile(nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(std::string(second), a);
  EXPECT_EQ(core_->Resource_FindFile(nullptr), nullptr);
  EXPECT_FALSE(coretest::ReadFile(Shot(0)).empty());
}

// ---- A frame to look at ---------------------------------------------------------------------------

TEST_F(GfxTest, AFrameIsSavedForAPersonToLookAt) {
  uint32_t checker = MakeTexture(8, 8, [] {
    std::vector<uint32_t> t(64);
    // (i / 8 + i % 8) & 1 alternates between the two colours along both rows and columns, starting
    // at texel 0 in blue.
    for (int i = 0; i < 64; ++i) t[i] = ((i / 8 + i % 8) & 1) ? 0xFFF0F0F0 : 0xFF3050C0;
    return t;
  }());
  // A 128 x 128 target holds eight fan lines and is drawn later as a texture in the screen frame.
  uint32_t target = core_->Target_Create(128, 128, false);
  ASSERT_TRUE(core_->Gfx_BeginScene(target));
  core_->Gfx_Clear(0xFF202020);
  for (int i = 0; i < 8; ++i) core_->Gfx_DrawLine(0, i * 16.0f, 128, 128 - i * 16.0f, 0xFFFFC000);
  core_->Gfx_EndScene();

  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_Clear(0xFF101828);
  Quad sky = MakeQuad(0, 0, 800, 300, 0xFF4080FF);
  sky.v[2].color = sky.v[3].color = 0xFF102040;
  core_->Gfx_DrawQuad(&sky);
  core_->System_SetState(State_TextureFilter, false);
  for (int i = 0; i < 10; ++i) {
    // Each checker quad is 64 pixels square over 8 texels, so 8 pixels per texel; (41, 321) falls
    // in texel 0 of the first quad, which is 0xFF3050C0.
    Quad q = MakeQuad(40.0f + i * 72, 320, 104.0f + i * 72, 384, 0xFFFFFFFF, checker);
    core_->Gfx_DrawQuad(&q);
  }
  Quad lines = MakeQuad(560, 420, 688, 548, 0xFFFFFFFF, core_->Target_GetTexture(target));
  core_->Gfx_DrawQuad(&lines);
  Triangle t{};
  t.v[0] = {100, 560, 0.5f, 0xFFFF0000, 0, 0};
  t.v[1] = {300, 420, 0.5f, 0xFF00FF00, 0, 0};
  t.v[2] = {500, 560, 0.5f, 0xFF0000FF, 0, 0};
  t.blend = BlendDefault;
  core_->Gfx_DrawTriangle(&t);
  // Alpha 0x80 over the sky makes a half-transparent pane, and blend 0 makes the orange quad
  // additive.
  Quad glass = MakeQuad(200, 100, 600, 250, 0x80FFFFFF);
  core_->Gfx_DrawQuad(&glass);
  Quad glow = MakeQuad(350, 150, 450, 400, 0x80FF6000, 0, 0);
  core_->Gfx_DrawQuad(&glow);
  core_->Gfx_EndScene();

  Image frame = standin::d3d8::LastPresented().image;
  ASSERT_EQ(frame.width, 800);
  // The frame is saved as a PNG and read back, which proves that the file holds the presented
  // pixels.
  ASSERT_TRUE(standin::d3d8::SavePng(frame, "sprocade_core_frame.png"));
  d3dtest::Picture back = d3dtest::DecodePng(coretest::ReadFile("sprocade_core_frame.png"));
  EXPECT_EQ(back.width, 800);
  EXPECT_EQ(back.height, 600);
  EXPECT_EQ(back.At(41, 321), 0xFF3050C0u);

  // The presented frame is what the engine window shows.
  HWND window = core_->System_GetState(State_Window);
  standin::gdi::Image shown = standin::gdi::ReadWindow(window);
  ASSERT_FALSE(shown.Empty());
  RECT outer;
  GetWindowRect(window, &outer);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  // The window image includes its frame, so a frame pixel p appears at p plus the distance from
  // the outer corner to the client origin.
  int dx = client.x - outer.left, dy = client.y - outer.top;
  for (POINT p : {POINT{41, 321}, POINT{300, 500}, POINT{620, 480}, POINT{799, 599}})
    EXPECT_EQ(shown.At(dx + p.x, dy + p.y), frame.At(p.x, p.y)) << p.x << "," << p.y;
  EXPECT_TRUE(standin::gdi::SavePng(shown, "sprocade_core_window.png"));
}

}  // namespace

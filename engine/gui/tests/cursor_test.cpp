// Mouse cursor and the frame: images kept and replaced, the hot spot, an
// animated cursor that plays, the Windows cursor on the engine window, and
// the drawing order of one frame in pixels: the sheet, the windows in
// drawing order, the game's own drawing, the cursor.

#include <functional>

#include "gui_fixture.h"
#include "sprocade/animate.h"
#include "sprocade/resource_cache.h"
#include "sprocade/sprite.h"
#include "standin/d3d8.h"
#include "standin/user32.h"
#include "support/d3d_test.h"
#include "testing/temp_dir.h"

namespace {

using namespace guitest;
using hall::testing::TempDir;

constexpr uint32_t kSheet = 0xFF202020;
constexpr uint32_t kBack = 0xFF0000C0;
constexpr uint32_t kFront = 0xFF00C000;
constexpr uint32_t kGame = 0xFFC0C000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// A picture of w x h whose left half is `left` and right half `right`.
d3dtest::Picture Halves(int w, int h, uint32_t left, uint32_t right) {
  d3dtest::Picture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.argb.push_back(x < w / 2 ? left : right);
  return p;
}

class CursorTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(Initiate());
    core_->System_SetState(State_TextureFilter, false);
    SetResourceRoot(dir_.WinPath());
    cache_ = new ResourceCache;
    dir_.Write("red.png", d3dtest::EncodePng(Halves(16, 16, kRed, kRed), true));
    dir_.Write("blue.png", d3dtest::EncodePng(Halves(8, 8, kBlue, kBlue), true));
    dir_.Write("strip.png", d3dtest::EncodePng(Halves(32, 16, kRed, kBlue), true));
  }
  void TearDown() override {
    delete cache_;
    SetResourceRoot("");
    GuiTest::TearDown();
  }

  MouseCursor& Cursor() { return MouseCursor::getSingleton(); }

  // One frame as the engine's render tick draws it: the GUI, then the
  // game's drawing, then the cursor.
  standin::d3d8::Image Frame(const std::function<void()>& game = nullptr) {
    EXPECT_TRUE(core_->Gfx_BeginScene());
    core_->Gfx_Clear(0);
    ui_->Render();
    if (game) game();
    Cursor().Render();
    core_->Gfx_EndScene();
    return standin::d3d8::LastPresented().image;
  }

  static uint32_t Rgb(const standin::d3d8::Image& image, int x, int y) { return image.At(x, y) & 0xFFFFFF; }

  TempDir dir_;
  ResourceCache* cache_ = nullptr;
};

TEST_F(CursorTest, ImagesAreReusedOrReplacedByTheOtherKind) {
  EXPECT_EQ(Cursor().GetStaticCursor(), nullptr);
  EXPECT_EQ(Cursor().GetAnimateCursor(), nullptr);
  Cursor().SetStaticCursor("red.png");
  Sprite* sprite = Cursor().GetStaticCursor();
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetTextureWidth(), 16);
  Cursor().SetStaticCursor("blue.png");
  EXPECT_EQ(Cursor().GetStaticCursor(), sprite);  // the same sprite, the second file in it
  EXPECT_EQ(sprite->GetTextureWidth(), 8);
  Cursor().SetAnimateCursor("strip.png");
  EXPECT_EQ(Cursor().GetStaticCursor(), nullptr);
  Animate* animate = Cursor().GetAnimateCursor();
  ASSERT_NE(animate, nullptr);
  EXPECT_EQ(animate->GetFrameCount(), 0);
  Cursor().SetAnimateCursor("red.png");
  EXPECT_EQ(Cursor().GetAnimateCursor(), animate);
  Cursor().SetStaticCursor("red.png");
  EXPECT_EQ(Cursor().GetAnimateCursor(), nullptr);
}

TEST_F(CursorTest, WithoutAnImageTheCursorDrawsNothing) {
  sheet_->hide();
  Cursor().SetPosition(Vector2(100, 100));
  Cursor().Update(1.0f);
  standin::d3d8::Image image = Frame();
  for (uint32_t pixel : image.pixels) ASSERT_EQ(pixel & 0xFFFFFF, 0u);
}

TEST_F(CursorTest, AStillCursorIsDrawnWithItsHotSpotAtThePosition) {
  sheet_->hide();
  Cursor().SetStaticCursor("red.png");
  Cursor().GetStaticCursor()->SetHotSpot(8, 8);
  ui_->injectMousePosition(100, 60);
  Cursor().OffsetPosition(Vector2(0, 40));
  standin::d3d8::Image image = Frame();
  EXPECT_EQ(Rgb(image, 92, 92), kRed & 0xFFFFFF);
  EXPECT_EQ(Rgb(image, 107, 107), kRed & 0xFFFFFF);
  EXPECT_EQ(Rgb(image, 91, 100), 0u);
  EXPECT_EQ(Rgb(image, 108, 100), 0u);
  EXPECT_EQ(Rgb(image, 100, 108), 0u);
}

TEST_F(CursorTest, AnAnimatedCursorPlaysItsFrames) {
  sheet_->hide();
  Cursor().SetAnimateCursor("strip.png", Size(16, 16), 10);
  Animate* animate = Cursor().GetAnimateCursor();
  ASSERT_EQ(animate->GetFrameCount(), 2);
  EXPECT_TRUE(animate->IsPlaying());
  Cursor().SetPosition(Vector2(40, 40));
  struct Step {
    float dt;
    uint32_t color;
  };
  const Step steps[] = {{0.0f, kRed}, {0.05f, kRed}, {0.06f, kBlue}, {0.1f, kRed}};  // the first update starts the clock
  for (size_t i = 0; i < std::size(steps); ++i) {
    Cursor().Update(steps[i].dt);
    standin::d3d8::Image image = Frame();
    EXPECT_EQ(Rgb(image, 45, 45), steps[i].color & 0xFFFFFF) << "step " << i;
    EXPECT_EQ(Rgb(image, 57, 45), 0u) << "step " << i;  // one 16-pixel cell only
  }
}

TEST_F(CursorTest, TheEngineWindowShowsTheHardCursorOrTheArrow) {
  HWND window = core_->System_GetState(State_Window);
  HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
  auto set_cursor = [&] {
    SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  };
  Cursor().SetHardCursor(hand);
  EXPECT_EQ(GetCursor(), hand);  // at once
  EXPECT_EQ(Cursor().GetHardCursor(), hand);
  SetCursor(nullptr);
  set_cursor();
  EXPECT_EQ(GetCursor(), hand);
  Cursor().SetHardCursor(nullptr);
  EXPECT_EQ(GetCursor(), nullptr);
  set_cursor();
  EXPECT_EQ(standin::win32::CursorName(GetCursor()), "#32512");
}

TEST_F(CursorTest, AFrameDrawsTheSheetTheWindowsInOrderTheGameAndTheCursorLast) {
  sheet_->color = kSheet;
  Probe* back = MakeProbe("back", sheet_, Rect(50, 50, 250, 250), kBack);
  Probe* front = MakeProbe("front", sheet_, Rect(150, 150, 350, 350), kFront);
  Probe* hidden = MakeProbe("hidden", sheet_, Rect(0, 0, 800, 600), 0xFFFFFFFF);
  MakeProbe("hidden_child", hidden, Rect(700, 500, 780, 580), kRed);  // hidden with its parent
  hidden->hide();
  Cursor().SetStaticCursor("red.png");
  Cursor().SetPosition(Vector2(320, 320));
  auto game = [] { Paint(Rect(300, 300, 400, 400), kGame); };

  standin::d3d8::Image image = Frame(game);
  struct Spot {
    int x, y;
    uint32_t color;
  };
  const Spot before[] = {
      {10, 10, kSheet},   {60, 60, kBack},    {200, 200, kFront},  // front over back
      {310, 310, kGame},  // the game over the windows
      {330, 330, kRed},   // the cursor over the game
      {390, 390, kGame},  {500, 500, kSheet}, {750, 550, kSheet},
  };
  for (const Spot& s : before) EXPECT_EQ(Rgb(image, s.x, s.y), s.color & 0xFFFFFF) << s.x << "," << s.y;

  // A press on the back window brings it to the front: the order follows.
  ui_->injectMousePosition(100, 100);
  ui_->injectMouseButtonDown(LeftButton, 1);
  ui_->injectMouseButtonUp(LeftButton);
  Cursor().SetPosition(Vector2(320, 320));
  image = Frame(game);
  EXPECT_EQ(Rgb(image, 200, 200), kBack & 0xFFFFFF);
  EXPECT_EQ(Rgb(image, 300, 200), kFront & 0xFFFFFF);
  EXPECT_EQ(Rgb(image, 330, 330), kRed & 0xFFFFFF);

  // A destroyed window leaves the drawing at once and is deleted at the end
  // of the next GUI render.
  const size_t live = Window::GetLiveWindowCount();
  Windows().destroyWindow(back);
  image = Frame([&] {
    Paint(Rect(0, 0, 5, 5), kGame);
    EXPECT_EQ(Window::GetLiveWindowCount(), live - 1);  // deleted at the end of the GUI's render
  });
  EXPECT_EQ(Rgb(image, 60, 60), kSheet & 0xFFFFFF);
  (void)front;
}

}  // namespace

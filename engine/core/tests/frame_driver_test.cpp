// The frame driver on the window timers, through the game-facing object:
// the render interval of each rate, when each tick comes, the update step
// (long gaps, the clock's 32-bit wrap), the once-a-second power refresh,
// stopping, a missing listener, and what a render tick puts on the screen.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "sprocade/animate.h"
#include "sprocade/gui.h"
#include "sprocade/resource_cache.h"
#include "standin/d3d8.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "core_fixture.h"
#include "support/d3d_test.h"
#include "testing/temp_dir.h"
#include "wrapper_fixture.h"

namespace {

using coretest::CountingListener;
using coretest::MakeQuad;
using coretest::WrapperTest;

TEST(FrameDriverInterval, OneFrameEveryThousandOverTheRateMilliseconds) {
  struct Case {
    int fps;
    UINT interval;
  } cases[] = {
      {60, 16}, {30, 33}, {12, 83}, {1, 1000}, {100, 10},
      // Faster than the window timers tick: as fast as they do.
      {101, 10}, {1000, 10}, {2000, 10}, {INT_MAX, 10},
      // No rate: no timer.
      {0, 0}, {-1, 0}, {INT_MIN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameDriver::RenderInterval(c.fps), c.interval) << c.fps;
}

class FrameDriverTest : public WrapperTest {
 protected:
  void SetUp() override {
    WrapperTest::SetUp();
    BeforeInit();
    ASSERT_TRUE(Init());
    wrapper_->setListener(&listener_);
  }
  // The sound library mixes every millisecond the clock moves: a clock
  // that jumps must do so before the engine starts.
  virtual void BeforeInit() {}

  CountingListener listener_;
};

class FrameDriverWrapTest : public FrameDriverTest {
 protected:
  // The clock 16 ms before it wraps to 0.
  void BeforeInit() override { standin::win32::SetClockOffset(0xFFFFFFF0u - standin::win32::Now()); }
};

TEST_F(FrameDriverTest, TicksComeAtTheRenderIntervalAndEveryTimerPeriod) {
  struct Case {
    int fps;
    uint32_t interval;
  } cases[] = {{30, 33}, {60, 16}, {2000, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    ASSERT_TRUE(wrapper_->start(c.fps));
    int renders = listener_.renders, updates = listener_.updates;
    Advance(c.interval - 1);
    EXPECT_EQ(listener_.renders, renders);
    Advance(1);
    EXPECT_EQ(listener_.renders, renders + 1);
    // The update timer asked for 1 ms and ticks every 10 ms, as often as
    // window timers do; a late timer comes once, not once per period.
    EXPECT_EQ(listener_.updates, updates + 1);
    wrapper_->pause();
  }
  // No rate arms nothing.
  wrapper_->start(0);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
  Advance(1000);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
}

TEST_F(FrameDriverTest, TheStepIsTheTimeBetweenUpdatesUnlessTheGapIsLong) {
  wrapper_->start(60);
  Advance(10);
  struct Case {
    uint32_t gap;
    float dt;
  } cases[] = {{50, 0.05f}, {10, 0.01f}, {200, 0.2f}, {201, 0.01f}, {500, 0.01f}, {120, 0.12f}};
  for (const Case& c : cases) {
    Advance(c.gap);
    ASSERT_FALSE(listener_.steps.empty());
    EXPECT_FLOAT_EQ(listener_.steps.back(), c.dt) << c.gap;
    EXPECT_EQ(wrapper_->getFrameDelta(), listener_.steps.back());
  }
}

TEST_F(FrameDriverWrapTest, TheStepIsRightAcrossTheClocksWrap) {
  wrapper_->start(60);
  Advance(10);
  ASSERT_GT(standin::win32::Now(), 0xFFFF0000u);
  Advance(20);
  ASSERT_LT(standin::win32::Now(), 100u);
  EXPECT_FLOAT_EQ(listener_.steps.back(), 0.02f);
  Advance(30);
  EXPECT_FLOAT_EQ(listener_.steps.back(), 0.03f);
}

TEST_F(FrameDriverTest, ThePowerStatusIsReadOnceASecond) {
  EngineCore* core = GetEngineCore();
  auto on_battery = [](BYTE percent) {
    SYSTEM_POWER_STATUS s{};
    s.ACLineStatus = 0;
    s.BatteryFlag = 1;
    s.BatteryLifePercent = percent;
    standin::win32::SetPowerStatus(s);
  };
  on_battery(80);
  wrapper_->start(60);
  Advance(1001);
  EXPECT_EQ(core->System_GetState(State_PowerStatus), 80);
  on_battery(30);
  Advance(500);
  Advance(500);  // exactly a second: not yet
  EXPECT_EQ(core->System_GetState(State_PowerStatus), 80);
  Advance(10);   // the next update tick
  EXPECT_EQ(core->System_GetState(State_PowerStatus), 30);
}

TEST_F(FrameDriverTest, AfterStopNothingTicksAndTheListenerStays) {
  wrapper_->start(60);
  Advance(16);
  int renders = listener_.renders, updates = listener_.updates;
  ASSERT_GT(renders, 0);
  wrapper_->pause();
  Advance(1000);
  EXPECT_EQ(listener_.renders, renders);
  EXPECT_EQ(listener_.updates, updates);
  EXPECT_EQ(FrameDriver::Get().getListener(), &listener_);
  wrapper_->resume();
  Advance(16);
  EXPECT_EQ(listener_.renders, renders + 1);
  // Starting again only re-arms the same two timers.
  wrapper_->start(60);
  wrapper_->start(60);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 2u);
}

TEST_F(FrameDriverTest, WithoutAListenerFramesGoOnWithoutTheGamesCalls) {
  wrapper_->start(60);
  Advance(16);
  int renders = listener_.renders, updates = listener_.updates;
  int presents = standin::d3d8::PresentCount();
  wrapper_->setListener(nullptr);
  Advance(16);
  Advance(16);
  EXPECT_EQ(listener_.renders, renders);
  EXPECT_EQ(listener_.updates, updates);
  EXPECT_EQ(standin::d3d8::PresentCount(), presents + 2);
}

// Draws a red square in each frame.
class SquareListener : public CountingListener {
 public:
  void render() override {
    CountingListener::render();
    Quad q{};
    const float x0 = 20, y0 = 30, x1 = 60, y1 = 70;
    q.v[0] = {x0, y0, 0.5f, 0xFFFF0000, 0, 0};
    q.v[1] = {x1, y0, 0.5f, 0xFFFF0000, 1, 0};
    q.v[2] = {x1, y1, 0.5f, 0xFFFF0000, 1, 1};
    q.v[3] = {x0, y1, 0.5f, 0xFFFF0000, 0, 1};
    q.blend = BlendDefault;
    GetEngineCore()->Gfx_DrawQuad(&q);
  }
};

TEST_F(FrameDriverTest, ARenderTickClearsDrawsAndPresentsToTheEngineWindow) {
  SquareListener square;
  wrapper_->setListener(&square);
  wrapper_->start(60);
  Advance(16);
  ASSERT_EQ(square.renders, 1);
  standin::d3d8::PresentedFrame frame = standin::d3d8::LastPresented();
  EXPECT_EQ(frame.window, wrapper_->getWindowHandle());
  ASSERT_EQ(frame.image.width, 320);
  EXPECT_EQ(frame.image.At(20, 30), 0xFFFF0000u);
  EXPECT_EQ(frame.image.At(59, 69), 0xFFFF0000u);
  EXPECT_EQ(frame.image.At(60, 30), 0xFF000000u);
  EXPECT_EQ(frame.image.At(0, 0), 0xFF000000u);
}

// Ends the engine from inside a frame, as a game that quits might.
class QuittingListener : public CountingListener {
 public:
  QuittingListener(EngineWrapper** wrapper, bool in_render) : wrapper_(wrapper), in_render_(in_render) {}
  void update(float dt) override {
    CountingListener::update(dt);
    if (!in_render_) DestroySprocade(wrapper_);
  }
  void render() override {
    CountingListener::render();
    if (in_render_) DestroySprocade(wrapper_);
  }

 private:
  EngineWrapper** wrapper_;
  bool in_render_;
};

TEST_F(FrameDriverTest, AListenerMayEndTheEngineInsideATick) {
  for (bool in_render : {true, false}) {
    SCOPED_TRACE(in_render ? "render" : "update");
    if (!wrapper_) {
      wrapper_ = CreateSprocade();
      ASSERT_TRUE(Init());
    }
    QuittingListener quitting(&wrapper_, in_render);
    wrapper_->setListener(&quitting);
    wrapper_->start(60);
    Advance(16);
    EXPECT_EQ(wrapper_, nullptr);
    EXPECT_EQ(GetEngineCore(), nullptr);
    EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
    // The quit message the engine window's end posted.
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  }
}

// ---- The GUI's part of the ticks ----------------------------------------------------------

constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kCyan = 0xFF00FFFF;

// A GUI window that paints its rectangle green and notes its updates.
class PaintedWindow : public KVSprocade::Window {
 public:
  static const std::string WidgetTypeName;
  PaintedWindow(const std::string& type, const std::string& name) : Window(type, name) {}

  void Render() override {
    KVSprocade::Rect r;
    getWindowRect(r);
    KVSprocade::CoordConverter::ClientToScreen(this, r.x1, r.y1);
    KVSprocade::CoordConverter::ClientToScreen(this, r.x2, r.y2);
    Quad q = MakeQuad(r.x1, r.y1, r.x2, r.y2, kGreen);
    GetEngineCore()->Gfx_DrawQuad(&q);
    Window::Render();
  }
  void UpdateSelf(float elapsed) override {
    Window::UpdateSelf(elapsed);
    if (order) order->push_back("gui");
  }

  std::vector<std::string>* order = nullptr;
};
const std::string PaintedWindow::WidgetTypeName = "Painted";

// Draws a red square over the GUI and notes its updates.
class OrderListener : public CountingListener {
 public:
  void update(float dt) override {
    CountingListener::update(dt);
    order.push_back("game");
  }
  void render() override {
    CountingListener::render();
    Quad q = MakeQuad(50, 50, 150, 150, kRed);
    GetEngineCore()->Gfx_DrawQuad(&q);
  }
  std::vector<std::string> order;
};

TEST_F(FrameDriverTest, TheGuiDrawsUnderTheGameAndTheCursorOverIt) {
  using namespace KVSprocade;
  // A cursor of two 8 x 8 cells, blue and cyan, at (90, 90).
  hall::testing::TempDir dir;
  d3dtest::Picture cells;
  cells.width = 16;
  cells.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) cells.argb.push_back(x < 8 ? kBlue : kCyan);
  dir.Write("cursor.png", d3dtest::EncodePng(cells, true));
  wrapper_->setResourceRoot(dir.WinPath());
  MouseCursor& cursor = MouseCursor::getSingleton();
  cursor.SetAnimateCursor("cursor.png", Size(8, 8), 20);
  ASSERT_NE(cursor.GetAnimateCursor(), nullptr);
  cursor.SetPosition(Vector2(90, 90));

  // A green panel on the sheet, moved to the engine window's corner.
  static TplWindowFactory<PaintedWindow> factory;
  WindowFactoryManager::getSingleton().addFactory(&factory);
  wrapper_->setGuiPosition(0, 0);
  auto* panel = static_cast<PaintedWindow*>(WindowManager::getSingleton().createWindow("Painted", "panel"));
  ASSERT_NE(panel, nullptr);
  panel->setWindowRect(0, 0, 100, 100);
  UISystem::getSingleton().getGUISheet()->AddChildWindow(panel);

  OrderListener game;
  panel->order = &game.order;
  wrapper_->setListener(&game);
  wrapper_->start(60);
  Advance(16);
  ASSERT_EQ(game.renders, 1);
  // The update tick: the game first, then the GUI.
  EXPECT_EQ(game.order, (std::vector<std::string>{"game", "gui"}));
  standin::d3d8::Image frame = standin::d3d8::LastPresented().image;
  EXPECT_EQ(frame.At(25, 25), kGreen);   // the GUI alone
  EXPECT_EQ(frame.At(75, 75), kRed);     // the game over the GUI
  EXPECT_EQ(frame.At(93, 93), kBlue);    // the cursor over both
  EXPECT_EQ(frame.At(120, 120), kRed);
  EXPECT_EQ(frame.At(200, 200), 0xFF000000u);

  // The update ticks move the cursor's animation on: at 20 frames a second
  // seven ticks of 10 ms make one step.
  for (int i = 0; i < 7; ++i) Advance(10);
  EXPECT_EQ(cursor.GetAnimateCursor()->GetCurrentFrameIndex(), 1);
  standin::d3d8::Image later = standin::d3d8::LastPresented().image;
  ASSERT_EQ(later.width, 320);
  EXPECT_EQ(later.At(93, 93), kCyan);

  // Without the game's listener the GUI goes on updating and drawing.
  wrapper_->setListener(nullptr);
  game.order.clear();
  int presents = standin::d3d8::PresentCount();
  Advance(16);
  EXPECT_EQ(game.order, (std::vector<std::string>{"gui"}));
  EXPECT_EQ(standin::d3d8::PresentCount(), presents + 1);
  standin::d3d8::Image alone = standin::d3d8::LastPresented().image;
  EXPECT_EQ(alone.At(75, 75), kGreen);
  EXPECT_EQ(alone.At(120, 120), 0xFF000000u);
  panel->order = nullptr;
}

}  // namespace

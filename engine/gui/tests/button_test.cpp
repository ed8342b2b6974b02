// PushButton: the click road from real mouse messages on the engine window
// to a game's subscriber, the state images drawn in each state, cutting
// the images from a strip, animation of the shown state only, and copies.

#include "sprocade/push_button.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "widget_fixture.h"

namespace {

using namespace guitest;
namespace win32 = standin::win32;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kYellow = 0xFFFFFF00;
const Rect kButton(100, 100, 140, 120);

uint32_t RgbOf(uint32_t argb) { return argb & 0xFFFFFF; }

class ButtonTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    win32::SetClockMode(win32::ClockMode::Manual);
    window_ = core_->System_GetState(State_Window);
    // Normal, hovering, pushed, disabled.
    WritePicture("states.png", Strip(40, 20, {kRed, kGreen, kBlue, kGrey}));
    button_ = Make<PushButton>("ok", kButton);
    ASSERT_NE(button_, nullptr);
    ASSERT_TRUE(button_->LoadImage("states.png", Size(40, 20), Rect(0, 0, 160, 20)));
  }

  // Real input on the engine window, at its client pixels.
  void MoveTo(int x, int y) {
    POINT p{x, y};
    ClientToScreen(window_, &p);
    win32::MoveMouse(p.x, p.y);
    win32::PumpUntilIdle();
  }
  void Press(win32::Mouse button = win32::Mouse::Left) {
    win32::PressMouse(button);
    win32::PumpUntilIdle();
  }
  void Release(win32::Mouse button = win32::Mouse::Left) {
    win32::ReleaseMouse(button);
    win32::PumpUntilIdle();
    win32::AdvanceClock(1000);  // no double click with the next press
  }

  // The colour drawn at the middle of the button.
  uint32_t Shown() { return Rgb(Frame(), 120, 110); }

  // The colour each state shows, reached by input injected into the UI
  // system: normal, hovering, pushed, disabled.
  std::vector<uint32_t> StateColours(PushButton& b) {
    Rect r;
    b.getWindowRect(r);
    std::vector<uint32_t> shown;
    const float x = r.x1 + 1, y = r.y1 + 1;
    ui_->injectMousePosition(700, 500);
    shown.push_back(Rgb(Frame(), static_cast<int>(x), static_cast<int>(y)));
    ui_->injectMousePosition(x, y);
    shown.push_back(Rgb(Frame(), static_cast<int>(x), static_cast<int>(y)));
    ui_->injectMouseButtonDown(LeftButton, 1);
    shown.push_back(Rgb(Frame(), static_cast<int>(x), static_cast<int>(y)));
    ui_->injectMouseButtonUp(LeftButton);
    b.SetEnable(false);
    shown.push_back(Rgb(Frame(), static_cast<int>(x), static_cast<int>(y)));
    b.SetEnable(true);
    return shown;
  }

  HWND window_ = nullptr;
  PushButton* button_ = nullptr;
};

TEST_F(ButtonTest, TheClickRoadEndsInTheGamesSubscriber) {
  struct Point {
    int x, y;
  };
  struct Case {
    const char* name;
    Point press;
    std::vector<Point> moves;  // while held
    win32::Mouse button;
    const char* log;
  };
  const Case cases[] = {
      {"released over it", {110, 110}, {{130, 115}}, win32::Mouse::Left, "global ok,game ok"},
      {"released elsewhere", {110, 110}, {{300, 300}}, win32::Mouse::Left, ""},
      {"moved off and back", {110, 110}, {{300, 300}, {139, 119}}, win32::Mouse::Left, "global ok,game ok"},
      {"pressed elsewhere", {300, 300}, {{110, 110}}, win32::Mouse::Left, ""},
      {"right button", {110, 110}, {}, win32::Mouse::Right, ""},
  };
  GlobalEventSet::getSingleton().subscribeEvent(
      "PushButton/Clicked", Slot([](const EventArgs& args) {
        Log().push_back("global " + static_cast<const WindowEventArgs&>(args).window->GetName());
        return false;
      }));
  button_->subscribeEvent(PushButton::EventClicked, Slot([](const EventArgs& args) {
                            Log().push_back("game " + static_cast<const WindowEventArgs&>(args).window->GetName());
                            return true;
                          }));
  for (const Case& c : cases) {
    MoveTo(c.press.x, c.press.y);
    Press(c.button);
    const bool left_on_button = c.button == win32::Mouse::Left && c.press.x == 110;
    EXPECT_EQ(button_->IsPushed(), left_on_button) << c.name;
    EXPECT_EQ(Window::GetCaptureWindow() == button_, left_on_button) << c.name;
    for (Point p : c.moves) MoveTo(p.x, p.y);
    Release(c.button);
    EXPECT_EQ(TakeLog(), c.log) << c.name;
    EXPECT_FALSE(button_->IsPushed()) << c.name;
    EXPECT_EQ(Window::GetCaptureWindow(), nullptr) << c.name;
  }
}

TEST_F(ButtonTest, EachStateDrawsItsImage) {
  MoveTo(700, 500);
  EXPECT_EQ(Shown(), RgbOf(kRed));
  EXPECT_EQ(button_->GetPushButtonState(), Button::NormalState);
  MoveTo(110, 110);
  EXPECT_EQ(Shown(), RgbOf(kGreen));
  EXPECT_TRUE(button_->IsHovering());
  Press();
  EXPECT_EQ(Shown(), RgbOf(kBlue));
  // Pushed while held, over it or not.
  MoveTo(300, 300);
  EXPECT_FALSE(button_->IsHovering());
  EXPECT_EQ(Shown(), RgbOf(kBlue));
  Release();
  EXPECT_EQ(Shown(), RgbOf(kRed));
  // Disabled whatever the mouse does: the press does not even reach it.
  button_->SetEnable(false);
  EXPECT_EQ(Shown(), RgbOf(kGrey));
  MoveTo(110, 110);
  Press();
  EXPECT_EQ(Shown(), RgbOf(kGrey));
  EXPECT_FALSE(button_->IsPushed());
  Release();
  EXPECT_EQ(Shown(), RgbOf(kGrey));
  // Hidden: nothing.
  button_->SetEnable(true);
  button_->hide();
  EXPECT_EQ(Shown(), 0u);
}

TEST_F(ButtonTest, StateImagesAreCutFromAStrip) {
  // Two rows of four 20 x 10 cells.
  constexpr uint32_t kWhite = 0xFFFFFFFF, kCyan = 0xFF00FFFF, kMagenta = 0xFFFF00FF;
  d3dtest::Picture grid = Strip(20, 10, {kRed, kGreen, kBlue, kGrey});
  const d3dtest::Picture second = Strip(20, 10, {kYellow, kWhite, kCyan, kMagenta});
  grid.argb.insert(grid.argb.end(), second.argb.begin(), second.argb.end());
  grid.height = 20;
  WritePicture("grid.png", grid);
  struct Case {
    const char* name;
    Size cell;
    Rect area;
    std::vector<uint32_t> shown;  // normal, hovering, pushed, disabled
  };
  const Case cases[] = {
      {"one row", Size(20, 10), Rect(0, 0, 80, 10), {kRed, kGreen, kBlue, kGrey}},
      {"from an offset", Size(20, 10), Rect(20, 0, 80, 20), {kGreen, kBlue, kGrey, kWhite}},
      {"two to a row", Size(20, 10), Rect(40, 0, 80, 20), {kBlue, kGrey, kCyan, kMagenta}},
      {"the rows run out", Size(20, 10), Rect(0, 0, 40, 10), {kRed, kGreen, 0, 0}},
  };
  for (const Case& c : cases) {
    auto* b = Make<PushButton>(c.name, Rect(300, 300, 400, 400));
    ASSERT_TRUE(b->LoadImage("grid.png", c.cell, c.area));
    EXPECT_EQ(b->GetSize(), c.cell) << c.name;
    std::vector<uint32_t> expected;
    for (uint32_t colour : c.shown) expected.push_back(RgbOf(colour));
    EXPECT_EQ(StateColours(*b), expected) << c.name;
    Windows().destroyWindow(b);
  }
  // A state outside the four changes only the size.
  EXPECT_FALSE(button_->LoadImage("grid.png", static_cast<Button::ButtonState>(4), Rect(0, 0, 30, 30)));
  EXPECT_FALSE(button_->LoadImage("grid.png", static_cast<Button::ButtonState>(-1), Rect(0, 0, 30, 30)));
  EXPECT_EQ(button_->GetSize(), Size(30, 30));
}

TEST_F(ButtonTest, OnlyTheShownStateAnimates) {
  // A second frame for the hovering image: yellow.
  WritePicture("hover.png", Strip(40, 20, {kGreen, kYellow}));
  auto* b = Make<PushButton>("animated", Rect(300, 300, 340, 320));
  b->LoadImage("hover.png", Button::HoverState, Rect(0, 0, 40, 20));
  b->LoadImage("hover.png", Button::HoverState, Rect(40, 0, 80, 20));
  ui_->injectMousePosition(310, 310);  // hovering: the animation starts
  EXPECT_EQ(Rgb(Frame(), 310, 310), RgbOf(kGreen));
  ui_->Update(0.01f);  // starts the clock
  ui_->Update(0.1f);   // past one frame at 12 a second
  EXPECT_EQ(Rgb(Frame(), 310, 310), RgbOf(kYellow));
  // Away and back: the normal state shows nothing, and the hover image
  // did not move on meanwhile.
  ui_->injectMousePosition(700, 500);
  EXPECT_EQ(Rgb(Frame(), 310, 310), 0u);
  ui_->injectMousePosition(310, 310);
  EXPECT_EQ(Rgb(Frame(), 310, 310), RgbOf(kYellow));
}

TEST_F(ButtonTest, ACopyHasImagesOfItsOwn) {
  auto copy = std::make_unique<PushButton>(*button_);
  EXPECT_EQ(copy->GetName(), "ok");
  EXPECT_EQ(copy->GetParent(), nullptr);
  Windows().destroyWindow(button_);
  ui_->Render();  // the original and its images are deleted
  copy->SetPosition(Vector2(200, 200));
  EXPECT_EQ(Rgb(Frame([&] { copy->Render(); }), 210, 210), RgbOf(kRed));
  copy->SetEnable(false);
  EXPECT_EQ(Rgb(Frame([&] { copy->Render(); }), 210, 210), RgbOf(kGrey));
}

}  // namespace

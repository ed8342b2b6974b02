// The road of a mouse click through real window messages: the user32
// stand-in routes a click to the engine window, whose procedure takes the
// focus and injects the press into the UI system, which picks the target,
// brings it forward, activates it and fires "MouseButtonDown" to the global
// event set first and then to the window's subscribers in group order.

#include "gui_fixture.h"
#include "standin/user32.h"
#include "standin/win32.h"

namespace {

using namespace guitest;
namespace win32 = standin::win32;

class ClickRoadTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    win32::SetClockMode(win32::ClockMode::Manual);
    ASSERT_TRUE(Initiate());
    window_ = core_->System_GetState(State_Window);
    // The game's own window first, then a panel in front of it.
    game_ = MakeProbe("game", sheet_, Rect(100, 100, 400, 400));
    panel_ = MakeProbe("panel", sheet_, Rect(300, 100, 600, 400));
    // The player last worked in the panel.
    game_->Deactivate();
    other_ = MakeParent(50, 50);  // a small window of its own, away from the engine window
    SetFocus(other_);
    win32::PumpUntilIdle();
  }

  // The engine window's client point in screen coordinates.
  POINT Screen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(window_, &p);
    return p;
  }
  void Click(int x, int y, win32::Mouse button = win32::Mouse::Left) {
    POINT p = Screen(x, y);
    win32::ClickMouse(p.x, p.y, button);
    win32::PumpUntilIdle();
  }
  // Far apart in time: no double click.
  void Later() { win32::AdvanceClock(1000); }

  HWND window_ = nullptr;
  HWND other_ = nullptr;
  Probe* game_ = nullptr;
  Probe* panel_ = nullptr;
};

// Logs "<label>" and whether the target was at the front and active then.
SubscriberSlot Step(const std::string& label, bool consume) {
  return Slot([label, consume](const EventArgs& args) {
    Window* w = static_cast<const WindowEventArgs&>(args).window;
    Window* parent = w->GetParent();
    const bool front = parent && parent->GetDrawnChildAtIdx(parent->GetChildCount() - 1) == w;
    Log().push_back(label + " " + w->GetName() + (w->IsActive() ? " active" : " inactive") + (front ? " front" : ""));
    return consume;
  });
}

TEST_F(ClickRoadTest, ALeftClickReachesTheWindowsSubscribersThroughTheEngineWindow) {
  GlobalEventSet::getSingleton().subscribeEvent("Window/MouseButtonDown", Step("global", false));
  game_->subscribeEvent(Window::EventMouseButtonDown, 2, Step("group 2", true));
  game_->subscribeEvent(Window::EventMouseButtonDown, Step("ungrouped", true));
  game_->subscribeEvent(Window::EventMouseButtonDown, 1, Step("group 1", false));
  panel_->subscribeEvent(Window::EventDeactivated, Slot([](const EventArgs&) {
                           Log().push_back("panel deactivated");
                           return false;
                         }));
  Click(150, 200);
  EXPECT_EQ(GetFocus(), window_);
  EXPECT_EQ(TakeLog(),
            "panel deactivated,global game active front,group 1 game active front,group 2 game active front,"
            "ungrouped game active front");
  EXPECT_EQ(DrawOrder(*sheet_), "panel,game");
  // Brought forward (1), two consuming subscribers (2) and the window's own count (1).
  EXPECT_EQ(game_->handled_after_press, std::vector<uint32_t>{4});
  EXPECT_TRUE(sheet_->handled_after_press.empty());
}

TEST_F(ClickRoadTest, AClickThatReachesOnlyTheSheetIsNotHandled) {
  GlobalEventSet::getSingleton().subscribeEvent("Window/MouseButtonDown", Step("global", false));
  Click(700, 500);
  EXPECT_EQ(GetFocus(), window_);
  EXPECT_EQ(TakeLog(), "global root active");
  EXPECT_EQ(sheet_->handled_after_press, std::vector<uint32_t>{0});
  Later();
  Watch(*sheet_, Window::EventMouseButtonDown, "consumer", true);
  Click(700, 500);
  EXPECT_EQ(sheet_->handled_after_press, (std::vector<uint32_t>{0, 1}));
}

TEST_F(ClickRoadTest, ARightClickTakesTheFocusButChangesNoOrder) {
  WatchWindow(*game_, {Window::EventMouseButtonDown, Window::EventActivated});
  Click(150, 200, win32::Mouse::Right);
  EXPECT_EQ(GetFocus(), window_);
  EXPECT_EQ(TakeLog(), "game.MouseButtonDown");
  EXPECT_EQ(DrawOrder(*sheet_), "game,panel");
  EXPECT_FALSE(game_->IsActive());
}

TEST_F(ClickRoadTest, ADoubleClickGoesWhereTheWindowWantsIt) {
  struct Case {
    bool wants_multi;
    const char* log;
  };
  const Case cases[] = {
      {true, "MouseButtonDown 1,MouseDoubleClick 2"},
      {false, "MouseButtonDown 1,MouseButtonDown 2"},
  };
  for (const Case& c : cases) {
    Probe* w = MakeProbe(c.wants_multi ? "multi" : "single", sheet_, Rect(650, 450, 750, 550));
    w->SetWantsMultiClickEvents(c.wants_multi);
    for (const std::string* event : {&Window::EventMouseButtonDown, &Window::EventMouseDoubleClick}) {
      w->subscribeEvent(*event, Slot([event](const EventArgs& args) {
                          Log().push_back(*event + " " +
                                          std::to_string(static_cast<const MouseEventArgs&>(args).clicks));
                          return false;
                        }));
    }
    Later();
    Click(700, 500);
    Click(700, 500);
    EXPECT_EQ(TakeLog(), c.log) << c.wants_multi;
    Windows().destroyWindow(w);
    ui_->Render();
  }
}

TEST_F(ClickRoadTest, TheCaptureWindowTakesPressesAnywhere) {
  Probe* button = MakeProbe("button", panel_, Rect(500, 300, 550, 350));
  for (Window* w : {static_cast<Window*>(game_), static_cast<Window*>(panel_), static_cast<Window*>(button)})
    WatchWindow(*w, {Window::EventMouseButtonDown, Window::EventMouseButtonUp});
  ASSERT_TRUE(panel_->CaptureInput());
  struct Case {
    bool distributes;
    int x, y;
    const char* log;
  };
  const Case cases[] = {
      {true, 150, 150, "panel.MouseButtonDown,panel.MouseButtonUp"},   // over the game window
      {true, 520, 320, "button.MouseButtonDown,button.MouseButtonUp"},  // its child under the cursor
      {false, 520, 320, "panel.MouseButtonDown,panel.MouseButtonUp"},
  };
  for (const Case& c : cases) {
    panel_->SetDistributesCapturedInputs(c.distributes);
    Later();
    Click(c.x, c.y, win32::Mouse::Right);
    EXPECT_EQ(TakeLog(), c.log) << c.x << "," << c.y;
  }
  panel_->ReleaseInput();
}

TEST_F(ClickRoadTest, KeysAndTheAltKeyReachTheActiveWindow) {
  Click(150, 200);  // the game window becomes the active one, the engine window takes the focus
  game_->subscribeEvent(Window::EventKeyDown, Slot([](const EventArgs& args) {
                          const auto& k = static_cast<const KeyEventArgs&>(args);
                          Log().push_back(std::to_string(k.keyCode) + "/" + std::to_string(k.systemKeys));
                          return true;
                        }));
  win32::PressKey(VK_MENU);  // arrives as WM_SYSKEYDOWN
  win32::PressKey('S');
  win32::ReleaseKey('S');
  win32::ReleaseKey(VK_MENU);
  win32::PressKey(VK_CONTROL);
  win32::PumpUntilIdle();
  EXPECT_EQ(TakeLog(), "18/128,83/128,17/8");
  EXPECT_EQ(ui_->GetSystemKeys(), unsigned(Control));
  SetFocus(other_);  // the release will go elsewhere
  EXPECT_EQ(ui_->GetSystemKeys(), 0u);
  win32::ReleaseKey(VK_CONTROL);
  win32::PumpUntilIdle();
}

}  // namespace

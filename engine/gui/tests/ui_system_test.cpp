// UI system: the window containing the mouse, mouse and keyboard targets,
// multi-click, capture routing, the system keys by virtual-key code, the
// sheet and display notifications, and coordinate conversion.

#include "gui_fixture.h"

namespace {

using namespace guitest;

class UISystemTest : public GuiTest {};

// Logs "<name>.<event>" with the record's clicks, or keyCode/character.
void WatchMouse(Window& w, const std::string& event) {
  // The label is built once, when the handler is subscribed. The cast assumes that every event
  // watched this way carries MouseEventArgs. Returning false leaves the event unhandled, so it
  // keeps travelling.
  w.subscribeEvent(event, Slot([label = w.GetName() + "." + event](const EventArgs& args) {
                     const auto& m = static_cast<const MouseEventArgs&>(args);
                     Log().push_back(label + " " + std::to_string(m.clicks));
                     return false;
                   }));
}

// The watch is set up after the first injection, so the enter and move caused by reaching (10, 10)
// never reach the log. Only the repeated position and the zero relative move are checked, and both
// must report false and fire nothing.
TEST_F(UISystemTest, TheSamePositionAgainDoesNothing) {
  MakeProbe("a", sheet_, Rect(0, 0, 100, 100));
  EXPECT_TRUE(ui_->injectMousePosition(10, 10));
  WatchWindow(*Windows().GetWindow("a"), {Window::EventMouseMove, Window::EventMouseEnters});
  EXPECT_FALSE(ui_->injectMousePosition(10, 10));
  EXPECT_FALSE(ui_->injectMouseMove(0, 0));
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(UISystemTest, MovingFromOneWindowToAnotherLeavesEntersThenMoves) {
  Probe* a = MakeProbe("A", sheet_, Rect(0, 0, 100, 100));
  Probe* b = MakeProbe("B", sheet_, Rect(100, 0, 200, 100));
  for (Window* w : {a, b})
    WatchWindow(*w, {Window::EventMouseLeaves, Window::EventMouseEnters, Window::EventMouseMove});
  b->subscribeEvent(Window::EventMouseMove, Slot([](const EventArgs& args) {
                      const auto& m = static_cast<const MouseEventArgs&>(args);
                      Log().push_back("at " + std::to_string(int(m.position.x)) + " by " +
                                      std::to_string(int(m.movement.x)) + " button " + std::to_string(m.button));
                      return false;
                    }));
  ui_->injectMousePosition(50, 50);
  TakeLog();
  EXPECT_TRUE(ui_->injectMousePosition(150, 50));
  // The move's movement.x is the distance from the previous cursor position, 150 - 50 = 100. The
  // leave and enter are logged before the move.
  EXPECT_EQ(TakeLog(), "A.MouseLeave,B.MouseEnter,B.MouseMove,at 150 by 100 button 6");
  // 150 + (-20) gives 130, the new cursor x.
  EXPECT_TRUE(ui_->injectMouseMove(-20, 0));  // relative: offsets the cursor
  EXPECT_EQ(TakeLog(), "B.MouseMove,at 130 by -20 button 6");
  EXPECT_TRUE(MouseCursor::getSingleton().GetPosition() == Vector2(130, 50));
  EXPECT_FALSE(ui_->injectMouseLeaves());  // no subscriber consumes the leave
  EXPECT_EQ(TakeLog(), "B.MouseLeave");
  // After the leave, no window is recorded as containing the mouse.
  EXPECT_EQ(ui_->GetWindowContainingMouse(), nullptr);
}

// The disabled probe overlaps back from x = 50 to 100. At 75 the disabled window gets the enter
// and move, but the press falls through to back. At 150 nothing enabled lies under it, so the
// press reaches the sheet, which is named root.
TEST_F(UISystemTest, ADisabledWindowContainsTheMouseButPressesGoBehindIt) {
  Probe* back = MakeProbe("back", sheet_, Rect(0, 0, 100, 100));
  Probe* disabled = MakeProbe("disabled", sheet_, Rect(50, 0, 200, 100));
  disabled->SetEnable(false);
  for (Window* w : {static_cast<Window*>(back), static_cast<Window*>(disabled), static_cast<Window*>(sheet_)})
    WatchWindow(*w, {Window::EventMouseEnters, Window::EventMouseMove, Window::EventMouseButtonDown});
  struct Case {
    float x;
    const char* log;
  };
  const Case cases[] = {
      {75, "disabled.MouseEnter,disabled.MouseMove,back.MouseButtonDown"},
      {150, "disabled.MouseMove,root.MouseButtonDown"},
  };
  for (const Case& c : cases) {
    ui_->injectMousePosition(c.x, 50);
    ui_->injectMouseButtonDown(RightButton, 1);  // the right button changes no order
    ui_->injectMouseButtonUp(RightButton);
    EXPECT_EQ(TakeLog(), c.log) << c.x;
  }
}

// Without multi-click events, every count arrives as MouseButtonDown carrying its clicks. With
// them, a count of 2 becomes MouseDoubleClick, and counts of 3 and 4 reach none of the three
// watched events.
TEST_F(UISystemTest, ClickCountsReachTheHandlerTheWindowWants) {
  struct Case {
    bool wants_multi;
    int clicks;
    const char* log;
  };
  const Case cases[] = {
      {false, 1, "w.MouseButtonDown 1"}, {false, 2, "w.MouseButtonDown 2"}, {false, 3, "w.MouseButtonDown 3"},
      {true, 1, "w.MouseButtonDown 1"},  {true, 2, "w.MouseDoubleClick 2"}, {true, 3, ""},
      {true, 4, ""},
  };
  Probe* w = MakeProbe("w", sheet_, Rect(0, 0, 100, 100));
  for (const std::string& event :
       {Window::EventMouseButtonDown, Window::EventMouseDoubleClick, Window::EventMouseTripleClick})
    WatchMouse(*w, event);
  // The cursor is placed once, and each case presses at (10, 10) without releasing.
  ui_->injectMousePosition(10, 10);
  for (const Case& c : cases) {
    w->SetWantsMultiClickEvents(c.wants_multi);
    ui_->injectMouseButtonDown(LeftButton, c.clicks);
    EXPECT_EQ(TakeLog(), c.log) << c.wants_multi << " " << c.clicks;
  }
}

TEST_F(UISystemTest, TheCaptureWindowTakesEveryPress) {
  Probe* holder = MakeProbe("holder", sheet_, Rect(0, 0, 100, 100));
  Probe* inner = MakeProbe("inner", holder, Rect(10, 10, 30, 30));
  MakeProbe("other", sheet_, Rect(200, 0, 300, 100));
  for (const char* name : {"holder", "inner", "other", "root"})
    WatchWindow(*Windows().GetWindow(name), {Window::EventMouseButtonDown});
  // ASSERT stops the test here, so the cases never run against a window that failed to take
  // capture.
  ASSERT_TRUE(holder->CaptureInput());
  struct Case {
    bool distributes;
    Vector2 at;
    const char* log;
  };
  // While distributing, a press goes to the capture holder's descendant under the cursor, such as
  // inner at (20, 20). A press anywhere else, even over other or off every window, goes to the
  // holder. Without distribution, the holder takes the press even over inner.
  const Case cases[] = {
      {true, {250, 50}, "holder.MouseButtonDown"},
      {true, {20, 20}, "inner.MouseButtonDown"},
      {true, {500, 500}, "holder.MouseButtonDown"},
      {false, {20, 20}, "holder.MouseButtonDown"},
  };
  for (const Case& c : cases) {
    holder->SetDistributesCapturedInputs(c.distributes);
    ui_->injectMousePosition(c.at.x, c.at.y);
    ui_->injectMouseButtonDown(RightButton, 1);
    EXPECT_EQ(TakeLog(), c.log) << c.at.x << "," << c.at.y;
  }
  // Releasing capture keeps the holder from owning input after the cases are done.
  holder->ReleaseInput();
  (void)inner;
}

// The two passes remove the visible sheet in two ways: hiding it, or setting no sheet. Every
// injection then reports false and notifies nobody. The cursor still moves, though, from (20, 20)
// by (5, 5) to (25, 25), and the held right button and shift still set their bits.
TEST_F(UISystemTest, WithoutAVisibleSheetNothingIsToldButTheCursorAndKeysMove) {
  MakeProbe("w", sheet_, Rect(0, 0, 100, 100));
  WatchWindow(*Windows().GetWindow("w"), {Window::EventMouseMove, Window::EventKeyDown});
  for (bool hidden : {true, false}) {
    if (hidden)
      sheet_->hide();
    else
      ui_->setGUISheet(nullptr);
    // Clearing focus at the start of each pass drops the button and shift held during the previous
    // pass, so the expected key bits start from zero.
    ui_->injectFocusLost();
    EXPECT_FALSE(ui_->injectMousePosition(20, hidden ? 20 : 30));
    EXPECT_FALSE(ui_->injectMouseMove(5, 5));
    EXPECT_FALSE(ui_->injectMouseButtonDown(RightButton, 1));
    EXPECT_FALSE(ui_->injectMouseWheelChange(1));
    EXPECT_FALSE(ui_->injectKeyDown(VK_SHIFT));
    EXPECT_FALSE(ui_->injectChar('a'));
    EXPECT_FALSE(ui_->injectTimePulse(0.1f));
    EXPECT_TRUE(MouseCursor::getSingleton().GetPosition() == Vector2(25, hidden ? 25 : 35)) << hidden;
    EXPECT_EQ(ui_->GetSystemKeys(), unsigned(RightMouse | Shift)) << hidden;
    EXPECT_EQ(TakeLog(), "") << hidden;
  }
}

// The delta reaches the handler unchanged. std::to_string prints a float with six decimals, giving
// "-2.500000".
TEST_F(UISystemTest, TheWheelGoesToTheTargetWithItsDelta) {
  Probe* w = MakeProbe("w", sheet_, Rect(0, 0, 100, 100));
  w->subscribeEvent(Window::EventMouseWheel, Slot([](const EventArgs& args) {
                      Log().push_back(std::to_string(static_cast<const MouseEventArgs&>(args).wheelChange));
                      return false;
                    }));
  ui_->injectMousePosition(10, 10);
  EXPECT_TRUE(ui_->injectMouseWheelChange(-2.5f));
  EXPECT_EQ(TakeLog(), "-2.500000");
}

// ---- System keys ----------------------------------------------------------------------------------------

TEST_F(UISystemTest, ModifierKeysSetTheirBitWhileAKeyOfThePairIsHeld) {
  struct Step {
    bool down;
    unsigned key;
    unsigned keys;  // systemKeys afterwards
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Left and right shift are tracked as separate held keys, so the Shift bit stays until both are
  // up. In the same way, plain VK_CONTROL and VK_RCONTROL must both be released. Releasing one
  // modifier leaves the others' bits set.
  const Case cases[] = {
      {"left then right shift", {{true, VK_LSHIFT, Shift}, {true, VK_RSHIFT, Shift}, {false, VK_LSHIFT, Shift},
                                 {false, VK_RSHIFT, 0}}},
      {"plain shift", {{true, VK_SHIFT, Shift}, {false, VK_SHIFT, 0}}},
      {"plain control with right control", {{true, VK_CONTROL, Control}, {true, VK_RCONTROL, Control},
                                            {false, VK_CONTROL, Control}, {false, VK_RCONTROL, 0}}},
      {"alt keys", {{true, VK_MENU, Alt}, {false, VK_MENU, 0}, {true, VK_RMENU, Alt}, {true, VK_LMENU, Alt},
                    {false, VK_RMENU, Alt}, {false, VK_LMENU, 0}}},
      {"all three", {{true, VK_SHIFT, Shift}, {true, VK_CONTROL, Shift | Control},
                     {true, VK_MENU, Shift | Control | Alt}, {false, VK_CONTROL, Shift | Alt}}},
      // Scan-code values of the modifiers are ordinary keys here (6 and 8 among them).
      {"digits and scan codes", {{true, '6', 0}, {true, '8', 0}, {true, 29, 0}, {true, 42, 0}, {true, 157, 0},
                                 {true, 184, 0}, {false, '6', 0}}},
  };
  // Each case begins with a focus loss. Without it, held keys would leak from case to case; for
  // example, "all three" ends with shift and alt still down.
  for (const Case& c : cases) {
    ui_->injectFocusLost();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.down)
        ui_->injectKeyDown(s.key);
      else
        ui_->injectKeyUp(s.key);
      // The step index is streamed so that a failure names the step within the case.
      EXPECT_EQ(ui_->GetSystemKeys(), s.keys) << c.name << " step " << i;
    }
  }
}

TEST_F(UISystemTest, MouseButtonsSetTheirBits) {
  struct Case {
    MouseButton button;
    unsigned bit;
  };
  // NoButton and the out-of-range value 5 set no bit at all.
  const Case cases[] = {{LeftButton, LeftMouse},   {RightButton, RightMouse}, {MiddleButton, MiddleMouse},
                        {X1Button, X1Mouse},       {X2Button, X2Mouse},       {NoButton, 0},
                        {static_cast<MouseButton>(5), 0}};
  for (const Case& c : cases) {
    ui_->injectMouseButtonDown(c.button, 1);
    EXPECT_EQ(ui_->GetSystemKeys(), c.bit) << c.button;
    ui_->injectMouseButtonUp(c.button);
    EXPECT_EQ(ui_->GetSystemKeys(), 0u) << c.button;
  }
}

// Focus loss clears the bits of both shift keys and of the left button.
TEST_F(UISystemTest, LosingTheFocusForgetsHeldKeysAndButtons) {
  ui_->injectKeyDown(VK_LSHIFT);
  ui_->injectKeyDown(VK_RSHIFT);
  ui_->injectMouseButtonDown(LeftButton, 1);
  ui_->injectFocusLost();
  EXPECT_EQ(ui_->GetSystemKeys(), 0u);
  // The held flags went too: one shift key down and up sets and clears the bit.
  ui_->injectKeyDown(VK_LSHIFT);
  EXPECT_EQ(ui_->GetSystemKeys(), unsigned(Shift));
  ui_->injectKeyUp(VK_LSHIFT);
  // Had the right-shift flag survived the focus loss, this would still read Shift.
  EXPECT_EQ(ui_->GetSystemKeys(), 0u);
}

// ---- Keyboard targets -----------------------------------------------------------------------------------

TEST_F(UISystemTest, KeysGoToTheDeepestActiveWindowAndBubbleWhileUnhandled) {
  Probe* dialog = MakeProbe("dialog", sheet_, Rect(0, 0, 100, 100));
  Probe* panel = MakeProbe("panel", dialog, Rect(0, 0, 50, 50));
  Probe* field = MakeProbe("field", panel, Rect(0, 0, 10, 10));
  Probe* other = MakeProbe("other", sheet_, Rect(200, 0, 10, 10));
  // Deactivating other and bringing dialog to the front makes dialog, panel and field the active
  // chain that key events follow.
  other->Deactivate();
  dialog->MoveToFront();
  for (Window* w : {static_cast<Window*>(sheet_), static_cast<Window*>(dialog), static_cast<Window*>(panel),
                    static_cast<Window*>(field)}) {
    // Each bubbling step rewrites k.window to the window now handling the key. Only dialog
    // handling Return returns true, which stops the bubbling and makes injectKeyDown report
    // handled.
    w->subscribeEvent(Window::EventKeyDown, Slot([name = w->GetName()](const EventArgs& args) {
                        const auto& k = static_cast<const KeyEventArgs&>(args);
                        Log().push_back(name + " " + std::to_string(k.keyCode) + " " + k.window->GetName() + " " +
                                        std::to_string(k.systemKeys));
                        return name == "dialog" && k.keyCode == VK_RETURN;
                      }));
  }
  struct Case {
    Window* modal;
    unsigned key;
    const char* log;
    bool handled;
  };
  // 'A' is code 65 and bubbles all the way to root. VK_RETURN (13) stops at dialog. With a modal
  // target set, bubbling ends below it: under the dialog it stops at panel, and under the panel
  // only field is told.
  const Case cases[] = {
      {nullptr, 'A', "field 65 field 0,panel 65 panel 0,dialog 65 dialog 0,root 65 root 0", false},
      {nullptr, VK_RETURN, "field 13 field 0,panel 13 panel 0,dialog 13 dialog 0", true},
      {dialog, 'A', "field 65 field 0,panel 65 panel 0", false},  // never into the modal target
      {panel, 'A', "field 65 field 0", false},
  };
  for (const Case& c : cases) {
    ui_->SetModalTarget(c.modal);
    EXPECT_EQ(ui_->injectKeyDown(c.key), c.handled) << c.key;
    EXPECT_EQ(TakeLog(), c.log) << c.key;
  }
  // A modal target without an active child takes keys itself, and passes
  // them on to its own ancestors.
  ui_->SetModalTarget(other);
  WatchWindow(*other, {Window::EventKeyDown});
  ui_->injectKeyDown('B');
  EXPECT_EQ(TakeLog(), "other.KeyDown,root 66 root 0");
}

TEST_F(UISystemTest, CharactersAndKeyUpsCarryTheirOwnField) {
  Probe* w = MakeProbe("w", sheet_, Rect(0, 0, 10, 10));
  for (const std::string* event : {&Window::EventKeyUp, &Window::EventCharacterKey}) {
    w->subscribeEvent(*event, Slot([event](const EventArgs& args) {
                        const auto& k = static_cast<const KeyEventArgs&>(args);
                        Log().push_back(*event + " " + std::to_string(k.keyCode) + " " + std::to_string(k.character) +
                                        " " + std::to_string(k.systemKeys));
                        return true;
                      }));
  }
  ui_->injectKeyDown(VK_CONTROL);
  // Both handlers return true, so these injections report the character and the key-up as handled.
  EXPECT_TRUE(ui_->injectChar(0xB0));
  EXPECT_TRUE(ui_->injectKeyUp(VK_CONTROL));
  // The character event carries keyCode 0, and systemKeys is 8 while control is held. The key-up
  // carries character 0 and systemKeys 0, so the Control bit is already cleared when KeyUp is
  // delivered.
  EXPECT_EQ(TakeLog(), "CharacterKey 0 176 8,KeyUp 17 0 0");
}

// ---- Sheet and display ------------------------------------------------------------------------------------

TEST_F(UISystemTest, SettingTheSheetFiresWithThePreviousOneEvenWhenUnchanged) {
  Window* global_seen = nullptr;
  // Global subscribers name the event as the UISystem namespace, a slash, and then the event name.
  GlobalEventSet::getSingleton().subscribeEvent(
      UISystem::EventNamespace + "/" + UISystem::EventGUISheetChanged, Slot([&](const EventArgs& args) {
        global_seen = static_cast<const WindowEventArgs&>(args).window;
        Log().push_back("global");
        return false;
      }));
  Watch(*ui_, UISystem::EventGUISheetChanged, "changed");
  WatchWindow(*sheet_, {Window::EventParentSized});
  // Setting the sheet that is already current still fires the events and returns that same sheet.
  // The sheet's ParentSized comes first, then the global subscriber, then the UISystem's own
  // subscriber.
  EXPECT_EQ(ui_->setGUISheet(sheet_), sheet_);
  EXPECT_EQ(TakeLog(), "root.ParentSized,global,changed");
  EXPECT_EQ(global_seen, sheet_);
  // Setting no sheet returns the previous sheet, and no ParentSized is fired because there is no
  // new sheet.
  EXPECT_EQ(ui_->setGUISheet(nullptr), sheet_);
  EXPECT_EQ(TakeLog(), "global,changed");
  EXPECT_EQ(ui_->getGUISheet(), nullptr);
}

TEST_F(UISystemTest, ADisplaySizeChangeTellsTheSheetThenTheSubscribers) {
  WatchWindow(*sheet_, {Window::EventParentSized});
  ui_->subscribeEvent(UISystem::EventDisplaySizeChanged, Slot([](const EventArgs& args) {
                        const Size& s = static_cast<const DisplaySizeEventArgs&>(args).size;
                        Log().push_back(std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)));
                        return false;
                      }));
  ui_->NotifyDisplaySizeChanged(Size(640, 480));
  // The sheet is resized before any subscriber sees the new 640x480 size.
  EXPECT_EQ(TakeLog(), "root.ParentSized,640x480");
}

TEST_F(UISystemTest, CoordinatesConvertThroughTheAncestorsPositions) {
  sheet_->SetPosition(5, 6);
  Probe* a = MakeProbe("a", sheet_, Rect(10, 20, 100, 100));
  Probe* b = MakeProbe("b", a, Rect(1000, 1000, 1010, 1010));  // its own position never counts
  float x = 1, y = 2;
  // ClientToScreen adds the positions of b's ancestors, a then the sheet: x is 1 + 10 + 5 = 16 and
  // y is 2 + 20 + 6 = 28.
  CoordConverter::ClientToScreen(b, x, y);
  EXPECT_FLOAT_EQ(x, 16);
  EXPECT_FLOAT_EQ(y, 28);
  // ScreenToClient subtracts the same ancestor positions, returning to (1, 2).
  CoordConverter::ScreenToClient(b, x, y);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 2);
  // The sheet has no ancestors, and its own position (5, 6) is not counted, so x stays 1.
  CoordConverter::ClientToScreen(sheet_, x, y);
  EXPECT_FLOAT_EQ(x, 1);
}

}  // namespace

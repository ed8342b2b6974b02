// The standard window types: each factory makes its class under its type
// name; a press on a push button is a "Window" event and only the click a
// "PushButton" one; message boxes and tooltips have no factory and are
// placed by the game like any window.

#include <typeinfo>

#include "widget_fixture.h"

namespace {

using namespace guitest;

class StandardWindowsTest : public WidgetTest {};

TEST_F(StandardWindowsTest, EachStandardTypeIsMadeByItsFactory) {
  struct Case {
    const std::string& type;
    const std::type_info& made;
  };
  const Case cases[] = {
      {GUISheet::WidgetTypeName, typeid(GUISheet)},       {PushButton::WidgetTypeName, typeid(PushButton)},
      {ProgressBar::WidgetTypeName, typeid(ProgressBar)}, {FrameWindow::WidgetTypeName, typeid(FrameWindow)},
      {Timer::WidgetTypeName, typeid(Timer)},             {Label::WidgetTypeName, typeid(Label)},
  };
  for (const Case& c : cases) {
    Window* w = Windows().createWindow(c.type, "made " + c.type);
    ASSERT_NE(w, nullptr) << c.type;
    EXPECT_TRUE(typeid(*w) == c.made) << c.type;
    EXPECT_EQ(w->GetType(), c.type);
    Windows().destroyWindow(w);
  }
  for (const std::string* type : {&MessageBox::WidgetTypeName, &Tooltip::WidgetTypeName})
    EXPECT_EQ(Windows().createWindow(*type, "none"), nullptr) << *type;
}

TEST_F(StandardWindowsTest, APressOnAPushButtonIsAWindowEventAndOnlyTheClickIsItsOwn) {
  auto* button = Make<PushButton>("ok", Rect(10, 10, 50, 30));
  for (const char* key : {"Window/MouseButtonDown", "PushButton/MouseButtonDown", "Window/MouseButtonUp",
                          "PushButton/MouseButtonUp", "Window/Clicked", "PushButton/Clicked"})
    Watch(GlobalEventSet::getSingleton(), key, key);
  ui_->injectMousePosition(20, 20);
  EXPECT_TRUE(ui_->injectMouseButtonDown(LeftButton, 1));
  EXPECT_TRUE(button->IsPushed());
  EXPECT_TRUE(ui_->injectMouseButtonUp(LeftButton));
  EXPECT_EQ(TakeLog(), "Window/MouseButtonDown,PushButton/Clicked,Window/MouseButtonUp");
}

TEST_F(StandardWindowsTest, MessageBoxesAndTooltipsArePlacedByTheGame) {
  auto box = std::make_unique<MessageBox>(MessageBox::WidgetTypeName, "question");
  auto tip = std::make_unique<Tooltip>(Tooltip::WidgetTypeName, "hint");
  box->setWindowRect(200, 150, 400, 300);
  tip->setWindowRect(250, 200, 120, 20);
  sheet_->AddChildWindow(box.get());
  sheet_->AddChildWindow(tip.get());
  EXPECT_EQ(box->GetType(), "MessageBox");
  EXPECT_EQ(tip->GetType(), "Tooltip");
  // Each is the target where it lies, the tooltip in front of the box.
  WatchWindow(*box, {Window::EventMouseButtonDown});
  WatchWindow(*tip, {Window::EventMouseButtonDown});
  for (const Vector2& at : {Vector2(260, 210), Vector2(500, 400), Vector2(100, 100)}) {
    ui_->injectMousePosition(at.x, at.y);
    ui_->injectMouseButtonDown(LeftButton, 1);
    ui_->injectMouseButtonUp(LeftButton);
  }
  EXPECT_EQ(TakeLog(), "hint.MouseButtonDown,question.MouseButtonDown");
  // Moved, they are found at the new place; a copy keeps type, name and place.
  tip->setWindowRect(600, 500, 100, 20);
  EXPECT_EQ(sheet_->GetTargetChildAtPosition(Vector2(610, 505), false), tip.get());
  const Tooltip copy(*tip);
  EXPECT_EQ(copy.GetType(), "Tooltip");
  EXPECT_EQ(copy.GetName(), "hint");
  EXPECT_EQ(copy.GetPosition(), Vector2(600, 500));
  EXPECT_EQ(copy.GetParent(), nullptr);
  const MessageBox box_copy(*box);
  EXPECT_EQ(box_copy.GetSize(), Size(400, 300));
  // The game's windows go before the sheet: they leave it.
  box.reset();
  tip.reset();
  EXPECT_EQ(sheet_->GetChildCount(), 0u);
}

}  // namespace

// Window manager, factories and the GUI sheet: generated names, refused
// creations, the lock, destruction into the dead pool (and out of the tree),
// IDs, renaming and the factory registry.

#include "gui_fixture.h"

namespace {

using namespace guitest;

class WindowManagerTest : public GuiTest {
 protected:
  // Every creation and destruction that the manager announces is logged as "created" or
  // "destroyed", so each test can check both through TakeLog.
  void SetUp() override {
    GuiTest::SetUp();
    Watch(Windows(), WindowManager::EventWindowCreated, "created");
    Watch(Windows(), WindowManager::EventWindowDestroyed, "destroyed");
  }
};

// A factory that makes nothing, as when memory runs out.
class BarrenFactory : public WindowFactory {
 public:
  BarrenFactory() : WindowFactory("Barren") {}
  // Returning null lets a test see a factory that is registered yet yields no window.
  Window* createWindow(const std::string&) override { return nullptr; }
  void destroyWindow(Window* window) override { delete window; }
};

TEST_F(WindowManagerTest, EmptyNamesGetNumberedNamesAndACollisionGivesNone) {
  struct Step {
    const char* name;
    const char* result;  // the new window's name, or "-" for none
  };
  // Empty names take the next numbered name. "__gui_uid_2" is given explicitly before the counter
  // reaches 2. The fourth step's generated name therefore collides and yields no window, yet the
  // counter still advances, so the fifth step gets 3.
  const Step steps[] = {
      {"", "__gui_uid_0"}, {"", "__gui_uid_1"}, {"__gui_uid_2", "__gui_uid_2"}, {"", "-"}, {"", "__gui_uid_3"},
  };
  for (const Step& s : steps) {
    Window* w = Windows().createWindow(Probe::WidgetTypeName, s.name);
    EXPECT_STREQ(w ? w->GetName().c_str() : "-", s.result) << s.name;
    // Only a created window logs "created"; a refused one fires nothing.
    EXPECT_EQ(TakeLog(), w ? "created" : "");
  }
}

TEST_F(WindowManagerTest, RefusedCreationsFileNothingAndFireNothing) {
  BarrenFactory barren;
  WindowFactoryManager::getSingleton().addFactory(&barren);
  // "taken" is filed first so that the first case collides on its name.
  MakeProbe("taken", nullptr, Rect());
  TakeLog();
  const size_t live = Window::GetLiveWindowCount();
  struct Case {
    const char* type;
    const char* name;
  };
  // Three kinds of refusal are tested: a taken name, an unknown type, and a factory that returns
  // null.
  const Case cases[] = {{"Probe", "taken"}, {"NoSuchType", "fresh"}, {"Barren", "fresh"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Windows().createWindow(c.type, c.name), nullptr) << c.type;
    EXPECT_EQ(TakeLog(), "") << c.type;
    EXPECT_FALSE(Windows().IsWindowPresent("fresh")) << c.type;
  }
  // No refused attempt leaves a window built and counted.
  EXPECT_EQ(Window::GetLiveWindowCount(), live);
  // The factory lives on this stack frame, so it must be unregistered before it goes out of scope.
  WindowFactoryManager::getSingleton().removeFactory(&barren);
}

TEST_F(WindowManagerTest, TheLockNestsAndStopsCreation) {
  Windows().Lock();
  Windows().Lock();
  Windows().UnLock();
  // Two locks and one unlock leave one level held.
  EXPECT_TRUE(Windows().IsLocked());
  EXPECT_EQ(Windows().createWindow(Probe::WidgetTypeName, "w"), nullptr);
  Windows().UnLock();
  Windows().UnLock();  // not below 0
  EXPECT_FALSE(Windows().IsLocked());
  EXPECT_NE(Windows().createWindow(Probe::WidgetTypeName, "w"), nullptr);
  Windows().Lock();
  Windows().UnLock();
  // Because the extra UnLock at zero did not go negative, a single Lock and UnLock pair ends
  // unlocked.
  EXPECT_FALSE(Windows().IsLocked());
}

TEST_F(WindowManagerTest, ADestroyedWindowLivesUntilTheEndOfTheNextRender) {
  Probe* w = MakeProbe("w", sheet_, Rect(0, 0, 10, 10));
  TakeLog();
  const size_t live = Window::GetLiveWindowCount();
  // The subscriber gives SetSize below an event to fire while the window sits in the dead pool.
  w->subscribeEvent(Window::EventSized, Slot([](const EventArgs&) { return true; }));
  Windows().destroyWindow("w");
  EXPECT_EQ(TakeLog(), "destroyed");
  EXPECT_EQ(Windows().GetWindow("w"), nullptr);
  EXPECT_FALSE(Windows().IsDeadPoolEmpty());
  // The window is gone from the manager and waits in the dead pool, but it is still counted as
  // live.
  EXPECT_EQ(Window::GetLiveWindowCount(), live);
  w->SetSize(5, 5);  // still a whole window during the frame
  Windows().destroyWindow("w");  // no longer filed: nothing
  EXPECT_EQ(TakeLog(), "");
  // Render empties the dead pool; only then does the live count drop by one.
  ui_->Render();
  EXPECT_TRUE(Windows().IsDeadPoolEmpty());
  EXPECT_EQ(Window::GetLiveWindowCount(), live - 1);
}

TEST_F(WindowManagerTest, DestroyingTakesTheWindowOutOfTheTree) {
  Probe* parent = MakeProbe("parent", sheet_, Rect(0, 0, 100, 100));
  Probe* w = MakeProbe("w", parent, Rect(0, 0, 50, 50));
  Probe* child = MakeProbe("child", w, Rect(0, 0, 10, 10));
  Probe* other = MakeProbe("other", sheet_, Rect(0, 0, 10, 10));
  ASSERT_TRUE(w->CaptureInput());
  ASSERT_TRUE(other->CaptureInput());  // w is now the previous holder
  WatchWindow(*parent, {Window::EventChildRemoved});
  TakeLog();
  Windows().destroyWindow(w);
  // The parent's RemovedChild fires before the manager's "destroyed". The destroyed window also
  // lets go of its own child.
  EXPECT_EQ(TakeLog(), "parent.RemovedChild,destroyed");
  EXPECT_EQ(parent->GetChildCount(), 0u);
  EXPECT_EQ(DrawOrder(*parent), "");
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(w->GetParent(), nullptr);
  EXPECT_EQ(w->GetChildCount(), 0u);
  // Releasing the capture no longer hands it to the destroyed window.
  other->ReleaseInput();
  EXPECT_EQ(Window::GetCaptureWindow(), nullptr);
  // The holder itself: the capture is cleared.
  ASSERT_TRUE(child->CaptureInput());
  Windows().destroyWindow(child);
  EXPECT_EQ(Window::GetCaptureWindow(), nullptr);
  ui_->Render();
}

TEST_F(WindowManagerTest, DestroyingTheSheetOrTheModalTargetForgetsThem) {
  Probe* modal = MakeProbe("modal", sheet_, Rect(0, 0, 10, 10));
  ui_->SetModalTarget(modal);
  ui_->injectMousePosition(5, 5);
  ASSERT_EQ(ui_->GetWindowContainingMouse(), modal);
  Windows().destroyWindow(modal);
  EXPECT_EQ(ui_->GetModalTarget(), nullptr);
  EXPECT_EQ(ui_->GetWindowContainingMouse(), nullptr);
  // Destroying the sheet by its name "root" clears the system's sheet, after which a button press
  // is reported unhandled.
  Windows().destroyWindow("root");
  EXPECT_EQ(ui_->getGUISheet(), nullptr);
  EXPECT_FALSE(ui_->injectMouseButtonDown(LeftButton, 1));
  ui_->Render();
}

TEST_F(WindowManagerTest, DestroyAllWindowsGoesInNameOrder) {
  MakeProbe("b", sheet_, Rect());
  MakeProbe("a", sheet_, Rect());
  MakeProbe("C", nullptr, Rect());
  Windows().subscribeEvent(WindowManager::EventWindowDestroyed, Slot([](const EventArgs& args) {
                             Log().push_back(static_cast<const WindowEventArgs&>(args).window->GetName());
                             return false;
                           }));
  TakeLog();
  Windows().DestroyAllWindows();
  // Each window logs twice: the watch's "destroyed", then this subscriber's name. The order is by
  // key, so uppercase "C" comes before the lowercase names, and the sheet "root" comes last.
  EXPECT_EQ(TakeLog(), "destroyed,C,destroyed,a,destroyed,b,destroyed,root");
  EXPECT_EQ(Windows().GetIterator().isAtEnd(), true);
  ui_->Render();
}

TEST_F(WindowManagerTest, WindowsAreFoundByNameAndById) {
  Probe* a = MakeProbe("a", nullptr, Rect());
  Probe* b = MakeProbe("b", nullptr, Rect());
  a->SetID(4);
  b->SetID(4);
  EXPECT_EQ(Windows().GetWindow(4), a);  // the first in name order
  EXPECT_EQ(Windows().GetWindow(5), nullptr);
  EXPECT_EQ(Windows().GetWindow("b"), b);
  EXPECT_EQ(Windows().GetWindow("B"), nullptr);
  std::string names;
  // The iterator walks names in sorted order, and that includes the sheet's "root".
  for (WindowManager::WindowIterator it = Windows().GetIterator(); !it.isAtEnd(); ++it) names += it.getCurrentKey();
  EXPECT_EQ(names, "abroot");
}

TEST_F(WindowManagerTest, RenamingToAFiledNameChangesNothing) {
  Probe* a = MakeProbe("a", nullptr, Rect());
  Probe* b = MakeProbe("b", nullptr, Rect());
  // Renaming onto a filed name, or renaming a name that is not filed, leaves everything as it was.
  Windows().RenameWindow(a, "b");
  Windows().RenameWindow("nobody", "c");
  EXPECT_EQ(Windows().GetWindow("a"), a);
  EXPECT_EQ(Windows().GetWindow("b"), b);
  EXPECT_FALSE(Windows().IsWindowPresent("c"));
  Windows().RenameWindow(a, "c");
  EXPECT_EQ(Windows().GetWindow("c"), a);
  EXPECT_EQ(a->GetName(), "c");
}

// ---- Factories ----------------------------------------------------------------------------------------

TEST_F(WindowManagerTest, OnlyTheToolkitsOwnFactoriesAreDeletedOnRemoval) {
  WindowFactoryManager& factories = WindowFactoryManager::getSingleton();
  TplWindowFactory<Probe> game_factory("GameType");
  factories.addFactory(&game_factory);
  TplWindowFactory<Probe> second("GameType");
  // The registry keeps the first factory under a name and leaves the second untouched on the
  // stack.
  factories.addFactory(&second);  // the name is taken: refused, not deleted
  EXPECT_EQ(factories.getFactory("GameType"), &game_factory);
  factories.removeFactory("GameType");
  EXPECT_FALSE(factories.isFactoryPresent("GameType"));
  // Removing a null factory is accepted without effect.
  factories.removeFactory(static_cast<WindowFactory*>(nullptr));

  ASSERT_TRUE(factories.isFactoryPresent(GUISheet::WidgetTypeName));
  const size_t standard = WindowFactoryManager::OwnedFactories().size();
  // OwnedFactories lists the factories that the UI system creates itself; six come with it.
  ASSERT_EQ(standard, 6u);
  WindowFactory* sheet_factory = factories.getFactory(GUISheet::WidgetTypeName);
  factories.removeFactory(GUISheet::WidgetTypeName);  // deleted (the sanitizer checks for a leak)
  EXPECT_EQ(WindowFactoryManager::OwnedFactories().size(), standard - 1);
  // The removed sheet factory is also dropped from the owned list.
  for (WindowFactory* owned : WindowFactoryManager::OwnedFactories()) EXPECT_NE(owned, sheet_factory);
  // With its factory gone, the sheet type can no longer be created.
  EXPECT_EQ(Windows().createWindow(GUISheet::WidgetTypeName, "x"), nullptr);
}

TEST_F(WindowManagerTest, ADeadWindowWhoseFactoryIsGoneIsStillDeleted) {
  TplWindowFactory<Probe> temporary("Temporary");
  WindowFactoryManager::getSingleton().addFactory(&temporary);
  Window* w = Windows().createWindow("Temporary", "t");
  ASSERT_NE(w, nullptr);
  const size_t live = Window::GetLiveWindowCount();
  // The factory is unregistered before its window dies, yet Render still deletes the dead window.
  WindowFactoryManager::getSingleton().removeFactory("Temporary");
  Windows().destroyWindow(w);
  ui_->Render();
  EXPECT_EQ(Window::GetLiveWindowCount(), live - 1);
}

TEST_F(WindowManagerTest, TheStandardFactoriesComeWithEachUiSystem) {
  WindowFactoryManager::FactoryIterator it = WindowFactoryManager::getSingleton().GetIterator();
  // "DefaultWindow" is the first key in the registry, and its factory builds a GUISheet reporting
  // that type.
  EXPECT_EQ(it.getCurrentKey(), "DefaultWindow");
  Window* sheet = Windows().createWindow("DefaultWindow", "plain");
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(dynamic_cast<GUISheet*>(sheet), nullptr);
  EXPECT_EQ(sheet->GetType(), "DefaultWindow");
  delete ui_;
  // Deleting the UI system takes its own factories and every window with it.
  EXPECT_TRUE(WindowFactoryManager::OwnedFactories().empty());
  EXPECT_EQ(Window::GetLiveWindowCount(), 0u);
  ui_ = new UISystem;
  // A new UI system registers the standard factories again.
  EXPECT_NE(WindowManager::getSingleton().createWindow("DefaultWindow", "again"), nullptr);
}

// ---- The sheet --------------------------------------------------------------------------------------------

TEST_F(WindowManagerTest, InputThatReachesOnlyTheSheetIsNotHandled) {
  Window* plain = Windows().createWindow(GUISheet::WidgetTypeName, "plain");
  plain->setWindowRect(0, 0, 800, 600);
  ui_->setGUISheet(plain);
  ui_->injectMousePosition(10, 10);
  // The plain sheet has no subscribers, so input that lands only on it is reported unhandled.
  EXPECT_FALSE(ui_->injectMouseButtonDown(LeftButton, 1));
  EXPECT_FALSE(ui_->injectMouseButtonUp(LeftButton));
  EXPECT_FALSE(ui_->injectMouseWheelChange(1));
  EXPECT_FALSE(ui_->injectMousePosition(11, 11));
  // A consuming subscriber counts.
  Watch(*plain, Window::EventMouseButtonDown, "down", true);
  EXPECT_TRUE(ui_->injectMouseButtonDown(LeftButton, 1));
  // Not a root any more: the sheet keeps its own count like any window.
  Probe* holder = MakeProbe("holder", nullptr, Rect(0, 0, 800, 600));
  holder->AddChildWindow(plain);
  ui_->setGUISheet(holder);
  plain->setWindowRect(0, 0, 800, 600);
  // With every subscriber removed, the button-up is still reported handled now that plain is a
  // child of holder and no longer the sheet.
  plain->removeAllEvents();
  EXPECT_TRUE(ui_->injectMouseButtonUp(LeftButton));
}

}  // namespace

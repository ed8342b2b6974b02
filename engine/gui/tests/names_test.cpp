// The exported names: every constant's text, and events that are named but
// never fired.

#include "gui_fixture.h"

namespace {

using namespace guitest;

// A plain test that reads constants only, so it needs no core or UI system.
TEST(NamesTest, EveryConstantHasItsText) {
  struct Case {
    // A reference, so each entry checks the exported string itself against the text.
    const std::string& constant;
    const char* text;
  };
  const Case cases[] = {
      {Window::EventNamespace, "Window"},
      {Window::EventWindowUpdated, "WindowUpdate"},
      {Window::EventParentSized, "ParentSized"},
      {Window::EventSized, "Sized"},
      {Window::EventMoved, "Moved"},
      {Window::EventTextChanged, "TextChanged"},
      {Window::EventFontChanged, "FontChanged"},
      {Window::EventActivated, "Activated"},
      {Window::EventDeactivated, "Deactivated"},
      {Window::EventShown, "Shown"},
      {Window::EventHidden, "Hidden"},
      {Window::EventEnabled, "Enabled"},
      {Window::EventDisabled, "Disabled"},
      {Window::EventDestroyedByParentChanged, "DestroyedByParentChanged"},
      {Window::EventAlwaysOnTopChanged, "AlwaysOnTopChanged"},
      {Window::EventInputCaptureGained, "CaptureGained"},
      {Window::EventInputCaptureLost, "CaptureLost"},
      {Window::EventRenderingStarted, "StartRender"},
      {Window::EventRenderingEnded, "EndRender"},
      {Window::EventChildAdded, "AddedChild"},
      {Window::EventChildRemoved, "RemovedChild"},
      {Window::EventDestructionStarted, "DestructStart"},
      {Window::EventZOrderChanged, "ZChanged"},
      {Window::EventDragDropItemEnters, "DragDropItemEnters"},
      {Window::EventDragDropItemLeaves, "DragDropItemLeaves"},
      {Window::EventDragDropItemDropped, "DragDropItemDropped"},
      {Window::EventVerticalAlignmentChanged, "VerticalAlignmentChanged"},
      {Window::EventHorizontalAlignmentChanged, "HorizontalAlignmentChanged"},
      {Window::EventMouseEnters, "MouseEnter"},
      {Window::EventMouseLeaves, "MouseLeave"},
      {Window::EventMouseMove, "MouseMove"},
      {Window::EventMouseWheel, "MouseWheel"},
      {Window::EventMouseButtonDown, "MouseButtonDown"},
      {Window::EventMouseButtonUp, "MouseButtonUp"},
      {Window::EventMouseClick, "MouseClick"},
      {Window::EventMouseDoubleClick, "MouseDoubleClick"},
      {Window::EventMouseTripleClick, "MouseTripleClick"},
      {Window::EventKeyDown, "KeyDown"},
      {Window::EventKeyUp, "KeyUp"},
      {Window::EventCharacterKey, "CharacterKey"},
      {UISystem::EventNamespace, "System"},
      {UISystem::EventDisplaySizeChanged, "DisplaySizeChanged"},
      {UISystem::EventGUISheetChanged, "GUISheetChanged"},
      {MouseCursor::EventNamespace, "MouseCursor"},
      {MouseCursor::EventCursorChanged, "CursorChanged"},
      {WindowManager::EventNamespace, "WindowManager"},
      {WindowManager::EventWindowCreated, "WindowCreated"},
      {WindowManager::EventWindowDestroyed, "WindowDestroyed"},
      {WindowManager::GeneratedWindowNameBase, "__gui_uid_"},
      {GUISheet::WidgetTypeName, "DefaultWindow"},
      {PushButton::EventNamespace, "PushButton"},
      {PushButton::WidgetTypeName, "PushButton"},
      {PushButton::EventClicked, "Clicked"},
      {ProgressBar::EventNamespace, "ProgressBar"},
      {ProgressBar::WidgetTypeName, "ProgressBar"},
      {ProgressBar::EventProgressChanged, "ProgressChanged"},
      {ProgressBar::EventProgressDone, "ProgressDone"},
      {FrameWindow::EventNamespace, "FrameWindow"},
      {FrameWindow::WidgetTypeName, "FrameWindow"},
      {Label::EventNamespace, "Label"},
      {Label::WidgetTypeName, "Label"},
      {Timer::EventNamespace, "Timer"},
      {Timer::WidgetTypeName, "Timer"},
      {Timer::EventTimeOut, "TimeOut"},
      {Timer::EventTickTime, "TickTime"},
      {MessageBox::EventNamespace, "MessageBox"},
      {MessageBox::WidgetTypeName, "MessageBox"},
      {Tooltip::EventNamespace, "Tooltip"},
      {Tooltip::WidgetTypeName, "Tooltip"},
      {Tooltip::EventHoverTimeChanged, "HoverTimeChanged"},
      {Tooltip::EventDisplayTimeChanged, "DisplayTimeChanged"},
      {Tooltip::EventFadeTimeChanged, "FadeTimeChanged"},
      {Tooltip::EventTooltipActive, "TooltipActive"},
      {Tooltip::EventTooltipInactive, "TooltipInactive"},
  };
  // Every mismatch is reported, not just the first, with both strings shown.
  for (const Case& c : cases) EXPECT_EQ(c.constant, c.text);
}

// Runs on the full GUI fixture, so the sheet and the UI system exist.
class NamedEventsTest : public GuiTest {};

TEST_F(NamedEventsTest, EventsThatNothingFiresCanBeSubscribedAndNeverRun) {
  // Placed under the sheet and over the point (10, 10) that the presses below go to.
  Probe* w = MakeProbe("w", sheet_, Rect(0, 0, 100, 100));
  for (const std::string* event : {&Window::EventMouseTripleClick, &Window::EventRenderingStarted,
                                   &Window::EventRenderingEnded, &Window::EventDestructionStarted,
                                   &Window::EventMouseClick}) {
    // Each event is watched on the window and, in the global set, under "Window/" plus its name.
    // The label is the event's own name, so any run would show in the log.
    Watch(*w, *event, *event);
    Watch(GlobalEventSet::getSingleton(), Window::EventNamespace + "/" + *event, "global " + *event);
  }
  ui_->injectMousePosition(10, 10);
  // Press counts 1, 2 and 3, each followed by a release, then an update, a render, the window's
  // destruction and another render: the paths where clicks, rendering and destruction happen.
  for (int clicks = 1; clicks <= 3; ++clicks) {
    ui_->injectMouseButtonDown(LeftButton, clicks);
    ui_->injectMouseButtonUp(LeftButton);
  }
  ui_->Update(0.1f);
  ui_->Render();
  Windows().destroyWindow(w);
  ui_->Render();
  // An empty log means none of the ten recorders ran.
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(NamedEventsTest, TheWindowManagerAnnouncesCreationUnderItsNamespace) {
  // Three recorders: the namespaced key and the bare key in the global set, and the bare key on
  // the manager itself.
  Watch(GlobalEventSet::getSingleton(), "WindowManager/WindowCreated", "global created");
  Watch(GlobalEventSet::getSingleton(), "WindowCreated", "bare key");
  Watch(Windows(), "WindowCreated", "created");
  // The null parent means the window is created but added under no window; creation alone is what
  // fires here.
  MakeProbe("w", nullptr, Rect());
  // The global recorder runs before the manager's own, and the bare global key never runs.
  EXPECT_EQ(TakeLog(), "global created,created");
}

}  // namespace

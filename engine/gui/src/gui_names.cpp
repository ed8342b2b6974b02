// Every exported name of the GUI toolkit: event namespaces, event names,
// widget type names and the prefix of generated window names.
//
// They live in this one file, in this order, and are built before any other
// static object of the library, so that nothing (a static factory, a
// singleton's constructor) can read one before it exists. Names of further
// window classes belong here too.

#include "sprocade/frame_window.h"
#include "sprocade/gui_sheet.h"
#include "sprocade/label.h"
#include "sprocade/message_box.h"
#include "sprocade/mouse_cursor.h"
#include "sprocade/progress_bar.h"
#include "sprocade/push_button.h"
#include "sprocade/timer_widget.h"
#include "sprocade/ui_system.h"
#include "sprocade/window.h"
#include "sprocade/window_manager.h"

// Each name is a const std::string given GCC's init_priority(101), the earliest priority open to
// user code; names with equal priority in this one file are built in the order they are defined.
#define GUI_NAME(member, text) const std::string member __attribute__((init_priority(101)))(text)

namespace KVSprocade {

// ---- Window ----
GUI_NAME(Window::EventNamespace, "Window");
// Several strings differ from their member names (WindowUpdate, CaptureGained, StartRender,
// AddedChild, DestructStart, ZChanged, MouseEnter): subscribers must use the string, for example
// "Window/CaptureGained" on the global set.
GUI_NAME(Window::EventWindowUpdated, "WindowUpdate");
GUI_NAME(Window::EventParentSized, "ParentSized");
GUI_NAME(Window::EventSized, "Sized");
GUI_NAME(Window::EventMoved, "Moved");
GUI_NAME(Window::EventTextChanged, "TextChanged");
GUI_NAME(Window::EventFontChanged, "FontChanged");
GUI_NAME(Window::EventActivated, "Activated");
GUI_NAME(Window::EventDeactivated, "Deactivated");
GUI_NAME(Window::EventShown, "Shown");
GUI_NAME(Window::EventHidden, "Hidden");
GUI_NAME(Window::EventEnabled, "Enabled");
GUI_NAME(Window::EventDisabled, "Disabled");
GUI_NAME(Window::EventDestroyedByParentChanged, "DestroyedByParentChanged");
GUI_NAME(Window::EventAlwaysOnTopChanged, "AlwaysOnTopChanged");
GUI_NAME(Window::EventInputCaptureGained, "CaptureGained");
GUI_NAME(Window::EventInputCaptureLost, "CaptureLost");
GUI_NAME(Window::EventRenderingStarted, "StartRender");
GUI_NAME(Window::EventRenderingEnded, "EndRender");
GUI_NAME(Window::EventChildAdded, "AddedChild");
GUI_NAME(Window::EventChildRemoved, "RemovedChild");
GUI_NAME(Window::EventDestructionStarted, "DestructStart");
GUI_NAME(Window::EventZOrderChanged, "ZChanged");
GUI_NAME(Window::EventDragDropItemEnters, "DragDropItemEnters");
GUI_NAME(Window::EventDragDropItemLeaves, "DragDropItemLeaves");
GUI_NAME(Window::EventDragDropItemDropped, "DragDropItemDropped");
GUI_NAME(Window::EventVerticalAlignmentChanged, "VerticalAlignmentChanged");
GUI_NAME(Window::EventHorizontalAlignmentChanged, "HorizontalAlignmentChanged");
GUI_NAME(Window::EventMouseEnters, "MouseEnter");
GUI_NAME(Window::EventMouseLeaves, "MouseLeave");
GUI_NAME(Window::EventMouseMove, "MouseMove");
GUI_NAME(Window::EventMouseWheel, "MouseWheel");
GUI_NAME(Window::EventMouseButtonDown, "MouseButtonDown");
GUI_NAME(Window::EventMouseButtonUp, "MouseButtonUp");
// Click, double click and triple click are three distinct names, so a subscriber to one does not
// receive the others.
GUI_NAME(Window::EventMouseClick, "MouseClick");
GUI_NAME(Window::EventMouseDoubleClick, "MouseDoubleClick");
GUI_NAME(Window::EventMouseTripleClick, "MouseTripleClick");
GUI_NAME(Window::EventKeyDown, "KeyDown");
GUI_NAME(Window::EventKeyUp, "KeyUp");
GUI_NAME(Window::EventCharacterKey, "CharacterKey");

// ---- UISystem ----
GUI_NAME(UISystem::EventNamespace, "System");
// UISystem's namespace text is "System", so its events reach the global set as, for example,
// "System/DisplaySizeChanged".
GUI_NAME(UISystem::EventDisplaySizeChanged, "DisplaySizeChanged");
GUI_NAME(UISystem::EventGUISheetChanged, "GUISheetChanged");

// ---- MouseCursor ----
GUI_NAME(MouseCursor::EventNamespace, "MouseCursor");
// The only MouseCursor event; it reaches the global set as "MouseCursor/CursorChanged".
GUI_NAME(MouseCursor::EventCursorChanged, "CursorChanged");

// ---- WindowManager ----
GUI_NAME(WindowManager::EventNamespace, "WindowManager");
// WindowManager events go out under "WindowManager/", for example "WindowManager/WindowCreated".
GUI_NAME(WindowManager::EventWindowCreated, "WindowCreated");
GUI_NAME(WindowManager::EventWindowDestroyed, "WindowDestroyed");
GUI_NAME(WindowManager::GeneratedWindowNameBase, "__gui_uid_");

// ---- Window classes ----
GUI_NAME(GUISheet::WidgetTypeName, "DefaultWindow");

// The event namespace and the widget type name hold the same text but are separate objects, and
// either may be changed alone.
GUI_NAME(PushButton::EventNamespace, "PushButton");
GUI_NAME(PushButton::WidgetTypeName, "PushButton");
// Reaches the global set as "PushButton/Clicked".
GUI_NAME(PushButton::EventClicked, "Clicked");

// ProgressBar defines two events of its own: one for each change and one for completion.
GUI_NAME(ProgressBar::EventNamespace, "ProgressBar");
GUI_NAME(ProgressBar::WidgetTypeName, "ProgressBar");
GUI_NAME(ProgressBar::EventProgressChanged, "ProgressChanged");
GUI_NAME(ProgressBar::EventProgressDone, "ProgressDone");

// FrameWindow has a namespace and a type name here but no events of its own.
GUI_NAME(FrameWindow::EventNamespace, "FrameWindow");
GUI_NAME(FrameWindow::WidgetTypeName, "FrameWindow");

// Label, like FrameWindow, names no events of its own.
GUI_NAME(Label::EventNamespace, "Label");
GUI_NAME(Label::WidgetTypeName, "Label");

// Timer's two event names, TimeOut and TickTime, reach the global set as "Timer/TimeOut" and
// "Timer/TickTime".
GUI_NAME(Timer::EventNamespace, "Timer");
GUI_NAME(Timer::WidgetTypeName, "Timer");
GUI_NAME(Timer::EventTimeOut, "TimeOut");
GUI_NAME(Timer::EventTickTime, "TickTime");

// MessageBox names no events of its own here.
GUI_NAME(MessageBox::EventNamespace, "MessageBox");
GUI_NAME(MessageBox::WidgetTypeName, "MessageBox");

// Tooltip names the most events of the widget classes here: three time-setting changes and its
// activation and deactivation.
GUI_NAME(Tooltip::EventNamespace, "Tooltip");
GUI_NAME(Tooltip::WidgetTypeName, "Tooltip");
GUI_NAME(Tooltip::EventHoverTimeChanged, "HoverTimeChanged");
GUI_NAME(Tooltip::EventDisplayTimeChanged, "DisplayTimeChanged");
GUI_NAME(Tooltip::EventFadeTimeChanged, "FadeTimeChanged");
GUI_NAME(Tooltip::EventTooltipActive, "TooltipActive");
GUI_NAME(Tooltip::EventTooltipInactive, "TooltipInactive");

}  // namespace KVSprocade

// The UI system: start-up and shut-down, the sheet, frames and the
// notifications from the window manager; CoordConverter.

#include "sprocade/ui_system.h"

#include "engine_input.h"
#include "font_cache.h"
#include "sprocade/engine_core.h"
#include "sprocade/frame_window.h"
#include "sprocade/gui_sheet.h"
#include "sprocade/label.h"
#include "sprocade/mouse_cursor.h"
#include "sprocade/progress_bar.h"
#include "sprocade/push_button.h"
#include "sprocade/timer_widget.h"
#include "sprocade/window.h"
#include "sprocade/window_factory.h"
#include "sprocade/window_manager.h"

namespace KVSprocade {

UISystem::UISystem() {
  CreateSingletons();
  addStandardWindowFactories();
  CreateEngineCore(kEngineCoreVersion);
  ConnectEngineInput();
}

UISystem::~UISystem() {
  DisconnectEngineInput();
  DestroySingletons();
  ReleaseEngineCore();
  removeAllEvents();
  // Clears the singleton pointer, so getSingletonPtr callers such as Window's destructor see null
  // afterwards.
  ms_Singleton = nullptr;
}

void UISystem::CreateSingletons() {
  // Each object is reached later only through its singleton pointer, which DestroySingletons
  // deletes through.
  new WindowFactoryManager();
  new WindowManager();
  new GlobalEventSet();
  new MouseCursor();
  new FontCache();
}

void UISystem::DestroySingletons() {
  // The window manager goes first, while the cursor and the factory manager still exist.
  delete WindowManager::getSingletonPtr();
  delete GlobalEventSet::getSingletonPtr();
  delete MouseCursor::getSingletonPtr();
  delete WindowFactoryManager::getSingletonPtr();
  // After the windows they made are gone.
  WindowFactoryManager::DeleteOwnedFactories();
  // Last: the labels that draw with its fonts are gone.
  delete FontCache::getSingletonPtr();
}

void UISystem::addStandardWindowFactories() {
  // Registers one factory per built-in window class. The factory manager owns them and deletes
  // them in DestroySingletons.
  WindowFactoryManager::AddOwnedFactory(new TplWindowFactory<GUISheet>());
  WindowFactoryManager::AddOwnedFactory(new TplWindowFactory<PushButton>());
  WindowFactoryManager::AddOwnedFactory(new TplWindowFactory<ProgressBar>());
  WindowFactoryManager::AddOwnedFactory(new TplWindowFactory<FrameWindow>());
  WindowFactoryManager::AddOwnedFactory(new TplWindowFactory<Timer>());
  WindowFactoryManager::AddOwnedFactory(new TplWindowFactory<Label>());
}

// ---- Sheet and frames ----------------------------------------------------------------------------

Window* UISystem::setGUISheet(Window* sheet) {
  Window* previous = sheet_;
  // The sheet is swapped before the event, and a new sheet is sized to its parent; null clears the
  // sheet. The event carries the previous sheet, which is also returned.
  sheet_ = sheet;
  if (sheet) {
    WindowEventArgs e(nullptr);
    sheet->OnParentSized(e);
  }
  WindowEventArgs e(previous);
  fireEvent(EventGUISheetChanged, e, EventNamespace);
  return previous;
}

void UISystem::OnGUISheetChanged(WindowEventArgs& e) { fireEvent(EventGUISheetChanged, e, EventNamespace); }

void UISystem::Update(float elapsed) { injectTimePulse(elapsed); }

bool UISystem::injectTimePulse(float elapsed) {
  // Returns false when no visible sheet takes the pulse.
  if (!sheet_ || !sheet_->IsVisible()) return false;
  sheet_->Update(elapsed);
  return true;
}

void UISystem::Render() {
  if (sheet_) sheet_->Render();
  // The manager's dead pool is cleaned after the sheet has drawn.
  if (WindowManager* manager = WindowManager::getSingletonPtr()) manager->CleanDeadPool();
}

// ---- Notifications ------------------------------------------------------------------------------------

void UISystem::NotifyWindowDestroyed(const Window* window) {
  // Clears every pointer that names the window, so no later input or frame reaches it.
  if (window_containing_mouse_ == window) window_containing_mouse_ = nullptr;
  if (sheet_ == window) sheet_ = nullptr;
  if (modal_target_ == window) modal_target_ = nullptr;
}

void UISystem::NotifyDisplaySizeChanged(const Size& size) {
  // The sheet resizes to its parent before listeners hear of the new size.
  if (sheet_) {
    WindowEventArgs e(nullptr);
    sheet_->OnParentSized(e);
  }
  DisplaySizeEventArgs e(size);
  fireEvent(EventDisplaySizeChanged, e, EventNamespace);
}

UISystem& UISystem::getSingleton() { return Singleton<UISystem>::getSingleton(); }
UISystem* UISystem::getSingletonPtr() { return Singleton<UISystem>::getSingletonPtr(); }

// ---- CoordConverter -------------------------------------------------------------------------------------

void CoordConverter::ClientToScreen(const Window* window, float& x, float& y) {
  if (!window) return;
  // Adds every ancestor's position but not the window's own. A window inside a parent at (10,5),
  // which sits in a sheet at (0,0), maps client (3,4) to (13,9).
  for (const Window* w = window->GetParent(); w; w = w->GetParent()) {
    x += w->GetPosition().x;
    y += w->GetPosition().y;
  }
}

void CoordConverter::ScreenToClient(const Window* window, float& x, float& y) {
  // Inverse of ClientToScreen: the same ancestor offset is subtracted.
  float dx = 0, dy = 0;
  ClientToScreen(window, dx, dy);
  x -= dx;
  y -= dy;
}

}  // namespace KVSprocade

// The engine window's input receiver: forwards to the UI system and the
// mouse cursor singletons.

#include "engine_input.h"

#include "sprocade/gui_bridge.h"
#include "sprocade/mouse_cursor.h"
#include "sprocade/ui_system.h"

namespace KVSprocade {

namespace {

// Forwards each key, character, mouse and focus-loss message to the UI system singleton, and drops
// it silently while no UI system exists. Cursor requests get the mouse cursor's hard cursor, or
// null when there is no mouse cursor. One static instance serves as the receiver:
// ConnectEngineInput installs its address and DisconnectEngineInput removes it.
class EngineInput final : public GuiInputReceiver {
 public:
  void InjectKeyDown(unsigned key) override {
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectKeyDown(key);
  }
  void InjectKeyUp(unsigned key) override {
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectKeyUp(key);
  }
  void InjectChar(unsigned ch) override {
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectChar(ch);
  }
  void InjectMousePosition(float x, float y) override {
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectMousePosition(x, y);
  }
  void InjectMouseButtonDown(int button, int clicks) override {
    // The integer button is cast to MouseButton as it stands, and clicks carries the click count
    // through.
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectMouseButtonDown(static_cast<MouseButton>(button), clicks);
  }
  void InjectMouseButtonUp(int button) override {
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectMouseButtonUp(static_cast<MouseButton>(button));
  }
  void InjectMouseWheelChange(float delta) override {
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectMouseWheelChange(delta);
  }
  void InjectFocusLost() override {
    if (UISystem* ui = UISystem::getSingletonPtr()) ui->injectFocusLost();
  }
  HCURSOR WindowsCursor() override {
    MouseCursor* cursor = MouseCursor::getSingletonPtr();
    return cursor ? cursor->GetHardCursor() : nullptr;
  }
};

EngineInput g_engine_input;

}  // namespace

void ConnectEngineInput() { SetGuiInputReceiver(&g_engine_input); }

void DisconnectEngineInput() {
  // Clears the receiver only while it is still this instance, so a receiver that other code
  // installed later stays in place.
  if (GetGuiInputReceiver() == &g_engine_input) SetGuiInputReceiver(nullptr);
}

}  // namespace KVSprocade

#include "sprocade/frame_driver.h"

#include <mmsystem.h>

#include "sprocade/engine_call.h"
#include "sprocade/engine_core.h"
#include "sprocade/mouse_cursor.h"
#include "sprocade/ui_system.h"

namespace {

// The GUI's part of the ticks, while a UI system exists.

void RenderGui() {
  if (KVSprocade::UISystem* ui = KVSprocade::UISystem::getSingletonPtr()) ui->Render();
}

void RenderCursor() {
  if (KVSprocade::MouseCursor* cursor = KVSprocade::MouseCursor::getSingletonPtr()) cursor->Render();
}

void UpdateGui(float dt) {
  if (KVSprocade::UISystem* ui = KVSprocade::UISystem::getSingletonPtr()) ui->Update(dt);
}

void UpdateCursor(float dt) {
  if (KVSprocade::MouseCursor* cursor = KVSprocade::MouseCursor::getSingletonPtr()) cursor->Update(dt);
}

// A game may end the engine from its listener or a GUI subscriber: shut
// down (the core is gone) or destroyed (the wrapper waits for the tick to
// return). The rest of that tick is skipped.
bool ShutDownDuring(EngineCore* tick_core) { return GetEngineCore() != tick_core || EngineCall::Ending(); }

HWND EngineWindow() {
  EngineCore* core = GetEngineCore();
  return core ? core->System_GetState(State_Window) : nullptr;
}

}  // namespace

FrameDriver& FrameDriver::Get() {
  static FrameDriver driver;
  return driver;
}

FrameDriver::FrameDriver() : last_update_(timeGetTime()), last_refresh_(last_update_) {}

FrameDriver::~FrameDriver() = default;

UINT FrameDriver::RenderInterval(int fps) {
  if (fps <= 0) return 0;
  UINT interval = static_cast<UINT>(1000 / fps);
  return interval < kMinInterval ? kMinInterval : interval;
}

MMTimerManager& FrameDriver::Manager() {
  if (!manager_) manager_ = std::make_unique<MMTimerManager>(this);
  return *manager_;
}

void FrameDriver::setMultimedia(bool on) {
  multimedia_ = on;
  if (!on) manager_.reset();
}

bool FrameDriver::start() {
  UINT interval = RenderInterval(fps_);
  HWND window = EngineWindow();
  if (!interval || !window) return false;
  if (multimedia_) {
    bool render = Manager().set(static_cast<int>(kRenderTimer), interval, false);
    return Manager().set(static_cast<int>(kUpdateTimer), kUpdateInterval, false) && render;
  }
  armed_window_ = window;
  bool render = SetTimer(window, kRenderTimer, interval, TimerProc) != 0;
  return SetTimer(window, kUpdateTimer, kUpdateInterval, TimerProc) != 0 && render;
}

void FrameDriver::stop() {
  if (manager_) manager_->killAll();
  if (armed_window_) {
    KillTimer(armed_window_, kRenderTimer);
    KillTimer(armed_window_, kUpdateTimer);
    armed_window_ = nullptr;
  }
}

// ---- Ticks -------------------------------------------------------------------------------

void CALLBACK FrameDriver::TimerProc(HWND, UINT, UINT_PTR id, DWORD) { Get().Dispatch(id); }

void FrameDriver::onTimer(int key) {
  std::lock_guard<std::mutex> lock(tick_lock_);
  Dispatch(static_cast<UINT_PTR>(key));
}

void FrameDriver::Dispatch(UINT_PTR id) {
  EngineCall call;
  switch (id) {
    case kRenderTimer: RenderTick(); break;
    case kUpdateTimer: UpdateTick(); break;
    default: break;
  }
}

void FrameDriver::RenderTick() {
  EngineCore* core = GetEngineCore();
  if (!core || !core->Gfx_HasDirect3D()) return;
  // The rest runs whatever these give: drawing into a closed batch does
  // nothing.
  core->Gfx_BeginScene(0);
  core->Gfx_Clear(0);
  RenderGui();
  if (ShutDownDuring(core)) return;
  if (listener_) {
    listener_->render();
    if (ShutDownDuring(core)) return;
  }
  RenderCursor();
  core->Gfx_EndScene();
}

void FrameDriver::UpdateTick() {
  // Two ticks within one millisecond would make a step of 0.
  DWORD now;
  do {
    now = timeGetTime();
  } while (now == last_update_);
  // Unsigned differences stay right across the 32-bit wrap of the clock.
  raw_step_ = now - last_update_;
  dt_ = static_cast<float>(raw_step_) * 0.001f;
  if (dt_ > kMaxStep) dt_ = kLongGapStep;
  last_update_ = now;
  EngineCore* core = GetEngineCore();
  if (now - last_refresh_ > 1000) {
    last_refresh_ = now;
    if (core) core->Power_Refresh();
  }
  if (listener_) {
    listener_->update(dt_);
    if (ShutDownDuring(core)) return;
  }
  UpdateGui(dt_);
  if (ShutDownDuring(core)) return;
  UpdateCursor(dt_);
}

#pragma once
// The frame driver: inside a game the engine runs no loop of its own. The
// driver arms two window timers on the engine window and the host's message
// loop delivers them: timer 1 renders a frame (the GUI, the game's
// listener, the cursor), timer 2 advances time (the listener, the GUI, the
// cursor). One driver per process, made on first use; the game-facing
// object starts and stops it. Each tick is an EngineCall: a game that ends
// the engine inside one (DestroySprocade from its listener or a GUI
// subscriber) ends that tick, and the engine goes when the tick returns.
//
// Threads: the window timers tick on the thread that owns the engine
// window, the game's user-interface thread, which also makes every other
// call; nothing is locked there. The multimedia timer path (nothing in the
// engine selects it) ticks on the multimedia timer thread and holds
// TickLock() for each tick: a game that selects it must hold that lock
// around its own calls into the engine, and must not hold it while it
// stops the driver (stop waits for a tick in flight).

#include <windows.h>

#include <memory>
#include <mutex>

#include "sprocade/export.h"
#include "sprocade/frame_listener.h"
#include "sprocade/mm_timer.h"

class SPROCADE_API FrameDriver final : public TimerOwner {
 public:
  enum : UINT_PTR {
    kRenderTimer = 1,
    kUpdateTimer = 2,
  };
  // The update timer asks for 1 ms; window timers tick at 10 ms at the most
  // often, and a render interval below that is raised to it.
  static constexpr UINT kUpdateInterval = 1;
  static constexpr UINT kMinInterval = USER_TIMER_MINIMUM;
  // A long gap between updates (a dragged window, a breakpoint) counts as
  // this much time instead.
  static constexpr float kMaxStep = 0.2f;
  static constexpr float kLongGapStep = 0.01f;

  static FrameDriver& Get();

  // 1000 / fps ms (truncated), at least kMinInterval; 0 for a rate of 0 or
  // less, which arms nothing.
  static UINT RenderInterval(int fps);

  // Arms both ticks (again: the same two timers); false when nothing could
  // be armed: a rate of 0 or less, no engine window, a refused timer.
  bool start();
  // Ends both ticks; the listener stays.
  void stop();

  void setFps(int fps) { fps_ = fps; }
  int getFps() const { return fps_; }
  // Null allowed: the GUI keeps running without the game's calls.
  void setListener(FrameListener* listener) { listener_ = listener; }
  FrameListener* getListener() const { return listener_; }
  // The last update's step, in seconds.
  float getFrameDelta() const { return dt_; }

  // Selects the multimedia timer path for the next start. Leaving it stops
  // its timers and gives back the timer resolution it asked for.
  void setMultimedia(bool on);
  std::mutex& TickLock() { return tick_lock_; }

  // A multimedia tick: the same dispatch, under TickLock().
  void onTimer(int key) override;

 private:
  FrameDriver();
  ~FrameDriver() override;
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  static void CALLBACK TimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
  void Dispatch(UINT_PTR id);
  void RenderTick();
  void UpdateTick();
  // Made when the multimedia path is first armed, so that an unused path
  // holds no timer resolution.
  MMTimerManager& Manager();

  std::unique_ptr<MMTimerManager> manager_;
  FrameListener* listener_ = nullptr;
  bool multimedia_ = false;
  int fps_ = 12;
  float dt_ = 0.0f;
  DWORD last_update_;   // clock of the last update tick
  DWORD last_refresh_;  // clock of the last once-a-second refresh
  DWORD raw_step_ = 0;  // ms between the last two update ticks
  HWND armed_window_ = nullptr;
  std::mutex tick_lock_;
};

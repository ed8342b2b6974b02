#pragma once
// EngineCall: a call from the host's message loop into the engine, one
// scope around each: the engine window procedure (which injects input into
// the GUI) and each frame tick (the game's listener, the GUI's update and
// render). Anything such a call reaches may end the engine with
// DestroySprocade: a GUI subscriber, a frame listener. The UI system, the
// window manager, the windows and the engine window are then still on the
// call stack, so the wrapper is only kept aside: the game's pointer is
// nulled at once, nothing calls back into the game any more (GUI events fire
// to nobody, the listener is dropped, the tick ends), and the wrapper is
// deleted when the outermost call returns, after which the call touches
// nothing of the engine.
//
// Threads: the user-interface thread, and the multimedia tick thread under
// the frame driver's tick lock; the depth and the waiting wrapper are atomic
// so that both may hold a scope at once.

#include "sprocade/export.h"

class EngineWrapper;

class SPROCADE_API EngineCall {
 public:
  EngineCall();
  // The outermost scope deletes the wrapper that waits for it.
  ~EngineCall();
  EngineCall(const EngineCall&) = delete;
  EngineCall& operator=(const EngineCall&) = delete;

  // Inside a call: keeps wrapper for the end of the outermost and returns
  // true. Outside any call: false, and the caller deletes it now.
  static bool DeleteAtEnd(EngineWrapper* wrapper);
  // A wrapper waits for the end of the outermost call, or is being deleted
  // there: nothing may call back into the game.
  static bool Ending();
};

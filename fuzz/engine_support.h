#pragma once
// The engine as the fuzz targets of its file formats use it: one core per
// process, started once (windowed, small, no sound) and kept.

#include <cstdlib>

#include "input_file.h"
#include "sprocade/engine_core.h"

namespace fuzz_engine {

inline EngineCore* Core() {
  static EngineCore* core = [] {
    EngineCore* c = CreateEngineCore(kEngineCoreVersion);
    c->System_SetState(State_UseSound, false);
    c->System_SetState(State_Windowed, true);
    c->System_SetState(State_ScreenWidth, 320);
    c->System_SetState(State_ScreenHeight, 240);
    if (!c->System_Initiate()) std::abort();
    return c;
  }();
  return core;
}

}  // namespace fuzz_engine

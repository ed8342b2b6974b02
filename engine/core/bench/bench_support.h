#pragma once
// Shared by the engine core's benchmarks: a core started for drawing into
// memory and a texture filled from pixels. Summaries come from the shared
// reporter of testing/bench_times.h.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sprocade/engine_core.h"
#include "standin/d3d8.h"

namespace bench {

// A windowed core of width x height without sound or texture filtering,
// with the device's journal off; exits when it cannot start.
inline EngineCore* StartCore(int width, int height) {
  EngineCore* core = CreateEngineCore(kEngineCoreVersion);
  core->System_SetState(State_UseSound, false);
  core->System_SetState(State_Windowed, true);
  core->System_SetState(State_ScreenWidth, width);
  core->System_SetState(State_ScreenHeight, height);
  core->System_SetState(State_TextureFilter, false);
  if (!core->System_Initiate()) {
    std::fprintf(stderr, "engine start failed: %s\n", core->System_GetLastError());
    std::exit(1);
  }
  standin::d3d8::SetJournalEnabled(false);
  return core;
}

// A texture of width x height holding the pixels (ARGB, rows top-down).
inline uint32_t MakeTexture(EngineCore* core, int width, int height, const std::vector<uint32_t>& pixels) {
  uint32_t texture = core->Texture_Create(width, height);
  uint32_t* p = core->Texture_Lock(texture, false);
  std::copy(pixels.begin(), pixels.end(), p);
  core->Texture_Unlock(texture);
  return texture;
}

}  // namespace bench

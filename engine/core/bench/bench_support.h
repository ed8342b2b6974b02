#pragma once
// Shared by the engine's benchmarks: the engine core started for a frame
// in memory, and a reporter that keeps each benchmark's time per iteration
// for the summary a benchmark prints at its end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sprocade/engine_core.h"
#include "standin/d3d8.h"
#include "standin/detail/d3d8_present.h"
#include "standin/detail/gdi_draw.h"

namespace bench {

// The process-wide core, windowed at width x height without sound, with
// the Direct3D journal off; the program ends when it cannot start.
inline EngineCore* StartEngine(int width, int height, bool texture_filter) {
  EngineCore* core = CreateEngineCore(kEngineCoreVersion);
  core->System_SetState(State_UseSound, false);
  core->System_SetState(State_Windowed, true);
  core->System_SetState(State_ScreenWidth, width);
  core->System_SetState(State_ScreenHeight, height);
  core->System_SetState(State_TextureFilter, texture_filter);
  if (!core->System_Initiate()) {
    std::fprintf(stderr, "engine start failed: %s\n", core->System_GetLastError());
    std::exit(1);
  }
  standin::d3d8::SetJournalEnabled(false);
  return core;
}

// While it lives, Present keeps frames in memory only, as SDL2's software
// renderer does; afterwards it copies them into the window again.
class FramesInMemory {
 public:
  FramesInMemory() { standin::detail::SetPresentSink({}); }
  ~FramesInMemory() { standin::detail::SetPresentSink(&standin::detail::PresentToWindow); }
  FramesInMemory(const FramesInMemory&) = delete;
  FramesInMemory& operator=(const FramesInMemory&) = delete;
};

class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      micros[run.benchmark_name()] = seconds * 1e6;
    }
  }
  // Microseconds per iteration, by benchmark name.
  std::map<std::string, double> micros;
};

}  // namespace bench

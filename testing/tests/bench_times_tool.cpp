// A benchmark program over testing/bench_times.h for its tests: two short
// benchmarks, a check that says "checked" (and fails with --failing-check,
// the last argument), two repetitions unless the command line says
// otherwise, and a summary line.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "testing/bench_times.h"

namespace {

void BM_Tiny(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_Tiny)->Iterations(10);

void BM_SideBySide(benchmark::State& state) {
  int ours = 0, reference = 0;
  hall::testing::SideBySide(
      state, 4, [&] { benchmark::DoNotOptimize(++ours); }, [&] { benchmark::DoNotOptimize(++reference); });
}
BENCHMARK(BM_SideBySide)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  const bool failing = argc > 1 && std::strcmp(argv[argc - 1], "--failing-check") == 0;
  if (failing) --argc;
  if (!hall::testing::ParseOptions(&argc, argv, {"--benchmark_repetitions=2"})) return 2;
  hall::testing::TimesReporter times([failing] {
    std::printf("checked\n");
    return !failing;
  });
  if (!hall::testing::RunPicked(&times)) return 2;
  std::printf("summary: %s ratio %.1f\n", times.Has("BM_SideBySide") ? "side by side" : "nothing",
              times.MedianRatio("BM_SideBySide", "ours_us", "reference_us") > 0 ? 1.0 : 0.0);
  benchmark::Shutdown();
  return 0;
}

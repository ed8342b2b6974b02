#pragma once
// Benchmarks that print a summary beside Google Benchmark's table (our
// figure, a reference's, their ratio) collect the times with this reporter:
// it prints the usual console table and keeps, for each benchmark name
// ("BM_Mixer/16"), the time per iteration in microseconds; with
// --benchmark_repetitions=N, that of the fastest repetition, the one least
// disturbed by other work on a shared machine.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace hall::testing {

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double micros = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      auto [it, added] = micros_.emplace(run.benchmark_name(), micros);
      if (!added && micros < it->second) it->second = micros;
    }
  }
  bool Has(const std::string& name) const { return micros_.count(name) != 0; }
  // Microseconds per iteration of a benchmark that ran (0 for one that did not).
  double Micros(const std::string& name) const {
    auto it = micros_.find(name);
    return it == micros_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> micros_;
};

}  // namespace hall::testing

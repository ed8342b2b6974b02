#pragma once
// Benchmarks that print a summary beside Google Benchmark's table (our
// figure, a reference's, their ratio) collect the times per iteration with
// this reporter: it prints the usual console table and keeps, for each
// benchmark name ("BM_Mixer/16"), the adjusted real time in microseconds.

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
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      micros_[run.benchmark_name()] = seconds * 1e6;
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

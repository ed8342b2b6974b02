#pragma once
// Benchmarks that print a summary beside Google Benchmark's table (our
// figure, a reference's, their ratio).
//
// On a shared machine the speed of a core drifts over seconds, so figures
// taken one benchmark after another can come from different moments.
// SideBySide runs our work and the reference's in turn, a batch of calls of
// each per iteration (long enough for the caches to settle on each), and
// reports the microseconds per call of each as the counters "ours_us" and
// "reference_us": both figures come from the same stretch of time.
//
// TimesReporter prints the usual console table and keeps, for each
// benchmark name ("BM_Mixer/16"), the time per iteration in microseconds and
// the counters; with --benchmark_repetitions=N, their medians over the
// repetitions. MedianRatio gives the median over the repetitions of each
// one's ours / reference.
//
// ParseOptions and RunPicked give every benchmark program the same command
// line: Google Benchmark's own options, nothing else, and a filter that
// picks at least one benchmark.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hall::testing {

// The median of some figures (0 for none).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class Ours, class Reference>
void SideBySide(benchmark::State& state, int batch, Ours ours, Reference reference) {
  using Clock = std::chrono::steady_clock;
  Clock::duration ours_time{}, reference_time{};
  bool ours_first = true;
  auto run = [batch](auto& work) {
    auto start = Clock::now();
    for (int i = 0; i < batch; ++i) work();
    return Clock::now() - start;
  };
  for (auto _ : state) {
    // Each goes first every other time.
    if (ours_first) {
      ours_time += run(ours);
      reference_time += run(reference);
    } else {
      reference_time += run(reference);
      ours_time += run(ours);
    }
    ours_first = !ours_first;
  }
  double calls = static_cast<double>(state.iterations()) * batch;
  state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours_time).count() / calls;
  state.counters["reference_us"] = std::chrono::duration<double, std::micro>(reference_time).count() / calls;
}

// Takes Google Benchmark's options out of the command line; false, after
// naming them, when anything else is left.
inline bool ParseOptions(int* argc, char** argv) {
  benchmark::Initialize(argc, argv);
  return !benchmark::ReportUnrecognizedArguments(*argc, argv);
}

// Runs the benchmarks the filter picks; false, after saying so, when it
// picks none.
inline bool RunPicked(benchmark::BenchmarkReporter* reporter) {
  if (benchmark::RunSpecifiedBenchmarks(reporter) != 0) return true;
  std::fprintf(stderr, "no benchmark matches the filter\n");
  return false;
}

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // One repetition's figures stand until the repetitions' median comes.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Kept k;
      k.median = median;
      k.micros = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      for (const auto& [name, counter] : run.counters) k.counters[name] = counter.value;
      if (!median) {
        const benchmark::BenchmarkName& n = run.run_name;
        every_[n.args.empty() ? n.function_name : n.function_name + "/" + n.args].push_back(k.counters);
      }
      auto [it, added] = kept_.emplace(run.run_name.str(), k);
      if (!added && (median || !it->second.median)) it->second = k;
    }
  }
  bool Has(const std::string& name) const { return kept_.count(name) != 0 || every_.count(name) != 0; }
  // Microseconds per iteration of a benchmark that ran (0 for one that did not).
  double Micros(const std::string& name) const {
    auto it = kept_.find(name);
    return it == kept_.end() ? 0.0 : it->second.micros;
  }
  // A counter of a benchmark that ran (0 when there is none).
  double Counter(const std::string& name, const std::string& counter) const {
    auto it = kept_.find(name);
    if (it == kept_.end()) return 0.0;
    auto c = it->second.counters.find(counter);
    return c == it->second.counters.end() ? 0.0 : c->second;
  }
  // The median over a benchmark's repetitions of counter a / counter b,
  // each ratio from one repetition (0 when the benchmark did not run). The
  // medians name a benchmark without its options ("BM_Mixer/16", not
  // "BM_Mixer/16/repeats:5").
  double MedianRatio(const std::string& name, const std::string& a, const std::string& b) const {
    return MedianOver(name, [&](const Counters& c) { return At(c, a) / At(c, b); });
  }
  // The median of a counter over a benchmark's repetitions (0 when none).
  double MedianCounter(const std::string& name, const std::string& counter) const {
    return MedianOver(name, [&](const Counters& c) { return At(c, counter); });
  }

 private:
  using Counters = std::map<std::string, double>;
  static double At(const Counters& c, const std::string& name) {
    auto it = c.find(name);
    return it == c.end() ? std::nan("") : it->second;
  }
  // The median of value(counters) over the repetitions, leaving out what is
  // not a number.
  template <class Value>
  double MedianOver(const std::string& name, Value value) const {
    std::vector<double> v;
    auto it = every_.find(name);
    if (it != every_.end()) {
      for (const Counters& c : it->second) {
        double x = value(c);
        if (std::isfinite(x)) v.push_back(x);
      }
    }
    return Median(std::move(v));
  }
  std::map<std::string, std::vector<Counters>> every_;  // each repetition's counters, by short name
  struct Kept {
    bool median = false;
    double micros = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Kept> kept_;
};

}  // namespace hall::testing

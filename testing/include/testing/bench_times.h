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
// TimesReporter reports the runs as Google Benchmark's own reporter would
// and keeps, for each benchmark name ("BM_Mixer/16"), the time per
// iteration in microseconds and the counters; with
// --benchmark_repetitions=N, their medians over the repetitions.
// MedianRatio gives the median over the repetitions of each one's ours /
// reference.
//
// ParseOptions and RunPicked give every benchmark program the same command
// line: Google Benchmark's own options, nothing else, and a filter that
// picks at least one benchmark. The output follows those options as Google
// Benchmark's own reporter does (kOutputHelp says how).

#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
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

// What --help says beside Google Benchmark's own options.
inline constexpr char kOutputHelp[] =
    "\nBesides Google Benchmark's table, the program prints lines of its own: the\n"
    "checks it makes before timing and a summary at the end (ratio = ours /\n"
    "reference). With --benchmark_format=console (the default) they go to standard\n"
    "output with the table, which is coloured as --benchmark_color says (auto:\n"
    "only when standard output is a terminal). With --benchmark_format=json or\n"
    "csv, standard output carries that format alone and those lines go to\n"
    "standard error (csv takes only benchmarks with the same counters: pick them\n"
    "with --benchmark_filter). Options other than Google Benchmark's, and a\n"
    "filter that picks no benchmark, are errors (exit status 2); a failed check\n"
    "ends the program with 1.\n";

namespace bench_internal {

inline void PrintHelp() {
  benchmark::PrintDefaultHelp();
  std::fputs(kOutputHelp, stdout);
}

// Keeps standard output for `reporter` alone: gives it a stream on a copy
// of standard output and points the process's standard output at standard
// error from here on.
inline void SetStandardOutputAside(benchmark::BenchmarkReporter* reporter) {
  std::fflush(stdout);
  const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  static __gnu_cxx::stdio_filebuf<char> buffer(copy, std::ios::out);
  static std::ostream stream(&buffer);
  reporter->SetOutputStream(&stream);
}

}  // namespace bench_internal

// Takes Google Benchmark's options out of the command line; false, after
// naming them, when anything else is left. `defaults` are the program's own
// settings of those options ("--benchmark_min_time=2"), which the command
// line overrides. Also chooses where the output goes (kOutputHelp); an
// unknown format ends the program, as Google Benchmark does.
inline bool ParseOptions(int* argc, char** argv, std::vector<std::string> defaults = {}) {
  std::vector<char*> args = {argv[0]};
  for (std::string& option : defaults) args.push_back(option.data());
  args.insert(args.end(), argv + 1, argv + *argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data(), bench_internal::PrintHelp);
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
  *argc = 1;
  // Google Benchmark's own reporter for the format and colour the options
  // ask for; TimesReporter reports through it.
  benchmark::BenchmarkReporter* display = benchmark::CreateDefaultDisplayReporter();
  if (!dynamic_cast<benchmark::ConsoleReporter*>(display)) bench_internal::SetStandardOutputAside(display);
  return true;
}

class TimesReporter : public benchmark::BenchmarkReporter {
 public:
  // `check` (that both sides give the same output, say) runs once, when the
  // benchmarks are about to run: not for --benchmark_list_tests, nor for a
  // filter that picks none. When it fails, the program ends with 1.
  explicit TimesReporter(std::function<bool()> check = {})
      : display_(benchmark::CreateDefaultDisplayReporter()), check_(std::move(check)) {
    SetOutputStream(&display_->GetOutputStream());
    SetErrorStream(&display_->GetErrorStream());
  }

  bool ReportContext(const Context& context) override {
    if (check_ && !check_()) std::exit(1);
    started_ = true;
    return display_->ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    display_->ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        const std::string name = ShortName(run);
        if (std::find(failed_.begin(), failed_.end(), name) == failed_.end()) failed_.push_back(name);
        continue;
      }
      // One repetition's figures stand until the repetitions' median comes.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Kept k;
      k.median = median;
      k.micros = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      for (const auto& [name, counter] : run.counters) k.counters[name] = counter.value;
      if (!median) every_[ShortName(run)].push_back(k.counters);
      auto [it, added] = kept_.emplace(run.run_name.str(), k);
      if (!added && (median || !it->second.median)) it->second = k;
    }
  }
  void Finalize() override {
    display_->Finalize();
    display_->GetOutputStream().flush();
  }

  // Whether benchmarks started to run (not after a listing).
  bool Started() const { return started_; }
  // The names of the benchmarks that reported an error, in order, without
  // their options ("Page/disk/1000", not "Page/disk/1000/iterations:101").
  const std::vector<std::string>& Failed() const { return failed_; }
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
  static std::string ShortName(const Run& run) {
    const benchmark::BenchmarkName& n = run.run_name;
    return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
  }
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
  std::vector<std::string> failed_;
  benchmark::BenchmarkReporter* display_;  // Google Benchmark's; lives as long as the program
  std::function<bool()> check_;
  bool started_ = false;
};

// A summary's table. Its heading (the lines above the rows) is printed with
// its first row, so that a filter which picks none of the benchmarks it sums
// up prints no empty table.
class SummaryTable {
 public:
  [[gnu::format(printf, 2, 3)]] explicit SummaryTable(const char* format, ...) {
    va_list args;
    va_start(args, format);
    heading_ = Formatted(format, args);
    va_end(args);
  }
  [[gnu::format(printf, 2, 3)]] void Row(const char* format, ...) {
    std::fputs(heading_.c_str(), stdout);
    heading_.clear();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
  }

 private:
  static std::string Formatted(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    std::string text(static_cast<size_t>(std::max(0, std::vsnprintf(nullptr, 0, format, args))), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
  }
  std::string heading_;  // until the first row
};

// Runs the benchmarks the filter picks; false, after saying so, when it
// picks none. After --benchmark_list_tests, which runs none and leaves
// nothing to sum up, it ends the program with 0.
inline bool RunPicked(TimesReporter* reporter) {
  if (benchmark::RunSpecifiedBenchmarks(reporter) == 0) {
    std::fprintf(stderr, "no benchmark matches the filter\n");
    return false;
  }
  if (reporter->Started()) return true;
  benchmark::Shutdown();
  std::exit(0);
}

}  // namespace hall::testing

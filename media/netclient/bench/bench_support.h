#pragma once
// What the network client's benchmarks share: the window that keeps every
// run free of losses, the interleaved rounds that time our side and the
// reference in turn, and the command-line rules.
//
// A round times a batch of items through our side and the same batch
// through the reference (plain POSIX sockets, posix_reference.h), one after
// the other, each going first in every other round; the figures printed are
// the medians over the rounds, and the ratio is the median of each round's
// time ratio ours / reference (both sides of a ratio come from the same
// stretch of time on a busy machine).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/bench_times.h"

namespace bench {

// Waits until fewer than `window` of the items sent have yet to arrive.
template <class Received>
void WaitForRoom(Received received, int64_t sent, int64_t window) {
  while (sent - received() >= window) std::this_thread::yield();
}

// Microseconds per item for `items` items: `send` sends one whenever fewer
// than `window` are in flight, and the batch ends when `received` has
// counted them all.
template <class Send, class Received>
double TimeBatch(int64_t items, int64_t window, Send send, Received received) {
  const int64_t base = received();
  const auto start = std::chrono::steady_clock::now();
  for (int64_t sent = 0; sent < items; ++sent) {
    WaitForRoom(received, base + sent, window);
    send();
  }
  WaitForRoom(received, base + items, 1);
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  return took.count() / static_cast<double>(items);
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Comparison {
  double oursUs = 0;       // median microseconds per item
  double referenceUs = 0;  // the same for the reference
  double ratio = 0;        // median of the rounds' ours / reference
  int rounds = 0;
};

// `rounds` interleaved rounds of `ours`() and `reference`(), each of which
// times one batch and returns its microseconds per item.
template <class Ours, class Reference>
Comparison Interleave(int rounds, Ours ours, Reference reference) {
  std::vector<double> o, r, ratios;
  for (int i = 0; i < rounds; ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = ours();
      b = reference();
    } else {
      b = reference();
      a = ours();
    }
    o.push_back(a);
    r.push_back(b);
    ratios.push_back(a / b);
  }
  return {Median(o), Median(r), Median(ratios), rounds};
}

// Interleaved rounds of a batch of `batch` items through each side, with
// at most `window` in flight; a side is a sender of one item and a counter
// of the items received.
template <class OursSend, class OursReceived, class ReferenceSend, class ReferenceReceived>
Comparison CompareBatches(int rounds, int64_t batch, int64_t window, OursSend oursSend, OursReceived oursReceived,
                          ReferenceSend referenceSend, ReferenceReceived referenceReceived) {
  return Interleave(
      rounds, [&] { return TimeBatch(batch, window, oursSend, oursReceived); },
      [&] { return TimeBatch(batch, window, referenceSend, referenceReceived); });
}

// Sets the counters the summary is printed from. `intact`: both sides
// delivered every item sent, unchanged.
inline void Report(benchmark::State& state, const Comparison& c, bool intact) {
  state.counters["ours_us"] = c.oursUs;
  state.counters["reference_us"] = c.referenceUs;
  state.counters["ratio"] = c.ratio;
  state.counters["rounds"] = c.rounds;
  state.counters["intact"] = intact ? 1 : 0;
}

// Prints the runs as usual and keeps each one's counters by benchmark name.
class CountersReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      for (const auto& [name, counter] : r.counters) m_counters[r.benchmark_name()][name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints the summary of the first run whose name starts with
  // `benchmark`, if one ran: `what`, our figure, the reference's, the ratio
  // and the output check. False when the output differed.
  bool PrintSummary(const std::string& benchmark, const char* what, const char* ours, const char* reference,
                    const char* unit) const {
    for (const auto& [name, c] : m_counters) {
      if (name.rfind(benchmark, 0) != 0 || !c.count("ratio")) continue;
      const double o = c.at("ours_us"), r = c.at("reference_us");
      const bool intact = c.at("intact") == 1;
      std::printf("%s, median of %.0f interleaved rounds: %s %.2f us per %s (%.0f/s), %s %.2f us (%.0f/s); "
                  "time ratio ours/reference %.2f; %s\n",
                  what, c.at("rounds"), ours, o, unit, 1e6 / o, reference, r, 1e6 / r, c.at("ratio"),
                  intact ? "both sides delivered every item intact" : "DIFFERENT OUTPUT: an item was lost or changed");
      return intact;
    }
    return true;
  }

 private:
  std::map<std::string, std::map<std::string, double>> m_counters;
};

}  // namespace bench

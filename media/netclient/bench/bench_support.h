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

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testing/bench_times.h"

namespace bench {

// Bytes that differ from place to place, so that a fragment put in the
// wrong place shows.
inline std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> v(length);
  for (size_t i = 0; i < length; ++i) v[i] = static_cast<uint8_t>(seed + i * 131 % 251);
  return v;
}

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
  using hall::testing::Median;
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

// Prints the summary of a benchmark, if it ran: `what`, our figure, the
// reference's, the ratio and the output check. False when the output
// differed.
inline bool PrintSummary(const hall::testing::TimesReporter& times, const std::string& benchmark, const char* what,
                         const char* ours, const char* reference, const char* unit) {
  const auto counter = [&](const char* name) { return times.MedianCounter(benchmark, name); };
  if (counter("rounds") == 0) return true;
  const double o = counter("ours_us"), r = counter("reference_us");
  const bool intact = counter("intact") == 1;
  std::printf("%s, median of %.0f interleaved rounds: %s %.2f us per %s (%.0f/s), %s %.2f us (%.0f/s); "
              "time ratio ours/reference %.2f; %s\n",
              what, counter("rounds"), ours, o, unit, 1e6 / o, reference, r, 1e6 / r, counter("ratio"),
              intact ? "both sides delivered every item intact" : "DIFFERENT OUTPUT: an item was lost or changed");
  return intact;
}

}  // namespace bench

/*
 * Counts SIGPIPE deliveries while a SigpipeWatch lives: construction zeroes the count and installs
 * a counting handler, and destruction restores the handler it replaced. That handler is saved in
 * one global, so two watches alive at once would overwrite it.
 */
#include "testing/sigpipe.h"

#include <atomic>
#include <csignal>

namespace hall::testing {

namespace {

std::atomic<int> g_received{0};
struct sigaction g_previous;

void Count(int) { g_received.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

SigpipeWatch::SigpipeWatch() {
  g_received = 0;
  struct sigaction counting {};
  counting.sa_handler = &Count;
  sigemptyset(&counting.sa_mask);
  counting.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &counting, &g_previous);
}

SigpipeWatch::~SigpipeWatch() { sigaction(SIGPIPE, &g_previous, nullptr); }

int SigpipeWatch::count() const { return g_received.load(); }

}  // namespace hall::testing

#pragma once
// Counts the SIGPIPE signals the process receives while a watch lives. A
// stand-in that writes to a socket must never raise one: Windows has no such
// signal, and a program of ours would die of it. The test main ignores
// SIGPIPE so that the tests' own servers survive a peer that went away; a
// watch installs a counting handler instead and puts the previous action
// back when it ends. One watch at a time.

namespace hall::testing {

class SigpipeWatch {
 public:
  SigpipeWatch();
  ~SigpipeWatch();
  SigpipeWatch(const SigpipeWatch&) = delete;
  SigpipeWatch& operator=(const SigpipeWatch&) = delete;

  // Signals received since the watch began.
  int count() const;
};

}  // namespace hall::testing

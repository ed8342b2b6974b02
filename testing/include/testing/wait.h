#pragma once
// Bounded condition waits. Tests never sleep to "let things happen": they
// wait for an observable condition with a generous bound.

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace hall::testing {

// Calls pred until it returns true or bound passes; true when it did.
// Between calls it yields briefly; pred should be cheap.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds bound = std::chrono::seconds(10));

// Whether the thread of this process with that kernel id (gettid) sleeps in
// a blocking call now, as on a lock another thread holds: the scheduler's
// state letter 'S'. A thread that runs, or is about to block, is not asleep.
bool IsThreadAsleep(pid_t tid);

}  // namespace hall::testing

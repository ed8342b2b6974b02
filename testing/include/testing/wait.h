#pragma once
// Bounded condition waits. Tests never sleep to "let things happen": they
// wait for an observable condition with a generous bound.

#include <chrono>
#include <functional>

namespace hall::testing {

// Calls pred until it returns true or bound passes; true when it did.
// Between calls it yields briefly; pred should be cheap.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace hall::testing

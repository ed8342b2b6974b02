#include "sprocade/engine_call.h"

#include <atomic>

#include "sprocade/engine_wrapper.h"

namespace {

std::atomic<int> g_depth{0};
std::atomic<EngineWrapper*> g_waiting{nullptr};
// Set while the outermost scope deletes the waiting wrapper: the engine
// window's end comes back through the window procedure, whose own scope
// must not delete it a second time.
std::atomic<bool> g_deleting{false};

}  // namespace

EngineCall::EngineCall() { ++g_depth; }

EngineCall::~EngineCall() {
  if (--g_depth != 0 || g_deleting) return;
  EngineWrapper* waiting = g_waiting.load();
  if (!waiting) return;
  g_deleting = true;
  delete waiting;
  g_waiting = nullptr;
  g_deleting = false;
}

bool EngineCall::DeleteAtEnd(EngineWrapper* wrapper) {
  if (g_depth == 0) return false;
  g_waiting = wrapper;
  return true;
}

bool EngineCall::Ending() { return g_waiting.load() != nullptr; }

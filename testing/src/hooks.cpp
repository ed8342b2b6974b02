/*
 * Lets code register named before/after callbacks that run around every googletest test. Hooks are
 * kept in a process-wide vector under a mutex. `HookListener` runs every `before` at test start
 * and calls `RunAfterHooks` at test end. A non-empty string from an `after` callback is reported
 * as a failure of the running test.
 */
#include "testing/hooks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace hall::testing {

// Declared early because the listener in the anonymous namespace calls it.
void RunAfterHooks();

namespace {

struct Hook {
  std::string name;
  std::function<void()> before;
  std::function<std::string()> after;
};

std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}

std::mutex& HooksLock() {
  static std::mutex m;
  return m;
}

class HookListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    // The list is copied under the lock and run without it, so a hook may itself call
    // `AddTestHook` without deadlock.
    std::vector<Hook> hooks;
    {
      std::lock_guard<std::mutex> g(HooksLock());
      hooks = Hooks();
    }
    for (auto& h : hooks) {
      if (h.before) h.before();
    }
  }
  // End events reach listeners in reverse order, so this runs before the
  // result printer and a failure here still belongs to the test.
  void OnTestEnd(const ::testing::TestInfo&) override { RunAfterHooks(); }
};

}  // namespace

void AddTestHook(const std::string& name, std::function<void()> before,
                 std::function<std::string()> after) {
  std::lock_guard<std::mutex> g(HooksLock());
  // Hooks run in registration order, and duplicate names are kept as separate entries.
  Hooks().push_back({name, std::move(before), std::move(after)});
}

void RunAfterHooks() {
  std::vector<Hook> hooks;
  {
    std::lock_guard<std::mutex> g(HooksLock());
    hooks = Hooks();
  }
  for (auto& h : hooks) {
    if (!h.after) continue;
    std::string failure = h.after();
    // An empty string means the hook passed; otherwise the failure is prefixed with the hook's
    // name.
    if (!failure.empty()) ADD_FAILURE() << h.name << ": " << failure;
  }
}

::testing::TestEventListener* MakeHookListener() { return new HookListener; }

}  // namespace hall::testing

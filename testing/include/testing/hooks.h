#pragma once
// Hooks that stand-ins' test support registers with the common test main:
// run before and after every test (reset a stand-in, fail a test that did
// something forbidden). Register from a static initialiser of a test-support
// library, or from a test's SetUp.

#include <functional>
#include <string>

namespace hall::testing {

// before: called before each test. after: called after each test; a non-empty
// result fails that test with the returned text.
void AddTestHook(const std::string& name, std::function<void()> before,
                 std::function<std::string()> after);

}  // namespace hall::testing

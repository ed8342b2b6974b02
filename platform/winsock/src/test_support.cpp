// Linked into every test binary (see hall_add_test): sends are confined to
// 127.0.0.0/8, the interface list is loopback only, and a test that tries to
// send anywhere else fails.

#include <string>

#include "standin/winsock.h"
#include "testing/hooks.h"

namespace {

struct Register {
  Register() {
    standin::winsock::RestrictSendsToLoopback(true);
    standin::winsock::ResetWinsock();
    hall::testing::AddTestHook(
        "winsock", [] { standin::winsock::ResetWinsock(); },
        []() -> std::string {
          uint64_t blocked = standin::winsock::BlockedSendCount();
          if (blocked == 0) return {};
          return std::to_string(blocked) + " send(s) to addresses outside 127.0.0.0/8 were stopped (last to " +
                 standin::winsock::LastBlockedDestination() + ")";
        });
  }
} g_register;

}  // namespace

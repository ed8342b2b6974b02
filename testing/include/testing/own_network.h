#pragma once
// A network of the test binary's own: a new network namespace whose only
// interface is its loopback, brought up. The thread that enters it, and
// every thread it starts afterwards, reach 127.0.0.0/8 as usual but see no
// socket of any other process, so a test of which ports get bound holds
// whatever else runs on the machine. Entering needs root (CAP_SYS_ADMIN);
// without it the binary stays in the machine's network.
//
// Enter on the main thread before any test starts a thread (from a global
// test environment): threads started earlier stay where they were, and so
// do sockets made earlier.

#include <string>

namespace hall::testing {

// Moves the calling thread into a new network namespace with its loopback
// interface up. Empty on success, else why it could not.
std::string EnterOwnNetwork();
// Whether EnterOwnNetwork succeeded in this process.
bool InOwnNetwork();

}  // namespace hall::testing

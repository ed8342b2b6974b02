/*
 * Moves the calling thread into a fresh network namespace with only loopback up. On failure the
 * thread goes back to its previous namespace and the reason is returned. Success returns an empty
 * string and makes InOwnNetwork true from then on, for every thread.
 */
#include "testing/own_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace hall::testing {

namespace {

std::atomic<bool> g_entered{false};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A new namespace's loopback interface is down; up, it holds 127.0.0.1/8.
std::string LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Errno("socket");
  ifreq request{};
  // The zeroed request keeps the copied name terminated.
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    error = Errno("reading the loopback interface's flags");
  } else {
    // The flags just read are written back with IFF_UP added, so the interface's other flags stay
    // as they were.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = Errno("bringing the loopback interface up");
  }
  close(fd);
  return error;
}

}  // namespace

std::string EnterOwnNetwork() {
  // Kept to go back to when the new namespace cannot be made usable.
  const int machine = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (machine < 0) return Errno("opening the network namespace");
  std::string error;
  if (unshare(CLONE_NEWNET) != 0) {
    // EPERM is reported as needing root; other errors carry their errno text.
    error = errno == EPERM ? "a network namespace of its own needs root" : Errno("unshare");
  } else {
    error = LoopbackUp();
    if (!error.empty() && setns(machine, CLONE_NEWNET) != 0) error += "; " + Errno("going back");
  }
  close(machine);
  if (error.empty()) g_entered = true;
  return error;
}

bool InOwnNetwork() { return g_entered; }

}  // namespace hall::testing

// Ctrl+C and SIGTERM for programs with windows. A program here has no screen,
// so the person running it ends it from outside: the first SIGINT or SIGTERM
// closes the program's main windows as a user would, by posting
// WM_SYSCOMMAND SC_CLOSE to every visible top-level window that has no owner.
// A second signal, or one that finds no such window, ends the process as the
// signal does by default, so a program that does not close is still ended.
//
// The handlers are set when the process creates its first top-level window,
// and only for a signal whose handling is still the default: a program or
// shell that ignores or handles one keeps it so. Nothing of the window
// manager may run in a signal handler: the handler only writes the signal's
// number to a pipe, and a thread of its own reads it and posts the messages.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "user_internal.h"

namespace standin::user {

namespace {

constexpr int kCloseSignals[] = {SIGINT, SIGTERM};

int g_signal_pipe = -1;  // write end; set before the handlers
std::atomic<bool> g_close_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written in a signal handler");

// Ends the process as the signal would have without our handler.
// Async-signal-safe.
void EndAsByDefault(int sig) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(sig, &plain, nullptr);
  kill(getpid(), sig);
}

void OnCloseSignal(int sig) {
  if (g_close_requested.exchange(true)) {
    EndAsByDefault(sig);
    return;
  }
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  if (write(g_signal_pipe, &number, 1) != 1) EndAsByDefault(sig);
  errno = saved_errno;
}

// The visible top-level windows without an owner; how many were asked to close.
int CloseMainWindows() {
  std::vector<HWND> mains;
  {
    Guard g(UserLock());
    for (HWND h : FindWindowPtr(DesktopHwnd())->children) {
      auto w = FindWindowPtr(h);
      if (w && !w->owner && !w->destroying && (w->style & WS_VISIBLE)) mains.push_back(h);
    }
  }
  int asked = 0;
  for (HWND h : mains) asked += PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0) ? 1 : 0;
  return asked;
}

void WatchSignals(int pipe) {
  for (;;) {
    unsigned char sig = 0;
    const ssize_t n = read(pipe, &sig, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    if (CloseMainWindows() == 0) EndAsByDefault(sig);
  }
}

bool HandledByDefault(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
         current.sa_handler == SIG_DFL;
}

}  // namespace

void CloseOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::vector<int> ours;
    for (int sig : kCloseSignals) {
      if (HandledByDefault(sig)) ours.push_back(sig);
    }
    int fds[2];
    if (ours.empty() || pipe2(fds, O_CLOEXEC) != 0) return;
    // A signal handler must never wait.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    try {
      std::thread(WatchSignals, fds[0]).detach();
    } catch (const std::system_error&) {
      close(fds[0]);
      close(fds[1]);
      return;  // no thread to post the messages: the signals keep their default
    }
    g_signal_pipe = fds[1];
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : ours) sigaction(sig, &action, nullptr);
  });
}

}  // namespace standin::user

#include "event_sink.h"

#include <windows.h>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "standin/hall.h"
#include "standin/user32.h"

namespace hall::detail {

namespace {

// Events reach the owner thread as messages to a hidden message-only window,
// so they run from the owner's ordinary message loop, in the order posted.
constexpr UINT kEventMessage = WM_APP + 0x151;
constexpr char kWindowClass[] = "TessmarkSocketEvents";

class WindowEventSink;

// Every live sink, under one lock with their queues.
struct Registry {
  std::mutex lock;
  std::vector<WindowEventSink*> sinks;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Socket events run by the calling thread (for the test pump's count).
thread_local int t_events_run = 0;

LRESULT CALLBACK SinkWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

void RegisterSinkClass() {
  // Classes are per process here; registering again after a test reset is
  // harmless (the call fails with "already exists" while it stands).
  WNDCLASSA wc{};
  wc.lpfnWndProc = SinkWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
}

class WindowEventSink : public EventSink {
 public:
  WindowEventSink() : m_owner(std::this_thread::get_id()) {
    RegisterSinkClass();
    m_window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    if (m_window) SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    TheRegistry().sinks.push_back(this);
  }
  ~WindowEventSink() override {
    {
      std::lock_guard<std::mutex> guard(TheRegistry().lock);
      auto& sinks = TheRegistry().sinks;
      for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (*it == this) {
          sinks.erase(it);
          break;
        }
      }
      m_queue.clear();
    }
    if (m_window && IsWindow(m_window)) {
      SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
      DestroyWindow(m_window);
    }
  }
  void Post(std::function<void()> event) override {
    {
      std::lock_guard<std::mutex> guard(TheRegistry().lock);
      m_queue.push_back(std::move(event));
    }
    PostMessageA(m_window, kEventMessage, 0, 0);
  }
  void Clear() override {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    m_queue.clear();
  }

  // Runs the oldest queued event, if any. The event may destroy this sink.
  void RunOne() {
    std::function<void()> event;
    {
      std::lock_guard<std::mutex> guard(TheRegistry().lock);
      if (m_queue.empty()) return;  // cleared since it was posted
      event = std::move(m_queue.front());
      m_queue.pop_front();
    }
    ++t_events_run;
    event();
  }

  // Under the registry lock.
  std::thread::id m_owner;
  std::deque<std::function<void()>> m_queue;
  HWND m_window = nullptr;
};

LRESULT CALLBACK SinkWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kEventMessage) {
    auto* sink = reinterpret_cast<WindowEventSink*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (sink) sink->RunOne();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

std::unique_ptr<EventSink> EventSink::ForCurrentThread() {
  return std::make_unique<WindowEventSink>();
}

}  // namespace hall::detail

namespace standin::hall {

int PumpSocketEvents() {
  const int before = ::hall::detail::t_events_run;
  standin::win32::PumpUntilIdle();
  return ::hall::detail::t_events_run - before;
}

int QueuedSocketEvents() {
  using ::hall::detail::TheRegistry;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(TheRegistry().lock);
  int n = 0;
  for (auto* sink : TheRegistry().sinks) {
    if (sink->m_owner == self) n += static_cast<int>(sink->m_queue.size());
  }
  return n;
}

}  // namespace standin::hall

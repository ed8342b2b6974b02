#include "event_sink.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "standin/hall.h"

namespace hall::detail {

namespace {

class QueuedEventSink;

// Every live sink, under one lock with their queues.
struct Registry {
  std::mutex lock;
  std::vector<QueuedEventSink*> sinks;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

class QueuedEventSink : public EventSink {
 public:
  QueuedEventSink() : m_owner(std::this_thread::get_id()) {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    TheRegistry().sinks.push_back(this);
  }
  ~QueuedEventSink() override {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    auto& sinks = TheRegistry().sinks;
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
      if (*it == this) {
        sinks.erase(it);
        break;
      }
    }
  }
  void Post(std::function<void()> event) override {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    m_queue.push_back(std::move(event));
  }
  void Clear() override {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    m_queue.clear();
  }

  // Under the registry lock.
  std::thread::id m_owner;
  std::deque<std::function<void()>> m_queue;
};

}  // namespace

std::unique_ptr<EventSink> EventSink::ForCurrentThread() {
  return std::make_unique<QueuedEventSink>();
}

}  // namespace hall::detail

namespace standin::hall {

int PumpSocketEvents() {
  using ::hall::detail::TheRegistry;
  const std::thread::id self = std::this_thread::get_id();
  int ran = 0;
  for (;;) {
    std::function<void()> event;
    {
      // Looked up afresh for every event: an event may stop or destroy a
      // service, and with it its sink.
      std::lock_guard<std::mutex> guard(TheRegistry().lock);
      for (auto* sink : TheRegistry().sinks) {
        if (sink->m_owner == self && !sink->m_queue.empty()) {
          event = std::move(sink->m_queue.front());
          sink->m_queue.pop_front();
          break;
        }
      }
    }
    if (!event) return ran;
    event();
    ++ran;
  }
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

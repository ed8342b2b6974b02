#pragma once
// Work handed to the thread that owns a socket service. Events posted from
// any thread run on the owner thread, one at a time, in the order posted,
// from that thread's message loop (they travel as messages to a hidden
// window the sink owns).

#include <functional>
#include <memory>

namespace hall::detail {

class EventSink {
 public:
  // A sink owned by the calling thread.
  static std::unique_ptr<EventSink> ForCurrentThread();
  virtual ~EventSink() = default;
  // Any thread.
  virtual void Post(std::function<void()> event) = 0;
  // Drops everything queued and not yet run.
  virtual void Clear() = 0;
};

}  // namespace hall::detail

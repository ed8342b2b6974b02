// Event arguments, subscriber slots, subscriptions and events.

#include "sprocade/event.h"

#include <vector>

#include "sprocade/engine_call.h"

namespace KVSprocade {

// ---- Argument records -------------------------------------------------------------

EventArgs::EventArgs() : handled(0) {}
EventArgs::~EventArgs() = default;

WindowEventArgs::WindowEventArgs(Window* wnd) : window(wnd) {}

MouseEventArgs::MouseEventArgs(Window* wnd)
    : WindowEventArgs(wnd), button(NoButton), systemKeys(0), wheelChange(0), clicks(0) {}

KeyEventArgs::KeyEventArgs(Window* wnd) : WindowEventArgs(wnd), character(0), keyCode(0), systemKeys(0) {}

ActivationEventArgs::ActivationEventArgs(Window* wnd) : WindowEventArgs(wnd), counterpart(nullptr) {}

WindowUpdateEventArgs::WindowUpdateEventArgs(Window* wnd, float elapsed_seconds)
    : WindowEventArgs(wnd), elapsed(elapsed_seconds) {}

DisplaySizeEventArgs::DisplaySizeEventArgs(const Size& new_size) : size(new_size) {}

MouseCursorEventArgs::MouseCursorEventArgs(MouseCursor* cursor) : mouseCursor(cursor) {}

// ---- Callables and slots ----------------------------------------------------------------

SubscriberCallable::~SubscriberCallable() = default;

FunctionCallable::FunctionCallable(Function function) : function_(function) {}

// A null function counts as not handling the event.
bool FunctionCallable::invoke(const EventArgs& args) const { return function_ && function_(args); }

SubscriberSlot::SubscriberSlot() = default;

SubscriberSlot::SubscriberSlot(FreeFunction function) : callable_(std::make_shared<FunctionCallable>(function)) {}

// The shared pointer takes ownership of the callable, which is deleted when the last slot copy or
// running call lets go of it.
SubscriberSlot::SubscriberSlot(SubscriberCallable* callable) : callable_(callable) {}

SubscriberSlot::~SubscriberSlot() = default;

bool SubscriberSlot::connected() const { return callable_ != nullptr; }

bool SubscriberSlot::operator()(const EventArgs& args) const {
  // Our own share keeps the callable alive when the subscriber disconnects
  // itself during the call.
  std::shared_ptr<SubscriberCallable> callable = callable_;
  return callable && callable->invoke(args);
}

// Only this slot's share is dropped; a call already running keeps the callable alive through its
// own copy.
void SubscriberSlot::cleanup() { callable_.reset(); }

// ---- Subscriptions ------------------------------------------------------------------------

template class RefCounted<BoundSlot>;

namespace {
// Raised by each Binding's constructor and lowered by its destructor, so it counts the
// subscriptions whose binding is still alive.
size_t g_live_subscriptions = 0;
}  // namespace

size_t LiveSubscriptionCount() { return g_live_subscriptions; }

BoundSlot::Binding::Binding(const SubscriberSlot& slot, Event* bound_event) : subscriber(slot), event(bound_event) {
  ++g_live_subscriptions;
}

BoundSlot::Binding::~Binding() { --g_live_subscriptions; }

// Copies of this BoundSlot share the binding, so any copy can disconnect the subscription and all
// copies compare equal.
BoundSlot::BoundSlot(Group group, const SubscriberSlot& subscriber, Event& event)
    : group_(group), binding_(std::make_shared<Binding>(subscriber, &event)) {}

BoundSlot::BoundSlot(const BoundSlot& other) = default;

BoundSlot& BoundSlot::operator=(const BoundSlot& other) = default;

BoundSlot::~BoundSlot() {
  // Only the last copy disconnects; destroying one of several copies leaves the subscription
  // connected.
  if (binding_.use_count() == 1) disconnect();
}

bool BoundSlot::operator==(const BoundSlot& other) const { return binding_ == other.binding_; }
bool BoundSlot::operator!=(const BoundSlot& other) const { return binding_ != other.binding_; }

bool BoundSlot::connected() const { return binding_->subscriber.connected(); }

void BoundSlot::disconnect() {
  binding_->subscriber.cleanup();
  // The event pointer is cleared before unsubscribe. A disconnect re-entered while the event
  // erases its entry then finds null and does not search the event again.
  if (Event* event = binding_->event) {
    binding_->event = nullptr;
    event->unsubscribe(*this);
  }
}

bool BoundSlot::invoke(const EventArgs& args) const { return binding_->subscriber(args); }

void BoundSlot::orphan() {
  // Used when the event itself goes away: later disconnects find no event to unsubscribe from.
  binding_->event = nullptr;
  binding_->subscriber.cleanup();
}

// ---- Events ---------------------------------------------------------------------------------

Event::Event(const std::string& name) : name_(name) {}

Event::~Event() {
  // Orphaning first means that a subscription outliving the event never calls back into it.
  for (auto& entry : slots_) entry.second->orphan();
  slots_.clear();
}

Event::Connection Event::subscribe(const SubscriberSlot& slot) { return subscribe(kUngrouped, slot); }

// Subscribers run in the map's key order of groups, and within one group in the order they
// subscribed.
Event::Connection Event::subscribe(BoundSlot::Group group, const SubscriberSlot& slot) {
  Connection connection(new BoundSlot(group, slot, *this));
  // A multimap inserts after the entries with an equal key.
  slots_.insert(std::make_pair(group, connection));
  return connection;
}

void Event::operator()(EventArgs& args) {
  // The snapshot lets subscribers subscribe or unsubscribe during the call. A new subscriber is
  // first called on the next firing, and one disconnected mid-call fails connected() and is
  // skipped.
  std::vector<Connection> snapshot;
  snapshot.reserve(slots_.size());
  for (const auto& entry : slots_) snapshot.push_back(entry.second);
  // From here on this event may be gone: only the snapshot is touched.
  for (const Connection& connection : snapshot) {
    // A subscriber destroyed the game's engine: the game hears no more.
    if (EngineCall::Ending()) return;
    // handled counts the subscribers that returned true.
    if (connection->connected() && connection->invoke(args)) ++args.handled;
  }
}

void Event::unsubscribe(const BoundSlot& slot) {
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    // Equality is by the shared binding, so any copy of the subscription finds its entry; only the
    // first match is removed.
    if (*it->second == slot) {
      // Erasing may delete the subscription, and slot with it when it is
      // that subscription itself: take the entry out of the map first.
      Connection dropped = it->second;
      slots_.erase(it);
      return;
    }
  }
}

}  // namespace KVSprocade

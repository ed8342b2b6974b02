#pragma once
// Named events with subscribers ordered by group.
//
// Ownership, in one line each:
// - SubscriberSlot shares its callable with its copies; the callable goes
//   with the last slot that holds it, or from one slot at its cleanup.
// - BoundSlot is one subscription; its copies share it by count.
// - RefCounted<BoundSlot> is the connection handle; the event holds one
//   handle on each subscription and the subscriber may hold more. Dropping
//   handles never unsubscribes: disconnect does, and so does the end of the
//   event.
// - Event holds nothing else; it never owns the objects it notifies.
//
// Firing walks a copy of the handles taken before the first call, so a
// subscriber may subscribe, disconnect, remove the event or destroy its owner
// while it runs: subscriptions added during a fire are called from the next
// fire on, and those disconnected are skipped. Once a subscriber has
// destroyed the game's engine (DestroySprocade, see EngineCall) no further
// subscriber is called.
//
// User-interface thread only; nothing is locked.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sprocade/event_args.h"
#include "sprocade/export.h"

namespace KVSprocade {

class Event;

// What a subscription calls: true when the subscriber consumed the event.
class SPROCADE_API SubscriberCallable {
 public:
  virtual ~SubscriberCallable();
  virtual bool invoke(const EventArgs& args) const = 0;
};

class SPROCADE_API FunctionCallable : public SubscriberCallable {
 public:
  typedef bool (*Function)(const EventArgs&);
  explicit FunctionCallable(Function function);
  bool invoke(const EventArgs& args) const override;

 private:
  Function function_;
};

class SPROCADE_API SubscriberSlot {
 public:
  typedef bool (*FreeFunction)(const EventArgs&);

  // No callable.
  SubscriberSlot();
  // A free function (implicit, so that functions can be subscribed as they are).
  SubscriberSlot(FreeFunction function);
  // Any callable made with new (a member function bound to its object, say);
  // the slot takes it over.
  explicit SubscriberSlot(SubscriberCallable* callable);
  SubscriberSlot(const SubscriberSlot&) = default;
  SubscriberSlot& operator=(const SubscriberSlot&) = default;
  ~SubscriberSlot();

  bool connected() const;
  // The callable's result; false for an empty slot.
  bool operator()(const EventArgs& args) const;
  // Lets go of the callable: this slot is empty afterwards.
  void cleanup();

 private:
  std::shared_ptr<SubscriberCallable> callable_;
};

class SPROCADE_API BoundSlot {
 public:
  typedef unsigned Group;

  BoundSlot(Group group, const SubscriberSlot& subscriber, Event& event);
  // The copy shares the subscription: disconnecting either disconnects both.
  BoundSlot(const BoundSlot& other);
  // The last share of a subscription disconnects it.
  ~BoundSlot();

  // Equal when both are shares of one subscription.
  bool operator==(const BoundSlot& other) const;
  bool operator!=(const BoundSlot& other) const;

  // The subscription still has its callable.
  bool connected() const;
  // Lets go of the callable and asks the event to drop the subscription. A
  // second call does nothing.
  void disconnect();

  Group getGroup() const { return group_; }

 private:
  friend class Event;
  struct Binding {
    Binding(const SubscriberSlot& slot, Event* bound_event);
    ~Binding();
    SubscriberSlot subscriber;
    Event* event;  // null once disconnected or once the event is gone
  };

  BoundSlot& operator=(const BoundSlot& other);
  bool invoke(const EventArgs& args) const;
  // The event has gone: forget it and let go of the callable.
  void orphan();

  Group group_;
  std::shared_ptr<Binding> binding_;  // shared with copies
};

// A counted handle. The last handle to let go deletes the object.
template <typename T>
class RefCounted {
 public:
  RefCounted() : object_(nullptr), count_(nullptr) {}
  // Takes ownership; a null object has no counter.
  RefCounted(T* object) : object_(object), count_(object ? new uint32_t(1) : nullptr) {}
  RefCounted(const RefCounted& other) : object_(other.object_), count_(other.count_) {
    if (object_) addRef();
  }
  ~RefCounted() {
    if (object_) release();
  }
  RefCounted& operator=(const RefCounted& other) {
    if (object_ == other.object_) return *this;
    if (object_) release();
    object_ = other.object_;
    count_ = other.count_;
    if (object_) addRef();
    return *this;
  }

  bool isValid() const { return object_ != nullptr; }
  bool operator==(const RefCounted& other) const { return object_ == other.object_; }
  bool operator!=(const RefCounted& other) const { return object_ != other.object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }

 private:
  void addRef() { ++*count_; }
  // Forgets the object before deleting it, so that nothing reached from its
  // destructor sees this handle still holding it.
  void release() {
    T* object = object_;
    uint32_t* count = count_;
    object_ = nullptr;
    count_ = nullptr;
    if (--*count == 0) {
      delete object;
      delete count;
    }
  }

  T* object_;
  uint32_t* count_;  // shared by every handle of object_
};

extern template class SPROCADE_API RefCounted<BoundSlot>;

// Subscriptions alive in the process (connected or not, until their last
// handle and share go): a diagnostic for leaks.
SPROCADE_API size_t LiveSubscriptionCount();

class SPROCADE_API Event {
 public:
  typedef RefCounted<BoundSlot> Connection;
  // Ungrouped subscribers run after every grouped one.
  static constexpr BoundSlot::Group kUngrouped = 0xFFFFFFFFu;

  explicit Event(const std::string& name);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  // Disconnects every subscription.
  ~Event();

  const std::string& getName() const { return name_; }

  Connection subscribe(const SubscriberSlot& slot);
  // After every subscriber of the same group.
  Connection subscribe(BoundSlot::Group group, const SubscriberSlot& slot);

  // Calls every subscriber in group order (equal groups in order of
  // subscription); each that returns true adds 1 to args.handled. A consumed
  // event does not stop the walk.
  void operator()(EventArgs& args);

  size_t getSubscriberCount() const { return slots_.size(); }

 private:
  friend class BoundSlot;
  // Drops the first subscription that is a share of slot.
  void unsubscribe(const BoundSlot& slot);

  std::multimap<BoundSlot::Group, Connection> slots_;
  std::string name_;
};

}  // namespace KVSprocade

#pragma once
// EventSet: the named events of one object, which every event-firing class
// of the toolkit derives from; and GlobalEventSet, the process-wide set that
// sees every fired event under the key namespace + "/" + name before the
// firing object's own subscribers do.
//
// An EventSet owns its events; adding a subscription to an absent name adds
// the event. Copies of an event set start without events.
//
// User-interface thread only; nothing is locked.

#include <map>
#include <memory>
#include <string>

#include "sprocade/const_base_iterator.h"
#include "sprocade/event.h"
#include "sprocade/export.h"
#include "sprocade/singleton.h"

namespace KVSprocade {

class SPROCADE_API EventSet {
 public:
  typedef std::map<std::string, std::unique_ptr<Event>> EventMap;
  typedef ConstBaseIterator<EventMap> EventIterator;

  EventSet();
  virtual ~EventSet();

  // Subscribers of a name already present stay; nothing changes then.
  void addEvent(const std::string& name);
  void removeEvent(const std::string& name);
  void removeAllEvents();
  bool isEventPresent(const std::string& name) const;

  // Adds the event when absent, then subscribes (without a group: after
  // every grouped subscriber).
  virtual Event::Connection subscribeEvent(const std::string& name, unsigned group, SubscriberSlot subscriber);
  virtual Event::Connection subscribeEvent(const std::string& name, SubscriberSlot subscriber);
  // Hands the event to the GlobalEventSet first (also while this set is
  // muted), then fires this set's own event of that name unless muted. The
  // outcome travels in args.handled.
  virtual void fireEvent(const std::string& name, EventArgs& args, const std::string& eventNamespace = "");

  bool isMuted() const { return muted_; }
  void setMutedState(bool muted) { muted_ = muted; }

  // Over the events in byte-wise name order.
  EventIterator getIterator() const;

 protected:
  EventSet(const EventSet& other);
  EventSet& operator=(const EventSet& other);

  // The event of that name; when absent, added when autoAdd, else null.
  Event* getEventObject(const std::string& name, bool autoAdd = false);
  // Fires only this set's own event, when present and not muted.
  void fireEvent_impl(const std::string& name, EventArgs& args);

 private:
  EventMap events_;
  bool muted_;
};

class SPROCADE_API GlobalEventSet : public Singleton<GlobalEventSet>, public EventSet {
 public:
  // Registers itself as the process-wide instance.
  GlobalEventSet();
  ~GlobalEventSet() override;

  // Fires its own event keyed eventNamespace + "/" + name.
  void fireEvent(const std::string& name, EventArgs& args, const std::string& eventNamespace = "") override;

  static GlobalEventSet& getSingleton();
  static GlobalEventSet* getSingletonPtr();
};

}  // namespace KVSprocade

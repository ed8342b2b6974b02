// Event sets and the process-wide global event set.

#include "sprocade/event_set.h"

namespace KVSprocade {

EventSet::EventSet() : muted_(false) {}

// The copy starts with no events and unmuted; nothing of the source is taken.
EventSet::EventSet(const EventSet&) : muted_(false) {}

// Assignment keeps this set's own events and mute state and takes nothing from the source.
EventSet& EventSet::operator=(const EventSet&) { return *this; }

EventSet::~EventSet() { removeAllEvents(); }

void EventSet::addEvent(const std::string& name) {
  // A name that is already present keeps its Event and that Event's subscriptions, so adding it
  // again does nothing.
  if (!isEventPresent(name)) events_.emplace(name, std::make_unique<Event>(name));
}

void EventSet::removeEvent(const std::string& name) {
  auto it = events_.find(name);
  if (it == events_.end()) return;
  // Out of the map before it goes: its subscriptions may be reached while
  // they are disconnected.
  std::unique_ptr<Event> event = std::move(it->second);
  events_.erase(it);
}

void EventSet::removeAllEvents() {
  // Swapping into a local empties events_ before any Event is destroyed, for the same reason as in
  // removeEvent; the Events go when the local leaves scope.
  EventMap events;
  events.swap(events_);
}

bool EventSet::isEventPresent(const std::string& name) const { return events_.count(name) != 0; }

Event::Connection EventSet::subscribeEvent(const std::string& name, unsigned group, SubscriberSlot subscriber) {
  // Subscribing to an unknown name creates the event (autoAdd is true), so a subscription may come
  // before addEvent.
  return getEventObject(name, true)->subscribe(group, subscriber);
}

Event::Connection EventSet::subscribeEvent(const std::string& name, SubscriberSlot subscriber) {
  return getEventObject(name, true)->subscribe(subscriber);
}

void EventSet::fireEvent(const std::string& name, EventArgs& args, const std::string& eventNamespace) {
  // The global set sees the event first, under its namespaced name, and then this set's own
  // subscribers do; with no global set only the local fire runs.
  if (GlobalEventSet* global = GlobalEventSet::getSingletonPtr()) global->fireEvent(name, args, eventNamespace);
  fireEvent_impl(name, args);
}

EventSet::EventIterator EventSet::getIterator() const { return EventIterator(events_.begin(), events_.end()); }

Event* EventSet::getEventObject(const std::string& name, bool autoAdd) {
  auto it = events_.find(name);
  if (it != events_.end()) return it->second.get();
  if (!autoAdd) return nullptr;
  // The name was just found absent, so emplace always inserts and .first is the new entry.
  return events_.emplace(name, std::make_unique<Event>(name)).first->second.get();
}

void EventSet::fireEvent_impl(const std::string& name, EventArgs& args) {
  // Muting only silences this set: the global forward in fireEvent has already happened by now.
  if (muted_) return;
  if (Event* event = getEventObject(name)) (*event)(args);
}

// ---- GlobalEventSet -----------------------------------------------------------------------

GlobalEventSet::GlobalEventSet() = default;

// Clears the singleton registration so the destroyed set is not handed out again.
GlobalEventSet::~GlobalEventSet() { ms_Singleton = nullptr; }

void GlobalEventSet::fireEvent(const std::string& name, EventArgs& args, const std::string& eventNamespace) {
  // For example, "Clicked" fired with namespace "PushButton" reaches global subscribers as
  // "PushButton/Clicked".
  fireEvent_impl(eventNamespace + "/" + name, args);
}

GlobalEventSet& GlobalEventSet::getSingleton() { return Singleton<GlobalEventSet>::getSingleton(); }
GlobalEventSet* GlobalEventSet::getSingletonPtr() { return Singleton<GlobalEventSet>::getSingletonPtr(); }

}  // namespace KVSprocade

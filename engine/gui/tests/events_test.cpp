// Events and subscriptions: group order, handled counts, the global event
// set, muting, connection handles, changes made while an event fires, and
// the Singleton template.

#include <memory>

#include "gui_fixture.h"

namespace {

using namespace guitest;

// ---- Order and counts -------------------------------------------------------------------------

TEST_F(EventTest, SubscribersRunByGroupThenInOrderOfSubscription) {
  // Subscribers in a lower group run first, and the ungrouped one runs after every grouped one.
  // Within a group they run in subscription order, which gives zero-a, zero-b, five, five-b, none.
  EventSet set;
  Watch(set, "E", "five", false, 5);
  Watch(set, "E", "zero-a", false, 0);
  Watch(set, "E", "none");
  Watch(set, "E", "zero-b", false, 0);
  Watch(set, "E", "five-b", false, 5);
  EventArgs args;
  set.fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "zero-a,zero-b,five,five-b,none");
}

TEST_F(EventTest, EverySubscriberIsCalledAndEachConsumerCountsOnce) {
  EventSet set;
  Watch(set, "E", "a", true);
  Watch(set, "E", "b", false);
  Watch(set, "E", "c", true);
  EventArgs args;
  // The count starts at 3 and each subscriber that returns true adds one, so "a" and "c" bring it
  // to 5. A consuming subscriber does not stop later ones from running, so "c" still runs after
  // "a".
  args.handled = 3;
  set.fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "a,b,c");
  EXPECT_EQ(args.handled, 5u);
}

TEST_F(EventTest, SubscribingToAnAbsentNameAddsTheEvent) {
  EventSet set;
  EXPECT_FALSE(set.isEventPresent("New"));
  Watch(set, "New", "n");
  EXPECT_TRUE(set.isEventPresent("New"));
  // Adding a name that is already present keeps the existing event, so "n" still fires.
  set.addEvent("New");  // present already: the subscriber stays
  EventArgs args;
  set.fireEvent("New", args);
  EXPECT_EQ(TakeLog(), "n");
}

TEST_F(EventTest, TheIteratorWalksEventsInByteOrder) {
  EventSet set;
  // Keys sort by byte value: 'B' (0x42), '_' (0x5F), 'a', 'b'. A "!" would mark an event whose own
  // name differs from its key, and none is expected.
  for (const char* name : {"b", "B", "a", "_"}) set.addEvent(name);
  std::string names;
  for (EventSet::EventIterator it = set.getIterator(); !it.isAtEnd(); ++it)
    names += it.getCurrentKey() + (it.getCurrentValue()->getName() == it.getCurrentKey() ? "" : "!");
  EXPECT_EQ(names, "B_ab");
}

// ---- The global event set and muting ---------------------------------------------------------------

TEST_F(EventTest, TheGlobalSetSeesEveryEventFirstUnderItsNamespacedKey) {
  // The global set is consulted under the key "namespace/name" that fireEvent builds, here
  // "Space/Ping". The global set runs before the firing set, and the keys "Ping" and "Other/Ping"
  // never match.
  struct Case {
    const char* name;
    bool own_event;     // the firing set has subscribers of its own
    bool muted;         // the firing set is muted
    bool global_muted;  // the global set is muted
    const char* log;
    uint32_t handled;
  };
  const Case cases[] = {
      {"both", true, false, false, "global,own", 2},
      {"no own event", false, false, false, "global", 1},
      {"set muted", true, true, false, "global", 1},
      {"global muted", true, false, true, "own", 1},
      {"both muted", true, true, true, "", 0},
  };
  for (const Case& c : cases) {
    // Each case builds its own global set, so no subscribers carry over from one case to the next.
    GlobalEventSet global;
    EventSet set;
    Watch(global, "Space/Ping", "global", true);
    Watch(global, "Ping", "bare key", true);
    Watch(global, "Other/Ping", "other namespace", true);
    if (c.own_event) Watch(set, "Ping", "own", true);
    set.setMutedState(c.muted);
    global.setMutedState(c.global_muted);
    EventArgs args;
    set.fireEvent("Ping", args, "Space");
    EXPECT_EQ(TakeLog(), c.log) << c.name;
    EXPECT_EQ(args.handled, c.handled) << c.name;
  }
}

TEST_F(EventTest, WithoutAGlobalSetOnlyTheOwnSubscribersRun) {
  // With no global set registered, the namespace argument has no effect and only the set's own
  // subscriber counts.
  ASSERT_EQ(GlobalEventSet::getSingletonPtr(), nullptr);
  EventSet set;
  Watch(set, "Ping", "own", true);
  EventArgs args;
  set.fireEvent("Ping", args, "Space");
  EXPECT_EQ(TakeLog(), "own");
  EXPECT_EQ(args.handled, 1u);
}

// ---- Handles and slots ----------------------------------------------------------------------------

TEST_F(EventTest, DroppingTheHandleKeepsTheSubscriberAndDisconnectStopsIt) {
  EventSet set;
  // The event holds the subscription, so it keeps firing even after its handle is dropped.
  Watch(set, "E", "kept");  // handle dropped at once
  Event::Connection c = Watch(set, "E", "dropped");
  EventArgs args;
  set.fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "kept,dropped");
  // After a disconnect the handle stays valid but reports the subscription as disconnected.
  c->disconnect();
  EXPECT_FALSE(c->connected());
  EXPECT_TRUE(c.isValid());
  c->disconnect();  // a second time: nothing
  set.fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "kept");
  // A disconnected subscription stays alive while a handle still refers to it.
  EXPECT_EQ(LiveSubscriptionCount(), 2u);  // "kept", and "dropped" held by c
}

TEST_F(EventTest, AHandleOutlivesItsEvent) {
  auto set = std::make_unique<EventSet>();
  Event::Connection removed = Watch(*set, "Removed", "r");
  Event::Connection destroyed = Watch(*set, "Destroyed", "d");
  // Removing an event disconnects its subscriptions, and so does destroying the whole set. Either
  // way the handles outlive the event.
  set->removeEvent("Removed");
  EXPECT_TRUE(removed.isValid());
  EXPECT_FALSE(removed->connected());
  set.reset();
  EXPECT_FALSE(destroyed->connected());
  destroyed->disconnect();  // the event is gone: nothing to tell
  // Each handle keeps its own subscription alive after the set is gone.
  EXPECT_EQ(LiveSubscriptionCount(), 2u);
}

TEST_F(EventTest, HandleCopiesAndAssignmentsCountOneSubscription) {
  EventSet set;
  Event::Connection a = Watch(set, "E", "x");
  Event::Connection b = a;
  Event::Connection other = Watch(set, "E", "y");
  // Assigning a handle that already refers to the same subscription leaves the reference count
  // unchanged.
  b = a;  // the same subscription: no count changes
  EXPECT_TRUE(b == a);
  EXPECT_TRUE(other != a);
  // Reassigning "other" drops only the handle's share of "y". The event still holds "y", so both
  // "x" and "y" fire below.
  other = a;  // lets go of "y", which its event still holds
  a = Event::Connection();
  b = Event::Connection();
  EXPECT_EQ(LiveSubscriptionCount(), 2u);
  EventArgs args;
  set.fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "x,y");
  other->disconnect();
  other = Event::Connection();
  // Once "y" is disconnected and its last handle is released, it is freed, and only "x", still
  // held by its event, remains.
  EXPECT_EQ(LiveSubscriptionCount(), 1u);
  // Removing every event releases the event's share of "x", so no subscriptions remain.
  set.removeAllEvents();
  EXPECT_EQ(LiveSubscriptionCount(), 0u);
}

TEST_F(EventTest, ABoundSlotCopySharesTheSubscription) {
  EventSet set;
  Event::Connection c = Watch(set, "E", "s");
  {
    // A copied slot compares equal to the original and refers to the same subscription.
    BoundSlot copy(*c);
    EXPECT_TRUE(copy == *c);
  }  // a copy going away leaves the subscription alone
  EventArgs args;
  set.fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "s");

  auto copy = std::make_unique<BoundSlot>(*c);
  // A disconnect made through any copy applies to the shared subscription.
  copy->disconnect();  // through the copy: for both
  EXPECT_FALSE(c->connected());
  set.fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "");
  set.removeAllEvents();
  c = Event::Connection();
  copy.reset();
  EXPECT_EQ(LiveSubscriptionCount(), 0u);
}

TEST_F(EventTest, SlotsShareTheirCallableAndCleanupDropsOneShare) {
  SubscriberSlot empty;
  // A default slot reports not connected, and calling it returns false.
  EXPECT_FALSE(empty.connected());
  EventArgs args;
  EXPECT_FALSE(empty(args));

  SubscriberSlot a = Slot([](const EventArgs&) { return true; });
  SubscriberSlot b = a;
  EXPECT_TRUE(b(args));
  // cleanup drops only this slot's share of the callable. The copy "b" stays connected and still
  // returns true.
  a.cleanup();
  EXPECT_FALSE(a.connected());
  EXPECT_FALSE(a(args));
  EXPECT_TRUE(b.connected());
  EXPECT_TRUE(b(args));

  // Unary + turns the captureless lambda into a plain function pointer, which converts to a slot
  // as well.
  SubscriberSlot function = +[](const EventArgs& e) { return e.handled == 7; };
  args.handled = 7;
  EXPECT_TRUE(function(args));
}

// ---- Changes while an event fires ------------------------------------------------------------------

TEST_F(EventTest, SubscribersMayChangeTheEventWhileItFires) {
  // "first" is in group 0 and "later" in group 1. A disconnected later subscriber is skipped
  // within the same firing, while one added during a firing runs only from the next firing on.
  struct Case {
    const char* name;
    std::function<void(EventSet&, Event::Connection&, Event::Connection&)> action;  // run by "first"
    const char* first_fire;
    const char* second_fire;
  };
  const Case cases[] = {
      {"disconnect itself", [](EventSet&, Event::Connection& self, Event::Connection&) { self->disconnect(); },
       "first,later", "later"},
      {"disconnect a later one",
       [](EventSet&, Event::Connection&, Event::Connection& later) { later->disconnect(); }, "first", "first"},
      {"subscribe another",
       [](EventSet& set, Event::Connection&, Event::Connection&) { Watch(set, "E", "added"); },
       "first,later", "first,later,added"},
      {"remove the event", [](EventSet& set, Event::Connection&, Event::Connection&) { set.removeEvent("E"); },
       "first", ""},
      {"remove every event", [](EventSet& set, Event::Connection&, Event::Connection&) { set.removeAllEvents(); },
       "first", ""},
  };
  for (const Case& c : cases) {
    EventSet set;
    Event::Connection self, later;
    const auto& action = c.action;
    // The lambda captures "self" by reference, so it sees the handle assigned here once the event
    // fires.
    self = set.subscribeEvent("E", 0, Slot([&](const EventArgs&) {
                                Log().push_back("first");
                                action(set, self, later);
                                return false;
                              }));
    later = Watch(set, "E", "later", false, 1);
    EventArgs args;
    set.fireEvent("E", args);
    EXPECT_EQ(TakeLog(), c.first_fire) << c.name;
    set.fireEvent("E", args);
    EXPECT_EQ(TakeLog(), c.second_fire) << c.name;
  }
}

// The first subscriber deletes the set in the middle of a firing. "after" is never called, and the
// count, which lives in args outside the set, ends at 1.
TEST_F(EventTest, ASubscriberMayDestroyTheSetThatFires) {
  auto* set = new EventSet;
  set->subscribeEvent("E", 0, Slot([set](const EventArgs&) {
                        delete set;
                        return true;
                      }));
  Watch(*set, "E", "after", true, 1);
  EventArgs args;
  set->fireEvent("E", args);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(args.handled, 1u);
}

// ---- Singleton -----------------------------------------------------------------------------------------

struct Registered : Singleton<Registered> {};

// The virtual destructor and the filler place the Singleton base of LaterBase at a nonzero offset,
// yet the registered pointer must still be the address of the whole object.
struct Base {
  virtual ~Base() = default;
  int filler[3] = {};
};
// Singleton as a later base: the registration is still the whole object.
struct LaterBase : Base, Singleton<LaterBase> {};

// The most recent construction is the one registered, and a copy construction registers nothing.
// Destroying "first" clears the pointer even though "second" is the current registration.
TEST(SingletonTest, RegistersTheLatestInstanceAndClearsOnDestruction) {
  EXPECT_EQ(Registered::getSingletonPtr(), nullptr);
  auto first = std::make_unique<Registered>();
  EXPECT_EQ(Registered::getSingletonPtr(), first.get());
  auto second = std::make_unique<Registered>();
  EXPECT_EQ(&Registered::getSingleton(), second.get());
  Registered copy(*first);  // a copy registers nothing
  EXPECT_EQ(Registered::getSingletonPtr(), second.get());
  first.reset();  // clears also a later registration
  EXPECT_EQ(Registered::getSingletonPtr(), nullptr);
}

TEST(SingletonTest, ALaterBaseRegistersTheWholeObject) {
  LaterBase object;
  EXPECT_EQ(LaterBase::getSingletonPtr(), &object);
}

}  // namespace

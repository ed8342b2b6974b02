#pragma once
// Test support of the GUI toolkit: recorders subscribed to events, a probe
// window that shows its protected parts and paints a colour, and a fixture
// that runs every test on a fresh engine core with a UI system and its root
// sheet, and fails the test when a window or a subscription is left over.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "sprocade/gui.h"

namespace guitest {

using namespace KVSprocade;

// The calls recorded since the test began, in order.
std::vector<std::string>& Log();
// The log joined with ",", then emptied.
std::string TakeLog();

// A subscriber that runs a function.
class Callback : public SubscriberCallable {
 public:
  explicit Callback(std::function<bool(const EventArgs&)> f) : f_(std::move(f)) {}
  bool invoke(const EventArgs& args) const override { return f_(args); }

 private:
  std::function<bool(const EventArgs&)> f_;
};

inline SubscriberSlot Slot(std::function<bool(const EventArgs&)> f) { return SubscriberSlot(new Callback(std::move(f))); }

// Subscribes a recorder that logs label (and "@handled" when show_handled)
// and returns consume.
Event::Connection Watch(EventSet& set, const std::string& event, const std::string& label, bool consume = false,
                        unsigned group = Event::kUngrouped);
// Watches events of a window, each logged as "<window name>.<event>".
void WatchWindow(Window& window, const std::vector<std::string>& events);

// A window of type "Probe": its protected parts in reach, its own handled
// counts recorded, and a solid colour painted over its rectangle when one is
// set.
class Probe : public Window {
 public:
  static const std::string WidgetTypeName;
  Probe(const std::string& type, const std::string& name) : Window(type, name) {}

  using Window::HitTest;
  using Window::IsHit;
  using Window::IsTopOfZOrder;
  using Window::MoveToFront_impl;

  void Render() override;

  uint32_t color = 0;  // ARGB; 0 paints nothing
  // The handled count each mouse handler ended with, "-" before any.
  std::vector<uint32_t> handled_after_press;

 protected:
  void OnMouseButtonDown(MouseEventArgs& e) override;
};

// The root sheet of the fixture: a GUISheet that also paints and records.
class ProbeSheet : public GUISheet {
 public:
  static const std::string WidgetTypeName;
  ProbeSheet(const std::string& type, const std::string& name) : GUISheet(type, name) {}
  void Render() override;
  uint32_t color = 0;
  std::vector<uint32_t> handled_after_press;

 protected:
  void OnMouseButtonDown(MouseEventArgs& e) override;
};

// Names of a window's children from back to front, joined with ",".
std::string DrawOrder(const Window& window);
// Names of the children in order of addition.
std::string ChildOrder(const Window& window);

// Paints a solid rectangle through the core's batch.
void Paint(const Rect& r, uint32_t color);

// The rectangle of the window in the root's coordinates.
Rect ScreenRect(const Window& window);

class GuiTest : public coretest::CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A probe window under parent (null: none) at the rectangle.
  Probe* MakeProbe(const std::string& name, Window* parent, const Rect& rect, uint32_t color = 0);
  WindowManager& Windows() { return WindowManager::getSingleton(); }

  UISystem* ui_ = nullptr;
  ProbeSheet* sheet_ = nullptr;

 private:
  TplWindowFactory<Probe> probe_factory_;
  TplWindowFactory<ProbeSheet> sheet_factory_;
};

// An event-only fixture: no core and no UI system; fails the test when a
// subscription is left over.
class EventTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace guitest

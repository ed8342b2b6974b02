/*
 * Implements the shared test helpers: a log that event recorders append labels to, readers of draw
 * order and child order, and probe windows that paint a solid colour and record the handled count
 * after each mouse press. GuiTest::SetUp brings up the core first. It then requires that no window
 * or subscription survived an earlier test, creates the UI system, registers both probe factories,
 * and installs an 800 x 600 ProbeSheet named root as the sheet. TearDown deletes the UI system
 * before it checks that nothing is left, and before it tears down the core.
 */
#include "gui_fixture.h"

#include "sprocade/engine_core.h"

namespace guitest {

const std::string Probe::WidgetTypeName = "Probe";
const std::string ProbeSheet::WidgetTypeName = "ProbeSheet";

std::vector<std::string>& Log() {
  // A function-local static, so it is built on first use and shared by every test in the process;
  // that is why both fixtures clear it in SetUp.
  static std::vector<std::string> log;
  return log;
}

std::string TakeLog() {
  std::string joined;
  // A comma goes before each label once the string is non-empty, so a, b, c joins to "a,b,c" and
  // an empty log gives an empty string.
  for (const std::string& s : Log()) joined += (joined.empty() ? "" : ",") + s;
  Log().clear();
  return joined;
}

Event::Connection Watch(EventSet& set, const std::string& event, const std::string& label, bool consume,
                        unsigned group) {
  // Label and consume are captured by value, so the recorder outlives the caller's arguments; the
  // slot's result is always consume.
  return set.subscribeEvent(event, group, Slot([label, consume](const EventArgs&) {
                              Log().push_back(label);
                              return consume;
                            }));
}

void WatchWindow(Window& window, const std::vector<std::string>& events) {
  for (const std::string& event : events) Watch(window, event, window.GetName() + "." + event);
}

std::string DrawOrder(const Window& window) {
  std::string names;
  // Counts up from 0 until the getter returns null; index 0 gets no comma in front.
  for (unsigned i = 0; Window* w = window.GetDrawnChildAtIdx(i); ++i) names += (i ? "," : "") + w->GetName();
  return names;
}

std::string ChildOrder(const Window& window) {
  std::string names;
  for (unsigned i = 0; Window* w = window.GetChildAtIdx(i); ++i) names += (i ? "," : "") + w->GetName();
  return names;
}

Rect ScreenRect(const Window& window) {
  Rect r;
  window.getWindowRect(r);
  float dx = 0, dy = 0;
  // Converting the client point (0, 0) gives the offset of the window's origin, which shifts the
  // whole rectangle.
  CoordConverter::ClientToScreen(&window, dx, dy);
  return r.Offset(dx, dy);
}

void Paint(const Rect& r, uint32_t color) {
  EngineCore* core = GetEngineCore();
  // Without a core, or with colour 0 (the probes' default), nothing is drawn.
  if (!core || !color) return;
  Quad q = coretest::MakeQuad(r.x1, r.y1, r.x2, r.y2, color);
  core->Gfx_DrawQuad(&q);
}

void Probe::Render() {
  if (!IsVisible()) return;
  // Painted before the base Render, so whatever the base draws lands over the colour.
  Paint(ScreenRect(*this), color);
  Window::Render();
}

void Probe::OnMouseButtonDown(MouseEventArgs& e) {
  // The base handler runs first, so the recorded value is e.handled as the base left it.
  Window::OnMouseButtonDown(e);
  handled_after_press.push_back(e.handled);
}

void ProbeSheet::Render() {
  if (!IsVisible()) return;
  Paint(ScreenRect(*this), color);
  GUISheet::Render();
}

void ProbeSheet::OnMouseButtonDown(MouseEventArgs& e) {
  GUISheet::OnMouseButtonDown(e);
  handled_after_press.push_back(e.handled);
}

// ---- Fixtures ---------------------------------------------------------------------------------

void GuiTest::SetUp() {
  CoreTest::SetUp();
  Log().clear();
  ASSERT_EQ(Window::GetLiveWindowCount(), 0u) << "windows left over from another test";
  ASSERT_EQ(LiveSubscriptionCount(), 0u) << "subscriptions left over from another test";
  ui_ = new UISystem;
  WindowFactoryManager::getSingleton().addFactory(&probe_factory_);
  WindowFactoryManager::getSingleton().addFactory(&sheet_factory_);
  // Works because the sheet factory was registered just above.
  sheet_ = static_cast<ProbeSheet*>(Windows().createWindow(ProbeSheet::WidgetTypeName, "root"));
  ASSERT_NE(sheet_, nullptr);
  sheet_->setWindowRect(0, 0, 800, 600);
  ui_->setGUISheet(sheet_);
}

void GuiTest::TearDown() {
  // Deleting the UI system must clear its singleton, which the next check verifies.
  delete ui_;
  ui_ = nullptr;
  EXPECT_EQ(UISystem::getSingletonPtr(), nullptr);
  EXPECT_EQ(Window::GetLiveWindowCount(), 0u) << "windows left over";
  EXPECT_EQ(LiveSubscriptionCount(), 0u) << "subscriptions left over";
  EXPECT_TRUE(WindowFactoryManager::OwnedFactories().empty()) << "factories left over";
  EXPECT_EQ(Window::GetCaptureWindow(), nullptr) << "the input capture is left set";
  CoreTest::TearDown();
}

Probe* GuiTest::MakeProbe(const std::string& name, Window* parent, const Rect& rect, uint32_t color) {
  auto* probe = static_cast<Probe*>(Windows().createWindow(Probe::WidgetTypeName, name));
  EXPECT_NE(probe, nullptr) << name;
  if (!probe) return nullptr;
  probe->setWindowRect(rect);
  probe->color = color;
  if (parent) parent->AddChildWindow(probe);
  return probe;
}

void EventTest::SetUp() {
  Log().clear();
  ASSERT_EQ(LiveSubscriptionCount(), 0u) << "subscriptions left over from another test";
}

void EventTest::TearDown() { EXPECT_EQ(LiveSubscriptionCount(), 0u) << "subscriptions left over"; }

}  // namespace guitest

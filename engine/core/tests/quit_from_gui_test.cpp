// A game that ends the engine from inside the GUI: DestroySprocade called
// by a "Clicked" subscriber of a push button, by a "KeyDown" subscriber whose
// key bubbles on, by a "WindowUpdate" subscriber, and by a game window's own
// drawing, each reached through real window messages and timers. The UI
// system, its windows and the engine window are on the call stack then: the
// game's pointer is nulled at once, nothing calls back into the game after
// it, the frame it quit in is neither finished nor presented, everything goes once the message returns (AddressSanitizer watches
// for a use after free), and the engine window's end still posts the quit
// message with code 0.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sprocade/gui.h"
#include "standin/d3d8.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "wrapper_fixture.h"

namespace {

using namespace KVSprocade;
using coretest::CountingListener;
using coretest::WrapperTest;
namespace win32 = standin::win32;
namespace d3d8 = standin::d3d8;

std::vector<std::string> g_calls;

class Callback : public SubscriberCallable {
 public:
  explicit Callback(std::function<bool()> f) : f_(std::move(f)) {}
  bool invoke(const EventArgs&) const override { return f_(); }

 private:
  std::function<bool()> f_;
};

// A subscriber that notes its label and leaves the event unhandled.
SubscriberSlot Noting(const std::string& label) {
  return SubscriberSlot(new Callback([label] {
    g_calls.push_back(label);
    return false;
  }));
}

EngineWrapper** g_game_wrapper = nullptr;

// What the game does to quit: destroy its engine and check that its pointer
// is null at once.
void Quit() {
  g_calls.push_back("quit");
  DestroySprocade(g_game_wrapper);
  if (*g_game_wrapper == nullptr) g_calls.push_back("nulled");
}

// A game's own window that quits from its drawing.
class QuittingWindow : public Window {
 public:
  static const std::string WidgetTypeName;
  QuittingWindow(const std::string& type, const std::string& name) : Window(type, name) {}
  void Render() override {
    Window::Render();
    Quit();
  }
};
const std::string QuittingWindow::WidgetTypeName = "QuittingWindow";

class QuitFromGuiTest : public WrapperTest {
 protected:
  void SetUp() override {
    WrapperTest::SetUp();
    g_game_wrapper = &wrapper_;
    win32::SetClockMode(win32::ClockMode::Manual);
    Start();
  }
  // A started game: the engine in the host window, its GUI sheet at the
  // engine window's corner, the listener set.
  void Start() {
    g_calls.clear();
    if (!wrapper_) wrapper_ = CreateSprocade();
    ASSERT_NE(wrapper_, nullptr);
    ASSERT_TRUE(Init());
    window_ = wrapper_->getWindowHandle();
    wrapper_->setGuiPosition(0, 0);
    wrapper_->setListener(&listener_);
    sheet_ = UISystem::getSingleton().getGUISheet();
    // A game that watches windows go hears nothing once it has quit.
    GlobalEventSet::getSingleton().subscribeEvent(
        WindowManager::EventNamespace + "/" + WindowManager::EventWindowDestroyed, Noting("window destroyed"));
  }
  void TearDown() override {
    g_game_wrapper = nullptr;
    WrapperTest::TearDown();
  }

  Window* Make(const std::string& type, const std::string& name, Window* parent, float x, float y) {
    Window* w = WindowManager::getSingleton().createWindow(type, name);
    EXPECT_NE(w, nullptr) << type;
    w->setWindowRect(x, y, 100, 40);
    parent->AddChildWindow(w);
    return w;
  }
  // Subscribes the game's quit to the event, and after it one more
  // subscriber that must not be called.
  static void QuitOn(EventSet& set, const std::string& event) {
    set.subscribeEvent(event, SubscriberSlot(new Callback([] {
                         Quit();
                         return false;
                       })));
    set.subscribeEvent(event, Noting("after quit"));
  }
  void Click(int x, int y) {
    POINT p{x, y};
    ClientToScreen(window_, &p);
    win32::ClickMouse(p.x, p.y);
    win32::PumpUntilIdle();
  }

  HWND window_ = nullptr;
  Window* sheet_ = nullptr;
  CountingListener listener_;
};

TEST_F(QuitFromGuiTest, TheEngineEndsOnceTheGuiCallThatDestroyedItReturns) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a push button's Clicked",
       [this] {
         Window* button = Make("PushButton", "quit", sheet_, 40, 40);
         QuitOn(*button, PushButton::EventClicked);
         Click(60, 50);
       }},
      {"a KeyDown that bubbles on",
       [this] {
         Window* panel = Make("DefaultWindow", "panel", sheet_, 40, 40);
         Window* field = Make("DefaultWindow", "field", panel, 10, 10);
         panel->subscribeEvent(Window::EventKeyDown, Noting("panel key down"));
         QuitOn(*field, Window::EventKeyDown);
         field->Activate();
         ASSERT_EQ(sheet_->GetActiveChild(), field);
         SetFocus(window_);
         win32::TapKey(VK_ESCAPE);
         win32::PumpUntilIdle();
       }},
      {"a WindowUpdate",
       [this] {
         Window* panel = Make("DefaultWindow", "panel", sheet_, 40, 40);
         Window* next = Make("DefaultWindow", "next", sheet_, 40, 100);
         QuitOn(*panel, Window::EventWindowUpdated);
         next->subscribeEvent(Window::EventWindowUpdated, Noting("next window updated"));
         wrapper_->start(60);
         Advance(10);
       }},
      {"a game window's drawing",
       [this] {
         static TplWindowFactory<QuittingWindow> factory;
         WindowFactoryManager::getSingleton().addFactory(&factory);
         Make("QuittingWindow", "game", sheet_, 40, 40);
         wrapper_->start(60);
         Advance(16);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!wrapper_) Start();
    if (HasFatalFailure()) return;
    const int renders = listener_.renders;
    const int presents = d3d8::PresentCount();
    c.run();
    if (HasFatalFailure()) return;
    EXPECT_EQ(g_calls, (std::vector<std::string>{"quit", "nulled"}));
    EXPECT_EQ(wrapper_, nullptr);
    EXPECT_EQ(GetEngineCore(), nullptr);
    EXPECT_EQ(UISystem::getSingletonPtr(), nullptr);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(win32::LiveTimerCount(), 0u);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    // The game's listener hears nothing after the quit: not the rest of
    // the frame it quit in, nor any frame later.
    EXPECT_EQ(listener_.renders, renders);
    EXPECT_EQ(d3d8::PresentCount(), presents) << "a frame the game quit in is neither finished nor presented";
    const int updates = listener_.updates;
    Advance(100);
    EXPECT_EQ(listener_.renders, renders);
    EXPECT_EQ(listener_.updates, updates);
  }
}

// A new engine can be made once the old one has gone, though not from the
// subscriber that destroyed it: its GUI is still on the call stack.
TEST_F(QuitFromGuiTest, NoNewEngineWhileTheDestroyedOneWaits) {
  Window* button = Make("PushButton", "quit", sheet_, 40, 40);
  EngineWrapper* made_inside = wrapper_;
  button->subscribeEvent(PushButton::EventClicked, SubscriberSlot(new Callback([&made_inside] {
                           DestroySprocade(g_game_wrapper);
                           made_inside = CreateSprocade();
                           return true;
                         })));
  Click(60, 50);
  EXPECT_EQ(made_inside, nullptr);
  EXPECT_EQ(GetEngineCore(), nullptr);
  wrapper_ = CreateSprocade();
  ASSERT_NE(wrapper_, nullptr);
  ASSERT_TRUE(Init());
  EXPECT_NE(UISystem::getSingletonPtr(), nullptr);
}

}  // namespace

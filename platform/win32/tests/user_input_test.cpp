// Input: injected mouse and keyboard routed to windows, capture, mouse
// tracking, focus and activation, key state and character translation.

#include <thread>

#include "user_test_support.h"

namespace {

using standin::win32::Mouse;
using usertest::MakeWindow;
using usertest::Recorder;
using usertest::UserTest;

constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE;

// Drains this thread's queue and returns the codes of the messages taken, in order. WM_PAINT and
// WM_TIMER are dispatched but left out of the result so that expectations hold no matter when
// painting or timers happen. When `all` is given, it receives the full MSG records in the same
// order, so its indices match the returned codes. TranslateMessage runs before each dispatch, so a
// key-down can post a WM_CHAR that this same loop then takes and dispatches.
std::vector<UINT> Retrieved(std::vector<MSG>* all = nullptr) {
  std::vector<UINT> out;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT || m.message == WM_TIMER) {
      DispatchMessageA(&m);
      continue;
    }
    out.push_back(m.message);
    if (all) all->push_back(m);
    // Must come before dispatch so that character messages exist for the focus window to receive.
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return out;
}

// Fixture: top_ is a frameless popup at screen (100,100), 300 by 200. child_ sits at (10,10) in
// its client area, 100 by 50, so child_ covers screen x 110 to 210 and y 110 to 160.
class InputTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    top_ = MakeWindow(kPopup, 100, 100, 300, 200);
    child_ = MakeWindow(WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, top_, 1);
    // Setup messages are pumped and then cleared, so each test records only what it causes itself.
    standin::win32::PumpUntilIdle();
    Recorder::Get().Clear();
  }
  HWND top_ = nullptr;
  HWND child_ = nullptr;
};

TEST_F(InputTest, AMouseMoveIsHitTestedThenSetsTheCursorThenArrivesInClientCoordinates) {
  // (120,130) lies inside child_. Relative to its client origin at screen (110,110), that is
  // (10,20).
  standin::win32::MoveMouse(120, 130);
  // Hit test and cursor come at once; the move itself waits in the queue.
  EXPECT_EQ(Recorder::Get().Messages({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}, child_),
            (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR}));
  // WM_SETCURSOR carries the window under the cursor in wparam. Its lparam holds the hit-test code
  // in the low word and the mouse message that caused it in the high word.
  auto setcursor = Recorder::Get().Of(WM_SETCURSOR, child_);
  ASSERT_FALSE(setcursor.empty());
  EXPECT_EQ(setcursor[0].wparam, reinterpret_cast<WPARAM>(child_));
  EXPECT_EQ(setcursor[0].lparam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  std::vector<MSG> msgs;
  EXPECT_EQ(Retrieved(&msgs), (std::vector<UINT>{WM_MOUSEMOVE}));
  EXPECT_EQ(msgs[0].hwnd, child_);
  EXPECT_EQ(msgs[0].lParam, MAKELPARAM(10, 20));
  EXPECT_EQ(msgs[0].wParam, 0u);
  // GetMessagePos reports the screen position of the last message retrieved, not client
  // coordinates.
  EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELONG(120, 130)));
  // Outside the child the parent gets it.
  standin::win32::MoveMouse(350, 250);
  msgs.clear();
  Retrieved(&msgs);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].hwnd, top_);
  EXPECT_EQ(msgs[0].lParam, MAKELPARAM(250, 150));
}

// The new window sits at (150,100) in top_'s client area, so it covers screen x 250 to 300 and y
// 200 to 250. The point (260,210) is therefore over it. The point (120,130) is over child_, whose
// class cursor gives a different name.
TEST_F(InputTest, TheClassCursorIsSetOverTheClientArea) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = usertest::RecordingProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_HAND);
  wc.lpszClassName = "HandWindow";
  ASSERT_NE(RegisterClassA(&wc), 0);
  CreateWindowExA(0, "HandWindow", "", WS_CHILD | WS_VISIBLE, 150, 100, 50, 50, top_, nullptr, nullptr, nullptr);
  standin::win32::MoveMouse(260, 210);
  EXPECT_EQ(standin::win32::CursorName(GetCursor()), "#32649");
  standin::win32::MoveMouse(120, 130);
  EXPECT_EQ(standin::win32::CursorName(GetCursor()), "#32512");
}

TEST_F(InputTest, AClickActivatesTheWindowAndCarriesTheButtonState) {
  // A popup made later takes activation from top_, so the click below has something to change.
  HWND other = MakeWindow(kPopup, 500, 100, 100, 100);
  ASSERT_EQ(GetActiveWindow(), other);
  Recorder::Get().Clear();
  standin::win32::ClickMouse(120, 130);
  EXPECT_EQ(GetActiveWindow(), top_);
  // WM_MOUSEACTIVATE goes to the window clicked, but its wparam names the top-level window that
  // would be activated.
  auto activates = Recorder::Get().Of(WM_MOUSEACTIVATE, child_);
  ASSERT_EQ(activates.size(), 1u);
  EXPECT_EQ(activates[0].wparam, reinterpret_cast<WPARAM>(top_));
  EXPECT_EQ(activates[0].lparam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  auto activate = Recorder::Get().Of(WM_ACTIVATE, top_);
  ASSERT_EQ(activate.size(), 1u);
  EXPECT_EQ(LOWORD(activate[0].wparam), WA_CLICKACTIVE);
  std::vector<MSG> msgs;
  // The injected click posts a move to the click point, then down, then up. The down carries
  // MK_LBUTTON. The up carries 0 because the button is no longer held when it is posted.
  EXPECT_EQ(Retrieved(&msgs), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(msgs[1].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(msgs[2].wParam, 0u);
  EXPECT_EQ(msgs[1].lParam, MAKELPARAM(10, 20));
}

TEST_F(InputTest, AWindowCanRefuseActivationAndEatTheClick) {
  HWND other = MakeWindow(kPopup, 500, 100, 100, 100);
  // MA_NOACTIVATEANDEAT leaves `other` active and discards the button-down. The move and the
  // button-up are still delivered.
  Recorder::Get().SetHandler([&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_MOUSEACTIVATE && h == child_) return MA_NOACTIVATEANDEAT;
    return std::nullopt;
  });
  standin::win32::ClickMouse(120, 130);
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(Retrieved(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}));
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyleTheTimeAndThePlace) {
  ASSERT_NE(usertest::RegisterRecordingClass(0, "NoDoubleClicks"), 0);
  HWND plain = CreateWindowExA(0, "NoDoubleClicks", "", kPopup, 600, 100, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
  // A manual clock makes each gap exactly gap_ms, so the time test is decided by the case alone.
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  struct Case {
    int x, y;
    uint32_t gap_ms;
    int dx;
    UINT second;
  };
  // The first case repeats a quick click at one place over top_ and gets a double click. The
  // second waits 600 ms. The third shifts the second click 5 pixels right. The fourth clicks over
  // `plain`, which spans x 600 to 700 and whose class was registered with style 0. Each of the
  // last three yields a plain second button-down.
  const Case cases[] = {
      {120, 130, 100, 0, WM_LBUTTONDBLCLK}, {120, 130, 600, 0, WM_LBUTTONDOWN},
      {120, 130, 100, 5, WM_LBUTTONDOWN},   {620, 130, 100, 0, WM_LBUTTONDOWN},
  };
  for (const auto& c : cases) {
    // Two seconds before each pair keeps the previous case's last click from pairing with this
    // one.
    standin::win32::AdvanceClock(2000);
    standin::win32::ClickMouse(c.x, c.y);
    standin::win32::AdvanceClock(c.gap_ms);
    standin::win32::ClickMouse(c.x + c.dx, c.y);
    std::vector<UINT> got = Retrieved();
    // Moves are dropped because whether a second move appears depends on dx.
    got.erase(std::remove(got.begin(), got.end(), WM_MOUSEMOVE), got.end());
    EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.second, WM_LBUTTONUP}))
        << c.x << " gap " << c.gap_ms << " dx " << c.dx;
  }
  (void)plain;
}

TEST_F(InputTest, CaptureTakesAllMouseInputWithoutHitTests) {
  HWND other = MakeWindow(kPopup, 500, 100, 100, 100);
  SetCapture(child_);
  EXPECT_EQ(GetCapture(), child_);
  Recorder::Get().Clear();
  // (550,150) is over `other`, yet with capture the move goes to child_ without hit tests. Its
  // lparam is relative to child_'s origin (110,110), which gives (440,40), a point outside
  // child_'s client rectangle.
  standin::win32::MoveMouse(550, 150);
  EXPECT_EQ(Recorder::Get().Count(WM_NCHITTEST), 0u);
  EXPECT_EQ(Recorder::Get().Count(WM_SETCURSOR), 0u);
  std::vector<MSG> msgs;
  Retrieved(&msgs);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].hwnd, child_);
  EXPECT_EQ(msgs[0].lParam, MAKELPARAM(550 - 110, 150 - 110));
  // Moving capture sends WM_CAPTURECHANGED to the old holder, with the new holder in lparam.
  SetCapture(other);
  auto changed = Recorder::Get().Of(WM_CAPTURECHANGED, child_);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].lparam, reinterpret_cast<LPARAM>(other));
  ReleaseCapture();
  EXPECT_EQ(Recorder::Get().Count(WM_CAPTURECHANGED, other), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, TheFrameGetsNonClientMessagesInScreenCoordinates) {
  HWND framed = MakeWindow(kPopup | WS_CAPTION, 500, 100, 200, 100);
  Recorder::Get().Clear();
  // `framed` spans screen x 500 to 700. At y 110 the point falls in its caption, so the messages
  // are non-client ones. Each carries the hit-test code in wparam and screen coordinates in
  // lparam.
  standin::win32::ClickMouse(600, 110);
  std::vector<MSG> msgs;
  EXPECT_EQ(Retrieved(&msgs), (std::vector<UINT>{WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}));
  EXPECT_EQ(msgs[1].hwnd, framed);
  EXPECT_EQ(msgs[1].wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(msgs[1].lParam, MAKELPARAM(600, 110));
}

TEST_F(InputTest, TrackedWindowsHearOnceWhenTheMouseLeavesThem) {
  HWND other = MakeWindow(kPopup, 500, 100, 100, 100);
  HWND framed = MakeWindow(kPopup | WS_CAPTION, 700, 100, 200, 100);
  // The mouse is placed over child_ and the queue drained, so tracking begins with the mouse
  // already inside.
  standin::win32::MoveMouse(120, 130);
  Retrieved();
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, child_, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  standin::win32::MoveMouse(125, 130);
  EXPECT_EQ(Retrieved(), (std::vector<UINT>{WM_MOUSEMOVE}));
  // Out, back in, and out again yields a single leave. After a WM_MOUSELEAVE is reported, tracking
  // stops, and re-entering the window does not restart it.
  standin::win32::MoveMouse(550, 150);
  standin::win32::MoveMouse(120, 130);
  standin::win32::MoveMouse(550, 150);
  std::vector<MSG> msgs;
  Retrieved(&msgs);
  auto leaves = std::count_if(msgs.begin(), msgs.end(), [](const MSG& m) { return m.message == WM_MOUSELEAVE; });
  EXPECT_EQ(leaves, 1);
  // Tracking a window the mouse is not over reports the leave at once.
  tme.hwndTrack = child_;
  TrackMouseEvent(&tme);
  EXPECT_EQ(Retrieved(), (std::vector<UINT>{WM_MOUSELEAVE}));
  // Non-client tracking ends when the mouse goes into the client area.
  standin::win32::MoveMouse(800, 110);
  Retrieved();
  TRACKMOUSEEVENT nc{sizeof(nc), TME_LEAVE | TME_NONCLIENT, framed, HOVER_DEFAULT};
  TrackMouseEvent(&nc);
  standin::win32::MoveMouse(800, 150);
  msgs.clear();
  EXPECT_EQ(Retrieved(&msgs), (std::vector<UINT>{WM_NCMOUSELEAVE, WM_MOUSEMOVE}));
  EXPECT_EQ(msgs[0].hwnd, framed);
  // A cancelled tracking reports nothing.
  tme.hwndTrack = framed;
  TrackMouseEvent(&tme);
  tme.dwFlags = TME_LEAVE | TME_CANCEL;
  TrackMouseEvent(&tme);
  standin::win32::MoveMouse(550, 150);
  EXPECT_EQ(Retrieved(), (std::vector<UINT>{WM_MOUSEMOVE}));
  (void)other;
}

TEST_F(InputTest, SettingTheCursorPositionMovesTheMouse) {
  // Setting the position posts a move like real input does. (130,140) is over child_.
  ASSERT_TRUE(SetCursorPos(130, 140));
  POINT p;
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 130);
  EXPECT_EQ(p.y, 140);
  std::vector<MSG> msgs;
  EXPECT_EQ(Retrieved(&msgs), (std::vector<UINT>{WM_MOUSEMOVE}));
  EXPECT_EQ(msgs[0].hwnd, child_);
  // The cursor stays on the screen.
  SetCursorPos(5000, -20);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, GetSystemMetrics(SM_CXSCREEN) - 1);
  EXPECT_EQ(p.y, 0);
}

TEST_F(InputTest, SetForegroundWindowActivatesTheTopLevelWindow) {
  HWND other = MakeWindow(kPopup, 500, 100, 100, 100);
  ASSERT_EQ(GetForegroundWindow(), other);
  // Given a child window, SetForegroundWindow activates its top-level window, top_.
  EXPECT_TRUE(SetForegroundWindow(child_));
  EXPECT_EQ(GetForegroundWindow(), top_);
  EXPECT_EQ(GetActiveWindow(), top_);
  // (550,150) is covered only by `other`, so raising top_ does not change which window is found
  // there.
  EXPECT_EQ(WindowFromPoint(POINT{550, 150}), other);
}

TEST_F(InputTest, ActivationOnAnotherThreadDoesNotWaitForThisOne) {
  ASSERT_EQ(GetActiveWindow(), top_);
  HWND theirs = nullptr;
  // This thread does not pump while the other one takes the activation.
  std::thread([&] { theirs = MakeWindow(kPopup, 500, 100, 100, 100); }).join();
  ASSERT_NE(theirs, nullptr);
  standin::win32::PumpUntilIdle();
  auto deactivate = Recorder::Get().Of(WM_ACTIVATE, top_);
  ASSERT_EQ(deactivate.size(), 1u);
  EXPECT_EQ(LOWORD(deactivate[0].wparam), WA_INACTIVE);
  // The deactivated window's lparam names the window that took activation, even though it belongs
  // to another thread.
  EXPECT_EQ(deactivate[0].lparam, reinterpret_cast<LPARAM>(theirs));
}

TEST_F(InputTest, KeysGoToTheFocusAndTranslateIntoCharacters) {
  SetFocus(child_);
  Recorder::Get().Clear();
  standin::win32::TapKey('A');
  standin::win32::PressKey(VK_SHIFT);
  // GetAsyncKeyState reflects the injected state at once. GetKeyState only changes as this thread
  // retrieves the key messages.
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);  // not retrieved yet
  standin::win32::TapKey('A');
  standin::win32::TapKey('1');
  standin::win32::ReleaseKey(VK_SHIFT);
  standin::win32::TapKey(VK_RETURN);
  Retrieved();
  std::vector<WPARAM> chars;
  for (auto& r : Recorder::Get().Of(WM_CHAR, child_)) chars.push_back(r.wparam);
  // An unshifted 'A' key gives 'a'. With Shift held, the same key gives 'A' and '1' gives '!', and
  // Return gives '\r'.
  EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'A', '!', '\r'}));
  // Five key-downs: A, Shift, A, 1 and Return.
  EXPECT_EQ(Recorder::Get().Count(WM_KEYDOWN, child_), 5u);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);

  // With Alt the keys are system keys; without a focus they go to the
  // active window as system keys too.
  Recorder::Get().Clear();
  standin::win32::PressKey(VK_MENU);
  standin::win32::TapKey('S');
  standin::win32::ReleaseKey(VK_MENU);
  Retrieved();
  // Both the Alt press and the S press come as WM_SYSKEYDOWN. The second one's lparam has bit 29
  // set because Alt is down.
  auto sys = Recorder::Get().Of(WM_SYSKEYDOWN, child_);
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_EQ(sys[1].wparam, static_cast<WPARAM>('S'));
  EXPECT_TRUE(sys[1].lparam & (1 << 29));
  // With no focus window, keys go to the active window, top_, as system keys even without Alt.
  SetFocus(nullptr);
  Recorder::Get().Clear();
  standin::win32::TapKey('B');
  Retrieved();
  EXPECT_EQ(Recorder::Get().Count(WM_SYSKEYDOWN, top_), 1u);
}

// A key's toggle bit changes with each new press, not with the repeats
// that come while it is held, nor with its release.
TEST_F(InputTest, AKeysToggleChangesOnPressesNotOnRepeats) {
  SetFocus(child_);
  auto toggled = [] { return (GetKeyState(VK_CAPITAL) & 1) != 0; };
  const bool at_first = toggled();
  struct Step {
    bool down;
    bool toggled;  // changed from the start
  } steps[] = {{true, true}, {true, true}, {true, true}, {false, true}, {true, false}, {true, false}, {false, false}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].down) {
      standin::win32::PressKey(VK_CAPITAL);
    } else {
      standin::win32::ReleaseKey(VK_CAPITAL);
    }
    // Messages must be retrieved before GetKeyState reflects each step.
    Retrieved();
    EXPECT_EQ(toggled() != at_first, steps[i].toggled) << "step " << i;
  }
}

TEST_F(InputTest, TypedTextArrivesByteByByte) {
  SetFocus(child_);
  // The second character is two bytes in this source's narrow encoding, as asserted below. It
  // arrives as two WM_CHAR messages, one per byte.
  standin::win32::TypeText("a中");
  Retrieved();
  std::vector<WPARAM> chars;
  for (auto& r : Recorder::Get().Of(WM_CHAR, child_)) chars.push_back(r.wparam);
  const std::string zhong = "中";
  ASSERT_EQ(zhong.size(), 2u);
  EXPECT_EQ(chars, (std::vector<WPARAM>{'a', static_cast<unsigned char>(zhong[0]),
                                        static_cast<unsigned char>(zhong[1])}));
}

TEST_F(InputTest, KeyScanCodesFollowTheUsLayout) {
  struct Case {
    char ch;
    SHORT code;
  };
  // VkKeyScanA returns the virtual key in the low byte and the shift state in the high byte, where
  // 0x100 means Shift. So 'A', '!' and '?' share keys with 'a', '1' and '/'.
  const Case cases[] = {{'a', 'A'},      {'A', 0x100 | 'A'}, {'c', 'C'},          {'1', '1'},
                        {'!', 0x100 | '1'}, {' ', VK_SPACE},  {'\r', VK_RETURN},    {'/', VK_OEM_2},
                        {'?', 0x100 | VK_OEM_2}};
  for (const auto& c : cases) EXPECT_EQ(VkKeyScanA(c.ch), c.code) << c.ch;
}

TEST_F(InputTest, FocusAndActivationMessagesNameTheOtherWindow) {
  HWND second = MakeWindow(WS_CHILD | WS_VISIBLE, 150, 10, 50, 50, top_, 2);
  SetFocus(child_);
  Recorder::Get().Clear();
  // SetFocus returns the previous focus. The WM_KILLFOCUS and WM_SETFOCUS messages each name the
  // other window in wparam.
  EXPECT_EQ(SetFocus(second), child_);
  auto kill = Recorder::Get().Of(WM_KILLFOCUS, child_);
  auto set = Recorder::Get().Of(WM_SETFOCUS, second);
  ASSERT_EQ(kill.size(), 1u);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(kill[0].wparam, reinterpret_cast<WPARAM>(second));
  EXPECT_EQ(set[0].wparam, reinterpret_cast<WPARAM>(child_));
  EXPECT_EQ(GetFocus(), second);

  // Created hidden and shown with SW_SHOWNA, so `other` is visible but not yet active.
  HWND other = MakeWindow(WS_POPUP, 500, 100, 100, 100);
  ShowWindow(other, SW_SHOWNA);
  Recorder::Get().Clear();
  // SetActiveWindow returns the window it deactivated. top_'s WM_ACTIVATE names `other` in lparam,
  // and `other` gets WM_NCACTIVATE before WM_ACTIVATE.
  EXPECT_EQ(SetActiveWindow(other), top_);
  auto deactivate = Recorder::Get().Of(WM_ACTIVATE, top_);
  ASSERT_EQ(deactivate.size(), 1u);
  EXPECT_EQ(LOWORD(deactivate[0].wparam), WA_INACTIVE);
  EXPECT_EQ(deactivate[0].lparam, reinterpret_cast<LPARAM>(other));
  EXPECT_EQ(Recorder::Get().Messages({WM_NCACTIVATE, WM_ACTIVATE}, other),
            (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE}));
  EXPECT_EQ(GetFocus(), other);  // the default answer to WM_ACTIVATE
  EXPECT_EQ(Recorder::Get().Count(WM_KILLFOCUS, second), 1u);

  // Disabling the focus window takes the focus away.
  Recorder::Get().Clear();
  // Disabling the focus window sends it WM_KILLFOCUS before WM_ENABLE and leaves no focus.
  EnableWindow(other, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(Recorder::Get().Messages({WM_KILLFOCUS, WM_ENABLE}, other),
            (std::vector<UINT>{WM_KILLFOCUS, WM_ENABLE}));
  // A true return here means the window was disabled before the call.
  EXPECT_TRUE(EnableWindow(other, TRUE));
}

TEST_F(InputTest, TheWheelGoesToTheFocusWindow) {
  SetFocus(child_);
  // (500,500) lies outside top_, yet the wheel message still goes to the focus window.
  standin::win32::MoveMouse(500, 500);
  Retrieved();
  standin::win32::RollMouseWheel(-WHEEL_DELTA);
  std::vector<MSG> msgs;
  EXPECT_EQ(Retrieved(&msgs), (std::vector<UINT>{WM_MOUSEWHEEL}));
  EXPECT_EQ(msgs[0].hwnd, child_);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msgs[0].wParam), -WHEEL_DELTA);
}

TEST_F(InputTest, AnEngineWindowInsideItsHostGetsClicksAndDoubleClicks) {
  // A caption window made the child of its host, as the engine does.
  HWND engine = MakeWindow(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 106, 125, top_);
  SetParent(engine, top_);
  MoveWindow(engine, 150, 40, 106, 125, TRUE);
  Retrieved();
  POINT origin{0, 0};
  ClientToScreen(engine, &origin);
  // The added 3 and 22 are the offsets from the window's corner to its client area, as this
  // caption style lays them out.
  EXPECT_EQ(origin.x, 100 + 150 + 3);
  EXPECT_EQ(origin.y, 100 + 40 + 22);
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  // Two clicks at the same point with the manual clock left still fall within the double-click
  // time and place. So the second click comes as WM_LBUTTONDBLCLK.
  standin::win32::ClickMouse(origin.x + 5, origin.y + 6);
  standin::win32::ClickMouse(origin.x + 5, origin.y + 6);
  std::vector<MSG> msgs;
  Retrieved(&msgs);
  std::vector<UINT> buttons;
  for (auto& m : msgs) {
    if (m.hwnd == engine && m.message != WM_MOUSEMOVE) buttons.push_back(m.message);
  }
  EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  // The final button-up is in engine's client coordinates: (5,6) from its client origin.
  EXPECT_EQ(msgs.back().lParam, MAKELPARAM(5, 6));
}

}  // namespace

// Windows: classes, creation and destruction, state, positions, styles,
// subclassing, hit tests and scroll bars.

#include <atomic>
#include <thread>

#include "user_test_support.h"

namespace {

using usertest::MakeWindow;
using usertest::Recorder;
using usertest::UserTest;

// No frame, so window and client rectangles coincide: a kPopup window at (x, y) has its client
// origin at (x, y).
constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE;

// The handler copies lpCreateParams and lpszName while WM_CREATE is handled, because the Record
// only keeps the pointer to the CREATESTRUCTA.
TEST_F(UserTest, CreationSendsTheCreationMessagesInOrderWithTheCreateParameters) {
  int param = 0;
  void* seen_param = nullptr;
  std::string seen_text;
  Recorder::Get().SetHandler([&](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (msg == WM_CREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      seen_param = cs->lpCreateParams;
      seen_text = cs->lpszName;
    }
    return std::nullopt;
  });
  HWND h = CreateWindowExA(0, usertest::kClass, "标题", WS_POPUP, 10, 20, 200, 100, nullptr, nullptr, nullptr,
                           &param);
  ASSERT_NE(h, nullptr);
  // Messages keeps only these five on h, in order, so any other messages sent in between do not
  // affect the check.
  EXPECT_EQ(Recorder::Get().Messages({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}, h),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(seen_param, &param);
  EXPECT_EQ(seen_text, "标题");
  char buf[32];
  // The title is two double-byte characters, 4 bytes, and the A functions count bytes.
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof(buf)), 4);
  EXPECT_STREQ(buf, "标题");
  // Created without WS_VISIBLE: the window stays hidden and gets no WM_SHOWWINDOW.
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(Recorder::Get().Count(WM_SHOWWINDOW, h), 0u);
}

TEST_F(UserTest, CreationFailsWhenNcCreateOrCreateRefuses) {
  struct Case {
    UINT refused;
    LRESULT answer;
    std::vector<UINT> expected;
  };
  // A FALSE answer to WM_NCCREATE stops creation before WM_CREATE and only WM_NCDESTROY follows;
  // -1 from WM_CREATE gets WM_DESTROY then WM_NCDESTROY. Either way CreateWindowExA returns null
  // and no window is left alive.
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const auto& c : cases) {
    // Clearing per case also drops the previous case's handler before the new one is set, and lets
    // Messages see this case's sequence alone.
    Recorder::Get().Clear();
    Recorder::Get().SetHandler([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == c.refused) return c.answer;
      return std::nullopt;
    });
    HWND h = MakeWindow(kPopup, 0, 0, 50, 50);
    EXPECT_EQ(h, nullptr) << c.refused;
    EXPECT_EQ(Recorder::Get().Messages({WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}), c.expected)
        << c.refused;
    EXPECT_EQ(standin::win32::LiveWindowCount(), 0u);
  }
}

TEST_F(UserTest, ClassesAreRegisteredOnceAndKeptWhileTheyHaveWindows) {
  // The fixture registered the class already, so a second registration fails with
  // ERROR_CLASS_ALREADY_EXISTS.
  EXPECT_EQ(usertest::RegisterRecordingClass(), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  ASSERT_NE(h, nullptr);
  char name[64];
  EXPECT_EQ(GetClassNameA(h, name, sizeof(name)), static_cast<int>(strlen(usertest::kClass)));
  EXPECT_STREQ(name, usertest::kClass);
  // Names compare without case.
  WNDCLASSA info{};
  EXPECT_TRUE(GetClassInfoA(nullptr, "recordingwindow", &info));
  EXPECT_EQ(info.lpfnWndProc, usertest::RecordingProc);
  // Unregistering is refused while a window of the class exists; once h is destroyed it succeeds,
  // creation with that class then fails, and a second unregister reports that the class does not
  // exist.
  EXPECT_FALSE(UnregisterClassA(usertest::kClass, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassA(usertest::kClass, nullptr));
  EXPECT_EQ(MakeWindow(WS_POPUP, 0, 0, 10, 10), nullptr);
  EXPECT_FALSE(UnregisterClassA(usertest::kClass, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(UserTest, ClassAndWindowLongsReadBackWhatWasSet) {
  // Sixteen extra window bytes: offsets 0 to 15 are valid.
  ASSERT_NE(usertest::RegisterRecordingClass(0, "WithExtra", 16), 0);
  HWND h = CreateWindowExA(0, "WithExtra", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
  // Set calls return the previous value, 0 for a field never set.
  EXPECT_EQ(SetClassLongPtrA(h, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon)), 0u);
  EXPECT_EQ(GetClassLongPtrA(h, GCLP_HICON), reinterpret_cast<ULONG_PTR>(icon));
  // The value needs more than 32 bits, so this expects an 8-byte LONG_PTR: offset 8 uses bytes 8
  // to 15, the last the class allows, while offset 12 would need 12 to 19.
  EXPECT_EQ(SetWindowLongPtrA(h, 8, 0x1234567890LL), 0);
  EXPECT_EQ(GetWindowLongPtrA(h, 8), 0x1234567890LL);
  EXPECT_EQ(SetWindowLongA(h, 0, 42), 0);
  EXPECT_EQ(GetWindowLongA(h, 0), 42);
  EXPECT_EQ(GetWindowLongPtrA(h, 12), 0);  // would read past the 16 bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // GWLP_USERDATA is a field of its own, separate from the 16 extra bytes.
  EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 99), 0);
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 99);
}

TEST_F(UserTest, RegisteredMessagesGiveTheSameIdForTheSameName) {
  // Registered ids fall in 0xC000 to 0xFFFF, one per name whatever its case; the empty name gets
  // 0.
  UINT a = RegisterWindowMessageA("WMU_DLF_START");
  UINT b = RegisterWindowMessageA("WMU_DLF_PROGRESS");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessageA("wmu_dlf_start"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

// Expected order: the owned pop-up is destroyed completely before its owner; then WM_DESTROY goes
// down the tree (parent, child1, grandchild, child2) and WM_NCDESTROY comes back up (grandchild,
// child1, child2, parent).
TEST_F(UserTest, DestroyingAWindowDestroysOwnedWindowsFirstThenTheTree) {
  HWND parent = MakeWindow(kPopup, 0, 0, 300, 300);
  HWND child1 = MakeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent, 1);
  HWND grandchild = MakeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, child1, 2);
  HWND child2 = MakeWindow(WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, parent, 3);
  HWND owned = MakeWindow(kPopup, 50, 50, 80, 80, parent);
  ASSERT_TRUE(parent && child1 && grandchild && child2 && owned);
  ASSERT_EQ(GetWindow(owned, GW_OWNER), parent);
  // The timer on child1 checks that timers die with their window: LiveTimerCount is 0 at the end.
  SetTimer(child1, 7, 100, nullptr);
  std::vector<std::pair<HWND, UINT>> order;
  bool parent_alive_in_child_destroy = false;
  Recorder::Get().SetHandler([&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) order.emplace_back(h, msg);
    // While a child handles WM_DESTROY its parent must still be a valid window.
    if (msg == WM_DESTROY && h == child1) parent_alive_in_child_destroy = IsWindow(parent);
    return std::nullopt;
  });
  ASSERT_TRUE(DestroyWindow(parent));
  const std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},  {parent, WM_DESTROY},     {child1, WM_DESTROY},
      {grandchild, WM_DESTROY}, {child2, WM_DESTROY},   {grandchild, WM_NCDESTROY}, {child1, WM_NCDESTROY},
      {child2, WM_NCDESTROY},   {parent, WM_NCDESTROY},
  };
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(parent_alive_in_child_destroy);
  for (HWND h : {parent, child1, grandchild, child2, owned}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(standin::win32::LiveWindowCount(), 0u);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
}

TEST_F(UserTest, DestroyingAChildTellsItsParent) {
  HWND parent = MakeWindow(kPopup, 0, 0, 100, 100);
  HWND child = MakeWindow(WS_CHILD, 0, 0, 10, 10, parent, 5);
  // WS_EX_NOPARENTNOTIFY: this child sends no WM_PARENTNOTIFY on creation or destruction, so the
  // parent holds one note after creation and two after both are destroyed.
  HWND quiet = MakeWindow(WS_CHILD, 0, 0, 10, 10, parent, 6, WS_EX_NOPARENTNOTIFY);
  auto notes = Recorder::Get().Of(WM_PARENTNOTIFY, parent);
  ASSERT_EQ(notes.size(), 1u);
  // Low word is the event, high word the child's id (5); for destruction lparam carries the
  // child's handle.
  EXPECT_EQ(notes[0].wparam, MAKEWPARAM(WM_CREATE, 5));
  DestroyWindow(child);
  DestroyWindow(quiet);
  notes = Recorder::Get().Of(WM_PARENTNOTIFY, parent);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].wparam, MAKEWPARAM(WM_DESTROY, 5));
  EXPECT_EQ(notes[1].lparam, reinterpret_cast<LPARAM>(child));
}

TEST_F(UserTest, StyleChangesSendChangingThenChangedAndHonourTheChangingAnswer) {
  // Starting with WS_EX_TOOLWINDOW gives the extended-style change below a bit to clear.
  HWND h = MakeWindow(WS_POPUP, 0, 0, 100, 100, nullptr, 0, WS_EX_TOOLWINDOW);
  struct Seen {
    UINT msg;
    WPARAM which;
    DWORD old_style, new_style;
  };
  std::vector<Seen> seen;
  Recorder::Get().SetHandler([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (msg == WM_STYLECHANGING || msg == WM_STYLECHANGED) {
      auto* ss = reinterpret_cast<STYLESTRUCT*>(lp);
      seen.push_back({msg, wp, ss->styleOld, ss->styleNew});
      // Adding WS_TABSTOP during WM_STYLECHANGING for GWL_STYLE only; the stored style and
      // WM_STYLECHANGED both show it, which proves the answer is applied, while the extended style
      // is set exactly as asked.
      if (msg == WM_STYLECHANGING && wp == static_cast<WPARAM>(GWL_STYLE)) ss->styleNew |= WS_TABSTOP;
    }
    return std::nullopt;
  });
  const DWORD before = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  // SetWindowLongA returns the style before the change.
  EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(before | WS_BORDER))), before);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), before | WS_BORDER | WS_TABSTOP);
  const DWORD ex = static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE));
  SetWindowLongA(h, GWL_EXSTYLE, static_cast<LONG>((ex & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW));
  // Four messages: changing and changed for GWL_STYLE, then the same pair for GWL_EXSTYLE.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_STYLECHANGING));
  EXPECT_EQ(seen[0].which, static_cast<WPARAM>(GWL_STYLE));
  EXPECT_EQ(seen[0].old_style, before);
  EXPECT_EQ(seen[1].msg, static_cast<UINT>(WM_STYLECHANGED));
  EXPECT_EQ(seen[1].new_style, before | WS_BORDER | WS_TABSTOP);
  EXPECT_EQ(seen[2].which, static_cast<WPARAM>(GWL_EXSTYLE));
  EXPECT_EQ(seen[3].new_style, (ex & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW);
}

// Globals because SubclassProc is a plain callback with no context to carry the previous procedure
// or the call count.
WNDPROC g_previous = nullptr;
int g_subclass_calls = 0;

LRESULT CALLBACK SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ++g_subclass_calls;
  // WM_APP is answered here and never reaches RecordingProc; everything else is chained to the
  // previous procedure.
  if (msg == WM_APP) return 77;
  return CallWindowProcA(g_previous, h, msg, wp, lp);
}

TEST_F(UserTest, SubclassingReplacesTheProcedureAndPassesTheRestOn) {
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  g_subclass_calls = 0;
  g_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_previous, usertest::RecordingProc);
  EXPECT_EQ(SendMessageA(h, WM_APP, 0, 0), 77);
  EXPECT_EQ(Recorder::Get().Count(WM_APP, h), 0u);
  SendMessageA(h, WM_APP + 1, 0, 0);
  EXPECT_EQ(Recorder::Get().Count(WM_APP + 1, h), 1u);
  // Two calls, for WM_APP and WM_APP + 1; after the old procedure is restored, WM_APP reaches
  // RecordingProc directly and the count stays at 2.
  EXPECT_EQ(g_subclass_calls, 2);
  SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  SendMessageA(h, WM_APP, 0, 0);
  EXPECT_EQ(Recorder::Get().Count(WM_APP, h), 1u);
  EXPECT_EQ(g_subclass_calls, 2);
}

TEST_F(UserTest, SetWindowPosSendsWmSizeSynchronouslyOnlyWhenTheClientSizeChanges) {
  struct Case {
    const char* name;
    DWORD add_style;
    int x, y, cx, cy;
    UINT flags;
    bool sized, moved;
    int width, height;
  };
  // Each window starts at (10, 10) sized 200 by 100, so "same size again" changes nothing. A
  // vertical scroll bar takes 16 pixels: client 184 by 100. A caption frame adds 3 pixels at each
  // side and 22 at the top: client 200 - 6 = 194 wide, 100 - 22 - 3 = 75 high, and the client
  // origin moves, hence WM_MOVE.
  const Case cases[] = {
      {"move", 0, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER, false, true, 0, 0},
      {"resize", 0, 0, 0, 300, 120, SWP_NOMOVE | SWP_NOZORDER, true, false, 300, 120},
      {"same size again", 0, 10, 10, 200, 100, SWP_NOZORDER, false, false, 0, 0},
      {"z-order only", 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, false, false, 0, 0},
      {"frame without change", 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED, false, false, 0, 0},
      {"frame gains a scroll bar", WS_VSCROLL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED, true, false,
       184, 100},
      {"frame gains a caption", WS_CAPTION, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED, true, true, 194,
       75},
  };
  for (const auto& c : cases) {
    HWND h = MakeWindow(kPopup, 10, 10, 200, 100);
    // The style is added before the log is cleared, so only SetWindowPos's own messages are
    // counted; SWP_FRAMECHANGED then makes the frame be worked out again.
    if (c.add_style) SetWindowLongA(h, GWL_STYLE, GetWindowLongA(h, GWL_STYLE) | static_cast<LONG>(c.add_style));
    Recorder::Get().Clear();
    ASSERT_TRUE(SetWindowPos(h, nullptr, c.x, c.y, c.cx, c.cy, c.flags)) << c.name;
    auto sizes = Recorder::Get().Of(WM_SIZE, h);
    EXPECT_EQ(sizes.size(), c.sized ? 1u : 0u) << c.name;
    if (c.sized && !sizes.empty()) {
      EXPECT_EQ(sizes[0].wparam, static_cast<WPARAM>(SIZE_RESTORED)) << c.name;
      EXPECT_EQ(LOWORD(sizes[0].lparam), c.width) << c.name;
      EXPECT_EQ(HIWORD(sizes[0].lparam), c.height) << c.name;
    }
    EXPECT_EQ(Recorder::Get().Count(WM_MOVE, h), c.moved ? 1u : 0u) << c.name;
    // WM_WINDOWPOSCHANGED comes once every time, even when nothing changed.
    EXPECT_EQ(Recorder::Get().Count(WM_WINDOWPOSCHANGED, h), 1u) << c.name;
    DestroyWindow(h);
  }
}

TEST_F(UserTest, ClientAreasFollowTheFrameStylesAndScrollBars) {
  struct Case {
    DWORD style, ex_style;
    RECT client_in_window;  // client rectangle relative to the window's corner
  };
  // The window is 200 by 150 at (100, 50). A border takes 1 pixel; a caption frame 3 at the sides
  // and 22 at the top (3 plus the 19-pixel caption height checked later); an overlapped window 4
  // and 23; a vertical scroll bar 16 on the right, or on the left with WS_EX_LEFTSCROLLBAR; a
  // client edge 2 more beyond the border.
  const Case cases[] = {
      {WS_POPUP, 0, {0, 0, 200, 150}},
      {WS_POPUP | WS_BORDER, 0, {1, 1, 199, 149}},
      {WS_POPUP | WS_CAPTION, 0, {3, 22, 197, 147}},
      {WS_OVERLAPPEDWINDOW, 0, {4, 23, 196, 146}},
      {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {3, 18, 197, 147}},
      {WS_POPUP | WS_VSCROLL, 0, {0, 0, 184, 150}},
      {WS_POPUP | WS_VSCROLL, WS_EX_LEFTSCROLLBAR, {16, 0, 200, 150}},
      {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, {0, 0, 184, 134}},
      {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, {3, 3, 197, 147}},
  };
  for (const auto& c : cases) {
    HWND h = MakeWindow(c.style, 100, 50, 200, 150, nullptr, 0, c.ex_style);
    ASSERT_NE(h, nullptr);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    RECT client = usertest::ClientRect(h);
    // The client origin in screen coordinates, less the window's position (100, 50), gives the
    // client rectangle relative to the window's corner.
    RECT got{origin.x - 100, origin.y - 50, origin.x - 100 + client.right, origin.y - 50 + client.bottom};
    EXPECT_EQ(got, c.client_in_window) << std::hex << c.style << " " << c.ex_style;
    // AdjustWindowRectEx turns the client back into the window, scroll bars aside.
    if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
      RECT r{0, 0, client.right, client.bottom};
      AdjustWindowRectEx(&r, c.style, FALSE, c.ex_style);
      EXPECT_EQ(r.right - r.left, 200);
      EXPECT_EQ(r.bottom - r.top, 150);
    }
    DestroyWindow(h);
  }
}

TEST_F(UserTest, CoordinatesMapBetweenScreenAndNestedClients) {
  HWND top = MakeWindow(kPopup | WS_CAPTION, 100, 50, 400, 300);
  HWND child = MakeWindow(WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 30, 100, 80, top, 1);
  // The caption frame puts top's client origin at (103, 72), so a child at (20, 30) starts at
  // (123, 102); its 1-pixel border puts its client origin at (124, 103).
  EXPECT_EQ(usertest::WindowRect(child), (RECT{123, 102, 223, 182}));
  POINT p{5, 6};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 124 + 5);
  EXPECT_EQ(p.y, 103 + 6);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  POINT pts[2] = {{0, 0}, {10, 10}};
  // The return packs the offset from child client to top client: (124 - 103, 103 - 72) = (21, 31),
  // so (10, 10) maps to (31, 41).
  int delta = MapWindowPoints(child, top, pts, 2);
  // Cast to short because an offset in the other direction would be negative.
  EXPECT_EQ(static_cast<short>(LOWORD(delta)), 21);
  EXPECT_EQ(static_cast<short>(HIWORD(delta)), 31);
  EXPECT_EQ(pts[1].x, 31);
  EXPECT_EQ(pts[1].y, 41);
  // Children move with their parent.
  MoveWindow(top, 0, 0, 400, 300, TRUE);
  // With top at (0, 0) its client origin is (3, 22), so the child moves to (23, 52).
  EXPECT_EQ(usertest::WindowRect(child), (RECT{23, 52, 123, 132}));
}

TEST_F(UserTest, ShowWindowChangesVisibilityAndPlacement) {
  HWND h = MakeWindow(WS_POPUP | WS_CAPTION, 100, 100, 300, 200);
  // ShowWindow returns whether the window was visible before; the second SW_SHOW on a visible
  // window sends no further WM_SHOWWINDOW, so the count stays at 1.
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(ShowWindow(h, SW_SHOW));
  EXPECT_EQ(Recorder::Get().Count(WM_SHOWWINDOW, h), 1u);

  Recorder::Get().Clear();
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  auto sizes = Recorder::Get().Of(WM_SIZE, h);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wparam, static_cast<WPARAM>(SIZE_MINIMIZED));
  // A minimized window reports an empty client rectangle.
  EXPECT_EQ(usertest::ClientRect(h), (RECT{0, 0, 0, 0}));

  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  // Restoring brings back the rectangle the window was created with.
  EXPECT_EQ(usertest::WindowRect(h), (RECT{100, 100, 400, 300}));

  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(h));
  RECT wa;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
  // Maximized, the 3-pixel frame lies outside the work area on every side and the client loses the
  // 19-pixel caption.
  EXPECT_EQ(usertest::WindowRect(h), (RECT{wa.left - 3, wa.top - 3, wa.right + 3, wa.bottom + 3}));
  EXPECT_EQ(usertest::ClientRect(h), (RECT{0, 0, wa.right - wa.left, wa.bottom - wa.top - 19}));

  Recorder::Get().Clear();
  // Returns TRUE because the window was visible; WM_SHOWWINDOW carries FALSE.
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  auto shows = Recorder::Get().Of(WM_SHOWWINDOW, h);
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].wparam, static_cast<WPARAM>(FALSE));
  EXPECT_FALSE(IsWindowVisible(h));
}

TEST_F(UserTest, WindowFromPointHonoursZOrderTopmostVisibilityAndRegions) {
  HWND a = MakeWindow(kPopup, 0, 0, 200, 200);
  HWND b = MakeWindow(kPopup, 100, 100, 200, 200);
  // Where a and b overlap, the window created later is on top until BringWindowToTop raises a. A
  // topmost b stays above a even after a is brought to top; once it is no longer topmost, a wins
  // again.
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), b);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), a);
  BringWindowToTop(a);
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), a);
  EXPECT_EQ(WindowFromPoint(POINT{250, 250}), b);

  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop(a);
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), b);
  SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop(a);
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), a);

  // b's region (window coordinates) leaves out its top-left corner.
  BringWindowToTop(b);
  // b sits at (100, 100); r1 covers window x 50 to 200 and r2 covers x 0 to 50 from y 50, so the
  // square 0 to 50 by 0 to 50 is left out. Screen (120, 120) is window (20, 20), in the gap, so a
  // is found; (160, 120) and (120, 160) fall in r1 and r2.
  HRGN r1 = CreateRectRgn(50, 0, 200, 200);
  HRGN r2 = CreateRectRgn(0, 50, 50, 200);
  ASSERT_EQ(CombineRgn(r1, r1, r2, RGN_OR), COMPLEXREGION);
  DeleteObject(r2);
  ASSERT_TRUE(SetWindowRgn(b, r1, TRUE));
  EXPECT_FALSE(DeleteObject(r1));  // the window owns it now
  EXPECT_EQ(WindowFromPoint(POINT{120, 120}), a);
  EXPECT_EQ(WindowFromPoint(POINT{160, 120}), b);
  EXPECT_EQ(WindowFromPoint(POINT{120, 160}), b);
  EXPECT_EQ(WindowFromPoint(POINT{250, 250}), b);

  // Hidden, b is passed over, and (250, 250) lies outside a as well, so no window is found.
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(POINT{160, 120}), a);
  EXPECT_EQ(WindowFromPoint(POINT{250, 250}), nullptr);
}

TEST_F(UserTest, WindowFromPointFindsTheDeepestChildPassingOverDisabledAndTransparentOnes) {
  HWND top = MakeWindow(kPopup, 0, 0, 300, 300);
  HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, 1);
  HWND inner = MakeWindow(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, child, 2);
  HWND disabled = MakeWindow(WS_CHILD | WS_VISIBLE | WS_DISABLED, 150, 10, 50, 50, top, 3);
  HWND label = CreateWindowExA(0, "Static", "text", WS_CHILD | WS_VISIBLE, 150, 150, 50, 50, top,
                               reinterpret_cast<HMENU>(4), nullptr, nullptr);
  HWND link = CreateWindowExA(0, "Static", "text", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 220, 150, 50, 50, top,
                              reinterpret_cast<HMENU>(5), nullptr, nullptr);
  ASSERT_TRUE(label && link);
  // top has no frame, so child's client starts at (10, 10) and inner covers screen 20 to 40: (25,
  // 25) hits inner, (15, 15) only child. The disabled child and the Static without SS_NOTIFY are
  // passed over in favour of top; with SS_NOTIFY the Static is found.
  EXPECT_EQ(WindowFromPoint(POINT{25, 25}), inner);
  EXPECT_EQ(WindowFromPoint(POINT{15, 15}), child);
  EXPECT_EQ(WindowFromPoint(POINT{160, 20}), top);
  (void)disabled;
  EXPECT_EQ(WindowFromPoint(POINT{160, 160}), top);
  EXPECT_EQ(WindowFromPoint(POINT{230, 160}), link);
  // ChildWindowFromPoint still returns a disabled child unless CWP_SKIPDISABLED is given.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{160, 20}), disabled);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{160, 20}, CWP_SKIPDISABLED), top);
}

TEST_F(UserTest, ParentsOwnersAndSiblingsAreReported) {
  HWND host = MakeWindow(kPopup, 0, 0, 300, 300);
  HWND child_a = MakeWindow(WS_CHILD, 0, 0, 10, 10, host, 1);
  HWND child_b = MakeWindow(WS_CHILD, 0, 0, 10, 10, host, 2);
  HWND popup = MakeWindow(WS_POPUP, 0, 0, 10, 10, host);
  HWND overlapped = MakeWindow(WS_OVERLAPPED, 0, 0, 10, 10, host);
  EXPECT_EQ(GetParent(child_a), host);
  // For a pop-up, GetParent returns its owner; an overlapped window made with a parent handle gets
  // that as owner, but GetParent returns null for it.
  EXPECT_EQ(GetParent(popup), host);
  EXPECT_EQ(GetParent(overlapped), nullptr);
  EXPECT_EQ(GetWindow(overlapped, GW_OWNER), host);
  // Children are listed in creation order: the first child is child_a, the next child_b.
  EXPECT_EQ(GetWindow(host, GW_CHILD), child_a);
  EXPECT_EQ(GetWindow(child_a, GW_HWNDNEXT), child_b);
  EXPECT_EQ(GetDlgCtrlID(child_b), 2);
  EXPECT_TRUE(IsChild(host, child_a));
  EXPECT_FALSE(IsChild(host, popup));

  // GWLP_HWNDPARENT reads the owner, and setting it to 0 removes the owner.
  EXPECT_EQ(GetWindowLongPtrA(popup, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(host));
  SetWindowLongA(popup, GWL_HWNDPARENT, 0);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), nullptr);

  // A pop-up made a child keeps its coordinates, now in the new parent.
  HWND engine = MakeWindow(WS_POPUP | WS_CAPTION, 5, 7, 100, 100, host);
  SetParent(engine, host);
  // After SetParent both ancestors report host, yet IsChild answers false for the window, whose
  // style still has WS_POPUP.
  EXPECT_EQ(GetAncestor(engine, GA_PARENT), host);
  EXPECT_EQ(GetAncestor(engine, GA_ROOT), host);
  EXPECT_FALSE(IsChild(host, engine));
  MoveWindow(host, 100, 100, 300, 300, TRUE);
  // Moving host to (100, 100) moves engine to (105, 107): its (5, 7) is now in host's client,
  // which has no frame.
  EXPECT_EQ(usertest::WindowRect(engine), (RECT{105, 107, 205, 207}));
}

TEST_F(UserTest, TextAndPropertiesAreKeptPerWindow) {
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  ASSERT_TRUE(SetWindowTextA(h, "游戏好友"));
  // Four double-byte characters, 8 bytes; a 5-byte buffer holds two whole characters and the
  // terminator, so 4 is returned.
  EXPECT_EQ(GetWindowTextLengthA(h), 8);
  char small[5];
  EXPECT_EQ(GetWindowTextA(h, small, sizeof(small)), 4);
  EXPECT_STREQ(small, "游戏");
  int value = 0;
  // Property names compare without case, and RemovePropA hands back the stored value.
  EXPECT_TRUE(SetPropA(h, "PROP_SkinSB", &value));
  EXPECT_EQ(GetPropA(h, "prop_skinsb"), &value);
  EXPECT_EQ(RemovePropA(h, "PROP_SkinSB"), &value);
  EXPECT_EQ(GetPropA(h, "PROP_SkinSB"), nullptr);
  // Another thread reads the text without a message.
  std::string seen;
  std::thread([&] {
    char buf[32];
    GetWindowTextA(h, buf, sizeof(buf));
    seen = buf;
  }).join();
  EXPECT_EQ(seen, "游戏好友");
}

TEST_F(UserTest, DefaultHitTestFindsClientCaptionScrollBarsAndFrame) {
  HWND h = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 100, 100, 300, 200);
  struct Case {
    int x, y;
    LRESULT hit;
  };
  const Case cases[] = {
      {200, 200, HTCLIENT}, {200, 110, HTCAPTION},  {115, 110, HTSYSMENU},  {390, 110, HTCLOSE},
      {365, 110, HTMAXBUTTON}, {345, 110, HTMINBUTTON}, {385, 200, HTVSCROLL}, {200, 285, HTHSCROLL},
      {385, 285, HTGROWBOX}, {101, 200, HTLEFT},     {101, 101, HTTOPLEFT}, {200, 298, HTBOTTOM},
      {500, 500, HTNOWHERE},
  };
  for (const auto& c : cases) {
    // The window covers (100, 100) to (400, 300) with a 4-pixel frame. The vertical bar is 16 wide
    // inside the right frame, x 380 to 396, and the horizontal bar y 280 to 296; where they meet
    // is the grow box. The caption buttons run leftwards from the close button at the right.
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit) << c.x << "," << c.y;
  }
}

TEST_F(UserTest, TheDefaultProcedureKeepsTextIconsAndClosesWindows) {
  HWND h = MakeWindow(kPopup | WS_CAPTION, 0, 0, 100, 100);
  HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, h, 1);
  EXPECT_TRUE(SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("更新")));
  char buf[8];
  EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 4);
  // A 3-byte buffer holds one 2-byte character and the terminator, so 2 bytes are copied.
  EXPECT_EQ(SendMessageA(h, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)), 2);
  EXPECT_STREQ(buf, "更");
  HICON big = LoadIconA(reinterpret_cast<HINSTANCE>(0x4000), MAKEINTRESOURCEA(128));
  // WM_SETICON returns the previous icon, 0 when none was set.
  EXPECT_EQ(SendMessageA(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(SendMessageA(h, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
  // Loading the same id from the same instance again returns the same handle.
  EXPECT_EQ(LoadIconA(reinterpret_cast<HINSTANCE>(0x4000), MAKEINTRESOURCEA(128)), big);  // one handle per icon
  // A child asks its parent about mouse activation first.
  Recorder::Get().SetHandler([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_MOUSEACTIVATE && hwnd == h) return MA_NOACTIVATE;
    return std::nullopt;
  });
  EXPECT_EQ(SendMessageA(child, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  // The default handling of WM_CLOSE destroys the window, and its child with it.
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(UserTest, ScrollBarsKeepTheirRangePageAndPosition) {
  HWND h = MakeWindow(kPopup | WS_VSCROLL, 0, 0, 200, 100);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 100, 10, 95, 0};
  // 100 - 10 + 1 = 91, so the requested position 95 is clamped to 91.
  EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, TRUE), 91);  // max - page + 1
  SCROLLINFO got{sizeof(got), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &got));
  EXPECT_EQ(got.nMax, 100);
  EXPECT_EQ(got.nPage, 10u);
  EXPECT_EQ(got.nPos, 91);
  // SetScrollPos returns the previous position, the clamped 91.
  EXPECT_EQ(SetScrollPos(h, SB_VERT, 5, TRUE), 91);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 5);

  // No range left: with SIF_DISABLENOSCROLL the bar stays, disabled.
  SCROLLINFO none{sizeof(none), SIF_RANGE | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
  SetScrollInfo(h, SB_VERT, &none, TRUE);
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(EnableScrollBar(h, SB_VERT, ESB_DISABLE_BOTH));  // already so
  // Without it the bar goes and the client area grows.
  none.fMask = SIF_RANGE;
  SetScrollInfo(h, SB_VERT, &none, TRUE);
  EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(usertest::ClientRect(h).right, 200);
  // With the bar gone GetScrollInfo fails; a new range brings the bar back and the client narrows
  // by 16 to 184.
  EXPECT_FALSE(GetScrollInfo(h, SB_VERT, &got));
  SetScrollRange(h, SB_VERT, 0, 50, TRUE);
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(usertest::ClientRect(h).right, 184);
}

TEST_F(UserTest, ScreenSizeAndWorkAreaAreConfigurable) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  standin::win32::SetScreenSize(1280, 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  RECT wa;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0));
  // The work area follows a new screen size, leaving 30 pixels off the bottom: 1024 - 30 = 994.
  EXPECT_EQ(wa, (RECT{0, 0, 1280, 994}));
  standin::win32::SetWorkArea(RECT{0, 30, 1280, 1024});
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
  EXPECT_EQ(wa, (RECT{0, 30, 1280, 1024}));
  standin::win32::SetSystemMetric(SM_CYCAPTION, 25);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 25);
  // ResetUser restores the default screen size and metrics, which the fixture also relies on.
  standin::win32::ResetUser();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
}

TEST_F(UserTest, FindAndEnumerateWindows) {
  HWND first = MakeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, 0, 0, "First");
  HWND second = MakeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, 0, 0, "Second");
  HWND c1 = MakeWindow(WS_CHILD, 0, 0, 5, 5, first, 1);
  HWND c11 = MakeWindow(WS_CHILD, 0, 0, 5, 5, c1, 2);
  HWND c2 = MakeWindow(WS_CHILD, 0, 0, 5, 5, first, 3);
  EXPECT_EQ(FindWindowA(usertest::kClass, "Second"), second);
  // A null class matches windows of any class.
  EXPECT_EQ(FindWindowA(nullptr, "First"), first);
  EXPECT_EQ(FindWindowA(usertest::kClass, "Third"), nullptr);
  std::vector<HWND> seen;
  EnumChildWindows(
      first,
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  // Every descendant is visited depth first: c1, then its child c11, then c2.
  EXPECT_EQ(seen, (std::vector<HWND>{c1, c11, c2}));
}

// The reader polls whichever handle the main thread is creating, moving and destroying; the test
// checks that each destroyed handle stops being a window while another thread keeps querying.
TEST_F(UserTest, WindowQueriesAreSafeFromOtherThreads) {
  std::atomic<bool> stop{false};
  std::atomic<HWND> current{nullptr};
  std::thread reader([&] {
    while (!stop) {
      HWND h = current.load();
      RECT r;
      if (IsWindow(h)) GetWindowRect(h, &r);
      IsWindowVisible(h);
    }
  });
  for (int i = 0; i < 200; ++i) {
    HWND h = MakeWindow(kPopup, i, i, 50, 50);
    current = h;
    MoveWindow(h, i + 1, i + 1, 60, 60, TRUE);
    DestroyWindow(h);
    EXPECT_FALSE(IsWindow(h));
  }
  stop = true;
  reader.join();
}

TEST_F(UserTest, DestroyWindowIsRefusedFromAnotherThread) {
  HWND h = MakeWindow(WS_POPUP, 0, 0, 10, 10);
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread([&] {
    result = DestroyWindow(h);
    error = GetLastError();
  }).join();
  // DestroyWindow called from a thread other than the one that made the window fails with
  // ERROR_ACCESS_DENIED and leaves it alive.
  EXPECT_FALSE(result);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(UserTest, TheTreeDumpListsWindowsUnderTheirParents) {
  HWND top = MakeWindow(kPopup, 0, 0, 100, 100, nullptr, 0, 0, "Top");
  MakeWindow(WS_CHILD, 1, 2, 10, 10, top, 9, 0, "Kid");
  std::string dump = standin::win32::DumpWindowTree();
  // The dump quotes class and text with the rectangle, indents children by two spaces, and marks a
  // window without WS_VISIBLE as hidden along with its id.
  EXPECT_NE(dump.find("\"RecordingWindow\" \"Top\" (0,0)-(100,100)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n  "), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"Kid\" (1,2)-(11,12)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("hidden id=9"), std::string::npos) << dump;
}

}  // namespace

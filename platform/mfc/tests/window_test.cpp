// Window objects: message maps, attaching and subclassing, temporary
// objects, destruction, the application object and its message loop.

#include <stdexcept>
#include <string>
#include <vector>

#include "mfc_test_support.h"

namespace {

using mfctest::FrameworkTest;
using mfctest::PumpFramework;

const UINT g_notice = ::RegisterWindowMessageA("MfcTestNotice");

constexpr UINT kButton = 1000;

HBRUSH FakeBrush(uintptr_t v) { return reinterpret_cast<HBRUSH>(v); }

class RecordingWnd : public CWnd {
 public:
  std::vector<std::string> log;
  std::vector<UINT> seen;

  BOOL CreatePopup(const char* title, int x = 0, int y = 0, int cx = 300, int cy = 200, CWnd* owner = nullptr) {
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), title, WS_POPUP | WS_VISIBLE, x, y, cx, cy,
                    owner ? owner->m_hWnd : nullptr, nullptr);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(message);
    return CWnd::WindowProc(message, wParam, lParam);
  }
  afx_msg int OnCreate(LPCREATESTRUCTA cs) {
    log.push_back(std::string("create:") + cs->lpszName);
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnTimer(UINT_PTR id) {
    log.push_back("timer:" + std::to_string(id));
    KillTimer(id);
  }
  afx_msg LRESULT OnUser(WPARAM w, LPARAM l) {
    log.push_back("user:" + std::to_string(w) + "," + std::to_string(l));
    return static_cast<LRESULT>(w) + l;
  }
  afx_msg LRESULT OnNotice(WPARAM w, LPARAM) {
    log.push_back("notice:" + std::to_string(w));
    return 77;
  }
  afx_msg void OnClicked() { log.push_back("clicked"); }
  afx_msg void OnRange(UINT id) { log.push_back("range:" + std::to_string(id)); }
  afx_msg void OnItemNotify(NMHDR* nmhdr, LRESULT* result) {
    log.push_back("notify:" + std::to_string(nmhdr->code));
    *result = 5;
  }
  afx_msg LRESULT OnThrow(WPARAM w, LPARAM) {
    if (w == 1) throw std::runtime_error("处理失败");
    AfxThrowUserException();
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_MESSAGE(WM_USER + 5, OnUser)
  ON_REGISTERED_MESSAGE(g_notice, OnNotice)
  ON_BN_CLICKED(kButton, OnClicked)
  ON_COMMAND_RANGE(2000, 2010, OnRange)
  ON_NOTIFY(77, kButton, OnItemNotify)
  ON_MESSAGE(WM_APP + 9, OnThrow)
END_MESSAGE_MAP()

TEST_F(FrameworkTest, MessagesCommandsAndNotificationsReachTheirHandlers) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePopup("主窗口"));
  // The object sees the window's first message.
  ASSERT_FALSE(wnd.seen.empty());
  EXPECT_EQ(wnd.seen.front(), static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(wnd.log, std::vector<std::string>{"create:主窗口"});
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);

  EXPECT_EQ(wnd.SendMessage(WM_USER + 5, 2, 3), 5);
  EXPECT_EQ(wnd.SendMessage(g_notice, 9), 77);
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 2005), 1);
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 2011), 0);  // no entry: the default procedure
  // Unmapped messages go to the default procedure.
  EXPECT_EQ(wnd.SendMessage(WM_GETTEXTLENGTH), static_cast<LRESULT>(std::string("主窗口").size()));

  CButton button;
  ASSERT_TRUE(button.Create("确定", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &wnd, kButton));
  EXPECT_EQ(button.GetParent(), &wnd);
  NMHDR nmhdr{button.m_hWnd, kButton, 77};
  EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, kButton, reinterpret_cast<LPARAM>(&nmhdr)), 5);

  wnd.log.clear();
  const POINT c = mfctest::CenterOf(button.m_hWnd);
  standin::win32::ClickMouse(c.x, c.y);
  PumpFramework();
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"clicked"}));

  wnd.log.clear();
  wnd.PostMessage(WM_USER + 5, 4, 4);
  wnd.PostMessage(WM_COMMAND, MAKEWPARAM(2000, 0));
  PumpFramework();
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"user:4,4", "range:2000"}));
}

class ReflectingButton : public CButton {
 public:
  bool pass_on = false;
  int reflected = 0;

 protected:
  afx_msg BOOL OnReflectedClick() {
    ++reflected;
    return pass_on ? FALSE : TRUE;
  }
  afx_msg HBRUSH CtlColor(CDC*, UINT nCtlColor) { return nCtlColor == CTLCOLOR_BTN ? FakeBrush(0x2220) : nullptr; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnReflectedClick)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class ColouringWnd : public RecordingWnd {
 public:
  bool answer = false;

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
    if (answer) return FakeBrush(0x1110);
    return CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ColouringWnd, RecordingWnd)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, AControlHandlesItsOwnNotificationsFirst) {
  for (bool pass_on : {false, true}) {
    ColouringWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup("parent"));
    ReflectingButton button;
    button.pass_on = pass_on;
    ASSERT_TRUE(button.Create("b", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 50, 20), &wnd, kButton));
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.reflected, 1) << pass_on;
    // The parent's map sees the click only when the control passes it on.
    EXPECT_EQ(wnd.log.size(), pass_on ? 2u : 1u) << pass_on;
    EXPECT_EQ(wnd.log.back(), pass_on ? "clicked" : "create:parent") << pass_on;
  }
}

TEST_F(FrameworkTest, ControlColoursComeFromTheParentElseTheControl) {
  ColouringWnd wnd;
  ASSERT_TRUE(wnd.CreatePopup("parent"));
  ReflectingButton button;
  ASSERT_TRUE(button.Create("b", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 50, 20), &wnd, kButton));
  HDC dc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x40));
  const LPARAM control = reinterpret_cast<LPARAM>(button.m_hWnd);
  wnd.answer = true;
  EXPECT_EQ(wnd.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), control), 0x1110);
  wnd.answer = false;
  EXPECT_EQ(wnd.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), control), 0x2220);
  // The control does not answer for statics: the default procedure does.
  const LRESULT fallback = ::DefWindowProcA(wnd.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), control);
  EXPECT_EQ(wnd.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), control), fallback);
}

// A window of a class that is not the framework's.
std::vector<UINT> g_foreign_seen;
LRESULT CALLBACK ForeignProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_foreign_seen.push_back(m);
  if (m == WM_USER + 1) return 99;
  return ::DefWindowProcA(h, m, w, l);
}

HWND MakeForeignWindow(const char* title = "foreign") {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ForeignProc;
  wc.lpszClassName = "MfcTestForeign";
  ::RegisterClassA(&wc);
  return ::CreateWindowExA(0, "MfcTestForeign", title, WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(FrameworkTest, ForeignWindowsGetTemporaryObjectsUntilAttached) {
  HWND h = MakeForeignWindow();
  ASSERT_NE(h, nullptr);
  CWnd* temp = CWnd::FromHandle(h);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hWnd, h);
  EXPECT_EQ(CWnd::FromHandle(h), temp);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  EXPECT_EQ(standin::mfc::TemporaryObjectCount(), 1u);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

  CWnd attached;
  ASSERT_TRUE(attached.Attach(h));
  EXPECT_EQ(CWnd::FromHandle(h), &attached);
  CWnd second;
  EXPECT_FALSE(second.Attach(h));
  // Attaching routes nothing: the window keeps its procedure.
  g_foreign_seen.clear();
  EXPECT_EQ(attached.SendMessage(WM_USER + 1), 99);
  EXPECT_EQ(g_foreign_seen, std::vector<UINT>{WM_USER + 1});
  EXPECT_EQ(attached.Detach(), h);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);

  standin::mfc::Reset();
  EXPECT_EQ(standin::mfc::TemporaryObjectCount(), 0u);
  // Destroying through an attached object lets go of the handle.
  ASSERT_TRUE(attached.Attach(h));
  EXPECT_TRUE(attached.DestroyWindow());
  EXPECT_EQ(attached.m_hWnd, nullptr);
  EXPECT_FALSE(::IsWindow(h));
}

TEST_F(FrameworkTest, TemporariesOfDestroyedWindowsDoNotPileUp) {
  for (int i = 0; i < 1000; ++i) {
    HWND h = MakeForeignWindow();
    ASSERT_EQ(CWnd::FromHandle(h)->m_hWnd, h);
    ::DestroyWindow(h);
  }
  EXPECT_LE(standin::mfc::TemporaryObjectCount(), 260u);
}

TEST_F(FrameworkTest, ASubclassedWindowKeepsItsProcedureAsTheDefault) {
  HWND h = MakeForeignWindow("sub");
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.SubclassWindow(h));
  g_foreign_seen.clear();
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1), 99);
  EXPECT_EQ(wnd.seen, std::vector<UINT>{WM_USER + 1});
  EXPECT_EQ(g_foreign_seen, std::vector<UINT>{WM_USER + 1});
  // Mapped messages stop at the object.
  EXPECT_EQ(wnd.SendMessage(WM_USER + 5, 1, 1), 2);
  EXPECT_EQ(g_foreign_seen.size(), 1u);

  EXPECT_EQ(wnd.UnsubclassWindow(), h);
  wnd.seen.clear();
  EXPECT_EQ(::SendMessageA(h, WM_USER + 5, 1, 1), 0);
  EXPECT_TRUE(wnd.seen.empty());
  ::DestroyWindow(h);
}

class SelfDeletingWnd : public CWnd {
 public:
  static int alive;
  SelfDeletingWnd() { ++alive; }
  ~SelfDeletingWnd() override { --alive; }

 protected:
  void PostNcDestroy() override { delete this; }
};
int SelfDeletingWnd::alive = 0;

TEST_F(FrameworkTest, DestructionDetachesTheObject) {
  auto* self_deleting = new SelfDeletingWnd;
  ASSERT_TRUE(self_deleting->CreateEx(0, nullptr, "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  HWND h = self_deleting->m_hWnd;
  ::DestroyWindow(h);
  EXPECT_EQ(SelfDeletingWnd::alive, 0);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);

  HWND kept;
  {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup("scoped"));
    kept = wnd.m_hWnd;
  }
  // The object's end destroys its window.
  EXPECT_FALSE(::IsWindow(kept));
  EXPECT_EQ(CWnd::FromHandlePermanent(kept), nullptr);
}

TEST_F(FrameworkTest, HandlerExceptionsAreReportedAndTheMessageAnswered) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePopup("w"));
  EXPECT_EQ(wnd.SendMessage(WM_APP + 9, 1), 0);
  auto boxes = standin::win32::MessageBoxCalls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "处理失败");
  // The user has been told already about a failed exchange: no box.
  EXPECT_EQ(wnd.SendMessage(WM_APP + 9, 2), 0);
  EXPECT_EQ(standin::win32::MessageBoxCalls().size(), 1u);
}

TEST_F(FrameworkTest, StylesCentringAndTimers) {
  RecordingWnd owner;
  ASSERT_TRUE(owner.CreatePopup("owner", 100, 100, 400, 300));
  struct Case {
    const char* name;
    bool owned;
    bool owner_visible;
    CRect expected;
  };
  // The screen is 1024 x 768 with a work area of 1024 x 738.
  const Case cases[] = {
      {"on the owner", true, true, CRect(200, 200, 400, 300)},
      {"hidden owner: on the work area", true, false, CRect(412, 319, 612, 419)},
      {"no owner: on the work area", false, true, CRect(412, 319, 612, 419)},
  };
  for (const Case& c : cases) {
    owner.ShowWindow(c.owner_visible ? SW_SHOW : SW_HIDE);
    RecordingWnd popup;
    ASSERT_TRUE(popup.CreatePopup("popup", 0, 0, 200, 100, c.owned ? &owner : nullptr));
    popup.CenterWindow();
    CRect r;
    popup.GetWindowRect(&r);
    EXPECT_EQ(r, c.expected) << c.name;
  }

  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePopup("styled"));
  EXPECT_TRUE(wnd.ModifyStyle(WS_CAPTION, 0x060B0004));
  EXPECT_FALSE(wnd.ModifyStyle(WS_CAPTION, 0x060B0004));
  EXPECT_EQ(wnd.GetStyle() & (WS_CAPTION | WS_CLIPCHILDREN | WS_SYSMENU), static_cast<DWORD>(WS_CLIPCHILDREN | WS_SYSMENU));
  EXPECT_TRUE(wnd.ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW, SWP_FRAMECHANGED));
  EXPECT_EQ(wnd.GetExStyle() & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), static_cast<DWORD>(WS_EX_APPWINDOW));

  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  wnd.log.clear();
  EXPECT_EQ(wnd.SetTimer(7, 100, nullptr), 7u);
  standin::win32::AdvanceClock(100);
  PumpFramework();
  EXPECT_EQ(wnd.log, std::vector<std::string>{"timer:7"});
}

TEST_F(FrameworkTest, PlacementMarkersMoveWindowsInTheZOrder) {
  RecordingWnd a, b;
  ASSERT_TRUE(a.CreatePopup("a"));
  ASSERT_TRUE(b.CreatePopup("b"));
  const CRect before = [&] {
    CRect r;
    a.GetWindowRect(&r);
    return r;
  }();
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  // Topmost: above b although b was made later; place and size unchanged.
  ASSERT_TRUE(a.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, keep));
  EXPECT_TRUE(a.GetExStyle() & WS_EX_TOPMOST);
  EXPECT_EQ(::GetWindow(b.m_hWnd, GW_HWNDFIRST), a.m_hWnd);
  CRect after;
  a.GetWindowRect(&after);
  EXPECT_EQ(after, before);
  // A plain window brought to the top stays below a topmost one.
  ASSERT_TRUE(b.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, keep));
  EXPECT_EQ(::GetWindow(b.m_hWnd, GW_HWNDFIRST), a.m_hWnd);
  ASSERT_TRUE(a.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, keep));
  EXPECT_FALSE(a.GetExStyle() & WS_EX_TOPMOST);
  ASSERT_TRUE(b.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, keep));
  EXPECT_EQ(::GetWindow(a.m_hWnd, GW_HWNDFIRST), b.m_hWnd);
  ASSERT_TRUE(b.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, keep));
  EXPECT_EQ(::GetWindow(a.m_hWnd, GW_HWNDLAST), b.m_hWnd);
}

class TestApp : public CWinApp {
 public:
  explicit TestApp(const char* name = "测试程序") : CWinApp(name) {}
  RecordingWnd window;
  bool temp_made = false;
  size_t temps_after_idle = 999;

  BOOL InitInstance() override {
    if (!window.CreatePopup("main")) return FALSE;
    m_pMainWnd = &window;
    window.PostMessage(WM_APP + 1);
    return TRUE;
  }
  BOOL OnIdle(LONG lCount) override {
    const BOOL more = CWinApp::OnIdle(lCount);
    if (lCount == 1 && temp_made) {
      temps_after_idle = standin::mfc::TemporaryObjectCount();
      ::PostQuitMessage(5);
    }
    return more;
  }
};

class TempMakingWnd : public RecordingWnd {
 public:
  TestApp* app = nullptr;

 protected:
  afx_msg LRESULT OnMakeTemp(WPARAM, LPARAM) {
    CWnd::FromHandle(::GetDesktopWindow());
    app->temp_made = standin::mfc::TemporaryObjectCount() > 0;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TempMakingWnd, RecordingWnd)
  ON_MESSAGE(WM_APP + 1, OnMakeTemp)
END_MESSAGE_MAP()

TEST_F(FrameworkTest, TheMessageLoopRunsIdleTimeAndReturnsTheQuitCode) {
  class LoopApp : public TestApp {
   public:
    TempMakingWnd loop_window;
    BOOL InitInstance() override {
      loop_window.app = this;
      if (!loop_window.CreatePopup("main")) return FALSE;
      m_pMainWnd = &loop_window;
      loop_window.PostMessage(WM_APP + 1);
      return TRUE;
    }
  } app;
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxGetThread(), &app);
  EXPECT_EQ(AfxWinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT), 5);
  EXPECT_TRUE(app.temp_made);
  EXPECT_EQ(app.temps_after_idle, 0u);
  EXPECT_EQ(AfxGetMainWnd(), &app.loop_window);
  EXPECT_STREQ(AfxGetAppName(), "测试程序");
}

TEST_F(FrameworkTest, DestroyingTheMainWindowRequestsQuit) {
  TestApp app;
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(AfxGetMainWnd(), &app.window);
  app.window.DestroyWindow();
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  MSG m;
  bool quit = false;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      quit = true;
      EXPECT_EQ(m.wParam, 0u);
    }
  }
  EXPECT_TRUE(quit);
}

TEST_F(FrameworkTest, MessageBoxesGoThroughTheApplication) {
  struct Case {
    UINT type;
    UINT shown;
  };
  const Case cases[] = {
      {MB_OK, MB_OK | MB_ICONEXCLAMATION},
      {MB_YESNO, MB_YESNO | MB_ICONQUESTION},
      {MB_YESNO | MB_ICONINFORMATION, MB_YESNO | MB_ICONINFORMATION},
      {MB_RETRYCANCEL, MB_RETRYCANCEL},
  };
  TestApp app;
  ASSERT_TRUE(app.InitInstance());
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  standin::win32::QueueMessageBoxAnswers(std::vector<int>(std::size(cases), IDYES));
  for (const Case& c : cases) EXPECT_EQ(AfxMessageBox("是否继续？", c.type), IDYES);
  auto boxes = standin::win32::MessageBoxCalls();
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].flags, cases[i].shown) << i;
    EXPECT_EQ(boxes[i].caption, "测试程序");
    EXPECT_EQ(boxes[i].owner, app.window.m_hWnd);
    EXPECT_EQ(boxes[i].text, "是否继续？");
  }
}

}  // namespace

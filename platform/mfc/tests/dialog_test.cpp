// Dialogs from registered templates: modeless and modal, data exchange,
// commands through the message map, the keyboard in the modal loop and
// owner-drawn buttons.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mfc_test_support.h"

namespace {

using mfctest::CenterOf;
using mfctest::FrameworkTest;
using mfctest::PumpFramework;
using mfctest::TextOf;

// Runs a dialog built from the template registered under kTemplate through modeless creation,
// modal runs, data exchange, command routing, Enter and Escape handling, quit requests and an
// owner-drawn button. FormDialog appends what it sees to events, so each test compares that list
// with the order it expects. Code can't reach into a modal dialog from outside DoModal, so tests
// put their script in step, which OnKickIdle runs once when the modal loop first goes idle.
// AfterInput lets a script go on once its queued input has been handled, because the test clock
// moves only when advanced. The five control IDs below must match the items of FormTemplate.
constexpr UINT kTemplate = 300;
constexpr int kName = 1001;
constexpr int kAge = 1002;
constexpr int kSound = 1003;
constexpr int kRetry = 1004;
constexpr int kPicture = 1005;

DialogTemplateA FormTemplate() {
  DialogTemplateA t;
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 200;
  t.cy = 120;
  t.caption = "好友设置";
  t.font_face = "宋体";
  t.font_point_size = 9;
  // Items are created in this order, which is also the tab order, so kName, the first tab stop,
  // has the focus when the dialog opens (the key test checks this). Only kPicture has no
  // WS_TABSTOP, and IDOK is the default button, which the dialog manager uses for Enter.
  t.items = {
      {"Edit", "", kName, 10, 10, 120, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0},
      {"Edit", "", kAge, 10, 30, 60, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "开启好友声音", kSound, 10, 50, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "确定", IDOK, 40, 95, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "取消", IDCANCEL, 100, 95, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "重试", kRetry, 150, 10, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "", kPicture, 150, 40, 40, 20, BS_OWNERDRAW | WS_VISIBLE, 0},
  };
  return t;
}

// An owner-drawn button: records every DrawItem.
class PictureButton : public CButton {
 public:
  // itemState of each DrawItem call, in call order; Selected reads the last one.
  std::vector<UINT> states;
  std::vector<UINT> actions;
  // Checks that the framework handed over a button item addressed to this very window before
  // recording it.
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(dis->hwndItem, m_hWnd);
    states.push_back(dis->itemState);
    actions.push_back(dis->itemAction);
  }
  // False before the first draw; it reflects only the most recent draw, not the button's history.
  bool Selected() const { return !states.empty() && (states.back() & ODS_SELECTED); }
};

class FormDialog : public CDialog {
 public:
  // DoModal loads kTemplate from this constructor's argument; modeless tests pass the same ID to
  // Create instead.
  explicit FormDialog(CWnd* parent = nullptr) : CDialog(kTemplate, parent) {}

  CString m_name;
  int m_age = 0;
  // 0 or 1 for DDX_Check: 1 checks the box at initialisation, and the box's state is read back on
  // OK.
  int m_sound = 0;
  CEdit m_nameEdit;
  PictureButton m_picture;

  std::vector<std::string> events;
  // When true, PreTranslateMessage swallows Enter and Escape, so the dialog manager never sees
  // them.
  bool filter_keys = false;
  // Runs inside the modal loop once the dialog is shown (at the loop's
  // first idle time).
  std::function<void(FormDialog&)> step;

  // Runs `next` once the input queued so far has been handled: a timer
  // message comes after every input message (the test clock is manual).
  void AfterInput(std::function<void(FormDialog&)> next) {
    // Replaces any continuation still pending; only one can wait at a time.
    after_input_ = std::move(next);
    // Timer 1 is killed in OnTimer, so it fires only once.
    SetTimer(1, USER_TIMER_MINIMUM, nullptr);
    // The clock is manual, so the timer is due only after this step, and its message is then
    // posted behind all input already queued.
    standin::win32::AdvanceClock(USER_TIMER_MINIMUM);
  }

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    // DDX_Control attaches the member objects to their controls on the first exchange, which is
    // why GetDlgItem later returns &m_nameEdit and &m_picture.
    DDX_Control(pDX, kName, m_nameEdit);
    DDX_Control(pDX, kPicture, m_picture);
    // Copies members into controls at OnInitDialog and controls into members on OK. A non-integer
    // in kAge makes the exchange fail: a message box appears, the focus moves to that field and
    // the dialog stays open.
    DDX_Text(pDX, kName, m_name);
    DDX_Text(pDX, kAge, m_age);
    DDX_Check(pDX, kSound, m_sound);
  }
  BOOL OnInitDialog() override {
    // The base call runs the first data exchange, so the controls already show the members when
    // "init" is recorded.
    CDialog::OnInitDialog();
    events.push_back("init");
    // TRUE lets the dialog manager give the focus to the first tab stop.
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN) {
      // wParam is the virtual-key code, so Enter logs "key:13" and Escape logs "key:27".
      events.push_back("key:" + std::to_string(pMsg->wParam));
      if (filter_keys && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    }
    // The base passes the message to the dialog manager, which turns Enter into IDOK and Escape
    // into IDCANCEL.
    return CDialog::PreTranslateMessage(pMsg);
  }
  void OnOK() override {
    // Logged before the base call, so an OK whose exchange fails is still counted; the failure
    // test expects two.
    events.push_back("ok");
    // The base ends the dialog with IDOK only if saving the controls into the members succeeds.
    CDialog::OnOK();
  }
  void OnCancel() override {
    events.push_back("cancel");
    // The base ends the dialog with IDCANCEL and copies no data.
    CDialog::OnCancel();
  }
  afx_msg void OnRetry() { events.push_back("retry"); }
  afx_msg void OnPicture() { events.push_back("picture"); }
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
    // WM_KICKIDLE comes at every idle, so step is taken out and cleared before it runs. That way
    // it runs once, and the script may set step again; a moved-from std::function has no
    // guaranteed state, hence the explicit nullptr.
    auto first = std::move(step);
    step = nullptr;
    if (first) first(*this);
    return 0;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    // Killed first, so the continuation runs once even if it takes long or calls AfterInput again.
    KillTimer(id);
    // Taken out before the call because next may call AfterInput, which assigns after_input_ while
    // next is still running.
    auto next = std::move(after_input_);
    after_input_ = nullptr;
    if (next) next(*this);
  }

  std::function<void(FormDialog&)> after_input_;

  DECLARE_MESSAGE_MAP()
};

// Retry and the picture button come as BN_CLICKED commands; WM_KICKIDLE is what the modal loop
// sends when its queue is empty.
BEGIN_MESSAGE_MAP(FormDialog, CDialog)
  ON_BN_CLICKED(kRetry, OnRetry)
  ON_BN_CLICKED(kPicture, OnPicture)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class DialogTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // With the manual clock, timers fire only when AfterInput advances it.
    standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
    // Registers the template in the resource handle that CDialog loads from.
    ASSERT_TRUE(RegisterDialogTemplateA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kTemplate), FormTemplate()));
    // A visible popup at 0,0 that modal dialogs disable while they run.
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, "大厅", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
  }
  CWnd owner_;
};

void Click(HWND control) {
  // Clicks the control's centre through the input queue; the click takes effect only when messages
  // are pumped.
  const POINT c = CenterOf(control);
  standin::win32::ClickMouse(c.x, c.y);
}

TEST_F(DialogTest, AModelessDialogComesFromItsTemplateAndRoutesCommands) {
  FormDialog dlg;
  dlg.m_name = "张三";
  dlg.m_age = 30;
  dlg.m_sound = 1;
  ASSERT_TRUE(dlg.Create(kTemplate, &owner_));
  // Create attaches the handle to dlg permanently, not to a temporary wrapper.
  EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
  // A popup created with an owner reports that owner as its parent.
  EXPECT_EQ(::GetParent(dlg.m_hWnd), owner_.m_hWnd);
  EXPECT_EQ(TextOf(dlg.m_hWnd), "好友设置");
  // OnInitDialog ran inside Create.
  EXPECT_EQ(dlg.events, std::vector<std::string>{"init"});
  // Members to controls at initialisation; the controls are the members' objects.
  EXPECT_EQ(TextOf(dlg.GetDlgItem(kName)->m_hWnd), "张三");
  EXPECT_EQ(TextOf(dlg.GetDlgItem(kAge)->m_hWnd), "30");
  EXPECT_EQ(dlg.IsDlgButtonChecked(kSound), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(dlg.GetDlgItem(kName), &dlg.m_nameEdit);
  EXPECT_EQ(dlg.GetDlgItem(kPicture), &dlg.m_picture);
  // A control without an object of its own comes as its control class.
  auto* sound = static_cast<CButton*>(dlg.GetDlgItem(kSound));
  EXPECT_TRUE(sound->IsKindOf(RUNTIME_CLASS(CButton)));
  sound->SetCheck(BST_UNCHECKED);
  EXPECT_EQ(sound->GetCheck(), BST_UNCHECKED);
  // Puts the box back to checked.
  sound->SetCheck(BST_CHECKED);
  EXPECT_FALSE(dlg.GetDlgItem(kAge)->IsKindOf(RUNTIME_CLASS(CButton)));
  EXPECT_TRUE(dlg.GetDlgItem(kAge)->IsKindOf(RUNTIME_CLASS(CEdit)));

  dlg.ShowWindow(SW_SHOW);
  // Processes the show and paint messages before the click is queued.
  PumpFramework();
  Click(dlg.GetDlgItem(kRetry)->m_hWnd);
  PumpFramework();
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"init", "retry"}));

  // Enter in a modeless dialog: the framework's pump gives it to the dialog
  // manager after PreTranslateMessage; OK hides the dialog.
  dlg.m_nameEdit.SetFocus();
  standin::win32::TapKey(VK_RETURN);
  PumpFramework();
  // IDOK is the default button, so the dialog manager turns Enter into OK.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"init", "retry", "key:13", "ok"}));
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
  // Ending a modeless dialog hides it but does not destroy it.
  EXPECT_FALSE(dlg.IsWindowVisible());
  // A modeless dialog never disables its owner.
  EXPECT_TRUE(owner_.IsWindowEnabled());
}

TEST_F(DialogTest, AModalDialogExchangesDataBothWays) {
  FormDialog dlg(&owner_);
  dlg.m_name = "张三";
  dlg.m_age = 30;
  dlg.m_sound = 1;
  bool owner_disabled = false;
  std::vector<std::string> shown;
  // Runs inside DoModal, while the dialog is up and owner_ is disabled.
  dlg.step = [&](FormDialog& d) {
    owner_disabled = !owner_.IsWindowEnabled();
    shown = {TextOf(d.GetDlgItem(kName)->m_hWnd), TextOf(d.GetDlgItem(kAge)->m_hWnd)};
    // The user types a new name over the old one, a new age, and clears the box.
    d.m_nameEdit.SetFocus();
    // Selects all the text so the typed text replaces it.
    d.m_nameEdit.SetSel(0, -1);
    standin::win32::TypeText("李四");
    // The surrounding spaces still parse: m_age becomes 41.
    d.SetDlgItemText(kAge, " 41 ");
    // The box starts checked (m_sound 1), so this click clears it and m_sound becomes 0.
    Click(d.GetDlgItem(kSound)->m_hWnd);
    // Queued after the typing, so the exchange on OK sees the new text.
    Click(d.GetDlgItem(IDOK)->m_hWnd);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(owner_disabled);
  EXPECT_EQ(shown, (std::vector<std::string>{"张三", "30"}));
  EXPECT_EQ(dlg.m_name, "李四");
  EXPECT_EQ(dlg.m_age, 41);
  EXPECT_EQ(dlg.m_sound, 0);
  // DoModal destroyed the window and detached the member control.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_nameEdit.m_hWnd, nullptr);
  EXPECT_TRUE(owner_.IsWindowEnabled());
  // Activation goes back to the owner once it is enabled again.
  EXPECT_EQ(::GetActiveWindow(), owner_.m_hWnd);
}

TEST_F(DialogTest, AFailedExchangeKeepsTheDialogOpenOnTheBadField) {
  FormDialog dlg(&owner_);
  int focus_after_failure = 0;
  dlg.step = [&](FormDialog& d) {
    // Not an integer, so the first exchange fails on kAge.
    d.SetDlgItemText(kAge, "四十");
    d.m_nameEdit.SetFocus();
    standin::win32::TapKey(VK_RETURN);
    // Runs once Enter, the failed exchange and its message box have been handled, so the focus has
    // already moved to kAge.
    d.AfterInput([&](FormDialog& d2) {
      focus_after_failure = ::GetDlgCtrlID(::GetFocus());
      d2.SetDlgItemText(kAge, "40");
      // This time the exchange succeeds and the dialog ends with IDOK.
      standin::win32::TapKey(VK_RETURN);
    });
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  auto boxes = standin::win32::MessageBoxCalls();
  // One box only: the second exchange raised none.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Please enter an integer.");
  EXPECT_EQ(focus_after_failure, kAge);
  EXPECT_EQ(dlg.m_age, 40);
  EXPECT_EQ(std::count(dlg.events.begin(), dlg.events.end(), "ok"), 2);
}

struct KeyCase {
  const char* name;
  bool filter;
  UINT key;
  // The expected DoModal result. 7 is the code given to EndDialog by the AfterInput fallback, so
  // it shows that the key did not end the dialog.
  INT_PTR result;
  std::vector<std::string> events;
};

TEST_F(DialogTest, EnterAndEscapeReachOkAndCancelUnlessPreTranslateTakesThem) {
  const KeyCase cases[] = {
      {"Enter", false, VK_RETURN, IDOK, {"init", "key:13", "ok"}},
      {"Escape", false, VK_ESCAPE, IDCANCEL, {"init", "key:27", "cancel"}},
      {"Enter filtered", true, VK_RETURN, 7, {"init", "key:13"}},
      {"Escape filtered", true, VK_ESCAPE, 7, {"init", "key:27"}},
  };
  for (const KeyCase& c : cases) {
    // A new dialog per case, so events starts empty each time.
    FormDialog dlg(&owner_);
    dlg.filter_keys = c.filter;
    int focus = 0;
    dlg.step = [&](FormDialog& d) {
      focus = ::GetDlgCtrlID(::GetFocus());
      standin::win32::TapKey(c.key);
      // Ends the dialog when the key did not.
      d.AfterInput([](FormDialog& d2) { d2.EndDialog(7); });
    };
    EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
    EXPECT_EQ(dlg.events, c.events) << c.name;
    // The key went to the focused control, and from there up to the dialog.
    EXPECT_EQ(focus, kName) << c.name;
  }
}

TEST_F(DialogTest, AQuitRequestOrTheWindowsEndEndsTheModalLoop) {
  FormDialog dlg(&owner_);
  dlg.step = [](FormDialog&) { ::PostQuitMessage(-1); };
  // A quit request ends the modal loop with -1.
  EXPECT_EQ(dlg.DoModal(), -1);
  // The loop's last message was the WM_QUIT itself.
  EXPECT_EQ(AfxGetCurrentMessage()->message, static_cast<UINT>(WM_QUIT));
  // The quit request stays for the loop outside.
  MSG m;
  ASSERT_TRUE(::PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The quit was posted again with its exit code, -1.
  EXPECT_EQ(static_cast<int>(m.wParam), -1);
  EXPECT_TRUE(owner_.IsWindowEnabled());

  FormDialog destroyed(&owner_);
  // Destroying the window from inside the loop ends DoModal with -1 as well, but leaves no quit
  // message behind.
  destroyed.step = [](FormDialog& d) { d.DestroyWindow(); };
  EXPECT_EQ(destroyed.DoModal(), -1);
  EXPECT_EQ(destroyed.m_hWnd, nullptr);
  EXPECT_TRUE(owner_.IsWindowEnabled());
  EXPECT_FALSE(::PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(DialogTest, AnOwnerDrawnButtonDrawsSelectedWhilePressed) {
  struct Case {
    const char* name;
    bool release_inside;
    bool clicked;
  };
  const Case cases[] = {{"released inside", true, true}, {"dragged off and released", false, false}};
  for (const Case& c : cases) {
    FormDialog dlg;
    ASSERT_TRUE(dlg.Create(kTemplate, &owner_));
    dlg.ShowWindow(SW_SHOW);
    PumpFramework();
    HWND button = dlg.m_picture.m_hWnd;
    const POINT p = CenterOf(button);
    // Moves the pointer first so the press lands on the button.
    standin::win32::MoveMouse(p.x, p.y);
    standin::win32::PressMouse(standin::win32::Mouse::Left);
    PumpFramework();
    EXPECT_TRUE(dlg.m_picture.Selected()) << c.name;
    // The press redraws the button for its change of state, not the whole item.
    EXPECT_EQ(dlg.m_picture.actions.back(), static_cast<UINT>(ODA_SELECT)) << c.name;
    if (!c.release_inside) {
      // 200 pixels right and down is well outside the button; the button still gets the moves
      // while pressed and draws itself unselected.
      standin::win32::MoveMouse(p.x + 200, p.y + 200);
      PumpFramework();
      EXPECT_FALSE(dlg.m_picture.Selected()) << c.name;
    }
    standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
    PumpFramework();
    EXPECT_FALSE(dlg.m_picture.Selected()) << c.name;
    // Exactly one "picture" means one BN_CLICKED; releasing off the button sends none.
    const bool clicked = std::count(dlg.events.begin(), dlg.events.end(), "picture") == 1;
    EXPECT_EQ(clicked, c.clicked) << c.name;
    // Painting draws the whole item.
    dlg.m_picture.Invalidate();
    dlg.m_picture.UpdateWindow();
    EXPECT_EQ(dlg.m_picture.actions.back(), static_cast<UINT>(ODA_DRAWENTIRE)) << c.name;
  }
}

class UpdaterApp : public CWinApp {
 public:
  UpdaterApp() : CWinApp("Kestrup") {}
  INT_PTR dialog_result = 0;
  // Runs the dialog as the main window. Returning FALSE makes AfxWinMain skip the message loop and
  // return, here with the exit code of the quit message.
  BOOL InitInstance() override {
    FormDialog dlg;
    // The dialog lives on this stack frame; the test checks that the framework cleared m_pMainWnd
    // once the dialog was gone.
    m_pMainWnd = &dlg;
    dlg.step = [](FormDialog&) { ::PostQuitMessage(-1); };
    dialog_result = dlg.DoModal();
    return FALSE;
  }
};

TEST_F(DialogTest, AProgramEndsWithTheCodeOfTheQuitRequestThatEndedItsDialog) {
  // Constructed before AfxWinMain, which picks it up as the current application.
  UpdaterApp app;
  EXPECT_EQ(AfxWinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT), -1);
  EXPECT_EQ(app.dialog_result, -1);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace

// Dialogs and the standard controls; message boxes.

#include <commctrl.h>
#include <richedit.h>

#include "user_test_support.h"

namespace {

using usertest::MakeWindow;
using usertest::Recorder;
using usertest::UserTest;

// Drives dialogs built from a template registered in code, the standard controls (edit, buttons,
// progress bar, rich edit, tooltip) and scripted message boxes, using synthetic mouse and key
// input. SetUp registers RequestTemplate under kTemplate and makes an owner window.
// LoggingDialogProc appends every message to the global g_log and lets the test's answer function
// choose the return value. A test sets answer before it creates a dialog and afterwards reads the
// log through Logged and Commands. PumpDialog runs modeless dialogs, routing each message through
// IsDialogMessageA first.
constexpr WORD kEdit = 1204;
constexpr WORD kCheck = 1239;
constexpr WORD kOwnerDraw = 1000;
constexpr WORD kTemplate = 293;

DialogTemplateA RequestTemplate() {
  DialogTemplateA t;
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 186;
  t.cy = 95;
  t.caption = "添加好友";
  t.font_face = "MS Shell Dlg";
  t.font_point_size = 8;
  // Sizes are in dialog units. The four WS_TABSTOP items, in this order, make the Tab cycle edit,
  // OK, Cancel, check box; the static text and the owner-draw button are not tab stops.
  t.items = {
      {"Edit", "", kEdit, 7, 37, 172, 33, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "确认", IDOK, 72, 74, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "取消", IDCANCEL, 129, 74, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
      {"Static", "请输入验证信息：", 1210, 9, 27, 170, 8, WS_VISIBLE, 0},
      {"Button", "拒绝再接收此人请求", kCheck, 15, 10, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0},
      {"Button", "", kOwnerDraw, 15, 22, 20, 10, BS_OWNERDRAW | WS_VISIBLE, 0},
  };
  return t;
}

using usertest::Record;

// What the dialog procedure saw, and how it answers.
struct DialogLog {
  std::vector<Record> messages;
  // When set, decides what the procedure returns; tests set it before the dialog is made or while
  // it runs.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> answer;
};
// Global because the dialog procedure is a plain callback and cannot carry a capture.
DialogLog g_log;

INT_PTR CALLBACK LoggingDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  g_log.messages.push_back(Record{dlg, msg, wp, lp});
  if (g_log.answer) return g_log.answer(dlg, msg, wp, lp);
  // With no answer, TRUE for WM_INITDIALOG lets the dialog focus the control named in wParam, and
  // FALSE leaves every other message to the default dialog handling.
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Keeps arrival order, so tests can compare sequences.
std::vector<Record> Logged(UINT msg) {
  std::vector<Record> out;
  for (auto& r : g_log.messages) {
    if (r.msg == msg) out.push_back(r);
  }
  return out;
}

// The control ids, taken from LOWORD, of WM_COMMAND messages whose HIWORD is the given
// notification, in arrival order.
std::vector<WORD> Commands(WORD notification = BN_CLICKED) {
  std::vector<WORD> ids;
  for (auto& r : Logged(WM_COMMAND)) {
    if (HIWORD(r.wparam) == notification) ids.push_back(LOWORD(r.wparam));
  }
  return ids;
}

POINT Center(HWND h) {
  RECT r = usertest::WindowRect(h);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Pumps as a modeless dialog's owner does.
void PumpDialog(HWND dlg) {
  MSG m;
  // Drains the queue without blocking, including messages posted while earlier ones are
  // dispatched, and returns once it is empty.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // IsDialogMessageA takes the dialog's own keys such as Tab, Enter and Escape; anything else is
    // translated, so key presses become WM_CHAR, and then dispatched.
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

class DialogTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // Clears what earlier tests logged and any answer they left behind.
    g_log = DialogLog{};
    // Registered for the null module, which lookups for modules with nothing registered fall back
    // to.
    ASSERT_TRUE(RegisterDialogTemplateA(nullptr, MAKEINTRESOURCEA(kTemplate), RequestTemplate()));
    owner_ = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
  }
  void TearDown() override {
    g_log = DialogLog{};
    UserTest::TearDown();
  }
  HWND Modeless() {
    // The 5 passed here arrives as WM_INITDIALOG's lParam.
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), owner_, LoggingDialogProc, 5);
    ShowWindow(dlg, SW_SHOW);
    // Showing and pumping first means creation and focus messages are handled before the test
    // looks.
    PumpDialog(dlg);
    return dlg;
  }
  HWND owner_ = nullptr;
};

TEST_F(DialogTest, AModelessDialogIsBuiltFromItsTemplateInDialogUnits) {
  HWND dlg = Modeless();
  ASSERT_NE(dlg, nullptr);
  auto init = Logged(WM_INITDIALOG);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].lparam, 5);
  EXPECT_EQ(init[0].wparam, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kEdit)));
  // Focus went to the first tab stop, the control WM_INITDIALOG named.
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kEdit));
  // "MS Shell Dlg" 8 gives 6 x 11 pixels per 4 x 8 dialog units.
  EXPECT_EQ(usertest::ClientRect(dlg), (RECT{0, 0, 279, 131}));
  RECT r = usertest::WindowRect(GetDlgItem(dlg, kEdit));
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  // Each edge is scaled on its own and rounded to the nearest pixel: left 7 × 6 / 4 = 10.5 → 11,
  // top 37 × 11 / 8 ≈ 50.9 → 51, right 179 × 6 / 4 = 268.5 → 269, bottom 70 × 11 / 8 = 96.25 → 96.
  // The client size follows the same rule: 186 × 6 / 4 = 279 and 95 × 11 / 8 ≈ 130.6 → 131.
  EXPECT_EQ(r, (RECT{11, 51, 269, 96}));
  RECT units{7, 37, 7 + 172, 37 + 33};
  ASSERT_TRUE(MapDialogRect(dlg, &units));
  // MapDialogRect gives the same rectangle as the layout did.
  EXPECT_EQ(units, (RECT{11, 51, 269, 96}));
  char caption[32];
  GetWindowTextA(dlg, caption, sizeof(caption));
  EXPECT_STREQ(caption, "添加好友");
  EXPECT_EQ(GetParent(dlg), owner_);

  EXPECT_TRUE(SetDlgItemTextA(dlg, kEdit, "你好"));
  char text[16];
  // The count is in bytes: two double-byte characters give 4.
  EXPECT_EQ(GetDlgItemTextA(dlg, kEdit, text, sizeof(text)), 4u);
  EXPECT_STREQ(text, "你好");
  // An id with no control gives 0 and leaves the buffer empty.
  EXPECT_EQ(GetDlgItemTextA(dlg, 4242, text, sizeof(text)), 0u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), static_cast<UINT>(BST_UNCHECKED));
  CheckDlgButton(dlg, kCheck, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), static_cast<UINT>(BST_CHECKED));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, TemplatesAreFoundForTheirModuleOrByNameAlone) {
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x4000);
  DialogTemplateA other = RequestTemplate();
  other.caption = "其他";
  RegisterDialogTemplateA(module, MAKEINTRESOURCEA(kTemplate), other);
  // A template registered for a module is found for that module, while the null module still gets
  // the original.
  EXPECT_EQ(FindDialogTemplateA(module, MAKEINTRESOURCEA(kTemplate))->caption, "其他");
  EXPECT_EQ(FindDialogTemplateA(nullptr, MAKEINTRESOURCEA(kTemplate))->caption, "添加好友");
  // Nothing is registered for 0x8000, so the lookup falls back to the template registered for
  // null.
  EXPECT_NE(FindDialogTemplateA(reinterpret_cast<HINSTANCE>(0x8000), MAKEINTRESOURCEA(kTemplate)), nullptr);
  EXPECT_EQ(FindDialogTemplateA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
  // A missing template gives -1 from the modal call and null from the modeless one.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), owner_, LoggingDialogProc, 0), -1);
  EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(999), owner_, LoggingDialogProc, 0), nullptr);
}

TEST_F(DialogTest, TheModalLoopEndsWithEndDialogEnterOrEscape) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;  // runs inside the loop, on WM_APP
    INT_PTR expected;
  };
  // Enter presses the default button OK, so it ends with 42 like a click; Escape and the close box
  // arrive as IDCANCEL; Enter with Cancel focused clicks Cancel instead.
  const Case cases[] = {
      {"click on OK", [](HWND dlg) { POINT c = Center(GetDlgItem(dlg, IDOK));
                                     standin::win32::ClickMouse(c.x, c.y); }, 42},
      {"Enter", [](HWND) { standin::win32::TapKey(VK_RETURN); }, 42},
      {"Escape", [](HWND) { standin::win32::TapKey(VK_ESCAPE); }, IDCANCEL},
      {"Enter on the focused Cancel button",
       [](HWND dlg) { SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
                      standin::win32::TapKey(VK_RETURN); },
       IDCANCEL},
      {"the close box", [](HWND dlg) { PostMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
  };
  for (const auto& c : cases) {
    g_log = DialogLog{};
    bool owner_disabled = false;
    HWND seen = nullptr;
    g_log.answer = [&](HWND dlg, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
      if (msg == WM_INITDIALOG) {
        // Posting WM_APP from WM_INITDIALOG makes act run inside the modal loop, after the dialog
        // is up.
        PostMessageA(dlg, WM_APP, 0, 0);
        return TRUE;
      }
      if (msg == WM_APP) {
        seen = dlg;
        // Read here, during the loop, because the owner is enabled again before DialogBoxParamA
        // returns.
        owner_disabled = !IsWindowEnabled(owner_);
        c.act(dlg);
        return TRUE;
      }
      if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        // Maps OK to 42 so the result tells an OK click apart from IDOK's own value; other ids end
        // the dialog with themselves.
        EndDialog(dlg, LOWORD(wp) == IDOK ? 42 : LOWORD(wp));
        return TRUE;
      }
      return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), owner_, LoggingDialogProc, 0), c.expected)
        << c.name;
    // The owner was disabled during the loop; afterwards it is enabled, the dialog is destroyed
    // and the owner is active again.
    EXPECT_TRUE(owner_disabled) << c.name;
    EXPECT_TRUE(IsWindowEnabled(owner_)) << c.name;
    EXPECT_FALSE(IsWindow(seen)) << c.name;
    EXPECT_EQ(GetActiveWindow(), owner_) << c.name;
  }
}

TEST_F(DialogTest, AQuitRequestEndsTheModalLoopAndStaysQueued) {
  g_log.answer = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    // Posted during WM_INITDIALOG, before the loop first reads the queue.
    if (msg == WM_INITDIALOG) PostQuitMessage(3);
    return msg == WM_INITDIALOG;
  };
  // The quit ends the loop with 0, and the WM_QUIT stays queued with its code 3 for an outer loop.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), owner_, LoggingDialogProc, 0), 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, TabMovesThroughTheTabStopsInOrder) {
  HWND dlg = Modeless();
  HWND edit = GetDlgItem(dlg, kEdit), ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL),
       check = GetDlgItem(dlg, kCheck);
  std::vector<HWND> order;
  for (int i = 0; i < 4; ++i) {
    // Each Tab is pumped before focus is read, so the order shows one step per key.
    standin::win32::TapKey(VK_TAB);
    PumpDialog(dlg);
    order.push_back(GetFocus());
  }
  // After Cancel comes the check box, then focus wraps to the edit; the static text and the
  // owner-draw button are passed over.
  EXPECT_EQ(order, (std::vector<HWND>{ok, cancel, check, edit}));
  standin::win32::PressKey(VK_SHIFT);
  standin::win32::TapKey(VK_TAB);
  standin::win32::ReleaseKey(VK_SHIFT);
  PumpDialog(dlg);
  // Shift+Tab from the edit goes back to the check box.
  EXPECT_EQ(GetFocus(), check);
  // A disabled tab stop is skipped: Tab from Cancel now reaches the edit.
  EnableWindow(check, FALSE);
  SetFocus(cancel);
  standin::win32::TapKey(VK_TAB);
  PumpDialog(dlg);
  EXPECT_EQ(GetFocus(), edit);
  // Tab, Enter and Escape make no characters in the edit.
  char text[8];
  GetWindowTextA(edit, text, sizeof(text));
  EXPECT_STREQ(text, "");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, AButtonClicksOnlyWhenReleasedOverItAndDrawsItsPressedState) {
  HWND dlg = Modeless();
  HWND button = GetDlgItem(dlg, kOwnerDraw);
  POINT c = Center(button);
  std::vector<std::pair<UINT, bool>> draws;  // action, selected
  // Installed after creation, so only drawing from here on is recorded; each entry pairs
  // itemAction with ODS_SELECTED.
  g_log.answer = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_BUTTON));
      EXPECT_EQ(dis->hwndItem, button);
      EXPECT_NE(dis->hDC, nullptr);
      draws.emplace_back(dis->itemAction, (dis->itemState & ODS_SELECTED) != 0);
      return TRUE;
    }
    return msg == WM_INITDIALOG;
  };
  standin::win32::MoveMouse(c.x, c.y);
  // Pressing over the button draws it selected.
  standin::win32::PressMouse(standin::win32::Mouse::Left);
  PumpDialog(dlg);
  ASSERT_FALSE(draws.empty());
  EXPECT_TRUE(draws.back().second);
  standin::win32::MoveMouse(c.x + 200, c.y);  // off the button, still captured
  PumpDialog(dlg);
  // Off the button it is drawn unselected, though the mouse stays captured.
  EXPECT_FALSE(draws.back().second);
  standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
  PumpDialog(dlg);
  // Released off the button, so no BN_CLICKED is sent.
  EXPECT_TRUE(Commands().empty());
  standin::win32::ClickMouse(c.x, c.y);
  PumpDialog(dlg);
  // A full click over it sends exactly one BN_CLICKED, and the button is drawn unselected
  // afterwards.
  EXPECT_EQ(Commands(), (std::vector<WORD>{kOwnerDraw}));
  EXPECT_FALSE(draws.back().second);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, CheckBoxesAndRadioGroupsFollowClicks) {
  HWND dlg = Modeless();
  HWND check = GetDlgItem(dlg, kCheck);
  // BM_CLICK toggles an auto check box, and each click sends a BN_CLICKED, hence two kCheck
  // entries.
  SendMessageA(check, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), static_cast<UINT>(BST_CHECKED));
  SendMessageA(check, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(Commands(), (std::vector<WORD>{kCheck, kCheck}));

  // WS_GROUP starts a radio group: 1207 and 1208 form one group, and 1209 begins the next.
  HWND agree = CreateWindowExA(0, "Button", "同意", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 0, 0, 50,
                               10, dlg, reinterpret_cast<HMENU>(1207), nullptr, nullptr);
  HWND refuse = CreateWindowExA(0, "Button", "拒绝", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 12, 50, 10, dlg,
                                reinterpret_cast<HMENU>(1208), nullptr, nullptr);
  CreateWindowExA(0, "Button", "next group", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 0, 24, 50, 10,
                  dlg, reinterpret_cast<HMENU>(1209), nullptr, nullptr);
  CheckRadioButton(dlg, 1207, 1208, 1207);
  CheckDlgButton(dlg, 1209, BST_CHECKED);
  // Clicking 1208 clears 1207 in its group but leaves 1209, in the next group, checked.
  SendMessageA(refuse, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(agree, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(refuse, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1209), static_cast<UINT>(BST_CHECKED));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, AnEditKeepsItsTextLimitWithoutSplittingCharacters) {
  HWND dlg = Modeless();
  HWND edit = GetDlgItem(dlg, kEdit);
  // The limit counts bytes of text.
  SendMessageA(edit, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 5);
  standin::win32::TypeText("abcdefg");
  PumpDialog(dlg);
  char text[32];
  GetWindowTextA(edit, text, sizeof(text));
  EXPECT_STREQ(text, "abcde");
  // Five EN_CHANGE, one per accepted character; the extra characters raise EN_MAXTEXT instead.
  EXPECT_EQ(Commands(EN_CHANGE).size(), 5u);
  EXPECT_FALSE(Commands(EN_MAXTEXT).empty());

  struct Case {
    const char* start;
    size_t limit;
    const char* typed;
    const char* result;
  };
  // Worked rows: "ab" plus one double-byte character is 4 bytes, so limit 4 takes it and refuses
  // the next; limit 5 leaves 1 byte, too few for another double-byte character, which is dropped,
  // not split; with limit 3, "a" and one double-byte character fill it and "b" is dropped.
  const Case cases[] = {
      {"ab", 4, "中文", "ab中"},
      {"ab", 5, "中文", "ab中"},
      {"", 3, "a中b", "a中"},
  };
  for (const auto& c : cases) {
    SetWindowTextA(edit, c.start);
    // -1 as the start clears the selection; the next call puts the caret at the end of the start
    // text, counted in bytes.
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessageA(edit, EM_SETSEL, strlen(c.start), static_cast<LPARAM>(strlen(c.start)));
    SendMessageA(edit, EM_LIMITTEXT, c.limit, 0);
    standin::win32::TypeText(c.typed);
    PumpDialog(dlg);
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ(text, c.result) << c.typed << " into " << c.limit;
  }
  // Backspace takes a double-byte character as a whole.
  SendMessageA(edit, EM_LIMITTEXT, 100, 0);
  SetWindowTextA(edit, "x中");
  // Offset 3 lies after "x" and the two bytes of the double-byte character.
  SendMessageA(edit, EM_SETSEL, 3, 3);
  standin::win32::TapKey(VK_BACK);
  PumpDialog(dlg);
  GetWindowTextA(edit, text, sizeof(text));
  EXPECT_STREQ(text, "x");
  // Replacing the selection.
  SetWindowTextA(edit, "hello world");
  SendMessageA(edit, EM_SETSEL, 0, 5);
  SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("你好"));
  GetWindowTextA(edit, text, sizeof(text));
  EXPECT_STREQ(text, "你好 world");
  DWORD a = 0, b = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  // The caret lands after the 4 inserted bytes.
  EXPECT_EQ(a, 4u);
  EXPECT_EQ(b, 4u);
  // A read-only edit takes no typing.
  SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
  standin::win32::TypeText("zz");
  PumpDialog(dlg);
  GetWindowTextA(edit, text, sizeof(text));
  EXPECT_STREQ(text, "你好 world");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, TheProgressBarKeepsItsPositionInItsRange) {
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 100, 255, 330, 10, owner_,
                             reinterpret_cast<HMENU>(1006), nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  // Each range message returns the previous range packed as MAKELONG(low, high): first the default
  // 0 to 100, then the 0 to 200 just set.
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE32, 0, 200), MAKELONG(0, 100));
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100)), MAKELONG(0, 200));
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 60, 0), 0);
  // PBM_SETPOS returns the previous position; 150 is clamped to the high end, 100.
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 150, 0), 60);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 100);
  // Returns the old position 100 and leaves 100 - 30 = 70.
  EXPECT_EQ(SendMessageA(bar, PBM_DELTAPOS, static_cast<WPARAM>(-30), 0), 100);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 70);
  SendMessageA(bar, PBM_SETSTEP, 40, 0);
  SendMessageA(bar, PBM_STEPIT, 0, 0);
  // A step of 40 from 70 would give 110, past 100, and the position comes out as 110 - 100 = 10.
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 10);  // past the end it starts over
  PBRANGE range{};
  // With wParam FALSE the call returns the high limit and fills the structure with both limits.
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 100);
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
}

TEST_F(DialogTest, ARichEditKeepsTheColourOfEveryRunAndNotifiesByItsMask) {
  HWND view = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 0, 350,
                              152, owner_, reinterpret_cast<HMENU>(1201), nullptr, nullptr);
  ASSERT_NE(view, nullptr);
  int changes = 0;
  Recorder::Get().SetHandler([&](HWND, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) ++changes;
    return std::nullopt;
  });
  SetWindowTextA(view, "x");
  EXPECT_EQ(changes, 0);
  // The previous mask, 0, is returned, and the earlier text change sent nothing; with this mask
  // set, the next change is notified once.
  EXPECT_EQ(SendMessageA(view, EM_SETEVENTMASK, 0, 0x04030009), 0);
  EXPECT_EQ(SendMessageA(view, EM_GETEVENTMASK, 0, 0), 0x04030009);
  // Returns the previous background colour.
  EXPECT_EQ(SendMessageA(view, EM_SETBKGNDCOLOR, 0, 0xFFF2E5), 0x00FFFFFF);
  SetWindowTextA(view, "");
  EXPECT_EQ(changes, 1);

  // Moves the caret to the end, sets the colour for the insertion point only, then inserts; the
  // inserted text takes that colour, so each call makes a new run.
  auto append = [&](const char* text, COLORREF color) {
    SendMessageA(view, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    CHARRANGE end{-1, -1};
    SendMessageA(view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    CHARFORMATA cf{};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = color;
    SendMessageA(view, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    SendMessageA(view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  };
  append(" 我 12:00:00   ", 0x408000);
  append("你好\r", 0);
  append(" 朋友 12:00:01   ", 0xFF0000);
  auto runs = standin::win32::RichEditRuns(view);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, " 我 12:00:00   ");
  EXPECT_EQ(runs[0].color, 0x408000u);
  EXPECT_EQ(runs[1].text, "你好\r");
  EXPECT_EQ(runs[1].color, 0u);
  EXPECT_EQ(runs[2].color, 0xFF0000u);
  // One change from the emptying SetWindowTextA and one for each of the three appends.
  EXPECT_EQ(changes, 4);

  char part[16];
  TEXTRANGEA tr{{1, 3}, part};
  // Positions count bytes here: 1 to 3 covers the two bytes of the first double-byte character,
  // and 2 is returned.
  EXPECT_EQ(SendMessageA(view, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 2);
  EXPECT_STREQ(part, "我");
  CHARFORMATA got{};
  got.cbSize = sizeof(got);
  SendMessageA(view, EM_SETSEL, 1, 3);
  SendMessageA(view, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  // The selection from 1 to 3 lies in the first run and reports that run's colour.
  EXPECT_EQ(got.crTextColor, 0x408000u);
  std::string streamed;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&streamed), 0,
                [](DWORD_PTR cookie, LPBYTE buf, LONG n, LONG* done) -> DWORD {
                  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
                  *done = n;
                  return 0;
                }};
  SendMessageA(view, EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&es));
  // The plain text of the three runs, joined, with colours dropped.
  EXPECT_EQ(streamed, " 我 12:00:00   你好\r 朋友 12:00:01   ");
}

TEST_F(DialogTest, TheTooltipControlRecordsItsTools) {
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner_,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  char text[] = "退出";
  TOOLINFOA ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = owner_;
  ti.uId = 1;
  ti.lpszText = text;
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  char retry[] = "重试";
  ti.lpszText = retry;
  SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  // Deactivates the control, which TooltipTools then reports as inactive.
  SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
  bool active = true;
  auto tools = standin::win32::TooltipTools(tip, &active);
  ASSERT_EQ(tools.size(), 1u);
  // The update replaced the tool's text in place; the tool count stays 1.
  EXPECT_EQ(tools[0].text, "重试");
  EXPECT_FALSE(active);
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

  // Reading the text back honours the buffer size and never cuts a
  // double-byte character.
  struct Case {
    WPARAM size;
    const char* expected;
  } cases[] = {{16, "重试"}, {5, "重试"}, {4, "重"}, {2, ""}};
  for (const Case& c : cases) {
    char buf[16];
    // The 'x' fill shows whether the byte just past the given size was touched.
    std::memset(buf, 'x', sizeof buf);
    ti.lpszText = buf;
    SendMessageA(tip, TTM_GETTEXTA, c.size, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(buf, c.expected) << c.size;
    if (c.size < sizeof buf) {
      EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer of " << c.size;
    }
  }
}

TEST_F(DialogTest, MessageBoxesAreAnsweredByScriptAndRecorded) {
  struct Case {
    UINT flags;
    int answer;
  };
  // With no script, each box answers with its default button: the first one, unless MB_DEFBUTTON2
  // or MB_DEFBUTTON3 picks another.
  const Case defaults[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const auto& c : defaults) EXPECT_EQ(MessageBoxA(owner_, "text", "caption", c.flags), c.answer) << c.flags;
  // A queued answer is used before the responder is asked.
  standin::win32::QueueMessageBoxAnswers({IDNO});
  standin::win32::SetMessageBoxResponder([](const standin::win32::MessageBoxCall& call) {
    return call.text.find("正在更新") != std::string::npos ? IDYES : IDCANCEL;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "正在更新[游戏]程序", "自动更新", MB_YESNO), IDNO);  // queued first
  // The queue is now empty, so the responder answers from the text.
  EXPECT_EQ(MessageBoxA(nullptr, "正在更新[游戏]程序", "自动更新", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "别的", nullptr, MB_OKCANCEL), IDCANCEL);
  auto calls = standin::win32::MessageBoxCalls();
  // Six default calls and three scripted ones, in order, so index 6 is the first scripted call and
  // index 8 is the one with a null caption.
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls[0].owner, owner_);
  EXPECT_EQ(calls[6].caption, "自动更新");
  EXPECT_EQ(calls[6].text, "正在更新[游戏]程序");
  EXPECT_EQ(calls[6].flags, static_cast<UINT>(MB_YESNO));
  // The null caption is recorded as this fixed text.
  EXPECT_EQ(calls[8].caption, "错误");
  standin::win32::ResetUser();
  // ResetUser clears the record of calls.
  EXPECT_TRUE(standin::win32::MessageBoxCalls().empty());
}

}  // namespace

// Menus and the control classes: popup menus answered by the test's
// chooser, owner-drawn menu items, tooltips, rich edit, edit and progress
// bar.

#include <richedit.h>

#include <string>
#include <vector>

#include "afxcmn.h"
#include "mfc_test_support.h"
#include "standin/menu.h"

namespace {

using mfctest::FrameworkTest;
using mfctest::PumpFramework;

// kHistory lies inside the range kInvite to 1134, so it reaches OnOther, while kSend has its own
// handler.
constexpr UINT kSend = 1124;
constexpr UINT kInvite = 1125;
constexpr UINT kHistory = 1129;

class MenuOwner : public CWnd {
 public:
  std::vector<std::string> log;
  BOOL CreatePopup() {
    return CreateEx(0, nullptr, "好友", WS_POPUP | WS_VISIBLE, 0, 0, 150, 620, nullptr, nullptr);
  }

 protected:
  afx_msg void OnSend() { log.push_back("send"); }
  afx_msg void OnOther(UINT id) { log.push_back("command:" + std::to_string(id)); }
  // Logs the popup's index and item count. The top menu has 4 items (send, separator, invite,
  // submenu), and the submenu sits at position 3 with 1 item.
  afx_msg void OnInitMenuPopup(CMenu* menu, UINT index, BOOL) {
    log.push_back("init:" + std::to_string(index) + ":" + std::to_string(menu->GetMenuItemCount()));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuOwner, CWnd)
  ON_COMMAND(kSend, OnSend)
  ON_COMMAND_RANGE(kInvite, 1134, OnOther)
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, APopupMenuChoiceArrivesAsACommand) {
  MenuOwner owner;
  ASSERT_TRUE(owner.CreatePopup());
  struct Case {
    const char* name;
    UINT choice;
    UINT flags;
    BOOL returned;
    std::vector<std::string> commands;
  };
  // A choice of 0 dismisses the menu. A greyed item or an unknown ID gives FALSE and no command.
  // With TPM_RETURNCMD the chosen ID is returned and no command is sent.
  const Case cases[] = {
      {"a command", kSend, TPM_LEFTALIGN, TRUE, {"send"}},
      {"from the submenu", kHistory, TPM_LEFTALIGN, TRUE, {"command:1129"}},
      {"dismissed", 0, TPM_LEFTALIGN, FALSE, {}},
      {"a greyed item", kInvite, TPM_LEFTALIGN, FALSE, {}},
      {"an id the menu does not have", 4242, TPM_LEFTALIGN, FALSE, {}},
      {"returned instead of sent", kSend, TPM_RETURNCMD, static_cast<BOOL>(kSend), {}},
  };
  for (const Case& c : cases) {
    standin::mfc::Reset();
    owner.log.clear();
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    CMenu history;
    ASSERT_TRUE(history.CreatePopupMenu());
    history.AppendMenu(MF_STRING, kHistory, "查看聊天记录");
    menu.AppendMenu(MF_STRING, kSend, "发送消息");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, kInvite, "邀请游戏");
    // Detach hands the submenu handle over to menu, so it is destroyed with menu rather than with
    // history.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(history.Detach()), "记录");
    // CheckMenuItem returns the item's previous check state.
    EXPECT_EQ(menu.CheckMenuItem(kSend, MF_CHECKED), static_cast<UINT>(MF_UNCHECKED));
    // Queues the choice that the next TrackPopupMenu call will make.
    standin::win32::QueuePopupMenuChoices({c.choice});
    EXPECT_EQ(menu.TrackPopupMenu(c.flags, 30, 40, &owner), c.returned) << c.name;
    // The choice is posted: nothing has run yet.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"init:0:4", "init:3:1"})) << c.name;
    owner.log.clear();
    PumpFramework();
    EXPECT_EQ(owner.log, c.commands) << c.name;

    // The recorded call lists the submenu's item after the top items with depth 1, giving 5 items,
    // the last at index 4.
    auto calls = standin::win32::PopupMenuCalls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].owner, owner.m_hWnd);
    EXPECT_EQ(calls[0].x, 30);
    EXPECT_EQ(calls[0].y, 40);
    ASSERT_EQ(calls[0].items.size(), 5u);
    EXPECT_EQ(calls[0].IdOf("发送消息"), kSend);
    EXPECT_TRUE(calls[0].items[0].checked());
    EXPECT_TRUE(calls[0].items[1].separator());
    EXPECT_FALSE(calls[0].items[2].enabled());
    EXPECT_EQ(calls[0].items[4].text, "查看聊天记录");
    EXPECT_EQ(calls[0].items[4].depth, 1);
    // Two menus are alive at this point: the top menu and its submenu.
    EXPECT_EQ(standin::win32::LiveMenuCount(), 2u);
  }
  // The menus went with their objects, the submenu with its menu.
  EXPECT_EQ(standin::win32::LiveMenuCount(), 0u);
}

TEST_F(FrameworkTest, MenuItemsAndStates) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 1, "按Enter键发送消息");
  menu.AppendMenu(MF_STRING, 2, "按Ctrl+Enter键发送消息");
  EXPECT_EQ(menu.GetMenuItemCount(), 2u);
  EXPECT_EQ(menu.GetMenuItemID(1), 2u);
  CString text;
  menu.GetMenuString(1, text, MF_BYPOSITION);
  EXPECT_EQ(text, "按Ctrl+Enter键发送消息");
  EXPECT_EQ(menu.CheckMenuItem(2, MF_CHECKED), static_cast<UINT>(MF_UNCHECKED));
  EXPECT_EQ(menu.CheckMenuItem(2, MF_UNCHECKED), static_cast<UINT>(MF_CHECKED));
  // The test expects 0xFFFFFFFF for an ID the menu does not have.
  EXPECT_EQ(menu.CheckMenuItem(99, MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_EQ(menu.EnableMenuItem(1, MF_GRAYED), static_cast<UINT>(MF_ENABLED));
  EXPECT_EQ(menu.GetMenuState(1, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  // Inserting at position 0 moves the others down, and deleting by command ID removes it again.
  EXPECT_TRUE(menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, 3, "头"));
  EXPECT_EQ(menu.GetMenuItemID(0), 3u);
  EXPECT_TRUE(menu.DeleteMenu(3, MF_BYCOMMAND));
  EXPECT_EQ(menu.GetMenuItemCount(), 2u);
  HMENU h = menu.m_hMenu;
  EXPECT_EQ(CMenu::FromHandle(h), &menu);
  EXPECT_TRUE(menu.DestroyMenu());
  EXPECT_FALSE(::IsMenu(h));
  EXPECT_EQ(menu.m_hMenu, nullptr);
}

// An owner-drawn menu: the owner's WM_MEASUREITEM reaches MeasureItem.
class SkinMenu : public CMenu {
 public:
  std::vector<ULONG_PTR> measured;
  // Records each item's data and gives each item a height of 22.
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    measured.push_back(mis->itemData);
    mis->itemHeight = 22;
  }
};

TEST_F(FrameworkTest, OwnerDrawnMenuItemsAreMeasuredByTheirMenu) {
  MenuOwner owner;
  ASSERT_TRUE(owner.CreatePopup());
  SkinMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  static const char* const items[] = {"发送消息", "邀请游戏"};
  // For MF_OWNERDRAW the string pointer is stored as the item data, which is why measured is
  // compared with the pointers.
  menu.AppendMenu(MF_OWNERDRAW, kSend, items[0]);
  menu.AppendMenu(MF_OWNERDRAW, kInvite, items[1]);
  // The chooser picks the second item, kInvite, which reaches OnOther as command:1125.
  standin::win32::SetPopupMenuChooser([](const standin::win32::PopupMenuCall& call) {
    // Owner-drawn items have no text: they are told apart by their data.
    return call.items[1].id;
  });
  EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN, 0, 0, &owner));
  EXPECT_EQ(menu.measured, (std::vector<ULONG_PTR>{reinterpret_cast<ULONG_PTR>(items[0]),
                                                   reinterpret_cast<ULONG_PTR>(items[1])}));
  PumpFramework();
  EXPECT_EQ(owner.log.back(), "command:1125");
}

TEST_F(FrameworkTest, TooltipsRecordTheirToolsAndTexts) {
  MenuOwner parent;
  ASSERT_TRUE(parent.CreatePopup());
  CButton exit_button;
  ASSERT_TRUE(exit_button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(60, 550, 117, 573), &parent, IDOK));
  CToolTipCtrl tip;
  // AddTool by window uses the button's HWND as the tool ID, as checked below.
  ASSERT_TRUE(tip.Create(&exit_button));
  EXPECT_TRUE(tip.AddTool(&exit_button, "退出"));
  tip.Activate(TRUE);
  bool active = false;
  auto tools = standin::win32::TooltipTools(tip.m_hWnd, &active);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].id, reinterpret_cast<UINT_PTR>(exit_button.m_hWnd));
  EXPECT_EQ(tools[0].text, "退出");
  EXPECT_TRUE(active);
  tip.UpdateTipText("重试", &exit_button);
  CString text;
  tip.GetText(text, &exit_button);
  EXPECT_EQ(text, "重试");
  EXPECT_EQ(tip.GetToolCount(), 1);
  tip.Activate(FALSE);
  standin::win32::TooltipTools(tip.m_hWnd, &active);
  EXPECT_FALSE(active);
  tip.DelTool(&exit_button);
  EXPECT_EQ(tip.GetToolCount(), 0);
}

// Moves the selection to the end, sets the colour for it and inserts there, so each call adds one
// coloured run.
void Append(CRichEditCtrl& view, const char* text, COLORREF color) {
  view.SetSel(-1, -1);
  CHARFORMATA cf{};
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = color;
  view.SetSelectionCharFormat(cf);
  view.ReplaceSel(text);
}

TEST_F(FrameworkTest, RichEditKeepsColouredLinesAndItsSettings) {
  MenuOwner parent;
  ASSERT_TRUE(parent.CreatePopup());
  CRichEditCtrl view;
  ASSERT_TRUE(view.Create(WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(5, 49, 355, 201), &parent, 1201));
  // SetEventMask returns the previous mask, 0 for a new control.
  EXPECT_EQ(view.SetEventMask(ENM_CHANGE | ENM_SCROLLEVENTS | ENM_KEYEVENTS | ENM_MOUSEEVENTS | ENM_LINK), 0u);
  EXPECT_EQ(view.GetEventMask(), 0x04030009u);
  view.SetBackgroundColor(FALSE, 0xFFF2E5);
  // SetBackgroundColor returns the previous colour.
  EXPECT_EQ(view.SetBackgroundColor(FALSE, 0xFFFFFF), 0xFFF2E5u);

  Append(view, " 我 12:00:01   ", 0x408000);
  // The leading "\r" starts a new line, and the run keeps it in its text.
  Append(view, "\r你好", 0);
  EXPECT_EQ(standin::mfc::TextLines(view.m_hWnd), (std::vector<std::string>{" 我 12:00:01   ", "你好"}));
  auto runs = standin::win32::RichEditRuns(view.m_hWnd);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].color, 0x408000u);
  EXPECT_EQ(runs[1].text, "\r你好");
  // The length is compared with the byte size of the multi-byte string.
  EXPECT_EQ(view.GetTextLength(), static_cast<LONG>(std::string(" 我 12:00:01   \r你好").size()));

  // A read-only view is not cleared through the selection; its text is replaced.
  view.SetSel(0, -1);
  view.Clear();
  EXPECT_EQ(standin::mfc::TextLines(view.m_hWnd).size(), 2u);
  view.SetWindowText("");
  EXPECT_EQ(view.GetTextLength(), 0);
  EXPECT_EQ(standin::mfc::TextLines(view.m_hWnd), std::vector<std::string>{""});
}

TEST_F(FrameworkTest, EditLimitsSelectionAndReplacement) {
  MenuOwner parent;
  ASSERT_TRUE(parent.CreatePopup());
  CEdit input;
  ASSERT_TRUE(input.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(5, 224, 355, 331), &parent, 1203));
  // The limit is 6 bytes, so "cd" does not fit after the two double-byte characters.
  input.LimitText(6);
  EXPECT_EQ(input.GetLimitText(), 6u);
  input.SetFocus();
  standin::win32::TypeText("ab中文cd");
  PumpFramework();
  // Six bytes fit: a double-byte character is never cut.
  EXPECT_EQ(mfctest::TextOf(input.m_hWnd), "ab中文");
  // Offsets 2 to 4 cover the first double-byte character, which ReplaceSel then replaces with "x".
  input.SetSel(2, 4);
  int start = 0, end = 0;
  input.GetSel(start, end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  input.ReplaceSel("x");
  EXPECT_EQ(mfctest::TextOf(input.m_hWnd), "abx文");
  input.SetSel(0, -1);
  input.Clear();
  EXPECT_EQ(input.GetWindowTextLength(), 0);
}

TEST_F(FrameworkTest, ProgressBarRangeAndPosition) {
  MenuOwner parent;
  ASSERT_TRUE(parent.CreatePopup());
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_VISIBLE, CRect(100, 255, 430, 265), &parent, 1006));
  bar.SetRange(0, 100);
  bar.SetPos(60);
  EXPECT_EQ(bar.GetPos(), 60);
  // SetPos returns the previous position, and 130 is clamped to the top of the range, 100.
  EXPECT_EQ(bar.SetPos(130), 60);
  EXPECT_EQ(bar.GetPos(), 100);
  // SetRange32 takes bounds outside the 16-bit range, such as 100000.
  bar.SetRange32(-5, 100000);
  int lo = 0, hi = 0;
  bar.GetRange(lo, hi);
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 100000);
}

}  // namespace

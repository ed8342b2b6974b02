// Popup menus and their scripted choices.

#include "user_test_support.h"

namespace {

using usertest::MakeWindow;
using usertest::Recorder;
using usertest::UserTest;

// Fixture that builds a menu of four items owned by a visible popup window: string 1124, a
// separator, owner-drawn 1125, and a submenu holding grayed 1200. The recorder is cleared last, so
// tests see only the messages that come after setup.
class MenuTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    owner_ = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    sub_ = CreatePopupMenu();
    menu_ = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(menu_, MF_STRING, 1124, "发送消息"));
    ASSERT_TRUE(AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr));
    // With MF_OWNERDRAW the last argument is item data, not text; the tracking test expects this
    // same pointer back as itemData in WM_MEASUREITEM.
    ASSERT_TRUE(AppendMenuA(menu_, MF_OWNERDRAW, 1125, reinterpret_cast<LPCSTR>(&data_)));
    ASSERT_TRUE(AppendMenuA(sub_, MF_STRING | MF_GRAYED, 1200, "不能选"));
    ASSERT_TRUE(AppendMenuA(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), "更多"));
    Recorder::Get().Clear();
  }
  void TearDown() override {
    // sub_ is attached to menu_ as a popup item, so only menu_ is destroyed here.
    DestroyMenu(menu_);
    UserTest::TearDown();
  }
  // Pumps first because commands are posted, not sent; without the pump, WM_COMMAND messages still
  // queued would be missed. Returns their wParams in dispatch order.
  std::vector<WPARAM> Commands() {
    standin::win32::PumpUntilIdle();
    std::vector<WPARAM> ids;
    for (auto& r : Recorder::Get().Of(WM_COMMAND, owner_)) ids.push_back(r.wparam);
    return ids;
  }
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU sub_ = nullptr;
  // Only its address is used, as the owner-drawn item's data.
  int data_ = 0;
};

TEST_F(MenuTest, ItemsAreFoundByPositionOrCommandAndKeepTheirState) {
  EXPECT_EQ(GetMenuItemCount(menu_), 4);
  EXPECT_EQ(GetMenuItemID(menu_, 0), 1124u);
  // A separator has id 0, and a popup item at position 3 reports -1 instead of an id.
  EXPECT_EQ(GetMenuItemID(menu_, 1), 0u);
  EXPECT_EQ(GetMenuItemID(menu_, 3), static_cast<UINT>(-1));
  EXPECT_EQ(GetSubMenu(menu_, 3), sub_);
  char text[32];
  EXPECT_EQ(GetMenuStringA(menu_, 3, text, sizeof(text), MF_BYPOSITION), 4);
  EXPECT_STREQ(text, "更多");
  // CheckMenuItem returns the previous check state, so the first call reports unchecked and the
  // second reports checked; an unknown command gives -1.
  EXPECT_EQ(CheckMenuItem(menu_, 1124, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(menu_, 0, MF_BYPOSITION | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu_, 4242, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
  // Commands are found in submenus too.
  EXPECT_EQ(EnableMenuItem(menu_, 1200, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(GetMenuState(menu_, 1200, MF_BYCOMMAND), static_cast<UINT>(MF_ENABLED));
  // For a popup item the state carries MF_POPUP plus the submenu's item count from bit 8 up; the
  // one item in sub_ gives 1 << 8.
  EXPECT_EQ(GetMenuState(menu_, 3, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (1 << 8)));
  // Inserting at position 0 shifts every item by one, so the count becomes 5 and the submenu moves
  // to position 4.
  EXPECT_TRUE(InsertMenuA(menu_, 0, MF_BYPOSITION | MF_STRING, 1100, "首项"));
  EXPECT_EQ(GetMenuItemID(menu_, 0), 1100u);
  // Deleting the popup item also destroys sub_, which IsMenu confirms, and the count drops back to
  // 4.
  EXPECT_TRUE(DeleteMenu(menu_, 4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub_));
  EXPECT_EQ(GetMenuItemCount(menu_), 4);
}

TEST_F(MenuTest, TrackingAsksTheScriptAndPostsTheChosenCommand) {
  Recorder::Get().SetHandler([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    // wParam of WM_INITMENUPOPUP is the menu about to show; the check set here must appear in the
    // recorded items.
    if (msg == WM_INITMENUPOPUP) CheckMenuItem(reinterpret_cast<HMENU>(wp), 1124, MF_BYCOMMAND | MF_CHECKED);
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      EXPECT_EQ(mis->CtlType, static_cast<UINT>(ODT_MENU));
      EXPECT_EQ(mis->itemID, 1125u);
      EXPECT_EQ(mis->itemData, reinterpret_cast<ULONG_PTR>(&data_));
      return TRUE;
    }
    return std::nullopt;
  });
  // Queues one scripted pick, 1125, for the next tracked menu.
  standin::win32::QueueMenuChoices({1125});
  EXPECT_TRUE(TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, 30, 40, 0, owner_, nullptr));
  EXPECT_EQ(Recorder::Get().Messages({WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_EXITMENULOOP}, owner_),
            (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_EXITMENULOOP}));
  EXPECT_TRUE(Recorder::Get().Of(WM_COMMAND, owner_).empty());  // posted, not sent
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{1125}));
  // One record per TrackPopupMenu call, holding the position and the items as they stood after
  // WM_INITMENUPOPUP, which is why item 0 shows as checked.
  auto calls = standin::win32::MenuCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].x, 30);
  EXPECT_EQ(calls[0].y, 40);
  ASSERT_EQ(calls[0].items.size(), 4u);
  EXPECT_EQ(calls[0].items[0].text, "发送消息");
  EXPECT_TRUE(calls[0].items[0].flags & MF_CHECKED);
  EXPECT_TRUE(calls[0].items[1].flags & MF_SEPARATOR);
  EXPECT_TRUE(calls[0].items[3].flags & MF_POPUP);
}

TEST_F(MenuTest, OnlyChoosableCommandsAreTaken) {
  // Each case: the picks queued, the tracking flags, the expected return and the commands expected
  // to be posted.
  struct Case {
    std::vector<UINT> queued;
    UINT flags;
    BOOL result;
    std::vector<WPARAM> commands;
  };
  const Case cases[] = {
      {{}, 0, TRUE, {}},                          // no script: dismissed
      {{1124}, TPM_RETURNCMD, 1124, {}},          // returned, not posted
      {{1200}, TPM_RETURNCMD, 0, {}},             // grayed
      {{4242}, 0, TRUE, {}},                      // not in the menu
  };
  for (const auto& c : cases) {
    // Cleared each round so one case's commands do not count in the next.
    Recorder::Get().Clear();
    standin::win32::QueueMenuChoices(c.queued);
    EXPECT_EQ(TrackPopupMenu(menu_, c.flags, 0, 0, 0, owner_, nullptr), c.result);
    EXPECT_EQ(Commands(), c.commands);
  }
  // A responder chooses from the recorded call instead of a queue: here the first item's id, 1124,
  // which TPM_RETURNCMD returns.
  standin::win32::SetMenuResponder([](const standin::win32::MenuCall& call) { return call.items[0].id; });
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner_, nullptr), 1124);
}

}  // namespace

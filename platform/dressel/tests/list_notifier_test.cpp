// The tabbed contact list, the popup notifier, owner-drawn menus and the
// image manager: items and tabs, what they paint, the mouse events they
// report; the notice rising, staying, sinking and being replaced.

#include "Dressel/SkinMenu.h"
#include "Dressel/SkinOutBarCtrlEx.h"
#include "Dressel/SkinTaskbarNotifier.h"
#include "Pictavo/ximage.h"
#include "dressel_support.h"
#include "standin/menu.h"

namespace {

using namespace dressel_test;

// A top-level window that records what its children tell it.
class Host : public CWnd {
 public:
  // One (wParam, lParam) pair per WM_USER + 1 message, in arrival order; the list tests read the
  // code from the first and the item index from the second.
  std::vector<std::pair<WPARAM, LPARAM>> events;
  // Counts WM_USER + 123 messages, which the notifier tests expect one click on the notice text to
  // send.
  int clicks = 0;
  BOOL Make() {
    // A visible popup at (100, 100), 300 x 400, so it can own child windows and receive their
    // messages.
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "host", WS_POPUP | WS_VISIBLE, 100, 100, 300, 400,
                    nullptr, nullptr);
  }

 protected:
  afx_msg LRESULT OnList(WPARAM w, LPARAM l) {
    events.emplace_back(w, l);
    return 0;
  }
  // Returns 1 rather than 0, unlike OnList; the tests only count the calls.
  afx_msg LRESULT OnNotice(WPARAM, LPARAM) {
    ++clicks;
    return 1;
  }
  DECLARE_MESSAGE_MAP()
};

// Routes the two private messages to their recorders; any other message falls through to CWnd.
BEGIN_MESSAGE_MAP(Host, CWnd)
  ON_MESSAGE(WM_USER + 1, OnList)
  ON_MESSAGE(WM_USER + 123, OnNotice)
END_MESSAGE_MAP()

class ListTest : public SkinTest {
 protected:
  // The tab image is written before InsertTabPannel names it, since the skin manager loads it from
  // the working directory that SkinTest set. The list rectangle is 148 x 285, the client size the
  // paint and scroll tests assume.
  void SetUp() override {
    SkinTest::SetUp();
    Skin("data/tab.png", Png(8, 8, 0xFF336699));
    ASSERT_TRUE(host.Make());
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(1, 23, 149, 308), &host, 0));
    // Without this the list would have no window to report its mouse events to, and host.events
    // would stay empty.
    list.m_pNotifyWnd = &host;
    const char* tabs[] = {"我的好友(0/0)", "陌生人", "黑名单"};
    // Each tab is expected at the index it was inserted at: 0, 1 and 2.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.InsertTabPannel(tabs[i], i, "data\\tab.png"), i);
    list.SetSelTab(0);
  }
  void TearDown() override {
    list.DestroyWindow();
    host.DestroyWindow();
    SkinTest::TearDown();
  }
  std::vector<std::string> Texts(int tab) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(tab); ++i) out.push_back(std::string(list.GetItemText(tab, i)));
    return out;
  }
  // Screen point inside item i of the current tab.
  POINT ItemPoint(int i) {
    // ItemRect is in client coordinates, but ClickMouse takes screen ones, hence the conversion.
    CRect r = list.ItemRect(i);
    list.ClientToScreen(&r);
    return POINT{r.left + 40, r.top + r.Height() / 2};
  }
  Host host;
  CSkinOutBarCtrlEx list;
};

TEST_F(ListTest, KeepsItemsPerTabInTheirOrder) {
  // InsertItem's second argument is the position. Inserting at 0 puts an item first; 99 is past
  // the end and appends; -1 on an empty tab gives 0; tab 3 does not exist, so -1 is returned.
  EXPECT_EQ(list.InsertItem(0, 0, "张三", "1001", nullptr, FALSE, 1001), 0);
  EXPECT_EQ(list.InsertItem(0, 99, "李四", "1002", nullptr, TRUE, 1002), 1);
  EXPECT_EQ(list.InsertItem(0, 0, "王五", "1003", nullptr, FALSE, 1003), 0);
  EXPECT_EQ(list.InsertItem(2, -1, "坏人", "9", nullptr, TRUE, 9), 0);
  EXPECT_EQ(list.InsertItem(3, 0, "x", "", nullptr, FALSE, 1), -1);
  // 王五 went in front of 张三, and 李四 was appended, so 李四 is item 2 with user data 1002 and the
  // offline flag.
  EXPECT_EQ(Texts(0), (std::vector<std::string>{"王五", "张三", "李四"}));
  EXPECT_EQ(list.GetItemUserData(0, 2), 1002u);
  EXPECT_EQ(list.GetItemText2(0, 2), "1002");
  EXPECT_TRUE(list.IsItemOffline(0, 2));
  EXPECT_EQ(list.GetItemCount(2), 1);
  // Removes 张三 at index 1; index 5 is out of range and gives FALSE.
  EXPECT_TRUE(list.RemoveItem(0, 1));
  EXPECT_FALSE(list.RemoveItem(0, 5));
  EXPECT_EQ(Texts(0), (std::vector<std::string>{"王五", "李四"}));
  // With a tab index only that tab is emptied; with no argument every tab is emptied.
  list.RemoveAllItem(0);
  EXPECT_EQ(list.GetItemCount(0), 0);
  EXPECT_EQ(list.GetItemCount(2), 1);
  list.RemoveAllItem();
  EXPECT_EQ(list.GetItemCount(2), 0);
  list.SetTabText(0, "我的好友(1/3)");
  EXPECT_EQ(list.GetTabText(0), "我的好友(1/3)");
  // A missing tab yields 0, not a failure.
  EXPECT_EQ(list.GetItemUserData(7, 0), 0u);
}

TEST_F(ListTest, PaintsHeadersAndItemsGreyWhenOffline) {
  list.InsertItem(0, -1, "张三", "1001", nullptr, FALSE, 1001);
  list.InsertItem(0, -1, "李四", "1002", nullptr, TRUE, 1002);
  // Painting happens while messages are pumped, so the window is read only afterwards.
  Pump();
  auto px = standin::gdi::ReadWindow(list.m_hWnd);
  ASSERT_EQ(px.width, 148);
  // With tab 0 selected, its header stays at the top while tabs 1 and 2 stack at the bottom, each
  // kTabHeight tall.
  EXPECT_EQ(px.At(2, 2), 0xFF336699u);                                   // tab 0 at the top
  EXPECT_EQ(px.At(2, px.height - 2), 0xFF336699u);                       // tab 2 at the bottom
  EXPECT_EQ(px.At(2, px.height - CSkinOutBarCtrlEx::kTabHeight - 2), 0xFF336699u);  // tab 1 above it
  const RECT online = list.ItemRect(0), offline = list.ItemRect(1);
  // Each item's text shows only the colour of its own state: online text in item 0, offline text
  // in item 1.
  EXPECT_GT(CountPixels(px, Argb(CSkinOutBarCtrlEx::kOnlineText), online), 0);
  EXPECT_EQ(CountPixels(px, Argb(CSkinOutBarCtrlEx::kOfflineText), online), 0);
  EXPECT_GT(CountPixels(px, Argb(CSkinOutBarCtrlEx::kOfflineText), offline), 0);
  EXPECT_EQ(CountPixels(px, Argb(CSkinOutBarCtrlEx::kOnlineText), offline), 0);

  // A picture goes at the left of its item.
  Skin("data/face.png", Png(24, 24, 0xFF00AA00));
  CxImage face((dir.WinPath() + "data\\face.png").c_str());
  list.InsertItem(0, 0, "王五", "1003", &face, FALSE, 1003);
  Pump();
  px = standin::gdi::ReadWindow(list.m_hWnd);
  const CRect first = list.ItemRect(0);
  EXPECT_EQ(px.At(first.left + 10, first.top + 10), 0xFF00AA00u);
  list.RemoveItem(0, 0);  // before the picture goes
}

TEST_F(ListTest, ReportsClicksDoubleClicksAndContextMenusByIndex) {
  list.InsertItem(0, -1, "张三", "1001", nullptr, FALSE, 1001);
  list.InsertItem(0, -1, "李四", "1002", nullptr, TRUE, 1002);
  // Expected events: a click on item 1 gives (1, 1); two quick clicks on item 0 give (1, 0) then
  // (3, 0), so the second click reports a double click and not a second click; a right click on
  // item 1 gives (2, 1).
  POINT second = ItemPoint(1);
  standin::win32::ClickMouse(second.x, second.y);
  Pump();
  // The clock is manual, so without this jump clicks at different items would fall within the
  // double-click time.
  standin::win32::AdvanceClock(1000);  // not a double click with what follows
  POINT first = ItemPoint(0);
  standin::win32::ClickMouse(first.x, first.y);
  standin::win32::ClickMouse(first.x, first.y);
  Pump();
  standin::win32::AdvanceClock(1000);
  standin::win32::ClickMouse(second.x, second.y, standin::win32::Mouse::Right);
  Pump();
  using E = std::pair<WPARAM, LPARAM>;
  EXPECT_EQ(host.events, (std::vector<E>{{1, 1}, {1, 0}, {3, 0}, {2, 1}}));

  // A header selects its tab; the items below are the new tab's.
  host.events.clear();
  // Clicking a lower header selects that tab and reports nothing to the host. Afterwards tab 2
  // sits under headers 0 and 1, so its top is 2 * kTabHeight.
  CRect header = list.TabRect(2);
  list.ClientToScreen(&header);
  standin::win32::AdvanceClock(1000);
  standin::win32::ClickMouse(header.left + 20, header.top + 5);
  Pump();
  EXPECT_EQ(list.GetCurrentTabIndex(), 2);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(list.TabRect(2).top, 2 * CSkinOutBarCtrlEx::kTabHeight);
}

TEST_F(ListTest, ItemsThatDoNotFitScrollWithTheWheel) {
  // 285 pixels: three headers of 25 leave 210, room for 7 items of 28.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "好友" + std::to_string(i);
    list.InsertItem(0, -1, name.c_str(), "", nullptr, FALSE, 100 + i);
  }
  // One header above (25) and two below (235 to 285) leave the band from 25 to 235.
  EXPECT_EQ(list.ItemsRect(), CRect(0, 25, 148, 235));
  // Clicks the given row of the band and returns the index the list reported, or -1 if nothing was
  // reported. The clock jump keeps successive clicks from pairing into double clicks.
  auto clickedItem = [&](int row) {
    host.events.clear();
    CRect band = list.ItemsRect();
    list.ClientToScreen(&band);
    standin::win32::AdvanceClock(1000);
    standin::win32::ClickMouse(band.left + 40, band.top + row * CSkinOutBarCtrlEx::kItemHeight + 5);
    Pump();
    return host.events.empty() ? -1 : static_cast<int>(host.events.back().second);
  };
  auto wheel = [&](int notches) {
    standin::win32::RollMouseWheel(notches * WHEEL_DELTA);
    Pump();
  };
  EXPECT_EQ(clickedItem(0), 0);  // the click also gives the list the focus
  struct Step {
    int notches;
    int top;
  };
  // Down 3 per notch, held at 20 - 7 = 13; up again, held at 0.
  const Step steps[] = {{-1, 3}, {-3, 12}, {-1, 13}, {-5, 13}, {2, 7}, {9, 0}};
  for (const Step& st : steps) {
    wheel(st.notches);
    // Streaming the notch count names the failing step.
    EXPECT_EQ(list.GetTopIndex(), st.top) << st.notches;
  }
  // Two notches down from 0 give a top index of 6, so row 0 is item 6 and row 6 is item 12.
  wheel(-2);
  EXPECT_EQ(clickedItem(0), 6);
  EXPECT_EQ(clickedItem(6), 12);
  // The headers still take their clicks; an item scrolled under a header
  // is not hit.
  EXPECT_EQ(list.ItemRect(0).bottom, 25 - 6 * CSkinOutBarCtrlEx::kItemHeight + 28);
  auto px = standin::gdi::ReadWindow(list.m_hWnd);
  EXPECT_EQ(px.At(2, 2), 0xFF336699u);  // the header, not an item
  // The thumb at the right edge: 7 of 20 items, from item 6.
  const int thumbTop = 25 + 210 * 6 / 20;
  EXPECT_EQ(px.At(146, thumbTop + 2), Argb(CSkinOutBarCtrlEx::kThumb));
  EXPECT_NE(px.At(146, 26), Argb(CSkinOutBarCtrlEx::kThumb));

  // Removing items pulls the list back; another tab starts at its top.
  for (int i = 0; i < 10; ++i) list.RemoveItem(0, 0);
  EXPECT_EQ(list.GetTopIndex(), 3);
  list.SetSelTab(1);
  // The top index is not kept per tab: switching back to tab 0 starts at 0 again.
  EXPECT_EQ(list.GetTopIndex(), 0);
  list.SetSelTab(0);
  EXPECT_EQ(list.GetTopIndex(), 0);
  wheel(-1);
  EXPECT_EQ(list.GetTopIndex(), 3);
  // Everything fits again: no scrolling, no thumb.
  for (int i = 0; i < 5; ++i) list.RemoveItem(0, 0);
  EXPECT_EQ(list.GetTopIndex(), 0);
  Pump();
  px = standin::gdi::ReadWindow(list.m_hWnd);
  EXPECT_EQ(CountPixels(px, Argb(CSkinOutBarCtrlEx::kThumb), RECT{0, 0, 148, 285}), 0);
}

class NotifierTest : public SkinTest {
 protected:
  // Text colours before and under the cursor. kSkin fills the skin image everywhere except its
  // key-coloured corner.
  static constexpr COLORREF kNormal = RGB(3, 8, 120), kSelected = RGB(0, 0, 200);
  static constexpr uint32_t kSkin = 0xFF80C0FF;
  // 300 ms over 40 pixels gives 7 by integer division. A window timer fires no more often than
  // USER_TIMER_MINIMUM, so one animation step is the larger of the two.
  static constexpr UINT kStep = std::max<UINT>(300 / 40, USER_TIMER_MINIMUM);
  void SetUp() override {
    SkinTest::SetUp();
    standin::win32::SetScreenSize(1024, 768);  // work area bottom 738
    // Only pixel (0, 0) has the key colour, matching the 255, 0, 255 passed to SetSkin, so the
    // window region must leave out just that pixel.
    Skin("data/pop.png", Png(60, 40, kSkin, {{0, 0, kKey}}));
    ASSERT_TRUE(host.Make());
    ASSERT_TRUE(notifier.Create(&host));
    ASSERT_TRUE(notifier.SetSkin("data\\pop.png", 255, 0, 255));
    notifier.SetTextFont("宋体", 90, CSkinTaskbarNotifier::StyleNormal, CSkinTaskbarNotifier::StyleUnderline);
    notifier.SetTextColor(kNormal, kSelected);
    // The text is drawn and hit-tested only inside this rectangle of the 60 x 40 skin.
    notifier.SetTextRect(RECT{10, 10, 50, 30});
  }
  void TearDown() override {
    notifier.DestroyWindow();
    host.DestroyWindow();
    SkinTest::TearDown();
  }
  CRect Place() {
    CRect r;
    notifier.GetWindowRect(&r);
    return r;
  }
  // n steps of the animation (a window timer runs once however late it is).
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      standin::win32::AdvanceClock(kStep);
      Pump();
    }
  }
  // Runs the clock in steps until the notice reaches the state.
  bool RunUntil(CSkinTaskbarNotifier::State state, int bound_ms = 10000) {
    // Moves 1 ms at a time, so the loop stops at the first millisecond the state holds; the
    // stay-time checks later count from exactly that moment.
    for (int t = 0; t < bound_ms && notifier.GetState() != state; ++t) {
      standin::win32::AdvanceClock(1);
      Pump();
    }
    return notifier.GetState() == state;
  }
  Host host;
  CSkinTaskbarNotifier notifier;
};

TEST_F(NotifierTest, RisesFromTheTaskbarStaysAndSinks) {
  EXPECT_EQ(notifier.GetSkinWidth(), 60);
  EXPECT_EQ(notifier.GetSkinHeight(), 40);
  // The window stays hidden until the first timer step.
  notifier.Show("ab", 300, 2000, 300, 1);
  Pump();
  EXPECT_FALSE(notifier.IsWindowVisible());
  // 40 steps of 1 pixel over 300 ms: one step every 7 ms, as often as a
  // window timer runs.
  standin::win32::AdvanceClock(kStep);
  Pump();
  EXPECT_TRUE(notifier.IsWindowVisible());
  // One step shows a 1-pixel strip at the right edge (1024 - 60 = 964), resting on the work-area
  // bottom at 738, and it grows upward one pixel per step.
  EXPECT_EQ(Place(), CRect(964, 737, 1024, 738));
  Steps(19);
  EXPECT_EQ(Place().Height(), 20);
  ASSERT_TRUE(RunUntil(CSkinTaskbarNotifier::Waiting));
  // Fully risen: 738 - 40 = 698.
  EXPECT_EQ(Place(), CRect(964, 698, 1024, 738));

  auto px = standin::gdi::ReadWindow(notifier.m_hWnd);
  // Pixel (5, 35) lies outside the text rectangle, so it shows the skin colour.
  EXPECT_EQ(px.At(5, 35), kSkin);
  EXPECT_GT(CountPixels(px, Argb(kNormal), RECT{10, 10, 50, 30}), 0);
  EXPECT_EQ(CountPixels(px, Argb(kNormal), RECT{0, 30, 60, 40}), 0);
  HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(notifier.m_hWnd, shape), ERROR);
  EXPECT_FALSE(::PtInRegion(shape, 0, 0));
  EXPECT_TRUE(::PtInRegion(shape, 1, 0));
  ::DeleteObject(shape);

  // It stays its time, then sinks back below the work area.
  standin::win32::AdvanceClock(1999);
  Pump();
  EXPECT_EQ(notifier.GetState(), CSkinTaskbarNotifier::Waiting);
  standin::win32::AdvanceClock(1);
  Pump();
  EXPECT_EQ(notifier.GetState(), CSkinTaskbarNotifier::Disappearing);
  Steps(10);
  // Ten steps down leave 30 pixels showing, from 708 to 738.
  EXPECT_EQ(Place(), CRect(964, 708, 1024, 738));
  ASSERT_TRUE(RunUntil(CSkinTaskbarNotifier::Hidden));
  EXPECT_FALSE(notifier.IsWindowVisible());
  // Once hidden, no timer may be left running.
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
}

TEST_F(NotifierTest, ANewNoticeReplacesTheOneOnScreen) {
  notifier.Show("first", 300, 2000, 300, 1);
  ASSERT_TRUE(RunUntil(CSkinTaskbarNotifier::Waiting));
  // Hide makes the window invisible at once, without sinking.
  notifier.Hide();
  EXPECT_FALSE(notifier.IsWindowVisible());
  notifier.Show("second", 300, 2000, 300, 1);
  EXPECT_EQ(notifier.GetText(), "second");
  standin::win32::AdvanceClock(kStep);
  Pump();
  // After Hide, the next notice starts again from a 1-pixel strip.
  EXPECT_EQ(Place().Height(), 1);  // rises again from the bottom
  ASSERT_TRUE(RunUntil(CSkinTaskbarNotifier::Waiting));
  // Without Hide, a notice while one is up takes the text and stays up.
  notifier.Show("third", 300, 2000, 300, 1);
  ASSERT_TRUE(RunUntil(CSkinTaskbarNotifier::Waiting));
  EXPECT_EQ(notifier.GetText(), "third");
  EXPECT_EQ(Place().Height(), 40);
}

TEST_F(NotifierTest, TheCursorOnTheTextSelectsItHoldsTheNoticeAndAClickTellsTheParent) {
  notifier.Show("ab", 300, 2000, 300, 1);
  ASSERT_TRUE(RunUntil(CSkinTaskbarNotifier::Waiting));
  // Skin point (20, 20) lies inside the text rectangle, so hovering there switches the text to the
  // selected colour.
  standin::win32::MoveMouse(964 + 20, 698 + 20);
  Pump();
  auto px = standin::gdi::ReadWindow(notifier.m_hWnd);
  EXPECT_GT(CountPixels(px, Argb(kSelected), RECT{10, 10, 50, 30}), 0);
  EXPECT_EQ(CountPixels(px, Argb(kNormal), RECT{10, 10, 50, 30}), 0);
  // 5000 ms is past the 2000 ms stay, yet with the cursor on the text the notice keeps waiting.
  standin::win32::AdvanceClock(5000);
  Pump();
  EXPECT_EQ(notifier.GetState(), CSkinTaskbarNotifier::Waiting);
  standin::win32::ClickMouse(964 + 20, 698 + 20);
  Pump();
  EXPECT_EQ(host.clicks, 1);
  // Skin point (55, 35) is outside the text rectangle, so the click sends nothing.
  standin::win32::ClickMouse(964 + 55, 698 + 35);  // off the text
  Pump();
  EXPECT_EQ(host.clicks, 1);
  // Moving the cursor away lets the stay run out again, so the notice sinks and hides.
  standin::win32::MoveMouse(10, 10);
  Pump();
  ASSERT_TRUE(RunUntil(CSkinTaskbarNotifier::Hidden));
}

TEST_F(NotifierTest, NothingShowsWithoutAWindowOrASkin) {
  CSkinTaskbarNotifier loose;
  // A notifier whose window was never created ignores Show.
  loose.Show("x");
  EXPECT_EQ(loose.GetState(), CSkinTaskbarNotifier::Hidden);
  // A failed SetSkin leaves the notifier unable to show, even though SetUp had loaded a valid
  // skin.
  EXPECT_FALSE(notifier.SetSkin("data\\missing.png", 255, 0, 255));
  notifier.Show("x");
  EXPECT_EQ(notifier.GetState(), CSkinTaskbarNotifier::Hidden);
}

class MenuTest : public SkinTest {};

TEST_F(MenuTest, BuildsOwnerDrawnItemsThatTheOwnerMeasuresAndDraws) {
  Host owner;
  ASSERT_TRUE(owner.Make());
  CSkinMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.m_crBackground = 0xFCE4C6;
  menu.m_crSelected = 0xFF9966;
  menu.m_crSelectedBorder = 0xDEC040;
  menu.m_crSideBar = 0xCD8607;
  // The bar width, 12, is the width the drawing checks below take for the side bar.
  menu.AddSideBar(new CSkinMenuSideBar(12, "朗趣游戏", nullptr, 0, 0));
  ASSERT_TRUE(menu.AppendODMenu(0, new CSkinMenuText(0, "张三", 0x811E07, nullptr)));
  ASSERT_TRUE(menu.AppendSeparator());
  ASSERT_TRUE(menu.AppendODMenu(MF_CHECKED, new CSkinMenuText(1124, "按Enter键发送消息", 0x811E07, nullptr)));
  standin::win32::QueuePopupMenuChoices({1124});
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 1124);
  auto calls = standin::win32::PopupMenuCalls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].items.size(), 3u);
  EXPECT_TRUE(calls[0].items[0].flags & MF_OWNERDRAW);
  EXPECT_TRUE(calls[0].items[1].separator());
  EXPECT_EQ(calls[0].items[2].id, 1124u);
  EXPECT_TRUE(calls[0].items[2].checked());

  // Drawn chosen: side bar, highlight, frame, text.
  const int w = 160, h = CSkinMenu::kItemHeight;
  // The bitmap is made compatible with the screen DC, not the memory DC, because a memory DC's
  // default bitmap would give a monochrome result.
  HDC dc = ::CreateCompatibleDC(nullptr);
  HDC screen = ::GetDC(nullptr);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_MENU;
  dis.itemID = 1124;
  dis.itemState = ODS_SELECTED;
  dis.hDC = dc;
  dis.rcItem = RECT{0, 0, w, h};
  dis.itemData = calls[0].items[2].data;
  menu.DrawItem(&dis);
  ::SelectObject(dc, old);
  auto px = standin::gdi::ReadBitmap(bitmap);
  // Column 5 is inside the 12-pixel bar. Column 12 is the selection frame's left edge just past
  // the bar. Point (20, 5) is inside the highlight. The text colour is looked for only to the
  // right of the bar and the icon column.
  EXPECT_EQ(px.At(5, 20), Argb(0xCD8607));  // below the bar's title
  EXPECT_EQ(px.At(12, 0), Argb(0xDEC040));
  EXPECT_EQ(px.At(20, 5), Argb(0xFF9966));
  EXPECT_GT(CountPixels(px, Argb(0x811E07), RECT{12 + CSkinMenu::kIconWidth, 0, w, h}), 0);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);

  // itemID names 1124, but itemData is the separator's, and the separator height comes back:
  // MeasureItem goes by itemData.
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, 1124, 0, 0, calls[0].items[1].data};
  menu.MeasureItem(&mis);
  EXPECT_EQ(mis.itemHeight, static_cast<UINT>(CSkinMenu::kSeparatorHeight));
  owner.DestroyWindow();
}

TEST_F(MenuTest, TheSideBarRunsTheMenusHeightWithItsTitleAndImageAtTheFoot) {
  Host owner;
  ASSERT_TRUE(owner.Make());
  constexpr COLORREF kBar = 0xCD8607;
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  // An image 8 x 10 at the bar's foot, or none.
  HDC screen = ::GetDC(nullptr);
  // An 8 x 10 bitmap filled red, so its pixels can be told apart from the bar and the white title.
  HBITMAP image = ::CreateCompatibleBitmap(screen, 8, 10);
  ::ReleaseDC(nullptr, screen);
  {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, image);
    RECT all{0, 0, 8, 10};
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(dc, &all, red);
    ::DeleteObject(red);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
  struct Case {
    const char* name;
    HBITMAP image;
    int imageHeight;
  };
  const Case cases[] = {{"title only", nullptr, 0}, {"title over an image", image, 10}};
  for (const Case& c : cases) {
    CSkinMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.m_crSideBar = kBar;
    menu.AddSideBar(new CSkinMenuSideBar(12, "朗趣游戏", c.image, 0, 0));
    // Six items with a separator after the third and the sixth: two separators in all.
    for (UINT id = 1; id <= 6; ++id) {
      ASSERT_TRUE(menu.AppendODMenu(0, new CSkinMenuText(id, "发送消息", 0x811E07, nullptr)));
      if (id % 3 == 0) {
        ASSERT_TRUE(menu.AppendSeparator());
      }
    }
    standin::win32::QueuePopupMenuChoices({0});
    menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner);
    const standin::gdi::Image px = standin::win32::PopupMenuCalls().back().picture;
    // The picture is exactly as tall as the items and separators together, so the bar runs the
    // full menu height.
    const int height = 6 * CSkinMenu::kItemHeight + 2 * CSkinMenu::kSeparatorHeight;
    ASSERT_EQ(px.height, height) << c.name;
    // Four characters of 12 pixels, 4 pixels above the image or the foot.
    const int titleBottom = height - c.imageHeight - 4, titleTop = titleBottom - 4 * 12;
    EXPECT_EQ(CountPixels(px, kWhite, RECT{0, 0, 12, titleTop}), 0) << c.name;
    EXPECT_EQ(px.At(2, 2), Argb(kBar)) << c.name;
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_GT(CountPixels(px, kWhite, RECT{0, titleTop + ch * 12, 12, titleTop + ch * 12 + 12}), 20)
          << c.name << " character " << ch;
    }
    EXPECT_EQ(CountPixels(px, kWhite, RECT{0, titleBottom, 12, height}), 0) << c.name;
    // The whole 8 x 10 image, 80 red pixels, sits in the bottom 10 rows of the bar; nothing red
    // appears above it.
    EXPECT_EQ(CountPixels(px, 0xFFFF0000, RECT{0, height - 10, 12, height}), c.imageHeight ? 80 : 0) << c.name;
    EXPECT_EQ(CountPixels(px, 0xFFFF0000, RECT{0, 0, 12, height - 10}), 0) << c.name;
  }
  // Saves the last case's picture, the title over the image, and checks only that the write
  // succeeded.
  EXPECT_TRUE(standin::gdi::SavePng(standin::win32::PopupMenuCalls().back().picture, "dressel_menu.png"));
  ::DeleteObject(image);
  owner.DestroyWindow();
}

TEST_F(MenuTest, ImageManagerLoadsEachImageOnceWhateverTheCase) {
  Skin("data/Friend/a.png", Png(3, 2, 0xFF010203));
  CSkinImageManager& images = CSkinImageManager::getSingleton();
  CxImage* a = images.GetImage("data\\Friend\\a.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetWidth(), 3u);
  // Names are matched without regard to case, so another spelling returns the same object and the
  // file is not loaded twice.
  EXPECT_EQ(images.GetImage("DATA\\friend\\A.PNG"), a);
  EXPECT_EQ(images.GetImage("data\\Friend\\b.png"), nullptr);
  EXPECT_EQ(images.GetImage(nullptr), nullptr);
  Skin("data/Friend/b.png", Png(1, 1, 0xFF010203));
  // A failed lookup is not remembered: once b.png exists it loads.
  EXPECT_NE(images.GetImage("data\\Friend\\b.png"), nullptr);
}

}  // namespace

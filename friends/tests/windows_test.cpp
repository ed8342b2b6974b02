// The window manager and the service's host operations: where the list and
// the chat windows go, the cascade's slots, destroying every window, the
// notices on screen, blacklisting and friend requests from the host, sounds
// before the options are loaded.

#include "Palnest/FriendAddReqDlg.h"
#include "service_support.h"

namespace {

using namespace friends_test;

// Adds helpers to the service fixture: a window's screen rectangle, a chat window's client size,
// and a close click. The expectations below build whole rectangles from the client size, so they
// hold only while these windows draw no frame outside their client area.
class WindowTest : public ServiceTest {
 protected:
  CRect Place(CWnd* window) {
    CRect r;
    window->GetWindowRect(&r);
    return r;
  }
  CSize ChatClient(CFriendChatDlg* chat) {
    CRect r;
    chat->GetClientRect(&r);
    return r.Size();
  }
  // Sends the chat window a BN_CLICKED command from control 1113. The window is then hidden but
  // still found, as the cascade test checks. FindChatWindow must find the id, or this dereferences
  // null.
  void CloseChat(uint32_t id) {
    Windows().FindChatWindow(id)->SendMessage(WM_COMMAND, MAKEWPARAM(1113, BN_CLICKED), 0);
  }
};

// The first EnsureMainWindow creates the list and later calls return the same object.
// ShowMainWindow(true) toggles: it shows a hidden list and hides a visible one.
// ShowMainWindow(false) only shows.
TEST_F(WindowTest, TheListGoesBesideTheHostOrByTheWorkArea) {
  CFriendMainDlg* list = Windows().EnsureMainWindow();
  EXPECT_EQ(Windows().EnsureMainWindow(), list);
  CRect client;
  list->GetClientRect(&client);
  // Beside a host wide enough, the list opens at (668, 212) with its client size.
  service->ShowMainWindow(true);
  EXPECT_EQ(Place(list), CRect(CPoint(668, 212), client.Size()));
  service->ShowMainWindow(false);  // visible: nothing
  EXPECT_TRUE(list->IsWindowVisible());
  service->ShowMainWindow(true);  // visible: hidden
  EXPECT_FALSE(list->IsWindowVisible());
  service->ShowMainWindow(false);
  // Hiding and showing again keeps the place the list already had.
  EXPECT_EQ(Place(list).TopLeft(), CPoint(668, 212));
  service->HideMainWindow();
  EXPECT_FALSE(list->IsWindowVisible());

  // A host window too narrow: the work area instead.
  standin::win32::SetWorkArea(RECT{0, 0, 1280, 738});
  // An 80-pixel-wide host makes the placement fall back to the 1280 x 738 work area. The x becomes
  // 1280 * 7 / 10 + 8 = 904, and the y is the host's top 100 plus 12.
  host.MoveWindow(100, 100, 80, 600);
  service->ShowMainWindow(true);
  EXPECT_EQ(Place(list).TopLeft(), CPoint(1280 * 7 / 10 + 8, 112));
  service->HideMainWindow();
  service->ShowMainWindow(false);
  // After a hide, the non-toggling show uses its own rule: the list's right edge sits 243 pixels
  // in from the work area's right, and its top is 144.
  EXPECT_EQ(Place(list).TopLeft(), CPoint(1280 - client.Width() - 243, 144));
}

TEST_F(WindowTest, ChatWindowsCascadeAndReuseTheFreedPlacesAtTheEnd) {
  Windows().EnsureMainWindow();
  Windows().DeliverChatMessage(1, "a");
  CFriendChatDlg* first = Windows().FindChatWindow(1);
  const CSize size = ChatClient(first);
  // The first chat window of the cascade sits centred on the 1024 x 768 screen, then moved 125 to
  // the left. Each later slot adds (15, 20).
  const CPoint start((1024 - size.cx) / 2 - 125, (768 - size.cy) / 2);
  EXPECT_EQ(Place(first), CRect(start, size));
  Windows().DeliverChatMessage(2, "b");
  Windows().DeliverChatMessage(3, "c");
  EXPECT_EQ(Place(Windows().FindChatWindow(2)).TopLeft(), start + CSize(15, 20));
  EXPECT_EQ(Place(Windows().FindChatWindow(3)).TopLeft(), start + CSize(30, 40));

  // Slots 1 and 2 freed: the next window takes slot 1 with its place.
  CloseChat(2);
  CloseChat(3);
  EXPECT_FALSE(Windows().FindChatWindow(2)->IsWindowVisible());
  Windows().DeliverChatMessage(4, "d");
  EXPECT_EQ(Windows().FindChatWindow(4)->m_nPlacementSlot, 1);
  EXPECT_EQ(Place(Windows().FindChatWindow(4)).TopLeft(), start + CSize(15, 20));
  // Slots 0, 1 and 2 in use again, then only slot 1 freed: a new slot 3.
  Windows().DeliverChatMessage(2, "b");
  EXPECT_EQ(Windows().FindChatWindow(2)->m_nPlacementSlot, 2);
  // Slot 2 is still in use, so freeing slot 1 again does not let the next window reuse it. A
  // fourth slot is appended at start + 3 × (15, 20) = (45, 60), and slot 1 stays listed as free.
  CloseChat(4);
  Windows().DeliverChatMessage(3, "c");
  EXPECT_EQ(Windows().FindChatWindow(3)->m_nPlacementSlot, 3);
  EXPECT_EQ(Place(Windows().FindChatWindow(3)).TopLeft(), start + CSize(45, 60));
  EXPECT_EQ(Windows().GetPlacementSlots().size(), 4u);
  EXPECT_FALSE(Windows().GetPlacementSlots()[1].inUse);
}

// The screen is only 600 high, so a fourth cascaded window may not fit.
TEST_F(WindowTest, ANewSlotBelowTheScreensRoomStartsAgainAtTheTopLeft) {
  standin::win32::SetScreenSize(1024, 600);
  Windows().EnsureMainWindow();
  std::vector<CPoint> places;
  for (uint32_t id = 1; id <= 4; ++id) {
    Windows().DeliverChatMessage(id, "x");
    places.push_back(Place(Windows().FindChatWindow(id)).TopLeft());
  }
  const CSize size = ChatClient(Windows().FindChatWindow(1));
  // The first bottom is (600 + h) / 2; each next one 20 lower, until the
  // bottom plus 30 reaches the screen's height.
  int bottom = (600 - size.cy) / 2 + size.cy;
  for (size_t i = 1; i < places.size(); ++i) {
    if (bottom + 30 < 600) {
      EXPECT_EQ(places[i], places[i - 1] + CSize(15, 20)) << i;
      bottom += 20;
    } else {
      EXPECT_EQ(places[i], CPoint(50, 50)) << i;
      bottom = 50 + size.cy;
    }
  }
}

// Opening a chat from the list centres it exactly, without the cascade's 125-pixel shift to the
// left.
TEST_F(WindowTest, ShowingFromTheListTogglesAndKeepsItsOnePlace) {
  Windows().EnsureMainWindow();
  FriendServiceTestAccess::ShowChatWindow(*service, 7, true);
  CFriendChatDlg* chat = Windows().FindChatWindow(7);
  ASSERT_NE(chat, nullptr);
  const CSize size = ChatClient(chat);
  EXPECT_EQ(Place(chat).TopLeft(), CPoint((1024 - size.cx) / 2, (768 - size.cy) / 2));
  // Hidden and shown again from the list: the old place is given back
  // first, so the slots do not pile up.
  FriendServiceTestAccess::ShowChatWindow(*service, 7, true);
  EXPECT_FALSE(chat->IsWindowVisible());
  FriendServiceTestAccess::ShowChatWindow(*service, 7, true);
  EXPECT_TRUE(chat->IsWindowVisible());
  EXPECT_EQ(Windows().GetPlacementSlots().size(), 1u);
  EXPECT_EQ(chat->m_nPlacementSlot, 0);
  Windows().FreePlacementSlot(99);  // no such slot
  FriendServiceTestAccess::HideChatWindow(*service, 7);
  FriendServiceTestAccess::HideChatWindow(*service, 8);  // no window: nothing
  EXPECT_FALSE(chat->IsWindowVisible());
}

// Start and Deliver come from the fixture. The chat message creates the window for 2001 before
// everything is destroyed.
TEST_F(WindowTest, DestroyingEveryWindowLeavesNothingBehindAndTheNextMessageMakesANewOne) {
  Start();
  ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(1, 1, {Friend(2001, "张三")})));
  ASSERT_TRUE(Deliver(srv::kChatAck, srv::ChatAck(2001, "一")));
  service->ShowMainWindow(true);
  service->DestoryAllWindow();
  EXPECT_EQ(Windows().GetMainWindow(), nullptr);
  EXPECT_EQ(Windows().FindChatWindow(2001), nullptr);
  EXPECT_EQ(standin::win32::LiveWindowCount(), windowsBefore + 1) << standin::win32::DumpWindowTree();  // the socket's
  // The contact manager tells no window now; a notice has nowhere to go.
  ASSERT_TRUE(Deliver(srv::kUserState, srv::UserState(2001, 2)));
  EXPECT_EQ(Contacts().GetState(2001), StateOnline);
  ASSERT_TRUE(Deliver(srv::kChatAck, srv::ChatAck(2001, "二")));
  // A chat message after the destroy builds a fresh window. It holds only the new text, not the
  // line from before.
  ASSERT_NE(Windows().FindChatWindow(2001), nullptr);
  EXPECT_EQ(ChatText(2001).find("一"), std::string::npos);
  EXPECT_NE(ChatText(2001).find("二"), std::string::npos);
  // The next list comes with its notifier again.
  Windows().EnsureMainWindow();
  EXPECT_NE(Windows().GetNotifier().m_hWnd, nullptr);
}

TEST_F(WindowTest, NoticesShowOnScreenAndANewOneReplacesTheOld) {
  Windows().Popup("before any list");  // no notifier window yet: nothing
  EXPECT_EQ(Windows().GetNotifier().GetState(), CSkinTaskbarNotifier::Hidden);
  Windows().EnsureMainWindow();
  CSkinTaskbarNotifier& notifier = Windows().GetNotifier();
  EXPECT_TRUE(notifier.GetExStyle() & WS_EX_TOOLWINDOW);
  // The clock is set to manual at 5000. runUntil advances it one timer period at a time and gives
  // up after 2000 steps, returning whether the wanted state was reached.
  standin::win32::SetManualTime(5000);
  auto runUntil = [&](CSkinTaskbarNotifier::State state) {
    for (int i = 0; i < 2000 && notifier.GetState() != state; ++i) {
      standin::win32::AdvanceClock(USER_TIMER_MINIMUM);
      standin::win32::PumpUntilIdle();
    }
    return notifier.GetState() == state;
  };
  Windows().Popup("张三 上线了！");
  ASSERT_TRUE(runUntil(CSkinTaskbarNotifier::Waiting));
  CRect r;
  notifier.GetWindowRect(&r);
  // A waiting notice fills a 200 x 120 box in the bottom-right corner of the 1024 x 738 work area.
  EXPECT_EQ(r, CRect(1024 - 200, 738 - 120, 1024, 738));
  auto px = standin::gdi::ReadWindow(notifier.m_hWnd);
  const RECT text{10, 40, 190, 95};
  int inText = 0, outside = 0;
  for (int y = 0; y < px.height; ++y) {
    for (int x = 0; x < px.width; ++x) {
      // Pixels of the text colour this test expects must land somewhere inside the text box and
      // nowhere outside it.
      if (px.At(x, y) != 0xFF030878u) continue;
      (::PtInRect(&text, POINT{x, y}) ? inText : outside)++;
    }
  }
  EXPECT_GT(inText, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(px.At(5, 5), kNoticeSkin);

  // A second notice replaces the text at once. After one timer period, the window is back to one
  // pixel high and rising.
  Windows().Popup("李四 下线了！");
  EXPECT_EQ(notifier.GetText(), "李四 下线了！");
  standin::win32::AdvanceClock(USER_TIMER_MINIMUM);
  standin::win32::PumpUntilIdle();
  notifier.GetWindowRect(&r);
  EXPECT_EQ(r.Height(), 1);  // the new notice rises from the bottom again
  ASSERT_TRUE(runUntil(CSkinTaskbarNotifier::Hidden));
  standin::win32::SetClockMode(standin::win32::ClockMode::Real);
}

TEST_F(WindowTest, BlacklistingFromTheHostMovesTheUserOnceAndTellsTheServer) {
  Start();
  ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(1, 1, {Friend(2001, "张三", 1)})));
  Contacts().AddOrUpdateContact(2003, 503, false, 0, "user2003", "王五", GroupStrangers);
  Contacts().AddOrUpdateContact(2005, 505, false, 0, "user2005", "孙七", 16);
  struct Case {
    uint32_t user;
    bool result;
    std::optional<uint8_t> sent;  // the delete request's operation
  };
  // Friend 2001 and stranger 2003 each produce a delete request with operation 1. Contact 2005 in
  // group 16 and unknown user 3000 produce none, and each result is true. Blacklisting 2001 a
  // second time returns false.
  const Case cases[] = {{2001, true, 1}, {2003, true, 1}, {2005, true, {}}, {3000, true, {}}, {2001, false, {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(service->AddBlack(c.user, 600, 1, true, "name", "外人"), c.result) << c.user;
    if (c.sent) {
      auto r = NextRecord();
      ASSERT_TRUE(r);
      auto del = srv::ParseDelFriendReq(r->body);
      ASSERT_TRUE(del);
      EXPECT_EQ(del->me, kMe);
      EXPECT_EQ(del->target, c.user);
      EXPECT_EQ(del->operation, *c.sent);
      // The server's echo moves nothing and says nothing.
      ASSERT_TRUE(Deliver(srv::kDelFriendAck, srv::DelFriendAck(c.user, 1)));
    }
    // Every case ends with the user in the blacklist group, including 3000, whom AddBlack creates.
    EXPECT_EQ(Contacts().FindContact(c.user)->groupID, GroupBlacklist);
  }
  EXPECT_EQ(server.Pending(), 0u);
  EXPECT_TRUE(standin::hall::MessageBoxes().empty());
  // The repeated blacklisting is reported by a notice, not a message box.
  EXPECT_EQ(Windows().GetNotifier().GetText(), "对方已经在您的黑名单中了...");
  // 2005 and 3000 are both listed under the name passed to AddBlack, not 2005's stored name.
  EXPECT_EQ(Items(CFriendMainDlg::TabBlacklist), (std::vector<std::string>{"张三", "王五", "外人", "外人"}));
  EXPECT_EQ(List().GetItemCount(CFriendMainDlg::TabFriends), 0);
  EXPECT_EQ(List().GetItemCount(CFriendMainDlg::TabStrangers), 0);
  // The friends tab's counts in its title drop to 0/0 once 2001 has left it.
  EXPECT_EQ(List().GetTabText(0), "我的好友(0/0)");
}

TEST_F(WindowTest, AddFriendRefusesAFriendAndOpensTheRequestWindowForAnyoneElse) {
  Start();
  ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(1, 1, {Friend(2001, "张三")})));
  // Asking to add an existing friend fails with one message box and opens no request window.
  EXPECT_FALSE(service->AddFriend(2001, "张三"));
  auto boxes = standin::hall::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "对方已经是您的好友了...");
  EXPECT_EQ(boxes[0].flags, 0u);
  EXPECT_EQ(boxes[0].last, 5);
  EXPECT_EQ(Windows().FindAddReqWindow(2001), nullptr);
  EXPECT_TRUE(service->AddFriend(4000, "路人"));
  CFriendAddReqDlg* req = Windows().FindAddReqWindow(4000);
  ASSERT_NE(req, nullptr);
  EXPECT_TRUE(req->IsWindowVisible());
  EXPECT_EQ(TextOf(req->m_hWnd), "您将加 路人 为好友...");
  EXPECT_EQ(req->GetTargetUserID(), 4000u);
  EXPECT_EQ(server.Pending(), 0u);  // the window sends, not AddFriend
  FriendServiceTestAccess::HideAddReqWindow(*service, 4000);
  EXPECT_FALSE(req->IsWindowVisible());
}

// Before Start, the service is already the singleton. It has no logged-in user and no custom-face
// manager, and its font uses the cell face.
TEST_F(WindowTest, TheServiceBeforeItStarts) {
  EXPECT_EQ(CFriendService::getSingletonPtr(), service.get());
  EXPECT_EQ(&Singleton<CFriendService>::getSingleton(), service.get());
  EXPECT_EQ(service->GetNowLoginFriendUserID(), 0u);
  EXPECT_EQ(service->GetCustomFaceManagerPtr(), nullptr);
  EXPECT_EQ(standin::gdi::FaceOf(static_cast<HFONT>(service->GetSongTi()->m_hObject)), standin::gdi::kCellFace);
  // Null listeners are accepted on both registration and removal.
  service->RegisterListener(nullptr);
  service->UnregisterListener(nullptr);
  // The options are not loaded yet: every sound is off.
  service->PlayOnlineSound();
  service->PlayGotMessageSound();
  service->PlayShakeWindowSound();
  EXPECT_TRUE(standin::hall::PlayedSounds().empty());
  // Error boxes carry flags 0x400 and normal ones carry 0; the normal box is parented to the
  // fixture's host window.
  CFriendService::ShowErrorInfo("错");
  CFriendService::ShowNomarlInfo("好");
  auto boxes = standin::hall::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].flags, 0x400u);
  EXPECT_EQ(boxes[1].flags, 0u);
  EXPECT_EQ(boxes[1].last, 5);
  EXPECT_EQ(boxes[1].parent, &host);
}

}  // namespace

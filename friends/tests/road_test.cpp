// The friend service as the host drives it against the friend server: the
// start-up order, records handled whenever they come, the list shown, and
// the shut-down; the road of a received chat message up to its window, its
// history file and its sound.

#include "service_support.h"

namespace {

using namespace friends_test;

TEST_F(ServiceTest, StartsInTheHostsOrderAndHandlesTheServersListsWheneverTheyCome) {
  // A list confirmed in an earlier session: its version goes with the login.
  Contacts().AddFriendEntries({FriendEntry{2001, "old", "旧名", 1, 0, false}});
  ASSERT_TRUE(Contacts().CommitFriendList(1, 4242));

  srv::LoginReq login = Start();
  EXPECT_EQ(standin::hall::RequestedPorts(), std::vector<uint16_t>{5500});
  EXPECT_EQ(login.userID, kMe);
  EXPECT_EQ(login.key, "login-key");
  EXPECT_EQ(login.version, 4242);
  // The start emptied the list, made the hidden list window owned by nobody
  // and the notifier, and loaded the options of a new file.
  EXPECT_TRUE(Contacts().GetContacts().empty());
  CFriendMainDlg* list = Windows().GetMainWindow();
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->IsWindowVisible());
  EXPECT_EQ(::GetWindow(list->m_hWnd, GW_OWNER), nullptr);
  EXPECT_NE(Windows().GetNotifier().m_hWnd, nullptr);
  EXPECT_EQ(Options().OpenFriendSound, 1);

  // Offline messages first, then the online list, then the friend list.
  ASSERT_TRUE(server.Send(srv::kLoginAck, srv::LoginAck()));
  ASSERT_TRUE(server.Send(srv::kOfflineMessages, srv::OfflineMessages({{2001, kMe, 1000, "早上好"}})));
  ASSERT_TRUE(server.Send(srv::kOnlineList, srv::OnlineListAck({{2001, 2}})));
  ASSERT_TRUE(server.Send(srv::kFriendList,
                          srv::FriendListAck(5000, 2, {Friend(2001, "张三"), Friend(2002, "李四", 1)})));
  ASSERT_TRUE(Pump([&] { return Contacts().CountFriends() == 2; }));
  EXPECT_TRUE(FriendServiceTestAccess::LoggedIn(*service));
  EXPECT_EQ(Contacts().GetVersion(), 5000);
  ASSERT_NE(Windows().FindChatWindow(2001), nullptr);
  EXPECT_NE(ChatText(2001).find("早上好"), std::string::npos);
  EXPECT_EQ(History(2001), (std::vector<std::string>{Row("", "我自己", "早上好")}));

  // The user asks for the list: it comes beside the host window with the
  // friends, online first, and the counter.
  service->ShowMainWindow(true);
  standin::win32::PumpUntilIdle();
  ASSERT_TRUE(list->IsWindowVisible());
  CRect place;
  list->GetWindowRect(&place);
  EXPECT_EQ(place.TopLeft(), CPoint(100 + 800 * 7 / 10 + 8, 212));
  EXPECT_EQ(Items(CFriendMainDlg::TabFriends), (std::vector<std::string>{"李四", "张三"}));
  EXPECT_EQ(List().GetTabText(0), "我的好友(1/2)");

  // Shut-down: the connection closes, every window goes, the options are
  // written back (checked by the fixture's tear-down for windows and
  // singletons).
  Options().RefuseInviteGame = 1;
  service.reset();
  EXPECT_TRUE(server.WaitForNoClient());
  auto options = SqliteRows(dir.File("Profile/12345/option.data"), "SELECT RefuseInviteGame FROM friend_option;");
  EXPECT_EQ(options, std::vector<std::string>{"1"});
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
}

TEST_F(ServiceTest, AReceivedChatMessageOpensTheWindowStoresItMarksTheSenderOnlineAndSounds) {
  Start();
  ASSERT_TRUE(server.Send(srv::kFriendList, srv::FriendListAck(1, 2, {Friend(2001, "张三"), Friend(2002, "坏人")})));
  ASSERT_TRUE(Pump([&] { return Contacts().CountFriends() == 2; }));
  Contacts().MoveToBlacklist(2002);
  ASSERT_EQ(Contacts().GetState(2001), StateOffline);

  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(2001, "你好，在吗？")));
  ASSERT_TRUE(Pump([&] { return Windows().FindChatWindow(2001) != nullptr; }));
  CFriendChatDlg* chat = Windows().FindChatWindow(2001);
  EXPECT_TRUE(chat->IsWindowVisible());
  EXPECT_EQ(TextOf(chat->m_hWnd), "与张三聊天中");
  // After the window's warning, the line: the sender's name in the header
  // colour, the text in black.
  auto runs = standin::win32::RichEditRuns(chat->GetMessageView().m_hWnd);
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[0].color, CFriendChatDlg::kNoticeColour);
  EXPECT_EQ(runs[1].text.substr(0, 6), " 张三 ");
  EXPECT_EQ(runs[1].color, CFriendChatDlg::kOtherHeader);
  EXPECT_NE(ChatText(2001).find("你好，在吗？"), std::string::npos);
  EXPECT_EQ(History(2001), (std::vector<std::string>{Row("张三", "我自己", "你好，在吗？")}));
  EXPECT_EQ(Contacts().GetState(2001), StateOnline);
  EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"Sounds/Msg.wav"});

  // A second message comes to the same window, brought to the front.
  CWnd other;
  other.CreateEx(0, AfxRegisterWndClass(0), "x", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr);
  other.SetForegroundWindow();
  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(2001, "还在")));
  ASSERT_TRUE(Pump([&] { return History(2001).size() == 2; }));
  EXPECT_EQ(Windows().FindChatWindow(2001), chat);
  EXPECT_EQ(::GetForegroundWindow(), chat->m_hWnd);
  other.DestroyWindow();

  // Without the sound option the message comes silently; from the
  // blacklist it does not come at all.
  Options().OpenFriendSound = 0;
  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(2001, "静音")));
  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(2002, "骗子")));
  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(2001, "最后")));
  ASSERT_TRUE(Pump([&] { return History(2001).size() == 4; }));
  EXPECT_EQ(SoundsPlayed().size(), 2u);
  EXPECT_EQ(Windows().FindChatWindow(2002), nullptr);
  EXPECT_FALSE(dir.Exists("Profile/12345/ChatHistory/2002.data"));
}

TEST_F(ServiceTest, ASecondStartReconnectsEmptiesTheListKeepsTheListWindowAndReloadsTheOptions) {
  Start();
  ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(1, 1, {Friend(2001, "张三")})));
  ASSERT_FALSE(Contacts().GetContacts().empty());
  CFriendMainDlg* list = Windows().GetMainWindow();
  Options().RefuseInviteGame = 1;  // changed in memory, never saved

  srv::LoginReq again = Start();
  EXPECT_EQ(again.userID, kMe);
  EXPECT_EQ(server.Accepted(), 2);  // one client at a time: the first connection is gone
  EXPECT_TRUE(Contacts().GetContacts().empty());
  EXPECT_EQ(Windows().GetMainWindow(), list);
  EXPECT_EQ(Options().RefuseInviteGame, 0);
  EXPECT_EQ(Options().OpenFriendSound, 1);
}

}  // namespace

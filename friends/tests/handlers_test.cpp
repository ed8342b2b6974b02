// Every received record's handler, driven by the friend server's record
// bodies through the service's dispatcher, with its effect on the contacts,
// the stores, the windows, the popups, the message boxes and the sounds;
// and hostile records, which change nothing.

#include "Palnest/FriendAddConfirmDlg.h"
#include "service_support.h"

namespace {

using namespace friends_test;

// The service is started and the message boxes are cleared, so each test reads only the boxes its
// own records raise.
class HandlerTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Start();
    standin::hall::ClearMessageBoxes();
  }
  // The friends 2001 张三 (online) and 2002 李四, and the stranger 2003 王五.
  void ThreeContacts() {
    // The list carries version 9 and count 2, matching its two entries; the stranger is added to
    // the contacts directly, without a record.
    ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(9, 2, {Friend(2001, "张三", 1), Friend(2002, "李四")})));
    Contacts().AddOrUpdateContact(2003, 503, false, 0, "user2003", "王五", GroupStrangers);
  }
  std::string Notice() { return Windows().GetNotifier().GetText(); }
  // Every box is checked for the service's caption and the host as parent and is formatted as
  // text/flags/last; the list is cleared after reading, so the next call sees only new boxes.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : standin::hall::MessageBoxes()) {
      EXPECT_EQ(box.caption, "好友服务");
      EXPECT_EQ(box.parent, &host);
      texts.push_back(box.text + "/" + std::to_string(box.flags) + "/" + std::to_string(box.last));
    }
    standin::hall::ClearMessageBoxes();
    return texts;
  }
};

// The list announces friendCount entries but always carries three. With 4 the entries are still
// stored, but the version stays -1; with 3 the version 77 is stored. The tab counts one online
// friend of three, and that friend, b, is listed first.
TEST_F(HandlerTest, FriendListStoresItsVersionOnlyWhenItsCountMatches) {
  struct Case {
    uint32_t friendCount;
    int32_t storedVersion;
  };
  const Case cases[] = {{4, -1}, {3, 77}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(77, c.friendCount,
                                                             {Friend(1, "a"), Friend(2, "b", 1), Friend(3, "c")})));
    EXPECT_EQ(Contacts().CountFriends(), 3u);
    Contacts().LoadVersion();
    EXPECT_EQ(Contacts().GetVersion(), c.storedVersion) << c.friendCount;
  }
  EXPECT_EQ(List().GetTabText(0), "我的好友(1/3)");
  EXPECT_EQ(Items(CFriendMainDlg::TabFriends), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(HandlerTest, OnlineListSetsTheStatesOfListedUsers) {
  ThreeContacts();
  // State 2 makes 2002 online and state 1 makes 2001 offline; the unknown 9999 is not added.
  // Afterwards 2002 is the first item and is not shown offline.
  ASSERT_TRUE(Deliver(srv::kOnlineList, srv::OnlineListAck({{2002, 2}, {2001, 1}, {9999, 2}})));
  EXPECT_EQ(Contacts().GetState(2002), StateOnline);
  EXPECT_EQ(Contacts().GetState(2001), StateOffline);
  EXPECT_EQ(Contacts().FindContact(9999), nullptr);
  EXPECT_EQ(List().GetTabText(0), "我的好友(1/2)");
  EXPECT_FALSE(List().IsItemOffline(0, 0));
  EXPECT_EQ(List().GetItemUserData(0, 0), 2002u);
}

TEST_F(HandlerTest, FriendAddedAndRefusedRequestsTellTheUser) {
  // The nickname's %s and %n appear verbatim in the notice, so the text is not used as a format.
  ASSERT_TRUE(Deliver(srv::kAddFriendAck, srv::AddFriendAck(Friend(3000, "小%s%n明"))));
  ASSERT_NE(Contacts().FindContact(3000), nullptr);
  EXPECT_EQ(Contacts().FindContact(3000)->groupID, GroupFriends);
  EXPECT_EQ(Notice(), "成功加好友: ID[3000] 昵称[小%s%n明]");
  // The failed id 0xFFFFFFFF is shown unsigned, as 4294967295, in a box with flags 1024.
  ASSERT_TRUE(Deliver(srv::kAddFriendNAck, srv::AddFriendNAck(0xFFFFFFFFu)));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"加入好友[4294967295]失败！/1024/0"});
  struct Case {
    uint8_t accepted;
    const char* notice;
  };
  // Any nonzero accept byte, 0xFF included, counts as consent; only 0 is a refusal.
  for (const Case& c : {Case{0, "对方拒绝加为好友！"}, Case{1, "对方同意加为好友请求！"},
                        Case{0xFF, "对方同意加为好友请求！"}}) {
    ASSERT_TRUE(Deliver(srv::kConfirm, srv::ConfirmAck(c.accepted)));
    EXPECT_EQ(Notice(), c.notice);
  }
  ASSERT_TRUE(Deliver(srv::kLoginNAck, srv::LoginNAck()));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"好友登陆失败！/1024/5"});
}

TEST_F(HandlerTest, AFriendRequestOpensTheConfirmWindowUnlessItIsRefusedAtOnce) {
  ThreeContacts();
  // A stranger's request opens the confirm window with the sender's names and the verification
  // text, plays the notify sound, and sends nothing to the server.
  ASSERT_TRUE(Deliver(srv::kConfirmReqNoty, srv::ConfirmReqNoty(Friend(2003, "王五"), "我是王五")));
  CFriendAddConfirmDlg* confirm = Windows().FindAddConfirmWindow(2003);
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->IsWindowVisible());
  EXPECT_EQ(TextOf(confirm->m_hWnd), "王五 请求加您为好友！");
  EXPECT_EQ(confirm->GetVerifyText(), "我是王五");
  EXPECT_EQ(confirm->GetRequester().userName, "user2003");
  EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"Sounds/Notify.wav"});
  EXPECT_EQ(server.Pending(), 0u);

  // From the blacklist, or while every request is refused: the refusal
  // goes out at once, nothing opens, nothing sounds.
  Contacts().MoveToBlacklist(2002);
  struct Case {
    uint32_t from;
    uint8_t refuseAll;
  };
  // A blacklisted sender, or any sender while RefuseAddFriend is set, gets a refusal (accept 0)
  // from kMe at once, and no window opens; the sound count stays at the stranger's one.
  for (const Case& c : {Case{2002, 0}, Case{2001, 1}}) {
    Options().RefuseAddFriend = c.refuseAll;
    ASSERT_TRUE(Deliver(srv::kConfirmReqNoty, srv::ConfirmReqNoty(Friend(c.from, "x"), "hi")));
    auto reply = NextRecord();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->sub, srv::kConfirm);
    auto parsed = srv::ParseConfirmReply(reply->body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->me, kMe);
    EXPECT_EQ(parsed->requester, c.from);
    EXPECT_EQ(parsed->accept, 0);
    EXPECT_EQ(Windows().FindAddConfirmWindow(c.from), nullptr);
  }
  EXPECT_EQ(SoundsPlayed().size(), 1u);
}

TEST_F(HandlerTest, DeleteAcknowledgementsMoveTheUserOnceAndRefreshTheCounter) {
  ThreeContacts();
  struct Case {
    uint32_t user;
    uint8_t operation;
    std::vector<std::string> boxes;
    uint32_t group;
    const char* counter;
  };
  // A repeated ack for a move already made shows no box and leaves the group. An unknown user gets
  // a box, and group 0 there skips the group check. The counter goes from 1/1 after 李四 leaves to
  // 0/0 after 张三 is blacklisted.
  const Case cases[] = {
      {2002, 0, {"拖入陌生人成功！/0/5"}, GroupStrangers, "我的好友(1/1)"},
      {2002, 0, {}, GroupStrangers, "我的好友(1/1)"},  // the echo of a move made already
      {2001, 1, {"拉黑成功！/0/5"}, GroupBlacklist, "我的好友(0/0)"},
      {2001, 1, {}, GroupBlacklist, "我的好友(0/0)"},
      {9999, 1, {"列表中没有这个用户.../0/0"}, 0, "我的好友(0/0)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Deliver(srv::kDelFriendAck, srv::DelFriendAck(c.user, c.operation)));
    EXPECT_EQ(Boxes(), c.boxes) << c.user << "/" << int(c.operation);
    if (c.group != 0) {
      EXPECT_EQ(Contacts().FindContact(c.user)->groupID, c.group);
    }
    EXPECT_EQ(List().GetTabText(0), c.counter);
  }
  EXPECT_EQ(Items(CFriendMainDlg::TabBlacklist), std::vector<std::string>{"张三"});
  EXPECT_EQ(Items(CFriendMainDlg::TabStrangers), (std::vector<std::string>{"王五", "李四"}));
  // Another operation only refreshes the counter.
  Contacts().AddFriendEntry(FriendEntry{2004, "u", "赵六", 1, 0, true});
  // An unknown operation 7 moves nobody and shows no box; the counter still refreshes and now
  // counts the added online friend 2004.
  ASSERT_TRUE(Deliver(srv::kDelFriendAck, srv::DelFriendAck(2004, 7)));
  EXPECT_EQ(List().GetTabText(0), "我的好友(1/1)");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HandlerTest, StateNoticesPopUpSoundAndTrackTheLastUserOnline) {
  ThreeContacts();
  struct Case {
    uint32_t user;
    uint8_t state;
    uint8_t refuseTips;
    const char* notice;
    unsigned long nowLogin;
    std::vector<std::string> sounds;
  };
  // With tips refused, the state still changes, but the notice keeps the previous case's text and
  // no sound plays. State 3 shows nothing. The unknown 9999 gets a notice with an empty name and
  // still becomes the last user online.
  const Case cases[] = {
      {2002, 2, 0, "李四 上线了！", 2002, {"Sounds/Online.wav"}},
      {2002, 1, 0, "李四 下线了！", 0, {"Sounds/Offline.wav"}},
      {2002, 2, 1, "李四 下线了！", 0, {}},  // tips refused: the state changes, nothing shows
      {2001, 3, 0, "", 0, {}},
      {9999, 2, 0, " 上线了！", 9999, {"Sounds/Online.wav"}},
  };
  for (const Case& c : cases) {
    standin::hall::Reset();
    standin::hall::SetWorkingDirectory(dir.WinPath());
    Options().RefuseOnlineTips = c.refuseTips;
    ASSERT_TRUE(Deliver(srv::kUserState, srv::UserState(c.user, c.state)));
    EXPECT_EQ(Notice(), c.notice) << c.user << "/" << int(c.state);
    EXPECT_EQ(service->GetNowLoginFriendUserID(), c.nowLogin);
    EXPECT_EQ(SoundsPlayed(), c.sounds);
    // Only known users are checked, so the unknown 9999 skips this check.
    if (ContactRecord* contact = Contacts().FindContact(c.user)) {
      EXPECT_EQ(contact->state, c.state);
    }
  }
}

TEST_F(HandlerTest, OfflineMessagesOpenOneWindowPerSenderAndSkipTheBlacklist) {
  ThreeContacts();
  Contacts().MoveToBlacklist(2003);
  // Both lines from 2001 are stored in order and shown, even the one addressed to 777, with the
  // own side as "我自己"; the blacklisted 2003 gets no window and no history file.
  ASSERT_TRUE(Deliver(srv::kOfflineMessages, srv::OfflineMessages({{2001, kMe, 1, "第一"},
                                                                   {2003, kMe, 2, "垃圾"},
                                                                   {2001, 777, 3, "第二"}})));
  EXPECT_EQ(History(2001), (std::vector<std::string>{Row("张三", "我自己", "第一"),
                                                     Row("张三", "我自己", "第二")}));
  const std::string text = ChatText(2001);
  ASSERT_NE(text.find("第一"), std::string::npos);
  EXPECT_LT(text.find("第一"), text.find("第二"));
  EXPECT_EQ(Windows().FindChatWindow(2003), nullptr);
  EXPECT_FALSE(dir.Exists("Profile/12345/ChatHistory/2003.data"));
}

TEST_F(HandlerTest, AShakeSoundsAndShakesTheSendersWindowWhoeverSentIt) {
  ThreeContacts();
  Contacts().MoveToBlacklist(2003);
  // The shake sounds and opens the sender's window even though 2003 is blacklisted.
  ASSERT_TRUE(Deliver(srv::kShakeNoty, srv::ShakeNoty(2003)));
  EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"Sounds/Shake.wav"});
  CFriendChatDlg* chat = Windows().FindChatWindow(2003);
  ASSERT_NE(chat, nullptr);
  EXPECT_TRUE(chat->IsWindowVisible());
  const PlacementSlot& slot = Windows().GetPlacementSlots().at(chat->m_nPlacementSlot);
  CRect now;
  chat->GetWindowRect(&now);
  // The window first stands 3 pixels up and left of its placement slot, then returns to the slot's
  // corner.
  EXPECT_EQ(now.TopLeft(), CPoint(slot.rect.left - 3, slot.rect.top - 3));
  ASSERT_TRUE(Pump([&] {
    chat->GetWindowRect(&now);
    return now.TopLeft() == CPoint(slot.rect.left, slot.rect.top);
  }));
}

TEST_F(HandlerTest, HostileRecordsChangeNothing) {
  ThreeContacts();
  const std::string friendBytes = srv::FriendBytes(Friend(4000, "新人"));
  struct Case {
    const char* what;
    uint16_t main, sub;
    std::string body;
  };
  const Case cases[] = {
      {"friend list announcing more entries", 14, srv::kFriendList, srv::FriendListAck(1, 3, {Friend(4000, "a")}, 3)},
      {"friend list with a huge count", 14, srv::kFriendList, srv::FriendListAck(1, 1, {}, 0xFFFFFFFFu)},
      {"friend list cut in an entry", 14, srv::kFriendList,
       srv::FriendListAck(1, 1, {Friend(4000, "a")}).substr(0, 20)},
      {"online list cut", 14, srv::kOnlineList, srv::OnlineListAck({{2002, 2}}).substr(0, 10)},
      {"added friend without its entry", 14, srv::kAddFriendAck, std::string(4, '\0')},
      {"added friend cut in its numbers", 14, srv::kAddFriendAck,
       std::string(4, '\0') + friendBytes.substr(0, friendBytes.size() - 3)},
      {"request without its entry", 14, srv::kConfirmReqNoty, std::string(3, '\0')},
      {"chat of three bytes", 14, srv::kChatAck, "abc"},
      {"offline message cut in its time", 14, srv::kOfflineMessages,
       srv::OfflineMessages({{2001, kMe, 1, "x"}}).substr(0, 16)},
      {"offline messages announcing more", 14, srv::kOfflineMessages,
       srv::OfflineMessages({{2001, kMe, 1, "x"}}, 2)},
      {"state notice too short", 14, srv::kUserState, srv::UserState(2002, 2).substr(0, 4)},
      {"state notice too long", 14, srv::kUserState, srv::UserState(2002, 2) + "x"},
      {"delete ack too long", 14, srv::kDelFriendAck, srv::DelFriendAck(2001, 1) + "x"},
      {"shake without a body", 14, srv::kShakeNoty, ""},
      {"add refusal too short", 14, srv::kAddFriendNAck, "abcd"},
      {"login refusal too long", 14, srv::kLoginNAck, std::string(6, 'x')},
      {"another main command", 13, srv::kChatAck, srv::ChatAck(2001, "x")},
      {"an unknown sub command", 14, 27, srv::ChatAck(2001, "x")},
  };
  const std::string notice = Notice();
  const size_t contacts = Contacts().GetContacts().size();
  for (const Case& c : cases) {
    // Every hostile record is refused by the dispatcher: Deliver returns false for each one.
    EXPECT_FALSE(FriendServiceTestAccess::Deliver(*service, c.sub, c.body, c.main)) << c.what;
  }
  EXPECT_EQ(Contacts().GetContacts().size(), contacts);
  EXPECT_EQ(Contacts().GetState(2002), StateOffline);
  EXPECT_EQ(Contacts().FindContact(2001)->groupID, GroupFriends);
  EXPECT_EQ(Notice(), notice);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(SoundsPlayed().empty());
  EXPECT_EQ(Windows().FindChatWindow(2001), nullptr);
  EXPECT_FALSE(dir.Exists("Profile/12345/ChatHistory/2001.data"));

  // Over the connection too: the records are refused and the connection
  // stays.
  for (const Case& c : cases) ASSERT_TRUE(server.Send(c.sub, c.body, c.main));
  // A valid chat sent after the hostile records opens 2002's window, showing that the connection
  // stayed and the later records were handled; one accepted connection means no reconnection.
  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(2002, "still here")));
  ASSERT_TRUE(Pump([&] { return Windows().FindChatWindow(2002) != nullptr; }));
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_EQ(Contacts().GetContacts().size(), contacts);
}

TEST_F(HandlerTest, LongAndUnterminatedTextsArriveWhole) {
  ThreeContacts();
  const std::string longText(60000, 'x');
  // A 60000-byte text is stored whole: the history row is its header bytes plus all 60000 text
  // bytes.
  ASSERT_TRUE(Deliver(srv::kChatAck, srv::ChatAck(2001, longText)));
  // Without its final 0 byte the text runs to the end of the body.
  std::string unterminated = srv::ChatAck(2002, "末尾");
  // Removing the body's final 0 byte leaves the text unterminated; it still arrives as "末尾".
  unterminated.pop_back();
  ASSERT_TRUE(Deliver(srv::kChatAck, unterminated));
  EXPECT_EQ(History(2001).at(0).size(), Utf8("张三|我自己|").size() + longText.size());
  EXPECT_EQ(History(2002), std::vector<std::string>{Row("李四", "我自己", "末尾")});
  EXPECT_NE(ChatText(2002).find("末尾"), std::string::npos);
}

}  // namespace

// The friend list window as the user sees and works it: its tabs kept in
// step with the friend server's records, double clicks, the context menu of
// each tab and what each of its commands does to the stores, the server and
// the screen; the host's pictures beside the names; the window itself.

#include "Palnest/CustomFace.h"
#include "Palnest/FriendAddReqDlg.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendChatHistoryViewerDlg.h"
#include "Tessmark/BrowserDialog.h"
#include "Pictavo/ximage.h"
#include "windows_support.h"

namespace {

using namespace friends_test;
using Texts = std::vector<std::string>;

// The tab indexes of the contact list, as the list window numbers them.
constexpr int kFriends = CFriendMainDlg::TabFriends, kStrangers = CFriendMainDlg::TabStrangers,
              kBlacklist = CFriendMainDlg::TabBlacklist;

class ListWindowTest : public ServiceTest {
 protected:
  // The skins and the browser are set up before Start and ShowMainWindow, so they already exist
  // when the list window is made.
  void SetUp() override {
    ServiceTest::SetUp();
    // Room for the whole list beside the host.
    standin::win32::SetScreenSize(1280, 1024);
    WriteFriendSkins(dir);
    RegisterBrowser();
    Start();
    service->ShowMainWindow(true);
    PumpFramework();
  }

  // Checked after the base teardown, so every browser must be gone by then; ForgetBrowser comes
  // last.
  void TearDown() override {
    ServiceTest::TearDown();
    EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 0);
    ForgetBrowser();
  }

  CFriendMainDlg& ListWindow() { return *Windows().GetMainWindow(); }

  // A record from the server over the connection, taken when done() holds.
  void ServerSends(uint16_t sub, const std::string& body, const std::function<bool()>& done) {
    ASSERT_TRUE(server.Send(sub, body));
    // If done() never holds within Pump's wait, the helper fails and returns at once.
    ASSERT_TRUE(Pump(done)) << "record " << sub << " had no effect";
  }
  // The friends 2001 张三 (online), 2002 李四 and 2003 王五 (online), and the
  // stranger 2005 孙七 stored from an earlier run.
  void FourContacts() {
    // The stranger is saved to the file before the friend list arrives, so that it is already
    // stored.
    Contacts().AddOrUpdateContact(2005, 505, false, 1, "user2005", "孙七", GroupStrangers);
    Contacts().SaveContact(Contacts().FindContact(2005));
    // The wait ends once all three friends are listed in the first tab.
    ServerSends(srv::kFriendList,
                srv::FriendListAck(3, 3, {Friend(2001, "张三", 1), Friend(2002, "李四"), Friend(2003, "王五", 1)}),
                [&] { return List().GetItemCount(kFriends) == 3; });
  }
  // userID|groupID|nickName|noteName of every stored contact (UTF-8).
  Texts StoredContacts() {
    // Rows come ordered by userID, so back() is the contact with the highest id.
    return SqliteRows(dir.File("Profile/" + std::to_string(kMe) + "/contacts.data"),
                      "SELECT userID, groupID, nickName, noteName FROM contact_list ORDER BY userID;");
  }
  std::string Stored(uint32_t id, uint32_t group, const std::string& nick, const std::string& note = "") {
    // Stored(2006, GroupBlacklist, "周八") gives "2006|<group>|周八|", with an empty note after the
    // last bar.
    return std::to_string(id) + "|" + std::to_string(group) + "|" + Utf8(nick) + "|" + Utf8(note);
  }
  std::vector<bool> Offline(int tab) {
    std::vector<bool> out;
    for (int i = 0; i < List().GetItemCount(tab); ++i) out.push_back(List().IsItemOffline(tab, i) != FALSE);
    return out;
  }
  Texts Boxes() {
    Texts texts;
    for (const auto& box : standin::hall::MessageBoxes()) {
      EXPECT_EQ(box.caption, "好友服务");
      texts.push_back(box.text + "/" + std::to_string(box.flags) + "/" + std::to_string(box.last));
    }
    // The boxes are cleared after reading, so each call sees only the boxes shown since the call
    // before.
    standin::hall::ClearMessageBoxes();
    return texts;
  }
  // The next record the service sent: sub command and, for a delete
  // request, its target and operation.
  std::string Sent() {
    auto r = NextRecord();
    if (!r) return "<nothing>";
    if (r->sub != srv::kDelFriendReq) return std::to_string(r->sub);
    auto del = srv::ParseDelFriendReq(r->body);
    EXPECT_TRUE(del);
    EXPECT_EQ(del ? del->me : 0, kMe);
    // 9 appears only when parsing failed, so it never matches the expected operations 0 and 1.
    return "del " + std::to_string(del ? del->target : 0) + " op " + std::to_string(del ? del->operation : 9);
  }
  // A menu command as it arrives from a menu, handled at once.
  void Command(UINT id) { ListWindow().SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
};

TEST_F(ListWindowTest, TheTabsFollowTheServerAsItAddsMovesRenamesAndRemovesContacts) {
  FourContacts();
  // Online friends at the top (each new one above), the rest below; the
  // stored stranger in its tab.
  EXPECT_EQ(Items(kFriends), (Texts{"王五", "张三", "李四"}));
  EXPECT_EQ(Offline(kFriends), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(Items(kStrangers), Texts{"孙七"});
  // The second text of an item is its user id.
  EXPECT_EQ(List().GetItemText2(kFriends, 0), "2003");
  // The counter shows online/total: 2 of 3.
  EXPECT_EQ(List().GetTabText(kFriends), "我的好友(2/3)");

  struct Step {
    const char* what;
    uint16_t sub;
    std::string body;
    Texts friends, strangers, blacklist;
    std::string counter;
  };
  // A state notice or a new friend lists everyone again: friends in list
  // order, each online one going on top.
  const Step steps[] = {
      {"李四 comes online", srv::kUserState, srv::UserState(2002, 2), {"王五", "李四", "张三"}, {"孙七"}, {},
       "我的好友(3/3)"},
      {"张三 goes offline", srv::kUserState, srv::UserState(2001, 1), {"王五", "李四", "张三"}, {"孙七"}, {},
       "我的好友(2/3)"},
      {"赵六 added", srv::kAddFriendAck, srv::AddFriendAck(Friend(2004, "赵六", 1)),
       {"赵六", "王五", "李四", "张三"}, {"孙七"}, {}, "我的好友(3/4)"},
      {"赵六 renamed", srv::kAddFriendAck, srv::AddFriendAck(Friend(2004, "赵老六", 1)),
       {"赵老六", "王五", "李四", "张三"}, {"孙七"}, {}, "我的好友(3/4)"},
      {"李四 moved to the strangers", srv::kDelFriendAck, srv::DelFriendAck(2002, 0), {"赵老六", "王五", "张三"},
       {"孙七", "李四"}, {}, "我的好友(2/3)"},
      {"王五 moved to the blacklist", srv::kDelFriendAck, srv::DelFriendAck(2003, 1), {"赵老六", "张三"},
       {"孙七", "李四"}, {"王五"}, "我的好友(1/2)"},
  };
  for (const Step& s : steps) {
    // Each record is waited on until all three tabs and the counter match that step.
    ServerSends(s.sub, s.body, [&] {
      return Items(kFriends) == s.friends && Items(kStrangers) == s.strangers && Items(kBlacklist) == s.blacklist &&
             std::string(List().GetTabText(kFriends)) == s.counter;
    });
  }
  EXPECT_EQ(Offline(kFriends), (std::vector<bool>{false, true}));
  // One box for each delete answer: operation 0 moved the contact to the strangers, operation 1 to
  // the blacklist.
  EXPECT_EQ(Boxes(), (Texts{"拖入陌生人成功！/0/5", "拉黑成功！/0/5"}));

  // Removed from the blacklist by the user: gone from the list and from
  // memory, and nothing goes to the server.
  ListHand hand(ListWindow());
  // Opens the item's context menu and picks the command; 0 would only open it.
  hand.Menu(kBlacklist, 0, CFriendMainDlg::MenuUnblacklist);
  // The removal notice comes after the command has run (see
  // TheRemovalNoticeWaitsUntilTheContactIsGone), so the test waits for it.
  Pump([] { return !standin::hall::MessageBoxes().empty(); });
  EXPECT_EQ(Items(kBlacklist), Texts{});
  EXPECT_EQ(Contacts().FindContact(2003), nullptr);
  EXPECT_EQ(Boxes(), Texts{"从列表中删除[王五]成功！/1024/5"});
  EXPECT_EQ(server.Pending(), 0u);

  // On screen: online names in black, offline ones in grey.
  hand.ChooseTab(kFriends);
  const standin::gdi::Image picture = Picture(List());
  const CRect online = List().ItemRect(0), offline = List().ItemRect(1);
  EXPECT_GT(CountPixels(picture, Argb(CSkinOutBarCtrlEx::kOnlineText), online), 0);
  // The online item must hold no offline-coloured pixel, so a grey name cannot pass.
  EXPECT_EQ(CountPixels(picture, Argb(CSkinOutBarCtrlEx::kOfflineText), online), 0);
  EXPECT_GT(CountPixels(picture, Argb(CSkinOutBarCtrlEx::kOfflineText), offline), 0);
}

TEST_F(ListWindowTest, ADoubleClickOpensAChatWithAnyoneButTheBlacklisted) {
  FourContacts();
  ListHand hand(ListWindow());
  struct Case {
    int tab;
    uint32_t user;
    bool opens;
  };
  // 李四 is blacklisted locally, so each tab's first item is a different contact: 王五, 孙七 and 李四.
  Contacts().MoveToBlacklist(2002);
  const Case cases[] = {{kFriends, 2003, true}, {kStrangers, 2005, true}, {kBlacklist, 2002, false}};
  for (const Case& c : cases) {
    hand.ChooseTab(c.tab);
    hand.DoubleClickItem(0);
    CFriendChatDlg* chat = Windows().FindChatWindow(c.user);
    EXPECT_EQ(chat != nullptr && chat->IsWindowVisible(), c.opens) << c.user;
  }
}

TEST_F(ListWindowTest, EachTabHasItsMenuHeadedByTheNickname) {
  FourContacts();
  Contacts().MoveToBlacklist(2002);
  // An item that the contact manager does not know: the header is its text.
  ListWindow().InsertStrangerItem(3000, 0, 0, false, "路人甲", "user3000");
  const Texts common = {"发送消息", "-", "邀请游戏", "查看好友资料", "上下线提示", "修改备注姓名",
                        "-", "查看聊天记录", "删除聊天记录", "-"};
  // A menu's texts: the header, then the common block, then the tab's own commands.
  auto menu = [&](const char* header, Texts tail) {
    Texts all{header};
    all.insert(all.end(), common.begin(), common.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Case {
    int tab, item;
    uint32_t user;
    Texts texts;
  };
  const Case cases[] = {
      {kFriends, 1, 2001, menu("张三", {"删除好友", "扔进黑名单"})},
      {kStrangers, 0, 2005, menu("孙七", {"加为好友", "扔进黑名单"})},
      {kStrangers, 1, 3000, menu("路人甲", {"加为好友", "扔进黑名单"})},
      {kBlacklist, 0, 2002, menu("李四", {"加为好友", "从黑名单中删除"})},
  };
  ListHand hand(ListWindow());
  for (const Case& c : cases) {
    // Command 0 opens the menu without choosing anything, so only its content and the selection
    // are checked.
    const ListHand::MenuSeen seen = hand.Menu(c.tab, c.item, 0);
    ASSERT_TRUE(seen.shown) << c.user;
    EXPECT_EQ(seen.texts, c.texts) << c.user;
    EXPECT_EQ(seen.call.owner, ListWindow().m_hWnd);
    EXPECT_EQ(ListWindow().GetSelectedUserID(), c.user);
    // Owner-drawn, each command under its id.
    for (const auto& item : seen.call.items) EXPECT_TRUE(item.flags & MF_OWNERDRAW) << item.id;
  }
  // One menu is drawn with UseCellFaceForAll turned off and saved as a PNG; the setting is back on
  // for the menu whose pixels are checked.
  standin::gdi::UseCellFaceForAll(false);
  const ListHand::MenuSeen real = hand.Menu(kFriends, 0, 0);
  standin::gdi::UseCellFaceForAll(true);
  EXPECT_TRUE(standin::gdi::SavePng(real.call.picture, "palnest_friend_list_menu.png"));
  const ListHand::MenuSeen seen = hand.Menu(kFriends, 0, 0);
  std::vector<UINT> ids;
  for (const auto& item : seen.call.items) ids.push_back(item.id);
  // The header and the three separators have id 0; the nine commands run from 1124 to 1132 in menu
  // order.
  EXPECT_EQ(ids, (std::vector<UINT>{0, 1124, 0, 1125, 1126, 1127, 1128, 0, 1129, 1130, 0, 1131, 1132}));
  // The menu as drawn: its side bar down the left in the bar's colour, the
  // header and commands in the items' colour.
  const standin::gdi::Image& px = seen.call.picture;
  ASSERT_FALSE(px.Empty());
  EXPECT_EQ(px.At(3, 3), Argb(0xCD8607));
  EXPECT_GT(CountPixels(px, Argb(0x811E07), RECT{12, 0, px.width, px.height}), 0);
  EXPECT_EQ(px.At(px.width - 3, 3), Argb(0xFCE4C6));
  // Thirteen entries minus the three separators leave ten item-height rows, the header among them.
  EXPECT_EQ(px.height, 10 * CSkinMenu::kItemHeight + 3 * CSkinMenu::kSeparatorHeight);
}

TEST_F(ListWindowTest, ChatInviteAndOnlineTipsCommands) {
  FourContacts();
  Contacts().MoveToBlacklist(2002);
  ListHand hand(ListWindow());
  // With 李四 blacklisted, friends item 1 is 张三 (2001).
  hand.Menu(kFriends, 1, CFriendMainDlg::MenuChat);
  ASSERT_NE(Windows().FindChatWindow(2001), nullptr);
  EXPECT_TRUE(Windows().FindChatWindow(2001)->IsWindowVisible());
  hand.Menu(kStrangers, 0, CFriendMainDlg::MenuChat);
  ASSERT_NE(Windows().FindChatWindow(2005), nullptr);
  hand.Menu(kBlacklist, 0, CFriendMainDlg::MenuChat);
  EXPECT_EQ(Windows().FindChatWindow(2002), nullptr);

  hand.Menu(kFriends, 0, CFriendMainDlg::MenuInviteGame);
  EXPECT_EQ(Boxes(), Texts{"该功能暂未开放！/4096/5"});
  const Texts before = StoredContacts();
  // The online-tips command leaves no visible trace: no box, an unchanged file and nothing sent.
  hand.Menu(kFriends, 0, CFriendMainDlg::MenuOnlineTips);
  EXPECT_EQ(Boxes(), Texts{});
  EXPECT_EQ(StoredContacts(), before);
  EXPECT_EQ(server.Pending(), 0u);
}

TEST_F(ListWindowTest, DeletingAndBlacklistingByTab) {
  FourContacts();
  // 周八 is known only in memory as a stranger; it reaches the file when it is blacklisted below.
  Contacts().AddOrUpdateContact(2006, 506, false, 0, "user2006", "周八", GroupStrangers);
  ListHand hand(ListWindow());
  // A friend: the server is asked, and its answer moves the friend.
  hand.Menu(kFriends, 2, CFriendMainDlg::MenuDeleteFriend);
  EXPECT_EQ(Sent(), "del 2002 op 0");
  hand.Menu(kFriends, 0, CFriendMainDlg::MenuBlacklist);
  EXPECT_EQ(Sent(), "del 2003 op 1");
  EXPECT_EQ(Items(kFriends), (Texts{"王五", "张三", "李四"}));  // until the server answers
  // Only the answer for 2003 is sent, so 李四 stays among the friends.
  ServerSends(srv::kDelFriendAck, srv::DelFriendAck(2003, 1), [&] { return Items(kBlacklist) == Texts{"王五"}; });
  EXPECT_EQ(Boxes(), Texts{"拉黑成功！/0/5"});

  // A stranger goes to the blacklist here only, and into the file.
  hand.Menu(kStrangers, 1, CFriendMainDlg::MenuBlacklist);
  EXPECT_EQ(Items(kStrangers), Texts{"孙七"});
  EXPECT_EQ(Items(kBlacklist), (Texts{"王五", "周八"}));
  // 2006 is the highest stored id, so its row is the last one.
  EXPECT_EQ(StoredContacts().back(), Stored(2006, GroupBlacklist, "周八"));

  // Commands that do not belong to the tab do nothing.
  struct Case {
    int tab;
    UINT command;
  };
  const Case cases[] = {{kStrangers, CFriendMainDlg::MenuDeleteFriend},
                        {kBlacklist, CFriendMainDlg::MenuDeleteFriend},
                        {kBlacklist, CFriendMainDlg::MenuBlacklist},
                        {kFriends, CFriendMainDlg::MenuAddFriend}};
  // A snapshot taken after the changes above; the commands that don't fit a tab must leave it
  // unchanged.
  const Texts stored = StoredContacts();
  for (const Case& c : cases) {
    // Selects item 0 of the tab without choosing a command; Command then delivers the command for
    // that selection.
    hand.Menu(c.tab, 0, 0);
    Command(c.command);
    PumpFramework();
    EXPECT_EQ(Windows().FindAddReqWindow(ListWindow().GetSelectedUserID()), nullptr) << c.command;
  }
  EXPECT_EQ(StoredContacts(), stored);
  EXPECT_EQ(Boxes(), Texts{});
  EXPECT_EQ(server.Pending(), 0u);
}

TEST_F(ListWindowTest, TheDetailsPageOfAListedContact) {
  FourContacts();
  // The details window exists before any command asks for it.
  CBrowserDialog* details = ListWindow().GetDetailsWindow();
  ASSERT_NE(details, nullptr);
  EXPECT_FALSE(details->IsWindowVisible());  // made hidden with the list
  EXPECT_EQ(TextOf(details->m_hWnd), "查看好友资料");
  ListHand hand(ListWindow());
  hand.Menu(kFriends, 1, CFriendMainDlg::MenuDetails);
  EXPECT_TRUE(details->IsWindowVisible());
  // Exactly one page was loaded, with the contact's id at the end of its address.
  EXPECT_EQ(PagesShown(), Texts{std::string(kDetailUrl) + "2001"});
  EXPECT_EQ(details->GetURL(), std::string(kDetailUrl) + "2001");
  CRect page;
  details->GetDlgItem(CBrowserDialog::IDC_BROWSER)->GetWindowRect(&page);
  EXPECT_EQ(page.Size(), CSize(472, 362));
  // Centred over the list, its owner.
  CRect list, shown;
  ListWindow().GetWindowRect(&list);
  details->GetWindowRect(&shown);
  // Compared within one pixel, since halving an odd difference rounds.
  EXPECT_LE(std::abs(shown.CenterPoint().y - list.CenterPoint().y), 1);
  // One window serves every contact; an unknown one shows nothing.
  hand.Menu(kStrangers, 0, CFriendMainDlg::MenuDetails);
  EXPECT_EQ(PagesShown().back(), std::string(kDetailUrl) + "2005");
  ListWindow().InsertStrangerItem(3000, 0, 0, false, "路人甲", "user3000");
  // 路人甲 is unknown to the contact manager, so no page is loaded and the count stays at 2.
  hand.Menu(kStrangers, 1, CFriendMainDlg::MenuDetails);
  EXPECT_EQ(PagesShown().size(), 2u);
  EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 1);
}

TEST_F(ListWindowTest, TheHistoryOfAContactInTheViewer) {
  FourContacts();
  CFriendChatHistoryManager& history = CFriendChatHistoryManager::getSingleton();
  for (int i = 1; i <= 21; ++i) history.AppendMessage(2001, "张三", "我自己", 1700000000 + i, "第" + std::to_string(i) + "句");
  std::string title, page;
  std::vector<std::string> lines;
  bool ownerDisabled = false;
  // The step runs while the viewer's modal loop is up, so it reads the viewer and the disabled
  // host from inside that loop.
  host.Script({[&](CWnd& modal) {
    title = TextOf(modal.m_hWnd);
    ownerDisabled = !host.IsWindowEnabled();
    auto* viewer = dynamic_cast<CFriendChatHistoryViewerDlg*>(&modal);
    if (viewer == nullptr) {
      ADD_FAILURE() << "not the viewer: " << title;
      return;
    }
    page = std::string(viewer->GetPageText());
    lines = standin::mfc::TextLines(viewer->GetMessageView().m_hWnd);
    // Closed with its button (the list stands over it on screen).
    modal.SendMessage(WM_COMMAND, MAKEWPARAM(1237, BN_CLICKED), 0);
  }});
  // Returns only after the step has closed the viewer and its modal loop has ended.
  ListHand(ListWindow()).Menu(kFriends, 1, CFriendMainDlg::MenuHistory);
  EXPECT_EQ(host.StepsLeft(), 0u);
  EXPECT_EQ(title, "聊天记录");
  EXPECT_TRUE(ownerDisabled);
  EXPECT_EQ(page, "1/2");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "第1句"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "第21句"), lines.end());
  // Closing the viewer enables the host again.
  EXPECT_TRUE(host.IsWindowEnabled());
}

TEST_F(ListWindowTest, AddingAFriendFromTheListOpensTheRequestWindow) {
  FourContacts();
  ListHand hand(ListWindow());
  hand.Menu(kStrangers, 0, CFriendMainDlg::MenuAddFriend);
  CFriendAddReqDlg* request = Windows().FindAddReqWindow(2005);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(request->IsWindowVisible());
  EXPECT_EQ(TextOf(request->m_hWnd), "您将加 孙七 为好友...");
  EXPECT_EQ(server.Pending(), 0u);  // the window sends, once confirmed
}

TEST_F(ListWindowTest, AContactGoneBeforeItsCommandArrives) {
  FourContacts();
  ListHand hand(ListWindow());
  struct Case {
    int tab;
    UINT command;
    Texts boxes;
  };
  // The header is 路人甲, a user the contact manager does not know; chat and note name stay silent,
  // while add-friend and unblacklist report it as missing.
  const Case cases[] = {
      {kStrangers, CFriendMainDlg::MenuChat, {}},
      {kStrangers, CFriendMainDlg::MenuNoteName, {}},
      {kStrangers, CFriendMainDlg::MenuAddFriend, {"列表中没有这个用户.../1024/0"}},
      {kStrangers, CFriendMainDlg::MenuUnblacklist, {"列表中没有这个用户.../1024/0"}},
  };
  for (const Case& c : cases) {
    // Inserted again for each case; an insert of an existing user keeps one item, so index 1 stays
    // 路人甲.
    ListWindow().InsertStrangerItem(3000, 0, 0, false, "路人甲", "user3000");
    hand.Menu(c.tab, 1, 0);
    ASSERT_EQ(ListWindow().GetSelectedUserID(), 3000u);
    Command(c.command);
    PumpFramework();
    EXPECT_EQ(Boxes(), c.boxes) << c.command;
    EXPECT_EQ(Windows().FindChatWindow(3000), nullptr);
    EXPECT_EQ(Windows().FindAddReqWindow(3000), nullptr);
  }
}

TEST_F(ListWindowTest, DeletingTheHistoryRemovesItsFileAndSaysSo) {
  FourContacts();
  CFriendChatHistoryManager::getSingleton().AppendMessage(2001, "张三", "我自己", 1700000000, "你好");
  ASSERT_EQ(History(2001).size(), 1u);
  ListHand hand(ListWindow());
  hand.Menu(kFriends, 1, CFriendMainDlg::MenuDeleteHistory);
  EXPECT_FALSE(dir.Exists("Profile/" + std::to_string(kMe) + "/ChatHistory/2001.data"));
  EXPECT_EQ(CFriendChatHistoryManager::getSingleton().GetMessageCount(2001), 0);
  // The last field is 10 here, where the list's other notices give 5.
  EXPECT_EQ(Boxes(), Texts{"已经成功删除聊天记录！/0/10"});
}

TEST_F(ListWindowTest, TheRemovalNoticeWaitsUntilTheContactIsGone) {
  FourContacts();
  Contacts().MoveToBlacklist(2001);
  ListHand hand(ListWindow());
  // 张三 is the only blacklisted contact, so item 0 is 张三.
  hand.Menu(kBlacklist, 0, 0);
  // The command handled to its end: the contact is gone, its notice not
  // shown yet.
  Command(CFriendMainDlg::MenuUnblacklist);
  EXPECT_EQ(Contacts().FindContact(2001), nullptr);
  EXPECT_EQ(Items(kBlacklist), Texts{});
  EXPECT_EQ(Boxes(), Texts{});
  // The friends left are 王五 (online) and 李四 (offline): 1 of 2.
  EXPECT_EQ(List().GetTabText(kFriends), "我的好友(1/2)");
  // Only pumping the loop shows the removal notice.
  PumpFramework();
  EXPECT_EQ(Boxes(), Texts{"从列表中删除[张三]成功！/1024/5"});
  // Out of the file as well: a later reload leaves it out.
  Contacts().ReloadAll();
  EXPECT_EQ(Contacts().FindContact(2001), nullptr);
}

TEST_F(ListWindowTest, AUserInsertedAgainKeepsOneItemWhereTheLastInsertPutIt) {
  FourContacts();
  CFriendMainDlg& list = ListWindow();
  struct Step {
    const char* what;
    std::function<void()> insert;
    Texts friends, strangers, blacklist;
  };
  // Each step starts from the lists the one before left. An offline insert goes below the online
  // items and an online one goes to the top; a user moved to another tab leaves its old tab.
  const Step steps[] = {
      {"a friend inserted again, now offline", [&] { list.InsertFriendItem(2003, 2503, 1, false, "王五", "user2003"); },
       {"张三", "李四", "王五"}, {"孙七"}, {}},
      {"and again, online", [&] { list.InsertFriendItem(2003, 2503, 1, true, "老王", "user2003"); },
       {"老王", "张三", "李四"}, {"孙七"}, {}},
      {"a friend inserted as a stranger", [&] { list.InsertStrangerItem(2001, 2501, 1, true, "张三", "user2001"); },
       {"老王", "李四"}, {"孙七", "张三"}, {}},
      {"the window manager's blacklist item", [&] { Windows().AddBlackItem(2005, 505, 1, false, "孙七", "user2005"); },
       {"老王", "李四"}, {"张三"}, {"孙七"}},
  };
  for (const Step& s : steps) {
    s.insert();
    EXPECT_EQ(Items(kFriends), s.friends) << s.what;
    EXPECT_EQ(Items(kStrangers), s.strangers) << s.what;
    EXPECT_EQ(Items(kBlacklist), s.blacklist) << s.what;
  }
}

TEST_F(ListWindowTest, ListEventsForItemsThatDoNotExistAreIgnored) {
  FourContacts();
  const size_t menusBefore = standin::win32::PopupMenuCalls().size();
  // 3 is one past the last of the three friends, and -1, 1000 and 0x7FFFFFFF lie outside any tab.
  for (LPARAM index : {LPARAM{-1}, LPARAM{3}, LPARAM{1000}, LPARAM{0x7FFFFFFF}}) {
    for (WPARAM event : {CSkinOutBarCtrlEx::ItemContextMenu, CSkinOutBarCtrlEx::ItemActivated}) {
      EXPECT_EQ(ListWindow().SendMessage(CSkinOutBarCtrlEx::kNotifyMessage, event, index), 0);
    }
  }
  EXPECT_EQ(standin::win32::PopupMenuCalls().size(), menusBefore);
  // No event may have selected a user or opened a chat.
  EXPECT_EQ(ListWindow().GetSelectedUserID(), 0u);
  for (uint32_t id : {0u, 2001u, 2002u, 2003u}) EXPECT_EQ(Windows().FindChatWindow(id), nullptr);
}

// The host's pictures: one per user, made from PNG files.
class Faces : public TestFaces {
 public:
  // Only a reference to the folder is kept, so the folder must outlive the Faces object.
  explicit Faces(const hall::testing::TempDir& dir) : m_dir(dir) {}
  CxImage* GetFaceImage(const char* userName, DWORD userID, DWORD showID, BYTE gender) override {
    // Each request is recorded as name/id/showID/gender, so the test can check which users were
    // asked for and in what order.
    asked.push_back(std::string(userName) + "/" + std::to_string(userID) + "/" + std::to_string(showID) + "/" +
                    std::to_string(gender));
    if (userID == 2002) return nullptr;  // no picture for this one
    // Each user's picture is made once and owned by the map, so the pointers returned stay valid
    // while Faces lives.
    auto& face = m_faces[userID];
    if (!face) {
      const std::string file = "faces/" + std::to_string(userID) + ".png";
      // The colour encodes the id: 2003 % 16 is 3, which gives 0xFF00A003.
      m_dir.Write(file, SkinPng(24, 24, 0xFF00A000u + userID % 16));
      face = std::make_unique<CxImage>((m_dir.WinPath() + "faces\\" + std::to_string(userID) + ".png").c_str());
    }
    return face.get();
  }
  Texts asked;

 private:
  const hall::testing::TempDir& m_dir;
  std::map<uint32_t, std::unique_ptr<CxImage>> m_faces;
};

TEST_F(ListWindowTest, ItemsShowTheHostsPictureOfEachUser) {
  FourContacts();
  Faces faces(dir);
  service->SetCustomFaceManagerPtr(&faces);
  // The stored stranger 2005 is asked for first, then the friends in id order.
  Contacts().NotifyAll();
  EXPECT_EQ(faces.asked,
            (Texts{"user2005/2005/505/1", "user2001/2001/2501/1", "user2002/2002/2502/1", "user2003/2003/2503/1"}));
  SavePicture(ListWindow(), "palnest_friend_list_faces.png");
  const standin::gdi::Image picture = Picture(List());
  // 王五 (2003) first, 李四 (2002, no picture) last.
  const CRect first = List().ItemRect(0), last = List().ItemRect(2);
  EXPECT_EQ(picture.At(first.left + 10, first.top + 10), 0xFF00A000u + 2003 % 16);
  // 李四 has no picture, so its spot shows the list background.
  EXPECT_EQ(picture.At(last.left + 10, last.top + 10), Argb(CSkinOutBarCtrlEx::kBackground));
  // Without the provider, no pictures.
  service->SetCustomFaceManagerPtr(nullptr);
  faces.asked.clear();
  // With the provider removed, the same redraw must ask for nothing and draw no picture.
  Contacts().NotifyAll();
  const standin::gdi::Image plain = Picture(List());
  EXPECT_EQ(plain.At(first.left + 10, first.top + 10), Argb(CSkinOutBarCtrlEx::kBackground));
  EXPECT_TRUE(faces.asked.empty());
}

TEST_F(ListWindowTest, TheWindowItsSkinItsButtonsAndItsKeys) {
  FourContacts();
  CFriendMainDlg& list = ListWindow();
  EXPECT_EQ(TextOf(list.m_hWnd), "游戏好友");
  EXPECT_EQ(standin::win32::CursorName(list.GetIcon(TRUE)), "#10005");
  EXPECT_EQ(standin::win32::CursorName(list.GetIcon(FALSE)), "#10005");
  EXPECT_FALSE(list.GetStyle() & WS_CAPTION);
  EXPECT_EQ(list.GetStyle() & 0x060B0004u, 0x060B0004u);
  EXPECT_EQ(list.GetExStyle() & (WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
            static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_TOPMOST));
  EXPECT_EQ(::GetParent(list.m_hWnd), nullptr);  // no owner
  CRect window, client;
  list.GetWindowRect(&window);
  list.GetClientRect(&client);
  EXPECT_EQ(window.Size(), CSize(150, 620));
  struct Place {
    int id;
    CRect at;
  };
  const int cx = client.Width();
  // Two 15 by 15 buttons 20 pixels apart at the top right; 1224 is the one that hides the list
  // below.
  for (const Place& p : {Place{1224, CRect(cx - 25, 6, cx - 10, 21)}, Place{1228, CRect(cx - 45, 6, cx - 30, 21)}}) {
    CRect r;
    list.GetDlgItem(p.id)->GetWindowRect(&r);
    list.ScreenToClient(&r);
    EXPECT_EQ(r, p.at) << p.id;
  }
  CRect tabs;
  List().GetWindowRect(&tabs);
  list.ScreenToClient(&tabs);
  // The tabs fill the client area below a 23-pixel top band, inset by 1 pixel at each side.
  EXPECT_EQ(tabs, CRect(1, 23, 149, 608));

  SavePicture(list, "palnest_friend_list.png");
  const standin::gdi::Image picture = Picture(list);
  EXPECT_EQ(picture.At(50, 5), kTopSkin);      // the top band
  EXPECT_EQ(picture.At(75, 614), kBottomSkin);  // the bottom band
  EXPECT_TRUE(IsLookOf(picture.At(cx - 18, 13), kCloseSkin));
  EXPECT_TRUE(IsLookOf(picture.At(cx - 38, 13), kOptionSkin));
  EXPECT_EQ(picture.At(140, 30), kTabSkin);  // the first tab's header, right of its text
  // The keyed corner lies outside the window, so the capture reads black there.
  EXPECT_EQ(picture.At(0, 0), 0xFF000000u);   // a keyed corner is outside the window

  // Enter keeps the list; Escape and the close button hide it.
  list.SetForegroundWindow();
  list.SetFocus();
  // Enter must neither close nor hide the list.
  standin::win32::TapKey(VK_RETURN);
  PumpFramework();
  EXPECT_TRUE(list.IsWindowVisible());
  ClickControl(list, 1224);
  EXPECT_FALSE(list.IsWindowVisible());
  // Shown again, so that Escape has a visible list to hide.
  service->ShowMainWindow(true);
  standin::win32::TapKey(VK_ESCAPE);
  PumpFramework();
  EXPECT_FALSE(list.IsWindowVisible());
}

}  // namespace

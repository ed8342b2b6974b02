// The two windows of the friend-request exchange, worked by the user: the
// add-confirm window that a request from the friend server opens, its
// replies to the server and the blacklist it feeds; the add-request window
// that the host's AddFriend opens and the request it sends.

#include "Palnest/FriendAddConfirmDlg.h"
#include "Palnest/FriendAddReqDlg.h"
#include "Tessmark/BrowserDialog.h"
#include "windows_support.h"

namespace {

using namespace friends_test;
using Texts = std::vector<std::string>;

// Control IDs of the add-confirm window: the agree and refuse choices, the block box, OK, dismiss,
// view-info, the close button and the requester's text; 1209, used bare below, is its warning
// text.
constexpr int kAgree = 1207, kRefuse = 1208, kBlock = 1239, kOK = 1221, kDismiss = 1222, kViewInfo = 1220,
              kConfirmClose = 1112, kConfirmText = 1205;
// Control IDs of the add-request window: the verification text box, send, cancel and its close
// button.
constexpr int kRequestText = 1204, kSend = 1216, kCancel = 1217, kRequestClose = 1225;

class RequestWindowTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    WriteFriendSkins(dir);
    RegisterBrowser();
    Start();
  }
  void TearDown() override {
    ServiceTest::TearDown();
    // The base teardown ends the service, after which no browser may be left alive, so the
    // view-info pages must go with the request windows.
    EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 0);
    ForgetBrowser();
  }

  // A friend request from the server, over the connection; its window.
  CFriendAddConfirmDlg& RequestFrom(uint32_t id, const std::string& nick, const std::string& text) {
    EXPECT_TRUE(server.Send(srv::kConfirmReqNoty, srv::ConfirmReqNoty(Friend(id, nick), text)));
    // The record is handled on the host's side only after this wait, so the window is looked up
    // once Pump reports that it exists.
    EXPECT_TRUE(Pump([&] { return Windows().FindAddConfirmWindow(id) != nullptr; }));
    CFriendAddConfirmDlg* dlg = Windows().FindAddConfirmWindow(id);
    return *dlg;
  }
  // The reply the server got next: "requester accept", or what came instead.
  std::string Reply() {
    // Each call consumes the next record the server received; "<nothing>", "sub N" and "<bad
    // reply>" mark an absent record, a different record or an unreadable confirm reply, so a
    // failed string comparison shows what went wrong.
    auto r = NextRecord();
    if (!r) return "<nothing>";
    if (r->sub != srv::kConfirm) return "sub " + std::to_string(r->sub);
    auto reply = srv::ParseConfirmReply(r->body);
    if (!reply) return "<bad reply>";
    // Every reply must carry the own user's ID.
    EXPECT_EQ(reply->me, kMe);
    return std::to_string(reply->requester) + " " + std::to_string(reply->accept);
  }
  // The friend request the server got next.
  std::optional<srv::AddFriendReq> Request() {
    auto r = NextRecord();
    // Any other record yields nullopt, which fails the caller's ASSERT_TRUE.
    if (!r || r->sub != srv::kAddFriendReq) return std::nullopt;
    return srv::ParseAddFriendReq(r->body);
  }
  bool Enabled(CWnd& dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, id)) != FALSE; }
  bool Checked(CWnd& dlg, int id) { return dlg.IsDlgButtonChecked(id) == BST_CHECKED; }
  std::string TextOfItem(CWnd& dlg, int id) { return TextOf(::GetDlgItem(dlg.m_hWnd, id)); }
  Texts StoredContacts() {
    // Rows of the own user's contact file, each joined by '|' in the selected column order, as in
    // "3003|3503|8|1|user3003|" followed by the nickname.
    return SqliteRows(dir.File("Profile/" + std::to_string(kMe) + "/contacts.data"),
                      "SELECT userID, showID, groupID, gender, userName, nickName FROM contact_list;");
  }
};

TEST_F(RequestWindowTest, ARequestFromTheServerShowsItsWindowReadyToAgree) {
  CFriendAddConfirmDlg& dlg = RequestFrom(3001, "钱九", "我是钱九，加个好友");
  EXPECT_TRUE(dlg.IsWindowVisible());
  // The title is the requester's nickname followed by fixed text.
  EXPECT_EQ(TextOf(dlg.m_hWnd), "钱九 请求加您为好友！");
  EXPECT_EQ(TextOfItem(dlg, kConfirmText), "我是钱九，加个好友");
  // Agree is chosen by default, so the block box starts disabled.
  EXPECT_TRUE(Checked(dlg, kAgree));
  EXPECT_FALSE(Checked(dlg, kRefuse));
  EXPECT_FALSE(Enabled(dlg, kBlock));
  EXPECT_EQ(SoundsPlayed(), Texts{"Sounds/Notify.wav"});
  EXPECT_EQ(dlg.GetRequester().nickName, "钱九");
  // Friend(3001, ...) arrives with showID 3501 and marked online, as these checks expect.
  EXPECT_EQ(dlg.GetRequester().showID, 3501u);
  EXPECT_TRUE(dlg.GetRequester().online);
  EXPECT_EQ(standin::win32::CursorName(dlg.GetIcon(TRUE)), "#10005");
  // The window is top-level: shown on the taskbar, topmost, not a tool window, and with no parent.
  EXPECT_EQ(dlg.GetExStyle() & (WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
            static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_TOPMOST));
  EXPECT_EQ(::GetParent(dlg.m_hWnd), nullptr);
  // The view-info button at the left of the OK button's row, the close
  // button at the top right.
  CRect client, view, close, ok;
  dlg.GetClientRect(&client);
  dlg.GetDlgItem(kViewInfo)->GetWindowRect(&view);
  dlg.GetDlgItem(kConfirmClose)->GetWindowRect(&close);
  dlg.GetDlgItem(kOK)->GetWindowRect(&ok);
  dlg.ScreenToClient(&view);
  dlg.ScreenToClient(&close);
  dlg.ScreenToClient(&ok);
  // The view-info button sits 11 pixels from the left on the OK button's row and measures 53 by
  // 18; the close button is 15 by 15, placed 10 pixels in from the right edge and 6 down.
  EXPECT_EQ(view, CRect(11, ok.top, 64, ok.top + 18));
  EXPECT_LT(view.bottom, client.bottom);
  EXPECT_EQ(close, CRect(client.right - 25, 6, client.right - 10, 21));
  // Showing the request sends nothing to the server until the user answers.
  EXPECT_EQ(server.Pending(), 0u);

  // On screen: the top band, the warning in its colour, the choices on
  // their background, the buttons' skins.
  SavePicture(dlg, "palnest_add_confirm.png");
  const standin::gdi::Image picture = Picture(dlg);
  EXPECT_EQ(picture.At(client.Width() / 2, 3), kTopSkin);
  CRect warning;
  dlg.GetDlgItem(1209)->GetWindowRect(&warning);
  dlg.ScreenToClient(&warning);
  // The warning must draw at least one pixel of colour 0x0F0FBB inside its own rectangle.
  EXPECT_GT(CountPixels(picture, Argb(0x0F0FBB), warning), 0);
  EXPECT_TRUE(IsLookOf(picture.At(view.left + 3, view.top + 9), kViewInfoSkin));
}

TEST_F(RequestWindowTest, OkSendsTheChosenReplyOnceAndBlockingKeepsTheRequesterOut) {
  struct Case {
    const char* name;
    uint32_t from;
    std::function<void(CWnd&)> choose;  // the user's clicks before OK
    std::string reply;
    bool blacklisted;
  };
  // Each case uses a new requester ID, so earlier answers and blacklist entries do not carry over
  // to it.
  const Case cases[] = {
      {"agree", 3001, [](CWnd&) {}, "3001 1", false},
      {"refuse", 3002, [](CWnd& d) { ClickControl(d, kRefuse); }, "3002 0", false},
      {"refuse and block", 3003,
       [](CWnd& d) {
         ClickControl(d, kRefuse);
         ClickControl(d, kBlock);
       },
       "3003 0", true},
      {"block ticked, then agree", 3004,
       [](CWnd& d) {
         // Choosing agree after ticking block disables the box again, and the ticked box no longer
         // blacklists: the case expects no blacklist entry.
         ClickControl(d, kRefuse);
         ClickControl(d, kBlock);
         ClickControl(d, kAgree);
       },
       "3004 1", false},
  };
  for (const Case& c : cases) {
    CFriendAddConfirmDlg& dlg = RequestFrom(c.from, "请求者", "你好");
    c.choose(dlg);
    ClickControl(dlg, kOK);
    EXPECT_EQ(Reply(), c.reply) << c.name;
    EXPECT_FALSE(dlg.IsWindowVisible()) << c.name;
    // Answering clears the stored requester ID to 0 and the request text, which is why a second OK
    // on the reshown window sends nothing.
    EXPECT_EQ(dlg.GetRequesterUserID(), 0u) << c.name;
    EXPECT_EQ(TextOfItem(dlg, kConfirmText), "") << c.name;
    EXPECT_EQ(Contacts().IsBlacklisted(c.from), c.blacklisted) << c.name;
    // Shown again without a new request: OK has nothing left to answer.
    dlg.ShowWindow(SW_SHOW);
    ClickControl(dlg, kOK);
    EXPECT_FALSE(dlg.IsWindowVisible()) << c.name;
    EXPECT_EQ(server.Pending(), 0u) << c.name;
  }
  // The blocked requester is on the blacklist tab and in the contact file,
  // and its next request is refused without a window.
  EXPECT_EQ(Items(CFriendMainDlg::TabBlacklist), Texts{"请求者"});
  // The blocked requester is stored with groupID 8 and showID 3503; the nickname is compared
  // through Utf8.
  EXPECT_EQ(StoredContacts(), Texts{"3003|3503|8|1|user3003|" + Utf8("请求者")});
  // The window is hidden first, so the visibility check below shows that the repeated request did
  // not bring it up.
  Windows().FindAddConfirmWindow(3003)->ShowWindow(SW_HIDE);
  ASSERT_TRUE(server.Send(srv::kConfirmReqNoty, srv::ConfirmReqNoty(Friend(3003, "请求者"), "再来")));
  // The blacklisted requester's new request is answered with a refusal at once.
  EXPECT_EQ(Reply(), "3003 0");
  EXPECT_FALSE(Windows().FindAddConfirmWindow(3003)->IsWindowVisible());
}

TEST_F(RequestWindowTest, DismissCloseAndNoChoiceSendNothing) {
  struct Case {
    const char* name;
    std::function<void(CFriendAddConfirmDlg&)> act;
  };
  const Case cases[] = {
      {"dismiss", [](CFriendAddConfirmDlg& d) { ClickControl(d, kDismiss); }},
      {"close", [](CFriendAddConfirmDlg& d) { ClickControl(d, kConfirmClose); }},
      {"refuse, then dismiss", [](CFriendAddConfirmDlg& d) {
         ClickControl(d, kRefuse);
         ClickControl(d, kDismiss);
       }},
      {"OK with neither radio", [](CFriendAddConfirmDlg& d) {
         // Clearing the agree box leaves neither choice selected, so OK only hides the window.
         d.CheckDlgButton(kAgree, BST_UNCHECKED);
         ClickControl(d, kOK);
       }},
  };
  // IDs count up from 3101, one per case, so 3101 is the dismissed request that is answered later.
  uint32_t id = 3100;
  for (const Case& c : cases) {
    CFriendAddConfirmDlg& dlg = RequestFrom(++id, "路人", "hi");
    c.act(dlg);
    EXPECT_FALSE(dlg.IsWindowVisible()) << c.name;
    EXPECT_EQ(dlg.GetRequesterUserID(), id) << c.name;  // still waiting for an answer
    EXPECT_EQ(server.Pending(), 0u) << c.name;
  }
  // A request left waiting can still be answered later, with Enter.
  CFriendAddConfirmDlg& later = *Windows().FindAddConfirmWindow(3101);
  later.ShowWindow(SW_SHOW);
  later.SetForegroundWindow();
  later.GetDlgItem(kAgree)->SetFocus();
  // Enter, pressed while the window has focus, acts as OK with agree still chosen, giving "3101
  // 1".
  standin::win32::TapKey(VK_RETURN);
  PumpFramework();
  EXPECT_EQ(Reply(), "3101 1");
}

TEST_F(RequestWindowTest, TheBlockBoxIsOnlyForARefusal) {
  CFriendAddConfirmDlg& dlg = RequestFrom(3001, "钱九", "");
  // The block box is enabled while refuse is chosen and disabled when agree is, whatever the order
  // of clicks.
  const std::pair<int, bool> steps[] = {{kRefuse, true}, {kAgree, false}, {kRefuse, true}};
  for (const auto& [radio, enabled] : steps) {
    ClickControl(dlg, radio);
    EXPECT_EQ(Enabled(dlg, kBlock), enabled) << radio;
  }
  ClickControl(dlg, kBlock);
  EXPECT_TRUE(Checked(dlg, kBlock));
}

TEST_F(RequestWindowTest, ViewInfoShowsTheRequestersPageInAWindowOfItsOwn) {
  CFriendAddConfirmDlg& dlg = RequestFrom(3001, "钱九", "hi");
  const int browsersBefore = standin::shdocvw::LiveBrowsers();  // the list's own page
  // No details window exists until view-info is first clicked.
  EXPECT_EQ(dlg.GetDetailsWindow(), nullptr);
  ClickControl(dlg, kViewInfo);
  CBrowserDialog* first = dlg.GetDetailsWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsWindowVisible());
  EXPECT_EQ(TextOf(first->m_hWnd), "查看好友资料");
  // The page address is kDetailUrl followed by the requester's user ID.
  EXPECT_EQ(PagesShown(), Texts{std::string(kDetailUrl) + "3001"});
  // After the reply the page still shows the requester; each click makes
  // a new window in place of the last.
  first->SendMessage(WM_COMMAND, IDCANCEL, 0);  // the page closed: it hides
  EXPECT_FALSE(first->IsWindowVisible());
  // The reply clears the requester ID, yet view-info still opens the page for 3001, so the window
  // keeps the requester's data after the answer.
  ClickControl(dlg, kOK);
  EXPECT_EQ(Reply(), "3001 1");
  dlg.ShowWindow(SW_SHOW);
  ClickControl(dlg, kViewInfo);
  EXPECT_EQ(PagesShown(), (Texts{std::string(kDetailUrl) + "3001", std::string(kDetailUrl) + "3001"}));
  // There is only one browser more than before: the new details window took the place of the first
  // one instead of adding to it.
  EXPECT_EQ(standin::shdocvw::LiveBrowsers(), browsersBefore + 1);
  // The details window is a child of the confirm window.
  EXPECT_EQ(::GetParent(dlg.GetDetailsWindow()->m_hWnd), dlg.m_hWnd);
}

TEST_F(RequestWindowTest, TheChoicesStandOnTheirOwnBackgroundPickedByControl) {
  CFriendAddConfirmDlg& dlg = RequestFrom(3001, "钱九", "");
  HDC dc = ::GetDC(dlg.m_hWnd);
  auto colourFor = [&](int id, UINT message) -> std::optional<COLORREF> {
    ::SetBkMode(dc, OPAQUE);
    auto brush = reinterpret_cast<HBRUSH>(
        dlg.SendMessage(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, id))));
    LOGBRUSH lb{};
    // The returned brush must be a real brush; its colour is read only when GetObjectA fills the
    // whole LOGBRUSH.
    if (brush == nullptr || ::GetObjectA(brush, sizeof lb, &lb) != sizeof lb) return std::nullopt;
    if (::GetBkMode(dc) != TRANSPARENT) return std::nullopt;
    return lb.lbColor;
  };
  for (int id : {kAgree, kRefuse, kBlock}) {
    for (UINT message : {UINT{WM_CTLCOLORBTN}, UINT{WM_CTLCOLORSTATIC}}) {
      EXPECT_EQ(colourFor(id, message), std::optional<COLORREF>(CFriendAddConfirmDlg::kChoiceBackground)) << id;
    }
  }
  // The buttons and the warning text (1209) do not get the choice background.
  for (int id : {kOK, kDismiss, 1209}) {
    EXPECT_NE(colourFor(id, WM_CTLCOLORBTN), std::optional<COLORREF>(CFriendAddConfirmDlg::kChoiceBackground)) << id;
  }
  ::ReleaseDC(dlg.m_hWnd, dc);
}

TEST_F(RequestWindowTest, TheRequestersTextShowsAtMost200BytesOfWholeCharacters) {
  struct Case {
    const char* name;
    std::string text;
    size_t shown;
  };
  std::string hao;
  for (int i = 0; i < 150; ++i) hao += "好";
  // Each Chinese character here takes two bytes, as the short case's 4 shows. "a" plus 99
  // characters makes 199 bytes, and the 100th character would fill bytes 200 and 201, crossing the
  // limit, so it is dropped and 199 bytes are shown; 100 characters alone fill exactly 200.
  const Case cases[] = {
      {"ascii", std::string(250, 'a'), 200},
      {"a character across the limit", "a" + hao, 199},
      {"characters up to the limit", hao, 200},
      {"short", "你好", 4},
  };
  uint32_t id = 3200;
  for (const Case& c : cases) {
    CFriendAddConfirmDlg& dlg = RequestFrom(++id, "长话", c.text);
    // The limit applies both to the stored text and to what the text box shows.
    EXPECT_EQ(dlg.GetVerifyText(), c.text.substr(0, c.shown)) << c.name;
    EXPECT_EQ(TextOfItem(dlg, kConfirmText), c.text.substr(0, c.shown)) << c.name;
  }
}

TEST_F(RequestWindowTest, AddFriendFromTheHostSendsTheRequestOnceConfirmed) {
  // AddFriend opens the request window at once and returns true; nothing goes to the server until
  // the user sends.
  ASSERT_TRUE(service->AddFriend(3002, "路人"));
  CFriendAddReqDlg& dlg = *Windows().FindAddReqWindow(3002);
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_EQ(TextOf(dlg.m_hWnd), "您将加 路人 为好友...");
  EXPECT_EQ(TextOfItem(dlg, 1210), "请输入验证信息：");
  EXPECT_EQ(standin::win32::CursorName(dlg.GetIcon(FALSE)), "#10005");
  EXPECT_EQ(::GetParent(dlg.m_hWnd), nullptr);
  EXPECT_EQ(server.Pending(), 0u);
  TypeInto(dlg, kRequestText, "你好，我是我自己");
  SavePicture(dlg, "palnest_add_request.png");
  ClickControl(dlg, kSend);
  // Send puts the own ID, the target and the box's text into an add-friend request, then hides the
  // window and empties the box.
  auto request = Request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->me, kMe);
  EXPECT_EQ(request->target, 3002u);
  EXPECT_EQ(request->verifyText, "你好，我是我自己");
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_EQ(TextOfItem(dlg, kRequestText), "");

  // Cancel and close send nothing; cancel empties the text, close keeps it.
  struct Case {
    int button;
    std::string left;
  };
  // Each AddFriend call for 3002 shows this same window again, as the visibility check right after
  // it confirms.
  for (const Case& c : {Case{kCancel, ""}, Case{kRequestClose, "再试一次"}}) {
    ASSERT_TRUE(service->AddFriend(3002, "路人"));
    EXPECT_TRUE(dlg.IsWindowVisible());
    TypeInto(dlg, kRequestText, "再试一次");
    ClickControl(dlg, c.button);
    EXPECT_FALSE(dlg.IsWindowVisible()) << c.button;
    EXPECT_EQ(TextOfItem(dlg, kRequestText), c.left) << c.button;
    EXPECT_EQ(server.Pending(), 0u) << c.button;
  }
  // Shown again, the window starts from the text it last stored; Enter
  // sends what the box holds.
  ASSERT_TRUE(service->AddFriend(3002, "路人"));
  EXPECT_EQ(TextOfItem(dlg, kRequestText), "");
  TypeInto(dlg, kRequestText, "第三次");
  standin::win32::TapKey(VK_RETURN);
  PumpFramework();
  request = Request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->verifyText, "第三次");
}

TEST_F(RequestWindowTest, TheVerificationTextSentIsAtMost200BytesOfWholeCharacters) {
  ASSERT_TRUE(service->AddFriend(3002, "路人"));
  CFriendAddReqDlg& dlg = *Windows().FindAddReqWindow(3002);
  std::string hao;
  for (int i = 0; i < 150; ++i) hao += "好";
  struct Case {
    const char* name;
    bool typed;  // else set as the box's text, past its limit
    std::string text;
    size_t sent;
  };
  const Case cases[] = {
      {"typed ascii", true, std::string(250, 'x'), 200},
      {"typed across the limit", true, "x" + hao, 199},
      {"set ascii", false, std::string(250, 'y'), 200},
      {"set across the limit", false, "y" + hao, 199},
      {"set up to the limit", false, hao, 200},
      {"empty", false, "", 0},
  };
  for (const Case& c : cases) {
    // Each send hides the window, so it is reopened through AddFriend before the next case.
    if (!dlg.IsWindowVisible()) {
      ASSERT_TRUE(service->AddFriend(3002, "路人"));
    }
    if (c.typed) {
      TypeInto(dlg, kRequestText, c.text);
      // Typing stops at the box's limit and keeps whole characters, so the box already holds the
      // cut text.
      EXPECT_EQ(TextOfItem(dlg, kRequestText), c.text.substr(0, c.sent)) << c.name;
    } else {
      // Text set directly can go past the box's limit, and sending still cuts it to 200 bytes of
      // whole characters.
      dlg.SetDlgItemText(kRequestText, c.text.c_str());
    }
    ClickControl(dlg, kSend);
    auto request = Request();
    ASSERT_TRUE(request) << c.name;
    // An empty box still sends a request, with empty text.
    EXPECT_EQ(request->verifyText, c.text.substr(0, c.sent)) << c.name;
  }
}

}  // namespace

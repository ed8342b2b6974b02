// The note-name and options windows, run modally from the friend list and
// worked through their owner's idle steps: what they show, what they store,
// and the values again after the service is restarted.

#include "Palnest/FriendEditNoteNameDlg.h"
#include "Palnest/FriendSystemOptionDlg.h"
#include "windows_support.h"

namespace {

using namespace friends_test;
using Texts = std::vector<std::string>;

constexpr int kNoteEdit = 10008;
constexpr int kBoxes[] = {1240, 1241, 1242, 1243, 1244};
constexpr int kOptionClose = 1229;

class NoteOptionTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    standin::win32::SetScreenSize(1280, 1024);
    WriteFriendSkins(dir);
    StartAndShow();
  }

  // The service started, the friend list (张三 2001 online, 李四 2002) taken
  // from the server, the list shown.
  void StartAndShow() {
    Start();
    ASSERT_TRUE(server.Send(srv::kFriendList, srv::FriendListAck(4, 2, {Friend(2001, "张三", 1), Friend(2002, "李四")})));
    ASSERT_TRUE(Pump([&] { return List().GetItemCount(CFriendMainDlg::TabFriends) == 2; }));
    service->ShowMainWindow(true);
    PumpFramework();
  }
  // A new service in place of the old one, as when the host runs again.
  void Restart() {
    service.reset();
    ASSERT_TRUE(server.WaitForNoClient());
    service = std::make_unique<CFriendService>();
    SetMe(kMe, "login-key", "我自己");
    StartAndShow();
  }

  CFriendMainDlg& ListWindow() { return *Windows().GetMainWindow(); }
  std::string OptionFile() { return dir.File("Profile/" + std::to_string(kMe) + "/option.data"); }
  // The one row of a query, or how many rows came instead.
  static std::string OnlyRow(const Texts& rows) {
    if (rows.size() == 1) return rows[0];
    std::string count = "<";
    count += std::to_string(rows.size());
    count += " rows>";
    return count;
  }
  std::string StoredOptions() { return OnlyRow(SqliteRows(OptionFile(), "SELECT * FROM friend_option;")); }
  std::string StoredNote(uint32_t id) {
    return OnlyRow(SqliteRows(dir.File("Profile/" + std::to_string(kMe) + "/contacts.data"),
                              "SELECT noteName FROM contact_list WHERE userID = " + std::to_string(id) + ";"));
  }
  std::string Options6() {
    const FriendOptionRecord& o = Options();
    std::string s;
    for (uint8_t v : {o.RefuseAddFriend, o.RefuseOnlineTips, o.SentCloseWindow, o.RefuseInviteGame, o.SendHotKey,
                      o.OpenFriendSound}) {
      s += std::to_string(v);
    }
    return s;
  }
  std::vector<int> Ticks(CWnd& dlg) {
    std::vector<int> ticks;
    for (int id : kBoxes) ticks.push_back(static_cast<int>(dlg.IsDlgButtonChecked(id)));
    return ticks;
  }
  // The note-name window on 张三's item, worked by the steps.
  void EditNoteOf(int item, std::vector<HostWindow::Step> steps) {
    host.Script(std::move(steps));
    ListHand(ListWindow()).Menu(CFriendMainDlg::TabFriends, item, CFriendMainDlg::MenuNoteName);
    EXPECT_EQ(host.StepsLeft(), 0u);
  }
  // The options window from the list's button, worked by the steps.
  void EditOptions(std::vector<HostWindow::Step> steps) {
    host.Script(std::move(steps));
    ClickControl(ListWindow(), 1228);
    EXPECT_EQ(host.StepsLeft(), 0u);
  }
};

TEST_F(NoteOptionTest, ANoteNameShowsInTheListIsStoredAndOutlivesARestart) {
  std::string shown;
  bool focused = false;
  EditNoteOf(0, {[&](CWnd& dlg) {
                   shown = TextOf(::GetDlgItem(dlg.m_hWnd, kNoteEdit));
                   focused = ::GetFocus() == ::GetDlgItem(dlg.m_hWnd, kNoteEdit);
                   standin::win32::TypeText("老张");
                 },
                 [](CWnd& dlg) { ClickControl(dlg, IDOK); }});
  EXPECT_EQ(shown, "");
  EXPECT_TRUE(focused);
  EXPECT_EQ(Items(CFriendMainDlg::TabFriends), (Texts{"老张", "李四"}));
  EXPECT_EQ(Contacts().FindContact(2001)->noteName, "老张");
  EXPECT_EQ(StoredNote(2001), Utf8("老张"));
  // The list is brought back to the top.
  EXPECT_EQ(::GetForegroundWindow(), ListWindow().m_hWnd);

  // Cancelled: nothing changes.
  EditNoteOf(0, {[&](CWnd& dlg) {
                   shown = TextOf(::GetDlgItem(dlg.m_hWnd, kNoteEdit));
                   standin::win32::TypeText("不要");
                 },
                 [](CWnd& dlg) { ClickControl(dlg, IDCANCEL); }});
  EXPECT_EQ(shown, "老张");
  EXPECT_EQ(StoredNote(2001), Utf8("老张"));

  // A new run: the friend list from the server keeps the stored note name.
  Restart();
  EXPECT_EQ(Items(CFriendMainDlg::TabFriends), (Texts{"老张", "李四"}));
  // Emptied with Enter: the nickname shows again.
  EditNoteOf(0, {[&](CWnd& dlg) {
                   shown = TextOf(::GetDlgItem(dlg.m_hWnd, kNoteEdit));
                   ::SendMessageA(::GetDlgItem(dlg.m_hWnd, kNoteEdit), EM_SETSEL, 0, -1);
                   standin::win32::TapKey(VK_DELETE);
                   standin::win32::TapKey(VK_RETURN);
                 }});
  EXPECT_EQ(shown, "老张");
  EXPECT_EQ(Items(CFriendMainDlg::TabFriends), (Texts{"张三", "李四"}));
  EXPECT_EQ(StoredNote(2001), "");
}

TEST_F(NoteOptionTest, ANoteNameIsStoredAsTyped) {
  // Quotes and SQL, and a character whose second byte is a backslash.
  const std::string typed = "O'Neil\"); DROP TABLE contact_list;--俓\\%s";
  EditNoteOf(1, {[&](CWnd&) { standin::win32::TypeText(typed); }, [](CWnd& dlg) { ClickControl(dlg, IDOK); }});
  EXPECT_EQ(Contacts().FindContact(2002)->noteName, typed);
  EXPECT_EQ(StoredNote(2002), Utf8(typed));
  EXPECT_EQ(Items(CFriendMainDlg::TabFriends), (Texts{"张三", typed}));
  Restart();
  EXPECT_EQ(Contacts().FindContact(2002)->noteName, typed);
}

TEST_F(NoteOptionTest, AContactGoneWhileTheNoteNameWindowIsOpenIsLeftAlone) {
  EditNoteOf(1, {[&](CWnd&) {
                   standin::win32::TypeText("没了");
                   // Meanwhile the contact leaves the list.
                   Contacts().RemoveContact(2002);
                 },
                 [](CWnd& dlg) { ClickControl(dlg, IDOK); }});
  EXPECT_EQ(Contacts().FindContact(2002), nullptr);
  EXPECT_EQ(StoredNote(2002), "<0 rows>");
  EXPECT_EQ(Items(CFriendMainDlg::TabFriends), Texts{"张三"});
}

TEST_F(NoteOptionTest, TheNoteNameWindow) {
  standin::gdi::Image picture;
  CRect edit, ok, cancel, window;
  std::string title, okText, cancelText;
  HICON icon = nullptr;
  DWORD exStyle = 0;
  EditNoteOf(0, {[&](CWnd& dlg) {
                   SavePicture(dlg, "palnest_note_name.png");
                   picture = Picture(dlg);
                   title = TextOf(dlg.m_hWnd);
                   okText = TextOf(::GetDlgItem(dlg.m_hWnd, IDOK));
                   cancelText = TextOf(::GetDlgItem(dlg.m_hWnd, IDCANCEL));
                   icon = dlg.GetIcon(TRUE);
                   exStyle = dlg.GetExStyle();
                   dlg.GetWindowRect(&window);
                   for (auto [id, r] : {std::pair{kNoteEdit, &edit}, std::pair{IDOK, &ok}, std::pair{IDCANCEL, &cancel}}) {
                     dlg.GetDlgItem(id)->GetWindowRect(r);
                     dlg.ScreenToClient(r);
                   }
                   ClickControl(dlg, IDCANCEL);
                 }});
  EXPECT_EQ(title, "修改备注姓名");
  EXPECT_EQ(okText, "确定");
  EXPECT_EQ(cancelText, "取消");
  EXPECT_EQ(standin::win32::CursorName(icon), "#10005");
  EXPECT_EQ(exStyle & (WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
            static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_TOPMOST));
  EXPECT_EQ(window.Size(), CSize(235, 165));
  EXPECT_EQ(window.CenterPoint(), CPoint(500, 400));  // centred on its owner, the host
  EXPECT_EQ(edit, CRect(14, 72, 220, 92));
  EXPECT_EQ(ok.TopLeft(), CPoint(83, 133));
  EXPECT_EQ(cancel.TopLeft(), CPoint(159, 133));
  EXPECT_EQ(ok.Size(), CSize(49, 18));  // the skin's look
  // The prompt in black at (13, 45), in the service's font.
  const int cell = 12;
  EXPECT_GT(CountPixels(picture, 0xFF000000u, RECT{13, 45, 13 + 8 * cell, 45 + cell}), 8 * 20);
  EXPECT_TRUE(IsLookOf(picture.At(ok.left + 3, ok.top + 9), kButtonSkin));
}

TEST_F(NoteOptionTest, OptionsShowTheStoredValuesAndOkStoresExactlyThem) {
  // The send key is the chat window's: it stays as it is.
  Options().SendHotKey = 1;
  EXPECT_EQ(Options6(), "000011");
  std::vector<int> shown;
  EditOptions({[&](CWnd& dlg) {
                 shown = Ticks(dlg);
                 ClickControl(dlg, 1240);
                 ClickControl(dlg, 1241);
                 ClickControl(dlg, 1244);
               },
               [](CWnd& dlg) { ClickControl(dlg, IDOK); }});
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 0, 1}));
  EXPECT_EQ(Options6(), "110010");
  EXPECT_EQ(StoredOptions(), "1|1|0|0|1|0");
  EXPECT_EQ(::GetForegroundWindow(), ListWindow().m_hWnd);

  // At once: requests are refused, online notices and sounds are off.
  ASSERT_TRUE(server.Send(srv::kConfirmReqNoty, srv::ConfirmReqNoty(Friend(3001, "钱九"), "hi")));
  auto reply = NextRecord();
  ASSERT_TRUE(reply);
  EXPECT_EQ(srv::ParseConfirmReply(reply->body)->accept, 0);
  EXPECT_TRUE(SoundsPlayed().empty());

  // The next run shows them again.
  Restart();
  EXPECT_EQ(Options6(), "110010");
  EditOptions({[&](CWnd& dlg) {
                 shown = Ticks(dlg);
                 ClickControl(dlg, 1242);
                 ClickControl(dlg, 1243);
                 standin::win32::TapKey(VK_RETURN);
               }});
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_EQ(Options6(), "111110");
  EXPECT_EQ(StoredOptions(), "1|1|1|1|1|0");
}

TEST_F(NoteOptionTest, CancelAndCloseStoreNothingAndAnUnchangedOkStoresAgain) {
  const std::string before = StoredOptions();
  ASSERT_EQ(before, "0|0|0|0|0|1");
  for (int button : {IDCANCEL, kOptionClose}) {
    EditOptions({[&](CWnd& dlg) {
                   ClickControl(dlg, 1240);
                   ClickControl(dlg, button);
                 }});
    EXPECT_EQ(Options6(), "000001") << button;
    EXPECT_EQ(StoredOptions(), before) << button;
  }
  // A file changed behind the window's back gets the options back.
  SqliteCli(OptionFile(), "UPDATE friend_option SET RefuseInviteGame = 1, SendHotKey = 1;");
  EditOptions({[](CWnd& dlg) { ClickControl(dlg, IDOK); }});
  EXPECT_EQ(StoredOptions(), "0|0|0|0|0|1");
}

TEST_F(NoteOptionTest, TheOptionsWindow) {
  standin::gdi::Image picture;
  std::string title;
  Texts texts;
  std::vector<CRect> places;
  CRect window;
  HICON icon = nullptr;
  DWORD style = 0, exStyle = 0;
  EditOptions({[&](CWnd& dlg) {
                 SavePicture(dlg, "palnest_options.png");
                 picture = Picture(dlg);
                 title = TextOf(dlg.m_hWnd);
                 icon = dlg.GetIcon(FALSE);
                 style = dlg.GetStyle();
                 exStyle = dlg.GetExStyle();
                 dlg.GetWindowRect(&window);
                 for (int id : {1240, 1241, 1242, 1243, 1244, IDOK, IDCANCEL, kOptionClose}) {
                   texts.push_back(TextOf(::GetDlgItem(dlg.m_hWnd, id)));
                   CRect r;
                   dlg.GetDlgItem(id)->GetWindowRect(&r);
                   dlg.ScreenToClient(&r);
                   places.push_back(r);
                 }
                 ClickControl(dlg, kOptionClose);
               }});
  EXPECT_EQ(title, "好友设置");
  EXPECT_EQ(standin::win32::CursorName(icon), "#10006");
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_EQ(exStyle & (WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
            static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_TOPMOST));
  EXPECT_EQ(window.Size(), CSize(214, 211));
  EXPECT_EQ(texts, (Texts{"拒绝任何人加为好友", "禁止好友上线提示", "发送消息后关闭窗口", "禁止任何好友邀请游戏",
                          "开启好友声音", "确定", "取消", ""}));
  EXPECT_EQ(places, (std::vector<CRect>{CRect(8, 45, 158, 63), CRect(8, 65, 158, 83), CRect(8, 85, 158, 103),
                                        CRect(8, 105, 158, 123), CRect(8, 125, 158, 143), CRect(80, 180, 129, 198),
                                        CRect(134, 180, 183, 198), CRect(190, 5, 205, 20)}));
  EXPECT_EQ(picture.At(100, 5), kOptionTopSkin);
  EXPECT_EQ(picture.At(100, 170), Argb(0xFFFFE6));  // the background
  // A box stands on the background, its mark only in the ticked one.
  EXPECT_EQ(picture.At(150, 50), Argb(0xFFFFE6));
  EXPECT_GT(CountPixels(picture, Argb(CSkinCheckBox::kMark), RECT{8, 125, 21, 143}), 0);
  EXPECT_EQ(CountPixels(picture, Argb(CSkinCheckBox::kMark), RECT{8, 45, 21, 63}), 0);
}

}  // namespace

// The chat window as the user drives it against the friend server: typed
// text sent by the button and the keys, stored and shown; the send-key
// option and its menu; shakes; emoticons within the input's limit; the
// font dialog; the history viewer; received lines in the view's pixels.

#include <ctime>

#include "Palnest/CustomFace.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendChatHistoryViewerDlg.h"
#include "Palnest/SkinScrollBar.h"
#include "service_support.h"
#include "standin/menu.h"

namespace {

using namespace friends_test;

constexpr uint32_t kFriend = 2001;

class ChatTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Start();
    ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(1, 1, {Friend(kFriend, "张三")})));
    FriendServiceTestAccess::ShowChatWindow(*service, kFriend, false);
    chat = Windows().FindChatWindow(kFriend);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->IsWindowVisible());
    chat->GetInputBox().SetFocus();
    PumpFramework();
  }
  void Type(const std::string& text) {
    chat->GetInputBox().SetFocus();
    standin::win32::TypeText(text);
    PumpFramework();
  }
  // The window reads the modifier's state when the key arrives: each step
  // is delivered before the next.
  void Chord(UINT modifier, UINT key) {
    standin::win32::PressKey(modifier);
    PumpFramework();
    standin::win32::TapKey(key);
    PumpFramework();
    standin::win32::ReleaseKey(modifier);
    PumpFramework();
  }
  std::string Input() { return TextOf(chat->GetInputBox().m_hWnd); }
  // A click on a button; what it posts (a menu's command) is delivered too.
  void Click(int id) {
    chat->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    PumpFramework();
  }
  // The chat records the server has, parsed.
  std::vector<srv::ChatReq> ChatRecords(size_t expected) {
    std::vector<srv::ChatReq> out;
    while (out.size() < expected) {
      auto r = NextRecord();
      if (!r) break;
      if (r->sub != srv::kChatReq) continue;
      if (auto parsed = srv::ParseChatReq(r->body)) out.push_back(*parsed);
    }
    return out;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : standin::hall::MessageBoxes()) texts.push_back(b.text);
    return texts;
  }

  CFriendChatDlg* chat = nullptr;
};

TEST_F(ChatTest, TypedTextGoesOutByTheButtonAndTheKeysIsStoredShownAndCleared) {
  struct Way {
    const char* name;
    uint8_t sendHotKey;
    std::function<void()> send;
  } const ways[] = {
      {"the send button", 0, [this] { Click(1215); }},
      {"Ctrl+Enter when Ctrl+Enter sends", 0, [this] { Chord(VK_CONTROL, VK_RETURN); }},
      {"Enter when Enter sends", 1, [] {
         standin::win32::TapKey(VK_RETURN);
         PumpFramework();
       }},
      {"Alt+S", 0, [this] { Chord(VK_MENU, 'S'); }},
  };
  int sent = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Options().SendHotKey = way.sendHotKey;
    const std::string text = std::string("你好 ") + way.name;
    Type(text);
    ASSERT_EQ(Input(), text);
    const time_t before = std::time(nullptr);
    way.send();
    ++sent;
    auto records = ChatRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].from, kMe);
    EXPECT_EQ(records[0].to, kFriend);
    EXPECT_EQ(records[0].text, text);
    EXPECT_EQ(History(kFriend).back(), Row("我自己", "张三", text));
    EXPECT_EQ(History(kFriend).size(), static_cast<size_t>(sent));
    EXPECT_EQ(Input(), "");
    // Shown under "我" with the local time, in the own header colour.
    auto runs = standin::win32::RichEditRuns(chat->GetMessageView().m_hWnd);
    ASSERT_GE(runs.size(), 2u);
    // The header's run ends its line; the body's run is the text and its
    // line break.
    const auto& header = runs[runs.size() - 2];
    struct tm local {};
    localtime_r(&before, &local);
    char hour[8];
    std::snprintf(hour, sizeof hour, "%02d:", local.tm_hour);
    EXPECT_EQ(header.text.substr(0, 4), " 我 ");
    EXPECT_NE(header.text.find(hour), std::string::npos);
    EXPECT_EQ(header.color, CFriendChatDlg::kOwnHeader);
    EXPECT_EQ(header.text.substr(header.text.size() - 2), "\r\n");
    EXPECT_EQ(runs.back().text, text + "\r\n");
    EXPECT_EQ(runs.back().color, RGB(0, 0, 0));
  }
  EXPECT_NE(ChatText(kFriend).find("你好 Alt+S\n"), std::string::npos);
  EXPECT_TRUE(chat->IsWindowVisible());
}

TEST_F(ChatTest, TheOtherKeyAndAnEmptyInputSendNothing) {
  struct Case {
    const char* name;
    uint8_t sendHotKey;
    bool control;
  } const cases[] = {{"Enter alone when Ctrl+Enter sends", 0, false}, {"Ctrl+Enter when Enter sends", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options().SendHotKey = c.sendHotKey;
    Type("x");
    if (c.control) {
      Chord(VK_CONTROL, VK_RETURN);
    } else {
      standin::win32::TapKey(VK_RETURN);
      PumpFramework();
    }
    EXPECT_EQ(Input(), "x");
    chat->GetInputBox().SetWindowText("");
  }
  // Empty: refused with the box; nothing stored or sent.
  Click(1215);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"不能发送空信息！"});
  auto box = standin::hall::MessageBoxes().at(0);
  EXPECT_EQ(box.caption, "好友服务");
  EXPECT_EQ(box.flags, 0u);
  EXPECT_EQ(box.last, 10);
  EXPECT_FALSE(dir.Exists("Profile/12345/ChatHistory/2001.data"));
  // A line that is sent afterwards is the first the server gets.
  Type("真的");
  Click(1215);
  auto records = ChatRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "真的");
}

TEST_F(ChatTest, AWindowThatClosesAfterSendingHidesAndAltCClosesIt) {
  // Bringing the window forward copies the option into it.
  Options().SentCloseWindow = 1;
  FriendServiceTestAccess::ShowChatWindow(*service, kFriend, false);
  EXPECT_EQ(chat->m_bCloseAfterSend, 1);
  Type("拜拜");
  Click(1215);
  EXPECT_FALSE(chat->IsWindowVisible());
  EXPECT_EQ(ChatRecords(1).size(), 1u);
  // Alt+C hides it and frees its place.
  FriendServiceTestAccess::ShowChatWindow(*service, kFriend, false);
  ASSERT_TRUE(chat->IsWindowVisible());
  chat->GetInputBox().SetFocus();
  const uint16_t slot = chat->m_nPlacementSlot;
  ASSERT_NE(slot, CFriendChatDlg::kNoSlot);
  Chord(VK_MENU, 'C');
  EXPECT_FALSE(chat->IsWindowVisible());
  EXPECT_EQ(chat->m_nPlacementSlot, CFriendChatDlg::kNoSlot);
  EXPECT_FALSE(Windows().GetPlacementSlots()[slot].inUse);
}

TEST_F(ChatTest, AShakeGoesOnlyToAFriendOnline) {
  Chord(VK_MENU, 'N');
  EXPECT_NE(ChatText(kFriend).find("您的好友不在线或隐身，因此您不能发送窗口抖动。\n"), std::string::npos);
  // Nothing went out: the next record is a chat line sent after.
  Type("x");
  Click(1215);
  auto next = NextRecord();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->sub, srv::kChatReq);
  Contacts().SetState(kFriend, StateOnline);
  CRect home;
  chat->GetWindowRect(&home);
  // The shake's steps wait for the clock.
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  Chord(VK_MENU, 'N');
  std::optional<uint32_t> target;
  Pump([&] {
    if (auto r = server.NextRecord(std::chrono::milliseconds(1)); r && r->sub == srv::kShakeReq) {
      target = srv::ParseShakeReq(r->body);
    }
    return target.has_value();
  });
  EXPECT_EQ(target, kFriend);
  EXPECT_NE(ChatText(kFriend).find("您发送了一个窗口抖动。"), std::string::npos);
  auto runs = standin::win32::RichEditRuns(chat->GetMessageView().m_hWnd);
  EXPECT_EQ(runs.back().color, CFriendChatDlg::kNoticeColour);
  // The window shakes on its timer and comes back to its place.
  CRect moved;
  chat->GetWindowRect(&moved);
  EXPECT_NE(moved, home);
  for (int step = 0; step < 20 && moved != home; ++step) {
    standin::win32::AdvanceClock(20);
    standin::win32::PumpUntilIdle();
    chat->GetWindowRect(&moved);
  }
  EXPECT_EQ(moved, home);
  standin::win32::SetClockMode(standin::win32::ClockMode::Real);
}

TEST_F(ChatTest, EmoticonsComeFromThePanelIntoTheInputWithinItsLimit) {
  Click(1214);
  CExpression& panel = chat->GetExpressionPanel();
  ASSERT_NE(panel.m_hWnd, nullptr);
  EXPECT_TRUE(panel.IsWindowVisible());
  CRect button, place;
  ::GetWindowRect(chat->GetDlgItem(1214)->m_hWnd, &button);
  panel.GetWindowRect(&place);
  EXPECT_EQ(place.TopLeft(), button.BottomRight());
  Click(1214);
  EXPECT_FALSE(panel.IsWindowVisible());
  Click(1214);
  ASSERT_TRUE(panel.IsWindowVisible());
  // A click on the first emoticon: its code replaces the selection.
  Type("ab");
  chat->GetInputBox().SetSel(1, 2);
  CRect cell;
  panel.GetWindowRect(&cell);
  standin::win32::ClickMouse(cell.left + 5, cell.top + 5);
  PumpFramework();
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_EQ(Input(), "a/:)");
  EXPECT_EQ(::GetFocus(), chat->GetInputBox().m_hWnd);
  // Within the 200-byte limit only: a code that does not fit is left out.
  struct Case {
    size_t filled;
    bool fits;
  } const cases[] = {{197, true}, {198, false}, {200, false}};
  for (const Case& c : cases) {
    chat->GetInputBox().SetWindowText(std::string(c.filled, 'x').c_str());
    chat->GetInputBox().SetSel(-1, -1);
    chat->SendMessage(CExpression::kMessage, 1, 0);
    EXPECT_EQ(Input().size(), c.fits ? c.filled + 3 : c.filled) << c.filled;
  }
  // An emoticon that does not exist changes nothing.
  chat->GetInputBox().SetWindowText("");
  chat->SendMessage(CExpression::kMessage, 999, 0);
  EXPECT_EQ(Input(), "");
  // Typing stops at 200 bytes.
  Type(std::string(210, 'y'));
  EXPECT_EQ(Input().size(), 200u);
}

TEST_F(ChatTest, TheSendKeyMenuSetsAndStoresTheOption) {
  standin::win32::QueuePopupMenuChoices({CFriendChatDlg::kSendOnEnter, 0});
  Click(1230);
  auto calls = standin::win32::PopupMenuCalls();
  ASSERT_EQ(calls.size(), 1u);
  std::vector<UINT> ids;
  std::vector<bool> checked;
  for (const auto& item : calls[0].items) {
    ids.push_back(item.id);
    checked.push_back(item.checked());
  }
  EXPECT_EQ(ids, (std::vector<UINT>{1124, 1125}));
  EXPECT_EQ(checked, (std::vector<bool>{false, true}));
  EXPECT_EQ(Options().SendHotKey, 1);
  auto stored = SqliteRows(dir.File("Profile/12345/option.data"), "SELECT SendHotKey FROM friend_option;");
  EXPECT_EQ(stored, std::vector<std::string>{"1"});
  // Now Enter sends; the menu shows it and, dismissed, changes nothing.
  Click(1230);
  calls = standin::win32::PopupMenuCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].items[0].checked());
  EXPECT_EQ(Options().SendHotKey, 1);
}

TEST_F(ChatTest, TheFontDialogsChoiceIsKept) {
  standin::mfc::FontChoice choice;
  choice.ok = true;
  choice.font.lfHeight = -14;
  std::strcpy(choice.font.lfFaceName, "黑体");
  choice.color = RGB(1, 2, 3);
  standin::mfc::QueueFontDialogAnswers({choice, standin::mfc::FontChoice{}});
  Click(1226);
  EXPECT_STREQ(chat->GetChosenFont().lfFaceName, "黑体");
  EXPECT_EQ(chat->GetChosenColour(), RGB(1, 2, 3));
  Click(1226);  // cancelled: the choice stays
  EXPECT_STREQ(chat->GetChosenFont().lfFaceName, "黑体");
  auto calls = standin::mfc::FontDialogCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].flags & CF_SCREENFONTS);
  EXPECT_TRUE(calls[0].flags & CF_EFFECTS);
  EXPECT_FALSE(calls[0].flags & CF_INITTOLOGFONTSTRUCT);
}

// Records the faces the window asks for.
class Faces : public TestFaces {
 public:
  struct Drawn {
    int x, y;
    std::string name;
    DWORD id, face;
    BYTE gender;
  };
  std::vector<Drawn> drawn;
  void DrawFace(CDC* pDC, int x, int y, const char* name, DWORD id, DWORD face, BYTE gender) override {
    drawn.push_back(Drawn{x, y, name, id, face, gender});
    pDC->FillSolidRect(x, y, 10, 10, RGB(0, 200, 0));
  }
};

TEST_F(ChatTest, TheWindowPaintsBothFacesAndItsButtonBar) {
  dir.Write("data/Friend/chat_bk_button_bar.png", gdiplus_test::MakePng(4, 4, std::vector<uint32_t>(16, 0xFF804020)));
  FriendServiceTestAccess::HideChatWindow(*service, kFriend);
  CSkinImageManager::getSingleton().Clear();
  Windows().DestroyAllWindows();
  Faces faces;
  service->SetCustomFaceManagerPtr(&faces);
  FriendServiceTestAccess::ShowChatWindow(*service, kFriend, false);
  chat = Windows().FindChatWindow(kFriend);
  ASSERT_NE(chat, nullptr);
  chat->Invalidate();
  standin::win32::PumpUntilIdle();
  ASSERT_GE(faces.drawn.size(), 2u);
  const auto& friendFace = faces.drawn[faces.drawn.size() - 2];
  const auto& ownFace = faces.drawn.back();
  EXPECT_EQ(CPoint(friendFace.x, friendFace.y), CPoint(380, 63));
  EXPECT_EQ(friendFace.name, "user2001");
  EXPECT_EQ(friendFace.id, kFriend);
  EXPECT_EQ(friendFace.face, 500u + kFriend);
  EXPECT_EQ(CPoint(ownFace.x, ownFace.y), CPoint(380, 243));
  EXPECT_EQ(ownFace.id, kMe);
  standin::gdi::Image image = standin::gdi::ReadWindow(chat->m_hWnd, false);
  CPoint client(0, 0);
  chat->ClientToScreen(&client);
  CRect frame;
  chat->GetWindowRect(&frame);
  const CPoint at(client.x - frame.left, client.y - frame.top);
  EXPECT_EQ(image.At(at.x + 385, at.y + 68), 0xFF00C800u);          // the friend's face
  EXPECT_EQ(image.At(at.x + 385, at.y + 248), 0xFF00C800u);         // the own face
  EXPECT_EQ(image.At(at.x + 300, at.y + 203), 0xFF804020u);         // the button bar...
  EXPECT_EQ(image.At(at.x + 300, at.y + 225), 0xFF804020u);
  service->SetCustomFaceManagerPtr(nullptr);
}

// The viewer runs modally: a timer of the thread looks at it and closes it.
struct ViewerSeen {
  bool found = false;
  std::string title;
  std::string text;
};
ViewerSeen g_viewer;

void CALLBACK LookAtViewer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND viewer = ::FindWindowA(nullptr, "聊天记录");
  if (viewer == nullptr || !::IsWindowVisible(viewer)) return;
  ::KillTimer(nullptr, id);
  g_viewer.found = true;
  g_viewer.title = TextOf(viewer);
  for (const std::string& line : standin::mfc::TextLines(::GetDlgItem(viewer, 1202))) g_viewer.text += line + "\n";
  ::SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(1237, BN_CLICKED), 0);
}

TEST_F(ChatTest, TheHistoryButtonShowsTheFriendsStoredLines) {
  Type("第一句");
  Click(1215);
  ASSERT_EQ(ChatRecords(1).size(), 1u);
  g_viewer = ViewerSeen{};
  ::SetTimer(nullptr, 0, 1, &LookAtViewer);
  Click(1227);
  EXPECT_TRUE(g_viewer.found);
  EXPECT_EQ(g_viewer.title, "聊天记录");
  EXPECT_NE(g_viewer.text.find(" 我自己 ("), std::string::npos);
  EXPECT_NE(g_viewer.text.find("\n第一句\n"), std::string::npos);
  EXPECT_TRUE(chat->IsWindowVisible());
}

TEST_F(ChatTest, AReceivedLineIsPaintedWithTheSendersNameAndTime) {
  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(kFriend, "在吗")));
  ASSERT_TRUE(Pump([&] { return ChatText(kFriend).find("在吗") != std::string::npos; }));
  const std::string text = ChatText(kFriend);
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  char hour[8];
  std::snprintf(hour, sizeof hour, " %02d:", now.wHour);
  EXPECT_NE(text.find(std::string("\n 张三") + hour), std::string::npos) << text;
  EXPECT_NE(text.find("\n在吗\n"), std::string::npos);
  // The header is painted in its colour (blue), the body in black, on the
  // view's background; each character a box of the cell face.
  standin::win32::PumpUntilIdle();
  standin::gdi::Image view = standin::gdi::ReadWindow(chat->GetMessageView().m_hWnd, false);
  int header = 0, body = 0, background = 0;
  for (uint32_t p : view.pixels) {
    header += p == 0xFF0000FFu;
    body += p == 0xFF000000u;
    background += p == 0xFFE5F2FFu;
  }
  EXPECT_GT(header, 50);
  EXPECT_GT(body, 50);
  EXPECT_GT(background, view.width * view.height / 2);
}

}  // namespace

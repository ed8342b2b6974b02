// Palnest as a host program uses it: linked against libPalnest.so and the
// stand-ins only, reaching the module through the one class the library
// exports and the windows on the screen. The host makes the service, hands
// it the user, starts it against the friend server, shows the friend list;
// the user opens a chat from the list, sends a line and gets an answer.

#include <memory>
#include <optional>
#include <string>

#include "Dressel/SkinOutBarCtrlEx.h"
#include "Palnest/FriendService.h"
#include "host_support.h"

namespace {

using namespace friends_test;
namespace srv = hall::testing::friendsrv;

constexpr uint32_t kMe = 12345;
constexpr uint32_t kFriend = 2001;
// What the host knows of the module's windows: their titles and the chat
// window's controls.
constexpr char kListTitle[] = "游戏好友";
constexpr char kChatTitle[] = "与张三聊天中";
constexpr int kChatView = 1201, kChatInput = 1203, kChatSend = 1215;

HWND VisibleWindow(const char* title) {
  HWND window = ::FindWindowA(nullptr, title);
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

// The list window's contact list: its child of the skinned list's class.
CSkinOutBarCtrlEx* ContactListOf(HWND list) {
  for (HWND child = ::GetWindow(list, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (auto* tabs = dynamic_cast<CSkinOutBarCtrlEx*>(CWnd::FromHandlePermanent(child))) return tabs;
  }
  return nullptr;
}

// Two clicks on the first item of the shown tab; the clock stands still
// between them, so that they make a double click.
void DoubleClickFirstItem(CSkinOutBarCtrlEx& tabs) {
  CRect item = tabs.ItemRect(0);
  tabs.ClientToScreen(&item);
  const CPoint at(item.left + 40, item.top + item.Height() / 2);
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  standin::win32::ClickMouse(at.x, at.y);
  standin::win32::ClickMouse(at.x, at.y);
  standin::win32::SetClockMode(standin::win32::ClockMode::Real);
  PumpFramework();
}

std::string ViewText(HWND chat) {
  std::string text;
  for (const std::string& line : standin::mfc::TextLines(::GetDlgItem(chat, kChatView))) text += line + "\n";
  return text;
}

TEST_F(HostTest, StartsLogsInShowsTheFriendListAndChats) {
  const size_t windowsBefore = standin::win32::LiveWindowCount();
  EXPECT_EQ(CFriendService::getSingletonPtr(), nullptr);
  auto service = std::make_unique<CFriendService>();
  // The host's inline accessors read the library's one registration.
  EXPECT_EQ(CFriendService::getSingletonPtr(), service.get());
  EXPECT_EQ(Singleton<CFriendService>::getSingletonPtr(), service.get());
  EXPECT_EQ(&Singleton<CFriendService>::getSingleton(), service.get());

  tagUserData me{};
  me.userID = kMe;
  std::snprintf(me.nickName, sizeof me.nickName, "%s", "我自己");
  service->SetMe(me, "login-key");
  tagProxyInfo proxy{};
  ASSERT_TRUE(service->StartService("127.0.0.1", 80, proxy));
  auto login = NextRecord();
  ASSERT_TRUE(login);
  ASSERT_EQ(login->sub, srv::kLoginReq);
  auto parsed = srv::ParseLoginReq(login->body);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->userID, kMe);
  EXPECT_EQ(parsed->key, "login-key");

  ASSERT_TRUE(server.Send(srv::kLoginAck, srv::LoginAck()));
  ASSERT_TRUE(server.Send(srv::kFriendList,
                          srv::FriendListAck(7, 1, {srv::Friend{kFriend, "user2001", "张三", 501, 1, 1}})));
  service->ShowMainWindow(true);
  const HWND list = VisibleWindow(kListTitle);
  ASSERT_NE(list, nullptr);
  CSkinOutBarCtrlEx* contacts = ContactListOf(list);
  ASSERT_NE(contacts, nullptr);
  ASSERT_TRUE(Pump([&] { return contacts->GetItemCount(0) == 1; }));
  EXPECT_EQ(std::string(contacts->GetItemText(0, 0)), "张三");
  EXPECT_EQ(std::string(contacts->GetTabText(0)), "我的好友(1/1)");

  DoubleClickFirstItem(*contacts);
  const HWND chat = VisibleWindow(kChatTitle);
  ASSERT_NE(chat, nullptr);
  ::SetFocus(::GetDlgItem(chat, kChatInput));
  standin::win32::TypeText("你好，张三");
  PumpFramework();
  ::SendMessageA(chat, WM_COMMAND, MAKEWPARAM(kChatSend, BN_CLICKED), 0);
  std::optional<srv::ChatReq> sent;
  while (!sent) {
    auto r = NextRecord();
    ASSERT_TRUE(r) << "no chat line reached the server";
    if (r->sub == srv::kChatReq) sent = srv::ParseChatReq(r->body);
  }
  EXPECT_EQ(sent->from, kMe);
  EXPECT_EQ(sent->to, kFriend);
  EXPECT_EQ(sent->text, "你好，张三");

  ASSERT_TRUE(server.Send(srv::kChatAck, srv::ChatAck(kFriend, "收到，你好")));
  EXPECT_TRUE(Pump([&] { return ViewText(chat).find("收到，你好") != std::string::npos; })) << ViewText(chat);
  EXPECT_NE(ViewText(chat).find("你好，张三"), std::string::npos);

  // The host ends it: the connection closes, every window of the module
  // goes and the registration with it.
  service.reset();
  EXPECT_TRUE(server.WaitForNoClient());
  EXPECT_EQ(CFriendService::getSingletonPtr(), nullptr);
  EXPECT_EQ(::FindWindowA(nullptr, kListTitle), nullptr);
  EXPECT_EQ(standin::win32::LiveWindowCount(), windowsBefore) << standin::win32::DumpWindowTree();
}

}  // namespace

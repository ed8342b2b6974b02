// Without "Tessmark.dll" the friend windows open bare and say why; nothing
// else fails. (A process of its own: once loaded, the module stays.)

#include "Palnest/FriendChatHistoryViewerDlg.h"
#include "service_support.h"

namespace {

using namespace friends_test;

class NoProxyTest : public ServiceTest {
 protected:
  void SetUp() override {
    standin::win32::SetMissingModules({"Tessmark.dll"});
    ServiceTest::SetUp();
  }
  void TearDown() override {
    ServiceTest::TearDown();
    standin::win32::SetMissingModules({});
  }
  static std::vector<standin::win32::MessageBoxCall> Boxes() { return standin::win32::MessageBoxCalls(); }
};

TEST_F(NoProxyTest, TheChatWindowAndTheViewerOpenWithoutLinesAndTheComponentSystemSaysWhy) {
  Start();
  ASSERT_TRUE(Deliver(srv::kFriendList, srv::FriendListAck(1, 1, {Friend(2001, "张三")})));
  Windows().DeliverChatMessage(2001, "你好");
  CFriendChatDlg* chat = Windows().FindChatWindow(2001);
  ASSERT_NE(chat, nullptr);
  EXPECT_TRUE(chat->IsWindowVisible());
  EXPECT_EQ(chat->GetMessageProxy(), nullptr);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "组件系统");
  EXPECT_EQ(boxes[0].text, "Tessmark.dll 加载失败，错误代码：126 ！");
  // No lines, not even the warning; the message is stored all the same.
  EXPECT_EQ(ChatText(2001), "\n");
  EXPECT_EQ(History(2001), (std::vector<std::string>{Row("张三", "我自己", "你好")}));
  // Sending still works.
  chat->GetInputBox().SetWindowText("在");
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1215, BN_CLICKED), 0);
  auto record = NextRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->sub, srv::kChatReq);
  EXPECT_EQ(History(2001).size(), 2u);

  // The viewer tries again, says so again, and shows nothing.
  CFriendChatHistoryViewerDlg viewer;
  viewer.SetFriendUserID(2001);
  ASSERT_TRUE(viewer.Create(297, nullptr));
  viewer.ShowWindow(SW_SHOW);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(standin::mfc::TextLines(viewer.GetMessageView().m_hWnd) == std::vector<std::string>{""});
  viewer.DestroyWindow();
}

}  // namespace

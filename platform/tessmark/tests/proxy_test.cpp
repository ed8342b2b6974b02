// "Tessmark.dll" and its message proxy: creation by interface id and
// version, lines written into a conversation view in their colour, font and
// effects, emoticon codes shown by name, the view following its end, old
// lines trimmed.

#include <gtest/gtest.h>
#include <richedit.h>

#include <string>

#include "Dressel/SkinControls.h"
#include "Tessmark/Expression.h"
#include "Tessmark/MessageProxy.h"
#include "standin/gdi.h"
#include "standin/mfc.h"
#include "standin/tessmark.h"
#include "standin/user32.h"

namespace {

// Loads the module and its factory as a client would, and creates a visible rich edit 200 by 60
// pixels inside an owner. The live proxy count is recorded first, so TearDown can check that the
// test released every proxy it made.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::gdi::UseCellFaceForAll(true);
    module = LoadLibraryA(kMessageProxyModule);
    ASSERT_NE(module, nullptr) << GetLastError();
    create = reinterpret_cast<CreateMessageProxyFn>(GetProcAddress(module, kMessageProxyFactory));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr));
    ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL, CRect(0, 0, 200, 60),
                            &owner, 1201));
    live = standin::tessmark::LiveMessageProxies();
  }
  void TearDown() override {
    proxies.clear();  // while their module is loaded
    owner.DestroyWindow();
    // Every proxy made in the test has been released by now.
    EXPECT_EQ(standin::tessmark::LiveMessageProxies(), live);
    FreeLibrary(module);
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::gdi::Reset();
  }
  // A proxy attached to the view, released at the end of the test.
  IMessageProxy* Attached() {
    // EXPECT is used here instead of ASSERT, since a gtest ASSERT cannot return from a function
    // that returns a value.
    IMessageProxy* proxy = create(&IID_IMessageProxy, kMessageProxyVersion);
    EXPECT_NE(proxy, nullptr);
    if (proxy == nullptr) return nullptr;
    proxies.emplace_back(proxy);
    EXPECT_TRUE(proxy->Attach(&view));
    return proxy;
  }
  std::string Text() {
    CString text;
    view.GetWindowText(text);
    return std::string(text);
  }
  // Release is called instead of delete, because the object was allocated by the module's factory.
  struct Releaser {
    void operator()(IMessageProxy* p) const { p->Release(); }
  };

  HMODULE module = nullptr;
  CreateMessageProxyFn create = nullptr;
  CWnd owner;
  CSkinRichEdit view;
  int live = 0;
  std::vector<std::unique_ptr<IMessageProxy, Releaser>> proxies;
};

TEST_F(ProxyTest, OnlyTheInterfaceIdAndVersionMakeAProxy) {
  const GUID other = MakeGuid("E8BD2387-9C2A-4346-B32C-17B7B3519A2E");
  // One version below the proxy's is refused, as are another interface id and a null id.
  EXPECT_EQ(create(&IID_IMessageProxy, kMessageProxyVersion - 1), nullptr);
  EXPECT_EQ(create(&other, kMessageProxyVersion), nullptr);
  EXPECT_EQ(create(nullptr, kMessageProxyVersion), nullptr);
  IMessageProxy* proxy = create(&IID_IMessageProxy, kMessageProxyVersion);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(standin::tessmark::LiveMessageProxies(), live + 1);
  EXPECT_EQ(proxy->GetVersion(), kMessageProxyVersion);
  // Nothing to write into: no view, a view without a window.
  CSkinRichEdit unmade;
  EXPECT_FALSE(proxy->Attach(nullptr));
  // `unmade` is a CSkinRichEdit whose window was never created.
  EXPECT_FALSE(proxy->Attach(&unmade));
  EXPECT_EQ(proxy->GetView(), nullptr);
  // With no view attached, appending does nothing and does not fail.
  proxy->AppendText("lost", 0, 1, 0, 0, 0);
  proxy->Release();
  EXPECT_EQ(standin::tessmark::LiveMessageProxies(), live);
}

TEST_F(ProxyTest, TextGoesAtTheEndInItsColourFontAndEffects) {
  IMessageProxy* proxy = Attached();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->GetView(), &view);
  view.SetWindowText("x");
  // The proxy moves the selection to the end itself, so the runs come out as "x" and then the two
  // appended texts.
  view.SetSel(0, 0);  // the caret elsewhere: text still goes at the end
  proxy->AppendText(" 我 12:00:00   ", 0x408000, 1, 0, 0, 0);
  proxy->AppendText("粗体", 0x0000FF, 1, 1, 1, 1);
  auto runs = standin::win32::RichEditRuns(view.m_hWnd);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].text, " 我 12:00:00   ");
  EXPECT_EQ(runs[1].color, 0x408000u);
  // An explicit colour leaves CFE_AUTOCOLOR clear.
  EXPECT_EQ(runs[1].effects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_AUTOCOLOR), 0u);
  EXPECT_EQ(runs[2].color, 0x0000FFu);
  EXPECT_EQ(runs[2].effects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), DWORD{CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE});
  // Reads the format of the first appended character: the default face at 9 points, 180 twips.
  view.SetSel(1, 2);
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  view.GetSelectionCharFormat(cf);
  EXPECT_STREQ(cf.szFaceName, "宋体");
  EXPECT_EQ(cf.yHeight, 9 * 20);
  proxy->SetFont("黑体", 12);
  proxy->AppendText("大", 0, 1, 0, 0, 0);
  view.SetSel(-1, -1);
  // Selects the end of the text, where "大" was just appended in the new font.
  view.SetSel(static_cast<long>(Text().size()) - 2, -1);
  view.GetSelectionCharFormat(cf);
  EXPECT_STREQ(cf.szFaceName, "黑体");
  EXPECT_EQ(cf.yHeight, 12 * 20);
  // Detached, it writes nowhere.
  proxy->Detach();
  proxy->AppendText("lost", 0, 1, 0, 0, 0);
  // After Detach, text goes nowhere and the earlier text is unchanged.
  EXPECT_EQ(Text().find("lost"), std::string::npos);
}

TEST_F(ProxyTest, EmoticonCodesAreShownByTheirNames) {
  IMessageProxy* proxy = Attached();
  ASSERT_NE(proxy, nullptr);
  struct Case {
    const char* name;
    const char* text;
    int emoticons;
    bool proxy_emoticons;
    const char* shown;
  } const cases[] = {
      {"two codes", "你好/:)再见/:w", 1, true, "你好[微笑]再见[再见]"},
      {"codes side by side", "/:D/:D", 1, true, "[大笑][大笑]"},
      {"not asked for", "/:)", 0, true, "/:)"},
      {"turned off in the proxy", "/:)", 1, false, "/:)"},
      {"a slash that starts no code", "1/2 /:", 1, true, "1/2 /:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on an empty view with the proxy's setting for that case.
    proxy->Clear();
    proxy->SetEmoticons(c.proxy_emoticons);
    proxy->AppendText(c.text, 0, c.emoticons, 0, 0, 0);
    EXPECT_EQ(Text(), c.shown);
  }
  proxy->Clear();
  proxy->AppendEmoticon(17, 0xFF);
  // 999 is not an emoticon, so only item 17's name appears.
  proxy->AppendEmoticon(999, 0xFF);
  EXPECT_EQ(Text(), "[爱心]");
}

TEST_F(ProxyTest, AnAutoScrollingProxyShowsTheEndAndATrimmingOneDropsTheOldestLines) {
  IMessageProxy* follows = Attached();
  ASSERT_NE(follows, nullptr);
  follows->SetAutoScroll(1);
  EXPECT_EQ(follows->GetAutoScroll(), 1);
  for (int i = 0; i < 20; ++i) {
    follows->AppendText(("line " + std::to_string(i)).c_str(), 0, 1, 0, 0, 0);
    follows->AppendLineBreak();
  }
  const int lines = follows->GetLineCount();
  // Twenty lines, each followed by a break, give 21 lines, the last one empty.
  EXPECT_EQ(lines, 21);
  const LRESULT first_at_end = view.GetFirstVisibleLine();
  // In a 60-pixel view, following the end leaves the first lines scrolled out.
  EXPECT_GT(first_at_end, 10);
  // Without auto-scroll the view stays where the user put it.
  follows->SetAutoScroll(0);
  view.SendMessage(WM_VSCROLL, SB_TOP, 0);
  follows->AppendText("more", 0, 1, 0, 0, 0);
  // With auto-scroll off, appending leaves the view at the top where it was put.
  EXPECT_EQ(view.GetFirstVisibleLine(), 0);
  follows->ScrollToEnd();
  EXPECT_EQ(view.GetFirstVisibleLine(), first_at_end);

  // Trimming: past the limit whole lines go from the start.
  follows->Clear();
  follows->SetTrimOldLines(1);
  const std::string line(99, 'x');
  // Each line is 95 x's, four digits and "\r\n", 101 bytes, so this many lines pass kTrimBytes by
  // more than ten lines.
  const size_t count = IMessageProxy::kTrimBytes / 100 + 10;
  for (size_t i = 0; i < count; ++i) {
    follows->AppendText((line.substr(0, 95) + std::to_string(1000 + i)).c_str(), 0, 1, 0, 0, 0);
    follows->AppendLineBreak();
  }
  const std::string text = Text();
  EXPECT_LE(text.size(), IMessageProxy::kTrimBytes);
  // Trimming ends at the first break after the excess, so at most about one line more than needed
  // is dropped.
  EXPECT_GT(text.size(), IMessageProxy::kTrimBytes - 110);
  // The text begins with 95 x's, so it starts on a whole line.
  EXPECT_EQ(text.substr(0, 95), line.substr(0, 95));  // a whole line first
  EXPECT_NE(text.find(std::to_string(1000 + count - 1) + "\r\n"), std::string::npos);
  // The oldest line, numbered 1000, is gone.
  EXPECT_EQ(text.find("1000\r\n"), std::string::npos);
}

}  // namespace

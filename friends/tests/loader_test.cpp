// The component loader: each failure's text and box, the module loaded once
// by full path and kept, a component per loader destroyed with it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Palnest/ComponentLoader.h"
#include "Tessmark/MessageProxy.h"
#include "standin/tessmark.h"
#include "standin/user32.h"
#include "standin/win32.h"

namespace {

using ProxyLoader = CComponentLoader<IMessageProxy>;

// A test fixture that resets the user32 and kernel-file standins before and after each test, so
// recorded message boxes and missing-module lists never carry over. Each test builds a
// CComponentLoader<IMessageProxy> from an interface id, a version, a module and a factory name,
// then calls CreateComponent. It then checks GetComponent, GetLastErrorText and the message boxes
// that were recorded. Component lifetimes are counted through the standin's live-proxy counter.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    standin::win32::ResetKernelFiles();
  }
  void TearDown() override {
    standin::win32::ResetUser();
    standin::win32::ResetKernelFiles();
  }
  // Returns the message boxes recorded since the last ResetUser.
  static std::vector<standin::win32::MessageBoxCall> Boxes() { return standin::win32::MessageBoxCalls(); }
};

TEST_F(LoaderTest, EveryFailureKeepsItsTextAndShowsItInTheComponentSystemBox) {
  struct Case {
    const char* name;
    const char* module;
    const char* function;
    DWORD version;
    const char* text;
    bool box;
    bool hidden = false;  // the module's file missing
  } const cases[] = {
      {"a missing module", "NoSuchModule.dll", kMessageProxyFactory, kMessageProxyVersion,
       "NoSuchModule.dll 加载失败，错误代码：126 ！", true},
      {"a module without the creation function", "shdocvw.dll", kMessageProxyFactory, kMessageProxyVersion,
       "shdocvw.dll 组件创建函数 CreateMessageProxy 不存在，错误代码：127 ！", true},
      {"a wrong interface version", kMessageProxyModule, kMessageProxyFactory, kMessageProxyVersion + 1,
       "Tessmark.dll 组件创建函数 CreateMessageProxy 创建组件失败 ！", true},
      {"a module whose file is missing", "ThrowingComponent.dll", kMessageProxyFactory, kMessageProxyVersion,
       "ThrowingComponent.dll 加载失败，错误代码：126 ！", true, true},
      // The same module tried again, now there: its function throws.
      {"a creation function that throws", "ThrowingComponent.dll", kMessageProxyFactory, kMessageProxyVersion,
       "ThrowingComponent.dll 组件创建函数 CreateMessageProxy 发生了异常错误！", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting per case makes the box count below cover only this case.
    standin::win32::ResetUser();
    // The list is cleared explicitly when not hidden. Otherwise the fourth case's hidden
    // ThrowingComponent.dll would stay missing, and the fifth case would never reach its throwing
    // function.
    standin::win32::SetMissingModules(c.hidden ? std::vector<std::string>{c.module} : std::vector<std::string>{});
    ProxyLoader loader(&IID_IMessageProxy, c.version, c.module, c.function);
    EXPECT_FALSE(loader.CreateComponent());
    EXPECT_EQ(loader.GetComponent(), nullptr);
    EXPECT_EQ(std::string(loader.GetLastErrorText()), c.text);
    auto boxes = Boxes();
    // ASSERT ends the case before boxes[0] is read. The throwing case expects text but no box.
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (!c.box) continue;
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "组件系统");
    // The flags must be exactly MB_ICONINFORMATION, with no button or modality bits.
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONINFORMATION));
  }
}

TEST_F(LoaderTest, TwoLoadersShareTheModuleLoadedByItsFullPathAndEachGetsItsOwnComponent) {
  // Bare names find nothing: only a load by full path works.
  standin::win32::SetModuleSearchFolders(std::vector<std::string>{});
  auto first = std::make_unique<ProxyLoader>(&IID_IMessageProxy, kMessageProxyVersion, kMessageProxyModule,
                                             kMessageProxyFactory);
  ASSERT_TRUE(first->CreateComponent()) << first->GetLastErrorText();
  // The baseline already includes the first loader's component.
  const int live = standin::tessmark::LiveMessageProxies();
  // The module is not loaded again: with its file gone, a second loader
  // still makes its component.
  standin::win32::SetMissingModules({kMessageProxyModule});
  auto second = std::make_unique<ProxyLoader>(&IID_IMessageProxy, kMessageProxyVersion, kMessageProxyModule,
                                              kMessageProxyFactory);
  // This succeeds only if the module handle from the first load is reused, since its file is now
  // reported missing.
  ASSERT_TRUE(second->CreateComponent()) << second->GetLastErrorText();
  EXPECT_NE(first->GetComponent(), second->GetComponent());
  EXPECT_EQ(second->GetComponent()->GetVersion(), kMessageProxyVersion);
  EXPECT_EQ(standin::tessmark::LiveMessageProxies(), live + 1);
  // Making it again replaces the component.
  ASSERT_TRUE(second->CreateComponent());
  // The count stays at live + 1, so replacing releases the previous component.
  EXPECT_EQ(standin::tessmark::LiveMessageProxies(), live + 1);
  EXPECT_NE(second->GetComponent(), nullptr);
  second.reset();
  first.reset();
  // From live + 1, destroying both loaders releases two components, one per loader, leaving live -
  // 1.
  EXPECT_EQ(standin::tessmark::LiveMessageProxies(), live - 1);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace

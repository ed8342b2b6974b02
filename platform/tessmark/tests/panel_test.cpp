// Tessmark's emoticon panel and web-page dialog.

#include <gtest/gtest.h>

#include <vector>

#include "Tessmark/BrowserDialog.h"
#include "Tessmark/Expression.h"
#include "standin/com.h"
#include "standin/gdi.h"
#include "standin/mfc.h"
#include "standin/shdocvw.h"
#include "standin/user32.h"

namespace {

// Collects the emoticon numbers the panel sends.
class Chooser : public CWnd {
 public:
  // Numbers in the order the panel sent them.
  std::vector<WPARAM> chosen;

 protected:
  afx_msg LRESULT OnChosen(WPARAM wParam, LPARAM) {
    chosen.push_back(wParam);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// Routes the panel's kMessage to OnChosen, so a panel created with this window as parent records
// its choices here.
BEGIN_MESSAGE_MAP(Chooser, CWnd)
  ON_MESSAGE(CExpression::kMessage, OnChosen)
END_MESSAGE_MAP()

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::gdi::UseCellFaceForAll(true);
    // A visible 400 by 300 owner, so panels and dialogs have a parent window.
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr));
  }
  void TearDown() override {
    // The owner is destroyed before the standins are reset, while its window still exists in them.
    owner.DestroyWindow();
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::gdi::Reset();
  }
  Chooser owner;
};

TEST_F(PanelTest, AClickedEmoticonGoesToTheParentByNumberAndThePanelHides) {
  CExpression panel;
  CSize size;
  panel.GetFixSize(size);
  // With 8 columns and 3 rows of 26 pixels, the panel is 209 by 79.
  EXPECT_EQ(size, CSize(8 * 26 + 1, 3 * 26 + 1));
  ASSERT_TRUE(panel.CreateExpression(&owner));
  EXPECT_FALSE(panel.IsWindowVisible());
  // The parent passed to CreateExpression becomes the popup's owner.
  EXPECT_EQ(::GetWindow(panel.m_hWnd, GW_OWNER), owner.m_hWnd);
  panel.SetWindowPos(nullptr, 100, 100, size.cx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
  standin::win32::PumpUntilIdle();
  // Every cell shows its face.
  standin::gdi::Image image = standin::gdi::ReadWindow(panel.m_hWnd);
  ASSERT_EQ(image.width, size.cx);
  // (188, 58) lies inside the face of the last cell in the third row, 6 pixels from that cell's
  // frame.
  EXPECT_EQ(image.At(26 * 7 + 6, 26 * 2 + 6), 0xFFE8A010u);
  // x = 26 is the frame line between the first and second columns.
  EXPECT_EQ(image.At(26, 10), 0xFFB5CDE8u);  // a grid line

  // The cell of the second row's third emoticon: number 10.
  standin::win32::ClickMouse(100 + 2 * 26 + 13, 100 + 26 + 13);
  standin::win32::PumpUntilIdle();
  EXPECT_EQ(owner.chosen, std::vector<WPARAM>{10});
  EXPECT_FALSE(panel.IsWindowVisible());
  // Escape hides it too.
  panel.ShowWindow(SW_SHOW);
  panel.SetFocus();
  standin::win32::TapKey(VK_ESCAPE);
  standin::win32::PumpUntilIdle();
  EXPECT_FALSE(panel.IsWindowVisible());
  // Escape hides the panel without sending a choice, so the count stays 1.
  EXPECT_EQ(owner.chosen.size(), 1u);
}

// Numbers equal indices, and GetExpressItem returns pointers into the same table that Items
// exposes.
TEST_F(PanelTest, EveryEmoticonHasItsNumberCodeAndName) {
  size_t count = 0;
  const ExpressItem* items = CExpression::Items(&count);
  ASSERT_EQ(count, static_cast<size_t>(CExpression::kColumns * CExpression::kRows));
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(items[i].number, i);
    EXPECT_EQ(CExpression::GetExpressItem(static_cast<WORD>(i)), &items[i]);
    EXPECT_EQ(items[i].code[0], '/');
  }
  EXPECT_STREQ(CExpression::GetExpressItem(0)->code, "/:)");
  EXPECT_STREQ(CExpression::GetExpressItem(0)->name, "微笑");
  // One past the end and the largest WORD both give null.
  EXPECT_EQ(CExpression::GetExpressItem(static_cast<WORD>(count)), nullptr);
  EXPECT_EQ(CExpression::GetExpressItem(0xFFFF), nullptr);
}

class BrowserTest : public PanelTest {
 protected:
  // Each test starts with the browser control newly registered and no browsers recorded.
  void SetUp() override {
    PanelTest::SetUp();
    standin::shdocvw::Reset();
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
    ASSERT_TRUE(standin::shdocvw::RegisterControl());
  }
  void TearDown() override {
    PanelTest::TearDown();
    // Runs after the owner and its dialogs are destroyed, so every browser made in the test must
    // be gone.
    EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 0);
    standin::com::ResetRegistry();
  }
};

TEST_F(BrowserTest, ShownWithItsFlagSetTheDialogTakesItsBrowserToTheAddress) {
  auto dialog = std::make_unique<CBrowserDialog>(&owner);
  ASSERT_TRUE(dialog->Create(&owner));
  EXPECT_FALSE(dialog->IsWindowVisible());
  EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 1);
  dialog->SetWindowText("查看好友资料");
  dialog->SetURL("http://hall.example/user?id=2001");
  dialog->SetWebPageSize(472, 362);
  CRect client;
  dialog->GetClientRect(&client);
  // The client area is the page plus kMargin on each side.
  EXPECT_EQ(client.Size(), CSize(472 + 2 * CBrowserDialog::kMargin, 362 + 2 * CBrowserDialog::kMargin));
  CRect page;
  dialog->GetDlgItem(CBrowserDialog::IDC_BROWSER)->GetWindowRect(&page);
  EXPECT_EQ(page.Size(), CSize(472, 362));

  // Shown without the flag: no page.
  dialog->ShowWindow(SW_SHOW);
  // Shown with m_bShowPage unset, the dialog does not navigate.
  EXPECT_TRUE(standin::shdocvw::Calls().empty());
  dialog->ShowWindow(SW_HIDE);
  dialog->m_bShowPage = TRUE;
  dialog->CenterWindow();
  dialog->ShowWindow(SW_SHOW);
  auto calls = standin::shdocvw::Calls();
  ASSERT_EQ(calls.size(), 1u);
  // Once the flag is set, showing the dialog navigates exactly once, to the address from SetURL.
  EXPECT_EQ(calls[0].kind, standin::shdocvw::BrowserCall::Kind::Navigate);
  EXPECT_EQ(calls[0].url, "http://hall.example/user?id=2001");
  // Closing hides; deleting destroys the browser.
  dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(dialog->IsWindowVisible());
  EXPECT_TRUE(::IsWindow(dialog->m_hWnd));
  dialog.reset();
  EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 0);
}

}  // namespace

// The conversation view: the line breaks around a message body, emptying,
// saving to a chosen text file, and a display-only view giving the focus
// back.

#include "Dressel/SkinControls.h"
#include "dressel_support.h"

namespace {

using namespace dressel_test;

// The view and a plain edit box are children of one owner window; TearDown destroys only the
// owner, which takes the children with it.
class RichViewTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr));
    ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(0, 0, 200, 100), &owner, 1201));
    ASSERT_TRUE(input.Create(WS_CHILD | WS_VISIBLE, CRect(0, 120, 200, 140), &owner, 1203));
  }
  void TearDown() override {
    owner.DestroyWindow();
    SkinTest::TearDown();
  }
  std::string Text() {
    CString text;
    view.GetWindowText(text);
    return std::string(text);
  }
  CWnd owner;
  CSkinRichEdit view;
  CEdit input;
};

TEST_F(RichViewTest, AMessageBodyStandsOnALineOfItsOwnAndClearEmptiesTheView) {
  view.ReplaceSel("header");
  // BeginMessage and EndMessage each add a line break, so the body stands on its own line; AddLine
  // adds the final one.
  view.BeginMessage();
  view.ReplaceSel("body");
  view.EndMessage();
  view.ReplaceSel("warning");
  view.AddLine();
  EXPECT_EQ(Text(), "header\r\nbody\r\nwarning\r\n");
  // Four lines because the text ends in a line break, leaving an empty last line.
  EXPECT_EQ(view.GetLineCount(), 4);
  view.Clear();
  EXPECT_EQ(Text(), "");
}

TEST_F(RichViewTest, SaveWritesTheTextWithCrLfToTheChosenFile) {
  // A lone \r and a lone \n both come out as \r\n in the saved file.
  SetWindowTextA(view.m_hWnd, "张三 12:00:00\r你好\nbye\r\n");
  // The first answer gives a name without an extension, so the default extension "txt" is
  // appended; the second cancels.
  standin::mfc::QueueFileDialogAnswers({{true, dir.WinPath() + "record"}, {false, ""}});
  EXPECT_TRUE(view.Save());
  EXPECT_EQ(dir.Read("record.txt"), "张三 12:00:00\r\n你好\r\nbye\r\n");
  // Cancelled: nothing written.
  EXPECT_FALSE(view.Save());
  auto calls = standin::mfc::FileDialogCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].open);
  EXPECT_EQ(calls[0].initial_name, CSkinRichEdit::kSaveName);
  EXPECT_EQ(calls[0].default_ext, "txt");
  // The dialog is a save dialog owned by the view's parent.
  EXPECT_EQ(calls[0].owner, owner.m_hWnd);
  // A folder that does not exist cannot take the file.
  standin::mfc::QueueFileDialogAnswers({{true, dir.WinPath() + "no\\such\\folder\\x.txt"}});
  EXPECT_FALSE(view.Save());
}

TEST_F(RichViewTest, ADisplayOnlyViewGivesTheFocusBack) {
  input.SetFocus();
  view.SetFocus();
  EXPECT_EQ(::GetFocus(), view.m_hWnd);
  input.SetFocus();
  // A display-only view refuses the focus and hands it back to the window that had it before, here
  // the input box.
  view.m_bDisplayOnly = TRUE;
  view.SetFocus();
  EXPECT_EQ(::GetFocus(), input.m_hWnd);
}

}  // namespace

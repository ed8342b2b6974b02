// The rich edit control's display lines, painting and vertical scrolling.
// Every font draws in the cell face: a single-byte character is 6 pixels
// wide, a double-byte one 12, a line 12 pixels high.

#include <richedit.h>

#include "standin/gdi.h"
#include "user_test_support.h"

namespace {

using usertest::Recorder;

constexpr int kLine = 12;

class RichEditTest : public usertest::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    standin::gdi::UseCellFaceForAll(true);
    font_ = CreateFontA(-kLine, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    parent_ = usertest::MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    DeleteObject(font_);
    standin::gdi::Reset();
    UserTest::TearDown();
  }
  HWND View(int width, int height, DWORD style = ES_MULTILINE | ES_READONLY) {
    HWND view = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, parent_,
                                reinterpret_cast<HMENU>(1201), nullptr, nullptr);
    SendMessageA(view, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    return view;
  }
  // Sets the colour at the end, then puts the text there.
  static void Append(HWND view, const char* text, COLORREF color) {
    SendMessageA(view, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    CHARFORMATA cf{sizeof(cf), CFM_COLOR, 0, 0, 0, color, 0, 0, {}};
    SendMessageA(view, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    SETTEXTEX at_selection{ST_SELECTION, CP_ACP};
    SendMessageA(view, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&at_selection), reinterpret_cast<LPARAM>(text));
  }
  static std::vector<LRESULT> LineStarts(HWND view) {
    std::vector<LRESULT> starts;
    const LRESULT n = SendMessageA(view, EM_GETLINECOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) starts.push_back(SendMessageA(view, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
    return starts;
  }
  static SCROLLINFO Bar(HWND view) {
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(view, SB_VERT, &si);
    return si;
  }
  static LRESULT FirstLine(HWND view) { return SendMessageA(view, EM_GETFIRSTVISIBLELINE, 0, 0); }

  HFONT font_ = nullptr;
  HWND parent_ = nullptr;
};

TEST_F(RichEditTest, LinesWrapAtTheWidthAfterTheLastSpaceAndEndAtEveryKindOfBreak) {
  struct Case {
    const char* name;
    const char* text;
    int width;
    std::vector<LRESULT> starts;
  } const cases[] = {
      {"fits", "abcdef", 40, {0}},
      {"one character too many", "abcdefg", 40, {0, 6}},
      {"wraps after the space", "ab cd ef", 40, {0, 6}},
      {"double-byte characters", "你好世界", 40, {0, 6}},
      {"a word longer than the line", "abcdefghijklmno", 40, {0, 6, 12}},
      {"every kind of break, then an empty line", "a\r\nb\rc\n", 200, {0, 3, 5, 7}},
      {"empty", "", 200, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND view = View(c.width, 100);
    SetWindowTextA(view, c.text);
    EXPECT_EQ(LineStarts(view), c.starts);
    EXPECT_EQ(SendMessageA(view, EM_LINEINDEX, c.starts.size(), 0), -1);
    EXPECT_EQ(SendMessageA(view, EM_EXLINEFROMCHAR, 0, static_cast<LPARAM>(c.starts.back())),
              static_cast<LRESULT>(c.starts.size() - 1));
    DestroyWindow(view);
  }
  // The length of a line leaves its break out; EM_GETLINE hands it over.
  HWND view = View(200, 100);
  SetWindowTextA(view, "ab\r\ncd");
  EXPECT_EQ(SendMessageA(view, EM_LINELENGTH, 1, 0), 2);
  char buf[16] = {};
  const WORD cap = sizeof buf;
  std::memcpy(buf, &cap, sizeof cap);
  EXPECT_EQ(SendMessageA(view, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buf)), 4);
  EXPECT_EQ(std::string(buf, 4), "ab\r\n");
}

TEST_F(RichEditTest, LinesBuiltPieceByPieceAreTheLinesOfTheWholeText) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // appended in turn
  } const cases[] = {
      {"a break split between two pieces", {"ab\r", "\ncd"}},
      {"pieces inside one wrapped line", {"abcd", "efghij", "kl mn", "\r", "x"}},
      {"a line break after wrapped lines", {"abcdefghijklmnop", "\r\n", "q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND built = View(40, 100);
    std::string whole;
    for (const std::string& piece : c.pieces) {
      Append(built, piece.c_str(), 0);
      whole += piece;
    }
    HWND at_once = View(40, 100);
    SetWindowTextA(at_once, whole.c_str());
    EXPECT_EQ(LineStarts(built), LineStarts(at_once));
    // An edit in the middle lays the rest out again.
    SendMessageA(built, EM_SETSEL, 1, 2);
    SendMessageA(built, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("WWWWWWW"));
    whole.replace(1, 1, "WWWWWWW");
    SetWindowTextA(at_once, whole.c_str());
    EXPECT_EQ(LineStarts(built), LineStarts(at_once));
    DestroyWindow(built);
    DestroyWindow(at_once);
  }
}

TEST_F(RichEditTest, RunsArePaintedInTheirColoursOnTheBackground) {
  HWND view = View(200, 60);
  SendMessageA(view, EM_SETBKGNDCOLOR, 0, RGB(0xE5, 0xF2, 0xFF));
  Append(view, "AB\r", RGB(255, 0, 0));
  Append(view, "CD你", RGB(0, 0, 255));
  standin::win32::PumpUntilIdle();
  standin::gdi::Image image = standin::gdi::ReadWindow(view);
  ASSERT_EQ(image.width, 200);
  // Each character is a box from one pixel below its line's top down to the
  // baseline (ascent 10), one pixel narrower than its advance.
  EXPECT_EQ(image.At(3, 5), 0xFFFF0000u);
  EXPECT_EQ(image.At(9, 5), 0xFFFF0000u);
  EXPECT_EQ(image.At(3, kLine + 5), 0xFF0000FFu);
  EXPECT_EQ(image.At(1 + 12 + 6, kLine + 5), 0xFF0000FFu);  // the double-byte character
  EXPECT_EQ(image.At(6, 5), 0xFFE5F2FFu);                  // between two boxes
  EXPECT_EQ(image.At(100, 5), 0xFFE5F2FFu);
  EXPECT_EQ(image.At(3, 3 * kLine), 0xFFE5F2FFu);
}

TEST_F(RichEditTest, TheScrollBarFollowsTheTextAndScrollingMovesTheLines) {
  HWND view = View(100, 50, ES_MULTILINE | ES_READONLY | WS_VSCROLL);
  SendMessageA(view, EM_SETEVENTMASK, 0, ENM_SCROLL);
  // Text that fits: no bar.
  SetWindowTextA(view, "x");
  EXPECT_FALSE(GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(usertest::ClientRect(view).right, 100);

  // Ten lines and an empty one: 132 pixels in a page of 50.
  std::string text;
  for (int i = 0; i < 10; ++i) text += static_cast<char>('a' + i) + std::string("\r");
  SetWindowTextA(view, text.c_str());
  ASSERT_TRUE(GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(usertest::ClientRect(view).right, 100 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO si = Bar(view);
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 11 * kLine - 1);
  EXPECT_EQ(si.nPage, 50u);
  EXPECT_EQ(si.nPos, 0);

  struct Step {
    const char* name;
    WPARAM code;
    int pos;
    LRESULT first;
  } const steps[] = {
      {"a line down", SB_LINEDOWN, kLine, 1},
      {"a page down", SB_PAGEDOWN, kLine + 50, 5},
      {"a line up", SB_LINEUP, 5 * kLine, 5},
      {"the thumb past the end", MAKEWPARAM(SB_THUMBPOSITION, 120), 11 * kLine - 50, 6},
      {"a page up", SB_PAGEUP, 11 * kLine - 100, 2},
      {"the top", SB_TOP, 0, 0},
      {"a line up at the top", SB_LINEUP, 0, 0},
      {"the bottom", SB_BOTTOM, 11 * kLine - 50, 6},
  };
  Recorder::Get().Clear();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    SendMessageA(view, WM_VSCROLL, s.code, 0);
    EXPECT_EQ(Bar(view).nPos, s.pos);
    EXPECT_EQ(FirstLine(view), s.first);
  }
  // Every move but the one at the top told the parent.
  size_t scrolls = 0;
  for (const auto& r : Recorder::Get().Of(WM_COMMAND, parent_)) scrolls += HIWORD(r.wparam) == EN_VSCROLL;
  EXPECT_EQ(scrolls, std::size(steps) - 1);

  // The lines are painted where the view stands: at the bottom the seventh
  // line ('g') ends 10 pixels above the client area, so the eighth starts at 2.
  standin::win32::PumpUntilIdle();
  standin::gdi::Image image = standin::gdi::ReadWindow(view, false);
  EXPECT_EQ(image.At(3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(image.At(3, 2 + 5), 0xFF000000u);
  EXPECT_EQ(image.At(3, 2 + kLine + 5), 0xFF000000u);

  // EM_SCROLL, EM_LINESCROLL and the wheel move by lines.
  SendMessageA(view, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageA(view, EM_SCROLL, SB_LINEDOWN, 0), MAKELRESULT(1, TRUE));
  SendMessageA(view, EM_LINESCROLL, 0, 2);
  EXPECT_EQ(FirstLine(view), 3);
  SendMessageA(view, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(FirstLine(view), 6);
  SendMessageA(view, WM_MOUSEWHEEL, MAKEWPARAM(0, 2 * WHEEL_DELTA), 0);
  EXPECT_EQ(FirstLine(view), 0);
  // The caret at the end: EM_SCROLLCARET brings the last line into view.
  SendMessageA(view, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  SendMessageA(view, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(Bar(view).nPos, 11 * kLine - 50);

  // Emptied: back to the top, no bar.
  SetWindowTextA(view, "");
  EXPECT_FALSE(GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(FirstLine(view), 0);
}

TEST_F(RichEditTest, ADisableNoScrollViewKeepsItsBarDisabled) {
  HWND view = View(100, 50, ES_MULTILINE | WS_VSCROLL | ES_DISABLENOSCROLL);
  SetWindowTextA(view, "x");
  EXPECT_TRUE(GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL);
  SetWindowTextA(view, "a\rb\rc\rd\re\rf\r");
  EXPECT_EQ(Bar(view).nMax, 7 * kLine - 1);
}

}  // namespace

// The chat-history viewer: pages of 20 stored lines shown through its
// message proxy, the four page buttons within the page bounds, the page
// text, an empty history, a time local time cannot show, the export, and
// the view's skinned scroll bar.

#include <ctime>

#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendChatHistoryViewerDlg.h"
#include "Palnest/SkinScrollBar.h"
#include "service_support.h"

namespace {

using namespace friends_test;

// The friend whose history every test stores and opens.
constexpr uint32_t kFriend = 2001;
constexpr int64_t kFirstTime = 1700000000;  // the n-th line (from 1) is stored n minutes later

// Command ids of the viewer's export and page buttons; Press sends each one as a BN_CLICKED
// WM_COMMAND through SendMessage, so the handler has finished before Press returns.
enum Button { kExport = 1231, kFirst = 1233, kPrevious = 1234, kNext = 1235, kLast = 1236 };

class HistoryTest : public ServiceTest {
 protected:
  // The viewer is destroyed before the base fixture's teardown, so its window is already gone when
  // that teardown runs.
  void TearDown() override {
    viewer.reset();
    ServiceTest::TearDown();
  }
  // Stores lines 1 to n: "消息 <i>" from "张三" (odd) or "我自己" (even).
  void Store(int n) {
    CFriendChatHistoryManager& history = CFriendChatHistoryManager::getSingleton();
    auto* lines = history.GetPendingList(kFriend);
    // Cleared first, so the flush writes exactly the n lines made here and nothing left pending
    // from before.
    lines->clear();
    for (int i = 1; i <= n; ++i) {
      lines->push_back(ChatHistoryRecord{i % 2 ? "张三" : "我自己", i % 2 ? "我自己" : "张三", kFirstTime + 60 * i,
                                         "消息 " + std::to_string(i)});
    }
    // A failed ASSERT in a void helper returns only from Store; the test itself goes on.
    ASSERT_TRUE(history.FlushPending(kFriend));
    // Emptied again after the flush, so a later flush cannot write these lines twice.
    lines->clear();
  }
  void Open() {
    viewer = std::make_unique<CFriendChatHistoryViewerDlg>();
    viewer->SetFriendUserID(kFriend);
    // As in Store, a failure here returns only from Open.
    ASSERT_TRUE(viewer->Create(297, nullptr));
    viewer->ShowWindow(SW_SHOW);
  }
  void Press(Button b) { viewer->SendMessage(WM_COMMAND, MAKEWPARAM(b, BN_CLICKED), 0); }
  std::string PageText() { return std::string(viewer->GetPageText()); }
  std::vector<std::string> Lines() { return standin::mfc::TextLines(viewer->GetMessageView().m_hWnd); }
  // The messages shown, in order.
  std::vector<int> Shown() {
    std::vector<int> numbers;
    for (const std::string& line : Lines()) {
      // The prefix test keeps message lines and skips headers; for "消息 12" the number after the
      // prefix is 12.
      if (line.rfind("消息 ", 0) == 0) numbers.push_back(std::stoi(line.substr(std::string("消息 ").size())));
    }
    return numbers;
  }
  // Both ends are included: Range(981, 1000) gives 20 numbers.
  static std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
  }
  // The expected header for line i: a space, the sender, the local time in parentheses and three
  // trailing spaces. localtime_r uses the zone the test runs in.
  static std::string Header(int i) {
    const time_t when = static_cast<time_t>(kFirstTime + 60 * i);
    struct tm t {};
    localtime_r(&when, &t);
    char text[80];
    std::snprintf(text, sizeof text, " %s (%04d-%02d-%02d %02d:%02d:%02d)   ", i % 2 ? "张三" : "我自己",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
  }

  std::unique_ptr<CFriendChatHistoryViewerDlg> viewer;
};

TEST_F(HistoryTest, AThousandLinesArePagedTwentyAtATimeWithinThePageBounds) {
  Store(1000);
  Open();
  // 1000 lines at 20 per page make 50 pages, and the viewer opens on the first.
  EXPECT_EQ(PageText(), "1/50");
  EXPECT_EQ(Shown(), Range(1, 20));
  // Each line: its header in the header colour whoever sent it, then the
  // message on a line of its own in black.
  const std::vector<std::string> lines = Lines();
  // Checked before lines[0..2] are indexed, so a short view fails here rather than reading out of
  // range.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], Header(1));
  EXPECT_EQ(lines[1], "消息 1");
  EXPECT_EQ(lines[2], Header(2));
  auto runs = standin::win32::RichEditRuns(viewer->GetMessageView().m_hWnd);
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[0].color, CFriendChatHistoryViewerDlg::kHeaderColour);
  // Colour 0 is black, for the message text between two headers.
  EXPECT_EQ(runs[1].color, 0u);
  EXPECT_EQ(runs[2].color, CFriendChatHistoryViewerDlg::kHeaderColour);

  // The steps run in order, each from the page the one before left. The four boundary steps must
  // keep the page as it is.
  struct Step {
    const char* name;
    Button button;
    const char* page;
    int first, last;
  } const steps[] = {
      {"next", kNext, "2/50", 21, 40},
      {"next again", kNext, "3/50", 41, 60},
      {"last", kLast, "50/50", 981, 1000},
      {"next on the last page", kNext, "50/50", 981, 1000},
      {"last on the last page", kLast, "50/50", 981, 1000},
      {"previous", kPrevious, "49/50", 961, 980},
      {"first", kFirst, "1/50", 1, 20},
      {"previous on the first page", kPrevious, "1/50", 1, 20},
      {"first on the first page", kFirst, "1/50", 1, 20},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Press(s.button);
    EXPECT_EQ(PageText(), s.page);
    EXPECT_EQ(Shown(), Range(s.first, s.last));
    // After every press the current page stays between 1 and the page count.
    EXPECT_GE(viewer->GetCurrentPage(), 1u);
    EXPECT_LE(viewer->GetCurrentPage(), viewer->GetPageCount());
  }
  // The page text is painted below the view.
  standin::win32::PumpUntilIdle();
  standin::gdi::Image image = standin::gdi::ReadWindow(viewer->m_hWnd, false);
  int ink = 0;
  // Counts opaque black pixels in a 40 by 14 box; more than 10 means text was drawn there.
  for (int y = 342; y < 342 + 14; ++y) {
    for (int x = 64; x < 64 + 40; ++x) ink += image.At(x, y) == 0xFF000000u;
  }
  EXPECT_GT(ink, 10);
}

TEST_F(HistoryTest, PagesFollowTheNumberOfStoredLines) {
  struct Case {
    const char* name;
    int stored;
    const char* opened;
    std::vector<int> first_page;
    const char* last;
    std::vector<int> last_page;
  } const cases[] = {
      {"twenty lines: one page", 20, "1/1", Range(1, 20), "1/1", Range(1, 20)},
      {"twenty-one: two pages", 21, "1/2", Range(1, 20), "2/2", {21}},
      {"forty-five: three pages", 45, "1/3", Range(1, 20), "3/3", Range(41, 45)},
      {"none", 0, "0/0", {}, "0/0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty history, so lines from the case before cannot carry over.
    CFriendChatHistoryManager::getSingleton().DeleteHistory(kFriend, true);
    if (c.stored > 0) Store(c.stored);
    Open();
    EXPECT_EQ(PageText(), c.opened);
    EXPECT_EQ(Shown(), c.first_page);
    Press(kLast);
    EXPECT_EQ(PageText(), c.last);
    EXPECT_EQ(Shown(), c.last_page);
    // Next and then previous must leave an empty history on page 0.
    Press(kNext);
    Press(kPrevious);
    if (c.stored == 0) {
      EXPECT_EQ(viewer->GetCurrentPage(), 0u);
      EXPECT_EQ(PageText(), "0/0");
      EXPECT_TRUE(Shown().empty());
    }
    // Destroyed so that the next case's Open makes a new viewer over the new history.
    viewer.reset();
  }
}

TEST_F(HistoryTest, ALineWhoseTimeLocalTimeCannotShowKeepsItsHeader) {
  auto* lines = CFriendChatHistoryManager::getSingleton().GetPendingList(kFriend);
  // INT64_MAX is a time beyond what localtime can convert, so the viewer has no date to print.
  lines->push_back(ChatHistoryRecord{"张三", "我自己", INT64_MAX, "很久以后"});
  ASSERT_TRUE(CFriendChatHistoryManager::getSingleton().FlushPending(kFriend));
  lines->clear();
  Open();
  EXPECT_EQ(Lines().at(0), " 张三 (时间未知)   ");
  EXPECT_EQ(Lines().at(1), "很久以后");
}

TEST_F(HistoryTest, ExportSavesThePageShown) {
  Store(3);
  Open();
  // One accepted answer is queued for the save dialog, with a path that has no extension; the file
  // is read back as export.txt.
  standin::mfc::QueueFileDialogAnswers({{true, dir.WinPath() + "export"}});
  Press(kExport);
  const std::string saved = dir.Read("export.txt");
  // rfind at position 0 tests the start: the file opens with the first header, CRLF, the first
  // message and CRLF.
  EXPECT_EQ(saved.rfind(Header(1) + "\r\n消息 1\r\n", 0), 0u);
  EXPECT_NE(saved.find("消息 3\r\n"), std::string::npos);
}

TEST_F(HistoryTest, TheViewsScrollBarIsSkinnedWhenTheSkinHasIt) {
  // Cells of one colour each: the vertical bar's up arrow is cell (0, 0).
  std::vector<uint32_t> cells(114 * 114);
  for (int y = 0; y < 114; ++y) {
    // A 6 by 6 grid of 19-pixel cells, each with a different colour: cell (1, 2) is 0x102030 +
    // 0x200000 + 0x40 = 0x302070.
    for (int x = 0; x < 114; ++x) cells[static_cast<size_t>(y) * 114 + x] = 0x102030 + (x / 19) * 0x200000 + (y / 19) * 0x20;
  }
  dir.Write("data/Common/srcollbar/scroll.bmp", gdiplus_test::MakeBmp(114, 114, cells));
  Store(20);
  Open();
  HWND view = viewer->GetMessageView().m_hWnd;
  // The property on the view shows that the skinned bar is attached to it.
  ASSERT_NE(::GetPropA(view, skinsb::kProperty), nullptr);
  ASSERT_TRUE(::GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL);
  standin::win32::PumpUntilIdle();
  standin::gdi::Image image = standin::gdi::ReadWindow(view, false);
  RECT client;
  ::GetClientRect(view, &client);
  // Three pixels right of the client area and three down lies the up arrow, which must show cell
  // (0, 0) opaque.
  EXPECT_EQ(image.At(client.right + 3, 3), 0xFF102030u);
  // A click on its down arrow scrolls the view a line.
  RECT place;
  ::GetWindowRect(view, &place);
  // Three pixels inside the window's bottom right corner is the down arrow.
  standin::win32::ClickMouse(place.right - 3, place.bottom - 3);
  standin::win32::PumpUntilIdle();
  EXPECT_EQ(::SendMessageA(view, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
}

}  // namespace

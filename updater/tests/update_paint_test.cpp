// The update window as it shows: its layout at start, the repaint every
// 100 ms with the animation, the status and progress lines, and a picture
// of it for a person to look at.

#include <cmath>
#include <string>
#include <vector>

#include "standin/gdi.h"
#include "standin/shdocvw.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "update_support.h"

namespace kestrup_test {
namespace {

// Text is drawn in pure white over a background that is nowhere lighter
// than this in red.
bool IsText(uint32_t argb) { return ((argb >> 16) & 0xFF) > 0xC0; }

// Converts the child's screen rectangle into its parent's client coordinates. MapWindowPoints from
// the desktop (nullptr) treats the RECT as two POINTs, top-left and bottom-right, hence the count
// 2. The result is compared with the placements listed in TheWindowAtStart.
RECT PlaceInParent(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// RECT has no equality operator, so all four edges are compared one by one.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A window in the middle of fetching its update description, which the
// server never finishes; the clock stands still unless a test moves it.
class UpdatePaintTest : public UpdateTest {
 protected:
  // The clock is held at 1000 ms, so the 100 ms repaint timer fires only when a test advances it.
  // The description stalls after 0 bytes, so its request never completes and the window stays in
  // phase 0 with the download status until TearDown releases it. The program folder is set before
  // Create, so the window created next works in the scenario's installation.
  void SetUp() override {
    UpdateTest::SetUp();
    standin::win32::SetManualTime(1000);
    s_ = std::make_unique<Scenario>();
    s_->install.dir().Write("version.xml",
                            VersionFile(s_->DescriptionUrl(), "x", {Game{"象棋", "games\\xq.exe", "1.0.0.1", 1, "", "", "", ""}}));
    s_->http.Serve("/desc/update.xml", std::string(4000, 'x'));
    s_->http.SetBehaviour("/desc/update.xml", {.stall_after = 0});
    dialog_.SetProgramFolder(s_->install.Folder());
    ASSERT_TRUE(dialog_.Create(IDD_UPDATE_DIALOG));
    dialog_.ShowWindow(SW_SHOW);
    standin::win32::PumpUntilIdle();
  }
  // The window is destroyed only if Create got as far as making it. The stalled request is
  // released next, and then the scenario is freed before the base fixture's TearDown.
  void TearDown() override {
    if (dialog_.m_hWnd) dialog_.DestroyWindow();
    s_->http.ReleaseStalled();
    s_.reset();
    UpdateTest::TearDown();
  }
  standin::gdi::Image Picture() { return standin::gdi::ReadWindow(dialog_.m_hWnd); }
  // Rows of the status area (x from 120) that hold text.
  std::vector<int> TextRows(const standin::gdi::Image& picture, int top, int bottom) {
    // Walks rows top..bottom-1 and, for each row, columns 120..439. A row is recorded at its first
    // text pixel and then the scan breaks, so each row appears at most once. For example, one line
    // of glyphs covering y 201..210 yields ten entries, and the tests read its height as back() -
    // front() + 1.
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y) {
      for (int x = 120; x < 440; ++x) {
        if (IsText(picture.At(x, y))) {
          rows.push_back(y);
          break;
        }
      }
    }
    return rows;
  }

  // Held through a unique_ptr so TearDown can destroy the scenario before the base fixture tears
  // down.
  std::unique_ptr<Scenario> s_;
  TestUpdateDialog dialog_;
};

TEST_F(UpdatePaintTest, TheWindowAtStart) {
  RECT window;
  dialog_.GetWindowRect(&window);
  // The window sits at the origin and is 541 by 285; APictureOfTheWindow expects the same size in
  // its picture.
  EXPECT_TRUE(SameRect(window, RECT{0, 0, 541, 285}));
  CString title;
  dialog_.GetWindowText(title);
  EXPECT_EQ(std::string(title), "自动更新");
  EXPECT_EQ(dialog_.phase(), 0);
  EXPECT_TRUE(dialog_.showTexts());
  EXPECT_EQ(std::string(dialog_.statusText()), "正在下载更新文件.....\n");

  // Each entry names the control for failure messages and gives its expected place in the dialog's
  // client coordinates. The retry button is the only one that starts hidden.
  struct Control {
    const char* what;
    HWND window;
    RECT place;
    bool visible;
  } controls[] = {
      {"exit button", dialog_.exitButton().m_hWnd, {451, 255, 508, 278}, true},
      {"retry button", dialog_.retryButton().m_hWnd, {451, 225, 508, 248}, false},
      {"progress bar", dialog_.progressBar().m_hWnd, {100, 255, 430, 265}, true},
      {"browser", dialog_.browser().m_hWnd, {4, 4, 539, 197}, true},
  };
  for (const Control& c : controls) {
    // ASSERT ends the test on a null handle before PlaceInParent measures it.
    ASSERT_NE(c.window, nullptr) << c.what;
    EXPECT_TRUE(SameRect(PlaceInParent(c.window), c.place)) << c.what;
    EXPECT_EQ(IsWindowVisible(c.window) != FALSE, c.visible) << c.what;
  }
  // Both start at -1, so a GetRange that leaves them unwritten cannot pass as 0..100.
  int low = -1, high = -1;
  dialog_.progressBar().GetRange(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 100);
  for (auto [button, tip] : {std::pair<SkinButton*, const char*>{&dialog_.exitButton(), "退出"},
                             {&dialog_.retryButton(), "重试"}}) {
    // Each skin button's tooltip must hold exactly one tool, carrying the button's text and marked
    // active.
    bool active = false;
    const auto tools = standin::win32::TooltipTools(button->toolTip().m_hWnd, &active);
    ASSERT_EQ(tools.size(), 1u) << tip;
    EXPECT_EQ(tools[0].text, tip);
    EXPECT_TRUE(active);
  }

  // The browser shows the local advertisement page, silently.
  const std::string ad = s_->install.Ad();
  EXPECT_EQ(dialog_.config().ad, ad);
  // Exactly two browser calls are expected: silent mode is switched on before the navigation, and
  // the navigation passes all four optional arguments as VT_EMPTY.
  const auto calls = standin::shdocvw::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, standin::shdocvw::BrowserCall::Kind::SetSilent);
  EXPECT_TRUE(calls[0].silent);
  EXPECT_EQ(calls[1].kind, standin::shdocvw::BrowserCall::Kind::Navigate);
  EXPECT_EQ(calls[1].url, ad);
  EXPECT_EQ(calls[1].options, (std::vector<VARTYPE>{VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY}));
  EXPECT_TRUE(dialog_.browser().GetSilent());
  EXPECT_EQ(std::string(dialog_.browser().GetLocationURL()), ad);
}

TEST_F(UpdatePaintTest, TheTimerRepaintsEvery100Milliseconds) {
  const int frame = dialog_.animationFrame();
  // 99 ms is one short of the 100 ms period, so the frame stays. The next millisecond completes
  // the period and moves the frame on by one, wrapping at kAnimationFrames.
  standin::win32::AdvanceClock(99);
  standin::win32::PumpUntilIdle();
  EXPECT_EQ(dialog_.animationFrame(), frame);
  standin::win32::AdvanceClock(1);
  standin::win32::PumpUntilIdle();
  EXPECT_EQ(dialog_.animationFrame(), (frame + 1) % kAnimationFrames);
  standin::win32::AdvanceClock(100);
  standin::win32::PumpUntilIdle();
  EXPECT_EQ(dialog_.animationFrame(), (frame + 2) % kAnimationFrames);
}

TEST_F(UpdatePaintTest, TheAnimationGoesRoundInThirteenRepaints) {
  // Frame k has its bright head dot k/13 of the way round a ring of radius
  // 26 about the frame's centre (42, 40), drawn at (15, 200).
  auto head = [](int k) {
    // acos(-1) is pi, so frame 0 starts at -pi/2, the top of the ring. There cos gives 0 and sin
    // gives -1, so x = 15 + 42 = 57 and y = 200 + floor(40 - 26) = 214. Each later frame turns a
    // further 2pi/13, clockwise on screen because y grows downward.
    const double angle = -std::acos(-1.0) / 2 + 2 * std::acos(-1.0) * k / kAnimationFrames;
    return POINT{15 + static_cast<int>(std::floor(42 + 26 * std::cos(angle))),
                 200 + static_cast<int>(std::floor(40 + 26 * std::sin(angle)))};
  };
  while (dialog_.animationFrame() != 0) dialog_.Repaint();
  std::vector<standin::gdi::Image> frames;
  // Starting from frame 0, Repaint draws the current frame and then advances the counter, so k is
  // read before the call. The fourteen pictures for i = 0..13 make one full turn plus a return to
  // frame 0, which leaves the counter at 1.
  for (int i = 0; i <= kAnimationFrames; ++i) {
    const int k = dialog_.animationFrame();
    dialog_.Repaint();
    const standin::gdi::Image picture = Picture();
    // Only the head of the frame just drawn may be pure white. Only the low 24 bits are compared,
    // so alpha is ignored.
    for (int j = 0; j < kAnimationFrames; ++j) {
      const POINT p = head(j);
      EXPECT_EQ((picture.At(p.x, p.y) & 0xFFFFFF) == 0xFFFFFF, j == k) << "repaint " << i << ", dot " << j;
    }
    // Copies the 84 by 80 block at (15, 200) row by row, so the frame comparisons below cover only
    // the animation.
    standin::gdi::Image part;
    part.width = 84;
    part.height = 80;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 84; ++x) part.pixels.push_back(picture.At(15 + x, 200 + y));
    }
    frames.push_back(part);
  }
  EXPECT_EQ(dialog_.animationFrame(), 1);
  EXPECT_EQ(frames[kAnimationFrames].pixels, frames[0].pixels);  // back at frame 0 after 13 repaints
  // Consecutive frames must differ, so a picture that never changes cannot satisfy the equality
  // above.
  EXPECT_NE(frames[1].pixels, frames[0].pixels);
}

TEST_F(UpdatePaintTest, TheStatusIsDrawnLineByLine) {
  struct Case {
    const char* status;
    int lines;
  } cases[] = {{"正在下载更新文件.....\n", 1}, {"下载更新文件失败!", 1}, {"第一行\n第二行", 2}};
  for (const Case& c : cases) {
    dialog_.SetStatus(c.status);
    dialog_.Repaint();
    // Rows 198..237 make up the status area, and the text must begin at y 200 or below. Drawn
    // height decides the line count: at most 12 rows means one line, and 13 to 24 means two. The
    // trailing newline in the first case therefore adds no drawn line.
    const std::vector<int> rows = TextRows(Picture(), 198, 238);
    ASSERT_FALSE(rows.empty()) << c.status;
    EXPECT_GE(rows.front(), 200) << c.status;
    const int height = rows.back() - rows.front() + 1;
    if (c.lines == 1) {
      EXPECT_LE(height, 12) << c.status;
    } else {
      EXPECT_GT(height, 12) << c.status;
      EXPECT_LE(height, 24) << c.status;
    }
  }
}

TEST_F(UpdatePaintTest, ProgressOfLargeFiles) {
  // Sizes are 64-bit throughout: 3 GiB times 100 does not fit in 32 bits, and the third case needs
  // 2^40.
  constexpr int64_t kMiB = 1024 * 1024;
  struct Case {
    int64_t downloaded, total, speed;
    int position;
    const char* text;
  } cases[] = {
      {30 * kMiB, 50 * kMiB, 100, 60, "文件大小:31457280b/52428800b  下载速度:102400b/s"},
      {3 * 1024 * kMiB, 5 * 1024 * kMiB, 2, 60, "文件大小:3221225472b/5368709120b  下载速度:2048b/s"},
      {(int64_t{1} << 40) - 1, int64_t{1} << 40, 0, 99, "文件大小:1099511627775b/1099511627776b  下载速度:0b/s"},
      {5, 0, 1, 0, "文件大小:5b/0b  下载速度:1024b/s"},
      {5, -1, 1, 0, "文件大小:5b/-1b  下载速度:1024b/s"},
  };
  for (const Case& c : cases) {
    // The bar position is downloaded * 100 / total, truncated. For example, 30 MiB of 50 MiB gives
    // 60, and 2^40 - 1 of 2^40 gives 99, not 100. A total of 0 or -1 gives position 0. In the
    // text, speed is multiplied by 1024 (100 shows as 102400b/s), and both sizes print as raw
    // bytes, including a negative total.
    dialog_.OnProgress("http://x/a.exe", c.downloaded, c.total, c.speed);
    EXPECT_EQ(dialog_.progressBar().GetPos(), c.position) << c.text;
    EXPECT_EQ(std::string(dialog_.progressText()), c.text);
  }
  // The progress line is painted at (120, 240), below the status.
  dialog_.Repaint();
  // Rows 238..253 lie between the status area and the bar at y 255; the progress line must start
  // at y 240 or below.
  const std::vector<int> rows = TextRows(Picture(), 238, 254);
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.front(), 240);
}

TEST_F(UpdatePaintTest, TheProgressBarShowsItsPosition) {
  // The bar lies at (100, 255)-(430, 265); these columns are 5%, 30% and
  // 90% of its way.
  auto looks = [&]() {
    // Pumps pending messages so the bar has repainted, then samples y 260, the middle of the bar.
    // The samples fall at 5% (100 + 16), 30% (100 + 99) and 90% (100 + 297) of its 330-pixel
    // width.
    standin::win32::PumpUntilIdle();
    const standin::gdi::Image picture = Picture();
    return std::vector<uint32_t>{picture.At(116, 260), picture.At(199, 260), picture.At(397, 260)};
  };
  // At 60%, the 5% and 30% columns share the fill colour and the 90% column does not. At 0%, all
  // three match that unfilled colour. At 100%, the 90% column takes the fill colour seen at 60%.
  dialog_.OnProgress("http://x/a.exe", 60, 100, 0);
  std::vector<uint32_t> at60 = looks();
  EXPECT_EQ(at60[0], at60[1]);  // filled
  EXPECT_NE(at60[1], at60[2]);  // filled and not
  dialog_.OnProgress("http://x/a.exe", 0, 100, 0);
  std::vector<uint32_t> at0 = looks();
  EXPECT_EQ(at0[0], at0[2]);  // nothing filled
  EXPECT_EQ(at0[2], at60[2]);
  dialog_.OnProgress("http://x/a.exe", 100, 100, 0);
  std::vector<uint32_t> at100 = looks();
  EXPECT_EQ(at100[2], at60[0]);  // all filled
}

TEST_F(UpdatePaintTest, APictureOfTheWindow) {
  // 3 MiB of 5 MiB puts the bar at 60%. The five repaints move the animation off its starting
  // frame before the picture is saved as a PNG for viewing.
  dialog_.OnProgress("http://x/a.exe", 3 * 1024 * 1024, 5 * 1024 * 1024, 85);
  for (int i = 0; i < 5; ++i) dialog_.Repaint();
  standin::win32::PumpUntilIdle();
  const standin::gdi::Image picture = Picture();
  ASSERT_EQ(picture.width, 541);
  ASSERT_EQ(picture.height, 285);
  EXPECT_TRUE(standin::gdi::SavePng(picture, "kestrup_update_window.png"));
  // The page area is the browser's (white), the rest the window's own.
  EXPECT_EQ(picture.At(300, 180) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(picture.At(300, 230) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace kestrup_test

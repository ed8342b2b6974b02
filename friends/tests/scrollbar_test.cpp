// The skinned scroll bar: its rules as tables, then on a rich-edit view as
// the friend windows use it: drawn from the skin's cells, arrows and page
// clicks with their repeats on the shared clock, the thumb dragged, hot
// parts, double clicks, a left-hand bar.

#include <gtest/gtest.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "Palnest/SkinScrollBar.h"
#include "SkinScrollBarRules.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/wait.h"

namespace {

using namespace skinsb;

SCROLLINFO Info(int min, int max, UINT page, int pos) { return SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, min, max, page, pos, pos}; }

TEST(SkinScrollBarRules, TheThumbFollowsPageAndPositionAndNeverShrinksBelowTen) {
  struct Case {
    const char* name;
    SCROLLINFO info;
    int track;
    int offset, length;  // length 0: no thumb
  } const cases[] = {
      {"a third shown, at the top", Info(0, 299, 100, 0), 90, 0, 30},
      {"a third shown, at the end", Info(0, 299, 100, 200), 90, 60, 30},
      {"half way", Info(0, 299, 100, 100), 90, 30, 30},
      {"a minimum other than 0", Info(100, 399, 100, 200), 90, 30, 30},
      {"a tiny page: at least 10 pixels", Info(0, 9999, 10, 0), 90, 0, 10},
      {"a position past the end is clamped", Info(0, 299, 100, 900), 90, 60, 30},
      {"everything shown", Info(0, 99, 100, 0), 90, 0, 0},
      {"no range", Info(0, 0, 0, 0), 90, 0, 0},
      {"a track of no length", Info(0, 299, 100, 0), 0, 0, 0},
      {"a track of negative length", Info(0, 299, 100, 0), -8, 0, 0},
      {"a track shorter than the smallest thumb", Info(0, 9999, 10, 0), 8, 0, 0},
      {"a page of 0 counts as 1", Info(0, 99, 0, 99), 50, 40, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThumbPlace t = ThumbOf(c.info, c.track);
    EXPECT_EQ(t.length, c.length);
    EXPECT_EQ(t.offset, c.offset);
  }
}

TEST(SkinScrollBarRules, PartsAlongABarAndTheLookOfEach) {
  // A vertical bar from 100 to 200 on the screen: arrows of 16, track 116 to
  // 184, thumb 126 to 146.
  BarGeometry g;
  g.rect = RECT{300, 100, 316, 200};
  g.start = 100, g.end = 200, g.arrow = 16;
  g.trackStart = 116, g.trackEnd = 184;
  g.thumbStart = 126, g.thumbEnd = 146;
  struct Case {
    int at;
    int part;
  } const cases[] = {{100, kLineUp}, {115, kLineUp}, {116, kNoPart}, {117, kPageUp}, {125, kPageUp},
                     {126, kThumb},  {146, kThumb},  {147, kPageDown}, {183, kPageDown}, {184, kLineDown},
                     {199, kLineDown}};
  for (const Case& c : cases) EXPECT_EQ(PartAt(g, c.at), c.part) << "at " << c.at;
  // Without a thumb the whole track pages down.
  g.thumbStart = g.thumbEnd = 0;
  EXPECT_EQ(PartAt(g, 117), kPageDown);
  EXPECT_EQ(PartAt(g, 116), kPageDown);
  EXPECT_EQ(PartAt(g, 190), kLineDown);

  EXPECT_EQ(LookOf(kNoPart, kVertical, false, kNoPart, kVertical), 0);
  EXPECT_EQ(LookOf(kLineUp, kVertical, false, kLineUp, kVertical), kHot);
  EXPECT_EQ(LookOf(kLineUp, kVertical, false, kLineUp, kHorizontal), kNormal);
  EXPECT_EQ(LookOf(kLineUp, kVertical, true, kLineUp, kVertical), kPressed);
  EXPECT_EQ(LookOf(kLineDown, kVertical, true, kLineUp, kVertical), kNormal);
}

TEST(SkinScrollBarRules, ADraggedThumbStandsForAPositionFromTheMinimum) {
  BarGeometry g;
  g.rect = RECT{0, 0, 16, 100};
  g.trackStart = 16, g.trackEnd = 84;  // 68 pixels
  g.thumbStart = 16, g.thumbEnd = 33;  // 17 pixels: 51 of room
  const SCROLLINFO info = Info(10, 261, 100, 10);  // 152 positions of room
  EXPECT_EQ(DraggedPosition(info, g, 16), 10);
  EXPECT_EQ(DraggedPosition(info, g, 0), 10);
  EXPECT_EQ(DraggedPosition(info, g, 16 + 51), 10 + 152);
  EXPECT_EQ(DraggedPosition(info, g, 500), 10 + 152);
  EXPECT_EQ(DraggedPosition(info, g, 16 + 17), 10 + MulDiv(17, 152, 51));
  // No room to move: the minimum.
  g.thumbEnd = g.thumbStart + 68;
  EXPECT_EQ(DraggedPosition(info, g, 40), 10);
}

// ---- On a window --------------------------------------------------------------------------------

constexpr int kLine = 12;
constexpr int kLines = 21;  // 20 lines and the empty last one
constexpr int kViewX = 110, kViewY = 110, kViewW = 120, kViewH = 100;
constexpr int kBar = 16;    // SM_CXVSCROLL and SM_CYVSCROLL

// The skin: every cell its own colour; the thumb's body cells striped along
// the bar (start cap, middle, end cap) and its grip cells plain.
COLORREF CellColour(int i, int j) { return RGB(20 + 20 * i, 20 + 20 * j, 0x80); }
COLORREF BodyColour(int j, int stripe) { return RGB(200, 10 * j, stripe); }  // stripe 1, 2, 3
COLORREF GripColour(int j) { return RGB(150, 10 * j, 5); }

uint32_t Argb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

COLORREF SkinPixel(int x, int y) {
  const int i = x / kCell, j = y / kCell;
  const int along = j < 3 ? y % kCell : x % kCell;
  if (i == 2) return BodyColour(j, along < 4 ? 1 : along < 12 ? 2 : along < 16 ? 3 : 9);
  if (i == 3) return GripColour(j);
  return CellColour(i, j);
}

HBITMAP MakeSkin() {
  const int size = 6 * kCell;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) px[y * size + x] = Argb(SkinPixel(x, y)) & 0xFFFFFF;
  }
  return bitmap;
}

// Scroll codes reaching the view (recorded below the skin).
std::vector<std::pair<int, int>> g_scrolls;
WNDPROC g_viewProc = nullptr;
LRESULT CALLBACK RecordScrolls(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_VSCROLL || msg == WM_HSCROLL) g_scrolls.emplace_back(LOWORD(wparam), static_cast<short>(HIWORD(wparam)));
  return CallWindowProcA(g_viewProc, hwnd, msg, wparam, lparam);
}

class SkinBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    standin::gdi::UseCellFaceForAll(true);
    standin::win32::SetManualTime(5000);
    g_scrolls.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "SkinBarHost";
    RegisterClassA(&wc);
    host = CreateWindowExA(0, "SkinBarHost", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 250, nullptr, nullptr, nullptr,
                           nullptr);
    view = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                           kViewX - 100, kViewY - 100, kViewW, kViewH, host, reinterpret_cast<HMENU>(1201), nullptr,
                           nullptr);
    font = CreateFontA(-kLine, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    SendMessageA(view, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    std::string text;
    for (int i = 0; i < kLines - 1; ++i) text += "line\r";
    SetWindowTextA(view, text.c_str());
    g_viewProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordScrolls)));
    skin = MakeSkin();
    ASSERT_TRUE(AttachSkinScrollBar(view, skin));
    Pump();
  }
  void TearDown() override {
    DestroyWindow(host);
    EXPECT_EQ(GetPropA(view, kProperty), nullptr);
    DeleteObject(skin);
    DeleteObject(font);
    standin::win32::ResetUser();
    standin::gdi::Reset();
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
  }
  static void Pump() { standin::win32::PumpUntilIdle(); }
  static void Advance(uint32_t ms) {
    standin::win32::AdvanceClock(ms);
    Pump();
  }
  SCROLLINFO Bar() {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(view, SB_VERT, &si);
    return si;
  }
  LRESULT FirstLine() { return SendMessageA(view, EM_GETFIRSTVISIBLELINE, 0, 0); }
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (auto& s : g_scrolls) codes.push_back(s.first);
    return codes;
  }
  standin::gdi::Image Picture() {
    Pump();
    return standin::gdi::ReadWindow(view, false);
  }
  // Screen points of the bar: x in its middle, y along it.
  static constexpr int kBarX = kViewX + kViewW - kBar / 2;
  // Each press comes well after the last, so that none is a double click.
  void Press(int y) {
    Advance(1000);
    standin::win32::MoveMouse(kBarX, y);
    standin::win32::PressMouse(standin::win32::Mouse::Left);
    Pump();
  }
  void Release() {
    standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
    Pump();
  }
  void MoveTo(int x, int y) {
    standin::win32::MoveMouse(x, y);
    Pump();
  }

  HWND host = nullptr, view = nullptr;
  HFONT font = nullptr;
  HBITMAP skin = nullptr;
};

TEST_F(SkinBarTest, TheBarIsDrawnFromTheSkinsCellsBesideTheClientArea) {
  RECT client{};
  GetClientRect(view, &client);
  EXPECT_EQ(client.right, kViewW - kBar);
  EXPECT_EQ(client.bottom, kViewH);
  standin::gdi::Image image = Picture();
  const int x = kViewW - kBar;  // the bar's left edge in the window
  EXPECT_EQ(image.At(x + 3, 3), Argb(CellColour(0, 0)));                 // up arrow
  EXPECT_EQ(image.At(x + 3, kViewH - 3), Argb(CellColour(1, 0)));        // down arrow
  EXPECT_EQ(image.At(x + 8, kViewH - kBar - 5), Argb(CellColour(4, 0)));  // track
  // The thumb: 100 of 252 pixels shown in a 68-pixel track gives 27 pixels
  // at the track's top: caps of 4, the middle tiled, the grip centred.
  const int top = kBar;
  EXPECT_EQ(image.At(x + 3, top + 1), Argb(BodyColour(0, 1)));
  EXPECT_EQ(image.At(x + 3, top + 22), Argb(BodyColour(0, 2)));
  EXPECT_EQ(image.At(x + 3, top + 25), Argb(BodyColour(0, 3)));
  EXPECT_EQ(image.At(x + 3, top + 12), Argb(GripColour(0)));
  EXPECT_EQ(image.At(x + 3, top + 28), Argb(CellColour(4, 0)));
  // A hit on the bar answers HTVSCROLL.
  EXPECT_EQ(SendMessageA(view, WM_NCHITTEST, 0, MAKELPARAM(kBarX, kViewY + 50)), HTVSCROLL);
  EXPECT_EQ(SendMessageA(view, WM_NCHITTEST, 0, MAKELPARAM(kViewX + 5, kViewY + 50)), HTCLIENT);
}

TEST_F(SkinBarTest, AHeldArrowScrollsAtOnceThenRepeatsAfter340AndEvery40WhileTheCursorStaysOnIt) {
  Press(kViewY + kViewH - 5);  // the down arrow
  EXPECT_EQ(Codes(), std::vector<int>{SB_LINEDOWN});
  EXPECT_EQ(FirstLine(), 1);
  // Drawn pressed.
  EXPECT_EQ(Picture().At(kViewW - kBar + 3, kViewH - 3), Argb(CellColour(1, 2)));
  // The 300 ms delay starts the 40 ms repeat: the first repeat comes at 340.
  Advance(300);
  EXPECT_EQ(g_scrolls.size(), 1u);
  Advance(39);
  EXPECT_EQ(g_scrolls.size(), 1u);
  Advance(1);
  EXPECT_EQ(g_scrolls.size(), 2u);
  Advance(39);
  EXPECT_EQ(g_scrolls.size(), 2u);
  Advance(1);
  EXPECT_EQ(g_scrolls.size(), 3u);
  // Off the arrow the repeats pause; back on it they go on.
  MoveTo(kBarX, kViewY + kViewH / 2);
  EXPECT_EQ(Picture().At(kViewW - kBar + 3, kViewH - 3), Argb(CellColour(1, 0)));
  Advance(200);
  EXPECT_EQ(g_scrolls.size(), 3u);
  MoveTo(kBarX, kViewY + kViewH - 5);
  Advance(40);
  EXPECT_EQ(g_scrolls.size(), 4u);
  EXPECT_EQ(FirstLine(), 4);
  Release();
  EXPECT_EQ(g_scrolls.back().first, SB_ENDSCROLL);
  Advance(400);
  EXPECT_EQ(g_scrolls.size(), 5u);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
  // The thumb moved down with the view: 3 lines of 152 pixels of room.
  EXPECT_EQ(Bar().nPos, 4 * kLine);
}

TEST_F(SkinBarTest, PageClicksMoveByAPageAndStopAtTheEnd) {
  Press(kViewY + kViewH - kBar - 3);  // the track below the thumb
  Release();
  EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(Bar().nPos, kViewH);
  // Held, it pages on to the end.
  Press(kViewY + kViewH - kBar - 3);
  Advance(300);
  for (int i = 0; i < 10; ++i) Advance(40);
  Release();
  EXPECT_EQ(Bar().nPos, kLines * kLine - kViewH);
  // The thumb now stands at the track's end; above it the track pages up.
  g_scrolls.clear();
  Press(kViewY + kBar + 3);
  Release();
  EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL}));
  EXPECT_EQ(Bar().nPos, kLines * kLine - 2 * kViewH);
}

TEST_F(SkinBarTest, TheDraggedThumbTakesTheViewAlongAndTheReleaseConfirmsIt) {
  Press(kViewY + kBar + 10);  // on the thumb, 10 pixels below its top
  EXPECT_TRUE(g_scrolls.empty());
  EXPECT_EQ(Picture().At(kViewW - kBar + 3, kBar + 1), Argb(BodyColour(2, 1)));  // drawn pressed
  // 20 pixels down of 41 pixels of room: 152 * 20 / 41 positions.
  MoveTo(kBarX, kViewY + kBar + 30);
  ASSERT_EQ(g_scrolls.size(), 1u);
  EXPECT_EQ(g_scrolls[0].first, SB_THUMBPOSITION);  // to a rich edit
  const int expected = MulDiv(20, kLines * kLine - kViewH, 68 - 27);
  EXPECT_EQ(g_scrolls[0].second, expected);
  EXPECT_EQ(Bar().nPos, expected);
  // The thumb is drawn where it was dragged to.
  EXPECT_EQ(Picture().At(kViewW - kBar + 3, kBar + 20 + 1), Argb(BodyColour(2, 1)));
  // Far past the end: the last position.
  MoveTo(kBarX + 30, kViewY + 500);
  EXPECT_EQ(g_scrolls.back().second, kLines * kLine - kViewH);
  Release();
  auto n = g_scrolls.size();
  ASSERT_GE(n, 2u);
  EXPECT_EQ(g_scrolls[n - 2], std::make_pair(int{SB_THUMBPOSITION}, kLines * kLine - kViewH));
  EXPECT_EQ(g_scrolls[n - 1].first, SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);

  // A click on the thumb without moving it: its own position, then the end.
  g_scrolls.clear();
  Press(kViewY + kViewH - kBar - 5);
  Release();
  EXPECT_EQ(g_scrolls, (std::vector<std::pair<int, int>>{{SB_THUMBPOSITION, kLines * kLine - kViewH}, {SB_ENDSCROLL, 0}}));
}

TEST_F(SkinBarTest, TheHotPartIsDrawnHotUntilTheCursorLeaves) {
  MoveTo(kBarX, kViewY + 5);  // over the up arrow
  EXPECT_EQ(Picture().At(kViewW - kBar + 3, 3), Argb(CellColour(0, 1)));
  MoveTo(kBarX, kViewY + kBar + 5);  // over the thumb
  standin::gdi::Image image = Picture();
  EXPECT_EQ(image.At(kViewW - kBar + 3, 3), Argb(CellColour(0, 0)));
  EXPECT_EQ(image.At(kViewW - kBar + 3, kBar + 1), Argb(BodyColour(1, 1)));
  MoveTo(10, 10);  // over the host: the bar is left
  EXPECT_EQ(Picture().At(kViewW - kBar + 3, kBar + 1), Argb(BodyColour(0, 1)));
}

TEST_F(SkinBarTest, NonClientDoubleClicksDoNothing) {
  for (UINT msg : {UINT(WM_NCLBUTTONDBLCLK), UINT(WM_NCRBUTTONDBLCLK)}) {
    EXPECT_EQ(SendMessageA(view, msg, HTVSCROLL, MAKELPARAM(kBarX, kViewY + kViewH - 5)), 0);
  }
  EXPECT_TRUE(g_scrolls.empty());
  EXPECT_EQ(Bar().nPos, 0);
}

TEST_F(SkinBarTest, ALeftScrollBarStandsLeftAlsoAfterTheStyleChanges) {
  SetWindowLongA(view, GWL_EXSTYLE, GetWindowLongA(view, GWL_EXSTYLE) | WS_EX_LEFTSCROLLBAR);
  Pump();
  POINT origin{0, 0};
  ClientToScreen(view, &origin);
  EXPECT_EQ(origin.x, kViewX + kBar);
  EXPECT_EQ(SendMessageA(view, WM_NCHITTEST, 0, MAKELPARAM(kViewX + 5, kViewY + 50)), HTVSCROLL);
  EXPECT_EQ(Picture().At(3, 3), Argb(CellColour(0, 0)));
  SetWindowLongA(view, GWL_EXSTYLE, GetWindowLongA(view, GWL_EXSTYLE) & ~WS_EX_LEFTSCROLLBAR);
  origin = POINT{0, 0};
  ClientToScreen(view, &origin);
  EXPECT_EQ(origin.x, kViewX);
}

TEST_F(SkinBarTest, AttachRefusesWhatItCannotSkin) {
  SetLastError(0);
  EXPECT_FALSE(AttachSkinScrollBar(nullptr, skin));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(AttachSkinScrollBar(host, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetPropA(host, kProperty), nullptr);
  EXPECT_FALSE(AttachSkinScrollBar(view, skin));  // already skinned
  // Detached, the window has its own procedure and bars back.
  DetachSkinScrollBar(view);
  EXPECT_EQ(GetWindowLongPtrA(view, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordScrolls));
  EXPECT_EQ(GetPropA(view, kProperty), nullptr);
  EXPECT_TRUE(AttachSkinScrollBar(view, skin));
}

TEST_F(SkinBarTest, OnTheScaledClockAHeldArrowRunsTheViewToItsEnd) {
  standin::win32::SetClockMode(standin::win32::ClockMode::Scaled);
  standin::win32::SetClockScale(20);
  Press(kViewY + kViewH - 5);
  EXPECT_TRUE(hall::testing::WaitUntil([&] {
    Pump();
    return Bar().nPos == kLines * kLine - kViewH;
  }));
  Release();
  EXPECT_EQ(g_scrolls.back().first, SB_ENDSCROLL);
}

}  // namespace

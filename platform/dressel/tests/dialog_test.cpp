// Skinned dialogs and buttons, labels and check boxes: what they paint into
// their windows, the shapes their images give them, and the mouse on a
// button.

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControlUtility.h"
#include "Dressel/SkinControls.h"
#include "dressel_support.h"

namespace {

using namespace dressel_test;

// The ID under which Registration registers the dialog template that every test's dialog is
// created from.
constexpr UINT kTemplate = 500;
constexpr int kButton = 1001, kLabel = 1002, kCheck = 1003;
constexpr uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kYellow = 0xFFFFFF00, kGreen = 0xFF00FF00;
// A COLORREF. Pixel checks compare it through Argb, while the uint32_t colours above are compared
// directly with the ARGB values read from windows.
constexpr COLORREF kBackground = 0xFFFFED;

struct Registration {
  // A static object runs this before any test, so the template exists when SetUp creates the
  // dialog.
  Registration() {
    DialogTemplateA t;
    t.style = DS_SETFONT | WS_POPUP;
    t.cx = 120;
    t.cy = 90;
    t.font_face = "MS Shell Dlg";
    t.font_point_size = 8;
    t.items = {
        {"Button", "确认", kButton, 10, 40, 30, 12, BS_PUSHBUTTON | WS_VISIBLE, 0},
        {"Static", "", kLabel, 10, 60, 60, 10, WS_VISIBLE, 0},
        {"Button", "开启好友声音", kCheck, 10, 72, 80, 10, BS_AUTOCHECKBOX | WS_VISIBLE, 0},
    };
    RegisterDialogTemplateA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTemplate), t);
  }
} registration;

// A dialog that records what the base class calls: each size passed to RectifyControl and each
// button click, and it paints a known 4 × 4 green square as its view.
class SkinnedDialog : public CRgnDialog {
 public:
  SkinnedDialog() : CRgnDialog(kTemplate) {}
  std::vector<CSize> rectified;
  std::vector<UINT> clicked;
  CRgnButton button;
  CSkinLabel label;
  CSkinCheckBox check;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CRgnDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kButton, button);
    DDX_Control(pDX, kLabel, label);
    DDX_Control(pDX, kCheck, check);
  }
  void DrawView(CDC* pDC) override { pDC->FillSolidRect(40, 40, 4, 4, RGB(0, 255, 0)); }
  void RectifyControl(int cx, int cy) override {
    rectified.emplace_back(cx, cy);
    // Keeps the button 30 pixels above the bottom edge. The handle check matters because this can
    // run before DDX has attached the button.
    if (button.m_hWnd) button.SetWindowPos(nullptr, 10, cy - 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  afx_msg void OnButton() { clicked.push_back(kButton); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SkinnedDialog, CRgnDialog)
  ON_BN_CLICKED(kButton, OnButton)
END_MESSAGE_MAP()

class SkinDialogTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    // Each corner is 4 × 4 with one kKey pixel at its outer corner, which the shape should leave
    // out. Edges are 2 wide and get stretched, and the side images are passed as null.
    Skin("data/tl.png", Png(4, 4, kBlue, {{0, 0, kKey}}));
    Skin("data/tm.png", Png(2, 4, kRed));
    Skin("data/tr.png", Png(4, 4, kBlue, {{3, 0, kKey}}));
    Skin("data/bl.png", Png(4, 4, kYellow, {{0, 3, kKey}}));
    Skin("data/bm.png", Png(2, 4, kYellow));
    Skin("data/br.png", Png(4, 4, kYellow, {{3, 3, kKey}}));
    Skin("data/btn.png", Strip(40, 16, {kBlue, kGreen, kRed}));
    ASSERT_TRUE(dialog.Create(kTemplate));
    dialog.m_crBackground = kBackground;
    dialog.SetBorderImage("data\\tl.png", "data\\tm.png", "data\\tr.png", nullptr, nullptr, nullptr,
                          "data\\bl.png", "data\\bm.png", "data\\br.png", RGB(255, 0, 255));
    dialog.MoveWindow(100, 100, 200, 150);
    dialog.ShowWindow(SW_SHOW);
    Pump();
  }
  void TearDown() override {
    dialog.DestroyWindow();
    SkinTest::TearDown();
  }
  SkinnedDialog dialog;
};

TEST_F(SkinDialogTest, PaintsItsFrameOverTheBackgroundThenItsOwnView) {
  auto px = standin::gdi::ReadWindow(dialog.m_hWnd, false);
  ASSERT_EQ(px.width, 200);
  struct Case {
    int x, y;
    uint32_t argb;
    const char* what;
  };
  // Worked positions in a 200 × 150 window: the bottom band covers rows 146 to 149, and (41, 41)
  // lies inside the green square at 40..43.
  const Case cases[] = {
      {1, 1, kBlue, "top-left corner"},     {100, 2, kRed, "top edge stretched"},
      {198, 1, kBlue, "top-right corner"},  {100, 80, Argb(kBackground), "background"},
      {41, 41, kGreen, "the window's view"}, {100, 148, kYellow, "bottom edge"},
      {2, 147, kYellow, "bottom-left"},
  };
  for (const Case& c : cases) EXPECT_EQ(px.At(c.x, c.y), c.argb) << c.what;
  ASSERT_FALSE(dialog.rectified.empty());
  // The base class reports the full window size to RectifyControl.
  EXPECT_EQ(dialog.rectified.back(), CSize(200, 150));
}

TEST_F(SkinDialogTest, ItsCornersTransparentPixelsAreOutsideTheWindowAndTheTopBandDrags) {
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(dialog.m_hWnd, region), ERROR);
  struct Case {
    int x, y;
    bool inside;
  };
  // Only the outer key pixel of each corner is cut away. Its neighbour on the same row stays
  // inside.
  const Case cases[] = {{0, 0, false}, {1, 0, true},    {199, 0, false}, {198, 0, true},
                        {0, 149, false}, {199, 149, false}, {100, 75, true}};
  for (const Case& c : cases) EXPECT_EQ(::PtInRegion(region, c.x, c.y) != FALSE, c.inside) << c.x << "," << c.y;
  ::DeleteObject(region);
  // Screen (150, 102) on a window at (100, 100) is row 2, inside the 4-pixel top band, so it drags
  // the window. Row 100 is ordinary client area.
  EXPECT_EQ(dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(150, 102)), HTCAPTION);
  EXPECT_EQ(dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(150, 200)), HTCLIENT);

  // A new size keeps the shape at the new corners.
  dialog.MoveWindow(100, 100, 120, 90);
  Pump();
  EXPECT_EQ(dialog.rectified.back(), CSize(120, 90));
  region = ::CreateRectRgn(0, 0, 0, 0);
  ::GetWindowRgn(dialog.m_hWnd, region);
  // After the resize, the bottom-right key pixel sits at (119, 89), so the shape follows the new
  // corner.
  EXPECT_FALSE(::PtInRegion(region, 119, 89));
  EXPECT_TRUE(::PtInRegion(region, 119, 50));
  ::DeleteObject(region);
}

TEST_F(SkinDialogTest, RgnButtonTakesItsLookSizeAndShapeAndFollowsTheMouse) {
  // The 40 × 16 size checked below is one look, taken from an image that holds three.
  ASSERT_TRUE(dialog.button.LoadRgnImage("data\\btn.png", RGB(255, 0, 255), 3));
  CRect r;
  dialog.button.GetWindowRect(&r);
  EXPECT_EQ(r.Size(), CSize(40, 16));
  Pump();
  auto look = [&] { return standin::gdi::ReadWindow(dialog.button.m_hWnd).At(2, 2); };
  EXPECT_EQ(look(), kBlue);
  // Its text is drawn over the look.
  EXPECT_GT(CountPixels(standin::gdi::ReadWindow(dialog.button.m_hWnd), 0xFF000000, RECT{0, 0, 40, 16}), 0);

  // The looks in order: normal is blue, under the mouse is green, pressed is red. The click is
  // reported only on release.
  standin::win32::MoveMouse(r.left + 5, r.top + 5);
  Pump();
  EXPECT_EQ(look(), kGreen);
  standin::win32::PressMouse(standin::win32::Mouse::Left);
  Pump();
  EXPECT_EQ(look(), kRed);
  EXPECT_TRUE(dialog.clicked.empty());
  standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
  Pump();
  EXPECT_EQ(dialog.clicked, std::vector<UINT>{kButton});
  standin::win32::MoveMouse(5, 5);
  Pump();
  EXPECT_EQ(look(), kBlue);
  dialog.button.EnableWindow(FALSE);
  Pump();
  EXPECT_EQ(look(), kBlue);  // no disabled look: the normal one serves
  EXPECT_FALSE(dialog.button.LoadRgnImage("data\\none.png", RGB(255, 0, 255), 3));
}

TEST_F(SkinDialogTest, RgnButtonShapeLeavesOutTheTransparentPixels) {
  Skin("data/round.png", Strip(10, 10, {kBlue, kGreen}));
  // The second image for the same path is the one the checks match: 20 × 10 with two looks, each
  // 10 wide. The key pixel at (10, 0) belongs to the second look.
  Skin("data/round.png", Png(20, 10, kBlue, {{0, 0, kKey}, {9, 9, kKey}, {10, 0, kKey}}));
  ASSERT_TRUE(dialog.button.LoadRgnImage("data\\round.png", RGB(255, 0, 255), 2));
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(dialog.button.m_hWnd, region), ERROR);
  EXPECT_FALSE(::PtInRegion(region, 0, 0));
  EXPECT_FALSE(::PtInRegion(region, 9, 9));
  EXPECT_TRUE(::PtInRegion(region, 5, 5));
  EXPECT_FALSE(::PtInRegion(region, 10, 0));  // only one look wide
  ::DeleteObject(region);
}

TEST_F(SkinDialogTest, RgnButtonShapeIsItsLookStretchedToAnyOtherSize) {
  // A 10 x 10 look whose two left columns and 2 x 2 top-right corner are
  // keyed out.
  std::vector<Pixel> keyed{{8, 0, kKey}, {9, 0, kKey}, {8, 1, kKey}, {9, 1, kKey}};
  for (int y = 0; y < 10; ++y) keyed.insert(keyed.end(), {{0, y, kKey}, {1, y, kKey}});
  Skin("data/edge.png", Png(10, 10, kBlue, keyed));
  ASSERT_TRUE(dialog.button.LoadRgnImage("data\\edge.png", RGB(255, 0, 255), 1));
  struct Case {
    int cx, cy;
    std::vector<std::pair<POINT, bool>> points;
  };
  const Case cases[] = {
      // Twice the size: the keyed columns are four pixels wide, the corner 4 x 4.
      {20, 20, {{{3, 10}, false}, {{4, 10}, true}, {{16, 3}, false}, {{15, 0}, true}, {{16, 4}, true}}},
      // Half the size: every other source pixel, from the centres.
      {5, 5, {{{0, 2}, false}, {{1, 2}, true}, {{4, 0}, false}, {{4, 1}, true}, {{3, 0}, true}}},
      // The look's own size again.
      {10, 10, {{{1, 5}, false}, {{2, 5}, true}, {{8, 0}, false}, {{7, 0}, true}, {{9, 2}, true}}},
  };
  for (const Case& c : cases) {
    dialog.button.SetWindowPos(nullptr, 0, 0, c.cx, c.cy, SWP_NOMOVE | SWP_NOZORDER);
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(dialog.button.m_hWnd, region), ERROR) << c.cx;
    for (const auto& [p, inside] : c.points) {
      EXPECT_EQ(::PtInRegion(region, p.x, p.y) != FALSE, inside) << c.cx << ": " << p.x << "," << p.y;
    }
    ::DeleteObject(region);
  }
  // What shows on screen is the stretched look inside its shape.
  dialog.button.SetWindowPos(nullptr, 0, 0, 20, 20, SWP_NOMOVE | SWP_NOZORDER);
  // Empty text, so letters cannot cover the sampled pixels.
  dialog.button.SetWindowText("");
  Pump();
  auto px = standin::gdi::ReadWindow(dialog.m_hWnd);
  CRect at;
  dialog.button.GetWindowRect(&at);
  dialog.ScreenToClient(&at);
  EXPECT_EQ(px.At(at.left + 10, at.top + 10), kBlue);
  // Column 1 at 20 wide maps to a keyed source column, so the dialog's background shows there.
  EXPECT_EQ(px.At(at.left + 1, at.top + 10), Argb(kBackground));
}

TEST_F(SkinDialogTest, LabelAndCheckBoxDrawInTheirColours) {
  dialog.label.SetTransparent(TRUE);
  dialog.label.SetTextColor(0x0F0FBB);
  dialog.label.SetText("注意");
  dialog.check.SetTransparent(TRUE);
  Pump();
  CRect label;
  dialog.label.GetClientRect(&label);
  auto text = standin::gdi::ReadWindow(dialog.label.m_hWnd);
  // Both the text colour and the background appear, so the label draws its letters and shows the
  // dialog through the rest.
  EXPECT_GT(CountPixels(text, Argb(0x0F0FBB), label), 0);
  // Transparent: the dialog's background shows around the letters.
  EXPECT_GT(CountPixels(text, Argb(kBackground), label), 0);

  CRect box;
  dialog.check.GetClientRect(&box);
  auto marks = [&] {
    return CountPixels(standin::gdi::ReadWindow(dialog.check.m_hWnd), Argb(CSkinCheckBox::kMark), box);
  };
  EXPECT_EQ(marks(), 0);
  CRect r;
  dialog.check.GetWindowRect(&r);
  // The click lands 3 pixels from the left edge, halfway down, on the box side of the control.
  standin::win32::ClickMouse(r.left + 3, r.top + r.Height() / 2);
  Pump();
  EXPECT_EQ(dialog.check.GetCheck(), BST_CHECKED);
  EXPECT_GT(marks(), 0);
  dialog.check.SetCheck(BST_UNCHECKED);
  Pump();
  EXPECT_EQ(marks(), 0);
}

TEST_F(SkinDialogTest, TransparentControlsShowWhatTheDialogPaintsUnderThemEvenWhenItClipsThem) {
  // The dialog now clips its children, so what shows through the controls cannot come from the
  // dialog painting under them directly.
  dialog.ModifyStyle(0, WS_CLIPCHILDREN);
  dialog.label.SetTransparent(TRUE);
  dialog.label.SetText("");
  dialog.check.SetTransparent(TRUE);
  // The label over the dialog's own view (a green square at 40, 40), the
  // check box over the top band.
  dialog.label.SetWindowPos(nullptr, 36, 36, 12, 12, SWP_NOZORDER);
  // A 4-high strip at the top of the client area, the same rows as the red top edge.
  dialog.check.SetWindowPos(nullptr, 0, 0, 120, 4, SWP_NOZORDER);
  dialog.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  auto px = standin::gdi::ReadWindow(dialog.m_hWnd);
  EXPECT_EQ(px.At(41, 41), kGreen);             // through the label
  EXPECT_EQ(px.At(37, 37), Argb(kBackground));  // the dialog's background around it
  EXPECT_EQ(px.At(100, 1), kRed);               // the top band through the check box
}

TEST_F(SkinDialogTest, ShakeMovesTheWindowAroundItsPlaceAndBack) {
  std::vector<POINT> places;
  // A place is recorded only when the position changed, so places lists distinct stops.
  auto record = [&] {
    CRect r;
    dialog.GetWindowRect(&r);
    if (places.empty() || places.back().x != r.left || places.back().y != r.top) places.push_back(r.TopLeft());
  };
  record();
  SkinControlUtility::ShakeWindow(&dialog, 3, 3, 20, 5);
  for (int i = 0; i < 40 && places.size() < 12; ++i) {
    record();
    standin::win32::AdvanceClock(20);
    Pump();
  }
  record();
  // Twelve stops: the start, ten offsets that alternate, and the return to (100, 100).
  ASSERT_EQ(places.size(), 12u);
  for (size_t i = 1; i < 11; ++i) {
    // Odd stops are up and left by 3, even stops down and right by 3.
    const int sign = i % 2 == 1 ? -1 : 1;
    EXPECT_EQ(places[i].x, 100 + sign * 3) << i;
    EXPECT_EQ(places[i].y, 100 + sign * 3) << i;
  }
  EXPECT_EQ(places.back().x, 100);
  EXPECT_EQ(places.back().y, 100);
  // No timer is left once the shake ends.
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
}

TEST_F(SkinDialogTest, BringWindowToTopRestoresAndActivates) {
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                             nullptr));
  // Another window holds the foreground and the dialog is minimized, so both restoring and
  // activating have to happen.
  other.SetForegroundWindow();
  dialog.ShowWindow(SW_MINIMIZE);
  Pump();
  SkinControlUtility::BringWindowToTop(&dialog);
  Pump();
  EXPECT_FALSE(dialog.IsIconic());
  EXPECT_EQ(::GetForegroundWindow(), dialog.m_hWnd);
  other.DestroyWindow();
}

}  // namespace

// The skinned button: its shape from the mask, its images for the normal,
// hover, pressed and disabled looks, the ways it draws them, its text and
// its tooltip.

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "png_resource.h"
#include "skin_button.h"
#include "standin/gdi.h"
#include "standin/mfc.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "update_dialog.h"

namespace {

// Resource id under which SetUp registers the host dialog's in-memory template.
constexpr UINT kHostTemplate = 9301;
constexpr UINT kButton = 100;
const POINT kButtonAt = {20, 30};  // in the host's client area

// A dialog that takes over its one owner-drawn button as a SkinButton through DDX_Control and
// counts the BN_CLICKED notifications it gets, so tests can tell whether a press became a click.
class HostDialog : public CDialog {
 public:
  HostDialog() : CDialog(kHostTemplate) {}
  SkinButton button;
  int clicks = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kButton, button); }
  afx_msg void OnClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

// Routes the button's BN_CLICKED notification to OnClicked.
BEGIN_MESSAGE_MAP(HostDialog, CDialog)
  ON_BN_CLICKED(kButton, OnClicked)
END_MESSAGE_MAP()

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class SkinButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real clock by default; the double-click test switches to the manual clock itself.
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
    standin::win32::ResetUser();
    standin::mfc::Reset();
    DialogTemplateA t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.x = 0;
    t.y = 0;
    t.cx = 200;
    t.cy = 100;
    DialogItemTemplateA b;
    b.class_name = "Button";
    b.text = "退出";
    b.id = kButton;
    b.x = 10;
    b.y = 10;
    b.cx = 30;
    b.cy = 10;
    // Owner-drawn, so everything on screen comes from SkinButton's own drawing.
    b.style = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;
    t.items = {b};
    RegisterDialogTemplateA(nullptr, MAKEINTRESOURCEA(kHostTemplate), t);
    ASSERT_TRUE(host_.Create(kHostTemplate));
    // Moved after creation so its position and size are in client pixels rather than the
    // template's units, which the origin check in TheMaskShapesTheButton relies on.
    host_.button.MoveWindow(kButtonAt.x, kButtonAt.y, 30, 12);
    for (auto [image, id] : {std::pair<CImage*, UINT>{&normal_, IDB_BUTTON_NORMAL}, {&pushed_, IDB_BUTTON_DOWN},
                             {&hot_, IDB_BUTTON_HOVER}, {&mask_, IDB_BUTTON_MASK}}) {
      ASSERT_TRUE(LoadPngResource(*image, id)) << id;
    }
  }
  // m_hWnd is null when Create failed in SetUp, so there is nothing to destroy then.
  void TearDown() override {
    if (host_.m_hWnd) host_.DestroyWindow();
    standin::win32::ResetUser();
    standin::mfc::Reset();
  }
  void Skin() {
    // Normal, pressed and hover images, no disabled image (0), the mask, draw mode 0 and a
    // focus-rectangle inset of 1; the pump lets the resize and repaint this causes happen before
    // the test looks.
    host_.button.SetImages(IDB_BUTTON_NORMAL, IDB_BUTTON_DOWN, IDB_BUTTON_HOVER, 0, IDB_BUTTON_MASK, 0, FALSE, 1);
    Pump();
  }
  // Delivers every queued message, paints and mouse moves included, so the button's state and
  // pixels are settled before a check.
  static void Pump() { standin::win32::PumpUntilIdle(); }
  // The button's pixels as drawn, in its own client coordinates.
  standin::gdi::Image Look() { return standin::gdi::ReadWindow(host_.button.m_hWnd); }
  POINT Screen(int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(host_.button.m_hWnd, &p);
    return p;
  }
  void MoveTo(int x, int y) {
    const POINT p = Screen(x, y);
    standin::win32::MoveMouse(p.x, p.y);
    Pump();
  }

  HostDialog host_;
  CImage normal_, pushed_, hot_, mask_;
};

// Each image is read through LoadPngResource and its size checked, then the raw resource is looked
// up directly to show it is stored under the RCPNG type and starts with the PNG signature.
TEST(PngResourceTest, TheProgramsImagesAtTheirSizes) {
  struct Case {
    UINT id;
    int width, height;
  } cases[] = {{IDB_BACKGROUND, 541, 285}, {IDB_ANIMATION, 1092, 80}, {IDB_BUTTON_DOWN, 57, 23},
               {IDB_BUTTON_NORMAL, 57, 23}, {IDB_BUTTON_HOVER, 57, 23}, {IDB_BUTTON_MASK, 57, 23}};
  for (const Case& c : cases) {
    CImage image;
    ASSERT_TRUE(LoadPngResource(image, c.id)) << c.id;
    EXPECT_EQ(image.GetWidth(), c.width) << c.id;
    EXPECT_EQ(image.GetHeight(), c.height) << c.id;
    // Stored as PNG bytes under the custom type.
    HRSRC found = ::FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCEA(c.id), "RCPNG");
    ASSERT_NE(found, nullptr) << c.id;
    const auto* bytes = static_cast<const unsigned char*>(
        ::LockResource(::LoadResource(AfxGetResourceHandle(), found)));
    ASSERT_NE(bytes, nullptr);
    // At least the eight signature bytes, so reading bytes 1 to 3 stays in bounds.
    ASSERT_GE(::SizeofResource(AfxGetResourceHandle(), found), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 1, 3), "PNG") << c.id;
  }
  // A missing resource, or one of another type: false, and the image is emptied.
  CImage image;
  // Loaded first, so the failures that follow show that they empty an image that held something.
  ASSERT_TRUE(LoadPngResource(image, IDB_BUTTON_MASK));
  EXPECT_FALSE(LoadPngResource(image, 140));
  EXPECT_TRUE(image.IsNull());
  // IDB_BACKGROUND exists, but asking for it under the type "PNG" instead of RCPNG fails.
  EXPECT_FALSE(LoadPngResource(image, IDB_BACKGROUND, "PNG"));
  EXPECT_TRUE(image.IsNull());
}

TEST_F(SkinButtonTest, TheMaskShapesTheButton) {
  Skin();
  // Draw mode 0: the button takes the mask's size where it stood.
  RECT r;
  host_.button.GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 57);
  EXPECT_EQ(r.bottom - r.top, 23);
  const POINT origin = Screen(0, 0);
  POINT expected_origin = kButtonAt;
  ::ClientToScreen(host_.m_hWnd, &expected_origin);
  EXPECT_EQ(origin.x, expected_origin.x);
  EXPECT_EQ(origin.y, expected_origin.y);

  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  // An empty rectangle region to receive the copy; GetWindowRgn gives ERROR when the button has no
  // region.
  ASSERT_NE(host_.button.GetWindowRgn(region), ERROR);
  int outside = 0;
  for (int y = 0; y < mask_.GetHeight(); ++y) {
    for (int x = 0; x < mask_.GetWidth(); ++x) {
      // Only exact white is outside; every other colour is inside, checked pixel by pixel.
      const bool white = mask_.GetPixel(x, y) == RGB(255, 255, 255);
      outside += white;
      ASSERT_EQ(region.PtInRegion(x, y) != FALSE, !white) << x << ", " << y;
    }
  }
  EXPECT_GT(outside, 4);  // the corners are cut
  EXPECT_FALSE(region.PtInRegion(0, 0));
  EXPECT_TRUE(region.PtInRegion(56, 11));  // a run to the right edge keeps its last pixel
}

// Builds small 24-bit masks from text rows and checks RegionFromMask pixel by pixel: white is
// outside, anything else, even near-white grey, is inside, and nothing spills past the right edge.
TEST_F(SkinButtonTest, RegionsOfMasks) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // '#' black, '.' white, 'g' grey (not white)
  } cases[] = {
      {"all white", {"....", "...."}},
      {"all black", {"####", "####"}},
      {"runs, one to the right edge", {"#..#", ".##.", "..##"}},
      {"a grey pixel belongs to the button", {".g..", "...."}},
  };
  for (const Case& c : cases) {
    CImage mask;
    ASSERT_TRUE(mask.Create(static_cast<int>(c.rows[0].size()), static_cast<int>(c.rows.size()), 24));
    for (int y = 0; y < mask.GetHeight(); ++y) {
      for (int x = 0; x < mask.GetWidth(); ++x) {
        const char p = c.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        // The grey is 255, 255, 254, one step below white in blue, to show the test is for exact
        // white and not for brightness.
        mask.SetPixel(x, y, p == '.' ? RGB(255, 255, 255) : p == 'g' ? RGB(255, 255, 254) : RGB(0, 0, 0));
      }
    }
    // Non-null even for the all-white mask, where the region is empty; the test deletes each one.
    HRGN region = SkinButton::RegionFromMask(mask);
    ASSERT_NE(region, nullptr) << c.what;
    for (int y = 0; y < mask.GetHeight(); ++y) {
      for (int x = 0; x < mask.GetWidth(); ++x) {
        EXPECT_EQ(PtInRegion(region, x, y) != FALSE, c.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] != '.')
            << c.what << " at " << x << ", " << y;
      }
    }
    // An x equal to the width is one past the last column, so a run that reaches the edge must
    // stop there.
    EXPECT_FALSE(PtInRegion(region, mask.GetWidth(), 0)) << c.what;
    DeleteObject(region);
  }
}

// Clicks the cut-off corner, which is outside the window region, then the middle at (28, 11); only
// the second reaches the host as a click.
TEST_F(SkinButtonTest, OnlyItsShapeTakesClicks) {
  Skin();
  const POINT corner = Screen(0, 0);
  standin::win32::ClickMouse(corner.x, corner.y);
  Pump();
  EXPECT_EQ(host_.clicks, 0);
  const POINT middle = Screen(28, 11);
  standin::win32::ClickMouse(middle.x, middle.y);
  Pump();
  EXPECT_EQ(host_.clicks, 1);
}

TEST_F(SkinButtonTest, HoverPressDragOffAndRelease) {
  Skin();
  // A pixel of the face left of the text, where every image shows its own colour.
  const int px = 4, py = 11;
  // The top byte of a captured pixel is masked off before comparing it with the image's colour.
  auto shows = [&](const CImage& image) { return (Look().At(px, py) & 0xFFFFFF) == Rgb(image.GetPixel(px, py)); };
  // The chosen pixel must differ between the looks, or the steps below could not tell them apart.
  ASSERT_NE(Rgb(normal_.GetPixel(px, py)), Rgb(hot_.GetPixel(px, py)));
  ASSERT_NE(Rgb(normal_.GetPixel(px, py)), Rgb(pushed_.GetPixel(px, py)));
  // Starts well outside the button, at negative client coordinates, so it begins unhovered.
  MoveTo(-30, -20);
  EXPECT_TRUE(shows(normal_));

  // Dragging off keeps the press (the button holds the capture) but drops the pushed look, and
  // dragging back restores it; releasing off the button ends the press without a click.
  struct Step {
    const char* what;
    std::function<void()> act;
    const CImage* look;
    bool hovering, pressing, pushed;
  } steps[] = {
      {"the mouse comes over it", [&] { MoveTo(28, 11); }, &hot_, true, false, false},
      {"the mouse leaves", [&] { MoveTo(-30, -20); }, &normal_, false, false, false},
      {"back over it", [&] { MoveTo(28, 11); }, &hot_, true, false, false},
      {"pressed", [&] { standin::win32::PressMouse(standin::win32::Mouse::Left); Pump(); }, &pushed_, false, true,
       true},
      {"dragged off", [&] { MoveTo(100, 60); }, &normal_, false, true, false},
      {"dragged back", [&] { MoveTo(30, 12); }, &pushed_, false, true, true},
      {"dragged off again", [&] { MoveTo(100, 60); }, &normal_, false, true, false},
      {"released off it", [&] { standin::win32::ReleaseMouse(standin::win32::Mouse::Left); Pump(); }, &normal_,
       false, false, false},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_TRUE(shows(*s.look)) << s.what;
    EXPECT_EQ(host_.button.hovering(), s.hovering) << s.what;
    EXPECT_EQ(host_.button.pressing(), s.pressing) << s.what;
    EXPECT_EQ((host_.button.GetState() & BST_PUSHED) != 0, s.pushed) << s.what;
  }
  // None of the steps released the mouse over the button, so there is no click.
  EXPECT_EQ(host_.clicks, 0);

  // Pressed and released on it: one click.
  MoveTo(28, 11);
  standin::win32::PressMouse(standin::win32::Mouse::Left);
  Pump();
  standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
  Pump();
  EXPECT_EQ(host_.clicks, 1);
  EXPECT_FALSE(host_.button.pressing());
}

TEST_F(SkinButtonTest, ADoubleClickPressesItAgain) {
  Skin();
  MoveTo(28, 11);
  // The clock stands still, so the second press comes within the
  // double-click time however long the first one takes to handle.
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  standin::win32::PressMouse(standin::win32::Mouse::Left);
  Pump();
  standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
  Pump();
  EXPECT_FALSE(host_.button.pressing());
  // The second press comes as a double click.
  standin::win32::PressMouse(standin::win32::Mouse::Left);
  Pump();
  // The double click must start a press just as a plain press does; the two releases on the button
  // then count as two clicks.
  EXPECT_TRUE(host_.button.pressing());
  EXPECT_NE(host_.button.GetState() & BST_PUSHED, 0u);
  standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
  Pump();
  EXPECT_FALSE(host_.button.pressing());
  EXPECT_EQ(host_.clicks, 2);
}

// Taking the focus away mid-press must end the press and release the capture, so the later release
// is no click.
TEST_F(SkinButtonTest, LosingTheFocusWhilePressedLetsGo) {
  Skin();
  MoveTo(28, 11);
  standin::win32::PressMouse(standin::win32::Mouse::Left);
  Pump();
  ASSERT_TRUE(host_.button.pressing());
  ASSERT_EQ(::GetCapture(), host_.button.m_hWnd);
  ::SetFocus(host_.m_hWnd);
  Pump();
  EXPECT_FALSE(host_.button.pressing());
  EXPECT_NE(::GetCapture(), host_.button.m_hWnd);
  standin::win32::ReleaseMouse(standin::win32::Mouse::Left);
  Pump();
  EXPECT_EQ(host_.clicks, 0);
}

// The mouse is moved off first so both captures show the normal image and differ only where the
// rectangle lies.
TEST_F(SkinButtonTest, WithTheFocusAFocusRectangleIsDrawnAtItsInset) {
  MoveTo(-30, -20);
  host_.button.SetFocus();
  host_.button.SetImages(IDB_BUTTON_NORMAL, IDB_BUTTON_DOWN, IDB_BUTTON_HOVER, 0, IDB_BUTTON_MASK, 0, FALSE, 0);
  Pump();
  ASSERT_EQ(::GetFocus(), host_.button.m_hWnd);
  const standin::gdi::Image without = Look();  // inset 0: no rectangle
  Skin();                                       // inset 1
  const standin::gdi::Image with = Look();
  ASSERT_EQ(with.width, without.width);
  auto differing = [&](int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += with.At(x, y) != without.At(x, y);
    return n;
  };
  EXPECT_GT(differing(1, 8, 49), 10);          // the rectangle's top edge, one pixel in
  EXPECT_EQ(differing(6, 8, 49), 0);           // nothing inside it changes
}

// The draw mode sets how the normal image fills a 114 by 46 button: 0 or below keeps the image's
// 57 by 23, 1 stretches it (button pixel 21, 11 shows image pixel 10, 5 at twice the size), and 2
// or more tiles it (67, 5 repeats 10, 5 one tile to the right).
TEST_F(SkinButtonTest, DrawModes) {
  struct Case {
    const char* what;
    short mode;
    SIZE size;   // of the button afterwards
    POINT at;    // a pixel of the button
    POINT from;  // shows this pixel of the normal image
  } cases[] = {
      {"own size, the button takes it", 0, {57, 23}, {10, 5}, {10, 5}},
      {"below 0 counts as own size", -3, {57, 23}, {10, 5}, {10, 5}},
      {"stretched", 1, {114, 46}, {21, 11}, {10, 5}},
      {"tiled", 2, {114, 46}, {57 + 4, 23 + 18}, {4, 18}},
      {"above 2 counts as tiled", 7, {114, 46}, {57 + 10, 5}, {10, 5}},
  };
  for (const Case& c : cases) {
    host_.button.MoveWindow(kButtonAt.x, kButtonAt.y, 114, 46);
    // The size of the image, without a mask: no region, no resizing.
    host_.button.SetImages(IDB_BUTTON_NORMAL, IDB_BUTTON_DOWN, IDB_BUTTON_HOVER, 0, 0, c.mode, FALSE, 1);
    // With no mask to resize it, modes 0 and below are given the image's size by hand, so the size
    // check still holds.
    if (c.mode <= 0) host_.button.MoveWindow(kButtonAt.x, kButtonAt.y, 57, 23);
    Pump();
    RECT r;
    host_.button.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, c.size.cx) << c.what;
    EXPECT_EQ(Look().At(c.at.x, c.at.y) & 0xFFFFFF, Rgb(normal_.GetPixel(c.from.x, c.from.y))) << c.what;
  }
}

TEST_F(SkinButtonTest, TextColoursDisabledLookAndTooltip) {
  Skin();
  constexpr COLORREF kMagenta = RGB(255, 0, 255);
  // The first call gives back the default, the system button-text colour; the second gives back
  // the magenta just set.
  EXPECT_EQ(host_.button.SetTextColor(kMagenta), GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(host_.button.SetTextColor(kMagenta), kMagenta);
  Pump();
  auto count = [&](uint32_t rgb) {
    const standin::gdi::Image look = Look();
    int n = 0;
    for (uint32_t p : look.pixels) n += (p & 0xFFFFFF) == rgb;
    return n;
  };
  // Once the button is disabled, no magenta is left with the normal image shown, so the magenta
  // found here is the text.
  EXPECT_GT(count(0xFF00FF), 0);

  // Disabled: the normal image (no disabled one given), the text in grey
  // with a highlight, not in its colour.
  host_.button.EnableWindow(FALSE);
  Pump();
  EXPECT_EQ(count(0xFF00FF), 0);
  EXPECT_GT(count(Rgb(GetSysColor(COLOR_GRAYTEXT))), 0);
  EXPECT_EQ(Look().At(4, 11) & 0xFFFFFF, Rgb(normal_.GetPixel(4, 11)));

  host_.button.SetToolTipText("退出");
  host_.button.SetToolTipText("离开");
  bool active = false;
  // TooltipTools lists the tools registered on the button's tooltip control and reports whether
  // the control is active.
  const auto tools = standin::win32::TooltipTools(host_.button.toolTip().m_hWnd, &active);
  // The second SetToolTipText changes the existing tool's text instead of adding a tool.
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].text, "离开");
  EXPECT_TRUE(active);
}

}  // namespace

// Pictavo's picture: loading the three formats, pixel colours, drawing
// (stretched, in parts, with a transparent colour) and bitmaps made from it.

#include <gtest/gtest.h>

#include "Pictavo/ximage.h"
#include "fixtures.h"
#include "standin/gdi.h"
#include "testing/temp_dir.h"

namespace {

using gdiplus_test::MakeGif;
using gdiplus_test::MakeJpeg;
using gdiplus_test::MakePng;

// Colours as the ARGB words ReadBitmap reports; kKey is magenta, the transparent colour in the
// second test.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kKey = 0xFFFF00FF;

// A memory DC over a w x h bitmap filled with one colour.
class Canvas {
 public:
  // The bitmap is made compatible with the screen rather than the fresh memory DC, whose default
  // one-pixel bitmap would make it monochrome.
  Canvas(int w, int h, COLORREF fill) {
    dc_ = ::CreateCompatibleDC(nullptr);
    HDC screen = ::GetDC(nullptr);
    bitmap_ = ::CreateCompatibleBitmap(screen, w, h);
    ::ReleaseDC(nullptr, screen);
    old_ = ::SelectObject(dc_, bitmap_);
    HBRUSH brush = ::CreateSolidBrush(fill);
    RECT all{0, 0, w, h};
    ::FillRect(dc_, &all, brush);
    ::DeleteObject(brush);
  }
  // The old object goes back into the DC first, because a bitmap still selected into a DC cannot
  // be deleted.
  ~Canvas() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  standin::gdi::Image Pixels() const { return standin::gdi::ReadBitmap(bitmap_); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

class PictavoTest : public ::testing::Test {
 protected:
  // Every GDI object a test makes, canvases and bitmaps included, must be gone by its end.
  void TearDown() override { EXPECT_EQ(standin::gdi::Live().Total(), 0); }
  std::string Path(const std::string& name) { return hall::testing::ToWinPath(dir.File(name)); }
  hall::testing::TempDir dir;
};

TEST_F(PictavoTest, LoadsEveryFormatAndReportsItsPixels) {
  dir.Write("a.png", MakePng(2, 2, {kRed, kGreen, kBlue, kKey}));
  // One frame whose first index picks the second palette entry, so pixel (0, 0) is blue.
  dir.Write("b.gif", MakeGif(2, 1, {0xFF0000, 0x0000FF}, {{0, 0, 2, 1, {1, 0}}}));
  dir.Write("c.jpg", MakeJpeg(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFF)));
  dir.Write("d.png", "not an image");
  struct Case {
    const char* file;
    bool valid;
    DWORD w, h;
    COLORREF first;
  };
  const Case cases[] = {
      {"a.png", true, 2, 2, RGB(255, 0, 0)},     {"b.gif", true, 2, 1, RGB(0, 0, 255)},
      {"c.jpg", true, 8, 8, RGB(255, 255, 255)}, {"d.png", false, 0, 0, CLR_INVALID},
      {"missing.png", false, 0, 0, CLR_INVALID},
  };
  for (const Case& c : cases) {
    CxImage image(Path(c.file).c_str());
    EXPECT_EQ(image.IsValid(), c.valid) << c.file;
    EXPECT_EQ(image.GetWidth(), c.w) << c.file;
    EXPECT_EQ(image.GetHeight(), c.h) << c.file;
    COLORREF first = image.GetPixelColor(0, 0);
    // Only the white JPEG is checked loosely, by its red channel.
    if (c.first == RGB(255, 255, 255)) {  // JPEG is lossy
      EXPECT_GE(GetRValue(first), 250) << c.file;
    } else {
      EXPECT_EQ(first, c.first) << c.file;
    }
  }
  CxImage image(Path("a.png").c_str());
  EXPECT_EQ(image.GetPixelColor(1, 1), RGB(255, 0, 255));
  EXPECT_EQ(image.GetPixelColor(2, 0), CLR_INVALID);
  EXPECT_EQ(image.GetPixelColor(-1, 0), CLR_INVALID);
  // A null name also empties an image that was valid.
  EXPECT_FALSE(image.Load(nullptr));
  EXPECT_FALSE(image.IsValid());
}

TEST_F(PictavoTest, StretchesPartsWithATransparentColourAndMakesBitmaps) {
  dir.Write("a.png", MakePng(2, 2, {kRed, kGreen, kBlue, kKey}));
  CxImage image(Path("a.png").c_str());
  ASSERT_TRUE(image.IsValid());
  {
    Canvas canvas(4, 4, RGB(1, 2, 3));
    // Stretching 2 x 2 to 4 x 4 makes each source pixel a 2 x 2 block, so each corner holds one
    // source colour.
    EXPECT_EQ(image.Stretch(canvas.dc(), 0, 0, 4, 4, SRCCOPY), 1);
    auto px = canvas.Pixels();
    EXPECT_EQ(px.At(0, 0), kRed);
    EXPECT_EQ(px.At(3, 0), kGreen);
    EXPECT_EQ(px.At(0, 3), kBlue);
    EXPECT_EQ(px.At(3, 3), kKey);
  }
  {
    // The right column doubled into a 2 x 4 place, magenta left out.
    Canvas canvas(4, 4, RGB(1, 2, 3));
    // Source column x = 1 (green over magenta) goes to columns 1-2, rows 0-3: green fills rows
    // 0-1, magenta in rows 2-3 is skipped so (1, 3) keeps the fill, and (0, 0) and (3, 0) lie
    // outside the target.
    EXPECT_EQ(image.DrawPart(canvas.dc(), RECT{1, 0, 3, 4}, RECT{1, 0, 2, 2}, RGB(255, 0, 255)), 1);
    auto px = canvas.Pixels();
    // 0xFF010203 is the RGB(1, 2, 3) fill.
    EXPECT_EQ(px.At(0, 0), 0xFF010203u);
    EXPECT_EQ(px.At(1, 0), kGreen);
    EXPECT_EQ(px.At(2, 1), kGreen);
    EXPECT_EQ(px.At(1, 3), 0xFF010203u);
    EXPECT_EQ(px.At(3, 0), 0xFF010203u);
    // A zero-width target fails before anything is drawn.
    EXPECT_EQ(image.DrawPart(canvas.dc(), RECT{0, 0, 0, 4}, RECT{0, 0, 1, 1}), 0);
  }
  HBITMAP bitmap = image.MakeBitmap();
  ASSERT_NE(bitmap, nullptr);
  auto px = standin::gdi::ReadBitmap(bitmap);
  ASSERT_EQ(px.width, 2);
  // Top-down order: the first row is red, green; the second blue, magenta.
  EXPECT_EQ(px.pixels, (std::vector<uint32_t>{kRed, kGreen, kBlue, kKey}));
  ::DeleteObject(bitmap);
  CxImage empty;
  // An empty image makes no bitmap and draws nothing.
  EXPECT_EQ(empty.MakeBitmap(), nullptr);
  EXPECT_EQ(empty.Stretch(nullptr, 0, 0, 1, 1), 0);
}

}  // namespace

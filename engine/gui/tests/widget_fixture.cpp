/*
 * Builds the reference pictures and expected images that the widget tests compare frames against,
 * and runs the fixture around them. Pictures for the resource folder are filled cell by cell.
 * Expected frames come either from GDI text drawn onto a canvas or from rectangles painted over
 * black. The comparison helpers look only at RGB. The fixture starts the engine, points the
 * resource root at its temporary folder and owns a resource cache and the fonts it creates. It
 * releases these in TearDown and then checks that no device context or bitmap is still alive.
 */
#include "widget_fixture.h"

#include <algorithm>
#include <sstream>

#include "gdi_test_support.h"
#include "sprocade/engine_core.h"

namespace guitest {

d3dtest::Picture Solid(int w, int h, uint32_t argb) { return Strip(w, h, {argb}); }

d3dtest::Picture Strip(int w, int h, const std::vector<uint32_t>& colours) {
  d3dtest::Picture p;
  p.width = w * static_cast<int>(colours.size());
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < p.width; ++x) p.argb.push_back(colours[static_cast<size_t>(x / w)]);
  return p;
}

Image GdiText(HFONT font, const std::string& text, uint32_t colour, int x, int y, int line_height, int width,
              int height) {
  std::vector<Placed> lines;
  std::istringstream in(text);
  int top = y;
  // Each line read by getline sits line_height below the previous one. Text "a\nb" at y = 10 with
  // line_height 14 gives tops 10 and 24. A trailing '\n' adds no empty line, because the next
  // getline fails at the end.
  for (std::string line; std::getline(in, line); top += line_height) lines.push_back({line, x, top});
  return GdiTexts(font, lines, colour, width, height);
}

Image GdiTexts(HFONT font, const std::vector<Placed>& texts, uint32_t colour, int width, int height) {
  gdi_test::Canvas canvas(width, height);
  // The previous font is kept so that it can be selected back before the bitmap is read. The font
  // itself stays in the caller's hands.
  HGDIOBJ old_font = SelectObject(canvas.dc(), font);
  // With a transparent background, only the glyph strokes change the canvas; the pixels between
  // them stay as the canvas had them.
  SetBkMode(canvas.dc(), TRANSPARENT);
  // Takes the red, green and blue bytes out of the ARGB colour; the alpha byte plays no part.
  SetTextColor(canvas.dc(), RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  for (const Placed& t : texts) TextOutA(canvas.dc(), t.x, t.y, t.text.data(), static_cast<int>(t.text.size()));
  SelectObject(canvas.dc(), old_font);
  standin::gdi::Image drawn = standin::gdi::ReadBitmap(canvas.bitmap());
  Image image;
  image.width = drawn.width;
  image.height = drawn.height;
  image.pixels = drawn.pixels;
  return image;
}

Image Painted(const std::vector<Patch>& patches) {
  Image image;
  image.width = 800;
  image.height = 600;
  image.pixels.assign(800 * 600, 0xFF000000);
  for (const Patch& p : patches) {
    // Each rectangle is clipped to 800 x 600 and fills x1 <= x < x2 and y1 <= y < y2, so a patch
    // of (10,10,20,20) fills 100 pixels. Later patches overwrite earlier ones.
    for (int y = std::max(0, static_cast<int>(p.r.y1)); y < std::min(600, static_cast<int>(p.r.y2)); ++y)
      for (int x = std::max(0, static_cast<int>(p.r.x1)); x < std::min(800, static_cast<int>(p.r.x2)); ++x)
        image.pixels[static_cast<size_t>(y) * 800 + x] = p.colour;
  }
  return image;
}

Image Cut(const Image& image, const Rect& r) {
  Image out = image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!r.IsPointInRect(static_cast<float>(x), static_cast<float>(y)))
        out.pixels[static_cast<size_t>(y) * image.width + x] = 0xFF000000;
  return out;
}

::testing::AssertionResult SameRgb(const Image& actual, const Image& expected) {
  if (actual.width != expected.width || actual.height != expected.height) {
    return ::testing::AssertionFailure() << "sizes " << actual.width << "x" << actual.height << " and "
                                         << expected.width << "x" << expected.height;
  }
  int differing = 0;
  std::ostringstream first;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (Rgb(actual, x, y) == Rgb(expected, x, y)) continue;
      // Every difference is counted, but only the first five in row order go into the message,
      // with positions in decimal and colours in hex.
      if (++differing <= 5)
        first << std::hex << " (" << std::dec << x << "," << y << "): " << std::hex << Rgb(actual, x, y)
              << " not " << Rgb(expected, x, y);
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ;" << first.str();
}

int Lit(const Image& image) {
  return static_cast<int>(
      std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));
}

Rect LitBox(const Image& image) {
  // The box starts inverted so that the first lit pixel sets all four edges. x2 and y2 end one
  // past the last lit pixel, so a single lit pixel at (3,4) gives (3,4,4,5).
  int x1 = image.width, y1 = image.height, x2 = 0, y2 = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (Rgb(image, x, y) == 0) continue;
      x1 = std::min(x1, x);
      y1 = std::min(y1, y);
      x2 = std::max(x2, x + 1);
      y2 = std::max(y2, y + 1);
    }
  // x2 stays 0 only when nothing is lit, because any lit pixel raises it to at least 1.
  if (x2 == 0) return Rect(0, 0, 0, 0);
  return Rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

// ---- Fixture ------------------------------------------------------------------------------------

void WidgetTest::SetUp() {
  GuiTest::SetUp();
  // If Initiate fails, the ASSERT ends SetUp here, and neither the resource root nor the cache is
  // set.
  ASSERT_TRUE(Initiate());
  SetResourceRoot(dir_.WinPath());
  // The cache is created after the root points at the temporary folder, and TearDown deletes it
  // before the root is cleared.
  cache_ = new ResourceCache;
}

void WidgetTest::TearDown() {
  delete cache_;
  SetResourceRoot("");
  GuiTest::TearDown();
  // Fonts are deleted after the base TearDown. The GDI live counts are checked last, once
  // everything the test made has been released.
  for (HFONT font : fonts_) DeleteObject(font);
  EXPECT_EQ(standin::gdi::Live().dcs, 0) << "device contexts left alive";
  EXPECT_EQ(standin::gdi::Live().bitmaps, 0) << "bitmaps left alive";
}

Image WidgetTest::Frame(const std::function<void()>& extra) {
  // A failed BeginScene is recorded, but the frame is still drawn and ended.
  EXPECT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_Clear(0);
  ui_->Render();
  if (extra) extra();
  core_->Gfx_EndScene();
  // The frame is whatever EndScene presented last.
  return standin::d3d8::LastPresented().image;
}

void WidgetTest::WritePicture(const std::string& name, const d3dtest::Picture& picture) {
  dir_.Write(name, d3dtest::EncodePng(picture, true));
}

HFONT WidgetTest::Song(int height) {
  HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x20, "宋体");
  EXPECT_NE(font, nullptr);
  // Every created font is kept for TearDown, including a null one when creation fails.
  fonts_.push_back(font);
  return font;
}

}  // namespace guitest

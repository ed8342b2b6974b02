#pragma once
// Test support of the widgets: a fixture with a started engine (800 x 600,
// texture filtering as the engine starts it) and a resource cache over a
// temporary folder of generated pictures; frames drawn the way the render
// tick draws them; the 12-pixel "宋体" font; text drawn by GDI's TextOutA
// into a DIB as the reference for the engine's own text; and pixel
// comparisons.

#include <functional>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "sprocade/resource_cache.h"
#include "standin/d3d8.h"
#include "standin/gdi.h"
#include "support/d3d_test.h"
#include "testing/temp_dir.h"

namespace guitest {

using Image = standin::d3d8::Image;

// A picture of w x h in one colour.
d3dtest::Picture Solid(int w, int h, uint32_t argb);
// A strip of cells of w x h side by side, one colour each.
d3dtest::Picture Strip(int w, int h, const std::vector<uint32_t>& colours);

// The RGB of a pixel (the back buffer has no alpha worth comparing).
inline uint32_t Rgb(const Image& image, int x, int y) { return image.At(x, y) & 0xFFFFFF; }

// Text drawn by GDI's TextOutA into a width x height DIB over black in the
// font and colour (ARGB), its first line's top-left at (x, y), each '\n'
// starting a line line_height lower.
Image GdiText(HFONT font, const std::string& text, uint32_t colour, int x, int y, int line_height, int width = 800,
              int height = 600);
// Texts drawn by TextOutA, each with its top-left at its own place.
struct Placed {
  std::string text;
  int x, y;
};
Image GdiTexts(HFONT font, const std::vector<Placed>& texts, uint32_t colour, int width = 800, int height = 600);
// An 800 x 600 black image with solid rectangles painted in order.
struct Patch {
  Rect r;
  uint32_t colour;
};
Image Painted(const std::vector<Patch>& patches);
// Keeps only the pixels inside r (the rest black).
Image Cut(const Image& image, const Rect& r);
// Whether the two images agree in RGB everywhere; else the number of
// differing pixels and the first few.
::testing::AssertionResult SameRgb(const Image& actual, const Image& expected);
// Pixels that are not black.
int Lit(const Image& image);
// The box around the pixels that are not black; empty without any.
Rect LitBox(const Image& image);

class WidgetTest : public GuiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One frame as the render tick draws it: the GUI, then the extra drawing.
  Image Frame(const std::function<void()>& extra = nullptr);
  // Writes the picture as a PNG file of that name into the resource folder.
  void WritePicture(const std::string& name, const d3dtest::Picture& picture);
  // A window of the type made by the factories, on the sheet at r.
  template <class T>
  T* Make(const std::string& name, const Rect& r) {
    auto* w = dynamic_cast<T*>(Windows().createWindow(T::WidgetTypeName, name));
    EXPECT_NE(w, nullptr) << name;
    if (!w) return nullptr;
    w->setWindowRect(r);
    sheet_->AddChildWindow(w);
    return w;
  }

  // The 12-pixel "宋体" font (deleted at the end of the test).
  HFONT Song(int height = 12);

  hall::testing::TempDir dir_;
  ResourceCache* cache_ = nullptr;

 private:
  std::vector<HFONT> fonts_;
};

}  // namespace guitest

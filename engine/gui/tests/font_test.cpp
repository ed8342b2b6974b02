// Font: glyph cells, text drawn into the core's batch compared pixel for
// pixel with the same text drawn by GDI, the glyph cache running full and
// starting again within a frame and across frames, byte limits and lead
// bytes at the end, failures, copies, and the font cache.

#include <string>
#include <vector>

#include "font_cache.h"
#include "sprocade/font.h"
#include "widget_fixture.h"

namespace {

using namespace guitest;
namespace d3d8 = standin::d3d8;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kAmber = 0xFFFFC040;
constexpr int kLine = 12;  // the 12-pixel face's cell

// The glyph cache's cells in reach.
class CellProbe : public Font {
 public:
  using Font::Char2Texture;
  std::pair<int, int> Cell(const std::string& glyph) {
    int x = -1, y = -1;
    Char2Texture(glyph[0], glyph.size() > 1 ? glyph[1] : 0, x, y);
    return {x, y};
  }
};

// The n-th two-byte character of the common Chinese characters, in code
// order (every one has a glyph in the bundled face).
std::string Hanzi(int n) {
  const int lead = 0xB0 + n / 94, trail = 0xA1 + n % 94;
  return {static_cast<char>(lead), static_cast<char>(trail)};
}

// count characters from the n-th, 60 to a line.
std::string HanziLines(int first, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i && i % 60 == 0) text += '\n';
    text += Hanzi(first + i);
  }
  return text;
}

class FontTest : public WidgetTest {
 protected:
  // The font's text compared with GDI's at (x, y).
  ::testing::AssertionResult DrawsLikeGdi(Font& font, const std::string& text, uint32_t colour, int x, int y) {
    Image frame = Frame([&] { font.Render(text.c_str(), x, y, colour); });
    return SameRgb(frame, GdiText(Song(), text, colour, x, y, kLine));
  }
};

TEST_F(FontTest, TheCellIsTwiceTheWidthOfA) {
  CellProbe font;
  ASSERT_EQ(font.SetFont(Song()), 1);
  EXPECT_EQ(font.GetFontWidth(), 6);
  EXPECT_EQ(font.GetFontHeight(), 6);
  EXPECT_NE(font.GetDC(), nullptr);
  // 21 cells of 12 pixels to a row of the 256-pixel texture, row after row.
  EXPECT_EQ(font.Cell("A"), std::make_pair(0, 0));
  EXPECT_EQ(font.Cell("中"), std::make_pair(12, 0));
  EXPECT_EQ(font.Cell("A"), std::make_pair(0, 0));
  for (int i = 2; i < 21; ++i) font.Cell(Hanzi(i));
  EXPECT_EQ(font.Cell(Hanzi(21)), std::make_pair(0, 12));
  for (int i = 22; i < 441; ++i) font.Cell(Hanzi(i));
  EXPECT_EQ(font.Cell(Hanzi(440)), std::make_pair(240, 240));
  // The 442nd glyph empties the cache and starts again at the first cell.
  EXPECT_EQ(font.Cell(Hanzi(441)), std::make_pair(0, 0));
  EXPECT_EQ(font.Cell("A"), std::make_pair(12, 0));
}

TEST_F(FontTest, TextMatchesGdiPixelForPixel) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t colour;
    int x, y;
  };
  const Case cases[] = {
      {"ascii and chinese", "Hello, 世界! 中文ABC xyz 0123", kWhite, 10, 20},
      {"coloured", "颜色 Colour 彩色", kAmber, 100, 300},
      {"single bytes only", "The quick brown fox jumps over the lazy dog.", kWhite, 0, 0},
      {"line feeds start at x", "第一行 line one\nline two 第二行\n\n4", kAmber, 37, 101},
      {"at the right edge", "边缘edge", kWhite, 760, 588},
  };
  Font font;
  ASSERT_EQ(font.SetFont(Song()), 1);
  for (const Case& c : cases) EXPECT_TRUE(DrawsLikeGdi(font, c.text, c.colour, c.x, c.y)) << c.name;
}

TEST_F(FontTest, AScaleEnlargesTheCellsTheAdvancesAndTheLines) {
  // Texels picked whole, so that each becomes a block of pixels.
  core_->System_SetState(State_TextureFilter, false);
  Font font;
  ASSERT_EQ(font.SetFont(Song()), 1);
  const std::string text = "A中B\nC文";
  const Image frame = Frame([&] { font.Render(text.c_str(), 10, 20, kWhite, -1, 2.0f); });
  // GDI's text at (0, 0), every pixel twice as wide and high, at (10, 20).
  const Image small = GdiText(Song(), text, kWhite, 0, 0, kLine);
  Image expected = small;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const bool inside = x >= 10 && y >= 20;
      expected.pixels[static_cast<size_t>(y) * expected.width + x] =
          inside ? small.At((x - 10) / 2, (y - 20) / 2) : 0xFF000000;
    }
  EXPECT_GT(Lit(expected), 0);
  EXPECT_TRUE(SameRgb(frame, expected));
}

TEST_F(FontTest, TheGlyphCacheRunsFullAndStartsAgainWithEveryFrameRight) {
  // The texture's rows as the device lays them out: packed, or padded far
  // past the row's 512 bytes.
  for (UINT pitch : {4u, 1024u}) {
    d3d8::SetPitchAlignment(pitch);
    Font font;
    ASSERT_EQ(font.SetFont(Song()), 1);
    // More glyphs in one text than the 441 cells: the glyphs already in the
    // batch are drawn before their cells are reused.
    EXPECT_TRUE(DrawsLikeGdi(font, HanziLines(0, 500) + "\nASCII too", kWhite, 0, 0)) << "pitch " << pitch;
    // Frames of 150 glyphs each, new ones every frame, until the cache has
    // run full twice more; then the first frame's glyphs again.
    for (int first = 500; first < 1400; first += 150)
      EXPECT_TRUE(DrawsLikeGdi(font, HanziLines(first, 150), kAmber, 5, 50)) << "pitch " << pitch << " from " << first;
    EXPECT_TRUE(DrawsLikeGdi(font, HanziLines(500, 150), kAmber, 5, 50)) << "pitch " << pitch;
  }
}

TEST_F(FontTest, ByteLimitsAndLeadBytesAtTheEnd) {
  struct Case {
    const char* name;
    std::vector<char> bytes;  // exactly these, no terminator unless listed
    int count;
    std::string drawn;  // as GDI draws it
  };
  const Case cases[] = {
      {"everything", {'A', '\xD6', '\xD0', 'B', 0}, -1, "A中B"},
      {"a limit past the end", {'A', '\xD6', '\xD0', 'B', 0}, 100, "A中B"},
      {"a limit after the character", {'A', '\xD6', '\xD0', 'B'}, 3, "A中"},
      {"a limit inside the character", {'A', '\xD6', '\xD0', 'B'}, 2, "A"},
      {"a limit of one", {'A', '\xD6'}, 1, "A"},
      {"a limit of nothing", {'A', 0}, 0, ""},
      // The lead byte pairs with the terminating zero (an empty cell), and
      // nothing after the zero is read.
      {"a lead byte at the end", {'A', '\xD6', 0, 'Z', 'Z', 0}, -1, "A"},
      {"a lead byte before the zero within the limit", {'A', '\xD6', 0, 'Z'}, 4, "A"},
  };
  Font font;
  ASSERT_EQ(font.SetFont(Song()), 1);
  for (const Case& c : cases) {
    // A heap block of exactly these bytes: a read past them is caught.
    std::vector<char> text(c.bytes);
    Image frame = Frame([&] { font.Render(text.data(), 30, 40, kWhite, c.count); });
    EXPECT_TRUE(SameRgb(frame, GdiText(Song(), c.drawn, kWhite, 30, 40, kLine))) << c.name;
  }
}

TEST_F(FontTest, NothingIsDrawnBeforeSetFontSucceeds) {
  Font font;
  EXPECT_EQ(font.GetDC(), nullptr);
  EXPECT_EQ(Lit(Frame([&] { font.Render("未设置 no font", 10, 10, kWhite); })), 0);

  d3d8::FailNext(d3d8::Op::CreateTexture);
  EXPECT_EQ(font.SetFont(Song()), 0);
  EXPECT_EQ(font.GetDC(), nullptr);
  EXPECT_EQ(Lit(Frame([&] { font.Render("失败 failed", 10, 10, kWhite); })), 0);

  ASSERT_EQ(font.SetFont(Song()), 1);
  EXPECT_TRUE(DrawsLikeGdi(font, "成功 works", kWhite, 10, 10));
  // Outside a scene nothing is drawn or cached, and nothing breaks.
  font.Render("场景外", 0, 0, kWhite);
  EXPECT_TRUE(DrawsLikeGdi(font, "场景外 outside", kWhite, 10, 10));
}

TEST_F(FontTest, CellsOutsideTheTextureAreRefused) {
  // The cell face: 'A' is half the height wide, so the cell is the height.
  standin::gdi::UseCellFaceForAll(true);
  struct Case {
    int height;
    int result;
  };
  const Case cases[] = {{2, 1}, {256, 1}, {258, 0}, {1000, 0}};
  for (const Case& c : cases) {
    HFONT face = CreateFontA(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "any");
    CellProbe font;
    EXPECT_EQ(font.SetFont(face), c.result) << c.height;
    EXPECT_EQ(font.GetDC() != nullptr, c.result == 1) << c.height;
    if (c.result) {
      // One cell only at 256: every new glyph takes it again.
      EXPECT_EQ(font.Cell("A"), std::make_pair(0, 0));
      EXPECT_EQ(font.Cell("B"), std::make_pair(c.height == 256 ? 0 : 2, 0)) << c.height;
    }
    DeleteObject(face);
  }
  standin::gdi::UseCellFaceForAll(false);
}

TEST_F(FontTest, ACopyBuildsItsOwnDeviceContextBitmapAndTexture) {
  const std::string text = "复制 copy 字体";
  auto original = std::make_unique<Font>();
  ASSERT_EQ(original->SetFont(Song()), 1);
  ASSERT_TRUE(DrawsLikeGdi(*original, text, kWhite, 20, 20));
  const standin::gdi::LiveObjects gdi_before = standin::gdi::Live();
  const int textures_before = d3d8::Live().textures;

  Font copy(*original);
  EXPECT_NE(copy.GetDC(), original->GetDC());
  EXPECT_EQ(standin::gdi::Live().dcs, gdi_before.dcs + 1);
  EXPECT_EQ(standin::gdi::Live().bitmaps, gdi_before.bitmaps + 1);
  EXPECT_EQ(d3d8::Live().textures, textures_before + 1);
  original.reset();
  // The glyphs the original had cached came along; new ones are made.
  EXPECT_TRUE(DrawsLikeGdi(copy, text + " 新的", kAmber, 20, 20));

  Font assigned;
  assigned = copy;
  assigned = assigned;
  EXPECT_TRUE(DrawsLikeGdi(assigned, text, kWhite, 50, 60));
  // A copy of a font that draws nothing draws nothing either.
  Font empty;
  Font empty_copy(empty);
  EXPECT_EQ(empty_copy.GetDC(), nullptr);
  assigned = empty;
  EXPECT_EQ(assigned.GetDC(), nullptr);
}

TEST_F(FontTest, TheFontCacheKeepsOneFontPerHandleUntilTheUiSystemEnds) {
  FontCache* cache = FontCache::getSingletonPtr();
  ASSERT_NE(cache, nullptr);
  HFONT song = Song(), other = Song(16);
  Font* font = cache->GetFont(song);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->GetDC(), nullptr);
  EXPECT_EQ(cache->GetFont(song), font);
  Font* second = cache->GetFont(other);
  EXPECT_NE(second, font);
  EXPECT_EQ(second->GetFontHeight(), 8);
  const int core_refs = EngineCoreRefCount();
  delete ui_;
  ui_ = nullptr;
  EXPECT_EQ(FontCache::getSingletonPtr(), nullptr);
  EXPECT_EQ(EngineCoreRefCount(), core_refs - 2);  // the UI system's and the cache's
  EXPECT_EQ(standin::gdi::Live().dcs, 0);
  ui_ = new UISystem;
}

}  // namespace

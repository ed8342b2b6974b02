// Label: the DrawText-style layout (alignment, word break, line ends,
// double-byte characters, '&' prefixes, limits, rectangle calculation) as
// items, the same in pixels against GDI's TextOutA at the expected places,
// clipping to the window, the font from the cache, and copies.

#include <string>
#include <vector>

#include "sprocade/font.h"
#include "sprocade/label.h"
#include "widget_fixture.h"

namespace {

using namespace guitest;
namespace d3d8 = standin::d3d8;

// One ink for every text, so frames and GDI reference images compare in a single colour.
constexpr uint32_t kInk = 0xFFE0E0FF;

// A label's items in reach.
class LabelProbe : public Label {
 public:
  // Built directly, not through the window manager, so each case gets a fresh label on the stack
  // with no parent.
  LabelProbe() : Label(Label::WidgetTypeName, "probe") {}
  // "x,y:text" per item, joined with "|".
  std::string Items() const {
    std::string all;
    for (const LabelItem& item : items_) {
      if (!all.empty()) all += '|';
      // Places are cast to int and so truncated: a place of (3.9, 4.2) reads as 3,4.
      all += std::to_string(static_cast<int>(item.x));
      all += ',';
      all += std::to_string(static_cast<int>(item.y));
      all += ':';
      all += item.text;
    }
    return all;
  }
};

// Prints left,top,right,bottom, so whole rectangles compare as one string.
std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class LabelTest : public WidgetTest {};

// The 12-pixel face: single-byte characters 6 pixels wide, double-byte 12,
// lines 12 pixels apart.
TEST_F(LabelTest, TextIsLaidOutInTheRectangle) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    RECT rect;
    UINT format;
    const char* items;
  };
  // Shorthands for the two flags that most cases combine.
  const UINT wrap = Label::FormatWordBreak, single = Label::FormatSingleLine;
  // With 6-pixel characters, "abc" centred in 100..200 starts at (100 + 200 - 18) / 2 = 141, and
  // right-aligned it starts at 200 - 18 + 1 = 183. A 12-high line in a 50-high rectangle centres
  // at (50 - 12) / 2 = 19 and sits at the bottom at 38. Word-broken "aaa bbb" is 42 wide without
  // its trailing space, so it centres at 4.
  const Case cases[] = {
      {"line feed", "one\ntwo", -1, {10, 20, 200, 200}, 0, "10,20:one|10,32:two"},
      {"carriage return and line feed", "one\r\ntwo\r\n", -1, {10, 20, 200, 200}, 0, "10,20:one|10,32:two"},
      {"an empty line", "one\n\ntwo", -1, {0, 0, 200, 200}, 0, "0,0:one|0,24:two"},
      {"word break after the last space", "aaa bbb ccc", -1, {0, 0, 50, 100}, wrap, "0,0:aaa bbb |0,12:ccc"},
      {"no word break: past the edge", "aaa bbb ccc", -1, {0, 0, 50, 100}, 0, "0,0:aaa bbb ccc"},
      {"a word wider than the line", "abcdefghij", -1, {0, 0, 30, 100}, wrap, "0,0:abcdef|0,12:ghij"},
      {"a tab is a break of no width", "ab\tcd", -1, {0, 0, 100, 50}, Label::FormatRight, "77,0:ab\tcd"},
      {"word break among chinese", "中文中文 中文", -1, {0, 0, 60, 100}, wrap, "0,0:中文中文 |0,12:中文"},
      {"centred", "abc", -1, {100, 0, 200, 50}, Label::FormatCenter, "141,0:abc"},
      {"right", "abc", -1, {100, 0, 200, 50}, Label::FormatRight, "183,0:abc"},
      {"double-byte to the right", "中文ab", -1, {0, 0, 200, 50}, Label::FormatRight, "165,0:中文ab"},
      {"word-broken lines centred by their exact width", "aaa bbb ccc", -1, {0, 0, 50, 100},
       wrap | Label::FormatCenter, "4,0:aaa bbb |16,12:ccc"},
      {"vertical centre", "abc", -1, {0, 0, 100, 50}, single | Label::FormatVCenter, "0,19:abc"},
      {"bottom", "abc", -1, {0, 0, 100, 50}, single | Label::FormatBottom, "0,38:abc"},
      {"single line", "one\ntwo", -1, {0, 0, 100, 50}, single, "0,0:one"},
      {"lines below the bottom", "1\n2\n3\n4", -1, {0, 0, 100, 20}, 0, "0,0:1|0,12:2"},
      {"a '&' marks its line, which adds no item", "a&b\nc", -1, {0, 0, 100, 50}, 0, "0,12:c"},
      {"so does a doubled '&'", "a&&b\nc", -1, {0, 0, 100, 50}, 0, "0,12:c"},
      {"a '&' after the break belongs to the next line", "aaa b&b", -1, {0, 0, 30, 50}, wrap, "0,0:aaa "},
      {"no prefix", "a&b", -1, {0, 0, 100, 50}, Label::FormatNoPrefix, "0,0:a&b"},
      {"tab stops keep the low byte of the format", "a&b", -1, {0, 0, 100, 50},
       Label::FormatTabStop | Label::FormatNoPrefix | 0x400, ""},
      {"a lead byte before a line feed is dropped", "ab\xD6\ncd", -1, {0, 0, 100, 50}, 0, "0,0:ab|0,12:cd"},
      {"a lead byte at the end is dropped", "ab\xD6", -1, {0, 0, 100, 50}, 0, "0,0:ab"},
      {"a count", "abcdef", 3, {0, 0, 100, 50}, 0, "0,0:abc"},
      {"a count that splits a character", "a中", 2, {0, 0, 100, 50}, 0, "0,0:a"},
      {"a count past the zero byte", "ab", 50, {0, 0, 100, 50}, 0, "0,0:ab"},
  };
  // Each case gets a new label, and the font must take, because without one nothing is laid out.
  for (const Case& c : cases) {
    LabelProbe label;
    ASSERT_TRUE(label.SetFont(Song()));
    // A copy is passed, so the rectangle after the call can be compared with the case's untouched
    // one.
    RECT rect = c.rect;
    label.AddText(c.text.c_str(), c.count, &rect, c.format, kInk);
    EXPECT_EQ(label.Items(), c.items) << c.name;
    EXPECT_EQ(Str(rect), Str(c.rect)) << c.name << ": the rectangle changes only when calculated";
  }
}

TEST_F(LabelTest, CalculatingChangesOnlyTheRectangle) {
  struct Case {
    const char* name;
    const char* text;
    RECT rect;
    UINT format;
    RECT result;
  };
  const UINT calc = Label::FormatCalcRect;
  // "abc" at (10, 20) is 18 wide and 12 high, which gives 28 and 32. Two lines keep the given
  // right edge and end at 20 + 24 = 44. Out-of-range values become 0, so "ab" gives 0,0,12,12.
  const Case cases[] = {
      {"one line: the right edge at its width", "abc", {10, 20, 300, 300}, calc, {10, 20, 28, 32}},
      {"two lines: the bottom at the last line", "abc\nde", {10, 20, 300, 300}, calc, {10, 20, 300, 44}},
      {"word-broken lines", "aaa bbb ccc", {0, 0, 50, 0}, calc | Label::FormatWordBreak, {0, 0, 50, 24}},
      {"a single line grows to fit", "abcdefgh", {0, 0, 20, 100}, calc | Label::FormatSingleLine, {0, 0, 48, 12}},
      {"values out of range are cleared", "ab", {-5, 70000, 100, 200}, calc, {0, 0, 12, 12}},
  };
  for (const Case& c : cases) {
    LabelProbe label;
    ASSERT_TRUE(label.SetFont(Song()));
    RECT rect = c.rect;
    label.AddText(c.text, -1, &rect, c.format, kInk);
    EXPECT_EQ(Str(rect), Str(c.result)) << c.name;
    // Calculating lays nothing out.
    EXPECT_EQ(label.Items(), "") << c.name;
  }
}

// Text that no break fits into the width still moves on a character a
// line, also when the rectangle is calculated and so has no bottom to stop
// at: the layout ends instead of laying out empty lines for ever.
TEST_F(LabelTest, TextNarrowerThanNoCharacterTakesACharacterALine) {
  struct Case {
    const char* name;
    const char* text;
    LONG left, right;
    const char* items;  // laid out in a tall rectangle
    LONG calculated_bottom;
  };
  const Case cases[] = {
      {"a word in one pixel", "abc", 0, 1, "0,0:a|0,12:b|0,24:c", 36},
      {"a line that starts at its only break", " abcdef", 0, 10, "0,0: |0,12:ab|0,24:cd|0,36:ef", 48},
      {"double-byte characters wider than the line", "中文", 0, 5, "0,0:中|0,12:文", 24},
      {"a rectangle of negative width", "ab", 50, 10, "50,0:a|50,12:b", 24},
      {"breaks only, each wider than the line", "   ", 0, 1, "0,0: |0,12: |0,24: ", 36},
  };
  for (const Case& c : cases) {
    LabelProbe label;
    ASSERT_TRUE(label.SetFont(Song()));
    // A bottom of 1000 keeps the layout from being cut. The second pass has a bottom of 0 and must
    // still end, each line adding 12, so "abc" in one pixel gives three lines and 36.
    RECT tall{c.left, 0, c.right, 1000};
    label.AddText(c.text, -1, &tall, Label::FormatWordBreak, kInk);
    EXPECT_EQ(label.Items(), c.items) << c.name;
    RECT calculated{c.left, 0, c.right, 0};
    label.AddText(c.text, -1, &calculated, Label::FormatWordBreak | Label::FormatCalcRect, kInk);
    EXPECT_EQ(Str(calculated), Str(RECT{c.left, 0, c.right, c.calculated_bottom})) << c.name;
  }
}

TEST_F(LabelTest, AlignmentAndWordBreakInPixels) {
  auto* label = Make<Label>("text", Rect(50, 50, 350, 250));
  ASSERT_TRUE(label->SetFont(Song()));
  RECT left{50, 50, 350, 250}, centre{50, 70, 350, 250}, right{50, 90, 350, 250}, para{50, 110, 110, 250},
      bottom{50, 50, 350, 250};
  label->AddText("左对齐 left", -1, &left, 0, kInk);
  label->AddText("居中 centre", -1, &centre, Label::FormatCenter, kInk);
  label->AddText("右对齐 right", -1, &right, Label::FormatRight, kInk);
  label->AddText("换行 wraps at the space", -1, &para, Label::FormatWordBreak, kInk);
  label->AddText("底部", -1, &bottom, Label::FormatBottom | Label::FormatSingleLine | Label::FormatCenter, kInk);
  const Image frame = Frame();
  const Image expected = GdiTexts(Song(),
                                  {
                                      {"左对齐 left", 50, 50},
                                      {"居中 centre", (50 + 350 - 66) / 2, 70},
                                      {"右对齐 right", 350 - 72 + 1, 90},
                                      {"换行 wraps ", 50, 110},
                                      {"at the ", 50, 122},
                                      {"space", 50, 134},
                                      {"底部", (50 + 350 - 24) / 2, 250 - 12},
                                  },
                                  kInk);
  EXPECT_TRUE(SameRgb(frame, expected));
}

TEST_F(LabelTest, ItemsAreCutToTheWindow) {
  // The window spans 100..160 by 100..110, while the text starts at (90, 98), so it spills past
  // the left, top and right edges.
  auto* label = Make<Label>("narrow", Rect(100, 100, 160, 110));
  ASSERT_TRUE(label->SetFont(Song()));
  label->AddText("一段超出窗口的文字 and more", 90, 98, kInk);
  const Image expected = Cut(GdiTexts(Song(), {{"一段超出窗口的文字 and more", 90, 98}}, kInk), Rect(100, 100, 160, 110));
  // A non-empty reference is required, or two blank frames would match.
  EXPECT_GT(Lit(expected), 0);
  EXPECT_TRUE(SameRgb(Frame(), expected));
  // Drawn at once without being kept: cut the same way.
  label->Clear();
  EXPECT_TRUE(SameRgb(Frame([&] { label->Render("一段超出窗口的文字 and more", 90, 98, kInk); }), expected));
  EXPECT_EQ(Lit(Frame()), 0);
  // A window of no size cuts nothing; a hidden one draws nothing.
  label->AddText("一段超出窗口的文字 and more", 90, 98, kInk);
  // A window of zero size means no cutting, so the full uncut reference is expected.
  label->setWindowRect(0, 0, 0, 0);
  EXPECT_TRUE(SameRgb(Frame(), GdiTexts(Song(), {{"一段超出窗口的文字 and more", 90, 98}}, kInk)));
  label->hide();
  EXPECT_EQ(Lit(Frame()), 0);
}

TEST_F(LabelTest, ItemsAtPlacesAndTheirReplacement) {
  LabelProbe label;
  ASSERT_TRUE(label.SetFont(Song()));
  label.AddText("one", 1, 2, kInk);
  // 3.9 and 4.2 truncate to 3,4; an empty text and a null one add no item.
  label.AddText("two", Vector2(3.9f, 4.2f), kInk);
  label.AddText("", 5, 6, kInk);
  label.AddText(nullptr, 5, 6, kInk);
  EXPECT_EQ(label.Items(), "1,2:one|3,4:two");
  // SetText replaces every kept item with the one given.
  label.SetText("three", 7, 8, kInk);
  EXPECT_EQ(label.Items(), "7,8:three");
  label.SetText("four", Vector2(9, 10), kInk);
  EXPECT_EQ(label.Items(), "9,10:four");
}

TEST_F(LabelTest, ACopyDrawsTheSameItemsWithTheSameFont) {
  auto* label = Make<Label>("original", Rect(0, 0, 400, 100));
  ASSERT_TRUE(label->SetFont(Song()));
  label->AddText("副本 copy", 10, 10, kInk);
  const Image original = Frame();
  // The copy draws only after the original is destroyed and a frame has gone, so it must match
  // with the font and items it holds itself.
  Label copy(*label);
  Windows().destroyWindow(label);
  ui_->Render();
  // 6 is the single-byte width of the 12-pixel face.
  EXPECT_EQ(copy.GetFontWidth(), 6);
  EXPECT_TRUE(SameRgb(Frame([&] { copy.Render(); }), original));
}

TEST_F(LabelTest, WithoutAFontNothingIsLaidOutOrDrawn) {
  LabelProbe label;
  EXPECT_EQ(label.GetFontWidth(), 0);
  RECT rect{0, 0, 100, 100};
  // With no font, even calculating leaves the rectangle as given.
  label.AddText("no font", -1, &rect, Label::FormatCalcRect, kInk);
  EXPECT_EQ(Str(rect), "0,0,100,100");
  label.AddText("no font", -1, &rect, 0, kInk);
  EXPECT_EQ(label.Items(), "");
  label.AddText("kept", 1, 1, kInk);
  label.setWindowRect(0, 0, 100, 100);
  EXPECT_EQ(Lit(Frame([&] {
              label.Render();
              label.Render("now", 1, 1, kInk);
            })),
            0);
  // A font that cannot be set up is reported, and draws nothing.
  d3d8::FailNext(d3d8::Op::CreateTexture, 0, 1);  // the cache's first set-up succeeds, the label's fails
  EXPECT_FALSE(label.SetFont(Song()));
  EXPECT_EQ(Lit(Frame([&] { label.Render(); })), 0);
  // With no failure queued, the next try succeeds and brings back the width and the drawing.
  EXPECT_TRUE(label.SetFont(Song()));
  EXPECT_EQ(label.GetFontWidth(), 6);
  EXPECT_GT(Lit(Frame([&] { label.Render(); })), 0);
}

}  // namespace

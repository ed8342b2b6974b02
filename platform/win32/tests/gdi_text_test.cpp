// Fonts and text: the Song face behind "宋体" with its measured metrics, GBK
// decoding, text alignment and background, and the DrawTextA layout (on the
// built-in cell face, so that layouts do not depend on a font file).

#include <string>

#include "gdi_test_support.h"

namespace {

using gdi_test::Canvas;
using gdi_test::GdiTest;
using gdi_test::SameRect;
using gdi_test::Str;

// Each test inherits the leak check, so every font must be deleted and every TextCanvas destroyed
// before the test returns.
class TextTest : public GdiTest {};

// A positive height asks for the cell height, and width 0 leaves the width to the face; the font
// is never italic, underlined or struck out.
HFONT Font(int height, const char* face, int weight = FW_NORMAL) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, face);
}

// White on black, as the engine's glyph cache draws.
struct TextCanvas : Canvas {
  // The canvas starts black, so Ink(0) and Count(0xFFFFFF) see only what the text drew.
  TextCanvas(int w, int h, HFONT font) : Canvas(w, h) {
    old = SelectObject(dc(), font);
    SetTextColor(dc(), RGB(255, 255, 255));
    SetBkColor(dc(), RGB(0, 0, 0));
    SetTextAlign(dc(), TA_LEFT | TA_TOP);
  }
  // The destructor runs before Canvas's, so the font leaves the DC before the bitmap and DC are
  // freed; the tests then delete the font outside the canvas's scope, where it is no longer
  // selected.
  ~TextCanvas() { SelectObject(dc(), old); }
  HGDIOBJ old;
};

// The source must hold these as GBK bytes; the size check on kZhong guards that.
const char kSong[] = "宋体";  // GBK bytes
const char kZhong[] = "中";   // one GBK character (D6 D0)

TEST_F(TextTest, SongFaceAt12PixelsHasTheMeasuredMetrics) {
  ASSERT_EQ(std::string(kZhong).size(), 2u);
  HFONT font = Font(12, kSong);
  EXPECT_EQ(standin::gdi::FaceOf(font), "AR PL UMing CN");
  {
    TextCanvas c(12, 12, font);
    ABCFLOAT abc{};
    ASSERT_TRUE(GetCharABCWidthsFloatA(c.dc(), 'A', 'A', &abc));
    EXPECT_EQ(static_cast<int>(abc.abcfB), 6);  // the glyph cache's cell is 12
    int widths[256];
    // Every single-byte code, lead bytes included, reports half the 12-pixel cell.
    ASSERT_TRUE(GetCharWidthA(c.dc(), 0, 255, widths));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(widths[i], 6) << i;
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), kZhong, 2, &size));
    EXPECT_EQ(size.cx, 12);
    EXPECT_EQ(size.cy, 12);
    // Three bytes, "A" plus one pair: 6 + 12 = 18.
    GetTextExtentPoint32A(c.dc(), "A中", 3, &size);
    EXPECT_EQ(size.cx, 18);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 12);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 12);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    EXPECT_EQ(tm.tmMaxCharWidth, 12);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    // GB2312_CHARSET comes back although DEFAULT_CHARSET was asked.
    EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
    char face[LF_FACESIZE];
    // The count includes the terminating null: four GBK bytes plus one gives 5. The name returned
    // is the one asked for, not the mapped family.
    EXPECT_EQ(GetTextFaceA(c.dc(), sizeof(face), face), 5);
    EXPECT_STREQ(face, kSong);
  }
  DeleteObject(font);
}

TEST_F(TextTest, WhiteOnBlackLightsPixelsInsideTheGlyphBox) {
  HFONT font = Font(12, kSong);
  struct Case {
    const char* name;
    const char* text;
    int advance;
  };
  // The advance bounds the ink on the right: 6 for one byte, a full 12-pixel cell for one pair.
  for (const Case& t : {Case{"A", "A", 6}, Case{"GBK", kZhong, 12}}) {
    SCOPED_TRACE(t.name);
    TextCanvas c(24, 12, font);
    ASSERT_TRUE(TextOutA(c.dc(), 0, 0, t.text, static_cast<int>(std::strlen(t.text))));
    RECT ink = c.Ink(0);
    EXPECT_GT(c.Count(0xFFFFFF, RECT{0, 0, 24, 12}), 8);
    EXPECT_GE(ink.left, 0);
    EXPECT_LE(ink.right, t.advance);
    EXPECT_LE(ink.bottom, 12);
    // Small sizes come from the face's bitmap strikes: no grey pixels.
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{0, 0, 24, 12}) + c.Count(0, RECT{0, 0, 24, 12}), 24 * 12);
  }
  DeleteObject(font);
}

TEST_F(TextTest, FaceNamesMapToTheSongFaceOrTheirOwn) {
  struct Case {
    const char* name;
    std::string face;
    std::string family;
  };
  // Any face other than the cell face, even an unknown or empty one, maps to the Song family, yet
  // GetObjectA hands back the name exactly as given.
  const Case cases[] = {
      {"GBK", kSong, "AR PL UMing CN"},
      {"UTF-8", std::string(reinterpret_cast<const char*>(u8"宋体")), "AR PL UMing CN"},
      {"new song", "新宋体", "AR PL UMing CN"},
      {"unknown", "No Such Face", "AR PL UMing CN"},
      {"empty", "", "AR PL UMing CN"},
      {"cells", standin::gdi::kCellFace, standin::gdi::kCellFace},
  };
  for (const Case& c : cases) {
    HFONT f = Font(12, c.face.c_str());
    EXPECT_EQ(standin::gdi::FaceOf(f), c.family) << c.name;
    LOGFONTA lf{};
    EXPECT_EQ(GetObjectA(f, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    EXPECT_EQ(std::string(lf.lfFaceName), c.face);
    EXPECT_EQ(lf.lfHeight, 12);
    DeleteObject(f);
  }
  // Every font takes the cell face on request.
  standin::gdi::UseCellFaceForAll(true);
  HFONT f = Font(12, kSong);
  EXPECT_EQ(standin::gdi::FaceOf(f), standin::gdi::kCellFace);
  DeleteObject(f);
  HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(standin::gdi::FaceOf(gui), standin::gdi::kCellFace);
  // It is switched off again so that the stock font maps back to the Song family within the same
  // test.
  standin::gdi::UseCellFaceForAll(false);
  EXPECT_EQ(standin::gdi::FaceOf(gui), "AR PL UMing CN");
}

TEST_F(TextTest, HeavyWeightsAreDrawnBold) {
  for (const char* face : {kSong, standin::gdi::kCellFace}) {
    SCOPED_TRACE(face);
    HFONT normal = Font(12, face, FW_NORMAL);
    HFONT bold = Font(12, face, FW_SEMIBOLD);
    int counts[2], widths[2];
    for (int i = 0; i < 2; ++i) {
      TextCanvas c(16, 12, i ? bold : normal);
      TextOutA(c.dc(), 0, 0, "A", 1);
      counts[i] = c.Count(0xFFFFFF, RECT{0, 0, 16, 12});
      GetCharWidthA(c.dc(), 'A', 'A', &widths[i]);
    }
    EXPECT_GT(counts[1], counts[0]);
    // FW_SEMIBOLD already counts as heavy; on the Song face the advance grows from 6 to 7.
    EXPECT_EQ(widths[1], widths[0] + 1);
    DeleteObject(normal);
    DeleteObject(bold);
  }
}

// Fonts of one face and size differ in their style: each keeps its own,
// whichever was used first.
TEST_F(TextTest, FontsOfOneFaceAndSizeKeepTheirOwnStyle) {
  for (const char* face : {kSong, standin::gdi::kCellFace}) {
    SCOPED_TRACE(face);
    struct Case {
      const char* name;
      int weight;
      DWORD italic, underline, strike_out;
    };
    // "underlined" comes before "plain", so plain text drawn in a style left over from the first
    // font would show as a line.
    const Case cases[] = {
        {"underlined", FW_NORMAL, 0, 1, 0}, {"plain", FW_NORMAL, 0, 0, 0}, {"struck out", FW_NORMAL, 0, 0, 1},
        {"italic", FW_NORMAL, 1, 0, 0},     {"medium", FW_MEDIUM, 0, 0, 0},
    };
    int plain_ink = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      HFONT font = CreateFontA(12, 0, 0, 0, c.weight, c.italic, c.underline, c.strike_out, DEFAULT_CHARSET, 0, 0,
                               PROOF_QUALITY, 0, face);
      {
        TextCanvas canvas(12, 14, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &tm));
        EXPECT_EQ(tm.tmWeight, c.weight);
        EXPECT_EQ(tm.tmItalic, c.italic);
        EXPECT_EQ(tm.tmUnderlined, c.underline);
        EXPECT_EQ(tm.tmStruckOut, c.strike_out);
        // Two spaces at 6 each span the whole 12-pixel width, so a one-pixel line gives exactly 12
        // lit pixels.
        TextOutA(canvas.dc(), 0, 0, "  ", 2);  // spaces: only lines draw
        int ink = canvas.Count(0xFFFFFF, RECT{0, 0, 12, 14});
        if (c.underline || c.strike_out) {
          EXPECT_EQ(ink, 12);
        } else {
          EXPECT_EQ(ink, 0);
        }
        if (!c.underline && !c.strike_out && !c.italic && c.weight == FW_NORMAL) plain_ink = ink;
      }
      DeleteObject(font);
    }
    // Plain was drawn right after underlined and still lit nothing.
    EXPECT_EQ(plain_ink, 0);
  }
}

TEST_F(TextTest, InvalidGbkPairsDrawNothingAndAdvance) {
  HFONT font = Font(12, standin::gdi::kCellFace);
  {
    TextCanvas c(40, 12, font);
    // 'A', a lead byte with a byte that is no trail byte, 'B'.
    const char text[] =
        "A\x81\x20"
        "B";
    TextOutA(c.dc(), 0, 0, text, 4);
    // A cell-face glyph lights a 5 by 9 block (one pixel short of the advance, rows 1 to 9), hence
    // 45.
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{0, 0, 5, 12}), 45);
    // The broken pair 81 20 takes one full cell, x 6 to 18, and draws nothing, so B starts at 18;
    // the extent is 6 + 12 + 6 = 24.
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{5, 0, 18, 12}), 0);
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{18, 0, 23, 12}), 45);
    SIZE s;
    GetTextExtentPoint32A(c.dc(), text, 4, &s);
    EXPECT_EQ(s.cx, 24);
    // A lead byte at the end stands alone.
    GetTextExtentPoint32A(c.dc(), "A\x81", 2, &s);
    // The lone lead byte gets a half cell: 6 + 6 = 12.
    EXPECT_EQ(s.cx, 12);
    // Wide-character widths by code: a value above 0xFF is a pair.
    int w = 0;
    GetCharWidthA(c.dc(), 0xD6D0, 0xD6D0, &w);
    EXPECT_EQ(w, 12);
  }
  DeleteObject(font);
}

// Worked from (20,20): right alignment ends the text at x 20, so it starts at 8; center starts at
// 20 - 6 = 14; baseline puts the cell top at 20 - 10 = 10; bottom puts it at 20 - 12 = 8.
TEST_F(TextTest, TextAlignmentPlacesTheCell) {
  // Cell face at 12: ascent 10; "AB" is 12 wide; ink from one pixel below
  // the cell top to the baseline, one pixel short of each advance.
  HFONT font = Font(12, standin::gdi::kCellFace);
  struct Case {
    const char* name;
    UINT align;
    RECT ink;
  };
  const Case cases[] = {
      {"left top", TA_LEFT | TA_TOP, {20, 21, 31, 30}}, {"right", TA_RIGHT | TA_TOP, {8, 21, 19, 30}},
      {"center", TA_CENTER | TA_TOP, {14, 21, 25, 30}}, {"baseline", TA_LEFT | TA_BASELINE, {20, 11, 31, 20}},
      {"bottom", TA_LEFT | TA_BOTTOM, {20, 9, 31, 18}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    TextCanvas c(50, 40, font);
    SetTextAlign(c.dc(), t.align);
    SetBkMode(c.dc(), TRANSPARENT);
    TextOutA(c.dc(), 20, 20, "AB", 2);
    RECT ink = c.Ink(0);
    EXPECT_TRUE(SameRect(ink, t.ink)) << Str(ink);
  }
  {
    // Opaque background fills the text cell; the current position advances.
    TextCanvas c(50, 40, font);
    SetBkColor(c.dc(), RGB(0, 0, 255));
    // With TA_UPDATECP the x and y given to TextOutA are ignored, and drawing starts at the
    // current position (2,3).
    SetTextAlign(c.dc(), TA_UPDATECP);
    MoveToEx(c.dc(), 2, 3, nullptr);
    TextOutA(c.dc(), 0, 0, "AB", 2);
    TextOutA(c.dc(), 0, 0, "C", 1);
    EXPECT_TRUE(SameRect(c.Ink(0), RECT{2, 3, 20, 15})) << Str(c.Ink(0));
    // Three glyphs make a cell 18 by 12 at (2,3); its 216 pixels minus 3 × 45 glyph pixels leaves
    // 81 blue.
    EXPECT_EQ(c.Count(0x0000FF, RECT{0, 0, 50, 40}), 18 * 12 - 3 * 45);
    POINT p;
    MoveToEx(c.dc(), 0, 0, &p);
    // The position advanced by 18 from x 2.
    EXPECT_EQ(p.x, 20);
  }
  {
    // ExtTextOutA with ETO_OPAQUE and no text fills the rectangle.
    TextCanvas c(10, 10, font);
    SetBkColor(c.dc(), RGB(0, 255, 0));
    RECT r{1, 1, 4, 4};
    EXPECT_TRUE(ExtTextOutA(c.dc(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    // The 3 by 3 rectangle, 9 pixels, is filled although no characters are given.
    EXPECT_EQ(c.Count(0x00FF00, RECT{0, 0, 10, 10}), 9);
  }
  DeleteObject(font);
}

TEST_F(TextTest, DrawTextMeasuresLikeWindows) {
  HFONT font = Font(12, standin::gdi::kCellFace);
  Canvas c(10, 10);
  HGDIOBJ old = SelectObject(c.dc(), font);
  struct Case {
    const char* name;
    const char* text;
    UINT format;
    LONG width;      // of the rectangle given (left 0, top 0)
    LONG out_right;  // of the computed rectangle
    LONG out_bottom;
  };
  // Worked cases: word break in 30 pixels fits 5 cells, so "AAAA BBBB CC" gives three lines, at
  // most 24 wide and 36 tall. Four pairs fit two per line, 24 by 24. Tabs default to 8 average
  // widths, so B lands at 48 and ends at 54.
  const UINT calc = DT_CALCRECT;
  const Case cases[] = {
      {"one line", "ABC", calc, 0, 18, 12},
      {"two lines", "AB\nCDE", calc, 0, 18, 24},
      {"trailing line feed", "AB\n", calc, 0, 12, 12},
      {"trailing CR LF", "AB\r\n", calc, 0, 12, 12},
      {"two line feeds", "AB\n\n", calc, 0, 12, 24},
      {"only a line feed", "\n", calc, 0, 0, 12},
      {"CR LF is one break", "AB\r\nC", calc, 0, 12, 24},
      {"single line keeps the line feed", "A\nB", calc | DT_SINGLELINE, 0, 18, 12},
      {"word break", "AAAA BBBB CC", calc | DT_WORDBREAK, 30, 24, 36},
      {"long word widens", "ABCDEFGH", calc | DT_WORDBREAK, 30, 48, 12},
      {"double-byte breaks", "中中中中", calc | DT_WORDBREAK, 30, 24, 24},
      {"prefix", "&File", calc, 0, 24, 12},
      {"doubled prefix", "&&A", calc, 0, 12, 12},
      {"no prefix", "&File", calc | DT_NOPREFIX, 0, 30, 12},
      {"ellipsis", "ABCDEFGHIJ", calc | DT_SINGLELINE | DT_END_ELLIPSIS, 30, 30, 12},
      {"tabs", "A\tB", calc | DT_EXPANDTABS, 0, 54, 12},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // DT_CALCRECT keeps left and top and sets right and bottom.
    RECT r{0, 0, t.width, 0};
    int h = DrawTextA(c.dc(), t.text, -1, &r, t.format);
    EXPECT_EQ(h, t.out_bottom);
    EXPECT_TRUE(SameRect(r, RECT{0, 0, t.out_right, t.out_bottom})) << Str(r);
  }
  RECT r{5, 5, 9, 9};
  EXPECT_EQ(DrawTextA(c.dc(), "", -1, &r, DT_CALCRECT), 0);
  // A count of 1 measures only "A": 5 + 6 = 11 wide, 5 + 12 = 17 tall.
  EXPECT_EQ(DrawTextA(c.dc(), "AB", 1, &r, DT_CALCRECT), 12);
  EXPECT_TRUE(SameRect(r, RECT{5, 5, 11, 17}));
  SelectObject(c.dc(), old);
  DeleteObject(font);
}

TEST_F(TextTest, DrawTextPlacesLinesInTheRectangle) {
  HFONT font = Font(12, standin::gdi::kCellFace);
  struct Case {
    const char* name;
    const char* text;
    UINT format;
    int result;
    RECT ink;
  };
  // In the 60 by 30 rectangle, centring puts "AB" at x (60 - 12) / 2 = 24 and y (30 - 12) / 2 = 9,
  // so the result is the line bottom, 21. Twelve letters are 72 wide: clipped, ink stops at 59;
  // unclipped, at 66 + 5 = 71. A tab of 2 average widths is 12, so B starts at 12.
  const Case cases[] = {
      {"top left", "AB", 0, 12, {0, 1, 11, 10}},
      {"centred", "AB", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 21, {24, 10, 35, 19}},
      {"right bottom", "AB", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 30, {48, 19, 59, 28}},
      {"lines centred", "AB\nABCD", DT_CENTER, 24, {18, 1, 41, 22}},
      {"clipped", "ABCDEFGHIJKL", 0, 12, {0, 1, 59, 10}},
      {"not clipped", "ABCDEFGHIJKL", DT_NOCLIP, 12, {0, 1, 71, 10}},
      // With DT_TABSTOP the second byte is the tab size in average widths.
      {"tab stops", "A\tB", DT_EXPANDTABS | DT_TABSTOP | (2 << 8), 12, {0, 1, 17, 10}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    TextCanvas c(80, 40, font);
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{0, 0, 60, 30};
    EXPECT_EQ(DrawTextA(c.dc(), t.text, -1, &r, t.format), t.result);
    EXPECT_TRUE(SameRect(c.Ink(0), t.ink)) << Str(c.Ink(0));
  }
  {
    // A prefixed character is underlined below the baseline.
    TextCanvas c(20, 14, font);
    RECT r{0, 0, 20, 14};
    DrawTextA(c.dc(), "&AB", -1, &r, DT_SINGLELINE);
    // Row 11 lies below the baseline at 10; the underline spans A's whole 6-pixel advance, and
    // rows 1 to 9 still hold the two 45-pixel glyphs.
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{0, 11, 20, 12}), 6);
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{0, 1, 20, 10}), 90);
  }
  DeleteObject(font);
}

TEST_F(TextTest, AStatusLineWithATrailingLineFeedIsOneLineOfRealGlyphs) {
  HFONT font = Font(12, kSong);
  {
    TextCanvas c(200, 30, font);
    SetBkMode(c.dc(), TRANSPARENT);
    const char* status = "正在下载更新文件.....\n";
    RECT r{4, 4, 0, 0};
    // The trailing line feed adds no second line, so the height is one 12-pixel line.
    EXPECT_EQ(DrawTextA(c.dc(), status, -1, &r, DT_CALCRECT), 12);
    EXPECT_TRUE(SameRect(r, RECT{4, 4, 4 + 8 * 12 + 5 * 6, 16})) << Str(r);
    // The rectangle is the one just computed, so the drawn ink must stay inside it.
    DrawTextA(c.dc(), status, -1, &r, 0);
    RECT ink = c.Ink(0);
    EXPECT_GE(ink.left, 4);
    EXPECT_GE(ink.top, 4);
    EXPECT_LE(ink.right, r.right);
    EXPECT_LE(ink.bottom, 16);
    EXPECT_GT(c.Count(0xFFFFFF, r), 200);
  }
  DeleteObject(font);
}

}  // namespace

// Drawing: raster operations, the masked blit, stretching, rectangles with
// pens and brushes, edges, focus rectangles, pixels, saved states, alpha and
// transparent blits, system colours and MulDiv.

#include "standin/detail/gdi_draw.h"

#include "gdi_test_support.h"

namespace {

using gdi_test::Canvas;
using gdi_test::GdiTest;

class DrawTest : public GdiTest {};

TEST_F(DrawTest, RasterOperationsCombineSourceDestinationAndPattern) {
  const COLORREF src = RGB(0xF0, 0x0F, 0x33);
  const COLORREF dst = RGB(0xCC, 0x55, 0x0F);
  const COLORREF pat = RGB(0x81, 0x18, 0xFF);
  // Turns a COLORREF, 0x00BBGGRR, into 0xRRGGBB, the form Canvas::At returns.
  auto argb = [](COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
  const uint32_t s = argb(src), d = argb(dst), p = argb(pat);
  struct Case {
    const char* name;
    DWORD rop;
    uint32_t expected;
  };
  // SRCPAINT gives 0xF00F33 | 0xCC550F = 0xFC5F3F. PSDPxax is ((D ^ P) & S) ^ P: where a source
  // bit is 1 the destination bit remains, where it is 0 the pattern bit is taken. Masking with
  // 0xFFFFFF drops the top byte that ~ sets.
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, s},
      {"SRCPAINT", SRCPAINT, s | d},
      {"SRCAND", SRCAND, s & d},
      {"SRCINVERT", SRCINVERT, s ^ d},
      {"SRCERASE", SRCERASE, s & ~d & 0xFFFFFF},
      {"NOTSRCCOPY", NOTSRCCOPY, ~s & 0xFFFFFF},
      {"MERGECOPY", MERGECOPY, p & s},
      {"PATCOPY", PATCOPY, p},
      {"PATINVERT", PATINVERT, p ^ d},
      {"DSTINVERT", DSTINVERT, ~d & 0xFFFFFF},
      {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, 0xFFFFFF},
      {"DPSoo (0xFE02E2)", 0x00FE02E2, p | s | d},
      {"PSDPxax (0xB8074A)", 0x00B8074A, (p & ~s) | (d & s)},
  };
  // One source canvas serves every case; only the target is rebuilt, since each rop changes it.
  Canvas source(2, 2, src);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas target(2, 2, dst);
    // The pattern is the brush selected in the destination DC.
    HBRUSH brush = CreateSolidBrush(pat);
    HGDIOBJ old = SelectObject(target.dc(), brush);
    // Only column 0 is blitted, so column 1 shows the untouched destination.
    EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 1, 2, source.dc(), 0, 0, c.rop));
    EXPECT_EQ(target.At(0, 0), c.expected);
    EXPECT_EQ(target.At(0, 1), c.expected);
    EXPECT_EQ(target.At(1, 0), d);  // outside the blit
    SelectObject(target.dc(), old);
    DeleteObject(brush);
  }
}

// The skinned button's drawing: image XOR, mask AND, image XOR. Where the
// mask is white the background survives; where it is black the image shows.
TEST_F(DrawTest, MaskedBlitKeepsTheBackgroundUnderWhiteMaskPixels) {
  // Per pixel the three steps give ((B ^ I) & M) ^ I: with M all ones that is B, with M zero it is
  // I.
  Canvas background(4, 1);
  const COLORREF back[4] = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(1, 2, 3), RGB(255, 255, 255)};
  // Four different background colours, white at x 3, show each survives only under its own mask
  // pixel.
  for (int x = 0; x < 4; ++x) SetPixel(background.dc(), x, 0, back[x]);
  Canvas image(4, 1, RGB(90, 180, 45));
  Canvas mask(4, 1, RGB(0, 0, 0));
  SetPixel(mask.dc(), 0, 0, RGB(255, 255, 255));
  SetPixel(mask.dc(), 3, 0, RGB(255, 255, 255));
  Canvas work(4, 1);
  BitBlt(work.dc(), 0, 0, 4, 1, background.dc(), 0, 0, SRCCOPY);
  BitBlt(work.dc(), 0, 0, 4, 1, image.dc(), 0, 0, SRCINVERT);
  BitBlt(work.dc(), 0, 0, 4, 1, mask.dc(), 0, 0, SRCAND);
  BitBlt(work.dc(), 0, 0, 4, 1, image.dc(), 0, 0, SRCINVERT);
  EXPECT_EQ(work.At(0, 0), background.At(0, 0));
  EXPECT_EQ(work.At(3, 0), background.At(3, 0));
  EXPECT_EQ(work.At(1, 0), image.At(1, 0));
  EXPECT_EQ(work.At(2, 0), image.At(2, 0));
}

TEST_F(DrawTest, StretchBltScalesMirrorsAndAverages) {
  // A 2 x 2 source: red, green / blue, white.
  Canvas src(2, 2);
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(0, 255, 0));
  SetPixel(src.dc(), 0, 1, RGB(0, 0, 255));
  SetPixel(src.dc(), 1, 1, RGB(255, 255, 255));
  {
    Canvas big(6, 4);
    // 2 to 6 columns and 2 to 4 rows make each source pixel a 3 x 2 block of 6.
    EXPECT_TRUE(StretchBlt(big.dc(), 0, 0, 6, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(big.Count(0xFF0000, RECT{0, 0, 3, 2}), 6);
    EXPECT_EQ(big.Count(0x00FF00, RECT{3, 0, 6, 2}), 6);
    EXPECT_EQ(big.Count(0x0000FF, RECT{0, 2, 3, 4}), 6);
    EXPECT_EQ(big.Count(0xFFFFFF, RECT{3, 2, 6, 4}), 6);
  }
  {
    // A negative width mirrors.
    Canvas mirrored(2, 2);
    // Starting at x 2 with width -2 covers columns 1 and 0, so the source order flips.
    StretchBlt(mirrored.dc(), 2, 0, -2, 2, src.dc(), 0, 0, 2, 2, SRCCOPY);  // columns 0 and 1
    EXPECT_EQ(mirrored.At(0, 0), 0x00FF00u);
    EXPECT_EQ(mirrored.At(1, 0), 0xFF0000u);
  }
  {
    // Shrinking to one pixel: a sample without halftone, the average with it.
    Canvas one(1, 1);
    // The default mode may pick any one of the four source pixels.
    StretchBlt(one.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 2, SRCCOPY);
    uint32_t sample = one.At(0, 0);
    EXPECT_TRUE(sample == 0xFF0000u || sample == 0x00FF00u || sample == 0x0000FFu || sample == 0xFFFFFFu);
    // Returns the previous mode, BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(one.dc(), HALFTONE), BLACKONWHITE);
    StretchBlt(one.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 2, SRCCOPY);
    // Each channel averages two 255s and two 0s: 510 / 4 = 127.5, shown as 0x80.
    EXPECT_EQ(one.At(0, 0), 0x808080u);
    EXPECT_EQ(GetStretchBltMode(one.dc()), HALFTONE);
  }
  {
    // Overlapping copy within one bitmap reads the old pixels.
    Canvas row(4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(row.dc(), x, 0, RGB(x, 0, 0));
    // Copying right by one within the same row must read pixels before overwriting them; a
    // left-to-right copy in place would spread 0 across the row.
    BitBlt(row.dc(), 1, 0, 3, 1, row.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(row.At(1, 0), 0x000000u);
    EXPECT_EQ(row.At(2, 0), 0x010000u);
    EXPECT_EQ(row.At(3, 0), 0x020000u);
  }
  {
    // Plain copies reaching past either side of the source leave the
    // destination alone where there is no source pixel.
    Canvas wide(6, 1, RGB(9, 9, 9));
    // The source is 2 wide and the blit covers destination x 1 to 4. At source x -2, destination x
    // 1 and 2 fall before the source and x 3 and 4 get red and green; at 5 nothing overlaps. x 0
    // and 5 lie outside the blit.
    struct Case {
      int src_x;
      std::vector<uint32_t> expected;
    } cases[] = {
        {0, {0x090909, 0xFF0000, 0x00FF00, 0x090909, 0x090909, 0x090909}},
        {-2, {0x090909, 0x090909, 0x090909, 0xFF0000, 0x00FF00, 0x090909}},
        {1, {0x090909, 0x00FF00, 0x090909, 0x090909, 0x090909, 0x090909}},
        {5, {0x090909, 0x090909, 0x090909, 0x090909, 0x090909, 0x090909}},
    };
    for (const Case& c : cases) {
      wide.Fill(RGB(9, 9, 9));
      EXPECT_TRUE(BitBlt(wide.dc(), 1, 0, 4, 1, src.dc(), c.src_x, 0, SRCCOPY));
      for (int x = 0; x < 6; ++x) EXPECT_EQ(wide.At(x, 0), c.expected[x]) << "source x " << c.src_x << ", pixel " << x;
    }
  }
}

TEST_F(DrawTest, RectangleUsesThePenOutlineAndTheBrushInside) {
  Canvas c(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old_pen = SelectObject(c.dc(), pen);
  HGDIOBJ old_brush = SelectObject(c.dc(), brush);
  // Right and bottom are exclusive: the outline covers x 1 to 5 and y 1 to 4, 2 x 5 + 2 x 4 - 4 =
  // 14 pixels, and the inside is 3 x 2 = 6.
  EXPECT_TRUE(Rectangle(c.dc(), 1, 1, 6, 5));
  EXPECT_EQ(c.Count(0xFF0000, RECT{0, 0, 10, 10}), 14);  // 5 x 4 outline
  EXPECT_EQ(c.Count(0x0000FF, RECT{2, 2, 5, 4}), 6);
  EXPECT_EQ(c.At(6, 1), 0u);
  EXPECT_EQ(c.At(1, 5), 0u);

  // Without a pen the inside is one pixel smaller on the right and bottom.
  c.Fill(0);
  // With the null pen the brush fills x 1 to 4 and y 1 to 3, 4 x 3 = 12.
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.Count(0x0000FF, RECT{0, 0, 10, 10}), 12);
  EXPECT_EQ(c.Ink(0).right, 5);

  // The white background of a control: the outline in the DC's pen (black
  // by default), the inside white.
  c.Fill(RGB(9, 9, 9));
  // old_pen is the DC's original pen, black.
  SelectObject(c.dc(), old_pen);
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  // The 10 x 10 outline is 2 x 10 + 2 x 10 - 4 = 36 pixels and leaves 8 x 8 = 64 inside.
  Rectangle(c.dc(), 0, 0, 10, 10);
  EXPECT_EQ(c.Count(0x000000, RECT{0, 0, 10, 10}), 36);
  EXPECT_EQ(c.Count(0xFFFFFF, RECT{0, 0, 10, 10}), 64);

  // A hollow brush leaves the inside alone; XOR pens invert twice to nothing.
  c.Fill(RGB(9, 9, 9));
  SelectObject(c.dc(), GetStockObject(HOLLOW_BRUSH));
  SelectObject(c.dc(), GetStockObject(WHITE_PEN));
  EXPECT_EQ(SetROP2(c.dc(), R2_XORPEN), R2_COPYPEN);
  Rectangle(c.dc(), 0, 0, 10, 10);
  // White XOR 0x090909 is 0xF6F6F6 on the outline; the hollow brush leaves (5, 5) alone.
  EXPECT_EQ(c.At(0, 0), 0xF6F6F6u);
  EXPECT_EQ(c.At(5, 5), 0x090909u);
  Rectangle(c.dc(), 0, 0, 10, 10);
  EXPECT_EQ(c.Count(0x090909, RECT{0, 0, 10, 10}), 100);

  SelectObject(c.dc(), old_pen);
  SelectObject(c.dc(), old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST_F(DrawTest, LinesSkipTheirLastPoint) {
  Canvas c(8, 8);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  POINT prev{1, 1};
  // prev starts at (1, 1) so the test sees MoveToEx write the old position, the origin.
  MoveToEx(c.dc(), 0, 0, &prev);
  EXPECT_EQ(prev.x, 0);
  // Each LineTo draws from the current point up to but not including its end, so (0..4, 0) then
  // (5, 0..4): 10 pixels, with (5, 0) drawn as the start of the second line.
  LineTo(c.dc(), 5, 0);
  LineTo(c.dc(), 5, 5);
  EXPECT_EQ(c.Count(0x00FF00, RECT{0, 0, 8, 8}), 10);
  EXPECT_EQ(c.At(5, 0), 0x00FF00u);
  EXPECT_EQ(c.At(5, 5), 0u);
  SelectObject(c.dc(), old);
  DeleteObject(pen);
}

TEST_F(DrawTest, FramesEdgesAndFocusRectangles) {
  Canvas c(10, 10, RGB(1, 1, 1));
  RECT r{2, 2, 8, 8};
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
  // A one-pixel frame round 6 x 6: 2 x 6 + 2 x 6 - 4 = 20.
  FrameRect(c.dc(), &r, brush);
  EXPECT_EQ(c.Count(0xFF00FF, RECT{0, 0, 10, 10}), 20);
  DeleteObject(brush);

  // Raised: light outer top-left, dark outer bottom-right, then the inner
  // ring; sunken the other way round.
  struct Case {
    UINT edge;
    COLORREF outer_tl, outer_br, inner_tl, inner_br;
  };
  // Colours come from GetSysColor, so the cases follow the system colour table rather than fixed
  // values.
  const Case cases[] = {
      {EDGE_RAISED, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT),
       GetSysColor(COLOR_BTNSHADOW)},
      {EDGE_SUNKEN, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW),
       GetSysColor(COLOR_3DLIGHT)},
  };
  for (const Case& e : cases) {
    c.Fill(RGB(1, 1, 1));
    RECT er{0, 0, 10, 10};
    // BF_ADJUST shrinks er past both rings, from (0, 0, 10, 10) to (2, 2, 8, 8), and BF_MIDDLE
    // fills what is left with the button face colour.
    EXPECT_TRUE(DrawEdge(c.dc(), &er, e.edge, BF_RECT | BF_ADJUST | BF_MIDDLE));
    // Samples: (5, 0) and (0, 5) are the outer top and left, (5, 9) and (9, 5) the outer bottom
    // and right, then (5, 1) and (8, 5) lie on the inner ring.
    EXPECT_EQ(GetPixel(c.dc(), 5, 0), e.outer_tl);
    EXPECT_EQ(GetPixel(c.dc(), 0, 5), e.outer_tl);
    EXPECT_EQ(GetPixel(c.dc(), 5, 9), e.outer_br);
    EXPECT_EQ(GetPixel(c.dc(), 9, 5), e.outer_br);
    EXPECT_EQ(GetPixel(c.dc(), 5, 1), e.inner_tl);
    EXPECT_EQ(GetPixel(c.dc(), 8, 5), e.inner_br);
    EXPECT_EQ(GetPixel(c.dc(), 5, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(gdi_test::SameRect(er, RECT{2, 2, 8, 8}));
  }

  // The focus rectangle inverts a dotted outline; twice restores the pixels.
  c.Fill(RGB(1, 1, 1));
  RECT f{1, 1, 9, 9};
  DrawFocusRect(c.dc(), &f);
  // Inverting 0x010101 gives 0xFEFEFE; only every other outline pixel is inverted, so (2, 1) keeps
  // its colour and the 28-pixel outline yields 14.
  EXPECT_EQ(c.At(1, 1), 0xFEFEFEu);
  EXPECT_EQ(c.At(2, 1), 0x010101u);
  EXPECT_EQ(c.At(5, 5), 0x010101u);
  EXPECT_EQ(c.Count(0xFEFEFE, RECT{0, 0, 10, 10}), 14);
  DrawFocusRect(c.dc(), &f);
  EXPECT_EQ(c.Count(0x010101, RECT{0, 0, 10, 10}), 100);
}

TEST_F(DrawTest, FillRectTakesSystemColourIndexesAndPatBltTheBrush) {
  Canvas c(4, 4);
  RECT r{0, 0, 2, 2};
  // A brush handle of COLOR_BTNFACE + 1 means that system colour, not a brush object.
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), GetSysColor(COLOR_BTNFACE));
  FillRect(c.dc(), &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), GetSysColor(COLOR_HIGHLIGHT));
  SelectObject(c.dc(), GetStockObject(GRAY_BRUSH));
  // PatBlt paints with the selected brush; the stock gray is 0x808080.
  EXPECT_TRUE(PatBlt(c.dc(), 2, 2, 2, 2, PATCOPY));
  EXPECT_EQ(c.At(3, 3), 0x808080u);
  // DSTINVERT needs no brush: 0x808080 inverts to 0x7F7F7F.
  EXPECT_TRUE(PatBlt(c.dc(), 0, 0, 4, 4, DSTINVERT));
  EXPECT_EQ(c.At(3, 3), 0x7F7F7Fu);
  // SRCCOPY needs a source, which PatBlt lacks, so it fails.
  EXPECT_FALSE(PatBlt(c.dc(), 0, 0, 4, 4, SRCCOPY));
}

TEST_F(DrawTest, SavedStatesComeBackWithTheirObjects) {
  Canvas c(4, 4);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HGDIOBJ original = SelectObject(c.dc(), red);
  SetTextColor(c.dc(), RGB(1, 2, 3));
  // Save 1 holds the red brush, the original pen, text 1, 2, 3 and no clip.
  int first = SaveDC(c.dc());
  EXPECT_EQ(first, 1);
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  SelectObject(c.dc(), pen);
  SetTextColor(c.dc(), RGB(4, 5, 6));
  IntersectClipRect(c.dc(), 0, 0, 1, 1);
  // Save 2 holds the black brush, the created pen, text 4, 5, 6 and the 1 x 1 clip.
  EXPECT_EQ(SaveDC(c.dc()), 2);
  SetBkMode(c.dc(), TRANSPARENT);
  // -1 restores the latest save, 2, undoing only the TRANSPARENT set after it.
  EXPECT_TRUE(RestoreDC(c.dc(), -1));
  EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
  EXPECT_EQ(GetTextColor(c.dc()), RGB(4, 5, 6));
  // Restoring save 1 discards it and every later save, so a further RestoreDC(1) fails.
  EXPECT_TRUE(RestoreDC(c.dc(), first));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 2, 3));
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_BRUSH), red);
  EXPECT_FALSE(RestoreDC(c.dc(), 1));  // nothing saved any more
  RECT box;
  // The clip was narrowed only after save 1, so the box is the whole 4 x 4 canvas again.
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 4);
  // The pen selected in a discarded state is free again.
  EXPECT_TRUE(DeleteObject(pen));
  // original is the DC's first brush; putting it back frees red for deletion.
  EXPECT_EQ(SelectObject(c.dc(), original), red);
  EXPECT_TRUE(DeleteObject(red));
}

TEST_F(DrawTest, DeletingASelectedFontOrBrushWaitsUntilItIsDeselected) {
  Canvas c(2, 2);
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(c.dc(), brush);
  // Deleting a selected brush reports success but leaves it live and still painting until it is
  // deselected.
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(standin::gdi::Live().brushes, 1);
  PatBlt(c.dc(), 0, 0, 2, 2, PATCOPY);
  EXPECT_EQ(c.At(0, 0), 0x00FF00u);
  // Deselecting completes the deletion: no live brushes remain and the handle is no longer an
  // object.
  SelectObject(c.dc(), old);
  EXPECT_EQ(standin::gdi::Live().brushes, 0);
  EXPECT_EQ(GetObjectType(brush), 0u);
  // Unlike the selected bitmap, this deletion succeeded, yet it is still counted.
  EXPECT_EQ(standin::gdi::DeletesOfSelectedObjects(), 1);
  standin::gdi::Reset();
}

TEST_F(DrawTest, PixelsOutsideTheBitmapOrClipAreInvalid) {
  Canvas c(3, 3);
  // x 3 equals the width of 3, so it is outside.
  EXPECT_EQ(SetPixel(c.dc(), 3, 0, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc(), -1, 0), CLR_INVALID);
  IntersectClipRect(c.dc(), 0, 0, 1, 1);
  EXPECT_EQ(SetPixel(c.dc(), 1, 1, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), CLR_INVALID);
  // Only (0, 0) is inside the 1 x 1 clip, and SetPixel returns the colour set.
  EXPECT_EQ(SetPixel(c.dc(), 0, 0, RGB(1, 1, 1)), RGB(1, 1, 1));
  // The viewport origin moves logical coordinates.
  SelectClipRgn(c.dc(), nullptr);
  // Logical (0, 0) now maps to device (1, 1).
  SetViewportOrgEx(c.dc(), 1, 1, nullptr);
  SetPixel(c.dc(), 0, 0, RGB(9, 9, 9));
  EXPECT_EQ(c.At(1, 1), 0x090909u);
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
}

TEST_F(DrawTest, AlphaTransparentAndArgbBlits) {
  Canvas dst(2, 1, RGB(0, 0, 200));
  {
    // Premultiplied per-pixel alpha of 50%: red 128 over blue 200.
    Canvas src(2, 1);
    // The canvas's bitmap is a DIB section, so its bits can be written directly to give a pixel an
    // alpha.
    HDC dc = src.dc();
    BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The pixel's alpha is set through the bits.
    DIBSECTION ds{};
    GetObjectA(src.bitmap(), sizeof(ds), &ds);
    // 0x80800000: alpha 0x80 and red 0x80, already premultiplied.
    static_cast<uint32_t*>(ds.dsBm.bmBits)[0] = 0x80800000u;
    // Blue 200 scales by 255 - 128: 200 x 127 / 255 = 99.6, so 100; red adds 0x80 on 0, giving
    // 0x800064.
    EXPECT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, dc, 0, 0, 1, 1, per_pixel));
    EXPECT_EQ(dst.At(0, 0), (0x80u << 16) | 100u);
    // A constant alpha of 0 leaves the destination.
    BLENDFUNCTION none{AC_SRC_OVER, 0, 0, 0};
    AlphaBlend(dst.dc(), 0, 0, 1, 1, dc, 0, 0, 1, 1, none);
    EXPECT_EQ(dst.At(0, 0), (0x80u << 16) | 100u);
  }
  {
    Canvas src(2, 1, RGB(255, 0, 255));
    SetPixel(src.dc(), 1, 0, RGB(0, 255, 0));
    Canvas t(2, 1, RGB(7, 7, 7));
    // Source pixels equal to magenta are skipped, leaving 7, 7, 7.
    EXPECT_TRUE(TransparentBlt(t.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(t.At(0, 0), 0x070707u);
    EXPECT_EQ(t.At(1, 0), 0x00FF00u);
  }
  {
    // Not premultiplied ARGB, scaled: what GDI+ draws with.
    const uint32_t pixels[2] = {0xFFFF0000u, 0x8000FF00u};
    Canvas t(4, 1, RGB(0, 0, 0));
    // Two source pixels spread over four: x 1 takes the first and x 2 the second. The second,
    // green at alpha 0x80 over black, becomes 255 x 128 / 255 = 0x80 green.
    EXPECT_TRUE(standin::detail::DrawArgb(t.dc(), 0, 0, 4, 1, pixels, 2, 1, 2));
    EXPECT_EQ(t.At(1, 0), 0xFF0000u);
    EXPECT_EQ(t.At(2, 0), 0x008000u);
    // A null DC fails.
    EXPECT_FALSE(standin::detail::DrawArgb(nullptr, 0, 0, 4, 1, pixels, 2, 1, 2));
  }
}

TEST_F(DrawTest, MulDivRoundsHalfAwayFromZeroAndFailsWithMinusOne) {
  struct Case {
    int a, b, c, expected;
  };
  // Results round the exact quotient half away from zero: 10 x 3 / 4 = 7.5 gives 8, 5 / 3 = 1.67
  // gives 2. The product is kept wider than 32 bits, so 0x7FFFFFFF squared over 0x7FFFFFFF comes
  // back exact; 0x40000000 x 4 = 2^32 does not fit and gives -1, while -2^31 fits and is returned.
  const Case cases[] = {
      {10, 3, 4, 8},           // 7.5 rounds up
      {-10, 3, 4, -8},         // -7.5 rounds away from zero
      {10, -3, -4, 8},         //
      {7, 1, 2, 4},            //
      {5, 1, 3, 2},            // 1.67
      {1, 1, 3, 0},            // 0.33
      {2, 3, 0, -1},           // division by zero
      {0x40000000, 4, 1, -1},  // overflow
      {-0x40000000, 2, 1, INT32_MIN},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
      {100, 50, 200, 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

TEST_F(DrawTest, DeviceCapsDescribeA96DpiDisplay) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // A memory DC reports the same capabilities as the screen it was made from.
  for (HDC dc : {screen, mem}) {
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT, 0);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
  }
  // A null DC gives 0 and a printer DC cannot be made.
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
  EXPECT_EQ(CreateDCA("PRINTER", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

}  // namespace

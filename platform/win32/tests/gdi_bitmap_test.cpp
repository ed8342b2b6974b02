// Bitmaps: DIB section layouts, device bitmaps, the display format as
// GetDIBits reports it, reading and writing DIB bits, monochrome bitmaps and
// selection rules.

#include <cstring>

#include "gdi_test_support.h"

namespace {

using gdi_test::Canvas;
using gdi_test::GdiTest;

class BitmapTest : public GdiTest {};

// Fills only the header fields the tests vary; value-initialising leaves biSizeImage, the
// resolutions and the colour counts at zero. A positive height makes a bottom-up DIB and a
// negative one a top-down DIB, which several tests rely on.
BITMAPINFO Header(int width, int height, int bpp, DWORD compression = BI_RGB) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  info.bmiHeader.biCompression = compression;
  return info;
}

// A BITMAPINFO with room for three masks.
struct MaskedInfo {
  BITMAPINFOHEADER header;
  // The masks sit exactly where bmiColors starts in a BITMAPINFO, so casting a MaskedInfo lets a
  // BI_BITFIELDS header carry its red, green and blue masks; BI_RGB cases leave them zero.
  DWORD masks[3];
};

// Height -3 is top-down, so picture row 0 is memory row 0; height 3 is bottom-up, so picture row 0
// is the last memory row, 2.
TEST_F(BitmapTest, DibSectionRowsFollowTheHeightSign) {
  struct Case {
    LONG height;
    int memory_row_of_top;  // where picture row 0 lies in memory
  };
  for (Case c : {Case{-3, 0}, Case{3, 2}}) {
    SCOPED_TRACE(c.height);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = Header(4, c.height, 32);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* px = static_cast<uint32_t*>(bits);
    // 4 x 3 pixels of 32 bits are 12 words, the whole section, and a new section starts zeroed.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(px[i], 0u);  // zero filled
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(SetPixel(dc, 1, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
    // Pixels are stored blue, green, red, then a top byte that is masked off, so a little-endian
    // word reads 0x00RRGGBB and red is 0xFF0000. For height 3 the index is 2 * 4 + 1 = 9.
    EXPECT_EQ(px[c.memory_row_of_top * 4 + 1] & 0xFFFFFF, 0xFF0000u);
    // Writing the memory directly must show through GetPixel. Picture row 2 is memory row 2 -
    // memory_row_of_top: 2 when top-down, 0 when bottom-up; 0x000000FF sets only the blue byte.
    px[(2 - c.memory_row_of_top) * 4 + 3] = 0x000000FF;  // picture row 2, blue
    EXPECT_EQ(GetPixel(dc, 3, 2), RGB(0, 0, 255));
    // x 4 is one past the width of 4.
    EXPECT_EQ(GetPixel(dc, 4, 0), CLR_INVALID);

    DIBSECTION ds{};
    EXPECT_EQ(GetObjectA(bm, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmWidth, 4);
    // bmHeight is 3 for both signs, while dsBmih below keeps the signed height as given.
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    // 4 pixels x 4 bytes, already a multiple of 4.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 16);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, c.height);
    BITMAP b{};
    EXPECT_EQ(GetObjectA(bm, sizeof(b), &b), static_cast<int>(sizeof(BITMAP)));
    // A null buffer asks for the size, and a DIB section reports the full DIBSECTION even though a
    // smaller BITMAP buffer was accepted just above.
    EXPECT_EQ(GetObjectA(bm, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(GetObjectType(bm), static_cast<DWORD>(OBJ_BITMAP));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
}

TEST_F(BitmapTest, DibSectionFormatsStoreQuantisedColours) {
  struct Case {
    const char* name;
    int bpp;
    std::vector<DWORD> masks;  // BI_BITFIELDS when given
    COLORREF set;
    COLORREF read;
    std::vector<uint8_t> bytes;  // the first pixel's bytes
  };
  // set is the colour written; read is what both SetPixel and GetPixel report after quantising.
  // BI_RGB at 16 bits is 5-5-5, so magenta is 0x7C1F. In "16 565 rounds", 100 becomes 12 in 5 bits
  // and 25 in 6 bits (nearest of 12.16 and 24.7), giving 0x632C; reading repeats the top bits, so
  // 12 comes back as 99 and 25 as 101.
  const Case cases[] = {
      {"24", 24, {}, RGB(10, 20, 30), RGB(10, 20, 30), {30, 20, 10}},
      {"16 555", 16, {}, RGB(255, 0, 255), RGB(255, 0, 255), {0x1F, 0x7C}},
      {"16 565", 16, {0xF800, 0x07E0, 0x001F}, RGB(0, 255, 0), RGB(0, 255, 0), {0xE0, 0x07}},
      {"16 565 rounds", 16, {0xF800, 0x07E0, 0x001F}, RGB(100, 100, 100), RGB(99, 101, 99), {0x2C, 0x63}},
      // Fields wider than 8 bits repeat the colour's bits downwards.
      {"32 10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, RGB(0xAB, 0, 0xFF), RGB(0xAB, 0, 0xFF),
       {0xFF, 0x03, 0xE0, 0x2A}},
      {"32 one field of all bits", 32, {0xFFFFFFFF, 0, 0}, RGB(0x12, 0x34, 0x56), RGB(0x12, 0, 0),
       {0x12, 0x12, 0x12, 0x12}},
  };
  // In "32 10-10-10" red 0xAB becomes the 10-bit 0x2AE (0xAB << 2 | 0xAB >> 6) and blue 0xFF
  // becomes 0x3FF, so the word is 0x2AE003FF. A 32-bit red mask takes 0x12 four times over; green
  // and blue have no bits and read back as 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskedInfo mi{};
    // Three pixels wide and top-down, so pixel (0, 0) is the first bytes of the section.
    mi.header = Header(3, -2, c.bpp, c.masks.empty() ? BI_RGB : BI_BITFIELDS).bmiHeader;
    for (size_t i = 0; i < c.masks.size(); ++i) mi.masks[i] = c.masks[i];
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&mi), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // SetPixel returns the colour actually stored, so it already shows the quantising.
    EXPECT_EQ(SetPixel(dc, 0, 0, c.set), c.read);
    EXPECT_EQ(GetPixel(dc, 0, 0), c.read);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + c.bytes.size()), c.bytes);
    DIBSECTION ds{};
    GetObjectA(bm, sizeof(ds), &ds);
    // 3 x 2 = 6 bytes round to 8 at 16 bits, 3 x 3 = 9 to 12 at 24 bits, and 3 x 4 = 12 stays at
    // 32 bits.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.bpp == 16 ? 8 : 12);  // rows padded to 4 bytes
    for (size_t i = 0; i < c.masks.size(); ++i) EXPECT_EQ(ds.dsBitfields[i], c.masks[i]);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
}

TEST_F(BitmapTest, UnsupportedDibHeadersAreRefused) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Preset to a non-null value so the test sees each refusal write null back.
  void* bits = reinterpret_cast<void*>(1);
  // Refused in order: zero width, zero height, 12 bits per pixel, bitfields at 24 bits, RLE8, and
  // a width of 100000 even though its pixels need only 1600000 bytes. The last three need 4 GiB, 3
  // GiB and 2 GiB.
  for (BITMAPINFO info : {Header(0, 4, 32), Header(4, 0, 32), Header(4, 4, 12), Header(4, 4, 24, BI_BITFIELDS),
                          Header(4, 4, 8, BI_RLE8), Header(100000, 4, 32),
                          // Pixels of 2 GiB and more: no 32-bit process could hold them.
                          Header(32768, -32768, 32), Header(32768, 32768, 24), Header(32768, 16384, 32)}) {
    EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  DeleteDC(dc);
}

// What the video renderer asks: a 1 x 1 bitmap compatible with the display,
// its bits asked for twice with a null pointer.
TEST_F(BitmapTest, DisplayFormatQueryReportsTheDepthAndMasks) {
  // Each depth is set before the DC is made, and GetDeviceCaps and the compatible bitmap must both
  // follow it. Only the 16-bit format reports BI_BITFIELDS, with 5-6-5 masks.
  struct Case {
    int depth;
    DWORD compression;
    DWORD masks[3];
  };
  const Case cases[] = {
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
      {24, BI_RGB, {0, 0, 0}},
      {32, BI_RGB, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    standin::gdi::SetDisplayDepth(c.depth);
    // A header inside a larger record, with room for 256 colours after it.
    alignas(8) uint8_t record[1128] = {};
    // The header starts 48 bytes into the record; biSize 1076 is the 40-byte header plus 256
    // four-byte entries, ending at byte 1124, so the record's last 4 bytes lie past what the call
    // may touch.
    auto* info = reinterpret_cast<BITMAPINFO*>(record + 48);
    info->bmiHeader.biSize = 1076;
    // A zero bit count with null bits asks GetDIBits to describe the bitmap instead of copying
    // pixels.
    info->bmiHeader.biBitCount = 0;
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.depth);
    HBITMAP bm = CreateCompatibleBitmap(screen, 1, 1);
    ASSERT_NE(bm, nullptr);
    BITMAP b{};
    GetObjectA(bm, sizeof(b), &b);
    EXPECT_EQ(b.bmBitsPixel, c.depth);
    EXPECT_NE(GetDIBits(screen, bm, 0, 1, nullptr, info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info->bmiHeader.biBitCount, c.depth);
    EXPECT_EQ(info->bmiHeader.biCompression, c.compression);
    EXPECT_EQ(info->bmiHeader.biWidth, 1);
    EXPECT_EQ(info->bmiHeader.biHeight, 1);
    // One pixel of 2, 3 or 4 bytes rounds up to one 4-byte row.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 4u);
    DWORD masks[3];
    // The masks follow the 40-byte header; memcpy reads them out of the byte array.
    std::memcpy(masks, record + 48 + 40, sizeof(masks));
    EXPECT_EQ(masks[0], 0u);  // the first call leaves the table alone
    // The second call sees the header the first one filled in, now at the display depth with
    // BI_BITFIELDS for 16 bits, and only then writes the three masks.
    EXPECT_NE(GetDIBits(screen, bm, 0, 1, nullptr, info, DIB_RGB_COLORS), 0);
    std::memcpy(masks, record + 48 + 40, sizeof(masks));
    if (c.compression == BI_BITFIELDS) {
      EXPECT_EQ(masks[0], c.masks[0]);
      EXPECT_EQ(masks[1], c.masks[1]);
      EXPECT_EQ(masks[2], c.masks[2]);
    }
    // Bytes past the declared 1076 must stay zero after both calls.
    for (size_t i = 48 + 1076; i < sizeof(record); ++i) EXPECT_EQ(record[i], 0) << i;
    DeleteObject(bm);
    DeleteDC(screen);
  }
}

TEST_F(BitmapTest, GetDIBitsConvertsRowsInTheAskedOrder) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 2, 3);
  HGDIOBJ old = SelectObject(dc, bm);
  // Column 0 gets blue 10, 20, 30 from top to bottom; the bitmap is then deselected, so GetDIBits
  // reads one that no DC holds.
  for (int y = 0; y < 3; ++y) SetPixel(dc, 0, y, RGB(0, 0, 10 * (y + 1)));
  SelectObject(dc, old);

  struct Case {
    LONG height;
    UINT start, lines;
    std::vector<uint8_t> blue;  // blue byte of column 0 in memory order
  };
  const Case cases[] = {
      {-3, 0, 3, {10, 20, 30}},
      {3, 0, 3, {30, 20, 10}},
      {3, 1, 1, {20}},   // scan line 1 of a bottom-up picture is its middle row
      {-3, 2, 5, {30}},  // lines past the end are not there
  };
  for (const Case& c : cases) {
    // Labels the case: height -3 with start 2 gives -28.
    SCOPED_TRACE(c.height * 10 + static_cast<LONG>(c.start));
    for (int bpp : {24, 32}) {
      BITMAPINFO info = Header(2, c.height, bpp);
      // Two pixels take 6 bytes at 24 bits, padded to 8, and exactly 8 bytes at 32 bits.
      size_t stride = bpp == 24 ? 8 : 8;
      // 0xEE marks bytes the call does not write.
      std::vector<uint8_t> buf(stride * 3, 0xEE);
      // The return value is the number of scan lines copied, the size of blue.
      EXPECT_EQ(GetDIBits(dc, bm, c.start, c.lines, buf.data(), &info, DIB_RGB_COLORS),
                static_cast<int>(c.blue.size()));
      // buf[i * stride] is the blue byte of column 0 in memory row i.
      for (size_t i = 0; i < c.blue.size(); ++i) EXPECT_EQ(buf[i * stride], c.blue[i]) << bpp << " row " << i;
      // biSizeImage covers all three rows, 24 bytes, even when fewer lines are copied.
      EXPECT_EQ(info.bmiHeader.biSizeImage, stride * 3);
    }
  }
  DeleteObject(bm);
  DeleteDC(dc);
  DeleteDC(screen);
}

TEST_F(BitmapTest, DibBitsReachTheDeviceFromTheLowerLeftOrigin) {
  // A bottom-up 24-bit picture of 2 x 2: memory holds the bottom row first.
  BITMAPINFO info = Header(2, 2, 24);
  // Each row is 2 x 3 bytes padded to 8; bytes run blue, green, red, so 0, 0, 255 is red.
  const uint8_t bits[16] = {
      0,   0, 255, 0,   255, 0,   0, 0,  // bottom row: red, green
      255, 0, 0,   255, 255, 255, 0, 0   // top row: blue, white
  };
  {
    Canvas c(4, 4, RGB(9, 9, 9));
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 1, 1, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.At(1, 1), 0x0000FFu);
    EXPECT_EQ(c.At(2, 1), 0xFFFFFFu);
    EXPECT_EQ(c.At(1, 2), 0xFF0000u);
    EXPECT_EQ(c.At(2, 2), 0x00FF00u);
    EXPECT_EQ(c.At(0, 0), 0x090909u);
    EXPECT_EQ(c.At(3, 3), 0x090909u);
  }
  {
    Canvas c(4, 4);
    // Doubling both ways turns each source pixel into a 2 x 2 block, with the picture's top row at
    // the top.
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.Count(0x0000FF, RECT{0, 0, 2, 2}), 4);
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{2, 0, 4, 2}), 4);
    EXPECT_EQ(c.Count(0xFF0000, RECT{0, 2, 2, 4}), 4);
    EXPECT_EQ(c.Count(0x00FF00, RECT{2, 2, 4, 4}), 4);
    // Only the lower-left pixel (source y 0 counts from the bottom).
    c.Fill(0);
    // With source y 0 meaning the bottom row, the 1 x 1 source at (0, 0) is red.
    StretchDIBits(c.dc(), 0, 0, 1, 1, 0, 0, 1, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  }
  {
    // SetDIBits writes into a bitmap that is not selected.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
    // Returns the 2 scan lines written.
    EXPECT_EQ(SetDIBits(dc, bm, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    standin::gdi::Image img = standin::gdi::ReadBitmap(bm);
    ASSERT_EQ(img.width, 2);
    // ReadBitmap gives rows top-down as 0xAARRGGBB, so (0, 0) is the blue of the picture's top row
    // and (1, 1) the green of its bottom row.
    EXPECT_EQ(img.At(0, 0), 0xFF0000FFu);
    EXPECT_EQ(img.At(1, 1), 0xFF00FF00u);
    DeleteObject(bm);
    DeleteDC(dc);
  }
}

TEST_F(BitmapTest, CompatibleBitmapsFollowTheirDc) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HDC fresh = CreateCompatibleDC(screen);
  struct Case {
    HDC dc;
    int w, h;
    int bpp, width, height;
  };
  // A depth of 24 lets the screen DC's bitmap be told apart from a monochrome one.
  standin::gdi::SetDisplayDepth(24);
  // A new memory DC holds a 1 x 1 monochrome bitmap, so a bitmap compatible with it is 1 bit per
  // pixel; a zero width gives 1 x 1 at 1 bit.
  const Case cases[] = {
      {screen, 5, 4, 24, 5, 4},
      {fresh, 5, 4, 1, 5, 4},   // a memory DC still holding its first bitmap
      {screen, 0, 4, 1, 1, 1},  // no size: one monochrome pixel
  };
  for (const Case& c : cases) {
    HBITMAP bm = CreateCompatibleBitmap(c.dc, c.w, c.h);
    ASSERT_NE(bm, nullptr);
    BITMAP b{};
    ASSERT_EQ(GetObjectA(bm, sizeof(b), &b), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(b.bmBitsPixel, c.bpp);
    EXPECT_EQ(b.bmWidth, c.width);
    EXPECT_EQ(b.bmHeight, c.height);
    // These device bitmaps expose no bits pointer, unlike DIB sections.
    EXPECT_EQ(b.bmBits, nullptr);
    DeleteObject(bm);
  }
  DeleteDC(fresh);
  // ReleaseDC reports 1 for the DC GetDC returned.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(BitmapTest, MonochromeBlitsMapThroughTextAndBackgroundColours) {
  // 8 x 2: row 0 alternates 1 and 0 bits, row 1 all 1 (rows padded to 16 bits).
  const uint8_t bits[4] = {0xAA, 0x00, 0xFF, 0x00};
  // Rows of a CreateBitmap bitmap are padded to 16 bits, so each 8-pixel row takes two bytes. 0xAA
  // is 10101010: x 0 is a 1 bit, x 1 a 0 bit.
  HBITMAP mono = CreateBitmap(8, 2, 1, 1, bits);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  Canvas c(8, 2);
  SetTextColor(c.dc(), RGB(255, 0, 0));  // 0 bits
  SetBkColor(c.dc(), RGB(0, 0, 255));    // 1 bits
  // The destination's text and background colours pick each pixel's colour, so x 0 (a 1 bit) is
  // blue and x 1 (a 0 bit) red.
  BitBlt(c.dc(), 0, 0, 8, 2, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(0, 0), 0x0000FFu);
  EXPECT_EQ(c.At(1, 0), 0xFF0000u);
  EXPECT_EQ(c.Count(0x0000FF, RECT{0, 1, 8, 2}), 8);

  // Colour to monochrome: the source's background colour becomes 1 (white).
  c.Fill(RGB(0, 255, 0));
  // Three pixels of row 0 get the colour that is then made the source's background, so only they
  // turn white; every other pixel becomes black.
  c.FillRectColor(RECT{0, 0, 3, 1}, RGB(7, 7, 7));
  SetBkColor(c.dc(), RGB(7, 7, 7));
  BitBlt(mdc, 0, 0, 8, 2, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mdc, 3, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mdc, 0, 1), RGB(0, 0, 0));
  SelectObject(mdc, old);
  DeleteObject(mono);
  DeleteDC(mdc);
}

TEST_F(BitmapTest, ABitmapIsSelectedIntoOneDcAtATime) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
  // The first selection into a new memory DC returns its initial bitmap.
  HGDIOBJ first = SelectObject(a, bm);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BITMAP));
  // bm already sits in a, so b refuses it and returns null.
  EXPECT_EQ(SelectObject(b, bm), nullptr);
  // Deleting it while selected fails and is counted.
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(standin::gdi::DeletesOfSelectedObjects(), 1);
  // Putting the initial bitmap back frees bm and returns it.
  EXPECT_EQ(SelectObject(a, first), bm);
  // b returns its own initial bitmap, which equals a's: both new memory DCs started with one
  // handle.
  EXPECT_EQ(SelectObject(b, bm), first);
  SelectObject(b, first);
  // Deselected everywhere, bm can now be deleted.
  EXPECT_TRUE(DeleteObject(bm));
  // Stock objects are never deleted.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  DeleteDC(a);
  DeleteDC(b);
  // Reset runs at the end of the tests that raise the deletion counter.
  standin::gdi::Reset();
}

}  // namespace

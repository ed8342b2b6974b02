// The image class over GDI+: loading PNG files from streams and files,
// drawing them at their size, stretched, blended and with raster operations.

#include <atlimage.h>
#include <objbase.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "mfc_test_support.h"
#include "standin/gdi.h"
#include "standin/gdiplus.h"
#include "testing/temp_dir.h"

namespace {

using hall::testing::TempDir;
using mfctest::FrameworkTest;

// ARGB pixels as a PNG file (with an alpha channel when `alpha`).
std::string MakePng(int w, int h, const std::vector<uint32_t>& argb, bool alpha) {
  // Builds PNG bytes in memory with libpng's simplified API, then loads them into CImage from a
  // COM stream or a file. Tests read pixels back from 32-bit memory DCs after Draw, StretchBlt,
  // BitBlt with several raster operations and alpha drawing, and try loads that must fail. MakePng
  // turns ARGB values into packed RGB or RGBA rows, StreamOf and LoadFrom wrap bytes in a stream,
  // and Canvas is a top-down DIB section filled with one colour whose At returns 0xRRGGBB.
  // TearDown checks that after COM is uninitialised GDI+ has been shut down and no GDI+ image is
  // left. The simplified API needs the structure zeroed before its fields are set.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  // RGB takes three bytes per pixel, RGBA four.
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<uint8_t> raw;
  // Bytes go in R, G, B order, then A from the top byte: 0x80FFFFFF becomes FF FF FF 80.
  for (uint32_t p : argb) {
    raw.push_back(static_cast<uint8_t>(p >> 16));
    raw.push_back(static_cast<uint8_t>(p >> 8));
    raw.push_back(static_cast<uint8_t>(p));
    if (alpha) raw.push_back(static_cast<uint8_t>(p >> 24));
  }
  png_alloc_size_t size = 0;
  // With a null buffer the call only stores the needed size; a row stride of 0 means rows are
  // packed.
  png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr);
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr));
  // The second call stores the bytes actually written.
  out.resize(size);
  return out;
}

// A stream over a copy of the bytes, as a program opens one over a resource.
IStream* StreamOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  // Moveable memory has no fixed address, so it is locked to copy in and unlocked after.
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE makes the stream free the block on its final release.
  EXPECT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  return stream;
}

HRESULT LoadFrom(CImage& image, const std::string& bytes) {
  IStream* stream = StreamOf(bytes);
  const HRESULT hr = image.Load(stream);
  // Drops the test's reference once Load has returned.
  stream->Release();
  return hr;
}

// A memory DC over a bitmap filled with one colour.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 is the top row, as in At(x, y).
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The original bitmap is kept so the destructor can put it back and delete bitmap_.
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    // Deselect first: a bitmap still selected can't be deleted.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // Drops the top byte so tests compare 0xRRGGBB values.
  uint32_t At(int x, int y) const { return standin::gdi::ReadDc(dc_).At(x, y) & 0xFFFFFF; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

class ImageTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    standin::gdi::Reset();
    standin::gdiplus::Reset();
    // Streams over global memory are COM objects.
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    EXPECT_EQ(standin::gdiplus::StartupCount(), 0);
    EXPECT_EQ(standin::gdiplus::LiveImages(), 0);
    standin::gdi::Reset();
    FrameworkTest::TearDown();
  }
};

// 3 x 2: red green blue / white black grey.
const std::vector<uint32_t> kOpaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};

TEST_F(ImageTest, AnOpaquePngIsDrawnAtItsSizeAndStretched) {
  const int before = standin::gdi::Live().Total();
  {
    CImage image;
    ASSERT_EQ(LoadFrom(image, MakePng(3, 2, kOpaque, false)), S_OK);
    EXPECT_FALSE(image.IsNull());
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetBPP(), 24);
    EXPECT_FALSE(image.HasAlphaChannel());
    EXPECT_EQ(image.GetPixel(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(image.GetPixel(2, 1), RGB(128, 128, 128));
    // Column 3 is past the right edge of a 3-wide image.
    EXPECT_EQ(image.GetPixel(3, 0), CLR_INVALID);

    Canvas canvas(10, 10, RGB(1, 2, 3));
    ASSERT_TRUE(image.Draw(canvas.dc(), 4, 5));
    // Drawn at (4,5), the image covers x 4..6 and y 5..6: (6,5) is column 2, blue, and (5,6) is
    // row 1, column 1, black.
    EXPECT_EQ(canvas.At(4, 5), 0xFF0000u);
    EXPECT_EQ(canvas.At(6, 5), 0x0000FFu);
    EXPECT_EQ(canvas.At(5, 6), 0x000000u);
    EXPECT_EQ(canvas.At(7, 5), 0x010203u);  // nothing outside

    Canvas big(10, 10, RGB(1, 2, 3));
    // Stretching 3 by 2 to 6 by 4 doubles each pixel: (1,1) comes from (0,0), red, and (5,3) from
    // (2,1), grey; x 6 is outside.
    ASSERT_TRUE(image.StretchBlt(big.dc(), 0, 0, 6, 4));
    EXPECT_EQ(big.At(1, 1), 0xFF0000u);
    EXPECT_EQ(big.At(5, 3), 0x808080u);
    EXPECT_EQ(big.At(6, 0), 0x010203u);

    // A part of the image, drawn into a rectangle.
    Canvas part(10, 10, RGB(1, 2, 3));
    // The source rectangle (2,0)-(3,1) is the blue pixel alone, stretched to 2 by 2.
    ASSERT_TRUE(image.Draw(part.dc(), CRect(0, 0, 2, 2), CRect(2, 0, 3, 1)));
    EXPECT_EQ(part.At(1, 1), 0x0000FFu);
  }
  EXPECT_EQ(standin::gdi::Live().Total(), before);
}

TEST_F(ImageTest, RasterOperationsCombineTheImageWithWhatIsThere) {
  CImage image;
  ASSERT_EQ(LoadFrom(image, MakePng(3, 2, kOpaque, false)), S_OK);
  struct Case {
    DWORD rop;
    uint32_t at_red;  // over the background 0x0F0F0F, the red pixel gives
  } cases[] = {{SRCCOPY, 0xFF0000}, {SRCINVERT, 0xF00F0F}, {SRCAND, 0x0F0000}, {SRCPAINT, 0xFF0F0F}};
  for (const Case& c : cases) {
    Canvas canvas(4, 4, RGB(15, 15, 15));
    ASSERT_TRUE(image.BitBlt(canvas.dc(), 1, 1, c.rop));
    EXPECT_EQ(canvas.At(1, 1), c.at_red) << std::hex << c.rop;
    // (0,0) lies outside the image drawn at (1,1).
    EXPECT_EQ(canvas.At(0, 0), 0x0F0F0Fu);
  }
}

TEST_F(ImageTest, TransparentPixelsAreBlendedOverTheBackground) {
  // Opaque red, half-transparent white, fully transparent.
  CImage image;
  ASSERT_EQ(LoadFrom(image, MakePng(3, 1, {0xFFFF0000, 0x80FFFFFF, 0x00123456}, true)), S_OK);
  EXPECT_EQ(image.GetBPP(), 32);
  EXPECT_TRUE(image.HasAlphaChannel());
  Canvas canvas(3, 1, RGB(0, 0, 0));
  // Over black, alpha 0x80 scales white to about 128 per channel, with 2 allowed for rounding;
  // alpha 0 leaves black.
  ASSERT_TRUE(image.Draw(canvas.dc(), 0, 0));
  EXPECT_EQ(canvas.At(0, 0), 0xFF0000u);
  const uint32_t half = canvas.At(1, 0);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 2);
  EXPECT_EQ(canvas.At(2, 0), 0x000000u);
}

TEST_F(ImageTest, FilesAndBadData) {
  TempDir dir;
  dir.Write("pics/a.png", MakePng(3, 2, kOpaque, false));
  CImage image;
  EXPECT_EQ(image.Load(hall::testing::ToWinPath(dir.File("pics/a.png")).c_str()), S_OK);
  EXPECT_EQ(image.GetPixel(0, 1), RGB(255, 255, 255));

  // Text, no bytes at all and a PNG cut to its first 40 bytes each fail to load.
  for (const std::string& bad : {std::string("not an image"), std::string(), MakePng(3, 2, kOpaque, false).substr(0, 40)}) {
    CImage broken;
    EXPECT_EQ(LoadFrom(broken, bad), E_FAIL);
    EXPECT_TRUE(broken.IsNull());
    // Drawing an empty image fails, even with no DC.
    EXPECT_FALSE(broken.Draw(nullptr, 0, 0));
  }
  // Found by fuzzing: a GIF frame past the screen's right edge, cleared to
  // the background before the next frame, once wrote past the canvas.
  std::string found;
  const char* hex =
      "47494638396106000400910000000000ff000000ff00a9570021f904081400ff002c10000000060004000002048c8fa957002c01000101"
      "000000000000";
  // Each pair of hex digits becomes one byte; a single digit left over at the end is dropped.
  for (const char* p = hex; p[0] && p[1]; p += 2) found += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  dir.Write("pics/found.gif", found);
  CImage gif;
  EXPECT_EQ(gif.Load(hall::testing::ToWinPath(dir.File("pics/found.gif")).c_str()), S_OK);
  // Width and height are those of the GIF's header.
  EXPECT_EQ(gif.GetWidth(), 6);
  EXPECT_EQ(gif.GetHeight(), 4);

  // A failed load empties an image that held one.
  EXPECT_EQ(LoadFrom(image, "junk"), E_FAIL);
  EXPECT_TRUE(image.IsNull());
  EXPECT_EQ(image.Load(hall::testing::ToWinPath(dir.File("missing.png")).c_str()), E_FAIL);
}

}  // namespace

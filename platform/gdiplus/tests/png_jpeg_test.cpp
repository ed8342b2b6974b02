// PNG, JPEG and BMP decoding, loading from files, start-up and failures.

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fixtures.h"
#include "gdiplus.h"
#include "standin/gdiplus.h"
#include "testing/temp_dir.h"

using namespace Gdiplus;

namespace {

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::gdiplus::Reset();
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
  }
  void TearDown() override {
    GdiplusShutdown(token_);
    EXPECT_EQ(standin::gdiplus::LiveImages(), 0);
  }
  // Widens each char to one wchar_t without any conversion, so only ASCII paths come through
  // unchanged.
  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
  ULONG_PTR token_ = 0;
};

TEST_F(ImageTest, PngKeepsColoursAndAlpha) {
  std::vector<uint32_t> px = {0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF, 0xFFFFFFFF, 0x40102030};
  hall::testing::TempDir dir;
  dir.Write("Skin\\Button.png", gdiplus_test::MakePng(3, 2, px));
  // A path in Windows form, as the system holds it, in another case.
  std::wstring path = Wide(dir.WinPath() + "SKIN\\button.PNG");
  Bitmap bitmap(path.c_str());
  ASSERT_EQ(bitmap.GetLastStatus(), Ok);
  EXPECT_EQ(bitmap.GetWidth(), 3u);
  EXPECT_EQ(bitmap.GetHeight(), 2u);
  EXPECT_EQ(standin::gdiplus::ActivePixels(bitmap), px);
  Color c;
  ASSERT_EQ(bitmap.GetPixel(1, 0, &c), Ok);
  EXPECT_EQ(c.GetA(), 0x80);
  EXPECT_EQ(c.GetG(), 0xFF);
  // Column 3 is one past the last column of this 3-pixel-wide image, so the read is refused.
  EXPECT_EQ(bitmap.GetPixel(3, 0, &c), InvalidParameter);
  // A still image has exactly one page and no time frames, and it carries no frame-delay property.
  EXPECT_EQ(bitmap.GetFrameCount(&FrameDimensionPage), 1u);
  EXPECT_EQ(bitmap.GetFrameCount(&FrameDimensionTime), 0u);
  GUID dim;
  bitmap.GetFrameDimensionsList(&dim, 1);
  EXPECT_EQ(dim, FrameDimensionPage);
  EXPECT_EQ(bitmap.GetPropertyItemSize(PropertyTagFrameDelay), 0u);
}

TEST_F(ImageTest, JpegDecodesCloseToItsColours) {
  // No alpha byte is given, yet every decoded pixel is expected to be opaque.
  std::vector<uint32_t> px(16 * 16, 0x3366CC);
  std::string jpeg = gdiplus_test::MakeJpeg(16, 16, px);
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(jpeg.data()), static_cast<UINT>(jpeg.size()));
  std::unique_ptr<Image> image(Image::FromStream(stream));
  stream->Release();
  ASSERT_EQ(image->GetLastStatus(), Ok);
  EXPECT_EQ(image->GetWidth(), 16u);
  std::vector<uint32_t> out = standin::gdiplus::ActivePixels(*image);
  for (uint32_t p : out) {
    EXPECT_EQ(p >> 24, 0xFFu);
    // A tolerance of 3 per channel absorbs the loss from JPEG compression of the flat 0x3366CC
    // fill.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33, 3);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x66, 3);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xCC, 3);
  }
  GUID format;
  image->GetRawFormat(&format);
  EXPECT_EQ(format, ImageFormatJPEG);
}

TEST_F(ImageTest, BmpFilesDecodeOpaqueInTopDownOrder) {
  // 5 pixels wide: every row of the file is padded to 16 bytes.
  std::vector<uint32_t> px(5 * 3);
  // Gives each pixel its own 24-bit colour: 0x102030 for i = 0, up to 0xF1E2D0 for i = 14, all
  // below the mask.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(0x102030 * (i + 1)) & 0xFFFFFF;
  hall::testing::TempDir dir;
  dir.Write("data/Common/srcollbar/scroll.bmp", gdiplus_test::MakeBmp(5, 3, px));
  Bitmap bitmap(Wide(dir.WinPath() + "data\\Common\\srcollbar\\scroll.bmp").c_str());
  ASSERT_EQ(bitmap.GetLastStatus(), Ok);
  EXPECT_EQ(bitmap.GetWidth(), 5u);
  EXPECT_EQ(bitmap.GetHeight(), 3u);
  std::vector<uint32_t> opaque;
  // The file stores no alpha and its rows bottom-up, yet the result must equal the input in
  // top-down order with alpha 0xFF.
  for (uint32_t p : px) opaque.push_back(0xFF000000u | p);
  EXPECT_EQ(standin::gdiplus::ActivePixels(bitmap), opaque);
  GUID format;
  bitmap.GetRawFormat(&format);
  EXPECT_EQ(format, ImageFormatBMP);
}

TEST_F(ImageTest, BadInputFailsWithAStatus) {
  std::vector<uint32_t> noise(64 * 64);
  // Multiplying by 2654435761 gives neighbouring pixels unrelated colours, with alpha forced
  // opaque.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
  std::string png = gdiplus_test::MakePng(64, 64, noise);
  std::string jpeg = gdiplus_test::MakeJpeg(8, 8, std::vector<uint32_t>(64, 0x123456));
  struct {
    const char* what;
    std::string bytes;
    Status status;
  } cases[] = {
      {"empty", "", UnknownImageFormat},
      {"text", "hello, world", UnknownImageFormat},
      {"a PNG cut short", png.substr(0, png.size() / 2), GenericError},
      {"a PNG signature only", png.substr(0, 8), UnknownImageFormat},
      {"a JPEG header only", jpeg.substr(0, 20), UnknownImageFormat},
      {"a GIF signature only", "GIF89a", UnknownImageFormat},
      {"a BMP without its pixels", gdiplus_test::MakeBmp(4, 4, std::vector<uint32_t>(16)).substr(0, 60),
       UnknownImageFormat},
  };
  for (const auto& c : cases) {
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<UINT>(c.bytes.size()));
    Image image(stream);
    stream->Release();
    EXPECT_EQ(image.GetLastStatus(), c.status) << c.what;
    // A failed decode leaves no size, no frame dimensions and no pixels behind.
    EXPECT_EQ(image.GetWidth(), 0u) << c.what;
    EXPECT_EQ(image.GetFrameDimensionsCount(), 0u) << c.what;
    EXPECT_TRUE(standin::gdiplus::ActivePixels(image).empty()) << c.what;
  }
  Image missing(L"\\no\\such\\file.gif");
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
  // GetLastStatus clears the status it returns, so a second call on the same image gives Ok.
  EXPECT_EQ(missing.GetLastStatus(), Ok) << "reading the status clears it";
}

TEST_F(ImageTest, ImagesNeedStartup) {
  // Shuts down the fixture's start-up so the count drops to zero before the image is made.
  GdiplusShutdown(token_);
  EXPECT_EQ(standin::gdiplus::StartupCount(), 0);
  std::string png = gdiplus_test::MakePng(1, 1, {0xFF000000});
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(png.data()), static_cast<UINT>(png.size()));
  Image image(stream);
  stream->Release();
  EXPECT_EQ(image.GetLastStatus(), GdiplusNotInitialized);
  GdiplusStartupInput input;
  // Only version 1 is accepted; version 2 is rejected.
  input.GdiplusVersion = 2;
  ULONG_PTR token;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
  input.GdiplusVersion = 1;
  // Starts up again into token_ so that TearDown's GdiplusShutdown pairs with a live start-up.
  ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
}

}  // namespace

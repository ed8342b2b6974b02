// Drawing images on device contexts: scaling, alpha blending, the active
// frame, and the DC's clip.

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <memory>
#include <string>

#include "fixtures.h"
#include "gdiplus.h"
#include "standin/gdi.h"
#include "standin/gdiplus.h"

using namespace Gdiplus;

namespace {

// Each test starts GDI+ and draws into an 8 by 8, 32-bit DIB that is selected into a memory DC and
// filled with blue. Teardown checks that no images or GDI objects are still alive.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::gdiplus::Reset();
    standin::gdi::Reset();
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 8;
    // The negative height makes the DIB top-down, so bits_[y * 8 + x] is row y counted from the
    // top.
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    for (int i = 0; i < 64; ++i) bits_[i] = 0x000000FF;  // blue
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    GdiplusShutdown(token_);
    EXPECT_EQ(standin::gdiplus::LiveImages(), 0);
    EXPECT_EQ(standin::gdi::Live().Total(), 0);
  }
  // Masks off the alpha byte so that only RGB is compared.
  uint32_t At(int x, int y) const { return bits_[y * 8 + x] & 0xFFFFFF; }
  std::unique_ptr<Image> Load(const std::string& bytes) {
    // The image reads the whole stream while it is constructed, so the stream can be released
    // right after.
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    std::unique_ptr<Image> image(Image::FromStream(stream));
    stream->Release();
    return image;
  }

  ULONG_PTR token_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

TEST_F(DrawTest, ImagesAreScaledIntoTheRectangleAndBlendedByAlpha) {
  // Red opaque, green half transparent / transparent, white.
  auto image = Load(gdiplus_test::MakePng(2, 2, {0xFFFF0000, 0x8000FF00, 0x00000000, 0xFFFFFFFF}));
  ASSERT_EQ(image->GetLastStatus(), Ok);
  Graphics g(dc_);
  // The 2 by 2 picture is stretched to 4 by 4 at (1,1), so each source pixel covers a 2 by 2
  // block. (3,1) comes from the green pixel and (1,3) from the transparent one. Under alpha 128,
  // blue keeps 127 of 255, giving 0x7F.
  EXPECT_EQ(g.DrawImage(image.get(), Rect(1, 1, 4, 4)), Ok);
  EXPECT_EQ(At(1, 1), 0xFF0000u);
  EXPECT_EQ(At(2, 2), 0xFF0000u);
  EXPECT_EQ(At(3, 1), 0x00807Fu);  // green at 128/255 over blue
  EXPECT_EQ(At(1, 3), 0x0000FFu);  // transparent
  EXPECT_EQ(At(4, 4), 0xFFFFFFu);
  EXPECT_EQ(At(0, 0), 0x0000FFu);  // outside
  EXPECT_EQ(At(5, 5), 0x0000FFu);
  // At its own size, at a point.
  EXPECT_EQ(g.DrawImage(image.get(), 6, 6), Ok);
  EXPECT_EQ(At(6, 6), 0xFF0000u);
  EXPECT_EQ(At(7, 7), 0xFFFFFFu);
}

TEST_F(DrawTest, TheActiveFrameIsDrawnWithinTheClip) {
  gdiplus_test::GifFrame first{0, 0, 2, 2, {0, 0, 0, 0}};
  gdiplus_test::GifFrame second{0, 0, 2, 2, {1, 1, 1, 1}};
  auto image = Load(gdiplus_test::MakeGif(2, 2, {0xFF0000, 0x00FF00}, {first, second}));
  ASSERT_EQ(image->GetLastStatus(), Ok);
  ASSERT_EQ(image->SelectActiveFrame(&FrameDimensionTime, 1), Ok);
  // The clip keeps only columns 0 to 3, so column 4 stays blue even though the image covers the
  // whole DC.
  IntersectClipRect(dc_, 0, 0, 4, 8);
  Graphics g(dc_);
  EXPECT_EQ(g.DrawImage(image.get(), 0, 0, 8, 8), Ok);
  EXPECT_EQ(At(3, 3), 0x00FF00u);
  EXPECT_EQ(At(4, 3), 0x0000FFu);
}

TEST_F(DrawTest, DrawingNeedsAValidDcAndImage) {
  auto image = Load(gdiplus_test::MakePng(1, 1, {0xFFFFFFFF}));
  Graphics bad(reinterpret_cast<HDC>(static_cast<intptr_t>(0x7FFF0)));
  EXPECT_EQ(bad.DrawImage(image.get(), 0, 0, 1, 1), InvalidParameter);
  Graphics g(dc_);
  EXPECT_EQ(g.DrawImage(nullptr, 0, 0, 1, 1), InvalidParameter);
  // A zero width draws nothing but still returns Ok.
  EXPECT_EQ(g.DrawImage(image.get(), 0, 0, 0, 5), Ok);
  EXPECT_EQ(At(0, 0), 0x0000FFu);
}

}  // namespace

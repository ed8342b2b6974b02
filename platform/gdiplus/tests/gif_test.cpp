// GIF decoding: frames composited with transparency and disposal, clipping,
// bad colour indices, truncated data, frame delays and the pixel cap.

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstring>
#include <memory>
#include <string>

#include "fixtures.h"
#include "gdiplus.h"
#include "standin/gdiplus.h"

using namespace Gdiplus;
using gdiplus_test::GifFrame;
using gdiplus_test::MakeGif;

namespace {

constexpr uint32_t T = 0x00000000;  // transparent
constexpr uint32_t K = 0xFF000000;  // black
constexpr uint32_t R = 0xFFFF0000;
constexpr uint32_t G = 0xFF00FF00;
constexpr uint32_t B = 0xFF0000FF;
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

class GifTest : public ::testing::Test {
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
  static std::unique_ptr<Image> Load(const std::string& bytes) {
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    std::unique_ptr<Image> image(Image::FromStream(stream));
    stream->Release();
    return image;
  }
  static std::vector<uint32_t> Delays(Image& image) {
    UINT size = image.GetPropertyItemSize(PropertyTagFrameDelay);
    if (size == 0) return {};
    std::vector<uint8_t> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    EXPECT_EQ(image.GetPropertyItem(PropertyTagFrameDelay, size, item), Ok);
    EXPECT_EQ(item->type, PropertyTagTypeLong);
    std::vector<uint32_t> out(item->length / 4);
    std::memcpy(out.data(), item->value, item->length);
    return out;
  }
  ULONG_PTR token_ = 0;
};

GifFrame Frame(int l, int t, int w, int h, std::vector<uint8_t> indices, int disposal = 1, int transparent = -1,
               int delay = 0) {
  GifFrame f;
  f.left = l;
  f.top = t;
  f.width = w;
  f.height = h;
  f.indices = std::move(indices);
  f.disposal = disposal;
  f.transparent = transparent;
  f.delay = delay;
  return f;
}

TEST_F(GifTest, FramesAreCompositedWithTransparencyAndDisposal) {
  std::string gif = MakeGif(4, 2, kPalette,
                            {Frame(0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 1),
                             Frame(1, 0, 2, 1, {2, 0}, 2, 0),  // index 0 is transparent here
                             Frame(0, 1, 1, 1, {3}, 3),
                             Frame(3, 1, 1, 1, {2}, 1)});
  auto image = Load(gif);
  ASSERT_EQ(image->GetLastStatus(), Ok);
  EXPECT_EQ(image->GetWidth(), 4u);
  EXPECT_EQ(image->GetHeight(), 2u);
  ASSERT_EQ(image->GetFrameCount(&FrameDimensionTime), 4u);
  std::vector<std::vector<uint32_t>> expected = {
      {R, R, R, R, R, R, R, R},
      {R, G, R, R, R, R, R, R},  // the transparent pixel shows the frame below
      {R, T, T, R, B, R, R, R},  // the previous frame's area went back to background first
      {R, T, T, R, R, R, R, G},  // and this one's was restored to what lay under it
  };
  for (UINT i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(image->SelectActiveFrame(&FrameDimensionTime, i), Ok);
    EXPECT_EQ(standin::gdiplus::ActivePixels(*image), expected[i]) << "frame " << i;
  }
  EXPECT_EQ(image->SelectActiveFrame(&FrameDimensionTime, 4), InvalidParameter);
  EXPECT_EQ(image->SelectActiveFrame(&FrameDimensionPage, 0), InvalidParameter);
  EXPECT_EQ(image->ActiveFrame(), 3u);
  UINT dims = image->GetFrameDimensionsCount();
  ASSERT_EQ(dims, 1u);
  GUID dim;
  ASSERT_EQ(image->GetFrameDimensionsList(&dim, 1), Ok);
  EXPECT_EQ(dim, FrameDimensionTime);
  GUID format;
  image->GetRawFormat(&format);
  EXPECT_EQ(format, ImageFormatGIF);
}

TEST_F(GifTest, FramesOutsideTheScreenAreClippedAndInterlaceIsUndone) {
  std::vector<uint8_t> rows = {0, 1, 2, 3, 0, 1, 2, 3, 1};  // 1 x 9, interlaced
  GifFrame interlaced = Frame(0, 0, 1, 9, rows);
  interlaced.interlace = true;
  auto image = Load(MakeGif(2, 9, kPalette, {interlaced, Frame(1, 7, 3, 3, {2, 2, 2, 2, 2, 2, 2, 2, 2})}));
  ASSERT_EQ(image->GetLastStatus(), Ok);
  std::vector<uint32_t> f0 = standin::gdiplus::FramePixels(*image, 0);
  std::vector<uint32_t> colours = {K, R, G, B};
  for (int y = 0; y < 9; ++y) EXPECT_EQ(f0[y * 2], colours[rows[y]]) << "row " << y;
  std::vector<uint32_t> f1 = standin::gdiplus::FramePixels(*image, 1);
  EXPECT_EQ(f1[7 * 2 + 1], G);
  EXPECT_EQ(f1[8 * 2 + 1], G);
  EXPECT_EQ(f1[6 * 2 + 1], T);
}

TEST_F(GifTest, IndicesOutsideThePaletteAreTransparent) {
  // Drawn with eight colours, then the global palette cut to four.
  std::vector<uint32_t> eight = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x111111, 0x222222, 0x333333, 0x444444};
  std::string gif = MakeGif(4, 1, eight, {Frame(0, 0, 4, 1, {1, 5, 7, 2})});
  auto image = Load(gdiplus_test::ShrinkGlobalPalette(gif, 2));
  ASSERT_EQ(image->GetLastStatus(), Ok);
  EXPECT_EQ(standin::gdiplus::ActivePixels(*image), (std::vector<uint32_t>{R, T, T, G}));
}

TEST_F(GifTest, TruncatedLastFrameKeepsTheRowsRead) {
  std::vector<uint8_t> noise(64 * 64);
  uint32_t seed = 12345;
  for (auto& p : noise) {
    seed = seed * 1103515245u + 12345u;
    p = static_cast<uint8_t>(1 + (seed >> 16) % 3);
  }
  std::vector<GifFrame> two = {Frame(0, 0, 64, 64, std::vector<uint8_t>(64 * 64, 0))};
  std::string first = MakeGif(64, 64, kPalette, two);
  two.push_back(Frame(0, 0, 64, 64, noise));
  std::string full = MakeGif(64, 64, kPalette, two);
  ASSERT_EQ(full.compare(0, first.size() - 1, first, 0, first.size() - 1), 0) << "same start";
  std::string cut = full.substr(0, first.size() - 1 + (full.size() - first.size()) / 2);

  auto image = Load(cut);
  ASSERT_EQ(image->GetLastStatus(), Ok);
  ASSERT_EQ(image->GetFrameCount(&FrameDimensionTime), 2u);
  std::vector<uint32_t> f1 = standin::gdiplus::FramePixels(*image, 1);
  std::vector<uint32_t> colours = {K, R, G, B};
  for (int x = 0; x < 64; ++x) EXPECT_EQ(f1[x], colours[noise[x]]) << "the first row arrived";
  for (int x = 0; x < 64; ++x) EXPECT_EQ(f1[63 * 64 + x], K) << "the last row shows the frame before";

  // Cut inside the first frame: the one frame is still shown.
  auto early = Load(first.substr(0, first.size() - 4));
  EXPECT_EQ(early->GetLastStatus(), Ok);
  EXPECT_EQ(early->GetFrameCount(&FrameDimensionTime), 1u);
  // Cut before any frame: nothing to show.
  auto header = Load(first.substr(0, 13 + 12));
  EXPECT_EQ(header->GetLastStatus(), UnknownImageFormat);
  EXPECT_EQ(header->GetWidth(), 0u);
}

TEST_F(GifTest, FrameDelaysAndLoopCount) {
  std::vector<uint8_t> px = {1};
  struct Case {
    const char* what;
    std::vector<GifFrame> frames;
    bool has_property;
    std::vector<uint32_t> delays;
  };
  GifFrame plain = Frame(0, 0, 1, 1, px);
  plain.control = false;
  Case cases[] = {
      {"one delay per frame", {Frame(0, 0, 1, 1, px, 1, -1, 10), Frame(0, 0, 1, 1, px, 1, -1, 50),
                               Frame(0, 0, 1, 1, px, 1, -1, 100)}, true, {10, 50, 100}},
      {"no control extensions", {plain, plain}, false, {}},
      {"the list ends with the last extension", {Frame(0, 0, 1, 1, px, 1, -1, 7), plain, Frame(0, 0, 1, 1, px, 1, -1, 9), plain},
       true, {7, 0, 9}},
  };
  for (const Case& c : cases) {
    auto image = Load(MakeGif(1, 1, kPalette, c.frames));
    ASSERT_EQ(image->GetLastStatus(), Ok) << c.what;
    EXPECT_EQ(image->GetFrameCount(&FrameDimensionTime), c.frames.size()) << c.what;
    EXPECT_EQ(Delays(*image), c.delays) << c.what;
    if (!c.has_property) {
      EXPECT_EQ(image->GetPropertyItemSize(PropertyTagFrameDelay), 0u) << c.what;
      EXPECT_EQ(image->GetLastStatus(), PropertyNotFound) << c.what;
      PropertyItem item;
      EXPECT_EQ(image->GetPropertyItem(PropertyTagFrameDelay, sizeof(item), &item), PropertyNotFound) << c.what;
    }
  }
  auto image = Load(MakeGif(1, 1, kPalette, {Frame(0, 0, 1, 1, px, 1, -1, 10)}, 3));
  UINT size = image->GetPropertyItemSize(PropertyTagFrameDelay);
  std::vector<uint8_t> buffer(size);
  EXPECT_EQ(image->GetPropertyItem(PropertyTagFrameDelay, size - 1, reinterpret_cast<PropertyItem*>(buffer.data())),
            InvalidParameter) << "a buffer of the wrong size";
  size = image->GetPropertyItemSize(PropertyTagLoopCount);
  ASSERT_GT(size, 0u);
  buffer.assign(size, 0);
  auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
  ASSERT_EQ(image->GetPropertyItem(PropertyTagLoopCount, size, item), Ok);
  uint16_t loop;
  std::memcpy(&loop, item->value, 2);
  EXPECT_EQ(loop, 3);
}

// Frames that lie partly or wholly outside the screen, then are cleared to
// the background: only the part on the canvas is cleared.
TEST_F(GifTest, FramesOutsideTheScreenClearOnlyTheCanvas) {
  // Found by fuzzing: a 6 x 4 screen whose first frame starts at x = 16 and
  // is disposed to the background; the next frame then cleared from x = 16
  // to x = 6, writing past the canvas.
  const std::string found = gdiplus_test::FromHex(
      "47494638396106000400910000000000ff000000ff00a9570021f904081400ff002c10000000060004000002048c8fa957002c0100"
      "0101000000000000");
  auto image = Load(found);
  ASSERT_EQ(image->GetLastStatus(), Ok);
  ASSERT_EQ(image->GetFrameCount(&FrameDimensionTime), 2u);
  EXPECT_EQ(standin::gdiplus::FramePixels(*image, 0), std::vector<uint32_t>(24, T));
  EXPECT_EQ(standin::gdiplus::FramePixels(*image, 1), std::vector<uint32_t>(24, T));

  struct Case {
    const char* what;
    int left, top, width, height;
    std::vector<uint32_t> after;  // the canvas once the frame was cleared (a 1 x 1 frame drawn in the corner)
  } cases[] = {
      {"past the right edge", 16, 0, 2, 2, {R, R, R, R, R, R, R, G}},
      {"past the bottom edge", 0, 9, 2, 2, {R, R, R, R, R, R, R, G}},
      {"over the right edge", 3, 0, 2, 2, {R, R, R, T, R, R, R, G}},
      {"over the bottom edge", 0, 1, 2, 2, {R, R, R, R, T, T, R, G}},
      {"far beyond both", 65000, 65000, 535, 535, {R, R, R, R, R, R, R, G}},
  };
  for (const Case& c : cases) {
    GifFrame cleared = Frame(c.left, c.top, c.width, c.height, std::vector<uint8_t>(c.width * c.height, 3), 2);
    auto gif = Load(MakeGif(4, 2, kPalette, {Frame(0, 0, 4, 2, std::vector<uint8_t>(8, 1)), cleared,
                                             Frame(3, 1, 1, 1, {2})}));
    ASSERT_EQ(gif->GetLastStatus(), Ok) << c.what;
    EXPECT_EQ(standin::gdiplus::FramePixels(*gif, 2), c.after) << c.what;
  }
}

// A hostile screen is refused; frames cost no memory of their own.
TEST_F(GifTest, PixelCapRefusesHugeScreensWhateverTheFrames) {
  standin::gdiplus::SetMaxCanvasPixels(100);
  std::vector<uint8_t> px = {1};
  struct {
    int w, h;
    size_t frames;
    Status status;
  } cases[] = {
      {10, 10, 2, Ok},
      {11, 10, 1, OutOfMemory},  // the canvas alone
      {10, 10, 300, Ok},         // frames are composed when selected
      {1, 100, 2, Ok},
  };
  for (const auto& c : cases) {
    auto image = Load(MakeGif(c.w, c.h, kPalette, std::vector<GifFrame>(c.frames, Frame(0, 0, 1, 1, px))));
    EXPECT_EQ(image->GetLastStatus(), c.status) << c.w << "x" << c.h << " x" << c.frames;
  }
  standin::gdiplus::SetMaxCanvasPixels(standin::gdiplus::kDefaultMaxCanvasPixels);
  auto wide = Load(MakeGif(5000, 4000, kPalette, {Frame(0, 0, 1, 1, px)}));
  EXPECT_EQ(wide->GetLastStatus(), OutOfMemory) << "20M pixels by default";
}

// A long animation of a full-sized screen loads and shows every frame,
// forward and back: each frame composed on the one before it.
TEST_F(GifTest, LongAnimationsComposeEachFrameWhenSelected) {
  constexpr int kW = 640, kH = 480, kFrames = 500;
  // Each frame a 1 x 1 pixel at its own place over a full first frame; every
  // third frame restores what lay under it, every fifth clears itself.
  std::vector<GifFrame> frames = {Frame(0, 0, kW, kH, std::vector<uint8_t>(kW * kH, 1))};
  for (int i = 1; i < kFrames; ++i) {
    frames.push_back(Frame(i % kW, i / kW, 1, 1, {static_cast<uint8_t>(2 + i % 2)}, i % 3 == 0 ? 3 : i % 5 == 0 ? 2 : 1));
  }
  // What frame n shows, worked out independently.
  auto expected = [&](int n) {
    std::vector<uint32_t> canvas(kW * kH, R);
    for (int i = 1; i <= n; ++i) {
      const size_t at = static_cast<size_t>(i / kW) * kW + i % kW;
      const bool last = i == n;
      const int disposal = frames[i].disposal;
      if (last || disposal == 1) canvas[at] = i % 2 ? B : G;
      else if (disposal == 2) canvas[at] = T;
      // disposal 3: what lay under it stays
    }
    return canvas;
  };
  auto image = Load(MakeGif(kW, kH, kPalette, frames));
  ASSERT_EQ(image->GetLastStatus(), Ok);
  ASSERT_EQ(image->GetFrameCount(&FrameDimensionTime), static_cast<UINT>(kFrames));
  for (UINT n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 250u, 499u, 7u, 499u}) {
    ASSERT_EQ(image->SelectActiveFrame(&FrameDimensionTime, n), Ok) << n;
    EXPECT_EQ(standin::gdiplus::ActivePixels(*image), expected(static_cast<int>(n))) << "frame " << n;
  }
  EXPECT_EQ(standin::gdiplus::FramePixels(*image, 42), expected(42));
  EXPECT_EQ(image->ActiveFrame(), 499u) << "looking at another frame selects nothing";
}

}  // namespace

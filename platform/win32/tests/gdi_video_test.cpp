// The remote-video path: the display's format asked of a compatible bitmap,
// then frames in that format drawn with DrawDib into a window, from the
// decoding thread.

#include <cstring>
#include <thread>

#include "gdi_test_support.h"
#include "standin/user32.h"
#include "vfw.h"

namespace {

using gdi_test::GdiTest;

class VideoTest : public GdiTest {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    GdiTest::SetUp();
  }
  void TearDown() override {
    standin::win32::ResetUser();
    GdiTest::TearDown();
  }
};

// The output format as the renderer builds it: a header with room for 256
// colours and three masks inside a larger record.
struct OutputFormat {
  uint8_t record[1128] = {};
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(record + 48); }
};

bool QueryDisplayFormat(OutputFormat& out, int width, int height) {
  BITMAPINFOHEADER* h = out.header();
  h->biSize = 1076;
  h->biBitCount = 0;
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!screen) return false;
  HBITMAP one = CreateCompatibleBitmap(screen, 1, 1);
  GetDIBits(screen, one, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS);
  GetDIBits(screen, one, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS);
  DeleteObject(one);
  DeleteDC(screen);
  if (h->biCompression == BI_BITFIELDS && h->biBitCount == 16) {
    h->biSize = 52;
  } else {
    h->biCompression = BI_RGB;
  }
  h->biWidth = width;
  h->biHeight = height;
  h->biSizeImage = static_cast<DWORD>(width * height * h->biBitCount / 8);
  return true;
}

TEST_F(VideoTest, FramesInTheDisplayFormatAreDrawnIntoTheWindow) {
  struct Case {
    int depth;
    int bytes_per_pixel;
  };
  for (Case c : {Case{16, 2}, Case{32, 4}}) {
    SCOPED_TRACE(c.depth);
    standin::gdi::SetDisplayDepth(c.depth);
    OutputFormat format;
    ASSERT_TRUE(QueryDisplayFormat(format, 4, 2));
    EXPECT_EQ(format.header()->biBitCount, c.depth);
    // A bottom-up frame: the lower row red, the upper row green (pure
    // colours survive 5-6-5).
    std::vector<uint8_t> frame(4 * 2 * c.bytes_per_pixel);
    for (int i = 0; i < 8; ++i) {
      bool lower = i < 4;
      if (c.depth == 16) {
        uint16_t v = lower ? 0xF800 : 0x07E0;
        std::memcpy(&frame[2 * i], &v, 2);
      } else {
        uint32_t v = lower ? 0x00FF0000u : 0x0000FF00u;
        std::memcpy(&frame[4 * i], &v, 4);
      }
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VideoTarget";
    RegisterClassA(&wc);
    HWND hwnd =
        CreateWindowExA(0, "VideoTarget", "", WS_POPUP | WS_VISIBLE, 0, 0, 8, 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // The renderer lives on the decoding thread: its DC and DrawDib too.
    std::thread worker([&] {
      HDC dc = GetDC(hwnd);
      HDRAWDIB dd = DrawDibOpen();
      EXPECT_TRUE(DrawDibBegin(dd, dc, -1, -1, format.header(), 4, 2, 0));
      EXPECT_TRUE(DrawDibDraw(dd, dc, 0, 0, 8, 4, format.header(), frame.data(), 0, 0, 4, 2, DDF_BACKGROUNDPAL));
      EXPECT_TRUE(DrawDibEnd(dd));
      EXPECT_TRUE(DrawDibClose(dd));
      EXPECT_FALSE(DrawDibClose(dd));
      ReleaseDC(hwnd, dc);
    });
    worker.join();
    standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
    ASSERT_EQ(img.width, 8);
    EXPECT_EQ(img.At(0, 0), 0xFF00FF00u);
    EXPECT_EQ(img.At(7, 1), 0xFF00FF00u);
    EXPECT_EQ(img.At(0, 2), 0xFFFF0000u);
    EXPECT_EQ(img.At(7, 3), 0xFFFF0000u);
    DestroyWindow(hwnd);
  }
}

TEST_F(VideoTest, DrawDibRefusesWhatItCannotDraw) {
  HDRAWDIB dd = DrawDibOpen();
  BITMAPINFOHEADER odd{};
  odd.biSize = sizeof(odd);
  odd.biWidth = 4;
  odd.biHeight = 4;
  odd.biPlanes = 1;
  odd.biBitCount = 12;
  EXPECT_FALSE(DrawDibBegin(dd, nullptr, -1, -1, &odd, 4, 4, 0));
  uint8_t bits[64] = {};
  EXPECT_FALSE(DrawDibDraw(dd, nullptr, 0, 0, 4, 4, nullptr, bits, 0, 0, -1, -1, DDF_SAME_DRAW));
  EXPECT_TRUE(DrawDibClose(dd));
  EXPECT_FALSE(DrawDibBegin(dd, nullptr, -1, -1, &odd, 4, 4, 0));
}

}  // namespace

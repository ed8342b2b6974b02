// A window read on one thread while the device presents on another: every
// picture of the window is one whole presented frame, never a frame half
// overwritten by the drawing that follows it.

#include <d3d8.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "standin/d3d8.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "support/d3d_test.h"

namespace {

constexpr int kWidth = 48, kHeight = 32, kFrames = 200;
constexpr uint32_t kScratch = 0xFF00FF00;  // drawn after each Present, never presented

uint32_t FrameColor(int i) { return 0xFF000000u | static_cast<uint32_t>(i + 1) * 0x010203u; }

TEST(PresentThreadTest, AWindowReadOnAnotherThreadShowsWholeFrames) {
  standin::d3d8::Reset();
  HWND hwnd = d3dtest::CreateTestWindow(kWidth, kHeight);
  ASSERT_NE(hwnd, nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = d3dtest::WindowedParams(hwnd, kWidth, kHeight);
  IDirect3DDevice8* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
            D3D_OK);

  std::set<uint32_t> presented;
  for (int i = 0; i < kFrames; ++i) presented.insert(FrameColor(i) & 0x00FFFFFFu);
  std::atomic<bool> done{false};
  std::thread device([&] {
    D3DRECT half = {0, 0, kWidth, kHeight / 2};
    for (int i = 0; i < kFrames; ++i) {
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, FrameColor(i), 1, 0);
      dev->Present(nullptr, nullptr, nullptr, nullptr);
      // Half, then all of the back buffer drawn over at once.
      dev->Clear(1, &half, D3DCLEAR_TARGET, kScratch, 1, 0);
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, kScratch, 1, 0);
    }
    done = true;
  });

  int pictures = 0, bad = 0;
  bool last = false;
  while (!last) {
    last = done;  // one more picture after the device has finished
    standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
    ++pictures;
    uint32_t first = img.pixels.empty() ? 0 : img.pixels[0] & 0x00FFFFFFu;
    bool whole = std::all_of(img.pixels.begin(), img.pixels.end(),
                             [&](uint32_t p) { return (p & 0x00FFFFFFu) == first; });
    // Before the first Present the window shows its own (black) store.
    if (!whole || (first != 0 && !presented.count(first))) ++bad;
  }
  device.join();
  EXPECT_EQ(bad, 0) << "of " << pictures << " pictures";
  EXPECT_EQ(standin::gdi::ReadWindow(hwnd).At(kWidth - 1, kHeight - 1), FrameColor(kFrames - 1));

  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(d3d->Release(), 0u);
  DestroyWindow(hwnd);
  standin::win32::ResetUser();
  standin::d3d8::Reset();
}

}  // namespace

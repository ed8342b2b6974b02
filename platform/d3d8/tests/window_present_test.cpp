// Present puts the back buffer into the window's backing store, where the
// window's DCs and pictures of the window see it. The frame reaches the
// window when the window is next read or drawn on, and shows what was
// presented whatever the device does to its back buffer in between.

#include <d3d8.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "standin/d3d8.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "support/d3d_test.h"

namespace {

using d3dtest::CreateTestWindow;
using d3dtest::WindowedParams;

TEST(WindowPresentTest, PresentCopiesTheBackBufferIntoTheWindowsClientArea) {
  standin::d3d8::Reset();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "PresentTarget";
  RegisterClassA(&wc);
  HWND hwnd =
      CreateWindowExA(0, "PresentTarget", "", WS_POPUP | WS_VISIBLE, 0, 0, 32, 16, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 16;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.hDeviceWindow = hwnd;
  pp.Windowed = TRUE;
  IDirect3DDevice8* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
            D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1, 0);
  D3DRECT left = {0, 0, 16, 16};
  dev->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
  ASSERT_EQ(img.width, 32);
  EXPECT_EQ(img.At(4, 4), 0xFFFF0000u);
  EXPECT_EQ(img.At(20, 4), 0xFF204060u);
  HDC dc = GetDC(hwnd);
  EXPECT_EQ(GetPixel(dc, 31, 15), RGB(0x20, 0x40, 0x60));
  ReleaseDC(hwnd, dc);
  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(d3d->Release(), 0u);
  DestroyWindow(hwnd);
  standin::win32::ResetUser();
}

constexpr int kWidth = 32, kHeight = 16;
constexpr uint32_t kBackground = 0xFF204060, kMark = 0xFFFF8000;
constexpr int kMarkX = 5, kMarkY = 3;

// Two windows of the back buffer's size and a device on the first.
class PresentedFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::d3d8::Reset();
    for (HWND& w : windows_) {
      w = CreateTestWindow(kWidth, kHeight);
      ASSERT_NE(w, nullptr);
    }
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    ASSERT_NO_FATAL_FAILURE(CreateDevice(D3DFMT_X8R8G8B8));
  }
  void TearDown() override {
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) {
      EXPECT_EQ(d3d_->Release(), 0u);
    }
    for (HWND w : windows_) DestroyWindow(w);
    standin::win32::ResetUser();
    EXPECT_EQ(standin::d3d8::Live().Total(), 0);
    for (const std::string& s : standin::d3d8::InvalidCallLog()) ADD_FAILURE() << "invalid call: " << s;
    standin::d3d8::Reset();
  }

  void CreateDevice(D3DFORMAT format) {
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    dev_ = nullptr;
    pp_ = WindowedParams(windows_[0], kWidth, kHeight, format);
    pp_.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, windows_[0],
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp_, &dev_),
              D3D_OK);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  // A frame of one colour with the mark in its own colour, presented.
  void PresentFrame(uint32_t background, HWND to = nullptr, uint32_t mark = kMark) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1, 0);
    D3DRECT at = {kMarkX, kMarkY, kMarkX + 1, kMarkY + 1};
    dev_->Clear(1, &at, D3DCLEAR_TARGET, mark, 1, 0);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, to, nullptr), D3D_OK);
  }

  // A white quad over the whole back buffer, drawn from the caller's memory.
  void DrawWhite() {
    struct {
      float x, y, z, rhw;
      DWORD color;
    } v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {kWidth, 0, 0.5f, 1, 0xFFFFFFFF}, {0, kHeight, 0.5f, 1, 0xFFFFFFFF},
              {kWidth, kHeight, 0.5f, 1, 0xFFFFFFFF}};
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    dev_->BeginScene();
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(v[0])), D3D_OK);
    dev_->EndScene();
  }

  // The frame's pixels as the window shows them, through a picture of the
  // window and through its DC; empty when they all match.
  std::string WindowShows(HWND hwnd, uint32_t background, uint32_t mark = kMark) {
    standin::gdi::Image img = standin::gdi::ReadWindow(hwnd);
    if (img.width != kWidth || img.height != kHeight) return "a picture of the wrong size";
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint32_t want = x == kMarkX && y == kMarkY ? mark : background;
        if (img.At(x, y) != want) return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    HDC dc = GetDC(hwnd);
    COLORREF at_mark = GetPixel(dc, kMarkX, kMarkY), corner = GetPixel(dc, kWidth - 1, kHeight - 1);
    ReleaseDC(hwnd, dc);
    auto colorref = [](uint32_t argb) { return RGB((argb >> 16) & 255, (argb >> 8) & 255, argb & 255); };
    if (at_mark != colorref(mark) || corner != colorref(background)) return "what the window's DC reads";
    return "";
  }

  // The last presented frame through the test control; empty when it matches.
  std::string LastPresentedIs(HWND hwnd, uint32_t background) {
    standin::d3d8::PresentedFrame last = standin::d3d8::LastPresented();
    if (last.window != hwnd) return "another window";
    if (last.image.width != kWidth || last.image.height != kHeight) return "another size";
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (last.image.At(x, y) != (x == kMarkX && y == kMarkY ? kMark : background))
          return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
  }

  HWND windows_[2] = {};
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* dev_ = nullptr;
  D3DPRESENT_PARAMETERS pp_{};
};

// Whatever changes the back buffer after Present, before anything looks at
// the window, the window and the test control show the presented frame.
TEST_F(PresentedFrameTest, ChangesAfterPresentLeaveThePresentedFrame) {
  auto lock_and_fill = [this](IDirect3DSurface8* bb, DWORD flags) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, flags), D3D_OK);
    if (!(flags & D3DLOCK_READONLY)) std::memset(lr.pBits, 0xFF, static_cast<size_t>(lr.Pitch) * kHeight);
    bb->UnlockRect();
  };
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a full clear", [&] { dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0); }},
      {"a clear of a rectangle",
       [&] {
         D3DRECT r = {0, 0, kWidth, 4};
         dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
       }},
      {"a clear of the viewport",
       [&] {
         D3DVIEWPORT8 vp = {2, 2, 8, 8, 0, 1}, whole = {0, 0, kWidth, kHeight, 0, 1};
         dev_->SetViewport(&vp);
         dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
         dev_->SetViewport(&whole);
       }},
      {"drawing", [&] { DrawWhite(); }},
      {"writing through a lock",
       [&] {
         IDirect3DSurface8* bb = nullptr;
         dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
         lock_and_fill(bb, 0);
         bb->Release();
       }},
      {"copying rectangles into it",
       [&] {
         IDirect3DSurface8* image = nullptr;
         ASSERT_EQ(dev_->CreateImageSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, &image), D3D_OK);
         lock_and_fill(image, 0);
         IDirect3DSurface8* bb = nullptr;
         dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
         ASSERT_EQ(dev_->CopyRects(image, nullptr, 0, bb, nullptr), D3D_OK);
         bb->Release();
         image->Release();
       }},
      {"a reset of the device", [&] { ASSERT_EQ(dev_->Reset(&pp_), D3D_OK); }},
      {"releasing the device",
       [&] {
         EXPECT_EQ(dev_->Release(), 0u);
         dev_ = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!dev_) {
      ASSERT_NO_FATAL_FAILURE(CreateDevice(D3DFMT_X8R8G8B8));
    }
    ASSERT_NO_FATAL_FAILURE(PresentFrame(kBackground));
    c.change();
    EXPECT_EQ(LastPresentedIs(windows_[0], kBackground), "");
    EXPECT_EQ(WindowShows(windows_[0], kBackground), "");
  }
  // A read-only lock changes nothing, and the frame is still the device's.
  ASSERT_NO_FATAL_FAILURE(CreateDevice(D3DFMT_X8R8G8B8));
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF405060));
  IDirect3DSurface8* bb = nullptr;
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  lock_and_fill(bb, D3DLOCK_READONLY);
  EXPECT_EQ(WindowShows(windows_[0], 0xFF405060), "");
  // A frame presented while the application holds a lock on the back
  // buffer keeps what it showed when the application goes on writing.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::memset(lr.pBits, 0, static_cast<size_t>(lr.Pitch) * kHeight);
  bb->UnlockRect();
  bb->Release();
  EXPECT_EQ(LastPresentedIs(windows_[0], 0xFF405060), "");
  EXPECT_EQ(WindowShows(windows_[0], 0xFF405060), "");
}

// The window shows the latest frame, and drawing on the window lands over
// the frame presented before it and under the frame presented after it.
TEST_F(PresentedFrameTest, TheWindowShowsFramesAndDrawingInTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF111111));
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF222222));
  EXPECT_EQ(WindowShows(windows_[0], 0xFF222222), "");

  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF333333));
  HDC dc = GetDC(windows_[0]);
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  RECT over_mark = {kMarkX, kMarkY, kMarkX + 1, kMarkY + 1};
  FillRect(dc, &over_mark, brush);
  DeleteObject(brush);
  ReleaseDC(windows_[0], dc);
  EXPECT_EQ(WindowShows(windows_[0], 0xFF333333, 0xFF123456), "");

  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF444444));
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  EXPECT_EQ(WindowShows(windows_[0], 0xFF444444), "");

  // A DC taken before the Present reads the new frame.
  HDC held = GetDC(windows_[0]);
  EXPECT_EQ(GetPixel(held, 0, 0), RGB(0x44, 0x44, 0x44));
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF555555));
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  EXPECT_EQ(GetPixel(held, 0, 0), RGB(0x55, 0x55, 0x55));
  ReleaseDC(windows_[0], held);
  EXPECT_EQ(standin::d3d8::PresentCount(), 5);
}

// Frames presented to two windows stay apart, whichever is looked at first.
TEST_F(PresentedFrameTest, EachWindowKeepsItsOwnFrame) {
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF101010));
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF202020, windows_[1]));
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  EXPECT_EQ(LastPresentedIs(windows_[1], 0xFF202020), "");
  EXPECT_EQ(WindowShows(windows_[1], 0xFF202020), "");
  EXPECT_EQ(WindowShows(windows_[0], 0xFF101010), "");

  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF303030, windows_[1]));
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF404040));
  DrawWhite();
  EXPECT_EQ(WindowShows(windows_[0], 0xFF404040), "");
  EXPECT_EQ(WindowShows(windows_[1], 0xFF303030), "");
  EXPECT_EQ(LastPresentedIs(windows_[0], 0xFF404040), "");
}

// A 16-bit back buffer reaches the window decoded.
TEST_F(PresentedFrameTest, SixteenBitFramesReachTheWindowDecoded) {
  standin::d3d8::SetDesktopMode({800, 600, 60, D3DFMT_R5G6B5});
  ASSERT_NO_FATAL_FAILURE(CreateDevice(D3DFMT_R5G6B5));
  // Colours that 5-6-5 holds exactly.
  ASSERT_NO_FATAL_FAILURE(PresentFrame(0xFF0000FF, nullptr, 0xFFFFFF00));
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  EXPECT_EQ(WindowShows(windows_[0], 0xFF0000FF, 0xFFFFFF00), "");
}

}  // namespace

// Present puts the back buffer into the window's backing store, where the
// window's DCs and pictures of the window see it.

#include <d3d8.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "standin/d3d8.h"
#include "standin/gdi.h"
#include "standin/user32.h"

namespace {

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

}  // namespace

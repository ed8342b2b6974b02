// DirectDraw 7 as the remote-video renderer drives it: an off-screen surface
// in the display's format, written through a lock and blitted, stretched,
// through a clipper into a window, from another thread; and the ways it can
// refuse.

#include "standin/ddraw.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <thread>

#include "standin/gdi.h"
#include "standin/user32.h"

namespace {

class DirectDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::ddraw::Reset();
    standin::win32::ResetUser();
    standin::gdi::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DDrawTarget";
    RegisterClassA(&wc);
    // Client area 160 x 120 at (100, 50) on the screen.
    hwnd_ = CreateWindowExA(0, "DDrawTarget", "", WS_POPUP | WS_VISIBLE, 100, 50, 160, 120, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    // Drops every reference the fixture holds before counting. An object a test keeps elsewhere
    // shows up as a leak.
    Release();
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    EXPECT_EQ(standin::ddraw::Live().Total(), 0) << "DirectDraw objects left alive";
    standin::ddraw::Reset();
    standin::gdi::Reset();
    standin::win32::ResetUser();
  }

  // The renderer's set-up: object, normal level, primary with a clipper on
  // the window, and an off-screen surface of width x height. The first
  // failure, or DD_OK.
  HRESULT Open(DWORD width, DWORD height) {
    // Each step runs only if every earlier one succeeded. Whatever was created before a failure
    // stays in the fields for Release.
    HRESULT r = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd_), IID_IDirectDraw7, nullptr);
    if (SUCCEEDED(r)) r = dd_->SetCooperativeLevel(hwnd_, DDSCL_NORMAL);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    if (SUCCEEDED(r)) r = dd_->CreateSurface(&desc, &primary_, nullptr);
    if (SUCCEEDED(r)) r = dd_->CreateClipper(0, &clipper_, nullptr);
    if (SUCCEEDED(r)) r = clipper_->SetHWnd(0, hwnd_);
    if (SUCCEEDED(r)) r = primary_->SetClipper(clipper_);
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (SUCCEEDED(r)) r = dd_->CreateSurface(&desc, &offscreen_, nullptr);
    return r;
  }

  void Release() {
    // Pointers are nulled after release, so Release can run both inside a test's loop and again in
    // TearDown.
    for (IUnknown** p : {reinterpret_cast<IUnknown**>(&offscreen_), reinterpret_cast<IUnknown**>(&primary_),
                         reinterpret_cast<IUnknown**>(&clipper_), reinterpret_cast<IUnknown**>(&dd_)}) {
      if (*p) (*p)->Release();
      *p = nullptr;
    }
  }

  // Fills the off-screen surface: the top half one colour, the bottom half
  // another (0x00RRGGBB, written in the surface's format).
  HRESULT Paint(uint32_t top, uint32_t bottom) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    HRESULT r = offscreen_->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (FAILED(r)) return r;
    // Bytes per pixel come from the format the lock reports, not from what was asked for.
    int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
      uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch;
      uint32_t c = y < desc.dwHeight / 2 ? top : bottom;
      for (DWORD x = 0; x < desc.dwWidth; ++x) {
        if (bytes == 2) {
          // Keeps the top 5, 6 and 5 bits of each channel: 0xFF0000 becomes 0xF800 and 0x0000FF
          // becomes 0x001F.
          uint16_t v = static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
          std::memcpy(row + 2 * x, &v, 2);
        } else {
          // The low three bytes of c are blue, green and red on a little-endian machine, which is
          // the byte order both the 24- and 32-bit layouts use.
          std::memcpy(row + bytes * x, &c, 3);
          if (bytes == 4) row[4 * x + 3] = 0;
        }
      }
    }
    return offscreen_->Unlock(nullptr);
  }

  // The window's client area in screen coordinates.
  RECT ScreenClient() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    POINT o{0, 0};
    ClientToScreen(hwnd_, &o);
    // With the fixture's window this gives (100, 50, 260, 170).
    OffsetRect(&r, o.x, o.y);
    return r;
  }

  HWND hwnd_ = nullptr;
  IDirectDraw7* dd_ = nullptr;
  IDirectDrawSurface7* primary_ = nullptr;
  IDirectDrawClipper* clipper_ = nullptr;
  IDirectDrawSurface7* offscreen_ = nullptr;
};

// 8x6 stretched to 160x120 scales by 20, so source rows 0-2 fill window rows 0-59 and rows 3-5
// fill rows 60-119. The checks at 59 and 60 sit on that boundary. Release ends each pass so the
// next depth opens afresh.
TEST_F(DirectDrawTest, AStretchedBlitFromAnotherThreadLandsInTheClippersWindow) {
  for (int depth : {32, 24, 16}) {
    SCOPED_TRACE(depth);
    standin::gdi::SetDisplayDepth(depth);
    ASSERT_EQ(Open(8, 6), DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(offscreen_->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, static_cast<DWORD>(depth));
    std::thread worker([&] {
      EXPECT_EQ(Paint(0xFF0000, 0x0000FF), DD_OK);
      RECT dest = ScreenClient();
      RECT source{0, 0, 8, 6};
      EXPECT_EQ(primary_->Blt(&dest, offscreen_, &source, DDBLT_ASYNC, nullptr), DD_OK);
    });
    worker.join();
    standin::gdi::Image img = standin::gdi::ReadWindow(hwnd_);
    ASSERT_EQ(img.width, 160);
    EXPECT_EQ(img.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img.At(159, 59), 0xFFFF0000u);
    EXPECT_EQ(img.At(0, 60), 0xFF0000FFu);
    EXPECT_EQ(img.At(159, 119), 0xFF0000FFu);
    ASSERT_FALSE(standin::ddraw::Blts().empty());
    EXPECT_EQ(standin::ddraw::Blts().back().window, hwnd_);
    Release();
  }
}

TEST_F(DirectDrawTest, ADestinationPartlyOutsideTheWindowIsCutToIt) {
  ASSERT_EQ(Open(4, 4), DD_OK);
  ASSERT_EQ(Paint(0x00FF00, 0x00FF00), DD_OK);
  RECT client = ScreenClient();
  // A 20x20 destination at client (150, 110), of which only a 10x10 corner lies inside the 160x120
  // client area.
  RECT dest{client.left + 150, client.top + 110, client.left + 170, client.top + 130};
  ASSERT_EQ(primary_->Blt(&dest, offscreen_, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd_);
  EXPECT_EQ(img.At(155, 115), 0xFF00FF00u);
  EXPECT_NE(img.At(149, 115), 0xFF00FF00u);
}

TEST_F(DirectDrawTest, WithoutStretchingOnlyBlitsOfTheSameSizeAreDrawn) {
  standin::ddraw::SetStretchSupported(false);
  ASSERT_EQ(Open(8, 6), DD_OK);
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(dd_->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_EQ(caps.dwCaps & DDCAPS_BLTSTRETCH, 0u);
  ASSERT_EQ(Paint(0xFFFFFF, 0xFFFFFF), DD_OK);
  RECT client = ScreenClient();
  // The whole client area is 160x120 against an 8x6 source, which is a stretch.
  EXPECT_EQ(primary_->Blt(&client, offscreen_, nullptr, 0, nullptr), DDERR_NOSTRETCHHW);
  RECT same{client.left, client.top, client.left + 8, client.top + 6};
  EXPECT_EQ(primary_->Blt(&same, offscreen_, nullptr, 0, nullptr), DD_OK);
}

TEST_F(DirectDrawTest, LostSurfacesRefuseUntilRestoredAndComeBackEmpty) {
  ASSERT_EQ(Open(4, 4), DD_OK);
  ASSERT_EQ(Paint(0xFFFFFF, 0xFFFFFF), DD_OK);
  standin::ddraw::LoseSurfaces();
  EXPECT_EQ(offscreen_->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(Paint(0, 0), DDERR_SURFACELOST);
  RECT client = ScreenClient();
  EXPECT_EQ(primary_->Blt(&client, offscreen_, nullptr, 0, nullptr), DDERR_SURFACELOST);
  ASSERT_EQ(dd_->RestoreAllSurfaces(), DD_OK);
  EXPECT_EQ(offscreen_->IsLost(), DD_OK);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(offscreen_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // Painted white before the loss, but Restore gave the surface zeroed memory.
  EXPECT_EQ(static_cast<uint8_t*>(desc.lpSurface)[0], 0);
  EXPECT_EQ(offscreen_->Unlock(nullptr), DD_OK);
  EXPECT_EQ(primary_->Blt(&client, offscreen_, nullptr, 0, nullptr), DD_OK);
}

TEST_F(DirectDrawTest, MisuseIsRefused) {
  ASSERT_EQ(Open(4, 4), DD_OK);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  RECT client = ScreenClient();
  ASSERT_EQ(offscreen_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(offscreen_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(primary_->Blt(&client, offscreen_, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(offscreen_->Unlock(nullptr), DD_OK);
  EXPECT_EQ(offscreen_->Unlock(nullptr), DDERR_NOTLOCKED);
  EXPECT_EQ(primary_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_CANTLOCKSURFACE);
  RECT outside{0, 0, 5, 4};
  EXPECT_EQ(primary_->Blt(&client, offscreen_, &outside, 0, nullptr), DDERR_INVALIDRECT);
  // The clipper still names the destroyed window, so the blit gives DDERR_NOCLIPLIST.
  DestroyWindow(hwnd_);
  EXPECT_EQ(primary_->Blt(&client, offscreen_, nullptr, 0, nullptr), DDERR_NOCLIPLIST);

  IDirectDraw7* other = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&other), IID_IDirectDraw7, nullptr), DD_OK);
  desc = DDSURFACEDESC2{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface7* s = nullptr;
  // A second object that never set a cooperative level refuses surfaces.
  EXPECT_EQ(other->CreateSurface(&desc, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
  other->Release();
}

TEST_F(DirectDrawTest, TheAdapterCanBeMissingOrFailOneStep) {
  struct Case {
    const char* name;
    standin::ddraw::Op op;
  };
  const Case cases[] = {{"object", standin::ddraw::Op::CreateDirectDraw},
                        {"primary", standin::ddraw::Op::CreatePrimary},
                        {"clipper", standin::ddraw::Op::CreateClipper},
                        {"off-screen", standin::ddraw::Op::CreateOffscreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Open stops at the step the rule fails. Release must then leave nothing alive, even for the
    // partial set-up.
    standin::ddraw::FailNext(c.op);
    EXPECT_TRUE(FAILED(Open(4, 4)));
    Release();
    EXPECT_EQ(standin::ddraw::Live().Total(), 0);
  }
  standin::ddraw::SetHardwarePresent(false);
  // Pre-set to a non-null value to show that the failing call clears it.
  void* dd = reinterpret_cast<void*>(1);
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &dd, IID_IDirectDraw7, nullptr), DDERR_NODIRECTDRAWHW);
  EXPECT_EQ(dd, nullptr);
}

}  // namespace

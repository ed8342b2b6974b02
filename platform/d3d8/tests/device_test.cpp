// The Direct3D object and device: creation, reference counts, resources and
// their formats, locks, scenes, Reset and lost devices, Present, the journal
// and failure injection.

#include <cstring>

#include "standin/detail/d3d8_present.h"
#include "support/d3d_test.h"

namespace d3dtest {
namespace {

using standin::d3d8::Op;

// Only SDK version 120 yields an object; each success raises the live direct3d count, and that
// count falls back to zero once the reference count does.
TEST(Direct3DTest, OnlySdkVersion120CreatesTheObject) {
  // Called first so that the live counts and armed failures checked below start from a known
  // state.
  standin::d3d8::Reset();
  // Zero and the values on either side of 120 must all give a null pointer rather than an object.
  for (UINT v : {0u, 119u, 121u, 220u}) EXPECT_EQ(Direct3DCreate8(v), nullptr) << v;
  IDirect3D8* d3d = Direct3DCreate8(120);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(standin::d3d8::Live().direct3d, 1);
  // AddRef and Release return the new count: 1 becomes 2, then back to 1, then 0, and only at 0
  // does the live count drop.
  EXPECT_EQ(d3d->AddRef(), 2u);
  EXPECT_EQ(d3d->Release(), 1u);
  EXPECT_EQ(d3d->Release(), 0u);
  EXPECT_EQ(standin::d3d8::Live().direct3d, 0);
  // FailNext arms a single failure: the create right after it returns null, and the one after that
  // succeeds again.
  standin::d3d8::FailNext(Op::Direct3DCreate);
  EXPECT_EQ(Direct3DCreate8(120), nullptr);
  d3d = Direct3DCreate8(120);
  EXPECT_NE(d3d, nullptr);
  d3d->Release();
}

TEST(Direct3DTest, AdapterIdentityModesAndCapsComeFromTestControl) {
  standin::d3d8::Reset();
  standin::d3d8::AdapterIdentity id;
  id.driver = "nv4_disp.dll";
  id.description = "Test Card";
  // The four version words are packed two per DWORD, high word first: HighPart is (6 << 16) | 14 =
  // 393230 and LowPart is (11 << 16) | 7776.
  id.version[0] = 6, id.version[1] = 14, id.version[2] = 11, id.version[3] = 7776;
  standin::d3d8::SetAdapterIdentity(id);
  standin::d3d8::SetDesktopMode({1280, 1024, 75, D3DFMT_R5G6B5});
  // With exactly two modes, the valid indices are 0 and 1, so EnumAdapterModes with index 2 is
  // refused.
  standin::d3d8::SetDisplayModes({{800, 600, 60, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_X8R8G8B8}});
  // The power-of-two-only control shows up as D3DPTEXTURECAPS_POW2 in the caps that GetDeviceCaps
  // reports.
  standin::d3d8::SetPow2TexturesOnly(true);
  IDirect3D8* d3d = Direct3DCreate8(120);
  D3DADAPTER_IDENTIFIER8 ident;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &ident), D3D_OK);
  EXPECT_STREQ(ident.Driver, "nv4_disp.dll");
  EXPECT_STREQ(ident.Description, "Test Card");
  EXPECT_EQ(static_cast<DWORD>(ident.DriverVersion.HighPart), (6u << 16) | 14u);
  EXPECT_EQ(ident.DriverVersion.LowPart, (11u << 16) | 7776u);
  // Only adapter 0 exists, so asking about adapter 1 is an invalid call.
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &ident), D3DERR_INVALIDCALL);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1280u);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  ASSERT_EQ(d3d->GetAdapterModeCount(0), 2u);
  ASSERT_EQ(d3d->EnumAdapterModes(0, 1, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d3d->EnumAdapterModes(0, 2, &mode), D3DERR_INVALIDCALL);
  // An injected failure of GetAdapterDisplayMode returns D3DERR_INVALIDCALL.
  standin::d3d8::FailNext(Op::GetAdapterDisplayMode);
  EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3DERR_INVALIDCALL);
  D3DCAPS8 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
  // For a windowed device (last argument TRUE) the back buffer format must match the desktop's
  // R5G6B5, so X8R8G8B8 is reported as not available.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
  // With the default texture format list, A4R4G4B4 is accepted and R8G8B8 is not; D16 is offered
  // as a depth-stencil surface.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16),
            D3D_OK);
  // Replacing the list with A8R8G8B8 alone removes A4R4G4B4, even though it was accepted a moment
  // earlier.
  standin::d3d8::SetTextureFormats({D3DFMT_A8R8G8B8});
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
            D3DERR_NOTAVAILABLE);
  d3d->Release();
  // Reset again so the identity, modes, pow2 flag and format list set here do not carry into later
  // tests.
  standin::d3d8::Reset();
}

// Each case changes one field of a valid baseline and expects CreateDevice either to accept it or
// to refuse it with D3DERR_INVALIDCALL.
TEST(Direct3DTest, CreateDeviceChecksThePresentationParameters) {
  standin::d3d8::Reset();
  IDirect3D8* d3d = Direct3DCreate8(120);
  // The baseline: windowed uses COPY with interval 0, and full screen uses FLIP with IMMEDIATE,
  // both 800x600 X8R8G8B8 with one back buffer.
  auto params = [](bool windowed) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = windowed ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_FLIP;
    pp.hDeviceWindow = TestWindow();
    pp.Windowed = windowed;
    pp.FullScreen_PresentationInterval = windowed ? 0 : D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
  };
  auto windowed = [&] { return params(true); };
  auto full = [&] { return params(false); };
  struct Case {
    const char* name;
    D3DPRESENT_PARAMETERS pp;
    DWORD behavior;
    HRESULT expected;
  };
  std::vector<Case> cases;
  cases.push_back({"windowed", windowed(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK});
  cases.push_back({"full screen", full(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK});
  auto p = windowed();
  p.BackBufferFormat = D3DFMT_R5G6B5;
  // After Reset the desktop format accepts an X8R8G8B8 windowed back buffer, so R5G6B5 here is
  // refused.
  cases.push_back({"windowed format not the desktop's", p, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL});
  p = full();
  p.BackBufferWidth = 1000;
  // A width of 1000 is not among the full-screen display modes, so 1000x600 is refused.
  cases.push_back({"no such full-screen mode", p, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL});
  p = windowed();
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D16;
  cases.push_back({"depth buffer", p, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK});
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  // D16 is offered as an automatic depth format but D24S8 is not.
  cases.push_back({"depth format not offered", p, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL});
  // Behavior flags that carry no vertex-processing flag are refused.
  cases.push_back({"no vertex processing flag", windowed(), 0, D3DERR_INVALIDCALL});
  p = windowed();
  p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  // A windowed device must leave the presentation interval at 0.
  cases.push_back({"windowed with an interval", p, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL});
  for (Case& c : cases) {
    IDirect3DDevice8* dev = nullptr;
    // dev stays null when creation fails, so only the accepted cases go on into the checks below.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), c.behavior, &c.pp, &dev), c.expected) << c.name;
    if (dev) {
      D3DSURFACE_DESC desc;
      IDirect3DSurface8* bb = nullptr;
      ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
      bb->GetDesc(&desc);
      EXPECT_EQ(desc.Width, 800u);
      EXPECT_EQ(desc.Format, c.pp.BackBufferFormat);
      bb->Release();
      IDirect3DSurface8* depth = nullptr;
      // Without EnableAutoDepthStencil the device has no depth surface, and the getter returns
      // D3DERR_NOTFOUND.
      EXPECT_EQ(dev->GetDepthStencilSurface(&depth), c.pp.EnableAutoDepthStencil ? D3D_OK : D3DERR_NOTFOUND) << c.name;
      if (depth) depth->Release();
      // Both getters added a reference, so the device reaches zero only after bb and depth have
      // been released.
      EXPECT_EQ(dev->Release(), 0u);
    }
  }
  // An injected CreateDevice failure returns D3DERR_NOTAVAILABLE, a different code from the
  // parameter errors above.
  standin::d3d8::FailNext(Op::CreateDevice);
  IDirect3DDevice8* dev = nullptr;
  D3DPRESENT_PARAMETERS pp = windowed();
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->Release(), 0u);
  // Every object created above must be gone, and the rejected parameters are expected not to be
  // counted among invalid calls.
  EXPECT_EQ(standin::d3d8::Live().Total(), 0);
  EXPECT_EQ(standin::d3d8::InvalidCalls(), 0);
}

using DeviceObjectTest = DeviceTest;

TEST_F(DeviceObjectTest, ReferenceCountsFollowTheApplicationAndTheBindings) {
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  EXPECT_EQ(standin::d3d8::Live().textures, 1);
  EXPECT_EQ(tex->AddRef(), 2u);
  EXPECT_EQ(tex->Release(), 1u);
  // A level's references are the texture's.
  IDirect3DSurface8* level = nullptr;
  // The level's reference counts against the texture: 1, then 2 with the level, 3 after AddRef, 2
  // after Release, and 1 once the level is released.
  ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
  EXPECT_EQ(tex->AddRef(), 3u);
  tex->Release();
  EXPECT_EQ(level->Release(), 1u);
  // SetTexture holds a reference until it is replaced.
  dev_->SetTexture(0, tex);
  EXPECT_EQ(tex->Release(), 1u);
  EXPECT_EQ(standin::d3d8::Live().textures, 1);
  IDirect3DBaseTexture8* bound = nullptr;
  // GetTexture adds a reference, which is why bound is released before the texture is unbound.
  dev_->GetTexture(0, &bound);
  EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(tex));
  bound->Release();
  dev_->SetTexture(0, nullptr);
  EXPECT_EQ(standin::d3d8::Live().textures, 0);
  // The device lives while the application holds one of its surfaces.
  IDirect3DSurface8* bb = nullptr;
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  ReleaseEngineBuffers();
  // The back buffer still holds one reference to the device, so Release returns 1 and the device
  // counts as live until bb is released.
  EXPECT_EQ(dev_->Release(), 1u);
  dev_ = nullptr;
  EXPECT_EQ(standin::d3d8::Live().devices, 1);
  EXPECT_EQ(bb->Release(), 0u);
  EXPECT_EQ(standin::d3d8::Live().devices, 0);
}

TEST_F(DeviceObjectTest, SurfaceFormatsHaveTheirOwnPixelSizesAndPitches) {
  struct Case {
    D3DFORMAT format;
    int bytes;
    uint32_t color;     // written through the format's own encoding
    std::vector<uint8_t> encoded;
    uint32_t read_back;
  };
  // Each case writes encoded at pixel (12, 4) and expects read_back. For example, R5G6B5 bytes 1F
  // F8 give 0xF81F, which is red 31, green 0 and blue 31, read back as 0xFFFF00FF. The alpha byte
  // 0x80 of X8R8G8B8 is ignored and read as FF.
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 4, 0x80112233, {0x33, 0x22, 0x11, 0x80}, 0x80112233},
      {D3DFMT_X8R8G8B8, 4, 0x80112233, {0x33, 0x22, 0x11, 0x80}, 0xFF112233},
      {D3DFMT_R5G6B5, 2, 0, {0x1F, 0xF8}, 0xFFFF00FF},
      {D3DFMT_X1R5G5B5, 2, 0, {0xE0, 0x03}, 0xFF00FF00},
      {D3DFMT_A1R5G5B5, 2, 0, {0x1F, 0x00}, 0x000000FF},
      {D3DFMT_A4R4G4B4, 2, 0, {0x21, 0x43}, 0x44332211},
      {D3DFMT_R8G8B8, 3, 0, {0x01, 0x02, 0x03}, 0xFF030201},
  };
  // Rows are padded to multiples of 16 bytes: 13 pixels take 52 bytes at 4 per pixel (pitch 64),
  // 26 bytes at 2 (pitch 32) and 39 bytes at 3 (pitch 48).
  standin::d3d8::SetPitchAlignment(16);
  for (const Case& c : cases) {
    IDirect3DSurface8* s = nullptr;
    // Image surfaces are placed in the system-memory pool.
    ASSERT_EQ(dev_->CreateImageSurface(13, 5, c.format, &s), D3D_OK) << c.format;
    D3DSURFACE_DESC desc;
    s->GetDesc(&desc);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(desc.Width, 13u);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch % 16, 0);
    EXPECT_GE(lr.Pitch, 13 * c.bytes);
    EXPECT_LT(lr.Pitch, 13 * c.bytes + 16);
    // Size includes the row padding: pitch 64 times 5 rows gives 320 bytes for A8R8G8B8.
    EXPECT_EQ(desc.Size, static_cast<UINT>(lr.Pitch) * 5);
    // The offset 4 * Pitch + 12 * bytes addresses the last pixel of the last row, which is the
    // place most likely to expose a wrong pitch.
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + 4 * lr.Pitch + 12 * c.bytes, c.encoded.data(), c.encoded.size());
    s->UnlockRect();
    // A rectangle lock points at its first pixel, with the surface's pitch.
    RECT r = {12, 4, 13, 5};
    ASSERT_EQ(s->LockRect(&lr, &r, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK), D3D_OK);
    EXPECT_EQ(std::memcmp(lr.pBits, c.encoded.data(), c.encoded.size()), 0);
    s->UnlockRect();
    EXPECT_EQ(standin::d3d8::ReadSurface(s).At(12, 4), c.read_back) << c.format;
    s->Release();
  }
}

TEST_F(DeviceObjectTest, LocksOutsideOrTwiceAreInvalidCalls) {
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  D3DLOCKED_RECT lr;
  // The rectangles are refused in this order: right past width 16, negative left, zero width,
  // bottom past height 8, and left greater than right.
  const RECT bad[] = {{0, 0, 17, 8}, {-1, 0, 4, 4}, {4, 4, 4, 6}, {0, 7, 16, 9}, {5, 5, 3, 6}};
  for (const RECT& r : bad) EXPECT_EQ(tex->LockRect(0, &lr, &r, 0), D3DERR_INVALIDCALL);
  ExpectInvalid(5, "outside");
  // The texture was created with one level, so level 1 does not exist.
  EXPECT_EQ(tex->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ExpectInvalid(1);
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
  // A second lock on a level that is already locked is refused, and the first lock stays in force
  // until UnlockRect.
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "already locked");
  EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
  EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "not locked");
  // Default-pool textures cannot be locked.
  IDirect3DTexture8* target = nullptr;
  // A render-target texture in the default pool cannot be locked at all.
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "cannot be locked");
  target->Release();
  tex->Release();
}

TEST_F(DeviceObjectTest, TexturesFollowTheCapsAndKeepTheirLevels) {
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(100, 20, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  // A level count of 0 asks for the full chain, halving and rounding down: widths 100, 50, 25, 12,
  // 6, 3, 1 make 7 levels, with heights 20, 10, 5, 2, 1, 1, 1.
  EXPECT_EQ(tex->GetLevelCount(), 7u);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(tex->GetLevelDesc(2, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 25u);
  EXPECT_EQ(desc.Height, 5u);
  ASSERT_EQ(tex->GetLevelDesc(6, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 1u);
  tex->Release();
  ASSERT_EQ(dev_->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex), D3D_OK);
  tex->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
  // 256 pixels at 2 bytes each gives exactly 512 bytes per row.
  EXPECT_EQ(lr.Pitch, 512);
  tex->UnlockRect(0);
  tex->Release();

  // Power-of-two-only rejects the width of 100, and the narrowed format list then rejects A4R4G4B4
  // even at 64x64.
  standin::d3d8::SetPow2TexturesOnly(true);
  EXPECT_EQ(dev_->CreateTexture(100, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
  standin::d3d8::SetTextureFormats({D3DFMT_A8R8G8B8});
  EXPECT_EQ(dev_->CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
  // tex still held the pointer released above; a failed CreateTexture writes nullptr into it.
  EXPECT_EQ(tex, nullptr);
}

TEST_F(DeviceObjectTest, EachCreationAndLockCanBeMadeToFail) {
  struct Case {
    Op op;
    HRESULT expected;
  };
  const Case cases[] = {
      {Op::CreateTexture, D3DERR_OUTOFVIDEOMEMORY},   {Op::CreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY},
      {Op::CreateIndexBuffer, D3DERR_OUTOFVIDEOMEMORY}, {Op::CreateRenderTarget, D3DERR_OUTOFVIDEOMEMORY},
      {Op::CreateDepthStencilSurface, D3DERR_OUTOFVIDEOMEMORY}, {Op::CreateImageSurface, D3DERR_OUTOFVIDEOMEMORY},
      {Op::LockTexture, D3DERR_INVALIDCALL},          {Op::LockSurface, D3DERR_INVALIDCALL},
      {Op::LockVertexBuffer, D3DERR_INVALIDCALL},     {Op::LockIndexBuffer, D3DERR_INVALIDCALL},
  };
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &image), D3D_OK);
  // Each attempt makes one call of op and releases whatever that call created, and it unlocks
  // after a successful lock, so the next attempt is not refused as already locked.
  auto attempt = [&](Op op) -> HRESULT {
    IDirect3DTexture8* t = nullptr;
    IDirect3DSurface8* s = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    D3DLOCKED_RECT lr;
    BYTE* p = nullptr;
    HRESULT hr = E_FAIL;
    switch (op) {
      case Op::CreateTexture: hr = dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t); break;
      case Op::CreateVertexBuffer: hr = dev_->CreateVertexBuffer(240, 0, kFvf, D3DPOOL_DEFAULT, &vb); break;
      case Op::CreateIndexBuffer: hr = dev_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib); break;
      case Op::CreateRenderTarget:
        hr = dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &s);
        break;
      case Op::CreateDepthStencilSurface:
        hr = dev_->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &s);
        break;
      case Op::CreateImageSurface: hr = dev_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &s); break;
      case Op::LockTexture:
        hr = tex->LockRect(0, &lr, nullptr, 0);
        if (SUCCEEDED(hr)) tex->UnlockRect(0);
        break;
      case Op::LockSurface:
        hr = image->LockRect(&lr, nullptr, 0);
        if (SUCCEEDED(hr)) image->UnlockRect();
        break;
      case Op::LockVertexBuffer:
        hr = vb_->Lock(0, 0, &p, 0);
        if (SUCCEEDED(hr)) vb_->Unlock();
        break;
      case Op::LockIndexBuffer:
        hr = ib_->Lock(0, 0, &p, 0);
        if (SUCCEEDED(hr)) ib_->Unlock();
        break;
      default: break;
    }
    if (t) t->Release();
    if (s) s->Release();
    if (vb) vb->Release();
    if (ib) ib->Release();
    return hr;
  };
  for (const Case& c : cases) {
    // Passing 0 as the code makes each op fail with its own code, as listed in cases: out of video
    // memory for creations and an invalid call for locks.
    standin::d3d8::FailNext(c.op, 0, 1);  // the second call fails
    // The first call passes, the armed failure hits the second, and the third passes, so the
    // injection fires only once.
    EXPECT_EQ(attempt(c.op), D3D_OK) << static_cast<int>(c.op);
    EXPECT_EQ(attempt(c.op), c.expected) << static_cast<int>(c.op);
    EXPECT_EQ(attempt(c.op), D3D_OK) << static_cast<int>(c.op);
  }
  // An explicit code replaces the op's own code.
  standin::d3d8::FailNext(Op::CreateTexture, E_OUTOFMEMORY);
  EXPECT_EQ(attempt(Op::CreateTexture), E_OUTOFMEMORY);
  image->Release();
  tex->Release();
}

TEST_F(DeviceObjectTest, ScenesAndDrawingFollowTheRules) {
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "BeginScene inside a scene");
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
  EXPECT_EQ(dev_->EndScene(), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "EndScene without BeginScene");
  // Drawing outside a scene.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "outside BeginScene");
  // Drawing from a locked vertex buffer (the engine unlocks before each draw).
  BYTE* p = nullptr;
  // With vb_ locked, a draw inside the scene is refused, and the scene stays open for the checks
  // that follow.
  ASSERT_EQ(vb_->Lock(0, 0, &p, 0), D3D_OK);
  dev_->BeginScene();
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "locked vertex buffer");
  vb_->Unlock();
  // Past the end of the buffers, or no primitives.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 3999, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 5990, 4), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_LINELIST, 0, 0), D3DERR_INVALIDCALL);
  ExpectInvalid(3);
  // A texture that is locked, or that is the render target.
  IDirect3DTexture8* tex = MakeTexture(2, 2, {1, 2, 3, 4});
  D3DLOCKED_RECT lr;
  tex->LockRect(0, &lr, nullptr, 0);
  dev_->SetTexture(0, tex);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "locked texture");
  tex->UnlockRect(0);
  dev_->SetTexture(0, nullptr);
  dev_->EndScene();
  tex->Release();
}

TEST_F(DeviceObjectTest, JournalRecordsEachDrawWithItsState) {
  IDirect3DTexture8* tex = MakeTexture(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  // Cleared after MakeTexture so that the journal holds only the two draws below.
  standin::d3d8::ClearJournal();
  std::vector<Vertex> quads;
  for (int i = 0; i < 3; ++i) {
    auto q = Quad(i * 4.0f, 0, i * 4.0f + 4, 4, 0xFFFFFFFF);
    quads.insert(quads.end(), q.begin(), q.end());
  }
  // The three quads go out as one indexed triangle list, two triangles per quad, which gives j[0]
  // 6 primitives.
  DrawQuads(quads, tex);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // X 2, Y 3, width 20, height 10, with a depth range of 0 to 1.
  D3DVIEWPORT8 vp = {2, 3, 20, 10, 0, 1};
  dev_->SetViewport(&vp);
  DrawLines({{0, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {5, 5, 0.5f, 0xFFFFFFFF, 0, 0}});
  auto j = standin::d3d8::Journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(j[0].primitives, 6u);
  EXPECT_TRUE(j[0].indexed);
  EXPECT_EQ(j[0].texture, static_cast<IDirect3DBaseTexture8*>(tex));
  // Each entry records the state in force at its own draw: j[0] has the blend, alpha test and
  // 64-wide viewport of the quad draw, and j[1] has DESTBLEND ONE and the new viewport.
  EXPECT_TRUE(j[0].alpha_blend);
  EXPECT_EQ(j[0].src_blend, static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(j[0].dest_blend, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_TRUE(j[0].alpha_test);
  EXPECT_EQ(j[0].viewport.Width, 64u);
  EXPECT_EQ(j[1].type, D3DPT_LINELIST);
  EXPECT_EQ(j[1].primitives, 1u);
  EXPECT_FALSE(j[1].indexed);
  EXPECT_EQ(j[1].texture, nullptr);
  EXPECT_EQ(j[1].dest_blend, static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(j[1].viewport.X, 2u);
  EXPECT_EQ(j[1].viewport.Height, 10u);
  tex->Release();
}

TEST_F(DeviceObjectTest, RenderTargetTextureRoundTrip) {
  // Draw into a render-target texture with its own depth buffer, then use
  // it as a texture on the back buffer.
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(dev_->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  IDirect3DSurface8* color = nullptr;
  target->GetSurfaceLevel(0, &color);
  IDirect3DSurface8 *screen = nullptr, *screen_depth = nullptr;
  dev_->GetRenderTarget(&screen);
  // The fixture's device has no automatic depth buffer, so there is none to restore later.
  EXPECT_EQ(dev_->GetDepthStencilSurface(&screen_depth), D3DERR_NOTFOUND);
  // Setting a render target resets the viewport to the target's 16x16 size.
  ASSERT_EQ(dev_->SetRenderTarget(color, depth), D3D_OK);
  D3DVIEWPORT8 vp;
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 16u);
  SetProjection(16, 16);
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // The target is cleared to 0xFF0000FF, and then a 0xFFFFFF00 quad covers 4..12.
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
  DrawQuads(Quad(4, 4, 12, 12, 0xFFFFFF00));
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  // Drawing with the target as texture while it is the target is refused.
  dev_->SetTexture(0, target);
  dev_->BeginScene();
  // The texture bound in stage 0 is the surface being drawn into, so the draw is refused.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  dev_->EndScene();
  dev_->SetTexture(0, nullptr);
  ExpectInvalid(1, "render target as its texture");
  // A depth buffer smaller than the target is refused.
  IDirect3DSurface8* small = nullptr;
  ASSERT_EQ(dev_->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &small), D3D_OK);
  // The depth buffer has to be at least as large as the target, and 8x8 is smaller than 16x16.
  EXPECT_EQ(dev_->SetRenderTarget(color, small), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "smaller");
  small->Release();
  ASSERT_EQ(dev_->SetRenderTarget(screen, nullptr), D3D_OK);
  SetProjection(64, 64);
  Clear(0xFF000000);
  // The 16-pixel quad maps the 16-texel target one to one: (21, 21) samples texel (1, 1) and gets
  // 0xFF0000FF, (28, 28) samples (8, 8) inside the 4..12 square and gets 0xFFFFFF00, and (19, 19)
  // lies outside the quad and stays black.
  DrawQuads(Quad(20, 20, 36, 36, 0xFFFFFFFF), target);
  standin::d3d8::Image img = Frame();
  EXPECT_EQ(img.At(21, 21), 0xFF0000FFu);
  EXPECT_EQ(img.At(28, 28), 0xFFFFFF00u);
  EXPECT_EQ(img.At(19, 19), 0xFF000000u);
  // color holds a reference to target, so both must be released.
  color->Release();
  screen->Release();
  depth->Release();
  target->Release();
}

TEST_F(DeviceObjectTest, ResetNeedsDefaultPoolObjectsReleasedAndKeepsManagedOnes) {
  IDirect3DTexture8* managed = MakeTexture(2, 2, {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C});
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DSurface8* bb = nullptr;
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DPRESENT_PARAMETERS pp = pp_;
  pp.BackBufferWidth = 32;
  // The engine's own default-pool objects, the target and the back buffer are held.
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL);
  ExpectInvalid(1, "Reset while default-pool objects are held");
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  bb->Release();
  target->Release();
  ReleaseEngineBuffers();
  EXPECT_EQ(standin::d3d8::Live().vertex_buffers, 0);
  // Once the back buffer, the target and the engine buffers are released, Reset succeeds.
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  // The new back buffer has the new size; states are back to their defaults.
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  bb->Release();
  DWORD lighting = 0;
  // LIGHTING reads TRUE again after Reset.
  dev_->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
  // The managed texture kept its pixels.
  EXPECT_EQ(standin::d3d8::ReadTexture(managed).At(1, 1), 0xFF0A0B0Cu);
  managed->Release();
  // The fixture is set up again at the new 32-pixel width.
  EngineSetup(32, 64);
}

TEST_F(DeviceObjectTest, LostDeviceWaitsUntilItMayBeReset) {
  ReleaseEngineBuffers();
  // While the device is lost, TestCooperativeLevel, Present and Reset all report
  // D3DERR_DEVICELOST.
  standin::d3d8::LoseDevice();
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->Reset(&pp_), D3DERR_DEVICELOST);
  // Drawing while lost succeeds and does nothing.
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0), D3D_OK);
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
  // AllowReset moves the device to DEVICENOTRESET; Present keeps reporting the device as lost
  // until Reset succeeds.
  standin::d3d8::AllowReset();
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  ASSERT_EQ(dev_->Reset(&pp_), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  // The back buffer created by Reset is black, and none of the drawing done while the device was
  // lost remains.
  EXPECT_EQ(Frame().At(0, 0), 0xFF000000u);  // a new, empty back buffer
  EngineSetup(64, 64);
  // A failing Reset leaves the device waiting for another.
  ReleaseEngineBuffers();
  standin::d3d8::FailNext(Op::Reset, D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->Reset(&pp_), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev_->Reset(&pp_), D3D_OK);
  EngineSetup(64, 64);
}

TEST_F(DeviceObjectTest, PresentDeliversTheBackBufferToTheWindow) {
  HWND seen = nullptr;
  int width = 0;
  uint32_t pixel = 0;
  // The sink receives the window, the size, the pixels and a pitch counted in pixels, so px[3 *
  // pitch + 5] is pixel (5, 3).
  standin::detail::SetPresentSink([&](HWND w, int wd, int, const uint32_t* px, int pitch) {
    seen = w;
    width = wd;
    pixel = px[3 * pitch + 5];
  });
  Clear(0xFF102030);
  // This rectangle covers pixel (5, 3) alone and turns it white on the 0xFF102030 background.
  D3DRECT r = {5, 3, 6, 4};
  dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(seen, TestWindow());
  EXPECT_EQ(width, 64);
  EXPECT_EQ(pixel, 0xFFFFFFFFu);
  HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2000C));
  // A destination window passed to Present takes the place of the device's window.
  ASSERT_EQ(dev_->Present(nullptr, nullptr, other, nullptr), D3D_OK);
  EXPECT_EQ(seen, other);
  // With the sink removed, LastPresented still records the most recent frame and its window.
  standin::detail::SetPresentSink(nullptr);
  auto last = standin::d3d8::LastPresented();
  EXPECT_EQ(last.window, other);
  EXPECT_EQ(last.image.At(5, 3), 0xFFFFFFFFu);
  EXPECT_EQ(last.image.At(0, 0), 0xFF102030u);
  EXPECT_EQ(standin::d3d8::PresentCount(), 2);
  // Later drawing does not change what was presented.
  Clear(0);
  EXPECT_EQ(standin::d3d8::LastPresented().image.At(0, 0), 0xFF102030u);
}

TEST_F(DeviceObjectTest, RasterisationCanBeSwitchedOffWithoutChangingTheJournal) {
  // With rasterisation off, the white quad leaves no mark on the frame, but its draw is still
  // journalled as one entry.
  standin::d3d8::SetRasterEnabled(false);
  standin::d3d8::ClearJournal();
  Clear(0xFF000000);
  DrawQuads(Quad(0, 0, 64, 64, 0xFFFFFFFF));
  EXPECT_EQ(Frame().At(10, 10), 0xFF000000u);
  EXPECT_EQ(standin::d3d8::Journal().size(), 1u);
}

}  // namespace
}  // namespace d3dtest

#include "support/d3d_test.h"

#include <cstring>

#include <windows.h>

namespace d3dtest {

// A fixed handle value, not a window from CreateTestWindow; CreateDevice passes it as both focus
// and device window.
HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10008)); }

HWND CreateTestWindow(int w, int h) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "D3dTestWindow";
  RegisterClassA(&wc);  // fails harmlessly once registered
  return CreateWindowExA(0, "D3dTestWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                         nullptr);
}

D3DPRESENT_PARAMETERS WindowedParams(HWND window, UINT w, UINT h, D3DFORMAT format) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = format;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  return pp;
}

std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, uint32_t color, float u0, float v0, float u1,
                         float v1, float z) {
  return {{x0, y0, z, color, u0, v0}, {x1, y0, z, color, u1, v0}, {x1, y1, z, color, u1, v1}, {x0, y1, z, color, u0, v1}};
}

void DeviceTest::SetUp() {
  standin::d3d8::Reset();
  d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  CreateDevice(64, 64);
}

// The device goes before the Direct3D object, and each Release must return 0; the final Reset
// leaves nothing behind for the next test.
void DeviceTest::TearDown() {
  ReleaseDevice();
  if (d3d_) {
    EXPECT_EQ(d3d_->Release(), 0u);
  }
  d3d_ = nullptr;
  EXPECT_EQ(standin::d3d8::Live().Total(), 0) << "objects left alive";
  EXPECT_EQ(standin::d3d8::InvalidCalls(), 0);
  for (const std::string& s : standin::d3d8::InvalidCallLog()) ADD_FAILURE() << "invalid call: " << s;
  standin::d3d8::Reset();
}

// Calling ReleaseDevice first lets a test replace the fixture's device; a failed CreateDevice
// returns before EngineSetup.
void DeviceTest::CreateDevice(UINT w, UINT h, bool depth) {
  ReleaseDevice();
  pp_ = WindowedParams(TestWindow(), w, h);
  pp_.EnableAutoDepthStencil = depth;
  pp_.AutoDepthStencilFormat = D3DFMT_D16;
  ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &pp_, &dev_),
            D3D_OK);
  EngineSetup(w, h);
}

// Stream and indices are unbound first, so the device holds no reference and each buffer's Release
// can return 0.
void DeviceTest::ReleaseEngineBuffers() {
  dev_->SetStreamSource(0, nullptr, 0);
  dev_->SetIndices(nullptr, 0);
  if (vb_) {
    EXPECT_EQ(vb_->Release(), 0u);
  }
  if (ib_) {
    EXPECT_EQ(ib_->Release(), 0u);
  }
  vb_ = nullptr;
  ib_ = nullptr;
}

// Texture stage 0 is cleared too, so a texture bound by the test does not keep a reference through
// the device.
void DeviceTest::ReleaseDevice() {
  if (!dev_) return;
  dev_->SetTexture(0, nullptr);
  ReleaseEngineBuffers();
  EXPECT_EQ(dev_->Release(), 0u);
  dev_ = nullptr;
}

void DeviceTest::EngineSetup(UINT w, UINT h) {
  // Room for 4000 vertices, which is 1000 quads of four; the index buffer holds 6000 16-bit
  // indices, 12000 bytes.
  ASSERT_EQ(dev_->CreateVertexBuffer(4000 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT, &vb_), D3D_OK);
  ASSERT_EQ(dev_->SetVertexShader(kFvf), D3D_OK);
  ASSERT_EQ(dev_->SetStreamSource(0, vb_, sizeof(Vertex)), D3D_OK);
  ASSERT_EQ(dev_->CreateIndexBuffer(6000 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib_), D3D_OK);
  BYTE* p = nullptr;
  ASSERT_EQ(ib_->Lock(0, 0, &p, 0), D3D_OK);
  // Quad n gets two triangles sharing its diagonal, 12 bytes per quad: n = 1 writes 4, 5, 6, 6, 7,
  // 4 at byte 12. The largest index is 3999, well inside 16 bits.
  for (int n = 0; n < 1000; ++n) {
    uint16_t q[6] = {static_cast<uint16_t>(4 * n), static_cast<uint16_t>(4 * n + 1), static_cast<uint16_t>(4 * n + 2),
                     static_cast<uint16_t>(4 * n + 2), static_cast<uint16_t>(4 * n + 3), static_cast<uint16_t>(4 * n)};
    std::memcpy(p + 12 * n, q, 12);
  }
  ASSERT_EQ(ib_->Unlock(), D3D_OK);
  ASSERT_EQ(dev_->SetIndices(ib_, 0), D3D_OK);
  // No culling or lighting, source-alpha blending, and an alpha test (ref 1, greater-equal) that
  // drops only fully transparent pixels; stage 0 multiplies texture by diffuse with point
  // filtering.
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev_->SetRenderState(D3DRS_ALPHAREF, 1);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  dev_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  dev_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  dev_->SetTransform(D3DTS_VIEW, &identity);
  SetProjection(w, h);
}

// Maps pixel coordinates, y down, to clip space: y is flipped, shifted by h + 0.5 and x by -0.5,
// then the ortho projection applies. With w = h = 64, the point (0.5, 0.5) becomes (0, 64) and
// then (-1, +1), the top-left corner.
void DeviceTest::SetProjection(UINT w, UINT h) {
  D3DXMATRIX scale, move, ortho, proj;
  D3DXMatrixScaling(&scale, 1.0f, -1.0f, 1.0f);
  D3DXMatrixTranslation(&move, -0.5f, static_cast<float>(h) + 0.5f, 0.0f);
  D3DXMatrixOrthoOffCenterLH(&ortho, 0, static_cast<float>(w), 0, static_cast<float>(h), 0.0f, 1.0f);
  D3DXMatrixMultiply(&proj, &scale, &move);
  D3DXMatrixMultiply(&proj, &proj, &ortho);
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
}

namespace {
// Offset and size 0 lock the whole buffer; vertices are always written from its start.
void Fill(IDirect3DVertexBuffer8* vb, const std::vector<Vertex>& v) {
  BYTE* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  std::memcpy(p, v.data(), v.size() * sizeof(Vertex));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
}
}  // namespace

// v must hold whole quads; 8 vertices give 2 quads, drawn as 8 vertices and 4 triangles from the
// prefilled indices starting at index 0.
void DeviceTest::DrawQuads(const std::vector<Vertex>& v, IDirect3DBaseTexture8* texture) {
  ASSERT_EQ(v.size() % 4, 0u);
  Fill(vb_, v);
  dev_->SetTexture(0, texture);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  UINT quads = static_cast<UINT>(v.size() / 4);
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, quads * 4, 0, quads * 2), D3D_OK);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  dev_->SetTexture(0, nullptr);
}

// Drawn without indices, one triangle per three vertices.
void DeviceTest::DrawTriangles(const std::vector<Vertex>& v, IDirect3DBaseTexture8* texture) {
  ASSERT_EQ(v.size() % 3, 0u);
  Fill(vb_, v);
  dev_->SetTexture(0, texture);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(v.size() / 3)), D3D_OK);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  dev_->SetTexture(0, nullptr);
}

// One line per two vertices, again without indices.
void DeviceTest::DrawLines(const std::vector<Vertex>& v, IDirect3DBaseTexture8* texture) {
  ASSERT_EQ(v.size() % 2, 0u);
  Fill(vb_, v);
  dev_->SetTexture(0, texture);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_LINELIST, 0, static_cast<UINT>(v.size() / 2)), D3D_OK);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  dev_->SetTexture(0, nullptr);
}

void DeviceTest::Clear(uint32_t color) { ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK); }

// A single-level texture filled from argb, row-major w x h; on a failed CreateTexture it returns
// null.
IDirect3DTexture8* DeviceTest::MakeTexture(int w, int h, const std::vector<uint32_t>& argb, D3DFORMAT format,
                                           D3DPOOL pool) {
  IDirect3DTexture8* t = nullptr;
  EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, format, pool, &t), D3D_OK);
  if (!t) return nullptr;
  // Written through an image surface and CopyRects, so every format and pool
  // is filled the same way.
  IDirect3DSurface8* staging = nullptr;
  EXPECT_EQ(dev_->CreateImageSurface(w, h, D3DFMT_A8R8G8B8, &staging), D3D_OK);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(staging->LockRect(&lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &argb[static_cast<size_t>(y) * w], w * 4u);
  staging->UnlockRect();
  IDirect3DSurface8* level = nullptr;
  t->GetSurfaceLevel(0, &level);
  // Only A8R8G8B8 matches the staging surface, so it alone is copied with CopyRects.
  if (format == D3DFMT_A8R8G8B8) {
    EXPECT_EQ(dev_->CopyRects(staging, nullptr, 0, level, nullptr), D3D_OK);
  } else {
    // Other formats: converted by D3DX-free code in the test itself.
    D3DLOCKED_RECT tr;
    EXPECT_EQ(level->LockRect(&tr, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t c = argb[static_cast<size_t>(y) * w + x];
        uint8_t* p = static_cast<uint8_t*>(tr.pBits) + y * tr.Pitch;
        // Each channel keeps its top bits: 0xFF80C040 as R5G6B5 gives (16 << 11) | (48 << 5) | 8 =
        // 0x8608.
        uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        uint16_t v = 0;
        switch (format) {
          case D3DFMT_A4R4G4B4: v = static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)); break;
          case D3DFMT_R5G6B5: v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); break;
          case D3DFMT_A1R5G5B5: v = static_cast<uint16_t>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
          // The unused top bit is always set.
          case D3DFMT_X1R5G5B5: v = static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
          // The 32-bit value is copied whole; continue skips the 16-bit store below.
          case D3DFMT_X8R8G8B8: std::memcpy(p + 4 * x, &c, 4); continue;
          // Any other format records a failure and stores 0 for the pixel.
          default: ADD_FAILURE() << "format"; break;
        }
        std::memcpy(p + 2 * x, &v, 2);
      }
    level->UnlockRect();
  }
  level->Release();
  staging->Release();
  return t;
}

standin::d3d8::Image DeviceTest::Frame() {
  IDirect3DSurface8* bb = nullptr;
  EXPECT_EQ(dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  standin::d3d8::Image img = standin::d3d8::ReadSurface(bb);
  bb->Release();
  return img;
}

// The count must match exactly; the fragment only has to appear in one logged call. Clearing the
// log keeps TearDown from reporting these calls.
void DeviceTest::ExpectInvalid(int count, const std::string& fragment) {
  EXPECT_EQ(standin::d3d8::InvalidCalls(), count);
  if (!fragment.empty()) {
    bool found = false;
    for (const std::string& s : standin::d3d8::InvalidCallLog()) found |= s.find(fragment) != std::string::npos;
    EXPECT_TRUE(found) << "no invalid call mentions '" << fragment << "'";
  }
  standin::d3d8::ClearInvalidCalls();
}

}  // namespace d3dtest

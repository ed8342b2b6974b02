// The Direct3D 8 device.

#include "device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "format.h"
#include "pixel.h"

// The window stand-in provides the client size of a window when it is there;
// a windowed device with a back buffer size of 0 takes it from the window.
extern "C" BOOL GetClientRect(HWND window, LPRECT rect) __attribute__((weak));

namespace standin::d3d8::impl {

namespace {

// Zero is excluded; v & (v - 1) clears the lowest set bit, which leaves 0 only when one bit is
// set.
bool IsPow2(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Sums are done in double and rounded once per element. Under row vectors, Multiply(a, b) applies
// a first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = static_cast<float>(s);
    }
  return r;
}

// Vertices a primitive count needs; 0 for an unknown primitive type.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives) {
  // Example: 4 triangles need 12 vertices as a list and 6 as a strip or fan; 3 line-strip segments
  // need 4.
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
  }
}

// Byte layout of one vertex of a flexible vertex format: total size plus offsets of the diffuse
// colour and the first texture-coordinate set (-1 when absent). valid stays false without a
// position or with more than eight sets.
struct FvfLayout {
  bool valid = false;
  bool rhw = false;
  UINT size = 0;
  int diffuse = -1;
  int tex = -1;
};

FvfLayout Layout(DWORD fvf) {
  FvfLayout l;
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  if (pos == 0) return l;
  UINT offset;
  // Pre-transformed vertices hold four floats (x, y, z, rhw); other position codes count 12 bytes
  // plus blend weights.
  if (pos == D3DFVF_XYZRHW) {
    l.rhw = true;
    offset = 16;
  } else {
    // D3DFVF_XYZ, or XYZ followed by 1..5 blend weights.
    offset = 12 + 4 * ((pos - D3DFVF_XYZ) / 2);
  }
  // Components follow in a fixed order (position, normal, point size, diffuse, specular, texture
  // sets), and offsets build up in that order. Example: XYZ | DIFFUSE | TEX1 puts diffuse at 12
  // and the texture set at 16, for a size of 24.
  if (fvf & D3DFVF_NORMAL) offset += 12;
  if (fvf & D3DFVF_PSIZE) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = static_cast<int>(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) offset += 4;
  UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > 8) return l;
  for (UINT i = 0; i < sets; ++i) {
    // Only the first set's offset is kept, because drawing reads stage 0's coordinates only.
    UINT code = (fvf >> (16 + 2 * i)) & 3;  // 0: 2 floats, 1: 3, 2: 4, 3: 1
    UINT floats = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
    if (i == 0) l.tex = static_cast<int>(offset);
    offset += 4 * floats;
  }
  l.size = offset;
  l.valid = true;
  return l;
}

// Reads through memcpy work at any alignment; vertex fields sit at stride offsets that need not be
// multiples of 4.
inline float LoadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Checks the presentation parameters and completes them in place: a back-buffer count of 0 becomes
// 1, and a windowed 0 size comes from the window. On failure *why holds the reason, and pp may
// already have been changed.
bool ValidatePresentation(D3DPRESENT_PARAMETERS& pp, HWND focus, const Config& cfg, std::string* why) {
  auto fail = [why](const char* reason) {
    *why = reason;
    return false;
  };
  if (pp.BackBufferCount > 3) return fail("more than three back buffers");
  // Count 0 becomes 1 after the limit check, so the copy-effect check below sees 1.
  if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
  if (pp.MultiSampleType != D3DMULTISAMPLE_NONE) return fail("multisampling is not available");
  if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
    return fail("unknown swap effect");
  if ((pp.SwapEffect == D3DSWAPEFFECT_COPY || pp.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC) && pp.BackBufferCount != 1)
    return fail("copy swap effects take one back buffer");
  // The device window falls back to the focus window.
  HWND window = pp.hDeviceWindow ? pp.hDeviceWindow : focus;
  if (!window) return fail("no device window");
  if (pp.EnableAutoDepthStencil && !IsDepthStencilFormat(pp.AutoDepthStencilFormat))
    return fail("unsupported depth buffer format");
  if (pp.Windowed) {
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
      RECT r{};
      if (!GetClientRect || !GetClientRect(window, &r) || r.right <= r.left || r.bottom <= r.top)
        return fail("no back buffer size and no window size");
      if (pp.BackBufferWidth == 0) pp.BackBufferWidth = static_cast<UINT>(r.right - r.left);
      if (pp.BackBufferHeight == 0) pp.BackBufferHeight = static_cast<UINT>(r.bottom - r.top);
    }
    // Windowed back buffers must use exactly the desktop's format: on an X8R8G8B8 desktop,
    // A8R8G8B8 is rejected.
    if (pp.BackBufferFormat != cfg.desktop.Format) return fail("windowed back buffer format is not the desktop's");
    if (pp.FullScreen_RefreshRateInHz != 0) return fail("windowed mode takes no refresh rate");
    if (pp.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT)
      return fail("windowed mode takes the default presentation interval");
  } else {
    if (pp.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC) return fail("COPY_VSYNC is for windowed mode");
    bool found = false;
    // Full-screen needs a configured mode with the same size and format; refresh rate 0 matches
    // any rate.
    for (const D3DDISPLAYMODE& m : cfg.modes)
      if (m.Width == pp.BackBufferWidth && m.Height == pp.BackBufferHeight && m.Format == pp.BackBufferFormat &&
          (pp.FullScreen_RefreshRateInHz == 0 || pp.FullScreen_RefreshRateInHz == m.RefreshRate))
        found = true;
    if (!found) return fail("no such display mode");
    UINT interval = pp.FullScreen_PresentationInterval;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
        interval != D3DPRESENT_INTERVAL_IMMEDIATE)
      return fail("unsupported presentation interval");
  }
  // The size check comes last, after any windowed size was filled in.
  if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > 16384 ||
      pp.BackBufferHeight > 16384)
    return fail("bad back buffer size");
  if (!cfg.TargetFormat(pp.BackBufferFormat)) return fail("unsupported back buffer format");
  return true;
}

// ---- Life cycle ----------------------------------------------------------------------------

Device::Device(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
               const D3DPRESENT_PARAMETERS& pp)
    : d3d_(d3d) {
  // The device holds a reference on its Direct3D object, released in Unhold after the device is
  // deleted. CreateImplicit must run before ResetState, because ResetState binds back buffer 0 and
  // the depth surface and sizes the viewport from them.
  d3d_->AddRef();
  creation_ = {adapter, type, focus, behavior};
  pp_ = pp;
  CountLive(LiveKind::Device, 1);
  {
    std::lock_guard<std::mutex> lock(G().mu);
    G().devices.insert(this);
  }
  CreateImplicit();
  ResetState();
}

// The destructor only updates the live count; resources are dropped in Release.
Device::~Device() { CountLive(LiveKind::Device, -1); }

// Only IUnknown and IDirect3DDevice8 are answered; each success adds a reference.
HRESULT Device::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DDevice8)) {
    *object = static_cast<IDirect3DDevice8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Device::Release() {
  // An extra Release is reported and counts nothing, so refs_ never wraps below zero.
  if (refs_ == 0) {
    ReportInvalid("Release of a device without references");
    return 0;
  }
  ULONG r = --refs_;
  if (r != 0) return r;
  // The application let go: drop what the device holds. Objects the
  // application still holds keep this object (not the device) alive.
  shut_down_ = true;
  ++holders_;  // no deletion while bindings go
  // Bindings go before the implicit surfaces they may point to are deleted.
  ReleaseBindings();
  DropImplicit();
  {
    std::lock_guard<std::mutex> lock(G().mu);
    G().devices.erase(this);
  }
  // Drops the hold taken above; the device is deleted now unless a child object still holds it.
  Unhold();
  return 0;
}

void Device::Unhold() {
  // Deletion needs all three: no holders, shut down, and no application references. d3d is copied
  // out first because the members are gone after delete, and the Direct3D object is released last.
  if (--holders_ == 0 && shut_down_ && refs_ == 0) {
    Direct3D* d3d = d3d_;
    delete this;
    d3d->Release();
  }
}

// One back buffer per count, each with the back-buffer size and format; lockable only with
// LOCKABLE_BACKBUFFER. The automatic depth surface is lockable only in D16_LOCKABLE.
void Device::CreateImplicit() {
  for (UINT i = 0; i < pp_.BackBufferCount; ++i) {
    back_buffers_.push_back(new Surface(this, SurfaceKind::Implicit, nullptr, pp_.BackBufferFormat,
                                        static_cast<int>(pp_.BackBufferWidth), static_cast<int>(pp_.BackBufferHeight),
                                        D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                        (pp_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0));
  }
  if (pp_.EnableAutoDepthStencil) {
    auto_depth_ = new Surface(this, SurfaceKind::Implicit, nullptr, pp_.AutoDepthStencilFormat,
                              static_cast<int>(pp_.BackBufferWidth), static_cast<int>(pp_.BackBufferHeight),
                              D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                              pp_.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE);
  }
}

void Device::DropImplicit() {
  // Callers release bindings first (Release and Reset both do), so no binding still points at
  // these surfaces.
  for (Surface* s : back_buffers_) delete s;
  back_buffers_.clear();
  delete auto_depth_;
  auto_depth_ = nullptr;
}

void Device::ReleaseBindings() {
  // Each bound object gets BindRelease, the counterpart of the BindRef taken when it was bound;
  // clearing the slots makes a second call do nothing.
  for (Texture*& t : textures_) {
    if (t) t->BindRelease();
    t = nullptr;
  }
  if (stream_) stream_->BindRelease();
  stream_ = nullptr;
  if (indices_) indices_->BindRelease();
  indices_ = nullptr;
  if (rt_) rt_->BindRelease();
  rt_ = nullptr;
  if (ds_) ds_->BindRelease();
  ds_ = nullptr;
}

void Device::ResetState() {
  // Old bindings are dropped before the states and the default target and depth are set again.
  ReleaseBindings();
  std::memset(rs_, 0, sizeof(rs_));
  // Depth testing starts on only when there is an automatic depth surface.
  rs_[D3DRS_ZENABLE] = auto_depth_ ? D3DZB_TRUE : D3DZB_FALSE;
  rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs_[D3DRS_ZWRITEENABLE] = TRUE;
  rs_[D3DRS_LASTPIXEL] = TRUE;
  rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
  rs_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs_[D3DRS_CLIPPING] = TRUE;
  rs_[D3DRS_LIGHTING] = TRUE;
  rs_[D3DRS_COLORVERTEX] = TRUE;
  rs_[D3DRS_LOCALVIEWER] = TRUE;
  rs_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs_[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs_[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs_[D3DRS_COLORWRITEENABLE] = 0xF;
  rs_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  float one = 1.0f;
  // The point size is a float kept by its bit pattern in a DWORD slot.
  std::memcpy(&rs_[D3DRS_POINTSIZE], &one, 4);
  std::memset(tss_, 0, sizeof(tss_));
  for (int s = 0; s < 8; ++s) {
    DWORD* t = tss_[s];
    // Stage 0 multiplies texture colour by the current colour and takes alpha from the texture;
    // stages 1 to 7 start disabled.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
    t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  world_ = view_ = proj_ = Identity();
  for (D3DMATRIX& m : texm_) m = Identity();
  fvf_ = 0;
  stride_ = 0;
  base_vertex_ = 0;
  // Render target back buffer 0 and depth the automatic surface, each with a BindRef that
  // ReleaseBindings balances.
  rt_ = back_buffers_.empty() ? nullptr : back_buffers_[0];
  if (rt_) rt_->BindRef();
  ds_ = auto_depth_;
  if (ds_) ds_->BindRef();
  // Must follow the rt_ assignment, since the viewport is sized from the target.
  SetViewportToTarget();
  in_scene_ = false;
}

// The viewport covers the whole target, or is 0 x 0 with none bound.
void Device::SetViewportToTarget() {
  vp_.X = 0;
  vp_.Y = 0;
  vp_.Width = rt_ ? static_cast<DWORD>(rt_->store().width) : 0;
  vp_.Height = rt_ ? static_cast<DWORD>(rt_->store().height) : 0;
  vp_.MinZ = 0.0f;
  vp_.MaxZ = 1.0f;
}

Surface* Device::ToSurface(IDirect3DSurface8* s) {
  // Null, foreign objects and surfaces of another device all give null, which callers treat as an
  // invalid argument.
  auto* p = dynamic_cast<Surface*>(s);
  return p && p->device() == this ? p : nullptr;
}

// Same as ToSurface, for textures.
Texture* Device::ToTexture(IDirect3DBaseTexture8* t) {
  auto* p = dynamic_cast<Texture*>(t);
  return p && p->device() == this ? p : nullptr;
}

// ---- Device-wide calls ----------------------------------------------------------------------

HRESULT Device::TestCooperativeLevel() {
  // Lost gives DEVICELOST until AllowReset moves the device to NotReset, which lasts until Reset
  // succeeds.
  switch (loss_) {
    case Loss::Lost: return D3DERR_DEVICELOST;
    case Loss::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

HRESULT Device::GetDirect3D(IDirect3D8** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  // Capabilities follow the test control as it is now.
  FillCaps(caps, CurrentConfig());
  caps->DeviceType = creation_.DeviceType;
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  // Windowed reports the current desktop mode; full-screen reports the back-buffer mode, with
  // refresh rate 0 reported as 60.
  if (pp_.Windowed) {
    *mode = CurrentConfig().desktop;
  } else {
    *mode = {pp_.BackBufferWidth, pp_.BackBufferHeight,
             pp_.FullScreen_RefreshRateInHz ? pp_.FullScreen_RefreshRateInHz : 60, pp_.BackBufferFormat};
  }
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  *params = creation_;
  return D3D_OK;
}

bool Device::CheckHeldForReset(std::string* list) {
  // Lists every object that blocks Reset as "name (refs)", comma-separated: default-pool children
  // and implicit surfaces the application still references. An empty list lets Reset go on.
  auto note = [list](const char* what, ULONG refs) {
    if (!list->empty()) *list += ", ";
    *list += std::string(what) + " (" + std::to_string(refs) + ")";
  };
  for (Child* c : children_)
    if (c->pool() == D3DPOOL_DEFAULT && c->AppRefs() > 0) note(c->Describe(), c->AppRefs());
  for (Surface* s : back_buffers_)
    if (s->AppRefs() > 0) note(s->Describe(), s->AppRefs());
  if (auto_depth_ && auto_depth_->AppRefs() > 0) note(auto_depth_->Describe(), auto_depth_->AppRefs());
  return list->empty();
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params) {
    ReportInvalid("Reset without presentation parameters");
    return D3DERR_INVALIDCALL;
  }
  // While lost, Reset fails and the state stays Lost; after AllowReset it proceeds.
  if (loss_ == Loss::Lost) return D3DERR_DEVICELOST;
  HRESULT hr;
  // An injected DEVICELOST makes the device lost; any other injected failure leaves it needing a
  // Reset.
  if (ShouldFail(Op::Reset, &hr)) {
    loss_ = hr == D3DERR_DEVICELOST ? Loss::Lost : Loss::NotReset;
    return hr;
  }
  std::string held;
  // Held objects are checked before the parameters; either failure leaves NotReset, so the
  // application must release and call Reset again.
  if (!CheckHeldForReset(&held)) {
    ReportInvalid("Reset while default-pool objects are held: " + held);
    loss_ = Loss::NotReset;
    return D3DERR_INVALIDCALL;
  }
  // A copy is validated, and the completed values (count, window size) are written back only on
  // success.
  D3DPRESENT_PARAMETERS pp = *params;
  std::string why;
  if (!ValidatePresentation(pp, creation_.hFocusWindow, CurrentConfig(), &why)) {
    loss_ = Loss::NotReset;
    return D3DERR_INVALIDCALL;
  }
  *params = pp;
  // Bindings go before the old implicit surfaces are deleted; the new set is then created and
  // ResetState binds it.
  ReleaseBindings();
  DropImplicit();
  pp_ = pp;
  CreateImplicit();
  ResetState();
  loss_ = Loss::None;
  return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND dest_window_override, const RGNDATA*) {
  // Lost and NotReset both give DEVICELOST.
  if (loss_ != Loss::None) return D3DERR_DEVICELOST;
  HRESULT hr;
  if (ShouldFail(Op::Present, &hr)) {
    if (hr == D3DERR_DEVICELOST) loss_ = Loss::Lost;
    return hr;
  }
  // Window choice: the override, then the device window, then the focus window.
  HWND window = dest_window_override   ? dest_window_override
                : pp_.hDeviceWindow    ? pp_.hDeviceWindow
                                       : creation_.hFocusWindow;
  // Only back buffer 0 is presented; back buffers are not swapped or cleared.
  PixelStore& bb = back_buffers_[0]->store();
  Delivery delivery = RecordPresent(window, bb);
  // The application may still write through a lock it holds.
  if (back_buffers_[0]->locked()) bb.WillChange();
  // Window delivery only marks the frame, read when the window is next read or drawn on; a sink
  // instead gets the pixels now as ARGB with pitch equal to width, since Read leaves no padding.
  if (delivery.to_window) {
    if (!standin::detail::MarkWindowFrame(window)) NoWindowFor(window);
  } else if (delivery.sink) {
    standin::d3d8::Image img = bb.Read();
    delivery.sink(window, img.width, img.height, img.pixels.data(), img.width);
  }
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Only mono back buffers exist; the caller gets a reference it must Release.
  if (index >= back_buffers_.size() || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  back_buffers_[index]->AddRef();
  *surface = back_buffers_[index];
  return D3D_OK;
}

HRESULT Device::GetRasterStatus(D3DRASTER_STATUS* status) {
  if (!status) return D3DERR_INVALIDCALL;
  status->InVBlank = TRUE;
  status->ScanLine = 0;
  return D3D_OK;
}

// ---- Creating resources -------------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // One snapshot of the configuration serves every check in this call.
  Config cfg = CurrentConfig();
  // Checks run in order: size, format, usage, pool, power of two, square, levels. An injected
  // failure is reached only by calls that pass them all.
  if (width == 0 || height == 0 || width > cfg.max_texture || height > cfg.max_texture) return D3DERR_INVALIDCALL;
  if (!cfg.TextureFormat(format)) return D3DERR_INVALIDCALL;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
  // Render-target textures must be in the default pool and in a render-target format.
  if (usage & D3DUSAGE_RENDERTARGET) {
    if (pool != D3DPOOL_DEFAULT || !cfg.TargetFormat(format)) return D3DERR_INVALIDCALL;
  }
  if (pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  if (cfg.pow2_only && (!IsPow2(width) || !IsPow2(height))) return D3DERR_INVALIDCALL;
  if (cfg.square_only && width != height) return D3DERR_INVALIDCALL;
  UINT full = FullMipChain(width, height);
  // Levels 0 means the full chain; asking for more than the full chain fails here, unlike in
  // D3DXCreateTexture.
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (ShouldFail(Op::CreateTexture, &hr)) return hr;
  *texture = new Texture(this, static_cast<int>(width), static_cast<int>(height), static_cast<int>(levels), usage,
                         format, pool);
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  // FVF 0 skips the size check; otherwise the buffer must hold one vertex, so XYZ | DIFFUSE (16
  // bytes) with length 12 fails.
  if (fvf != 0) {
    FvfLayout l = Layout(fvf);
    if (!l.valid || length < l.size) return D3DERR_INVALIDCALL;
  }
  HRESULT hr;
  if (ShouldFail(Op::CreateVertexBuffer, &hr)) return hr;
  *buffer = new VertexBuffer(this, length, usage, fvf, pool);
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || pool > D3DPOOL_SYSTEMMEM || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (ShouldFail(Op::CreateIndexBuffer, &hr)) return hr;
  *buffer = new IndexBuffer(this, length, usage, format, pool);
  return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                   BOOL lockable, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  Config cfg = CurrentConfig();
  // Render targets: up to 16384 per edge, a render-target format, no multisampling; lockable as
  // the caller asks.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !cfg.TargetFormat(format) ||
      samples != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (ShouldFail(Op::CreateRenderTarget, &hr)) return hr;
  *surface = new Surface(this, SurfaceKind::Standalone, nullptr, format, static_cast<int>(width),
                         static_cast<int>(height), D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, lockable != FALSE);
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                          IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsDepthStencilFormat(format) ||
      samples != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (ShouldFail(Op::CreateDepthStencilSurface, &hr)) return hr;
  *surface = new Surface(this, SurfaceKind::Standalone, nullptr, format, static_cast<int>(width),
                         static_cast<int>(height), D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                         format == D3DFMT_D16_LOCKABLE);
  return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsColorFormat(format))
    return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (ShouldFail(Op::CreateImageSurface, &hr)) return hr;
  *surface = new Surface(this, SurfaceKind::Standalone, nullptr, format, static_cast<int>(width),
                         static_cast<int>(height), 0, D3DPOOL_SYSTEMMEM, true);
  return D3D_OK;
}

HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count, IDirect3DSurface8* dest,
                          const POINT* dest_points) {
  Surface* s = ToSurface(source);
  Surface* d = ToSurface(dest);
  // Source and destination must be different surfaces of this device with the same non-depth
  // format; count and rects must both be given or both absent.
  if (!s || !d || s == d || s->store().format != d->store().format || IsDepthFormat(s->store().format) ||
      (count != 0) != (source_rects != nullptr)) {
    ReportInvalid("CopyRects between surfaces it cannot copy between");
    return D3DERR_INVALIDCALL;
  }
  RECT whole = {0, 0, s->store().width, s->store().height};
  UINT n = count ? count : 1;
  PixelStore& sp = s->store();
  PixelStore& dp = d->store();
  // Every rectangle is checked before anything is copied, so one bad rectangle leaves the
  // destination untouched. Example: 10,10 to 20,20 copied to point 95,0 in a 100-wide destination
  // fails, since 95 + 10 > 100.
  for (UINT i = 0; i < n; ++i) {
    RECT r = count ? source_rects[i] : whole;
    // Without destination points, each rectangle lands at its own source position.
    POINT at = dest_points ? dest_points[i] : POINT{r.left, r.top};
    LONG w = r.right - r.left, h = r.bottom - r.top;
    if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > sp.width || r.bottom > sp.height || at.x < 0 ||
        at.y < 0 || at.x + w > dp.width || at.y + h > dp.height) {
      ReportInvalid("CopyRects outside a surface");
      return D3DERR_INVALIDCALL;
    }
  }
  dp.WillChange();
  for (UINT i = 0; i < n; ++i) {
    RECT r = count ? source_rects[i] : whole;
    POINT at = dest_points ? dest_points[i] : POINT{r.left, r.top};
    // Copies are raw bytes row by row, with no format conversion, which the equal formats allow.
    size_t bytes = static_cast<size_t>(r.right - r.left) * sp.bpp;
    for (LONG y = r.top; y < r.bottom; ++y)
      std::memcpy(dp.Row(at.y + (y - r.top)) + static_cast<size_t>(at.x) * dp.bpp,
                  sp.Row(y) + static_cast<size_t>(r.left) * sp.bpp, bytes);
  }
  d->Touch();
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) {
  Texture* s = ToTexture(source);
  Texture* d = ToTexture(dest);
  // The destination's levels are filled from the source's levels with the same index. A source may
  // have extra levels, but each copied level pair must match in size, checked for all before any
  // copy.
  if (!s || !d || s == d || s->format() != d->format() || s->Levels() < d->Levels()) {
    ReportInvalid("UpdateTexture between textures it cannot copy between");
    return D3DERR_INVALIDCALL;
  }
  for (size_t i = 0; i < d->Levels(); ++i) {
    PixelStore& sp = s->Level(i)->store();
    PixelStore& dp = d->Level(i)->store();
    if (sp.width != dp.width || sp.height != dp.height) {
      ReportInvalid("UpdateTexture between textures of different sizes");
      return D3DERR_INVALIDCALL;
    }
  }
  for (size_t i = 0; i < d->Levels(); ++i) {
    PixelStore& sp = s->Level(i)->store();
    PixelStore& dp = d->Level(i)->store();
    dp.WillChange();
    for (int y = 0; y < sp.height; ++y) std::memcpy(dp.Row(y), sp.Row(y), static_cast<size_t>(sp.width) * sp.bpp);
    d->Level(i)->Touch();
  }
  return D3D_OK;
}

HRESULT Device::GetFrontBuffer(IDirect3DSurface8* dest) {
  Surface* d = ToSurface(dest);
  // The front buffer is read from back buffer 0 as ARGB, whose 32-bit values match the A8R8G8B8
  // destination byte for byte; only the overlapping area is copied.
  if (!d || d->store().format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  standin::d3d8::Image img = back_buffers_[0]->store().Read();
  PixelStore& dp = d->store();
  dp.WillChange();
  int w = std::min(dp.width, img.width), h = std::min(dp.height, img.height);
  for (int y = 0; y < h; ++y) std::memcpy(dp.Row(y), &img.pixels[static_cast<size_t>(y) * img.width], w * 4u);
  d->Touch();
  return D3D_OK;
}

// ---- Targets and scenes -------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(IDirect3DSurface8* render_target, IDirect3DSurface8* depth_stencil) {
  // A null render target keeps the current one, so only the depth binding changes; a null depth
  // surface unbinds depth.
  Surface* r = render_target ? ToSurface(render_target) : rt_;
  if (!r || !(r->usage() & D3DUSAGE_RENDERTARGET)) {
    ReportInvalid("SetRenderTarget with a surface that is not a render target");
    return D3DERR_INVALIDCALL;
  }
  Surface* d = depth_stencil ? ToSurface(depth_stencil) : nullptr;
  if (depth_stencil && (!d || !(d->usage() & D3DUSAGE_DEPTHSTENCIL))) {
    ReportInvalid("SetRenderTarget with a depth surface that is not a depth stencil");
    return D3DERR_INVALIDCALL;
  }
  // A depth surface may be larger than the target but not smaller on either axis.
  if (d && (d->store().width < r->store().width || d->store().height < r->store().height)) {
    ReportInvalid("SetRenderTarget with a depth surface smaller than the render target");
    return D3DERR_INVALIDCALL;
  }
  HRESULT hr;
  if (ShouldFail(Op::SetRenderTarget, &hr)) return hr;
  // New bindings are referenced before old ones are released, so binding the same surface again
  // never drops its count to zero in between.
  r->BindRef();
  if (d) d->BindRef();
  if (rt_) rt_->BindRelease();
  if (ds_) ds_->BindRelease();
  rt_ = r;
  ds_ = d;
  // Changing the target resets the viewport to the whole new target.
  SetViewportToTarget();
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** render_target) {
  if (!render_target) return D3DERR_INVALIDCALL;
  *render_target = rt_;
  if (rt_) rt_->AddRef();
  // With no target, *render_target is null and the result D3DERR_NOTFOUND.
  return rt_ ? D3D_OK : D3DERR_NOTFOUND;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** depth_stencil) {
  if (!depth_stencil) return D3DERR_INVALIDCALL;
  *depth_stencil = ds_;
  if (!ds_) return D3DERR_NOTFOUND;
  ds_->AddRef();
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  // The scene flag is read only by Draw, which rejects drawing outside a scene.
  if (in_scene_) {
    ReportInvalid("BeginScene inside a scene");
    return D3DERR_INVALIDCALL;
  }
  in_scene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!in_scene_) {
    ReportInvalid("EndScene without BeginScene");
    return D3DERR_INVALIDCALL;
  }
  in_scene_ = false;
  return D3D_OK;
}

namespace {

// Fills a rectangle of the store with one pixel in the store's format.
void FillRect(PixelStore& t, LONG x0, LONG y0, LONG x1, LONG y1, const uint8_t* value) {
  // Formats other than 32-bit copy the pixel's bytes one pixel at a time; 32-bit stores use
  // pixel::Fill.
  if (t.bpp != 4) {
    for (LONG y = y0; y < y1; ++y) {
      uint8_t* row = t.Row(y) + static_cast<size_t>(x0) * t.bpp;
      for (LONG x = x0; x < x1; ++x, row += t.bpp) std::memcpy(row, value, static_cast<size_t>(t.bpp));
    }
    return;
  }
  uint32_t v;
  std::memcpy(&v, value, 4);
  // Example: a 640-wide store with pitch 2560 cleared across whole rows fills 640 x rows values in
  // one call.
  if (x0 == 0 && x1 == t.width && t.pitch == 4 * t.width) {
    // Whole rows that follow each other: one fill.
    pixel::Fill(reinterpret_cast<uint32_t*>(t.Row(y0)), static_cast<size_t>(t.width) * (y1 - y0), v);
    return;
  }
  for (LONG y = y0; y < y1; ++y)
    pixel::Fill(reinterpret_cast<uint32_t*>(t.Row(y)) + x0, static_cast<size_t>(x1 - x0), v);
}

}  // namespace

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
  // count and rects must both be given or both absent.
  if ((count != 0) != (rects != nullptr)) {
    ReportInvalid("Clear with a rectangle count that does not match the rectangles");
    return D3DERR_INVALIDCALL;
  }
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !ds_) {
    ReportInvalid("Clear of a depth buffer that is not there");
    return D3DERR_INVALIDCALL;
  }
  // Stencil clears are always rejected, with or without a depth surface.
  if (flags & D3DCLEAR_STENCIL) {
    ReportInvalid("Clear of a stencil buffer that is not there");
    return D3DERR_INVALIDCALL;
  }
  // A lost device or missing target returns success without touching pixels; the rule checks above
  // still report errors.
  if (loss_ != Loss::None || !rt_) return D3D_OK;
  PixelStore& t = rt_->store();
  // Clearing is confined to the viewport, cut to the target's size.
  LONG vx0 = static_cast<LONG>(vp_.X), vy0 = static_cast<LONG>(vp_.Y);
  LONG vx1 = std::min<LONG>(vx0 + static_cast<LONG>(vp_.Width), t.width);
  LONG vy1 = std::min<LONG>(vy0 + static_cast<LONG>(vp_.Height), t.height);
  uint8_t pixel[4];
  EncodePixel(t.format, color, pixel);
  // z is clamped to 0..1 and scaled to 16 bits: 1 gives 65535, 0.5 gives 32768.
  uint16_t depth = static_cast<uint16_t>(std::lround(std::clamp(z, 0.0f, 1.0f) * 65535.0));
  // WillChange is told whether the clear covers the whole target: no rectangles and a viewport
  // that equals the target.
  if (flags & D3DCLEAR_TARGET) t.WillChange(count == 0 && vx0 == 0 && vy0 == 0 && vx1 == t.width && vy1 == t.height);
  DWORD n = count ? count : 1;
  for (DWORD i = 0; i < n; ++i) {
    LONG x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
    if (count) {
      // Rectangles are intersected with the viewport; D3DRECT x2 and y2 are exclusive, and empty
      // results are skipped.
      x0 = std::max(x0, rects[i].x1);
      y0 = std::max(y0, rects[i].y1);
      x1 = std::min(x1, rects[i].x2);
      y1 = std::min(y1, rects[i].y2);
    }
    if (x0 >= x1 || y0 >= y1) continue;
    if (flags & D3DCLEAR_TARGET) FillRect(t, x0, y0, x1, y1, pixel);
    // Depth rows are written as 16-bit values, cut to the depth surface's size; the max keeps the
    // range from running backwards when x0 lies past the depth surface's width.
    if (flags & D3DCLEAR_ZBUFFER) {
      PixelStore& d = ds_->store();
      LONG dx1 = std::min<LONG>(x1, d.width), dy1 = std::min<LONG>(y1, d.height);
      for (LONG y = y0; y < dy1; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(d.Row(y));
        std::fill(row + x0, row + std::max(x0, dx1), depth);
      }
    }
  }
  // Only the surfaces actually written are touched.
  if (flags & D3DCLEAR_TARGET) rt_->Touch();
  if (flags & D3DCLEAR_ZBUFFER) ds_->Touch();
  return D3D_OK;
}

// ---- States ----------------------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  DWORD s = state;
  // World, view, projection and eight texture matrices are stored; other values from 257 to 511
  // are accepted and discarded, and GetTransform returns identity for them.
  if (s == D3DTS_WORLD) {
    world_ = *matrix;
  } else if (s == D3DTS_VIEW) {
    view_ = *matrix;
  } else if (s == D3DTS_PROJECTION) {
    proj_ = *matrix;
  } else if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) {
    texm_[s - D3DTS_TEXTURE0] = *matrix;
  } else if (!(s > 256 && s < 512)) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  DWORD s = state;
  if (s == D3DTS_WORLD) {
    *matrix = world_;
  } else if (s == D3DTS_VIEW) {
    *matrix = view_;
  } else if (s == D3DTS_PROJECTION) {
    *matrix = proj_;
  } else if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) {
    *matrix = texm_[s - D3DTS_TEXTURE0];
  } else if (s > 256 && s < 512) {
    *matrix = Identity();
  } else {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  D3DMATRIX current;
  HRESULT hr = GetTransform(state, &current);
  if (FAILED(hr) || !matrix) return D3DERR_INVALIDCALL;
  // The given matrix goes on the left, so it applies before the current transform under row
  // vectors.
  D3DMATRIX product = Multiply(*matrix, current);
  return SetTransform(state, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
  if (!viewport || !rt_) return D3DERR_INVALIDCALL;
  const PixelStore& t = rt_->store();
  // The viewport must lie inside the target, with MinZ and MaxZ in 0..1. Sums use 64 bits so X =
  // 0xFFFFFFFF with Width 2 cannot wrap to 1, and the negated Z test also rejects NaN.
  if (viewport->Width == 0 || viewport->Height == 0 ||
      static_cast<uint64_t>(viewport->X) + viewport->Width > static_cast<uint64_t>(t.width) ||
      static_cast<uint64_t>(viewport->Y) + viewport->Height > static_cast<uint64_t>(t.height) ||
      !(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f && viewport->MaxZ <= 1.0f)) {
    ReportInvalid("SetViewport outside the render target (" + std::to_string(viewport->X) + "," +
                  std::to_string(viewport->Y) + " " + std::to_string(viewport->Width) + "x" +
                  std::to_string(viewport->Height) + " in " + std::to_string(t.width) + "x" +
                  std::to_string(t.height) + ")");
    return D3DERR_INVALIDCALL;
  }
  vp_ = *viewport;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = vp_;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Render states are stored in a 256-slot table indexed directly, with no check of the value.
  if (state >= 256) return D3DERR_INVALIDCALL;
  rs_[state] = value;
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= 256 || !value) return D3DERR_INVALIDCALL;
  *value = rs_[state];
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (stage >= 8 || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  if (textures_[stage]) textures_[stage]->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (stage >= 8) return D3DERR_INVALIDCALL;
  // Null unbinds the stage; textures of another device are rejected.
  Texture* t = ToTexture(texture);
  if (texture && !t) {
    ReportInvalid("SetTexture with a texture of another device");
    return D3DERR_INVALIDCALL;
  }
  // Referencing before releasing keeps a texture bound again to the same stage alive.
  if (t) t->BindRef();
  if (textures_[stage]) textures_[stage]->BindRelease();
  textures_[stage] = t;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  // Each stage has 32 state slots.
  if (stage >= 8 || type >= 32 || !value) return D3DERR_INVALIDCALL;
  *value = tss_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= 8 || type >= 32) return D3DERR_INVALIDCALL;
  tss_[stage][type] = value;
  return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* passes) {
  if (!passes) return D3DERR_INVALIDCALL;
  *passes = 1;
  return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
  if (handle & 1) return D3DERR_INVALIDCALL;  // programmable shaders are not offered
  // Any even handle is kept as the FVF code, checked only when drawing.
  fvf_ = handle;
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = fvf_;
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  // Only stream 0 exists.
  if (stream != 0) return D3DERR_INVALIDCALL;
  auto* b = dynamic_cast<VertexBuffer*>(buffer);
  // Foreign buffers and buffers of other devices are rejected; null unbinds. The stride is checked
  // only at draw time.
  if (buffer && (!b || b->device() != this)) return D3DERR_INVALIDCALL;
  if (b) b->BindRef();
  if (stream_) stream_->BindRelease();
  stream_ = b;
  stride_ = stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  if (stream != 0 || !buffer || !stride) return D3DERR_INVALIDCALL;
  *buffer = stream_;
  if (stream_) stream_->AddRef();
  *stride = stride_;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) {
  auto* b = dynamic_cast<IndexBuffer*>(buffer);
  if (buffer && (!b || b->device() != this)) return D3DERR_INVALIDCALL;
  if (b) b->BindRef();
  if (indices_) indices_->BindRelease();
  indices_ = b;
  // The base vertex index is used only by DrawIndexedPrimitive.
  base_vertex_ = base_vertex_index;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* base_vertex_index) {
  if (!buffer || !base_vertex_index) return D3DERR_INVALIDCALL;
  *buffer = indices_;
  if (indices_) indices_->AddRef();
  *base_vertex_index = base_vertex_;
  return D3D_OK;
}

// ---- Drawing -----------------------------------------------------------------------------------------

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
  // start_vertex is used as the base, and the whole buffer is the readable vertex range.
  if (!stream_) {
    ReportInvalid("DrawPrimitive without a vertex buffer");
    return D3DERR_INVALIDCALL;
  }
  if (stream_->locked()) {
    ReportInvalid("DrawPrimitive from a locked vertex buffer");
    return D3DERR_INVALIDCALL;
  }
  DrawSource src;
  src.vertices = stream_->data();
  src.vertex_bytes = stream_->length();
  src.stride = stride_;
  src.base_vertex = start_vertex;
  return Draw(type, primitive_count, src, "DrawPrimitive");
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                                     UINT primitive_count) {
  // The base vertex comes from SetIndices; min_index and vertex_count give the vertex range Draw
  // transforms.
  if (!stream_ || !indices_) {
    ReportInvalid("DrawIndexedPrimitive without a vertex or index buffer");
    return D3DERR_INVALIDCALL;
  }
  if (stream_->locked() || indices_->locked()) {
    ReportInvalid(std::string("DrawIndexedPrimitive from a locked ") +
                  (stream_->locked() ? "vertex buffer" : "index buffer"));
    return D3DERR_INVALIDCALL;
  }
  DrawSource src;
  src.vertices = stream_->data();
  src.vertex_bytes = stream_->length();
  src.stride = stride_;
  src.indices = indices_->data();
  src.index_bytes = indices_->length();
  src.index_format = indices_->format();
  src.start_index = start_index;
  src.base_vertex = base_vertex_;
  src.min_index = min_index;
  src.vertex_count = vertex_count;
  return Draw(type, primitive_count, src, "DrawIndexedPrimitive");
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) {
  if (!vertices) {
    ReportInvalid("DrawPrimitiveUP without vertices");
    return D3DERR_INVALIDCALL;
  }
  DrawSource src;
  src.vertices = static_cast<const uint8_t*>(vertices);
  // User memory is taken to hold exactly the vertices the count needs: 2 list triangles at stride
  // 24 give 144 bytes.
  src.vertex_bytes = static_cast<size_t>(VerticesFor(type, primitive_count)) * stride;
  src.stride = stride;
  HRESULT hr = Draw(type, primitive_count, src, "DrawPrimitiveUP");
  // Drawing from user memory leaves stream 0 unset.
  if (stream_) stream_->BindRelease();
  stream_ = nullptr;
  stride_ = 0;
  return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                       UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                       const void* vertices, UINT stride) {
  if (!vertices || !indices || (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32)) {
    ReportInvalid("DrawIndexedPrimitiveUP without vertices or indices");
    return D3DERR_INVALIDCALL;
  }
  DrawSource src;
  src.vertices = static_cast<const uint8_t*>(vertices);
  // The vertex range spans min_index + vertex_count vertices, and the index range as many indices
  // as the primitive count needs.
  src.vertex_bytes = static_cast<size_t>(min_index + vertex_count) * stride;
  src.stride = stride;
  src.indices = static_cast<const uint8_t*>(indices);
  src.index_format = index_format;
  src.index_bytes = static_cast<size_t>(VerticesFor(type, primitive_count)) * (index_format == D3DFMT_INDEX16 ? 2 : 4);
  src.min_index = min_index;
  src.vertex_count = vertex_count;
  HRESULT hr = Draw(type, primitive_count, src, "DrawIndexedPrimitiveUP");
  if (stream_) stream_->BindRelease();
  stream_ = nullptr;
  stride_ = 0;
  // Index bindings are cleared too; the stored base vertex index is kept.
  if (indices_) indices_->BindRelease();
  indices_ = nullptr;
  return hr;
}

// Shared draw path: checks the call, then on a lost device returns success before the journal and
// pixels, then records the draw, transforms the vertex range once and rasterises primitives from
// the transformed vertices.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitives, const DrawSource& src, const char* what) {
  auto invalid = [what](const std::string& why) {
    ReportInvalid(std::string(what) + " " + why);
    return D3DERR_INVALIDCALL;
  };
  if (!in_scene_) return invalid("outside BeginScene/EndScene");
  UINT needed = VerticesFor(type, primitives);
  if (primitives == 0 || needed == 0) return invalid("of no primitives or of an unknown type");
  FvfLayout layout = Layout(fvf_);
  if (!layout.valid) return invalid("without a vertex format");
  if (src.stride < layout.size) return invalid("with a stride smaller than the vertex format");
  Texture* tex = textures_[0];
  if (tex && tex->AnyLevelLocked()) return invalid("with a locked texture");
  // Drawing with a texture that owns the render target as one of its levels is rejected.
  if (tex && rt_ && rt_->container() == tex) return invalid("with the render target as its texture");
  if (!rt_) return invalid("without a render target");

  int64_t first, count;
  if (src.indices) {
    size_t isize = src.index_format == D3DFMT_INDEX16 ? 2 : 4;
    // Example: 6 16-bit indices starting at index 10 need 32 bytes.
    if ((static_cast<size_t>(src.start_index) + needed) * isize > src.index_bytes)
      return invalid("reads past the end of the index buffer");
    // Indexed draws transform the range base + min_index for vertex_count vertices; other draws
    // transform base for the needed count.
    first = src.base_vertex + src.min_index;
    count = src.vertex_count;
  } else {
    first = src.base_vertex;
    count = needed;
  }
  // Only the last vertex's format size must fit, not a full stride: 3 vertices at stride 32 with a
  // 24-byte format need 2 * 32 + 24 = 88 bytes.
  if (count <= 0 || first < 0 ||
      static_cast<size_t>(first + count - 1) * src.stride + layout.size > src.vertex_bytes)
    return invalid("reads past the end of the vertex buffer");

  if (loss_ != Loss::None) return D3D_OK;
  Journal(type, primitives, src.indices != nullptr);
  // The journal is written before the raster switch is read, so draws are recorded with
  // rasterising off.
  if (!G().raster) return D3D_OK;

  // Transform the vertex range.
  screen_.resize(static_cast<size_t>(count));
  screen_valid_.assign(static_cast<size_t>(count), 0);
  D3DMATRIX m = Multiply(Multiply(world_, view_), proj_);
  double half_w = vp_.Width * 0.5, half_h = vp_.Height * 0.5, zscale = static_cast<double>(vp_.MaxZ) - vp_.MinZ;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* p = src.vertices + static_cast<size_t>(first + i) * src.stride;
    ScreenVertex& sv = screen_[static_cast<size_t>(i)];
    double x = LoadFloat(p), y = LoadFloat(p + 4), z = LoadFloat(p + 8);
    // Pre-transformed positions are used as they are, and rhw is not read.
    if (layout.rhw) {
      sv.x = static_cast<float>(x);
      sv.y = static_cast<float>(y);
      sv.z = static_cast<float>(z);
    } else {
      double cx = x * m._11 + y * m._21 + z * m._31 + m._41;
      double cy = x * m._12 + y * m._22 + z * m._32 + m._42;
      double cz = x * m._13 + y * m._23 + z * m._33 + m._43;
      double cw = x * m._14 + y * m._24 + z * m._34 + m._44;
      // Vertices with w at or below 0 (or NaN) stay invalid, and every primitive using one is
      // skipped whole, with no clipping.
      if (!(cw > 0)) continue;
      // Clip space to viewport, with y flipped. Example: a 640 x 480 viewport at 0,0 maps cx/cw =
      // 0 to x 320 and cy/cw = 1 to y 0.
      sv.x = static_cast<float>(vp_.X + (1.0 + cx / cw) * half_w);
      sv.y = static_cast<float>(vp_.Y + (1.0 - cy / cw) * half_h);
      sv.z = static_cast<float>(vp_.MinZ + cz / cw * zscale);
    }
    // Vertices without a diffuse colour are opaque white.
    sv.color = layout.diffuse >= 0 ? LoadU32(p + layout.diffuse) : 0xFFFFFFFFu;
    if (layout.tex >= 0) {
      sv.u = LoadFloat(p + layout.tex);
      sv.v = LoadFloat(p + layout.tex + 4);
    } else {
      sv.u = sv.v = 0;
    }
    screen_valid_[static_cast<size_t>(i)] = 1;
  }

  rt_->store().WillChange();
  BuildRasterState(&raster_state_);
  raster_.Begin(raster_state_);

  bool bad_index = false;
  // Maps the k-th vertex of the draw to its cached screen vertex. 16-bit indices are read
  // little-endian. Example: base 100 and min_index 4 give first = 104, so index 5 is local 1. An
  // index outside the range skips its primitive; drawing goes on, and the call returns an error at
  // the end.
  auto vertex = [&](UINT k) -> const ScreenVertex* {
    int64_t local;
    if (src.indices) {
      size_t at = static_cast<size_t>(src.start_index) + k;
      int64_t index = src.index_format == D3DFMT_INDEX16
                          ? int64_t{static_cast<uint16_t>(src.indices[2 * at] | (src.indices[2 * at + 1] << 8))}
                          : int64_t{LoadU32(src.indices + 4 * at)};
      local = index + src.base_vertex - first;
      if (local < 0 || local >= count) {
        bad_index = true;
        return nullptr;
      }
    } else {
      local = k;
    }
    return screen_valid_[static_cast<size_t>(local)] ? &screen_[static_cast<size_t>(local)] : nullptr;
  };

  switch (type) {
    case D3DPT_POINTLIST:
      for (UINT i = 0; i < primitives; ++i)
        if (const ScreenVertex* a = vertex(i)) raster_.Point(*a);
      break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
      for (UINT i = 0; i < primitives; ++i) {
        // Lists use vertices 2i and 2i + 1; strips use i and i + 1.
        UINT k = type == D3DPT_LINELIST ? 2 * i : i;
        const ScreenVertex* a = vertex(k);
        const ScreenVertex* b = vertex(k + 1);
        if (a && b) raster_.Line(*a, *b);
      }
      break;
    default: {
      auto corners = [&](UINT t, const ScreenVertex* out[3]) {
        UINT k[3];
        if (type == D3DPT_TRIANGLELIST) {
          k[0] = 3 * t, k[1] = 3 * t + 1, k[2] = 3 * t + 2;
        } else if (type == D3DPT_TRIANGLESTRIP) {
          // Odd strip triangles swap their first two vertices to keep the winding of even ones: t
          // = 1 uses 2, 1, 3.
          if (t & 1) {
            k[0] = t + 1, k[1] = t, k[2] = t + 2;
          } else {
            k[0] = t, k[1] = t + 1, k[2] = t + 2;
          }
        } else {
          // Fan triangles all share vertex 0.
          k[0] = 0, k[1] = t + 1, k[2] = t + 2;
        }
        for (int i = 0; i < 3; ++i) out[i] = vertex(k[i]);
        return out[0] && out[1] && out[2];
      };
      const ScreenVertex* a[3];
      const ScreenVertex* b[3];
      UINT t = 0;
      // Triangles go to the rasteriser in pairs when both are drawable, otherwise one at a time;
      // with an odd count the last goes alone.
      for (; t + 1 < primitives; t += 2) {
        bool ok_a = corners(t, a), ok_b = corners(t + 1, b);
        if (ok_a && ok_b) {
          raster_.TrianglePair(a, b);
        } else {
          if (ok_a) raster_.Triangle(*a[0], *a[1], *a[2]);
          if (ok_b) raster_.Triangle(*b[0], *b[1], *b[2]);
        }
      }
      if (t < primitives && corners(t, a)) raster_.Triangle(*a[0], *a[1], *a[2]);
      break;
    }
  }
  rt_->Touch();
  if (ds_) ds_->Touch();
  // This error comes after drawing, so the valid primitives are already in the target.
  if (bad_index) return invalid("with an index outside the vertex range it names");
  return D3D_OK;
}

// Gathers what the rasteriser reads: target and depth memory, the viewport clip, stage 0 texture
// levels and stage states, and the blend, alpha, depth, shading and cull states.
void Device::BuildRasterState(RasterState* rs) {
  PixelStore& t = rt_->store();
  rs->target = t.bits();
  rs->target_pitch = t.pitch;
  rs->target_width = t.width;
  rs->target_height = t.height;
  rs->target_format = t.format;
  bool z_on = ds_ && rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
  // Depth testing needs a 16-bit depth store; depth_pitch counts 16-bit values, not bytes.
  if (z_on && ds_->store().bpp == 2) {
    rs->depth = reinterpret_cast<uint16_t*>(ds_->store().bits());
    rs->depth_pitch = ds_->store().pitch / 2;
  } else {
    rs->depth = nullptr;
    rs->depth_pitch = 0;
  }
  // The clip rectangle is the viewport cut to the target, summed in 64 bits so large values cannot
  // wrap.
  rs->clip_left = static_cast<int>(std::min<DWORD>(vp_.X, static_cast<DWORD>(t.width)));
  rs->clip_top = static_cast<int>(std::min<DWORD>(vp_.Y, static_cast<DWORD>(t.height)));
  rs->clip_right = static_cast<int>(std::min<uint64_t>(uint64_t{vp_.X} + vp_.Width, static_cast<uint64_t>(t.width)));
  rs->clip_bottom =
      static_cast<int>(std::min<uint64_t>(uint64_t{vp_.Y} + vp_.Height, static_cast<uint64_t>(t.height)));

  rs->levels.clear();
  if (Texture* tex = textures_[0]) {
    // Levels finer than the texture's LOD are skipped; an LOD past the last level leaves only the
    // smallest.
    size_t first = std::min<size_t>(tex->GetLOD(), tex->Levels() - 1);
    for (size_t i = first; i < tex->Levels(); ++i) rs->levels.push_back(tex->Level(i)->store().View());
  }
  const DWORD* s0 = tss_[0];
  rs->address_u = s0[D3DTSS_ADDRESSU];
  rs->address_v = s0[D3DTSS_ADDRESSV];
  rs->mag_filter = s0[D3DTSS_MAGFILTER];
  rs->min_filter = s0[D3DTSS_MINFILTER];
  rs->mip_filter = s0[D3DTSS_MIPFILTER];
  rs->border_color = s0[D3DTSS_BORDERCOLOR];
  rs->color_op = s0[D3DTSS_COLOROP];
  rs->color_arg1 = s0[D3DTSS_COLORARG1];
  rs->color_arg2 = s0[D3DTSS_COLORARG2];
  rs->alpha_op = s0[D3DTSS_ALPHAOP];
  rs->alpha_arg1 = s0[D3DTSS_ALPHAARG1];
  rs->alpha_arg2 = s0[D3DTSS_ALPHAARG2];
  rs->texture_factor = rs_[D3DRS_TEXTUREFACTOR];
  rs->blend = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
  rs->src_blend = rs_[D3DRS_SRCBLEND];
  rs->dest_blend = rs_[D3DRS_DESTBLEND];
  rs->blend_op = rs_[D3DRS_BLENDOP];
  rs->alpha_test = rs_[D3DRS_ALPHATESTENABLE] != FALSE;
  rs->alpha_func = rs_[D3DRS_ALPHAFUNC];
  // Only the low 8 bits of the alpha reference are used; the journal keeps the full value.
  rs->alpha_ref = rs_[D3DRS_ALPHAREF] & 0xFF;
  rs->z_test = z_on;
  rs->z_func = rs_[D3DRS_ZFUNC];
  rs->z_write = rs_[D3DRS_ZWRITEENABLE] != FALSE;
  rs->flat = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  rs->cull = rs_[D3DRS_CULLMODE];
  rs->last_pixel = rs_[D3DRS_LASTPIXEL] != FALSE;
  // Lighting is flagged only when the state is on, the format has no normal, and the vertices are
  // not pre-transformed.
  rs->lighting = rs_[D3DRS_LIGHTING] != FALSE && !(fvf_ & D3DFVF_NORMAL) &&
                 (fvf_ & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW;
  rs->fast_paths = G().fast_paths;
}

void Device::Journal(D3DPRIMITIVETYPE type, UINT primitives, bool indexed) {
  // With the journal off nothing is built; the texture and target pointers are recorded for
  // identity only.
  if (!G().journal_on) return;
  DrawCall c;
  c.type = type;
  c.primitives = primitives;
  c.indexed = indexed;
  c.texture = textures_[0];
  c.target = rt_;
  c.alpha_blend = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
  c.src_blend = rs_[D3DRS_SRCBLEND];
  c.dest_blend = rs_[D3DRS_DESTBLEND];
  c.alpha_test = rs_[D3DRS_ALPHATESTENABLE] != FALSE;
  c.alpha_ref = rs_[D3DRS_ALPHAREF];
  c.alpha_func = rs_[D3DRS_ALPHAFUNC];
  c.z_enable = rs_[D3DRS_ZENABLE];
  c.z_write = rs_[D3DRS_ZWRITEENABLE] != FALSE;
  c.color_op = tss_[0][D3DTSS_COLOROP];
  c.alpha_op = tss_[0][D3DTSS_ALPHAOP];
  c.mag_filter = tss_[0][D3DTSS_MAGFILTER];
  c.min_filter = tss_[0][D3DTSS_MINFILTER];
  c.viewport = vp_;
  RecordDraw(c);
}

}  // namespace standin::d3d8::impl

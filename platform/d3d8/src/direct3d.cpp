// The Direct3D object: adapter, modes, capabilities and device creation.

#include <cstring>

#include "device.h"
#include "format.h"
#include "objects.h"

namespace standin::d3d8::impl {

// Accepts only D16 and D16_LOCKABLE. This is narrower than IsDepthFormat in format.cpp, so a D24S8
// request fails here even though BytesPerPixel knows that format.
bool IsDepthStencilFormat(D3DFORMAT format) { return format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE; }

// Zeroes the whole struct first, so any cap not named below reports 0. Only the texture limits
// depend on the config: with square_only the aspect ratio is 1, otherwise it equals max_texture
// (for example 2048).
void FillCaps(D3DCAPS8* caps, const Config& cfg) {
  std::memset(caps, 0, sizeof(*caps));
  // GetDeviceCaps overwrites this with the device type the caller asked for.
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = 0;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                  D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                  D3DDEVCAPS_HWRASTERIZATION;
  caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                            D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_BLENDOP;
  caps->RasterCaps = D3DPRASTERCAPS_ZTEST;
  DWORD cmp = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
              D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
  caps->ZCmpCaps = cmp;
  caps->AlphaCmpCaps = cmp;
  DWORD blend = 0x7FF;  // every factor from ZERO to SRCALPHASAT
  caps->SrcBlendCaps = blend;
  caps->DestBlendCaps = blend;
  caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP |
                      (cfg.pow2_only ? D3DPTEXTURECAPS_POW2 : 0) |
                      (cfg.square_only ? D3DPTEXTURECAPS_SQUAREONLY : 0);
  caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                            D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP;
  caps->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
  caps->MaxTextureWidth = cfg.max_texture;
  caps->MaxTextureHeight = cfg.max_texture;
  caps->MaxTextureRepeat = 8192;
  caps->MaxTextureAspectRatio = cfg.square_only ? 1 : cfg.max_texture;
  caps->MaxAnisotropy = 1;
  caps->MaxVertexW = 1e10f;
  caps->GuardBandLeft = -16384.0f;
  caps->GuardBandTop = -16384.0f;
  caps->GuardBandRight = 16384.0f;
  caps->GuardBandBottom = 16384.0f;
  caps->FVFCaps = 1;
  caps->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                        D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_ADD;
  caps->MaxTextureBlendStages = 1;
  caps->MaxSimultaneousTextures = 1;
  caps->MaxPointSize = 1.0f;
  caps->MaxPrimitiveCount = 0xFFFFF;
  caps->MaxVertexIndex = 0xFFFFF;
  caps->MaxStreams = 1;
  caps->MaxStreamStride = 256;
}

// Each construction adds one to the live count and each destruction takes one away, so the count
// balances.
Direct3D::Direct3D() { CountLive(LiveKind::Direct3D, 1); }
Direct3D::~Direct3D() { CountLive(LiveKind::Direct3D, -1); }

HRESULT Direct3D::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3D8)) {
    *object = static_cast<IDirect3D8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Direct3D::Release() {
  // Guards against an unsigned wrap: a Release at zero is reported and returns 0 without deleting
  // again.
  if (refs_ == 0) {
    ReportInvalid("Release of the Direct3D object without references");
    return 0;
  }
  ULONG r = --refs_;
  // The return value comes from the local r, which is still valid after delete.
  if (r == 0) delete this;
  return r;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) {
  if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
  Config cfg = CurrentConfig();
  std::memset(id, 0, sizeof(*id));
  // The memset and the length limit of size minus 1 keep a terminating NUL even when strncpy
  // truncates a long name.
  std::strncpy(id->Driver, cfg.identity.driver.c_str(), MAX_DEVICE_IDENTIFIER_STRING - 1);
  std::strncpy(id->Description, cfg.identity.description.c_str(), MAX_DEVICE_IDENTIFIER_STRING - 1);
  const uint16_t* v = cfg.identity.version;
  // Packs four 16-bit parts, most significant first. For example, version {6,14,10,3} gives
  // HighPart 0x0006000E and LowPart 0x000A0003.
  id->DriverVersion.HighPart = static_cast<LONG>((static_cast<DWORD>(v[0]) << 16) | v[1]);
  id->DriverVersion.LowPart = (static_cast<DWORD>(v[2]) << 16) | v[3];
  id->VendorId = cfg.identity.vendor_id;
  id->DeviceId = cfg.identity.device_id;
  return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter) {
  // The return type is UINT, so an unknown adapter is reported as having no modes.
  if (adapter != 0) return 0;
  return static_cast<UINT>(CurrentConfig().modes.size());
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
  // Takes one copy of the config, so the bounds check and the read use the same modes list.
  Config cfg = CurrentConfig();
  if (adapter != 0 || !out || mode >= cfg.modes.size()) return D3DERR_INVALIDCALL;
  *out = cfg.modes[mode];
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  HRESULT hr;
  // When ShouldFail picks this operation, its HRESULT is returned and out is left unchanged.
  if (ShouldFail(Op::GetAdapterDisplayMode, &hr)) return hr;
  *out = CurrentConfig().desktop;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                  D3DFORMAT back_buffer_format, BOOL windowed) {
  if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
  Config cfg = CurrentConfig();
  // Both formats must be render-target formats. With windowed set, the display format must also
  // match the desktop, and in every case it must equal the back buffer format. For example, a
  // windowed X8R8G8B8 desktop with an R5G6B5 back buffer fails.
  if (!cfg.TargetFormat(back_buffer_format) || !cfg.TargetFormat(display_format)) return D3DERR_NOTAVAILABLE;
  if (windowed && display_format != cfg.desktop.Format) return D3DERR_NOTAVAILABLE;
  if (display_format != back_buffer_format) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                    D3DRESOURCETYPE resource_type, D3DFORMAT check_format) {
  if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
  Config cfg = CurrentConfig();
  // The depth-stencil usage is checked first, so the resource type is not looked at for it.
  if (usage & D3DUSAGE_DEPTHSTENCIL) return IsDepthStencilFormat(check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_RENDERTARGET) {
    // A render-target surface needs only a target format; a render-target texture also needs a
    // texture format.
    bool ok = cfg.TargetFormat(check_format) &&
              (resource_type == D3DRTYPE_SURFACE || cfg.TextureFormat(check_format));
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  if (resource_type == D3DRTYPE_TEXTURE) return cfg.TextureFormat(check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
  // A plain surface accepts any colour format that BytesPerPixel can size.
  if (resource_type == D3DRTYPE_SURFACE) return IsColorFormat(check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
  // Every other resource type is reported as unavailable.
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE samples) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  // Only D3DMULTISAMPLE_NONE is supported.
  return samples == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT render_target_format,
                                         D3DFORMAT depth_stencil_format) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  Config cfg = CurrentConfig();
  return cfg.TargetFormat(render_target_format) && IsDepthStencilFormat(depth_stencil_format)
             ? D3D_OK
             : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  FillCaps(caps, CurrentConfig());
  caps->DeviceType = type;
  return D3D_OK;
}

HMONITOR Direct3D::GetAdapterMonitor(UINT adapter) {
  // Returns a fixed non-null handle for adapter 0 and null for any other adapter.
  return adapter == 0 ? reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10004)) : nullptr;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (adapter != 0 || !params || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
  // Exactly one vertex-processing flag must be set. None set fails, and so does a combination:
  // SOFTWARE|HARDWARE matches none of the three values.
  DWORD vp = behavior_flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING);
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  std::string why;
  // ValidatePresentation may fill defaults into *params, so the caller sees them. The reason it
  // gives is discarded here.
  if (!ValidatePresentation(*params, focus_window, CurrentConfig(), &why)) return D3DERR_INVALIDCALL;
  HRESULT hr;
  // Runs after validation, so bad arguments still give D3DERR_INVALIDCALL rather than the chosen
  // failure.
  if (ShouldFail(Op::CreateDevice, &hr)) return hr;
  *device = new Device(this, adapter, type, focus_window, behavior_flags, *params);
  return D3D_OK;
}

}  // namespace standin::d3d8::impl

extern "C" IDirect3D8* Direct3DCreate8(UINT sdk_version) {
  using namespace standin::d3d8::impl;
  // The SDK version must match exactly; anything else gives null.
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  HRESULT hr;
  if (ShouldFail(standin::d3d8::Op::Direct3DCreate, &hr)) return nullptr;
  return new Direct3D;
}

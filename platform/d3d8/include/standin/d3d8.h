#pragma once
// Test control of the Direct3D 8 and D3DX 8 stand-ins (namespace
// standin::d3d8). Production code never calls this.

#include <cstdint>
#include <string>
#include <vector>

#include <d3d8.h>

namespace standin::d3d8 {

// ---- Adapter ----------------------------------------------------------------
struct AdapterIdentity {
  std::string driver = "hallsoft.dll";
  std::string description = "Hall software rasteriser";
  // The four 16-bit parts of the driver version, high part first.
  uint16_t version[4] = {6, 14, 10, 1};
  DWORD vendor_id = 0x1414;
  DWORD device_id = 0x0008;
};
void SetAdapterIdentity(const AdapterIdentity& identity);

// The desktop mode (GetAdapterDisplayMode) and the full-screen modes
// (GetAdapterModeCount/EnumAdapterModes), in enumeration order.
void SetDesktopMode(const D3DDISPLAYMODE& mode);
void SetDisplayModes(const std::vector<D3DDISPLAYMODE>& modes);

// Capabilities: power-of-two texture sizes only (D3DPTEXTURECAPS_POW2),
// square textures only, the largest texture edge.
void SetPow2TexturesOnly(bool on);
void SetSquareTexturesOnly(bool on);
void SetMaxTextureSize(UINT edge);
// Formats the device accepts for textures (CheckDeviceFormat, CreateTexture,
// D3DX). The default: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5,
// A4R4G4B4.
void SetTextureFormats(const std::vector<D3DFORMAT>& formats);
// Formats for back buffers, render targets and display modes. Default:
// X8R8G8B8, A8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5.
void SetRenderTargetFormats(const std::vector<D3DFORMAT>& formats);
// Pitch of every new surface row, in bytes, is a multiple of this (default 4).
void SetPitchAlignment(UINT bytes);

// ---- Failure injection ---------------------------------------------------------
enum class Op {
  Direct3DCreate,
  GetAdapterDisplayMode,
  CreateDevice,
  Reset,
  CreateTexture,
  CreateVertexBuffer,
  CreateIndexBuffer,
  CreateRenderTarget,
  CreateDepthStencilSurface,
  CreateImageSurface,
  SetRenderTarget,
  LockTexture,        // IDirect3DTexture8::LockRect
  LockSurface,        // IDirect3DSurface8::LockRect
  LockVertexBuffer,
  LockIndexBuffer,
  Present,
  D3DXCreateTexture,
  D3DXLoadTexture,    // D3DXCreateTextureFromFileInMemoryEx
  D3DXSaveSurface,
};
// The call after `skip` more successful ones fails with `result` (0 picks
// the call's usual failure: D3DERR_OUTOFVIDEOMEMORY for creations,
// D3DERR_INVALIDCALL for locks and the rest, null for Direct3DCreate8).
void FailNext(Op op, HRESULT result = 0, unsigned skip = 0);

// ---- Device loss -----------------------------------------------------------------
// Every device becomes lost: TestCooperativeLevel, Present and Reset give
// D3DERR_DEVICELOST until AllowReset, then TestCooperativeLevel gives
// D3DERR_DEVICENOTRESET until a Reset succeeds.
void LoseDevice();
void AllowReset();

// ---- Reading pixels -------------------------------------------------------------------
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // ARGB, rows top-down, no padding
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Any surface as ARGB (formats without alpha read as alpha 255; depth
// surfaces as grey levels). Empty for a null surface.
Image ReadSurface(IDirect3DSurface8* surface);
Image ReadTexture(IDirect3DTexture8* texture, UINT level = 0);
// The 16-bit depth values of a depth surface, rows top-down.
std::vector<uint16_t> ReadDepth(IDirect3DSurface8* surface);
// Writes an image as a PNG file (host path). False on failure.
bool SavePng(const Image& image, const std::string& host_path);

// The last frame Present delivered and the window it was for.
struct PresentedFrame {
  HWND window = nullptr;
  Image image;
};
PresentedFrame LastPresented();
int PresentCount();

// ---- Journal ---------------------------------------------------------------------------
struct DrawCall {
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  UINT primitives = 0;
  bool indexed = false;
  IDirect3DBaseTexture8* texture = nullptr;  // stage 0, for identity only
  IDirect3DSurface8* target = nullptr;       // the render target, for identity only
  bool alpha_blend = false;
  DWORD src_blend = 0;
  DWORD dest_blend = 0;
  bool alpha_test = false;
  DWORD alpha_ref = 0;
  DWORD alpha_func = 0;
  DWORD z_enable = 0;
  bool z_write = false;
  DWORD color_op = 0;
  DWORD alpha_op = 0;
  DWORD mag_filter = 0;
  DWORD min_filter = 0;
  D3DVIEWPORT8 viewport{};
};
std::vector<DrawCall> Journal();
void ClearJournal();
// Off: nothing is recorded (benchmarks). On by default.
void SetJournalEnabled(bool on);

// ---- Counters --------------------------------------------------------------------------
struct LiveObjects {
  int direct3d = 0;
  int devices = 0;
  int textures = 0;
  int surfaces = 0;  // stand-alone surfaces (not texture levels)
  int vertex_buffers = 0;
  int index_buffers = 0;
  int Total() const { return direct3d + devices + textures + surfaces + vertex_buffers + index_buffers; }
};
LiveObjects Live();

// Calls that break the API's rules (drawing from a locked buffer, a second
// BeginScene, drawing outside a scene, a lock outside a surface, Reset while
// default-pool objects are held, ...): counted and described.
int InvalidCalls();
std::vector<std::string> InvalidCallLog();
void ClearInvalidCalls();

// ---- Rasteriser switches ----------------------------------------------------------------
// Off: draw calls are validated and journaled but touch no pixels.
void SetRasterEnabled(bool on);
// Off: every primitive takes the general triangle and span path (for
// comparing paths).
void SetFastPathsEnabled(bool on);

// Back to the defaults: adapter, modes, caps, formats, failures, device
// state flags, journal, counters, presented frame. Live objects stay alive.
void Reset();

}  // namespace standin::d3d8

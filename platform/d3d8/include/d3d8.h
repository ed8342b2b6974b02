/*
 * Declares the Direct3D 8 interfaces as abstract classes of pure virtual methods, along with
 * pointer aliases, the adapter identifier record and the creation entry point. A caller starts at
 * Direct3DCreate8, gets a device from the IDirect3D8 object, and creates textures, surfaces and
 * vertex and index buffers through the device. Every interface is reference-counted through
 * IUnknown and has a protected destructor, so objects are freed only through Release. Textures and
 * buffers derive from IDirect3DResource8, while surfaces derive from IUnknown directly.
 * DECLARE_INTERFACE_ID ties each interface to its identity.
 */
#pragma once
// Direct3D 8: the interfaces, methods and entry point the system uses. The
// device rasterises in software into surfaces in memory; see standin/d3d8.h
// for what tests can control and read.

#include <windows.h>

#include "d3d8caps.h"
#include "d3d8types.h"

// IUnknown, GUIDs and interface identities come from the COM stand-in.
#include <unknwn.h>

// GDI types that only pass through here by pointer; the GDI headers define
// them in full under the same tags.
struct _RGNDATA;
// Only pointers to RGNDATA cross Present, so an incomplete type is enough here, and it names the
// same tag the GDI headers define.
typedef struct _RGNDATA RGNDATA;

// Callers pass this value to Direct3DCreate8, as the bench does.
#define D3D_SDK_VERSION 120

// GetAdapterIdentifier fills this record. Driver and Description are fixed-size char arrays, and
// DriverVersion holds the whole version in one 64-bit LARGE_INTEGER.
typedef struct _D3DADAPTER_IDENTIFIER8 {
  char Driver[MAX_DEVICE_IDENTIFIER_STRING];
  char Description[MAX_DEVICE_IDENTIFIER_STRING];
  LARGE_INTEGER DriverVersion;
  DWORD VendorId;
  DWORD DeviceId;
  DWORD SubSysId;
  DWORD Revision;
  GUID DeviceIdentifier;
  DWORD WHQLLevel;
} D3DADAPTER_IDENTIFIER8;

// These forward declarations let the interfaces below name each other in parameters before their
// bodies appear.
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DResource8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DSurface8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

// The LP and P aliases name the same pointer types, so code written with either spelling compiles.
typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3D8* PDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;
typedef IDirect3DDevice8* PDIRECT3DDEVICE8;
typedef IDirect3DResource8* LPDIRECT3DRESOURCE8;
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;
typedef IDirect3DBaseTexture8* PDIRECT3DBASETEXTURE8;
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;
typedef IDirect3DTexture8* PDIRECT3DTEXTURE8;
typedef IDirect3DSurface8* LPDIRECT3DSURFACE8;
typedef IDirect3DSurface8* PDIRECT3DSURFACE8;
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;
typedef IDirect3DVertexBuffer8* PDIRECT3DVERTEXBUFFER8;
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;
typedef IDirect3DIndexBuffer8* PDIRECT3DINDEXBUFFER8;

// Creates devices and answers adapter queries. The order of the virtual methods fixes the vtable
// slots, so reordering or inserting methods in any interface here changes the layout that every
// caller and implementation must share.
struct IDirect3D8 : public IUnknown {
  virtual HRESULT WINAPI RegisterSoftwareDevice(void* initialize) = 0;
  virtual UINT WINAPI GetAdapterCount() = 0;
  virtual HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) = 0;
  virtual UINT WINAPI GetAdapterModeCount(UINT adapter) = 0;
  virtual HRESULT WINAPI EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
  virtual HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) = 0;
  virtual HRESULT WINAPI CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                         D3DFORMAT back_buffer_format, BOOL windowed) = 0;
  virtual HRESULT WINAPI CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                           DWORD usage, D3DRESOURCETYPE resource_type,
                                           D3DFORMAT check_format) = 0;
  virtual HRESULT WINAPI CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surface_format,
                                                    BOOL windowed, D3DMULTISAMPLE_TYPE samples) = 0;
  virtual HRESULT WINAPI CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                                D3DFORMAT render_target_format,
                                                D3DFORMAT depth_stencil_format) = 0;
  virtual HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
  virtual HMONITOR WINAPI GetAdapterMonitor(UINT adapter) = 0;
  // On success, writes a new device to *device. params carries the back buffer size, format and
  // count, the swap effect and the window.
  virtual HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                                      D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;

 protected:
  // Being protected and non-virtual, this destructor stops code from deleting through an interface
  // pointer; lifetime ends through Release.
  ~IDirect3D8() = default;
};
DECLARE_INTERFACE_ID(IDirect3D8, "7f1e0a01-5c3d-4a2b-9e41-308d21d30801");

// The rendering interface: setters record drawing state, BeginScene and EndScene bracket the draw
// calls, and Present shows the back buffer. The bench calls Clear, BeginScene,
// DrawIndexedPrimitive, EndScene and Present in that order each frame.
struct IDirect3DDevice8 : public IUnknown {
  virtual HRESULT WINAPI TestCooperativeLevel() = 0;
  virtual UINT WINAPI GetAvailableTextureMem() = 0;
  virtual HRESULT WINAPI ResourceManagerDiscardBytes(DWORD bytes) = 0;
  virtual HRESULT WINAPI GetDirect3D(IDirect3D8** d3d) = 0;
  virtual HRESULT WINAPI GetDeviceCaps(D3DCAPS8* caps) = 0;
  virtual HRESULT WINAPI GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT WINAPI GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
  virtual HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* params) = 0;
  // With all arguments null, as the bench passes them, the whole back buffer is presented to the
  // device's window.
  virtual HRESULT WINAPI Present(const RECT* source_rect, const RECT* dest_rect, HWND dest_window_override,
                                 const RGNDATA* dirty_region) = 0;
  virtual HRESULT WINAPI GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;
  virtual HRESULT WINAPI GetRasterStatus(D3DRASTER_STATUS* status) = 0;
  virtual HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** texture) = 0;
  // length is in bytes, so n vertices need n times the vertex size. fvf gives the layout of each
  // vertex.
  virtual HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** buffer) = 0;
  // length is in bytes here too: 12000 bytes of D3DFMT_INDEX16 hold 6000 indices.
  virtual HRESULT WINAPI CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer8** buffer) = 0;
  virtual HRESULT WINAPI CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE samples, BOOL lockable,
                                            IDirect3DSurface8** surface) = 0;
  virtual HRESULT WINAPI CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE samples, IDirect3DSurface8** surface) = 0;
  virtual HRESULT WINAPI CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                            IDirect3DSurface8** surface) = 0;
  virtual HRESULT WINAPI CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count,
                                   IDirect3DSurface8* dest, const POINT* dest_points) = 0;
  virtual HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) = 0;
  virtual HRESULT WINAPI GetFrontBuffer(IDirect3DSurface8* dest) = 0;
  virtual HRESULT WINAPI SetRenderTarget(IDirect3DSurface8* render_target, IDirect3DSurface8* depth_stencil) = 0;
  virtual HRESULT WINAPI GetRenderTarget(IDirect3DSurface8** render_target) = 0;
  virtual HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface8** depth_stencil) = 0;
  virtual HRESULT WINAPI BeginScene() = 0;
  virtual HRESULT WINAPI EndScene() = 0;
  // With count 0 and null rects, the whole target is cleared. flags choose which of colour, z and
  // stencil are written.
  virtual HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                               DWORD stencil) = 0;
  virtual HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT WINAPI MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT WINAPI SetViewport(const D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT WINAPI GetViewport(D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT WINAPI GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
  // Taking the base-texture pointer lets a texture convert implicitly, as in the bench's
  // SetTexture(0, tex_). Passing null unbinds the stage.
  virtual HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
  virtual HRESULT WINAPI GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT WINAPI SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT WINAPI ValidateDevice(DWORD* passes) = 0;
  virtual HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) = 0;
  // min_index and vertex_count bound the vertices the indices may reach, while start_index and
  // primitive_count select the indices that are drawn. For 1000 quads as a triangle list, 0, 4000,
  // 0, 2000 reads 6000 indices.
  virtual HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                              UINT start_index, UINT primitive_count) = 0;
  virtual HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                                         UINT stride) = 0;
  virtual HRESULT WINAPI DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                                UINT primitive_count, const void* indices,
                                                D3DFORMAT index_format, const void* vertices, UINT stride) = 0;
  // Direct3D 8 also accepts an FVF code here in place of a shader handle, which is how the bench
  // selects its vertex layout.
  virtual HRESULT WINAPI SetVertexShader(DWORD handle) = 0;
  virtual HRESULT WINAPI GetVertexShader(DWORD* handle) = 0;
  // stride is the byte distance from one vertex to the next, normally the size of the vertex
  // struct.
  virtual HRESULT WINAPI SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
  virtual HRESULT WINAPI GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) = 0;
  // base_vertex_index is added to every index read from the buffer; the bench passes 0.
  virtual HRESULT WINAPI SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) = 0;
  virtual HRESULT WINAPI GetIndices(IDirect3DIndexBuffer8** buffer, UINT* base_vertex_index) = 0;

 protected:
  ~IDirect3DDevice8() = default;
};
DECLARE_INTERFACE_ID(IDirect3DDevice8, "7f1e0a02-5c3d-4a2b-9e41-308d21d30802");

struct IDirect3DResource8 : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice8** device) = 0;
  virtual DWORD WINAPI SetPriority(DWORD priority) = 0;
  virtual DWORD WINAPI GetPriority() = 0;
  virtual void WINAPI PreLoad() = 0;
  virtual D3DRESOURCETYPE WINAPI GetType() = 0;

 protected:
  ~IDirect3DResource8() = default;
};
DECLARE_INTERFACE_ID(IDirect3DResource8, "7f1e0a03-5c3d-4a2b-9e41-308d21d30803");

// Adds level-of-detail control and a level count to resources. SetTexture receives textures
// through this base type.
struct IDirect3DBaseTexture8 : public IDirect3DResource8 {
  virtual DWORD WINAPI SetLOD(DWORD lod) = 0;
  virtual DWORD WINAPI GetLOD() = 0;
  virtual DWORD WINAPI GetLevelCount() = 0;

 protected:
  ~IDirect3DBaseTexture8() = default;
};
DECLARE_INTERFACE_ID(IDirect3DBaseTexture8, "7f1e0a04-5c3d-4a2b-9e41-308d21d30804");

struct IDirect3DTexture8 : public IDirect3DBaseTexture8 {
  virtual HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
  // A null rect locks the whole level. Locked rows are Pitch bytes apart, so writers must step by
  // Pitch, not by width times texel size, and each LockRect is paired with UnlockRect on the same
  // level.
  virtual HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT WINAPI UnlockRect(UINT level) = 0;
  virtual HRESULT WINAPI AddDirtyRect(const RECT* dirty) = 0;

 protected:
  ~IDirect3DTexture8() = default;
};
DECLARE_INTERFACE_ID(IDirect3DTexture8, "7f1e0a05-5c3d-4a2b-9e41-308d21d30805");

// Derives from IUnknown directly, so it has no priority or resource-type queries. GetContainer
// reaches the object that holds the surface by interface identity.
struct IDirect3DSurface8 : public IUnknown {
  virtual HRESULT WINAPI GetDevice(IDirect3DDevice8** device) = 0;
  virtual HRESULT WINAPI GetContainer(REFIID riid, void** container) = 0;
  virtual HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT WINAPI LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT WINAPI UnlockRect() = 0;

 protected:
  ~IDirect3DSurface8() = default;
};
DECLARE_INTERFACE_ID(IDirect3DSurface8, "7f1e0a06-5c3d-4a2b-9e41-308d21d30806");

struct IDirect3DVertexBuffer8 : public IDirect3DResource8 {
  // An offset and size of 0 lock the whole buffer, which the bench relies on. *data points at the
  // buffer's bytes until Unlock.
  virtual HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT WINAPI Unlock() = 0;
  virtual HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DVertexBuffer8() = default;
};
DECLARE_INTERFACE_ID(IDirect3DVertexBuffer8, "7f1e0a07-5c3d-4a2b-9e41-308d21d30807");

struct IDirect3DIndexBuffer8 : public IDirect3DResource8 {
  // Follows the same locking rule as the vertex buffer: offset and size of 0 lock the whole
  // buffer, up to Unlock.
  virtual HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT WINAPI Unlock() = 0;
  virtual HRESULT WINAPI GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DIndexBuffer8() = default;
};
DECLARE_INTERFACE_ID(IDirect3DIndexBuffer8, "7f1e0a08-5c3d-4a2b-9e41-308d21d30808");

extern "C" {
// Creates the Direct3D object; null unless sdk_version is D3D_SDK_VERSION.
IDirect3D8* WINAPI Direct3DCreate8(UINT sdk_version);
}

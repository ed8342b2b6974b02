/*
 * Declares the class that implements IDirect3DDevice8 as a software renderer, plus the
 * presentation check used before one is built. Set calls keep their values in fixed arrays and
 * pointers: render states, stage states, matrices, viewport, textures, one stream and one index
 * buffer. Draw calls take their input as a DrawSource and go to Draw, whose helpers are
 * TransformVertices, BuildRasterState, raster_ and the screen_ buffers. Two counts govern
 * lifetime: refs_ is the public COM count, and holders_ is raised by child resources through Hold
 * and Unhold. Children also enter children_ through Register and leave it through Unregister.
 */
#pragma once
// The Direct3D 8 device: state, resources, scenes and drawing.

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "objects.h"
#include "raster.h"

namespace standin::d3d8::impl {

// Checks presentation parameters against the configuration and fills in
// the defaults Direct3D fills in (back buffer count 1, window sizes).
// False with a reason when Direct3D would refuse them.
bool ValidatePresentation(D3DPRESENT_PARAMETERS& pp, HWND focus, const Config& cfg, std::string* why);

class Device final : public IDirect3DDevice8 {
 public:
  // None is the starting value; other code changes it only through SetLoss and reads it through
  // loss().
  enum class Loss { None, Lost, NotReset };

  Device(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
         const D3DPRESENT_PARAMETERS& pp);
  ~Device();

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override;
  // refs_ is atomic, so AddRef calls made at the same time do not lose increments.
  ULONG WINAPI AddRef() override { return ++refs_; }
  ULONG WINAPI Release() override;

  HRESULT WINAPI TestCooperativeLevel() override;
  // A fixed 64 MiB (64 << 20 bytes), whatever has been allocated.
  UINT WINAPI GetAvailableTextureMem() override { return 64u << 20; }
  // Ignores the byte count and always succeeds.
  HRESULT WINAPI ResourceManagerDiscardBytes(DWORD) override { return D3D_OK; }
  HRESULT WINAPI GetDirect3D(IDirect3D8** d3d) override;
  HRESULT WINAPI GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT WINAPI GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT WINAPI GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
  HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT WINAPI Present(const RECT* source_rect, const RECT* dest_rect, HWND dest_window_override,
                         const RGNDATA* dirty_region) override;
  HRESULT WINAPI GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT WINAPI GetRasterStatus(D3DRASTER_STATUS* status) override;
  HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture8** texture) override;
  HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer8** buffer) override;
  HRESULT WINAPI CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DIndexBuffer8** buffer) override;
  HRESULT WINAPI CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                    BOOL lockable, IDirect3DSurface8** surface) override;
  HRESULT WINAPI CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                           IDirect3DSurface8** surface) override;
  HRESULT WINAPI CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
  HRESULT WINAPI CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count, IDirect3DSurface8* dest,
                           const POINT* dest_points) override;
  HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
  HRESULT WINAPI GetFrontBuffer(IDirect3DSurface8* dest) override;
  HRESULT WINAPI SetRenderTarget(IDirect3DSurface8* render_target, IDirect3DSurface8* depth_stencil) override;
  HRESULT WINAPI GetRenderTarget(IDirect3DSurface8** render_target) override;
  HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface8** depth_stencil) override;
  HRESULT WINAPI BeginScene() override;
  HRESULT WINAPI EndScene() override;
  HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                       DWORD stencil) override;
  HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT WINAPI MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT WINAPI SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT WINAPI GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT WINAPI GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT WINAPI GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT WINAPI SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT WINAPI ValidateDevice(DWORD* passes) override;
  HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
  HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                                      UINT primitive_count) override;
  HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                                 UINT stride) override;
  HRESULT WINAPI DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                        UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                        const void* vertices, UINT stride) override;
  HRESULT WINAPI SetVertexShader(DWORD handle) override;
  HRESULT WINAPI GetVertexShader(DWORD* handle) override;
  HRESULT WINAPI SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT WINAPI GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  HRESULT WINAPI SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) override;
  HRESULT WINAPI GetIndices(IDirect3DIndexBuffer8** buffer, UINT* base_vertex_index) override;

  // Children keep the device object alive (not its public count).
  void Hold() { ++holders_; }
  // Undoes one Hold by lowering holders_.
  void Unhold();
  // children_ is a std::set, so registering the same child twice stores it once.
  void Register(Child* child) { children_.insert(child); }
  // Removes the child whatever number of Register calls added it; erasing a child that is not
  // present does nothing.
  void Unregister(Child* child) { children_.erase(child); }

  // Overwrites the state with no check of the current value.
  void SetLoss(Loss loss) { loss_ = loss; }
  Loss loss() const { return loss_; }
  const D3DPRESENT_PARAMETERS& presentation() const { return pp_; }

 private:
  // One draw's input in a single form, whether the data comes from bound buffers or from user
  // pointers.
  struct DrawSource {
    const uint8_t* vertices = nullptr;
    // Byte length available at vertices.
    size_t vertex_bytes = 0;
    UINT stride = 0;
    const uint8_t* indices = nullptr;  // null: not indexed
    size_t index_bytes = 0;
    // Two-byte indices unless set otherwise; D3DFMT_INDEX32 indices take four bytes.
    D3DFORMAT index_format = D3DFMT_INDEX16;
    UINT start_index = 0;
    int64_t base_vertex = 0;  // added to each index, or the first vertex
    // The range of vertex indices an indexed draw declares it will use.
    UINT min_index = 0;
    UINT vertex_count = 0;
  };

  void CreateImplicit();
  void DropImplicit();
  void ReleaseBindings();
  void ResetState();
  void SetViewportToTarget();
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitives, const DrawSource& src, const char* what);
  // first and count are 64-bit, so a base vertex plus an index cannot wrap a 32-bit value.
  bool TransformVertices(const DrawSource& src, int64_t first, int64_t count);
  void BuildRasterState(RasterState* rs);
  void Journal(D3DPRIMITIVETYPE type, UINT primitives, bool indexed);
  Surface* ToSurface(IDirect3DSurface8* s);
  Texture* ToTexture(IDirect3DBaseTexture8* t);
  bool CheckHeldForReset(std::string* list);

  Direct3D* d3d_;
  // Starts at 1 for the creator's reference, so CreateDevice hands back a new Device without
  // calling AddRef.
  std::atomic<ULONG> refs_{1};
  // Counts children that keep the object alive apart from refs_.
  int holders_ = 0;
  bool shut_down_ = false;
  D3DDEVICE_CREATION_PARAMETERS creation_{};
  D3DPRESENT_PARAMETERS pp_{};
  // Back buffers made from the presentation parameters, held apart from application-created
  // surfaces.
  std::vector<Surface*> back_buffers_;
  Surface* auto_depth_ = nullptr;
  std::set<Child*> children_;
  Loss loss_ = Loss::None;
  bool in_scene_ = false;

  // One value per render state type, indexed 0 to 255.
  DWORD rs_[256];
  // Eight texture stages with 32 stage-state slots each.
  DWORD tss_[8][32];
  // texm_ holds one texture matrix for each of the eight stages.
  D3DMATRIX world_{}, view_{}, proj_{}, texm_[8]{};
  D3DVIEWPORT8 vp_{};
  DWORD fvf_ = 0;
  Texture* textures_[8] = {};
  // A single stream slot, which matches MaxStreams = 1 in the capabilities that FillCaps reports.
  VertexBuffer* stream_ = nullptr;
  UINT stride_ = 0;
  IndexBuffer* indices_ = nullptr;
  UINT base_vertex_ = 0;
  // Current render target and depth-stencil surface, set by SetRenderTarget.
  Surface* rt_ = nullptr;
  Surface* ds_ = nullptr;

  Rasterizer raster_;
  RasterState raster_state_;
  std::vector<ScreenVertex> screen_;
  std::vector<uint8_t> screen_valid_;
};

}  // namespace standin::d3d8::impl

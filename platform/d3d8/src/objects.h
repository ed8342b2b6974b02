/*
 * Declares the objects behind the Direct3D 8 interfaces: surfaces, textures, vertex and index
 * buffers, and the root Direct3D object. Every device-created object derives from Child, which
 * keeps one reference count shared between the application and the device's bindings, along with
 * the device and pool it belongs to. A Texture owns its level Surfaces. Each Surface owns a
 * PixelStore that holds its pixels in their own format, plus a version that Touch bumps after each
 * change. Before the pixels change, WillChange must run so that frames still presented from them
 * get HandOver; the destructor calls it for the whole store.
 */
#pragma once
// The objects behind the Direct3D 8 interfaces.

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "d3d8.h"
#include "raster.h"
#include "state.h"

namespace standin::d3d8::impl {

class Device;
class Texture;

// Pixels of one surface in its own format.
struct PixelStore {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  int width = 0, height = 0, bpp = 0, pitch = 0;
  // Raw memory (malloc'd, zeroed), read as bytes, 16-bit or 32-bit pixels.
  PixelMemory memory{nullptr, nullptr};
  uint64_t version = 0;  // bumped after every change
  // Decoded ARGB copy that View serves for formats other than 32-bit; cache_version records the
  // version it was made from.
  std::vector<uint32_t> cache;
  // Starts at all ones, a value that version (starting at 0) reaches only after 2^64 - 1 bumps, so
  // the cache never matches version at first.
  uint64_t cache_version = ~uint64_t{0};
  std::atomic<int> presented{0};  // presented frames still reading these pixels

  PixelStore() = default;
  // Runs WillChange with whole set, since destruction ends every pixel, so frames still presented
  // from the store keep what they showed before the memory goes.
  ~PixelStore() { WillChange(true); }
  // Called before the pixels change (whole: every one is about to be
  // overwritten), so that frames presented from them keep what they showed.
  void WillChange(bool whole = false) {
    // The load reads only the count; with nothing presented, no hand-over happens and the pixels
    // change in place.
    if (presented.load(std::memory_order_relaxed) != 0) HandOver(whole);
  }
  void HandOver(bool whole);

  void Allocate(D3DFORMAT f, int w, int h, UINT alignment);
  uint8_t* bits() { return memory.get(); }
  const uint8_t* bits() const { return memory.get(); }
  // Row(y) starts y * pitch bytes past bits(), and size() is pitch * height: a store 3 rows high
  // with pitch 256 spans 768 bytes, and Row(2) starts 512 bytes in. Neither method checks y
  // against height.
  size_t size() const { return static_cast<size_t>(pitch) * height; }
  uint8_t* Row(int y) { return bits() + static_cast<size_t>(y) * pitch; }
  const uint8_t* Row(int y) const { return bits() + static_cast<size_t>(y) * pitch; }
  // ARGB texels for sampling: the pixels themselves for 32-bit formats,
  // otherwise a decoded copy refreshed when the version changes.
  LevelView View();
  standin::d3d8::Image Read() const;
};

// Common part of every object a device creates: the reference count, the
// part of it that device bindings hold, and the device it belongs to.
class Child {
 public:
  Child(Device* device, D3DPOOL pool, LiveKind kind, bool tracked);
  virtual ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  Device* device() const { return device_; }
  D3DPOOL pool() const { return pool_; }
  // References held by the device's bindings (SetTexture, SetStreamSource,
  // SetIndices, SetRenderTarget).
  virtual void BindRef();
  virtual void BindRelease();
  // References held by the application (the count less the bindings).
  virtual ULONG AppRefs() const { return refs_ - bind_refs_; }
  virtual const char* Describe() const = 0;

 protected:
  ULONG AddRefChild() { return ++refs_; }
  ULONG ReleaseChild();

  Device* device_;
  D3DPOOL pool_;
  LiveKind kind_;
  bool tracked_;
  // Starts at 1, the reference handed to whoever created the object; AddRefChild returns the count
  // after its increment.
  std::atomic<ULONG> refs_{1};
  // The part of refs_ held by device bindings; AppRefs subtracts it from refs_ as unsigned values,
  // so it has to stay at or below refs_ for that difference to hold.
  std::atomic<ULONG> bind_refs_{0};
};

enum class SurfaceKind { Level, Implicit, Standalone };

class Surface final : public IDirect3DSurface8, public Child {
 public:
  Surface(Device* device, SurfaceKind kind, Texture* container, D3DFORMAT format, int width, int height,
          DWORD usage, D3DPOOL pool, bool lockable);
  ~Surface() override;

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override;
  ULONG WINAPI AddRef() override;
  ULONG WINAPI Release() override;
  HRESULT WINAPI GetDevice(IDirect3DDevice8** device) override;
  HRESULT WINAPI GetContainer(REFIID riid, void** container) override;
  HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT WINAPI LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT WINAPI UnlockRect() override;

  void BindRef() override;
  void BindRelease() override;
  ULONG AppRefs() const override;
  const char* Describe() const override;

  HRESULT Lock(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, Op op, const char* what);
  HRESULT Unlock(const char* what);

  SurfaceKind kind() const { return kind_; }
  Texture* container() const { return container_; }
  DWORD usage() const { return usage_; }
  bool locked() const { return locked_; }
  PixelStore& store() { return store_; }
  const PixelStore& store() const { return store_; }
  // Marks the pixels changed by bumping the store's version, which View compares against
  // cache_version to know its decoded copy is stale; it comes after a write, while WillChange
  // comes before one.
  void Touch() { ++store_.version; }

 private:
  SurfaceKind kind_;
  Texture* container_;
  DWORD usage_;
  bool lockable_;
  bool locked_ = false;
  bool lock_read_only_ = false;
  PixelStore store_;
};

class Texture final : public IDirect3DTexture8, public Child {
 public:
  Texture(Device* device, int width, int height, int levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~Texture() override;

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override;
  ULONG WINAPI AddRef() override;
  ULONG WINAPI Release() override;
  HRESULT WINAPI GetDevice(IDirect3DDevice8** device) override;
  DWORD WINAPI SetPriority(DWORD priority) override;
  DWORD WINAPI GetPriority() override { return priority_; }
  void WINAPI PreLoad() override {}
  D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD WINAPI SetLOD(DWORD lod) override;
  DWORD WINAPI GetLOD() override { return lod_; }
  DWORD WINAPI GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT WINAPI UnlockRect(UINT level) override;
  // Returns D3D_OK without keeping the rect; like PreLoad, it has no effect on the stored pixels.
  HRESULT WINAPI AddDirtyRect(const RECT*) override { return D3D_OK; }

  const char* Describe() const override { return "texture"; }
  // Indexes levels_ without a bounds check, so i must be below Levels(); the returned Surface
  // stays owned by the texture.
  Surface* Level(size_t i) const { return levels_[i].get(); }
  size_t Levels() const { return levels_.size(); }
  DWORD usage() const { return usage_; }
  D3DFORMAT format() const { return format_; }
  bool AnyLevelLocked() const;

 private:
  // The texture owns each level through unique_ptr, so its surfaces are destroyed with it;
  // GetLevelCount reports this vector's size.
  std::vector<std::unique_ptr<Surface>> levels_;
  DWORD usage_;
  D3DFORMAT format_;
  DWORD priority_ = 0;
  DWORD lod_ = 0;
};

// Vertex and index buffers share everything but their description.
class Buffer : public Child {
 public:
  Buffer(Device* device, UINT length, DWORD usage, D3DPOOL pool, LiveKind kind);
  HRESULT LockBuffer(UINT offset, UINT size, BYTE** data, DWORD flags, Op op, const char* what);
  HRESULT UnlockBuffer(const char* what);
  // True while locks_ is above zero, so locks_ works as a count of open locks rather than a single
  // flag.
  bool locked() const { return locks_ > 0; }
  const uint8_t* data() const { return data_.data(); }
  // The byte size of data_, narrowed to UINT.
  UINT length() const { return static_cast<UINT>(data_.size()); }
  DWORD usage() const { return usage_; }

 protected:
  std::vector<uint8_t> data_;
  DWORD usage_;
  int locks_ = 0;
  DWORD priority_ = 0;
};

class VertexBuffer final : public IDirect3DVertexBuffer8, public Buffer {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ~VertexBuffer() override;

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override;
  // Both buffer kinds forward AddRef and Release to the shared Child count rather than keeping
  // counts of their own.
  ULONG WINAPI AddRef() override { return AddRefChild(); }
  ULONG WINAPI Release() override { return ReleaseChild(); }
  HRESULT WINAPI GetDevice(IDirect3DDevice8** device) override;
  DWORD WINAPI SetPriority(DWORD priority) override;
  DWORD WINAPI GetPriority() override { return priority_; }
  void WINAPI PreLoad() override {}
  D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT WINAPI Unlock() override;
  HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  const char* Describe() const override { return "vertex buffer"; }

 private:
  DWORD fvf_;
};

class IndexBuffer final : public IDirect3DIndexBuffer8, public Buffer {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~IndexBuffer() override;

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override;
  ULONG WINAPI AddRef() override { return AddRefChild(); }
  ULONG WINAPI Release() override { return ReleaseChild(); }
  HRESULT WINAPI GetDevice(IDirect3DDevice8** device) override;
  DWORD WINAPI SetPriority(DWORD priority) override;
  DWORD WINAPI GetPriority() override { return priority_; }
  void WINAPI PreLoad() override {}
  D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT WINAPI Unlock() override;
  HRESULT WINAPI GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  const char* Describe() const override { return "index buffer"; }
  D3DFORMAT format() const { return format_; }

 private:
  D3DFORMAT format_;
};

class Direct3D final : public IDirect3D8 {
 public:
  Direct3D();
  ~Direct3D();

  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override;
  // Direct3D is not a Child: it keeps its own count, starting at 1, with no device or bindings
  // sharing it.
  ULONG WINAPI AddRef() override { return ++refs_; }
  ULONG WINAPI Release() override;
  HRESULT WINAPI RegisterSoftwareDevice(void*) override { return D3D_OK; }
  UINT WINAPI GetAdapterCount() override { return 1; }
  HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
  UINT WINAPI GetAdapterModeCount(UINT adapter) override;
  HRESULT WINAPI EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
  HRESULT WINAPI CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                 D3DFORMAT back_buffer_format, BOOL windowed) override;
  HRESULT WINAPI CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                   D3DRESOURCETYPE resource_type, D3DFORMAT check_format) override;
  HRESULT WINAPI CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surface_format,
                                            BOOL windowed, D3DMULTISAMPLE_TYPE samples) override;
  HRESULT WINAPI CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                        D3DFORMAT render_target_format, D3DFORMAT depth_stencil_format) override;
  HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HMONITOR WINAPI GetAdapterMonitor(UINT adapter) override;
  HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                              D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

 private:
  std::atomic<ULONG> refs_{1};
};

// Capabilities as the current configuration gives them.
void FillCaps(D3DCAPS8* caps, const Config& cfg);
bool IsDepthStencilFormat(D3DFORMAT format);

}  // namespace standin::d3d8::impl

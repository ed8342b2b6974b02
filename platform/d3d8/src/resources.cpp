// Surfaces, textures, vertex and index buffers.

#include <cstdlib>
#include <cstring>
#include <string>

#include "device.h"
#include "format.h"
#include "objects.h"

namespace standin::d3d8::impl {

// ---- PixelStore ----------------------------------------------------------------------

void PixelStore::Allocate(D3DFORMAT f, int w, int h, UINT alignment) {
  format = f;
  width = w;
  height = h;
  bpp = BytesPerPixel(f);
  // Pitch is the row's byte length rounded up to a multiple of the alignment, and that alignment
  // is never below 4. For example, width 3 at 2 bytes per pixel gives 6 bytes; with alignment 0
  // the alignment becomes 4, so the pitch is (6 + 3) / 4 * 4 = 8.
  size_t row = static_cast<size_t>(w) * bpp;
  size_t align = alignment < 4 ? 4 : alignment;  // 32-bit pixels stay aligned
  pitch = static_cast<int>((row + align - 1) / align * align);
  WillChange(true);
  memory = AllocatePixels(size());
  // A new version makes View see that cache_version no longer matches, so it decodes the new
  // memory instead of serving stale texels.
  ++version;
}

// 32-bit ARGB and XRGB levels are sampled in place, with the pitch turned from bytes into texels.
// Every other format is decoded into cache, a buffer without padding whose pitch is the width. For
// XRGB, alpha_or makes the sampler see opaque alpha, whatever the unused byte holds.
LevelView PixelStore::View() {
  LevelView v;
  v.width = width;
  v.height = height;
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
    v.texels = reinterpret_cast<const uint32_t*>(bits());
    v.pitch = pitch / 4;
    v.alpha_or = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    return v;
  }
  // The decoded copy is rebuilt only when Allocate or another caller has bumped version since the
  // last decode. Repeated views of an unchanged level cost nothing.
  if (cache_version != version) {
    cache.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) DecodeRow(format, Row(y), cache.data() + static_cast<size_t>(y) * width, width);
    cache_version = version;
  }
  // alpha_or keeps its default of zero here, so alpha comes from the decoder as it is.
  v.texels = cache.data();
  v.pitch = width;
  return v;
}

// Decodes every row into a new packed image without using or filling the cache, which is what lets
// this method be const.
standin::d3d8::Image PixelStore::Read() const {
  standin::d3d8::Image img;
  img.width = width;
  img.height = height;
  img.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) DecodeRow(format, Row(y), img.pixels.data() + static_cast<size_t>(y) * width, width);
  return img;
}

// ---- Child -------------------------------------------------------------------------------

Child::Child(Device* device, D3DPOOL pool, LiveKind kind, bool tracked)
    : device_(device), pool_(pool), kind_(kind), tracked_(tracked) {
  // Only tracked children hold the device, are registered with it and are counted as live. The
  // destructor undoes these three steps in reverse order.
  if (tracked_) {
    device_->Hold();
    device_->Register(this);
    CountLive(kind_, 1);
  }
}

Child::~Child() {
  if (tracked_) {
    CountLive(kind_, -1);
    Device* d = device_;
    d->Unregister(this);
    d->Unhold();
  }
}

// A release with no references left is reported and returns 0 without deleting. When the count
// reaches zero the object deletes itself, so the result is taken from the local r and never read
// back from the member.
ULONG Child::ReleaseChild() {
  if (refs_ == 0) {
    ReportInvalid(std::string("Release of a ") + Describe() + " without references");
    return 0;
  }
  ULONG r = --refs_;
  if (r == 0) delete this;
  return r;
}

// A binding reference raises both the total and the bind count. The total keeps the object alive,
// while the bind count lets the share held by bindings be told apart from the application's share.
void Child::BindRef() {
  ++refs_;
  ++bind_refs_;
}

// The bind count drops first, then the total goes through ReleaseChild, which may delete the
// object.
void Child::BindRelease() {
  --bind_refs_;
  ReleaseChild();
}

// ---- Surface -------------------------------------------------------------------------------

Surface::Surface(Device* device, SurfaceKind kind, Texture* container, D3DFORMAT format, int width, int height,
                 DWORD usage, D3DPOOL pool, bool lockable)
    : Child(device, pool, LiveKind::Surface, kind == SurfaceKind::Standalone),
      kind_(kind),
      container_(container),
      usage_(usage),
      lockable_(lockable) {
  // Only standalone surfaces are tracked; level and implicit surfaces pass false to Child.
  // Implicit surfaces start with no references of their own, so their counts come only from AddRef
  // and bindings.
  if (kind_ == SurfaceKind::Implicit) refs_ = 0;
  store_.Allocate(format, width, height, CurrentConfig().pitch_alignment);
}

Surface::~Surface() = default;

HRESULT Surface::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DSurface8)) {
    *object = static_cast<IDirect3DSurface8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Level surfaces share their texture's count. Implicit surfaces report the total minus binding
// references and also add a device reference. For example, with refs_ at 2 and one binding, AddRef
// makes refs_ 3 and returns 2.
ULONG Surface::AddRef() {
  switch (kind_) {
    case SurfaceKind::Level:
      return container_->AddRef();
    case SurfaceKind::Implicit: {
      ULONG r = ++refs_ - bind_refs_;
      device_->AddRef();
      return r;
    }
    default:
      return AddRefChild();
  }
}

ULONG Surface::Release() {
  switch (kind_) {
    case SurfaceKind::Level:
      return container_->Release();
    case SurfaceKind::Implicit: {
      // With no application references left, the release is reported and every count stays
      // unchanged.
      if (refs_ - bind_refs_ == 0) {
        ReportInvalid("Release of a back buffer or automatic depth buffer without references");
        return refs_;
      }
      // The result is computed before the device release because that call can destroy this
      // surface.
      ULONG r = --refs_ - bind_refs_;
      device_->Release();  // may end the device and this surface with it
      return r;
    }
    default:
      return ReleaseChild();
  }
}

// Binding a level forwards to the texture, so a bound level keeps its whole texture alive.
void Surface::BindRef() {
  if (kind_ == SurfaceKind::Level) {
    container_->BindRef();
  } else {
    Child::BindRef();
  }
}

void Surface::BindRelease() {
  if (kind_ == SurfaceKind::Level) {
    container_->BindRelease();
  } else if (kind_ == SurfaceKind::Implicit) {
    // Implicit surfaces drop both counts directly without ReleaseChild, so unbinding never deletes
    // them.
    --bind_refs_;
    --refs_;
  } else {
    Child::BindRelease();
  }
}

ULONG Surface::AppRefs() const {
  return kind_ == SurfaceKind::Level ? container_->AppRefs() : Child::AppRefs();
}

// Names the surface's role for the messages passed to ReportInvalid.
const char* Surface::Describe() const {
  switch (kind_) {
    case SurfaceKind::Level: return "texture level";
    case SurfaceKind::Implicit: return (usage_ & D3DUSAGE_DEPTHSTENCIL) ? "automatic depth buffer" : "back buffer";
    default:
      if (usage_ & D3DUSAGE_RENDERTARGET) return "render target";
      if (usage_ & D3DUSAGE_DEPTHSTENCIL) return "depth stencil surface";
      return "image surface";
  }
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// A level's container is its texture; any other surface answers with the device.
HRESULT Surface::GetContainer(REFIID riid, void** container) {
  if (!container) return D3DERR_INVALIDCALL;
  if (kind_ == SurfaceKind::Level) return container_->QueryInterface(riid, container);
  return device_->QueryInterface(riid, container);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = store_.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = static_cast<UINT>(store_.size());
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = static_cast<UINT>(store_.width);
  desc->Height = static_cast<UINT>(store_.height);
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return Lock(locked, rect, flags, Op::LockSurface, "surface");
}

HRESULT Surface::UnlockRect() { return Unlock("surface"); }

// The output is cleared first, so every failed call leaves pBits null and Pitch 0. Checks then run
// in order: already locked, not lockable, rectangle. Only after those can ShouldFail return a
// failure, and it does so before any state changes.
HRESULT Surface::Lock(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, Op op, const char* what) {
  if (!locked) {
    ReportInvalid(std::string("LockRect of a ") + what + " without a result");
    return D3DERR_INVALIDCALL;
  }
  locked->pBits = nullptr;
  locked->Pitch = 0;
  if (locked_) {
    ReportInvalid(std::string("LockRect of a ") + what + " that is already locked");
    return D3DERR_INVALIDCALL;
  }
  if (!lockable_) {
    ReportInvalid(std::string("LockRect of a ") + Describe() + " that cannot be locked");
    return D3DERR_INVALIDCALL;
  }
  RECT r = {0, 0, store_.width, store_.height};
  if (rect) {
    // The rectangle is half-open and must not be empty: left == right is rejected, and right may
    // equal the width.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > store_.width || rect->bottom > store_.height) {
      ReportInvalid(std::string("LockRect of a ") + what + " outside it: (" + std::to_string(rect->left) + "," +
                    std::to_string(rect->top) + ")-(" + std::to_string(rect->right) + "," +
                    std::to_string(rect->bottom) + ") in " + std::to_string(store_.width) + "x" +
                    std::to_string(store_.height));
      return D3DERR_INVALIDCALL;
    }
    r = *rect;
  }
  HRESULT hr;
  if (ShouldFail(op, &hr)) return hr;
  locked_ = true;
  // A read-only lock skips WillChange here and Touch in Unlock.
  lock_read_only_ = (flags & D3DLOCK_READONLY) != 0;
  if (!lock_read_only_) store_.WillChange();
  locked->Pitch = store_.pitch;
  // pBits points at the rectangle's first byte and keeps the whole surface's pitch. For example,
  // left 2 and top 1 at 4 bytes per pixel give Row(1) + 8.
  locked->pBits = store_.Row(r.top) + static_cast<size_t>(r.left) * store_.bpp;
  return D3D_OK;
}

HRESULT Surface::Unlock(const char* what) {
  if (!locked_) {
    ReportInvalid(std::string("UnlockRect of a ") + what + " that is not locked");
    return D3DERR_INVALIDCALL;
  }
  locked_ = false;
  // Only a writable lock calls Touch when it ends.
  if (!lock_read_only_) Touch();
  return D3D_OK;
}

// ---- Texture ------------------------------------------------------------------------------

Texture::Texture(Device* device, int width, int height, int levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Child(device, pool, LiveKind::Texture, true), usage_(usage), format_(format) {
  // Each level halves both sides by shifting and is clamped to 1. For example, 8x2 with four
  // levels gives 8x2, 4x1, 2x1 and 1x1. Levels in the default pool are created unlockable.
  for (int i = 0; i < levels; ++i) {
    int w = std::max(1, width >> i), h = std::max(1, height >> i);
    levels_.push_back(std::make_unique<Surface>(device, SurfaceKind::Level, this, format, w, h, usage, pool,
                                                pool != D3DPOOL_DEFAULT));
  }
}

Texture::~Texture() = default;

HRESULT Texture::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DResource8) ||
      IsEqualGUID(riid, IID_IDirect3DBaseTexture8) || IsEqualGUID(riid, IID_IDirect3DTexture8)) {
    *object = static_cast<IDirect3DTexture8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Texture::AddRef() { return AddRefChild(); }
ULONG Texture::Release() { return ReleaseChild(); }

HRESULT Texture::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// The value is stored only for managed resources, but the previous value is returned in every
// case.
DWORD Texture::SetPriority(DWORD priority) {
  DWORD old = priority_;
  if (pool_ == D3DPOOL_MANAGED) priority_ = priority;
  return old;
}

DWORD Texture::SetLOD(DWORD lod) {
  DWORD old = lod_;
  // The level of detail is clamped to the index of the last level.
  if (pool_ == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, static_cast<DWORD>(levels_.size() - 1));
  return old;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels_.size() || !desc) {
    ReportInvalid("GetLevelDesc of a level the texture does not have");
    return D3DERR_INVALIDCALL;
  }
  return levels_[level]->GetDesc(desc);
}

// The level surface is handed out with a reference on the texture, because a level's AddRef and
// Release go to its container.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  if (level >= levels_.size()) {
    *surface = nullptr;
    ReportInvalid("GetSurfaceLevel of a level the texture does not have");
    return D3DERR_INVALIDCALL;
  }
  *surface = levels_[level].get();
  AddRef();
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels_.size()) {
    ReportInvalid("LockRect of a level the texture does not have");
    return D3DERR_INVALIDCALL;
  }
  return levels_[level]->Lock(locked, rect, flags, Op::LockTexture, "texture level");
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level >= levels_.size()) {
    ReportInvalid("UnlockRect of a level the texture does not have");
    return D3DERR_INVALIDCALL;
  }
  return levels_[level]->Unlock("texture level");
}

// Reports true as soon as one level is locked.
bool Texture::AnyLevelLocked() const {
  for (const auto& l : levels_)
    if (l->locked()) return true;
  return false;
}

// ---- Buffers ---------------------------------------------------------------------------------

Buffer::Buffer(Device* device, UINT length, DWORD usage, D3DPOOL pool, LiveKind kind)
    : Child(device, pool, kind, true), data_(length), usage_(usage) {}

// A size of 0 means from offset to the end. Testing size against length - offset avoids the
// overflow of offset + size, and offset <= length keeps the subtraction from wrapping. For
// example, with length 100, offset 90 and size 20, 20 > 10 is rejected. The flags are ignored.
HRESULT Buffer::LockBuffer(UINT offset, UINT size, BYTE** data, DWORD, Op op, const char* what) {
  if (!data) {
    ReportInvalid(std::string("Lock of a ") + what + " without a result");
    return D3DERR_INVALIDCALL;
  }
  *data = nullptr;
  UINT length = static_cast<UINT>(data_.size());
  if (offset > length || (size != 0 && size > length - offset)) {
    ReportInvalid(std::string("Lock of a ") + what + " outside it: " + std::to_string(offset) + "+" +
                  std::to_string(size) + " of " + std::to_string(length) + " bytes");
    return D3DERR_INVALIDCALL;
  }
  HRESULT hr;
  if (ShouldFail(op, &hr)) return hr;
  // Locks nest: each successful lock raises the count and each unlock lowers it.
  ++locks_;
  *data = data_.data() + offset;
  return D3D_OK;
}

HRESULT Buffer::UnlockBuffer(const char* what) {
  // An unlock with no lock outstanding is reported and leaves the count at zero.
  if (locks_ == 0) {
    ReportInvalid(std::string("Unlock of a ") + what + " that is not locked");
    return D3DERR_INVALIDCALL;
  }
  --locks_;
  return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Buffer(device, length, usage, pool, LiveKind::VertexBuffer), fvf_(fvf) {}

VertexBuffer::~VertexBuffer() = default;

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DResource8) ||
      IsEqualGUID(riid, IID_IDirect3DVertexBuffer8)) {
    *object = static_cast<IDirect3DVertexBuffer8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// As for textures, only the managed pool stores the priority; the old value is always returned.
DWORD VertexBuffer::SetPriority(DWORD priority) {
  DWORD old = priority_;
  if (pool_ == D3DPOOL_MANAGED) priority_ = priority;
  return old;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  return LockBuffer(offset, size, data, flags, Op::LockVertexBuffer, "vertex buffer");
}

HRESULT VertexBuffer::Unlock() { return UnlockBuffer("vertex buffer"); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  // Size is the buffer's byte length, and FVF is the one given when the buffer was created.
  desc->Format = D3DFMT_VERTEXDATA;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = length();
  desc->FVF = fvf_;
  return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Buffer(device, length, usage, pool, LiveKind::IndexBuffer), format_(format) {}

IndexBuffer::~IndexBuffer() = default;

HRESULT IndexBuffer::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DResource8) ||
      IsEqualGUID(riid, IID_IDirect3DIndexBuffer8)) {
    *object = static_cast<IDirect3DIndexBuffer8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// The priority is stored only in the managed pool, and the old value is returned either way.
DWORD IndexBuffer::SetPriority(DWORD priority) {
  DWORD old = priority_;
  if (pool_ == D3DPOOL_MANAGED) priority_ = priority;
  return old;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  return LockBuffer(offset, size, data, flags, Op::LockIndexBuffer, "index buffer");
}

HRESULT IndexBuffer::Unlock() { return UnlockBuffer("index buffer"); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  // Format is the index format given when the buffer was created; no FVF field is filled here.
  desc->Format = format_;
  desc->Type = D3DRTYPE_INDEXBUFFER;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = length();
  return D3D_OK;
}

}  // namespace standin::d3d8::impl

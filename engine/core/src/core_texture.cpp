// Textures and render targets of the engine core, named by handles from the
// core's tables, and the screenshot.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sprocade/engine_core.h"
#include "text.h"

// ---- Render targets ------------------------------------------------------------------

uint32_t EngineCore::Target_Create(int width, int height, bool zbuffer) {
  IDirect3DTexture8* texture = nullptr;
  // One mip level in the back buffer's format in the default pool, as a render target needs.
  if (!device_ || FAILED(D3DXCreateTexture(device_, static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                           D3DUSAGE_RENDERTARGET, d3dpp_->BackBufferFormat, D3DPOOL_DEFAULT,
                                           &texture))) {
    ReportError("Can't create render target texture");
    return 0;
  }
  RenderTarget target;
  D3DSURFACE_DESC desc;
  // The size stored is the one the device made, which D3DX may have adjusted from the request.
  texture->GetLevelDesc(0, &desc);
  target.width = static_cast<int>(desc.Width);
  target.height = static_cast<int>(desc.Height);
  target.zbuffer = zbuffer;
  target.texture = texture;
  // A 16-bit depth buffer of the same size is made only when asked for.
  if (zbuffer && FAILED(device_->CreateDepthStencilSurface(desc.Width, desc.Height, D3DFMT_D16, D3DMULTISAMPLE_NONE,
                                                           &target.depth))) {
    texture->Release();
    ReportError("Can't create render target depth buffer");
    return 0;
  }
  // The target lives in two tables: targets_ for drawing into it and textures_ for drawing with
  // it. owner_target marks the texture entry so Texture_Free leaves it alone. A 0 handle from
  // either table is a failure, and everything made so far is released.
  uint32_t handle = targets_.Add(target);
  TextureEntry entry;
  entry.texture = texture;
  entry.owner_target = handle;
  uint32_t texture_handle = handle ? textures_.Add(entry) : 0;
  if (!texture_handle) {
    targets_.Remove(handle);
    texture->Release();
    if (target.depth) target.depth->Release();
    ReportError("Can't create render target texture");
    return 0;
  }
  // Looked up again because the texture handle is known only after the target was added.
  targets_.Find(handle)->texture_handle = texture_handle;
  return handle;
}

void EngineCore::Target_Free(uint32_t target) {
  RenderTarget* t = targets_.Find(target);
  if (!t) return;
  // When the target being freed is the current one, the pending batch is flushed into it while it
  // still exists, and drawing returns to the screen.
  if (target == cur_target_) {
    // Drawing goes back to the screen.
    Gfx_FlushBatch(false);
    device_->SetRenderTarget(screen_surface_, screen_depth_);
    device_->SetRenderState(D3DRS_ZENABLE, zbuffer_ ? D3DZB_TRUE : D3DZB_FALSE);
    GfxScreenProjection(screen_width_, screen_height_);
    D3DXMatrixIdentity(&view_);
    device_->SetTransform(D3DTS_VIEW, &view_);
    cur_target_ = 0;
    clip_empty_ = false;
  }
  // Both D3D objects are released, then both table entries removed, so the texture handle is gone
  // together with the target.
  if (t->texture) t->texture->Release();
  if (t->depth) t->depth->Release();
  textures_.Remove(t->texture_handle);
  targets_.Remove(target);
}

uint32_t EngineCore::Target_GetTexture(uint32_t target) {
  RenderTarget* t = targets_.Find(target);
  return t ? t->texture_handle : 0;
}

// ---- Textures ----------------------------------------------------------------------------

uint32_t EngineCore::Texture_Create(int width, int height) {
  IDirect3DTexture8* texture = nullptr;
  uint32_t handle = 0;
  // 32-bit ARGB in the managed pool with one level. If the table is full, the new texture is
  // released and the result is 0.
  if (device_ && SUCCEEDED(D3DXCreateTexture(device_, static_cast<UINT>(width), static_cast<UINT>(height), 1, 0,
                                             D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) {
    TextureEntry entry;
    entry.texture = texture;
    handle = textures_.Add(entry);
    if (!handle) texture->Release();
  }
  if (!handle) ReportError("Can't create texture");
  return handle;
}

uint32_t EngineCore::Texture_Load(const char* filename, DWORD size, bool mipmap) {
  const void* data = filename;
  void* loaded = nullptr;
  // Size 0 means filename is a path to load; a nonzero size means it points to that many bytes in
  // memory.
  if (size == 0) {
    loaded = Resource_Load(filename, &size);
    if (!loaded) return 0;
    data = loaded;
  }
  // DDS files keep their own format when the device takes it; everything
  // else becomes 32-bit ARGB. Either way the other is tried second.
  bool dds = size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
  D3DFORMAT attempts[2] = {D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN};
  // Example: a DDS file tries D3DFMT_UNKNOWN, the file's own format, first and A8R8G8B8 second;
  // any other file tries A8R8G8B8 first.
  if (dds) std::swap(attempts[0], attempts[1]);
  IDirect3DTexture8* texture = nullptr;
  D3DXIMAGE_INFO info{};
  for (D3DFORMAT format : attempts) {
    if (!device_) break;
    // mipmap asks for 0 levels, a full chain, otherwise 1. There is no filtering on load, and info
    // receives the source image size.
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device_, data, size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                      mipmap ? 0 : 1, 0, format, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                      D3DX_DEFAULT, 0, &info, nullptr, &texture)))
      break;
    texture = nullptr;
  }
  // The loaded bytes are freed whether the texture was created or not.
  Resource_Free(loaded);
  uint32_t handle = 0;
  if (texture) {
    TextureEntry entry;
    entry.texture = texture;
    // The source image size is kept apart from the texture's size, which D3DX may enlarge.
    entry.image_width = static_cast<int>(info.Width);
    entry.image_height = static_cast<int>(info.Height);
    handle = textures_.Add(entry);
    if (!handle) texture->Release();
  }
  if (!handle) ReportError("Can't create texture");
  return handle;
}

uint32_t EngineCore::Texture_Register(IDirect3DTexture8* texture) {
  if (!texture) return 0;
  TextureEntry entry;
  entry.texture = texture;
  uint32_t handle = textures_.Add(entry);
  // A reference is taken only on success, matching the Release in Texture_Free.
  if (handle) texture->AddRef();
  return handle;
}

IDirect3DTexture8* EngineCore::Texture_Get(uint32_t tex) {
  TextureEntry* entry = textures_.Find(tex);
  return entry ? entry->texture : nullptr;
}

void EngineCore::Texture_Free(uint32_t tex) {
  TextureEntry* entry = textures_.Find(tex);
  // A render target's texture goes with its target.
  if (!entry || entry->owner_target) return;
  if (entry->texture) entry->texture->Release();
  textures_.Remove(tex);
}

int EngineCore::Texture_GetWidth(uint32_t tex, bool image_size) {
  TextureEntry* entry = textures_.Find(tex);
  if (!entry) return 0;
  // image_size gives the stored source image size; otherwise the size of the top level is read.
  if (image_size) return entry->image_width;
  D3DSURFACE_DESC desc;
  if (!entry->texture || FAILED(entry->texture->GetLevelDesc(0, &desc))) return 0;
  return static_cast<int>(desc.Width);
}

int EngineCore::Texture_GetHeight(uint32_t tex, bool image_size) {
  TextureEntry* entry = textures_.Find(tex);
  if (!entry) return 0;
  if (image_size) return entry->image_height;
  D3DSURFACE_DESC desc;
  if (!entry->texture || FAILED(entry->texture->GetLevelDesc(0, &desc))) return 0;
  return static_cast<int>(desc.Height);
}

uint32_t* EngineCore::Texture_Lock(uint32_t tex, bool read_only, int left, int top, int width, int height) {
  IDirect3DTexture8* texture = Texture_Get(tex);
  D3DSURFACE_DESC desc;
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc))) return nullptr;
  // Only 32-bit formats pass, matching the uint32_t pointer returned.
  if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return nullptr;
  RECT rect;
  const RECT* area = nullptr;
  // A width or height of 0 locks the whole top level.
  if (width && height) {
    // 64-bit sums keep left + width from overflowing int before the bound check. Example: left
    // 2147483000 with width 1000 would wrap as int; as int64 it is 2147484000 and fails.
    int64_t right = int64_t{left} + width, bottom = int64_t{top} + height;
    if (left < 0 || top < 0 || width < 0 || height < 0 || right > desc.Width || bottom > desc.Height) {
      ReportError("锁定纹理失败！");
      return nullptr;
    }
    rect = {left, top, static_cast<LONG>(right), static_cast<LONG>(bottom)};
    area = &rect;
  }
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, area, read_only ? D3DLOCK_READONLY : 0))) {
    ReportError("锁定纹理失败！");
    return nullptr;
  }
  // Points at the first pixel of the area; the texture stays locked until Texture_Unlock.
  return static_cast<uint32_t*>(locked.pBits);
}

void EngineCore::Texture_Unlock(uint32_t tex) {
  // Unknown handles do nothing.
  if (IDirect3DTexture8* texture = Texture_Get(tex)) texture->UnlockRect(0);
}

// ---- Screenshot --------------------------------------------------------------------------

void EngineCore::System_Snapshot(const char* filename) {
  char path[sizeof(path_buf_)];
  if (!filename) {
    // The first number not taken yet: an existing shot is never overwritten.
    for (int i = 0;; ++i) {
      // Gives up once a million names are all taken.
      if (i > 999999) return;
      char name[32];
      std::snprintf(name, sizeof(name), "shot%03d.bmp", i);
      const char* candidate = Resource_MakePath(name);
      if (!candidate) return;
      if (GetFileAttributesA(candidate) == INVALID_FILE_ATTRIBUTES) {
        // The candidate is copied into path before use; a path too long for it ends the call with
        // no shot.
        if (!sprocade_text::CopyPath(path, sizeof(path), candidate)) return;
        break;
      }
    }
    filename = path;
  }
  if (!device_) return;
  IDirect3DSurface8* surface = nullptr;
  // The back buffer is saved as a BMP and then released.
  if (FAILED(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) return;
  D3DXSaveSurfaceToFileA(filename, D3DXIFF_BMP, surface, nullptr, nullptr);
  surface->Release();
}

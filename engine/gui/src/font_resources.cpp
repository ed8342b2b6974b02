// The resources a Font owns: its memory device context, its glyph bitmap
// and its glyph texture.

#include <utility>

#include "sprocade/engine_core.h"
#include "sprocade/font.h"

namespace KVSprocade::font_detail {

void DcDeleter::operator()(HDC dc) const { DeleteDC(dc); }

void BitmapDeleter::operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }

GlyphTexture GlyphTexture::Create(int size) {
  GlyphTexture made;
  EngineCore* core = GetEngineCore();
  IDirect3DDevice8* device = core ? core->Gfx_GetDevice() : nullptr;
  if (!device) return made;
  IDirect3DTexture8* texture = nullptr;
  const UINT edge = static_cast<UINT>(size);
  if (FAILED(device->CreateTexture(edge, edge, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture)) || !texture)
    return made;
  const uint32_t handle = core->Texture_Register(texture);
  if (!handle) {
    texture->Release();
    return made;
  }
  made.texture_ = texture;
  made.handle_ = handle;
  return made;
}

GlyphTexture::GlyphTexture(GlyphTexture&& other) noexcept
    : texture_(std::exchange(other.texture_, nullptr)), handle_(std::exchange(other.handle_, 0)) {}

GlyphTexture& GlyphTexture::operator=(GlyphTexture&& other) noexcept {
  if (this != &other) {
    reset();
    texture_ = std::exchange(other.texture_, nullptr);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

GlyphTexture::~GlyphTexture() { reset(); }

void GlyphTexture::reset() {
  if (!texture_) return;
  // The core that registered the texture may be gone (its table went with
  // it) or replaced by another whose table reuses the handle: only an entry
  // that still holds this texture is ours to give back.
  EngineCore* core = GetEngineCore();
  if (core && core->Texture_Get(handle_) == texture_) core->Texture_Free(handle_);
  texture_->Release();
  texture_ = nullptr;
  handle_ = 0;
}

}  // namespace KVSprocade::font_detail

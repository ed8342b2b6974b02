// Graphics of the engine core: device start-up, reset and release, scenes,
// the vertex batch and its primitives, blend modes, projection, clipping and
// the view transform.

#include <cstdint>
#include <cstring>

#include "sprocade/engine_core.h"

namespace {

// Position, diffuse colour and one texture coordinate set.
constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// 4000 vertices hold 2000 lines, 1333 triangles or 1000 quads, since the Prim kinds count vertices
// per primitive. The quad count matches the index buffer's kQuadsPerBatch.
constexpr int kBatchVertices = 4000;
constexpr int kQuadsPerBatch = 1000;

// Higher is better. Any other format ranks 0, so any listed format beats D3DFMT_UNKNOWN in the
// mode search.
int FormatRank(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R5G6B5: return 1;
    case D3DFMT_X1R5G5B5: return 2;
    case D3DFMT_A1R5G5B5: return 3;
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_A8R8G8B8: return 5;
    default: return 0;
  }
}

const char* FormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_X1R5G5B5: return "X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "A1R5G5B5";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    default: return "UNKNOWN";
  }
}

}  // namespace

// ---- Start, reset and release ---------------------------------------------------------

bool EngineCore::GfxStart() {
  // Order matters: the presentation parameters must be complete and d3dpp_ chosen before
  // CreateDevice, and the device must exist before the projection and resources are set up.
  d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d_) {
    ReportError("Can't create D3D interface");
    return false;
  }

  D3DADAPTER_IDENTIFIER8 id;
  std::memset(&id, 0, sizeof(id));
  d3d_->GetAdapterIdentifier(D3DADAPTER_DEFAULT, D3DENUM_NO_WHQL_LEVEL, &id);
  System_Log("D3D Driver: %s", id.Driver);
  System_Log("Description: %s", id.Description);
  // Each half of the driver version holds two 16-bit parts, logged from high to low.
  DWORD high = static_cast<DWORD>(id.DriverVersion.HighPart), low = id.DriverVersion.LowPart;
  System_Log("Version: %d.%d.%d.%d", static_cast<int>(high >> 16), static_cast<int>(high & 0xFFFF),
             static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));

  D3DDISPLAYMODE mode{};
  if (FAILED(d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) || mode.Format == D3DFMT_UNKNOWN) {
    ReportError("Can't determine desktop video mode");
    // An unknown desktop mode is fatal only for a windowed start; full screen goes on with its own
    // mode.
    if (windowed_) return false;
  }

  std::memset(&pp_windowed_, 0, sizeof(pp_windowed_));
  pp_windowed_.BackBufferWidth = static_cast<UINT>(screen_width_);
  pp_windowed_.BackBufferHeight = static_cast<UINT>(screen_height_);
  pp_windowed_.BackBufferFormat = mode.Format;
  pp_windowed_.BackBufferCount = 1;
  pp_windowed_.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp_windowed_.hDeviceWindow = window_;
  pp_windowed_.Windowed = TRUE;
  if (zbuffer_) {
    pp_windowed_.EnableAutoDepthStencil = TRUE;
    pp_windowed_.AutoDepthStencilFormat = D3DFMT_D16;
  }

  // The full-screen mode: the best format among the modes of the screen size
  // (32-bit ones only when 32 bits per pixel are asked for).
  mode_format_ = D3DFMT_UNKNOWN;
  UINT modes = d3d_->GetAdapterModeCount(D3DADAPTER_DEFAULT);
  for (UINT i = 0; i < modes; ++i) {
    D3DDISPLAYMODE m;
    if (FAILED(d3d_->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &m))) continue;
    if (m.Width != static_cast<UINT>(screen_width_) || m.Height != static_cast<UINT>(screen_height_)) continue;
    // At 16 bits per pixel only the 16-bit formats, rank 3 and below, count.
    if (screen_bpp_ == 16 && FormatRank(m.Format) > FormatRank(D3DFMT_A1R5G5B5)) continue;
    if (FormatRank(m.Format) > FormatRank(mode_format_)) mode_format_ = m.Format;
  }
  if (mode_format_ == D3DFMT_UNKNOWN) {
    ReportError("Can't find appropriate full screen video mode");
    // A missing full-screen mode is fatal only when starting full screen; System_SetState then
    // refuses later switches.
    if (!windowed_) return false;
  }

  std::memset(&pp_fullscreen_, 0, sizeof(pp_fullscreen_));
  pp_fullscreen_.BackBufferWidth = static_cast<UINT>(screen_width_);
  pp_fullscreen_.BackBufferHeight = static_cast<UINT>(screen_height_);
  pp_fullscreen_.BackBufferFormat = mode_format_;
  pp_fullscreen_.BackBufferCount = 1;
  pp_fullscreen_.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp_fullscreen_.SwapEffect = D3DSWAPEFFECT_FLIP;
  pp_fullscreen_.hDeviceWindow = window_;
  pp_fullscreen_.Windowed = FALSE;
  pp_fullscreen_.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
  if (zbuffer_) {
    pp_fullscreen_.EnableAutoDepthStencil = TRUE;
    pp_fullscreen_.AutoDepthStencilFormat = D3DFMT_D16;
  }
  GfxSetPresentationTiming();
  GfxSelectPresentation();

  if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                d3dpp_, &device_))) {
    device_ = nullptr;
    ReportError("Can't create D3D device");
    return false;
  }

  GfxRestyleWindow();
  System_Log("Mode: %d x %d x %s\n", screen_width_, screen_height_, FormatName(mode_format_));
  // No batch is open yet; Gfx_BeginScene opens one.
  vert_array_ = nullptr;
  GfxScreenProjection(screen_width_, screen_height_);
  D3DXMatrixIdentity(&view_);
  if (!GfxResourceSetup()) return false;
  Gfx_Clear(0);
  return true;
}

// Vertical sync for a frame rate of -1, none otherwise.
void EngineCore::GfxSetPresentationTiming() {
  pp_windowed_.SwapEffect = fps_ == -1 ? D3DSWAPEFFECT_COPY_VSYNC : D3DSWAPEFFECT_COPY;
  pp_fullscreen_.FullScreen_PresentationInterval = fps_ == -1 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

void EngineCore::GfxSelectPresentation() {
  d3dpp_ = windowed_ ? &pp_windowed_ : &pp_fullscreen_;
  // The bit depth follows the chosen back buffer: X8R8G8B8 or A8R8G8B8 give 32, and the 16-bit
  // formats or an unknown one give 16.
  screen_bpp_ = FormatRank(d3dpp_->BackBufferFormat) >= FormatRank(D3DFMT_X8R8G8B8) ? 32 : 16;
}

bool EngineCore::GfxCreateTargetSurfaces(RenderTarget& target) {
  if (FAILED(D3DXCreateTexture(device_, static_cast<UINT>(target.width), static_cast<UINT>(target.height), 1,
                               D3DUSAGE_RENDERTARGET, d3dpp_->BackBufferFormat, D3DPOOL_DEFAULT, &target.texture))) {
    target.texture = nullptr;
    return false;
  }
  // A failed depth surface also drops the texture, so a target is either whole or empty and is
  // tried again by the next GfxResourceSetup.
  if (target.zbuffer && FAILED(device_->CreateDepthStencilSurface(static_cast<UINT>(target.width),
                                                                  static_cast<UINT>(target.height), D3DFMT_D16,
                                                                  D3DMULTISAMPLE_NONE, &target.depth))) {
    target.depth = nullptr;
    target.texture->Release();
    target.texture = nullptr;
    return false;
  }
  // The texture table entry follows the new texture, so drawing with the target's handle uses it.
  if (TextureEntry* entry = textures_.Find(target.texture_handle)) entry->texture = target.texture;
  return true;
}

bool EngineCore::GfxResourceSetup() {
  if (FAILED(device_->GetRenderTarget(&screen_surface_))) screen_surface_ = nullptr;
  if (FAILED(device_->GetDepthStencilSurface(&screen_depth_))) screen_depth_ = nullptr;

  // Only targets without a texture are made again, as left by GfxReleaseDefaultPool or by a failed
  // attempt. A target that fails keeps a null texture, and Gfx_BeginScene refuses it.
  targets_.ForEach([this](uint32_t, RenderTarget& target) {
    if (!target.texture) GfxCreateTargetSurfaces(target);
  });

  if (FAILED(device_->CreateVertexBuffer(kBatchVertices * sizeof(Vertex), D3DUSAGE_WRITEONLY, kVertexFormat,
                                         D3DPOOL_DEFAULT, &vb_))) {
    vb_ = nullptr;
    ReportError("创建顶点缓冲失败！");
    return false;
  }
  device_->SetVertexShader(kVertexFormat);
  device_->SetStreamSource(0, vb_, sizeof(Vertex));

  if (FAILED(device_->CreateIndexBuffer(kQuadsPerBatch * 6 * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                        D3DPOOL_DEFAULT, &ib_))) {
    ib_ = nullptr;
    ReportError("创建索引缓存失败！");
    return false;
  }
  BYTE* bytes = nullptr;
  if (FAILED(ib_->Lock(0, 0, &bytes, 0))) {
    ReportError("锁定索引缓存失败！");
    return false;
  }
  // Quad n: triangles (4n, 4n+1, 4n+2) and (4n+2, 4n+3, 4n).
  WORD* index = reinterpret_cast<WORD*>(bytes);
  // For n = 1 the six indices are 4, 5, 6, 6, 7, 4. The highest vertex, 3999, still fits a 16-bit
  // index.
  for (int n = 0; n < kQuadsPerBatch; ++n) {
    WORD base = static_cast<WORD>(n * 4);
    *index++ = base;
    *index++ = static_cast<WORD>(base + 1);
    *index++ = static_cast<WORD>(base + 2);
    *index++ = static_cast<WORD>(base + 2);
    *index++ = static_cast<WORD>(base + 3);
    *index++ = base;
  }
  ib_->Unlock();
  device_->SetIndices(ib_, 0);

  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // With reference 1 and greater-or-equal, pixels whose final alpha is 0 are dropped.
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device_->SetRenderState(D3DRS_ALPHAREF, 0x01);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // The default blend mode has depth writes off; the device starts with them on.
  device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  // Texture colour and alpha are multiplied by the vertex colour; GfxSetBlendMode returns to this
  // mode when BlendColorAdd is off.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  GfxApplyFilter();

  // The cached batch state must match what was just set on the device, because the draw calls
  // compare against it to decide when to flush.
  prim_count_ = 0;
  prim_kind_ = PrimQuads;
  cur_blend_ = BlendDefault;
  cur_texture_ = 0;
  device_->SetTexture(0, nullptr);
  device_->SetTransform(D3DTS_VIEW, &view_);
  device_->SetTransform(D3DTS_PROJECTION, &proj_);
  return true;
}

void EngineCore::GfxApplyFilter() {
  D3DTEXTUREFILTERTYPE filter = texture_filter_ ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
}

// Ends an open batch and device scene without drawing: what was batched was
// for a frame the reset throws away.
void EngineCore::GfxCloseScene() {
  if (vert_array_) {
    vb_->Unlock();
    vert_array_ = nullptr;
  }
  prim_count_ = 0;
  if (in_scene_) {
    device_->EndScene();
    in_scene_ = false;
  }
}

// What a reset requires to be gone: every default-pool object and the
// references to the screen's surfaces.
void EngineCore::GfxReleaseDefaultPool() {
  if (screen_surface_) screen_surface_->Release();
  if (screen_depth_) screen_depth_->Release();
  screen_surface_ = nullptr;
  screen_depth_ = nullptr;
  targets_.ForEach([this](uint32_t, RenderTarget& target) {
    if (target.texture) target.texture->Release();
    if (target.depth) target.depth->Release();
    target.texture = nullptr;
    target.depth = nullptr;
    if (TextureEntry* entry = textures_.Find(target.texture_handle)) entry->texture = nullptr;
  });
  GfxReleaseBuffers();
}

// Unbinds and lets go of the batch's vertex and index buffers.
void EngineCore::GfxReleaseBuffers() {
  if (ib_) {
    device_->SetIndices(nullptr, 0);
    ib_->Release();
    ib_ = nullptr;
  }
  if (vb_) {
    if (vert_array_) vb_->Unlock();
    vert_array_ = nullptr;
    device_->SetStreamSource(0, nullptr, sizeof(Vertex));
    vb_->Release();
    vb_ = nullptr;
  }
}

bool EngineCore::GfxReset() {
  if (!device_) return false;
  // The scene closes first because the vertex buffer may still be locked, and every default-pool
  // object must be gone before Reset.
  GfxCloseScene();
  GfxReleaseDefaultPool();
  device_->Reset(d3dpp_);
  // The device draws to the screen again, over the whole of it.
  cur_target_ = 0;
  clip_empty_ = false;
  GfxScreenProjection(screen_width_, screen_height_);
  if (!GfxResourceSetup()) return false;
  // When set, the game's restore callback runs last and its result becomes the result.
  return gfx_restore_func_ ? gfx_restore_func_() : true;
}

void EngineCore::GfxRelease() {
  // Textures owned by a render target are skipped here and released with their target below, so
  // none is released twice.
  textures_.ForEach([](uint32_t, TextureEntry& entry) {
    if (!entry.owner_target && entry.texture) entry.texture->Release();
  });
  textures_.Clear();
  if (screen_surface_) screen_surface_->Release();
  if (screen_depth_) screen_depth_->Release();
  screen_surface_ = nullptr;
  screen_depth_ = nullptr;
  targets_.ForEach([](uint32_t, RenderTarget& target) {
    if (target.texture) target.texture->Release();
    if (target.depth) target.depth->Release();
  });
  targets_.Clear();
  cur_target_ = 0;
  GfxReleaseBuffers();
  vert_array_ = nullptr;
  in_scene_ = false;
  clip_empty_ = false;
  resize_pending_ = false;
  if (device_) device_->Release();
  device_ = nullptr;
  if (d3d_) d3d_->Release();
  d3d_ = nullptr;
  d3dpp_ = nullptr;
}

void EngineCore::GfxRestyleWindow() {
  if (!window_) return;
  LONG ex_style = GetWindowLongA(window_, GWL_EXSTYLE);
  // Windowed means not topmost, at the rectangle saved before going full screen; full screen means
  // topmost at rect_fullscreen_.
  if (windowed_) {
    SetWindowLongA(window_, GWL_STYLE, style_windowed_);
    SetWindowLongA(window_, GWL_EXSTYLE, ex_style & ~WS_EX_TOPMOST);
    SetWindowPos(window_, HWND_NOTOPMOST, rect_windowed_.left, rect_windowed_.top,
                 rect_windowed_.right - rect_windowed_.left, rect_windowed_.bottom - rect_windowed_.top,
                 SWP_FRAMECHANGED);
  } else {
    SetWindowLongA(window_, GWL_STYLE, style_fullscreen_);
    SetWindowLongA(window_, GWL_EXSTYLE, ex_style | WS_EX_TOPMOST);
    SetWindowPos(window_, HWND_TOPMOST, rect_fullscreen_.left, rect_fullscreen_.top,
                 rect_fullscreen_.right - rect_fullscreen_.left, rect_fullscreen_.bottom - rect_fullscreen_.top,
                 SWP_FRAMECHANGED);
  }
}

// Only a window hosted in a parent follows its size; the resize waits for
// the end of an open scene and is applied by the next Gfx_BeginScene.
bool EngineCore::OnWindowResized(int width, int height) {
  if (!parent_) return true;
  if (vert_array_ || in_scene_) {
    resize_pending_ = true;
    resize_width_ = width;
    resize_height_ = height;
    return true;
  }
  resize_pending_ = false;
  // Only the windowed presentation takes the new size. screen_width_ and screen_height_ follow, so
  // later projections and full-target clipping use it.
  pp_windowed_.BackBufferWidth = static_cast<UINT>(width);
  pp_windowed_.BackBufferHeight = static_cast<UINT>(height);
  screen_width_ = width;
  screen_height_ = height;
  GfxScreenProjection(width, height);
  bool ok = GfxReset();
  System_Log("重置窗口大小：宽[%d]高[%d]", width, height);
  return ok;
}

// Screen pixels with y downwards, pixel centres on whole coordinates.
void EngineCore::GfxScreenProjection(int width, int height) {
  D3DXMATRIX tmp;
  // The y flip and the shift of (-0.5, height + 0.5) come before the orthographic step, so screen
  // y = 0 maps to the top edge of the viewport.
  D3DXMatrixScaling(&proj_, 1.0f, -1.0f, 1.0f);
  D3DXMatrixTranslation(&tmp, -0.5f, static_cast<float>(height) + 0.5f, 0.0f);
  D3DXMatrixMultiply(&proj_, &proj_, &tmp);
  D3DXMatrixOrthoOffCenterLH(&tmp, 0, static_cast<float>(width), 0, static_cast<float>(height), 0.0f, 1.0f);
  D3DXMatrixMultiply(&proj_, &proj_, &tmp);
  if (device_) device_->SetTransform(D3DTS_PROJECTION, &proj_);
}

// ---- Scenes ------------------------------------------------------------------------------

bool EngineCore::Gfx_BeginScene(uint32_t target) {
  if (!device_) return false;
  HRESULT hr = device_->TestCooperativeLevel();
  // A lost device cannot be reset yet: the frame is skipped and the next call tries again.
  if (hr == D3DERR_DEVICELOST) return false;
  if (hr == D3DERR_DEVICENOTRESET) {
    // The desktop format may have changed while the device was lost, so windowed mode reads it
    // again before the reset.
    if (windowed_) {
      D3DDISPLAYMODE mode;
      if (FAILED(d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) || mode.Format == D3DFMT_UNKNOWN) {
        ReportError("Can't determine desktop video mode");
        return false;
      }
      pp_windowed_.BackBufferFormat = mode.Format;
      GfxSelectPresentation();
    }
    if (!GfxReset()) return false;
  } else if (!vb_ || !ib_) {
    // The last reset could not make the buffers again: try once more.
    if (!GfxReset()) return false;
  }

  // A reset closes any scene, so after one this never fires; otherwise it catches a scene begun
  // twice without Gfx_EndScene.
  if (vert_array_ || in_scene_) {
    ReportError("Gfx_BeginScene: Scene is already being rendered");
    return false;
  }

  // A resize put off during the last scene is applied now, before any target is bound.
  if (resize_pending_ && !OnWindowResized(resize_width_, resize_height_)) return false;

  RenderTarget* t = nullptr;
  if (target) {
    t = targets_.Find(target);
    if (!t || !t->texture) {
      ReportError("Gfx_BeginScene: 设置渲染目标失败！");
      return false;
    }
  }
  // Binding a different target resets the projection and view to the whole of it and clears
  // clip_empty_. Staying on the same target keeps them from the previous scene.
  if (target != cur_target_) {
    IDirect3DSurface8* surface = screen_surface_;
    IDirect3DSurface8* depth = screen_depth_;
    if (t) {
      depth = t->depth;
      if (FAILED(t->texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
    }
    hr = surface ? device_->SetRenderTarget(surface, depth) : D3DERR_INVALIDCALL;
    // GetSurfaceLevel added a reference that is given back here; the screen surfaces keep theirs.
    if (t && surface) surface->Release();
    if (FAILED(hr)) {
      ReportError("Gfx_BeginScene: 设置渲染目标失败！");
      return false;
    }
    bool depth_test = t ? t->depth != nullptr : zbuffer_;
    device_->SetRenderState(D3DRS_ZENABLE, depth_test ? D3DZB_TRUE : D3DZB_FALSE);
    if (t) {
      GfxScreenProjection(t->width, t->height);
    } else {
      GfxScreenProjection(screen_width_, screen_height_);
    }
    D3DXMatrixIdentity(&view_);
    device_->SetTransform(D3DTS_VIEW, &view_);
    cur_target_ = target;
    clip_empty_ = false;
  }

  if (FAILED(device_->BeginScene())) return false;
  in_scene_ = true;
  BYTE* bytes = nullptr;
  // vert_array_ stays locked through the scene. On failure the scene is ended, so in_scene_ and
  // the device agree.
  if (FAILED(vb_->Lock(0, 0, &bytes, 0))) {
    device_->EndScene();
    in_scene_ = false;
    return false;
  }
  vert_array_ = reinterpret_cast<Vertex*>(bytes);
  return true;
}

void EngineCore::Gfx_EndScene() {
  // Flushing with ending set draws the rest and leaves the vertex buffer unlocked.
  Gfx_FlushBatch(true);
  if (!in_scene_) return;
  device_->EndScene();
  in_scene_ = false;
  // Only a scene drawn to the screen is presented; a target keeps its result in its texture.
  if (!cur_target_) device_->Present(nullptr, nullptr, nullptr, nullptr);
}

void EngineCore::Gfx_Clear(uint32_t color) {
  if (!device_ || clip_empty_) return;
  bool depth = zbuffer_;
  if (cur_target_) {
    RenderTarget* t = targets_.Find(cur_target_);
    depth = t && t->depth;
  }
  // The depth buffer is cleared only where one exists: the screen's when zbuffer_ is set, or the
  // current target's own.
  device_->Clear(0, nullptr, depth ? D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER : D3DCLEAR_TARGET, color, 1.0f, 0);
}

// ---- The batch ---------------------------------------------------------------------------

void EngineCore::Gfx_FlushBatch(bool ending) {
  if (!vert_array_) return;
  vb_->Unlock();
  // Quads use the index buffer, so 3 quads draw 12 vertices as 6 triangles. While the clip is
  // empty nothing is drawn, but the batch is still emptied.
  if (prim_count_ > 0 && !clip_empty_) {
    UINT n = static_cast<UINT>(prim_count_);
    switch (prim_kind_) {
      case PrimQuads:
        device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n * 4, 0, n * 2);
        break;
      case PrimTriangles:
        device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, n);
        break;
      case PrimLines:
        device_->DrawPrimitive(D3DPT_LINELIST, 0, n);
        break;
    }
  }
  prim_count_ = 0;
  BYTE* bytes = nullptr;
  // If the relock fails, vert_array_ stays null and every draw call does nothing until the next
  // Gfx_BeginScene.
  if (ending || FAILED(vb_->Lock(0, 0, &bytes, 0))) {
    vert_array_ = nullptr;
  } else {
    vert_array_ = reinterpret_cast<Vertex*>(bytes);
  }
}

void EngineCore::GfxSetBlendMode(int blend) {
  // Only bits that differ from the current mode reach the device, so turning on BlendZWrite alone
  // sends one render state. Without BlendAlphaBlend the destination is added in full.
  int changed = blend ^ cur_blend_;
  if (changed & BlendAlphaBlend)
    device_->SetRenderState(D3DRS_DESTBLEND, (blend & BlendAlphaBlend) ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
  if (changed & BlendZWrite) device_->SetRenderState(D3DRS_ZWRITEENABLE, (blend & BlendZWrite) ? TRUE : FALSE);
  if (changed & BlendColorAdd)
    device_->SetTextureStageState(0, D3DTSS_COLOROP, (blend & BlendColorAdd) ? D3DTOP_ADD : D3DTOP_MODULATE);
  cur_blend_ = blend;
}

void EngineCore::GfxSetTexture(uint32_t tex) {
  device_->SetTexture(0, Texture_Get(tex));
  cur_texture_ = tex;
}

void EngineCore::Gfx_DrawLine(float x1, float y1, float x2, float y2, uint32_t color, float z) {
  if (!vert_array_) return;
  // Lines are always untextured in the default blend, so a batch with any texture or other blend
  // is drawn first. 2000 lines fill the buffer.
  if (prim_kind_ != PrimLines || prim_count_ >= kBatchVertices / PrimLines || cur_texture_ ||
      cur_blend_ != BlendDefault) {
    Gfx_FlushBatch(false);
    if (!vert_array_) return;
    prim_kind_ = PrimLines;
    if (cur_blend_ != BlendDefault) GfxSetBlendMode(BlendDefault);
    if (cur_texture_) GfxSetTexture(0);
  }
  Vertex* v = vert_array_ + prim_count_ * PrimLines;
  v[0] = {x1, y1, z, color, 0.0f, 0.0f};
  v[1] = {x2, y2, z, color, 0.0f, 0.0f};
  ++prim_count_;
}

void EngineCore::Gfx_DrawTriangle(const Triangle* triple) {
  if (!vert_array_ || !triple) return;
  // A new batch starts when the kind, texture or blend differ, or once 1333 triangles are queued.
  if (prim_kind_ != PrimTriangles || prim_count_ >= kBatchVertices / PrimTriangles ||
      cur_texture_ != triple->tex || cur_blend_ != triple->blend) {
    Gfx_FlushBatch(false);
    if (!vert_array_) return;
    prim_kind_ = PrimTriangles;
    if (cur_blend_ != triple->blend) GfxSetBlendMode(triple->blend);
    if (cur_texture_ != triple->tex) GfxSetTexture(triple->tex);
  }
  std::memcpy(vert_array_ + prim_count_ * PrimTriangles, triple->v, sizeof(triple->v));
  ++prim_count_;
}

void EngineCore::Gfx_DrawQuad(const Quad* quad) {
  if (!vert_array_ || !quad) return;
  // 1000 quads fill the batch, exactly the quads the index buffer covers.
  if (prim_kind_ != PrimQuads || prim_count_ >= kBatchVertices / PrimQuads || cur_texture_ != quad->tex ||
      cur_blend_ != quad->blend) {
    Gfx_FlushBatch(false);
    if (!vert_array_) return;
    prim_kind_ = PrimQuads;
    if (cur_blend_ != quad->blend) GfxSetBlendMode(quad->blend);
    if (cur_texture_ != quad->tex) GfxSetTexture(quad->tex);
  }
  std::memcpy(vert_array_ + prim_count_ * PrimQuads, quad->v, sizeof(quad->v));
  ++prim_count_;
}

Vertex* EngineCore::Gfx_StartBatch(int prim_type, uint32_t tex, int blend, int* max_prim) {
  if (!vert_array_) return nullptr;
  if (prim_type != PrimLines && prim_type != PrimTriangles && prim_type != PrimQuads) return nullptr;
  // This always flushes, so the returned pointer is the start of an empty buffer with room for
  // batch_max_ primitives. The caller writes vertices there and reports the count to
  // Gfx_FinishBatch.
  Gfx_FlushBatch(false);
  if (!vert_array_) return nullptr;
  prim_kind_ = prim_type;
  if (cur_blend_ != blend) GfxSetBlendMode(blend);
  if (cur_texture_ != tex) GfxSetTexture(tex);
  batch_max_ = kBatchVertices / prim_type;
  if (max_prim) *max_prim = batch_max_;
  return vert_array_;
}

void EngineCore::Gfx_FinishBatch(int nprim) {
  if (!vert_array_) return;
  int most = kBatchVertices / prim_kind_;
  // The count is clamped to the buffer: 1500 quads count as 1000, and a negative count as none.
  prim_count_ = nprim < 0 ? 0 : nprim > most ? most : nprim;
}

bool EngineCore::Gfx_BeginRun(int kind, uint32_t tex) {
  if (!vert_array_) return false;
  if (kind != PrimLines && kind != PrimTriangles && kind != PrimQuads) return false;
  // Unlike Gfx_StartBatch, the blend mode is left as it is, and the batch is flushed only when the
  // kind or texture changes.
  if (kind != prim_kind_ || tex != cur_texture_) {
    Gfx_FlushBatch(false);
    if (!vert_array_) return false;
    prim_kind_ = kind;
    GfxSetTexture(tex);
  }
  return true;
}

Vertex* EngineCore::Gfx_Reserve(int vertices, int primitives) {
  if (!vert_array_) return nullptr;
  int most = kBatchVertices / prim_kind_;
  // The vertex count must be exactly primitives times the kind, so reserving 3 quads needs 12
  // vertices.
  if (primitives <= 0 || primitives > most || vertices != primitives * prim_kind_) return nullptr;
  // A run that does not fit flushes first: with 998 quads queued, 3 more flush the batch and land
  // at its start.
  if (prim_count_ + primitives > most) {
    Gfx_FlushBatch(false);
    if (!vert_array_) return nullptr;
  }
  Vertex* v = vert_array_ + prim_count_ * prim_kind_;
  prim_count_ += primitives;
  return v;
}

// ---- Clipping and transform ---------------------------------------------------------------

void EngineCore::Gfx_SetClipping(int x, int y, int w, int h) {
  if (!device_) return;
  int full_w = screen_width_, full_h = screen_height_;
  if (cur_target_) {
    if (RenderTarget* t = targets_.Find(cur_target_)) {
      full_w = t->width;
      full_h = t->height;
    }
  }
  // Worked out in 64 bits: a game may pass any int, and the sums of its
  // values must not overflow.
  int64_t cx = x, cy = y, cw = w, ch = h;
  // A width of 0 means the whole target. Otherwise the rectangle is cut to the target, so x = -10,
  // w = 50 becomes x = 0, w = 40.
  if (cw == 0) {
    cx = 0;
    cy = 0;
    cw = full_w;
    ch = full_h;
  } else {
    if (cx < 0) {
      cw += cx;
      cx = 0;
    }
    if (cy < 0) {
      ch += cy;
      cy = 0;
    }
    if (cx + cw > full_w) cw = full_w - cx;
    if (cy + ch > full_h) ch = full_h - cy;
  }
  // Primitives already batched are drawn under the old viewport and projection.
  Gfx_FlushBatch(false);
  // A rectangle with no pixel in it: the device takes no empty viewport, so
  // the batch draws nothing until the clipping changes.
  clip_empty_ = cw <= 0 || ch <= 0;
  if (clip_empty_) return;
  // Now inside the full size: every value fits an int again.
  x = static_cast<int>(cx);
  y = static_cast<int>(cy);
  w = static_cast<int>(cw);
  h = static_cast<int>(ch);

  D3DVIEWPORT8 vp;
  vp.X = static_cast<DWORD>(x);
  vp.Y = static_cast<DWORD>(y);
  vp.Width = static_cast<DWORD>(w);
  vp.Height = static_cast<DWORD>(h);
  vp.MinZ = 0.0f;
  vp.MaxZ = 1.0f;
  device_->SetViewport(&vp);

  D3DXMATRIX tmp;
  // The projection covers only the clip rectangle while keeping whole-target coordinates. The
  // ortho bounds run from x to x + w and, with y flipped, from -(y + h) to -y.
  D3DXMatrixScaling(&proj_, 1.0f, -1.0f, 1.0f);
  D3DXMatrixTranslation(&tmp, -0.5f, 0.5f, 0.0f);
  D3DXMatrixMultiply(&proj_, &proj_, &tmp);
  D3DXMatrixOrthoOffCenterLH(&tmp, static_cast<float>(x), static_cast<float>(x + w), -static_cast<float>(y + h),
                             -static_cast<float>(y), 0.0f, 1.0f);
  D3DXMatrixMultiply(&proj_, &proj_, &tmp);
  device_->SetTransform(D3DTS_PROJECTION, &proj_);
}

void EngineCore::Gfx_SetTransform(float x, float y, float dx, float dy, float rot, float hscale, float vscale) {
  // A vscale of 0 resets the view to identity, whatever the other arguments are.
  if (vscale == 0.0f) {
    D3DXMatrixIdentity(&view_);
  } else {
    D3DXMATRIX tmp;
    // The view scales and rotates about (x, y) and then moves by (dx, dy), so (x, y) itself ends
    // up at (x + dx, y + dy).
    D3DXMatrixTranslation(&view_, -x, -y, 0.0f);
    D3DXMatrixScaling(&tmp, hscale, vscale, 1.0f);
    D3DXMatrixMultiply(&view_, &view_, &tmp);
    D3DXMatrixRotationZ(&tmp, -rot);
    D3DXMatrixMultiply(&view_, &view_, &tmp);
    D3DXMatrixTranslation(&tmp, x + dx, y + dy, 0.0f);
    D3DXMatrixMultiply(&view_, &view_, &tmp);
  }
  // Primitives batched before the call are drawn with the old view.
  Gfx_FlushBatch(false);
  if (device_) device_->SetTransform(D3DTS_VIEW, &view_);
}

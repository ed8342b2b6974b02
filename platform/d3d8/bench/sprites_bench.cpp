// A frame of 1000 alpha-blended, textured 32 x 32 sprites at 800 x 600 on the
// software device, drawn the way the engine's batch draws them (one locked
// vertex buffer, the quad index buffer, one indexed draw), next to the same
// scene through SDL2's software renderer. The summary at the end gives the
// frame rates of the device (sprites at whole pixels, point-sampled and
// bilinear-filtered) and of SDL2 from batches of frames of each in turn
// (BM_SideBySide), and the ratio of times (device / SDL2; below 1 means
// faster): medians of the repetitions with --benchmark_repetitions=N. Run
// it pinned to one core (taskset -c N).

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "d3d8.h"
#include "d3dx8.h"
#include "standin/d3d8.h"
#include "testing/bench_times.h"

namespace {

// The buffer sizes in Scene are set for exactly 1000 sprites. If kSprites goes above 1000, the
// 4000-vertex buffer, the 12000-byte index buffer and the index loop must grow with it.
constexpr int kWidth = 800, kHeight = 600, kSprites = 1000, kSize = 32;

// Each sprite corner is laid out as position, packed diffuse colour, then texture coordinates.
// That is 24 bytes, which is both the stride passed to SetStreamSource and the unit of the vertex
// buffer's size.
struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The generator is seeded with 1, so every run gets the same sprite top-left corners. Each
// benchmark hands one instance to whatever it draws, so the device and SDL2 place sprites
// identically.
struct Positions {
  std::vector<float> x, y;
  explicit Positions(bool fractional) {
    std::mt19937 rng(1);
    // Corners range from -16 to 784 across and from -16 to 584 down. A 32-pixel sprite can
    // therefore hang up to 16 pixels off any edge, so clipping is part of every frame.
    std::uniform_int_distribution<int> px(-16, kWidth - 16), py(-16, kHeight - 16);
    for (int i = 0; i < kSprites; ++i) {
      // Fractional mode adds 0.37 and 0.61, so no corner lands on a whole pixel and every texel is
      // resampled.
      x.push_back(static_cast<float>(px(rng)) + (fractional ? 0.37f : 0.0f));
      y.push_back(static_cast<float>(py(rng)) + (fractional ? 0.61f : 0.0f));
    }
  }
};

// Returns one ARGB texel of the sprite image. Alpha comes from the distance to the centre, red and
// green rise with x and y, and blue is fixed.
uint32_t SpriteTexel(int x, int y) {
  // A disc with a soft edge: transparent corners, opaque middle.
  int dx = 2 * x - kSize + 1, dy = 2 * y - kSize + 1;
  int d = dx * dx + dy * dy;
  // In the same doubled scale, alpha is 0 beyond radius 16, 128 in the ring from 12 to 16, and 255
  // inside. For example, texel (0,0) gives d = 1922 > 1024 and is transparent, while texel (16,16)
  // gives d = 2 and is opaque.
  uint32_t a = d > kSize * kSize ? 0 : d > (kSize - 8) * (kSize - 8) ? 128 : 255;
  // x * 8 is at most 248, so red and green each stay inside their own byte.
  return (a << 24) | (static_cast<uint32_t>(x * 8) << 16) | (static_cast<uint32_t>(y * 8) << 8) | 0x40;
}

// Owns the device, both buffers and the texture for one benchmark run. The constructor sets all
// drawing state once, so Frame only refills vertices and draws.
class Scene {
 public:
  explicit Scene(DWORD filter) {
    standin::d3d8::Reset();
    standin::d3d8::SetJournalEnabled(false);
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10008));
    pp.Windowed = TRUE;
    d3d_->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev_);
    // The buffer has room for four vertices per sprite, 4000 in all. The same FVF code is later
    // passed to SetVertexShader, so the stream and the buffer agree on layout.
    dev_->CreateVertexBuffer(4000 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_DEFAULT, &vb_);
    // 12000 bytes hold six 16-bit indices for each of 1000 quads. Because 16-bit indices reach at
    // most vertex 65535, this scheme caps one batch at 16384 sprites.
    dev_->CreateIndexBuffer(12000, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib_);
    BYTE* p;
    ib_->Lock(0, 0, &p, 0);
    // The indices are written once and never change. Quad n uses vertices 4n to 4n+3 as triangles
    // (0,1,2) and (2,3,0); for example, quad 2 gives 8, 9, 10, 10, 11, 8.
    for (int n = 0; n < 1000; ++n) {
      uint16_t q[6] = {static_cast<uint16_t>(4 * n), static_cast<uint16_t>(4 * n + 1), static_cast<uint16_t>(4 * n + 2),
                       static_cast<uint16_t>(4 * n + 2), static_cast<uint16_t>(4 * n + 3), static_cast<uint16_t>(4 * n)};
      // Each quad's six indices take 12 bytes, so quad n starts at byte 12n.
      std::memcpy(p + 12 * n, q, 12);
    }
    ib_->Unlock();
    dev_->SetVertexShader(0x142);
    dev_->SetStreamSource(0, vb_, sizeof(Vertex));
    dev_->SetIndices(ib_, 0);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // An alpha test with reference 1 and GREATEREQUAL drops the fully transparent corner texels
    // before blending. The 128-alpha ring still blends.
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHAREF, 1);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // The filter is the only setting that differs between Scene instances, and the caller chooses
    // it.
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    // Builds a projection from pixel coordinates with y growing downward: flip y, shift by half a
    // pixel, then map 800 by 600 onto clip space.
    D3DXMATRIX scale, move, ortho, proj;
    D3DXMatrixScaling(&scale, 1, -1, 1);
    // The -0.5 on x, together with kHeight + 0.5 after the flip, moves pixel (x, y) to (x - 0.5, y
    // - 0.5). Under Direct3D's pixel-centre rules, this makes a sprite at whole pixels copy its
    // texels one to one.
    D3DXMatrixTranslation(&move, -0.5f, kHeight + 0.5f, 0);
    D3DXMatrixOrthoOffCenterLH(&ortho, 0, kWidth, 0, kHeight, 0, 1);
    // D3DX matrices act on row vectors, so this order applies the scale first, then the
    // translation, then the orthographic map.
    D3DXMatrixMultiply(&proj, &scale, &move);
    D3DXMatrixMultiply(&proj, &proj, &ortho);
    dev_->SetTransform(D3DTS_PROJECTION, &proj);
    // With a single mip level, both filters always sample the full 32 x 32 image.
    D3DXCreateTexture(dev_, kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_);
    D3DLOCKED_RECT lr;
    tex_->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        uint32_t c = SpriteTexel(x, y);
        // Rows are lr.Pitch bytes apart, and that can exceed 4 * kSize, so the row offset uses the
        // pitch rather than the width.
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, &c, 4);
      }
    tex_->UnlockRect(0);
    dev_->SetTexture(0, tex_);
  }
  ~Scene() {
    dev_->SetTexture(0, nullptr);
    dev_->SetStreamSource(0, nullptr, 0);
    dev_->SetIndices(nullptr, 0);
    tex_->Release();
    vb_->Release();
    ib_->Release();
    dev_->Release();
    d3d_->Release();
    standin::d3d8::Reset();
  }

  // Draws one frame: clear, rewrite every vertex through a lock of the whole buffer, draw all
  // sprites in one indexed call, then present. Positions never change, yet all 4000 vertices are
  // rewritten, so filling the buffer counts in every measured frame.
  void Frame(const Positions& pos) {
    // Uses the same background as the 0x10, 0x20, 0x30 draw colour in SdlScene::Frame.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    dev_->BeginScene();
    BYTE* p;
    vb_->Lock(0, 0, &p, 0);
    Vertex* v = reinterpret_cast<Vertex*>(p);
    for (int i = 0; i < kSprites; ++i) {
      float x0 = pos.x[i], y0 = pos.y[i], x1 = x0 + kSize, y1 = y0 + kSize;
      // Corners run clockwise from the top-left, matching the index pattern. u and v span 0 to 1
      // over the 32 pixels, which gives one texel per pixel at whole positions.
      v[4 * i + 0] = {x0, y0, 0.5f, 0xFFFFFFFF, 0, 0};
      v[4 * i + 1] = {x1, y0, 0.5f, 0xFFFFFFFF, 1, 0};
      v[4 * i + 2] = {x1, y1, 0.5f, 0xFFFFFFFF, 1, 1};
      v[4 * i + 3] = {x0, y1, 0.5f, 0xFFFFFFFF, 0, 1};
    }
    vb_->Unlock();
    // Draws vertices 0 to 3999 starting at index 0, two triangles per sprite: 2000 triangles read
    // from 6000 indices.
    dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * kSprites, 0, 2 * kSprites);
    dev_->EndScene();
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
  }

 private:
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* dev_ = nullptr;
  IDirect3DVertexBuffer8* vb_ = nullptr;
  IDirect3DIndexBuffer8* ib_ = nullptr;
  IDirect3DTexture8* tex_ = nullptr;
};

// The three range arguments are flags: bilinear filtering, fractional positions, and fast paths
// on. The last registered set, {0, 0, 0}, forces point sampling at whole pixels through the
// triangle path only.
void BM_Device(benchmark::State& state) {
  bool linear = state.range(0) != 0, fractional = state.range(1) != 0, fast = state.range(2) != 0;
  Scene scene(linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
  standin::d3d8::SetFastPathsEnabled(fast);
  Positions pos(fractional);
  for (auto _ : state) scene.Frame(pos);
  // kIsRate divides the iteration count by elapsed time, so fps reads as frames per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(linear ? "linear" : "point") + (fractional ? ", fractional" : ", whole pixels") +
                 (fast ? "" : ", triangle path only"));
}
BENCHMARK(BM_Device)
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond);

// The device's own cost per frame without touching pixels.
void BM_DeviceNoRaster(benchmark::State& state) {
  // Uses point sampling at whole pixels, with rasterising switched off once the Scene is built.
  Scene scene(D3DTEXF_POINT);
  standin::d3d8::SetRasterEnabled(false);
  Positions pos(false);
  for (auto _ : state) scene.Frame(pos);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeviceNoRaster)->Unit(benchmark::kMillisecond);

// The same sprites through SDL2's software renderer, unscaled, at whole
// pixels.
class SdlScene {
 public:
  // Renders into an 800 x 600 ARGB surface in memory, like the device's back buffer. Any failed
  // set-up step exits with status 1.
  SdlScene() {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = target_ ? SDL_CreateSoftwareRenderer(target_) : nullptr;
    SDL_Surface* sprite = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!renderer_ || !sprite) {
      std::fprintf(stderr, "SDL set-up failed: %s\n", SDL_GetError());
      std::exit(1);
    }
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        static_cast<uint32_t*>(sprite->pixels)[y * sprite->pitch / 4 + x] = SpriteTexel(x, y);
    // The texture keeps its own copy of the pixels, so the staging surface can be freed right
    // away.
    texture_ = SDL_CreateTextureFromSurface(renderer_, sprite);
    SDL_FreeSurface(sprite);
    // Blends by source alpha to match the device's SRCALPHA and INVSRCALPHA setting.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  }
  ~SdlScene() {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(target_);
  }
  // The members are raw owning pointers, so a copy would destroy the same SDL objects twice.
  SdlScene(const SdlScene&) = delete;
  SdlScene& operator=(const SdlScene&) = delete;

  void Frame(const Positions& pos) {
    SDL_SetRenderDrawColor(renderer_, 0x10, 0x20, 0x30, 0xFF);
    SDL_RenderClear(renderer_);
    for (int i = 0; i < kSprites; ++i) {
      // Truncating to int is exact here because only whole-pixel Positions reach this scene. SDL
      // clips sprites that hang off the edges.
      SDL_Rect dst = {static_cast<int>(pos.x[i]), static_cast<int>(pos.y[i]), kSize, kSize};
      SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

void BM_Sdl2Software(benchmark::State& state) {
  SdlScene sdl;
  Positions pos(false);
  for (auto _ : state) sdl.Frame(pos);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sdl2Software)->Unit(benchmark::kMillisecond);

// Batches of frames of the device (its fast path, sprites at whole pixels,
// point-sampled or bilinear-filtered) and of SDL2 in turn, for the summary.
constexpr int kBatch = 5;

// Both scenes exist at once and share one Positions. SideBySide runs batches of kBatch frames of
// each in turn, and main later reads the ours_us and reference_us counters from that run.
void BM_SideBySide(benchmark::State& state) {
  const bool linear = state.range(0) != 0;
  Scene scene(linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
  standin::d3d8::SetFastPathsEnabled(true);
  SdlScene sdl;
  Positions pos(false);
  hall::testing::SideBySide(state, kBatch, [&] { scene.Frame(pos); }, [&] { sdl.Frame(pos); });
  state.SetLabel(linear ? "linear" : "point");
}
BENCHMARK(BM_SideBySide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Returns 2 on bad options or a failed run, and no summary is printed.
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;
  hall::testing::TimesReporter times;
  if (!hall::testing::RunPicked(&times)) return 2;
  hall::testing::SummaryTable table(
      "\n%d sprites of %d x %d at %d x %d, whole pixels, frames/s, batches of %d frames of each in turn,"
      " medians of the repetitions (ratio = the device's time per frame / SDL2's):\n  %-8s %14s %14s %8s\n",
      kSprites, kSize, kSize, kWidth, kHeight, kBatch, "filter", "device", "SDL2 software", "ratio");
  for (const char* filter : {"point", "linear"}) {
    // Arg(0) and Arg(1) register the runs as BM_SideBySide/0 and BM_SideBySide/1. The filter
    // name's first letter picks between them.
    const std::string name = std::string("BM_SideBySide/") + (filter[0] == 'p' ? "0" : "1");
    // Skips a row when a benchmark filter left that run out.
    if (!times.Has(name)) continue;
    // The counters are treated as microseconds per frame, so a value of 4000 prints as 1e6 / 4000
    // = 250 frames/s.
    const double ours = times.MedianCounter(name, "ours_us"), theirs = times.MedianCounter(name, "reference_us");
    // The ratio comes from MedianRatio, not from dividing the two medians printed beside it.
    table.Row("  %-8s %14.1f %14.1f %8.2f\n", filter, 1e6 / ours, 1e6 / theirs,
              times.MedianRatio(name, "ours_us", "reference_us"));
  }
  benchmark::Shutdown();
  return 0;
}

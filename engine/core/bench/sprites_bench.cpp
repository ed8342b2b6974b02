// A frame of 1000 textured, alpha-blended 32 x 32 sprites at 800 x 600,
// drawn by the engine core on the software Direct3D device and by SDL2's
// software renderer, each into its frame in memory; then the engine's frame
// with Present copying it into the engine window as well, and the engine's
// own cost per quad with rasterisation switched off. Prints the frame rates
// and the ratio at the end.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sprocade/engine_core.h"
#include "standin/d3d8.h"
#include "standin/detail/d3d8_present.h"
#include "standin/detail/gdi_draw.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSprites = 1000;
constexpr int kSize = 32;

// A soft disc: opaque in the middle, fading out, transparent in the corners.
std::vector<uint32_t> SpritePixels() {
  std::vector<uint32_t> px(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
      double d = std::sqrt(dx * dx + dy * dy) / (kSize / 2.0);
      int a = d >= 1.0 ? 0 : d < 0.6 ? 255 : static_cast<int>((1.0 - d) / 0.4 * 255);
      uint32_t r = static_cast<uint32_t>(x * 8), g = static_cast<uint32_t>(y * 8), b = 200;
      px[y * kSize + x] = static_cast<uint32_t>(a) << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

struct Position {
  int x, y;
};

std::vector<Position> Positions() {
  std::vector<Position> p;
  uint32_t seed = 12345;
  for (int i = 0; i < kSprites; ++i) {
    seed = seed * 1103515245u + 12345u;
    int x = static_cast<int>((seed >> 8) % (kWidth - kSize));
    seed = seed * 1103515245u + 12345u;
    int y = static_cast<int>((seed >> 8) % (kHeight - kSize));
    p.push_back({x, y});
  }
  return p;
}

// ---- The engine core -------------------------------------------------------------------

struct Engine {
  EngineCore* core = nullptr;
  uint32_t texture = 0;
  std::vector<Quad> quads;

  Engine() {
    core = bench::StartCore(kWidth, kHeight);
    texture = bench::MakeTexture(core, kSize, kSize, SpritePixels());
    for (Position pos : Positions()) {
      Quad q{};
      float x0 = static_cast<float>(pos.x), y0 = static_cast<float>(pos.y);
      float x1 = x0 + kSize, y1 = y0 + kSize;
      q.v[0] = {x0, y0, 0.5f, 0xFFFFFFFF, 0, 0};
      q.v[1] = {x1, y0, 0.5f, 0xFFFFFFFF, 1, 0};
      q.v[2] = {x1, y1, 0.5f, 0xFFFFFFFF, 1, 1};
      q.v[3] = {x0, y1, 0.5f, 0xFFFFFFFF, 0, 1};
      q.tex = texture;
      q.blend = BlendDefault;
      quads.push_back(q);
    }
  }

  void Frame() {
    core->Gfx_BeginScene();
    core->Gfx_Clear(0xFF000000);
    for (const Quad& q : quads) core->Gfx_DrawQuad(&q);
    core->Gfx_EndScene();
  }
};

Engine& TheEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

// Like SDL2's frame: drawn into the back buffer, presented nowhere else.
void BM_EngineFrame(benchmark::State& state) {
  Engine& e = TheEngine();
  standin::detail::SetPresentSink({});
  for (auto _ : state) e.Frame();
  standin::detail::SetPresentSink(&standin::detail::PresentToWindow);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

// The whole way: Present also copies the frame into the window's backing store.
void BM_EngineFrameToWindow(benchmark::State& state) {
  Engine& e = TheEngine();
  for (auto _ : state) e.Frame();
}
BENCHMARK(BM_EngineFrameToWindow)->Unit(benchmark::kMicrosecond);

// The engine's side alone: batching 1000 quads into the vertex buffer and
// one draw call that the device only checks.
void BM_EngineQuadsNoRaster(benchmark::State& state) {
  Engine& e = TheEngine();
  standin::d3d8::SetRasterEnabled(false);
  e.core->Gfx_BeginScene();
  for (auto _ : state) {
    for (const Quad& q : e.quads) e.core->Gfx_DrawQuad(&q);
  }
  e.core->Gfx_EndScene();
  standin::d3d8::SetRasterEnabled(true);
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_EngineQuadsNoRaster)->Unit(benchmark::kMicrosecond);

// ---- SDL2's software renderer ---------------------------------------------------------------

struct Sdl {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<SDL_Rect> rects;

  Sdl() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSize,
                                           kSize)
                       : nullptr;
    if (!texture) {
      std::fprintf(stderr, "SDL set-up failed: %s\n", SDL_GetError());
      std::exit(1);
    }
    std::vector<uint32_t> px = SpritePixels();
    SDL_UpdateTexture(texture, nullptr, px.data(), kSize * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    for (Position pos : Positions()) rects.push_back({pos.x, pos.y, kSize, kSize});
  }

  void Frame() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const SDL_Rect& r : rects) SDL_RenderCopy(renderer, texture, nullptr, &r);
    SDL_RenderPresent(renderer);
  }
};

void BM_Sdl2Frame(benchmark::State& state) {
  static Sdl* sdl = new Sdl();
  for (auto _ : state) sdl->Frame();
}
BENCHMARK(BM_Sdl2Frame)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  auto& m = summary.micros;
  if (m.count("BM_EngineFrame") && m.count("BM_Sdl2Frame")) {
    double engine_fps = 1e6 / m["BM_EngineFrame"];
    double sdl_fps = 1e6 / m["BM_Sdl2Frame"];
    std::printf("\n1000 sprites of 32 x 32 at 800 x 600:\n");
    std::printf("  engine core on the software device: %8.1f frames/s\n", engine_fps);
    std::printf("  SDL2 software renderer:             %8.1f frames/s\n", sdl_fps);
    std::printf("  ratio engine / SDL2:                %8.2f\n", engine_fps / sdl_fps);
  }
  if (m.count("BM_EngineFrameToWindow"))
    std::printf("  engine, presented into the window:  %8.1f frames/s\n", 1e6 / m["BM_EngineFrameToWindow"]);
  if (m.count("BM_EngineQuadsNoRaster"))
    std::printf("  engine CPU per quad, no rasterising: %7.1f ns\n", m["BM_EngineQuadsNoRaster"] * 1000.0 / kSprites);
  benchmark::Shutdown();
  return 0;
}

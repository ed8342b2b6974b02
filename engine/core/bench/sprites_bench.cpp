// Frames of 100, 1000 and 10000 textured, alpha-blended 32 x 32 sprites at
// 800 x 600, drawn by the engine core on the software Direct3D device and by
// SDL2's software renderer, each into its frame in memory: each alone, and
// batches of each in turn (BM_SideBySide, whose figures the summary gives);
// then the engine's frame read back from its window, and the engine's own
// cost per quad with rasterisation switched off. Prints the frame rates
// side by side and the ratio of the times (ours / SDL2's; below 1 means
// faster) at the end. On a shared machine run it pinned to one core with
// --benchmark_repetitions=5: the summary takes the medians.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sprocade/engine_core.h"
#include "standin/d3d8.h"
#include "testing/bench_times.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSize = 32;
constexpr int kCounts[] = {100, 1000, 10000};
constexpr int kMaxSprites = 10000;
constexpr int kWindowSprites = 1000;  // the scene of the window and engine-only rows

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

// The first `count` positions of one fixed sequence.
std::vector<Position> Positions(int count) {
  std::vector<Position> p;
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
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
    for (Position pos : Positions(kMaxSprites)) {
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

  void Frame(int count) {
    core->Gfx_BeginScene();
    core->Gfx_Clear(0xFF000000);
    for (int i = 0; i < count; ++i) core->Gfx_DrawQuad(&quads[static_cast<size_t>(i)]);
    core->Gfx_EndScene();
  }
};

Engine& TheEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

// Like SDL2's frame: drawn into the back buffer and presented, with nobody
// looking at the window.
void BM_EngineFrame(benchmark::State& state) {
  Engine& e = TheEngine();
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) e.Frame(count);
}
BENCHMARK(BM_EngineFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The whole way: Present also hands the frame to the engine window, and the
// window's picture is read back each frame, so the frame really reaches it.
void BM_EngineFrameToWindow(benchmark::State& state) {
  Engine& e = TheEngine();
  HWND window = e.core->System_GetState(State_Window);
  for (auto _ : state) {
    e.Frame(kWindowSprites);
    HDC dc = GetDC(window);
    benchmark::DoNotOptimize(GetPixel(dc, kWidth / 2, kHeight / 2));
    ReleaseDC(window, dc);
  }
}
BENCHMARK(BM_EngineFrameToWindow)->Unit(benchmark::kMicrosecond);

// The engine's side alone: batching the quads into the vertex buffer and
// draw calls that the device only checks.
void BM_EngineQuadsNoRaster(benchmark::State& state) {
  Engine& e = TheEngine();
  standin::d3d8::SetRasterEnabled(false);
  e.core->Gfx_BeginScene();
  for (auto _ : state) {
    for (int i = 0; i < kWindowSprites; ++i) e.core->Gfx_DrawQuad(&e.quads[static_cast<size_t>(i)]);
  }
  e.core->Gfx_EndScene();
  standin::d3d8::SetRasterEnabled(true);
  state.SetItemsProcessed(state.iterations() * kWindowSprites);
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
    for (Position pos : Positions(kMaxSprites)) rects.push_back({pos.x, pos.y, kSize, kSize});
  }

  void Frame(int count) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (int i = 0; i < count; ++i) SDL_RenderCopy(renderer, texture, nullptr, &rects[static_cast<size_t>(i)]);
    SDL_RenderPresent(renderer);
  }
};

Sdl& TheSdl() {
  static Sdl* sdl = new Sdl();
  return *sdl;
}

void BM_Sdl2Frame(benchmark::State& state) {
  Sdl& sdl = TheSdl();
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) sdl.Frame(count);
}
BENCHMARK(BM_Sdl2Frame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Batches of the engine's frames and of SDL2's in turn, for the summary:
// about 20000 sprites a batch.
void BM_SideBySide(benchmark::State& state) {
  Engine& e = TheEngine();
  Sdl& sdl = TheSdl();
  int count = static_cast<int>(state.range(0));
  hall::testing::SideBySide(
      state, std::max(2, 20000 / count), [&] { e.Frame(count); }, [&] { sdl.Frame(count); });
}
BENCHMARK(BM_SideBySide)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;
  hall::testing::TimesReporter times;
  if (!hall::testing::RunPicked(&times)) return 2;
  hall::testing::SummaryTable table(
      "\n32 x 32 sprites at 800 x 600, frames/s, batches of frames of each in turn"
      " (ratio = our time per frame / SDL2's):\n  %8s %14s %14s %8s\n",
      "sprites", "engine core", "SDL2 software", "ratio");
  for (int count : kCounts) {
    std::string name = "BM_SideBySide/" + std::to_string(count);
    if (!times.Has(name)) continue;
    double ours = times.Counter(name, "ours_us"), theirs = times.Counter(name, "reference_us");
    table.Row("  %8d %14.1f %14.1f %8.2f\n", count, 1e6 / ours, 1e6 / theirs, ours / theirs);
  }
  if (times.Has("BM_EngineFrameToWindow"))
    std::printf("  engine, %d sprites presented into the window and read back: %.1f frames/s\n", kWindowSprites,
                1e6 / times.Micros("BM_EngineFrameToWindow"));
  if (times.Has("BM_EngineQuadsNoRaster"))
    std::printf("  engine CPU per quad, no rasterising: %.1f ns\n",
                times.Micros("BM_EngineQuadsNoRaster") * 1000.0 / kWindowSprites);
  benchmark::Shutdown();
  return 0;
}

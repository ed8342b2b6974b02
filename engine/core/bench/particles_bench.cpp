// Ten particle systems of 500 live particles each, updated and rendered once
// per frame at 800 x 600: by the engine (ParticleSystem on the software
// Direct3D device) and by a reference doing the same work, a plain loop over
// the same particle records with the same motion, drawn by SDL2's software
// renderer with the same rotation, scale, colour and alpha per particle.
// Prints the particles per second of whole frames, the ratio, and the share
// of frame time each side spends updating and rendering.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "testing/bench_times.h"
#include "sprocade/engine_core.h"
#include "sprocade/particle_system.h"
#include "sprocade/sprite.h"
#include "standin/d3d8.h"
#include "standin/detail/d3d8_present.h"

namespace {

using KVSprocade::ColorRGB;
using KVSprocade::ParticleSystem;
using KVSprocade::ParticleSystemInfo;
using KVSprocade::Sprite;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSystems = 10;
constexpr int kPerSystem = ParticleSystem::kMaxParticles;
constexpr int kParticles = kSystems * kPerSystem;
constexpr int kDot = 8;
constexpr float kDt = 1.0f / 60.0f;

// A soft dot: opaque in the middle, fading out to the corners.
std::vector<uint32_t> DotPixels() {
  std::vector<uint32_t> px(kDot * kDot);
  for (int y = 0; y < kDot; ++y)
    for (int x = 0; x < kDot; ++x) {
      double dx = x + 0.5 - kDot / 2.0, dy = y + 0.5 - kDot / 2.0;
      double d = std::sqrt(dx * dx + dy * dy) / (kDot / 2.0);
      uint32_t a = d >= 1.0 ? 0 : static_cast<uint32_t>((1.0 - d) * 255);
      px[y * kDot + x] = a << 24 | 0xFFFFFF;
    }
  return px;
}

// A fountain that always has its 500 particles alive: far more births a
// second than lives end, lives of one to two seconds, every kind of motion
// and change over the life.
ParticleSystemInfo Fountain(Sprite* sprite) {
  ParticleSystemInfo info;
  info.sprite = sprite;
  info.emission = 2000;
  info.lifetime = -1;
  info.particleLifeMin = 1.0f;
  info.particleLifeMax = 2.0f;
  info.direction = 0;
  info.spread = 1.2f;
  info.speedMin = 60;
  info.speedMax = 140;
  info.gravityMin = 40;
  info.gravityMax = 80;
  info.radialAccelMin = -10;
  info.radialAccelMax = 10;
  info.tangentialAccelMin = -20;
  info.tangentialAccelMax = 20;
  info.sizeStart = 1.5f;
  info.sizeEnd = 0.5f;
  info.sizeVar = 0.3f;
  info.spinStart = 0;
  info.spinEnd = 6;
  info.spinVar = 0.5f;
  info.colorStart = ColorRGB(1, 0.8f, 0.2f, 1);
  info.colorEnd = ColorRGB(0.8f, 0.1f, 0.1f, 0);
  info.colorVar = 0.2f;
  info.alphaVar = 0.1f;
  return info;
}

float EmitterX(int i) { return 80.0f + static_cast<float>(i % 5) * 160.0f; }
float EmitterY(int i) { return 250.0f + static_cast<float>(i / 5) * 250.0f; }

// ---- The engine ---------------------------------------------------------------------------

struct Engine {
  EngineCore* core = nullptr;
  Sprite dot;
  std::vector<std::unique_ptr<ParticleSystem>> systems;

  Engine() {
    core = bench::StartCore(kWidth, kHeight);
    standin::detail::SetPresentSink({});
    uint32_t texture = bench::MakeTexture(core, kDot, kDot, DotPixels());
    dot.SetTexture(texture);
    dot.SetTextureRect(0, 0, kDot, kDot);
    dot.SetHotSpot(kDot / 2.0f, kDot / 2.0f);
    core->Random_Seed(12345);
    for (int i = 0; i < kSystems; ++i) {
      ParticleSystemInfo info = Fountain(&dot);
      systems.push_back(std::make_unique<ParticleSystem>(&info));
      systems.back()->FireAt(EmitterX(i), EmitterY(i));
    }
    // Fill every system to its 500.
    for (int frame = 0; frame < 30; ++frame) Update();
  }

  void Update() {
    for (auto& s : systems) s->Update(kDt);
  }
  void Render() {
    core->Gfx_BeginScene();
    core->Gfx_Clear(0xFF000000);
    for (auto& s : systems) s->Render();
    core->Gfx_EndScene();
  }
  int Alive() const {
    int n = 0;
    for (auto& s : systems) n += s->GetParticlesAlive();
    return n;
  }
};

Engine& TheEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

void BM_EngineUpdate(benchmark::State& state) {
  Engine& e = TheEngine();
  for (auto _ : state) e.Update();
  state.SetItemsProcessed(state.iterations() * e.Alive());
}
BENCHMARK(BM_EngineUpdate)->Unit(benchmark::kMicrosecond);

void BM_EngineRender(benchmark::State& state) {
  Engine& e = TheEngine();
  for (auto _ : state) e.Render();
  state.SetItemsProcessed(state.iterations() * e.Alive());
}
BENCHMARK(BM_EngineRender)->Unit(benchmark::kMicrosecond);

void BM_EngineFrame(benchmark::State& state) {
  Engine& e = TheEngine();
  for (auto _ : state) {
    e.Update();
    e.Render();
  }
  state.SetItemsProcessed(state.iterations() * e.Alive());
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

// ---- The reference: a plain loop and SDL2 -------------------------------------------------

struct Dot {
  float x, y, vx, vy, gravity, radial, tangential, spin, spin_delta, size, size_delta;
  float r, g, b, a, dr, dg, db, da, age, life;
};

struct Fountains {
  struct System {
    float x = 0, y = 0, residue = 0;
    std::vector<Dot> dots;
  };
  ParticleSystemInfo info = Fountain(nullptr);
  std::vector<System> systems;
  uint32_t seed = 12345;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;

  Fountains() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kDot, kDot)
                       : nullptr;
    if (!texture) {
      std::fprintf(stderr, "SDL set-up failed: %s\n", SDL_GetError());
      std::exit(1);
    }
    std::vector<uint32_t> px = DotPixels();
    SDL_UpdateTexture(texture, nullptr, px.data(), kDot * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    for (int i = 0; i < kSystems; ++i) {
      System s;
      s.x = EmitterX(i);
      s.y = EmitterY(i);
      s.dots.reserve(kPerSystem);
      systems.push_back(std::move(s));
    }
    for (int frame = 0; frame < 30; ++frame) Update();
  }

  float Random(float min, float max) {
    seed = seed * 214013u + 2531011u;
    return min + (max - min) * static_cast<float>(seed >> 16) * (1.0f / 65535.0f);
  }
  float Varied(float start, float end, float var) { return Random(start, start + (end - start) * var); }

  void Spawn(const System& s, Dot& d) {
    d.age = 0;
    d.life = Random(info.particleLifeMin, info.particleLifeMax);
    d.x = s.x + Random(-2, 2);
    d.y = s.y + Random(-2, 2);
    float angle = info.direction - 1.5707964f + Random(0, info.spread) - info.spread * 0.5f;
    float speed = Random(info.speedMin, info.speedMax);
    d.vx = std::cos(angle) * speed;
    d.vy = std::sin(angle) * speed;
    d.gravity = Random(info.gravityMin, info.gravityMax);
    d.radial = Random(info.radialAccelMin, info.radialAccelMax);
    d.tangential = Random(info.tangentialAccelMin, info.tangentialAccelMax);
    d.size = Varied(info.sizeStart, info.sizeEnd, info.sizeVar);
    d.size_delta = (info.sizeEnd - d.size) / d.life;
    d.spin = Varied(info.spinStart, info.spinEnd, info.spinVar);
    d.spin_delta = (info.spinEnd - d.spin) / d.life;
    d.r = Varied(info.colorStart.r, info.colorEnd.r, info.colorVar);
    d.g = Varied(info.colorStart.g, info.colorEnd.g, info.colorVar);
    d.b = Varied(info.colorStart.b, info.colorEnd.b, info.colorVar);
    d.a = Varied(info.colorStart.a, info.colorEnd.a, info.alphaVar);
    d.dr = (info.colorEnd.r - d.r) / d.life;
    d.dg = (info.colorEnd.g - d.g) / d.life;
    d.db = (info.colorEnd.b - d.b) / d.life;
    d.da = (info.colorEnd.a - d.a) / d.life;
  }

  void Update() {
    for (System& s : systems) {
      for (size_t i = 0; i < s.dots.size();) {
        Dot& d = s.dots[i];
        d.age += kDt;
        if (d.age >= d.life) {
          d = s.dots.back();
          s.dots.pop_back();
          continue;
        }
        float nx = d.x - s.x, ny = d.y - s.y;
        float len = std::sqrt(nx * nx + ny * ny);
        if (len > 0) nx /= len, ny /= len;
        d.vx += (nx * d.radial - ny * d.tangential) * kDt;
        d.vy += (ny * d.radial + nx * d.tangential + d.gravity) * kDt;
        d.x += d.vx * kDt;
        d.y += d.vy * kDt;
        d.spin += d.spin_delta * kDt;
        d.size += d.size_delta * kDt;
        d.r += d.dr * kDt, d.g += d.dg * kDt, d.b += d.db * kDt, d.a += d.da * kDt;
        ++i;
      }
      float needed = static_cast<float>(info.emission) * kDt + s.residue;
      float whole = std::trunc(needed);
      s.residue = needed - whole;
      for (int n = 0; n < static_cast<int>(whole) && static_cast<int>(s.dots.size()) < kPerSystem; ++n) {
        s.dots.emplace_back();
        Spawn(s, s.dots.back());
      }
    }
  }

  static Uint8 Byte(float v) { return static_cast<Uint8>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255); }

  void Render() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const System& s : systems) {
      for (const Dot& d : s.dots) {
        SDL_SetTextureColorMod(texture, Byte(d.r), Byte(d.g), Byte(d.b));
        SDL_SetTextureAlphaMod(texture, Byte(d.a));
        float side = kDot * d.size;
        SDL_FRect dest{d.x - side / 2, d.y - side / 2, side, side};
        SDL_RenderCopyExF(renderer, texture, nullptr, &dest, d.spin * d.age * 57.29578f, nullptr, SDL_FLIP_NONE);
      }
    }
    SDL_RenderPresent(renderer);
  }

  int Alive() const {
    int n = 0;
    for (const System& s : systems) n += static_cast<int>(s.dots.size());
    return n;
  }
};

Fountains& TheReference() {
  static Fountains* reference = new Fountains();
  return *reference;
}

void BM_ReferenceUpdate(benchmark::State& state) {
  Fountains& f = TheReference();
  for (auto _ : state) f.Update();
  state.SetItemsProcessed(state.iterations() * f.Alive());
}
BENCHMARK(BM_ReferenceUpdate)->Unit(benchmark::kMicrosecond);

void BM_ReferenceRender(benchmark::State& state) {
  Fountains& f = TheReference();
  for (auto _ : state) f.Render();
  state.SetItemsProcessed(state.iterations() * f.Alive());
}
BENCHMARK(BM_ReferenceRender)->Unit(benchmark::kMicrosecond);

void BM_ReferenceFrame(benchmark::State& state) {
  Fountains& f = TheReference();
  for (auto _ : state) {
    f.Update();
    f.Render();
  }
  state.SetItemsProcessed(state.iterations() * f.Alive());
}
BENCHMARK(BM_ReferenceFrame)->Unit(benchmark::kMicrosecond);


void PrintSide(const char* name, const hall::testing::TimesReporter& times, const std::string& prefix) {
  double frame = times.Micros(prefix + "Frame"), update = times.Micros(prefix + "Update"),
         render = times.Micros(prefix + "Render");
  std::printf("  %-32s %10.0f particles/s  (%6.1f frames/s; update %4.1f %%, render %4.1f %%)\n", name,
              kParticles * 1e6 / frame, 1e6 / frame, 100 * update / (update + render),
              100 * render / (update + render));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  hall::testing::TimesReporter times;
  benchmark::RunSpecifiedBenchmarks(&times);
  bool engine = times.Has("BM_EngineFrame") && times.Has("BM_EngineUpdate") && times.Has("BM_EngineRender");
  bool reference =
      times.Has("BM_ReferenceFrame") && times.Has("BM_ReferenceUpdate") && times.Has("BM_ReferenceRender");
  std::printf("\n%d systems of %d particles, updated and rendered each frame at %d x %d:\n", kSystems, kPerSystem,
              kWidth, kHeight);
  if (engine) PrintSide("engine (software device):", times, "BM_Engine");
  if (reference) PrintSide("plain loop + SDL2 software:", times, "BM_Reference");
  if (engine && reference)
    std::printf("  ratio engine / reference:        %10.2f\n", times.Micros("BM_ReferenceFrame") / times.Micros("BM_EngineFrame"));
  benchmark::Shutdown();
  return 0;
}

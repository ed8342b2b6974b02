// Ten particle systems of 500 live particles each, updated and rendered once
// per frame at 800 x 600: by the engine (ParticleSystem drawing through the
// core's batch on the software Direct3D device) and by a reference doing the
// same work: a plain loop over particle records that follows the same rules
// with the same random numbers, drawn by SDL2's software renderer with the
// same position, size, rotation, colour and blend per particle.
//
// Both sides start from the same seed, so they hold the same particles after
// the same number of frames. Before and after the timing the two frames are
// drawn from the same particles and compared (see FrameCheck); a difference
// beyond the tolerance fails the program.
//
// BM_SideBySide gives the summary: rounds of a few frames of each side in
// turn (each goes first every other round), the median of the rounds' time
// ratios (ours / reference; below 1 means faster). Pin it to one core on a
// shared machine. --frames=DIR also writes both checked frames as PNG files.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sprocade/engine_core.h"
#include "sprocade/particle_system.h"
#include "sprocade/sprite.h"
#include "standin/d3d8.h"
#include "standin/detail/d3d8_present.h"
#include "testing/bench_times.h"

namespace {

using KVSprocade::ColorRGB;
using KVSprocade::ParticleSystem;
using KVSprocade::ParticleSystemInfo;
using KVSprocade::Sprite;
using standin::d3d8::Image;
using hall::testing::Median;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSystems = 10;
constexpr int kPerSystem = ParticleSystem::kMaxParticles;
constexpr int kDot = 8;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kFillFrames = 150;  // past the longest life: every cloud has its full 500 and its steady spread
constexpr int kSeed = 12345;

// A soft dot, opaque in the middle and fading out to the corners, white on
// the left and nearly black on the right so that its turn shows.
std::vector<uint32_t> DotPixels() {
  std::vector<uint32_t> px(kDot * kDot);
  for (int y = 0; y < kDot; ++y)
    for (int x = 0; x < kDot; ++x) {
      double dx = x + 0.5 - kDot / 2.0, dy = y + 0.5 - kDot / 2.0;
      double d = std::sqrt(dx * dx + dy * dy) / (kDot / 2.0);
      uint32_t a = d >= 1.0 ? 0 : static_cast<uint32_t>((1.0 - d) * 255);
      px[y * kDot + x] = a << 24 | (x < kDot / 2 ? 0xFFFFFF : 0x202020);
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
  long frames = 0;  // updates since the systems were fired

  Engine() {
    core = bench::StartCore(kWidth, kHeight);
    standin::detail::SetPresentSink({});
    uint32_t texture = bench::MakeTexture(core, kDot, kDot, DotPixels());
    dot.SetTexture(texture);
    dot.SetTextureRect(0, 0, kDot, kDot);
    dot.SetHotSpot(kDot / 2.0f, kDot / 2.0f);
    core->Random_Seed(kSeed);
    for (int i = 0; i < kSystems; ++i) {
      ParticleSystemInfo info = Fountain(&dot);
      systems.push_back(std::make_unique<ParticleSystem>(&info));
      systems.back()->FireAt(EmitterX(i), EmitterY(i));
    }
    for (int frame = 0; frame < kFillFrames; ++frame) Update();
  }

  void Update() {
    for (auto& s : systems) s->Update(kDt);
    ++frames;
  }
  void Render() {
    core->Gfx_BeginScene();
    core->Gfx_Clear(0xFF000000);
    for (auto& s : systems) s->Render();
    core->Gfx_EndScene();
  }
  Image Picture() {
    Render();
    return standin::d3d8::LastPresented().image;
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

// ---- The reference: a plain loop and SDL2 -------------------------------------------------

// The engine's generator: the same sequence from the same seed.
struct Generator {
  uint32_t seed = kSeed;
  float Float(float min, float max) {
    seed = seed * 214013u + 2531011u;
    const float k = std::bit_cast<float>(0x37800080u);  // the float nearest 1 / 65535
    return min + (max - min) * (static_cast<float>(seed >> 16) * k);
  }
  float Varied(float start, float end, float var) { return Float(start, start + (end - start) * var); }
};

// 1 / sqrt(q) to the precision the engine's particles move with.
float InvSqrt(float q) {
  uint32_t guess = 0x5F3759DFu - static_cast<uint32_t>(std::bit_cast<int32_t>(q) >> 1);
  float y0 = std::bit_cast<float>(guess);
  return y0 * (1.5f - 0.4999f * q * y0 * y0);
}

float PerSecond(float to, float from, float life) { return life != 0.0f ? (to - from) / life : 0.0f; }

Uint8 Byte(float v) {
  float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<Uint8>(scaled);
}

struct Dot {
  float x, y, vx, vy, gravity, radial, tangential, spin, spin_delta, size, size_delta;
  float r, g, b, a, dr, dg, db, da, age, life;
};

struct Fountains {
  // An emitter that stays where it was fired: its position is also its
  // position at the last update.
  struct System {
    float x = 0, y = 0, residue = 0;
    std::vector<Dot> dots;
  };
  ParticleSystemInfo info = Fountain(nullptr);
  std::vector<System> systems;
  Generator random;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  long frames = 0;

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
    for (int frame = 0; frame < kFillFrames; ++frame) Update();
  }

  // A birth, drawing the random numbers in the engine's order.
  void Spawn(const System& s, Dot& d) {
    d.age = 0;
    d.life = random.Float(info.particleLifeMin, info.particleLifeMax);
    random.Float(0, 1);  // the point on the path since the last update: the systems stand still
    d.x = s.x + random.Float(-2, 2);
    d.y = s.y + random.Float(-2, 2);
    float angle = info.direction - 1.5707964f + random.Float(0, info.spread) - info.spread * 0.5f;
    float speed = random.Float(info.speedMin, info.speedMax);
    d.vx = std::cos(angle) * speed;
    d.vy = std::sin(angle) * speed;
    d.gravity = random.Float(info.gravityMin, info.gravityMax);
    d.radial = random.Float(info.radialAccelMin, info.radialAccelMax);
    d.tangential = random.Float(info.tangentialAccelMin, info.tangentialAccelMax);
    d.size = random.Varied(info.sizeStart, info.sizeEnd, info.sizeVar);
    d.size_delta = PerSecond(info.sizeEnd, d.size, d.life);
    d.spin = random.Varied(info.spinStart, info.spinEnd, info.spinVar);
    d.spin_delta = PerSecond(info.spinEnd, d.spin, d.life);
    d.r = random.Varied(info.colorStart.r, info.colorEnd.r, info.colorVar);
    d.g = random.Varied(info.colorStart.g, info.colorEnd.g, info.colorVar);
    d.b = random.Varied(info.colorStart.b, info.colorEnd.b, info.colorVar);
    d.a = random.Varied(info.colorStart.a, info.colorEnd.a, info.alphaVar);
    d.dr = PerSecond(info.colorEnd.r, d.r, d.life);
    d.dg = PerSecond(info.colorEnd.g, d.g, d.life);
    d.db = PerSecond(info.colorEnd.b, d.b, d.life);
    d.da = PerSecond(info.colorEnd.a, d.a, d.life);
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
        float k = InvSqrt(nx * nx + ny * ny);
        nx *= k;
        ny *= k;
        d.vx += (nx * d.radial + -ny * d.tangential) * kDt;
        d.vy += (ny * d.radial + nx * d.tangential) * kDt;
        d.vy += d.gravity * kDt;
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
      for (float n = 0; n < whole && static_cast<int>(s.dots.size()) < kPerSystem; ++n) {
        s.dots.emplace_back();
        Spawn(s, s.dots.back());
      }
    }
    ++frames;
  }

  void Render() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const System& s : systems) {
      for (const Dot& d : s.dots) {
        SDL_SetTextureColorMod(texture, Byte(d.r), Byte(d.g), Byte(d.b));
        SDL_SetTextureAlphaMod(texture, Byte(d.a));
        // The sprite's side is kDot at size 1, turned about its middle;
        // SDL2 turns clockwise on the screen in degrees.
        float side = kDot * d.size;
        SDL_FRect dest{d.x - side / 2, d.y - side / 2, side, side};
        double degrees = static_cast<double>(d.spin * d.age) * (180.0 / 3.14159265358979323846);
        SDL_RenderCopyExF(renderer, texture, nullptr, &dest, degrees, nullptr, SDL_FLIP_NONE);
      }
    }
    SDL_RenderPresent(renderer);
  }
  Image Picture() {
    Render();
    Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&image.pixels[static_cast<size_t>(y) * kWidth],
                  static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch, kWidth * 4);
    return image;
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

// ---- The same frame on both sides -----------------------------------------------------------

// Two rasterisers do not agree pixel for pixel on the same particles: SDL2
// truncates each destination rectangle to whole pixels (moving a particle by
// up to a pixel and shrinking its side by up to one) and turns the scaled
// sprite as a picture with its own choice of texels, where the device
// samples the turned quad at pixel centres; and each rounds its colour
// products and blends its own way. So each pixel of one frame is matched
// against the range of the 3 x 3 pixels around it in the other, and counted
// off when a channel lies more than kSlack outside that range. For the same
// particles 0.2 to 0.5 % of the lit pixels are off. A reference that draws
// them 3 pixels aside, unturned, turned the other way or a quarter turn
// on, without their alpha or with red and blue swapped puts 3 % or more
// off; a quarter larger, 1 to 1.2 %. Smaller slips (an eighth larger, a
// pixel and a half aside) stay within what the two rasterisers' snapping
// to pixels already differs by, and pass.
constexpr int kSlack = 32;                 // of 255
constexpr double kOffShareLimit = 0.0075;  // of the pixels either frame lights

int Channel(uint32_t p, int c) { return static_cast<int>(p >> (16 - 8 * c) & 0xFF); }

// Pixels of `frame` more than kSlack outside the range of the pixels around
// them in `other`.
long OffPixels(const Image& frame, const Image& other) {
  long off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (int ny = std::max(0, y - 1); ny <= std::min(kHeight - 1, y + 1); ++ny)
          for (int nx = std::max(0, x - 1); nx <= std::min(kWidth - 1, x + 1); ++nx) {
            int v = Channel(other.At(nx, ny), c);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        int v = Channel(frame.At(x, y), c);
        worst = std::max({worst, lo - v, v - hi});
      }
      off += worst > kSlack;
    }
  return off;
}

struct Comparison {
  long lit = 0;  // pixels either frame lights
  long off = 0;  // the larger count of OffPixels, either way round
  double OffShare() const { return lit ? static_cast<double>(off) / lit : 0.0; }
};

Comparison Compare(const Image& ours, const Image& theirs) {
  Comparison r;
  for (size_t i = 0; i < ours.pixels.size(); ++i) r.lit += ((ours.pixels[i] | theirs.pixels[i]) & 0xFFFFFF) != 0;
  r.off = std::max(OffPixels(ours, theirs), OffPixels(theirs, ours));
  return r;
}

std::string g_frames_dir;  // --frames=DIR

// Brings the side that has drawn fewer frames up to the other, draws both
// frames and compares them; false when they differ beyond the limit.
bool FrameCheck(const char* when) {
  Engine& e = TheEngine();
  Fountains& f = TheReference();
  while (e.frames < f.frames) e.Update();
  while (f.frames < e.frames) f.Update();
  Image ours = e.Picture(), theirs = f.Picture();
  Comparison c = Compare(ours, theirs);
  bool same = e.Alive() == f.Alive() && c.OffShare() <= kOffShareLimit;
  std::printf("frame check %s, frame %ld, %d / %d particles: %ld of %ld lit pixels (%.2f %%, limit %.2f %%) off by"
              " more than %d: %s\n",
              when, e.frames, e.Alive(), f.Alive(), c.off, c.lit, 100 * c.OffShare(), 100 * kOffShareLimit, kSlack,
              same ? "same" : "DIFFERENT");
  if (!g_frames_dir.empty()) {
    std::string prefix = g_frames_dir + "/" + when;
    if (!standin::d3d8::SavePng(ours, prefix + "-engine.png") ||
        !standin::d3d8::SavePng(theirs, prefix + "-reference.png"))
      std::fprintf(stderr, "cannot write the frames to %s\n", g_frames_dir.c_str());
  }
  return same;
}

// ---- Timing -----------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One side's frames of a round: microseconds a frame, updating and rendering.
template <class Side>
std::pair<double, double> Frames(Side& side, int count) {
  Clock::duration update{}, render{};
  for (int i = 0; i < count; ++i) {
    auto t0 = Clock::now();
    side.Update();
    auto t1 = Clock::now();
    side.Render();
    update += t1 - t0;
    render += Clock::now() - t1;
  }
  return {Micros(update) / count, Micros(render) / count};
}

constexpr int kRounds = 25;
constexpr int kRoundFrames = 3;

void BM_SideBySide(benchmark::State& state) {
  Engine& e = TheEngine();
  Fountains& f = TheReference();
  std::vector<double> ours_update, ours_render, ref_update, ref_render, ratio;
  bool ours_first = true;
  for (auto _ : state) {
    std::pair<double, double> ours, theirs;
    if (ours_first) {
      ours = Frames(e, kRoundFrames);
      theirs = Frames(f, kRoundFrames);
    } else {
      theirs = Frames(f, kRoundFrames);
      ours = Frames(e, kRoundFrames);
    }
    ours_first = !ours_first;
    ours_update.push_back(ours.first);
    ours_render.push_back(ours.second);
    ref_update.push_back(theirs.first);
    ref_render.push_back(theirs.second);
    ratio.push_back((ours.first + ours.second) / (theirs.first + theirs.second));
  }
  state.counters["ours_update_us"] = Median(ours_update);
  state.counters["ours_render_us"] = Median(ours_render);
  state.counters["reference_update_us"] = Median(ref_update);
  state.counters["reference_render_us"] = Median(ref_render);
  state.counters["ratio"] = Median(ratio);
}
BENCHMARK(BM_SideBySide)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// Each side's frame alone, for profiling one of them.
template <class Side>
void BM_Frame(benchmark::State& state, Side& (*side)()) {
  Side& s = side();
  for (auto _ : state) {
    s.Update();
    s.Render();
  }
}
BENCHMARK_CAPTURE(BM_Frame, Engine, &TheEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, Reference, &TheReference)->Unit(benchmark::kMicrosecond);

// Takes --frames=DIR out of the arguments; false for an empty DIR.
bool TakeFramesOption(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--frames=", 9) == 0) {
      g_frames_dir = argv[i] + 9;
      if (g_frames_dir.empty()) return false;
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeFramesOption(argc, argv) || !hall::testing::ParseOptions(&argc, argv)) {
    std::fprintf(stderr, "usage: %s [--frames=DIR] [benchmark options]\n", argv[0]);
    return 2;
  }
  hall::testing::TimesReporter times([] { return FrameCheck("before"); });
  if (!hall::testing::RunPicked(&times)) return 2;
  if (!FrameCheck("after")) return 1;
  const std::string side = "BM_SideBySide/iterations:" + std::to_string(kRounds);
  if (times.Has(side)) {
    auto row = [&](const char* name, const std::string& prefix) {
      double update = times.Counter(side, prefix + "_update_us"), render = times.Counter(side, prefix + "_render_us");
      std::printf("  %-30s %8.0f us a frame (update %6.0f us, render %8.0f us), %6.1f frames/s\n", name,
                  update + render, update, render, 1e6 / (update + render));
    };
    std::printf("\n%d systems of %d particles at %d x %d, each frame updated and rendered\n", kSystems,
                kPerSystem, kWidth, kHeight);
    std::printf("medians of %d interleaved rounds of %d frames a side:\n", kRounds, kRoundFrames);
    row("engine (software device):", "ours");
    row("plain loop + SDL2 software:", "reference");
    std::printf("  ratio of times, engine / reference (median of the rounds' ratios): %.2f\n",
                times.Counter(side, "ratio"));
  }
  benchmark::Shutdown();
  return 0;
}

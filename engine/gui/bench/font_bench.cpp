// A frame of 2000 glyphs (1500 Chinese, 500 ASCII, 25 lines) drawn by Font
// from a warm glyph cache at 800 x 600 on the software Direct3D device,
// beside SDL2's software renderer drawing the same glyphs as 12 x 12
// cells of a glyph atlas (the same work: one textured, blended, coloured
// quad per glyph) and GDI's TextOutA drawing the same lines into a DIB:
// each alone, and batches of Font's frames and a reference's in turn
// (whose figures the summary gives). The share of Font's frame spent
// outside the rasteriser comes from batches of the frame with rasterising
// switched off and on in turn. Prints glyphs per second and the ratios of
// the times (ours / the reference's; below 1 means faster). On a shared
// machine run it pinned to one core with --benchmark_repetitions=5: the
// summary takes the medians.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sprocade/engine_core.h"
#include "sprocade/font.h"
#include "standin/d3d8.h"
#include "testing/bench_times.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kLines = 25;
constexpr int kChinesePerLine = 60;
constexpr int kAsciiPerLine = 20;
constexpr int kGlyphs = kLines * (kChinesePerLine + kAsciiPerLine);
constexpr int kCell = 12;
constexpr uint32_t kColour = 0xFFFFE080;

// 25 lines of 60 Chinese characters (300 distinct ones) and 20 ASCII ones:
// 395 distinct glyphs, all of which stay in the 441 cells.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  int n = 0;
  for (int line = 0; line < kLines; ++line) {
    std::string text;
    for (int i = 0; i < kChinesePerLine; ++i, ++n) {
      const int k = n % 300;
      text += static_cast<char>(0xB0 + k / 94);
      text += static_cast<char>(0xA1 + k % 94);
    }
    for (int i = 0; i < kAsciiPerLine; ++i) text += static_cast<char>(33 + (line * kAsciiPerLine + i) % 94);
    lines.push_back(text);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

HFONT SongFont() {
  static HFONT font = CreateFontA(kCell, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x20, "宋体");
  return font;
}

// A memory DC drawing in the song font and the colour into a new top-down
// 32-bit DIB of width x height (black); delete the DC, then the bitmap.
HDC DibDc(int width, int height, COLORREF text, void** bits, HBITMAP* bitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  *bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  SelectObject(dc, *bitmap);
  SelectObject(dc, SongFont());
  SetTextColor(dc, text);
  SetBkColor(dc, RGB(0, 0, 0));
  return dc;
}

// ---- Font on the engine core --------------------------------------------------------------------

struct Engine {
  EngineCore* core = nullptr;
  KVSprocade::Font font;
  std::string text = Joined(Lines());

  Engine() {
    core = bench::StartCore(kWidth, kHeight);
    core->System_SetState(State_TextureFilter, true);  // as the engine starts
    if (!font.SetFont(SongFont())) {
      std::fprintf(stderr, "the font could not be set up\n");
      std::exit(1);
    }
    Frame();  // warms the glyph cache
  }

  void Frame() {
    core->Gfx_BeginScene();
    core->Gfx_Clear(0);
    font.Render(text.c_str(), 8, 8, kColour);
    core->Gfx_EndScene();
  }
};

Engine& TheEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

void BM_FontFrame(benchmark::State& state) {
  Engine& e = TheEngine();
  for (auto _ : state) e.Frame();
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FontFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the device checking the draw calls but touching no
// pixel: what Font, the batch and the device cost besides rasterising.
void BM_FontFrameNoRaster(benchmark::State& state) {
  Engine& e = TheEngine();
  standin::d3d8::SetRasterEnabled(false);
  for (auto _ : state) e.Frame();
  standin::d3d8::SetRasterEnabled(true);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FontFrameNoRaster)->Unit(benchmark::kMicrosecond);

// ---- SDL2's software renderer with a glyph atlas --------------------------------------------------

struct Sdl {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* atlas = nullptr;
  std::vector<SDL_Rect> sources, places;

  Sdl() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    atlas = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 256, 256)
                     : nullptr;
    if (!atlas) {
      std::fprintf(stderr, "SDL set-up failed: %s\n", SDL_GetError());
      std::exit(1);
    }
    BuildAtlas();
    SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(atlas, SDL_ScaleModeNearest);
    SDL_SetTextureColorMod(atlas, (kColour >> 16) & 0xFF, (kColour >> 8) & 0xFF, kColour & 0xFF);
  }

  // Every distinct glyph drawn once by GDI into a cell of the atlas, white
  // with its coverage as alpha; the places of the frame's glyphs.
  void BuildAtlas() {
    std::vector<uint32_t> pixels(256 * 256, 0);
    std::map<std::string, SDL_Rect> cells;
    void* bits = nullptr;
    HBITMAP cell_bitmap = nullptr;
    HDC dc = DibDc(kCell, kCell, RGB(255, 255, 255), &bits, &cell_bitmap);
    int y = 8;
    for (const std::string& line : Lines()) {
      int x = 8;
      for (size_t i = 0; i < line.size();) {
        const bool wide = static_cast<unsigned char>(line[i]) >= 0x80;
        const std::string glyph = line.substr(i, wide ? 2 : 1);
        i += glyph.size();
        auto [it, added] = cells.try_emplace(glyph);
        if (added) {
          const int slot = static_cast<int>(cells.size()) - 1;
          it->second = {slot % 21 * kCell, slot / 21 * kCell, kCell, kCell};
          RECT whole{0, 0, kCell, kCell};
          FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
          TextOutA(dc, 0, 0, glyph.data(), static_cast<int>(glyph.size()));
          for (int py = 0; py < kCell; ++py)
            for (int px = 0; px < kCell; ++px) {
              const uint32_t a = static_cast<const uint32_t*>(bits)[py * kCell + px] & 0xFF;
              pixels[(it->second.y + py) * 256 + it->second.x + px] = a << 24 | 0xFFFFFF;
            }
        }
        sources.push_back(it->second);
        places.push_back({x, y, kCell, kCell});
        x += wide ? kCell : kCell / 2;
      }
      y += kCell;
    }
    DeleteDC(dc);
    DeleteObject(cell_bitmap);
    SDL_UpdateTexture(atlas, nullptr, pixels.data(), 256 * 4);
  }

  void Frame() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (size_t i = 0; i < places.size(); ++i) SDL_RenderCopy(renderer, atlas, &sources[i], &places[i]);
    SDL_RenderPresent(renderer);
  }
};

Sdl& TheSdl() {
  static Sdl* sdl = new Sdl();
  return *sdl;
}

void BM_Sdl2AtlasFrame(benchmark::State& state) {
  Sdl& sdl = TheSdl();
  for (auto _ : state) sdl.Frame();
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_Sdl2AtlasFrame)->Unit(benchmark::kMicrosecond);

// ---- GDI's TextOutA --------------------------------------------------------------------------------

struct Gdi {
  void* bits = nullptr;
  HBITMAP frame = nullptr;
  HDC dc = DibDc(kWidth, kHeight, RGB((kColour >> 16) & 0xFF, (kColour >> 8) & 0xFF, kColour & 0xFF), &bits, &frame);
  std::vector<std::string> lines = Lines();

  Gdi() { SetBkMode(dc, TRANSPARENT); }

  void Frame() {
    const RECT whole{0, 0, kWidth, kHeight};
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    int y = 8;
    for (const std::string& line : lines) {
      TextOutA(dc, 8, y, line.data(), static_cast<int>(line.size()));
      y += kCell;
    }
  }
};

Gdi& TheGdi() {
  static Gdi* gdi = new Gdi();
  return *gdi;
}

void BM_GdiTextOutFrame(benchmark::State& state) {
  Gdi& gdi = TheGdi();
  for (auto _ : state) gdi.Frame();
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_GdiTextOutFrame)->Unit(benchmark::kMicrosecond);

// ---- Side by side, for the summary -------------------------------------------------------------------

constexpr int kBatch = 20;  // frames of each in turn

void BM_SideBySideSdl2(benchmark::State& state) {
  Engine& e = TheEngine();
  Sdl& sdl = TheSdl();
  hall::testing::SideBySide(state, kBatch, [&] { e.Frame(); }, [&] { sdl.Frame(); });
}
BENCHMARK(BM_SideBySideSdl2)->Unit(benchmark::kMillisecond);

void BM_SideBySideGdi(benchmark::State& state) {
  Engine& e = TheEngine();
  Gdi& gdi = TheGdi();
  hall::testing::SideBySide(state, kBatch, [&] { e.Frame(); }, [&] { gdi.Frame(); });
}
BENCHMARK(BM_SideBySideGdi)->Unit(benchmark::kMillisecond);

// Font's frame without rasterising beside the whole frame.
void BM_SideBySideNoRaster(benchmark::State& state) {
  Engine& e = TheEngine();
  hall::testing::SideBySide(
      state, kBatch,
      [&] {
        standin::d3d8::SetRasterEnabled(false);
        e.Frame();
        standin::d3d8::SetRasterEnabled(true);
      },
      [&] { e.Frame(); });
}
BENCHMARK(BM_SideBySideNoRaster)->Unit(benchmark::kMillisecond);

double GlyphsPerSecond(double micros) { return kGlyphs * 1e6 / micros; }

}  // namespace

int main(int argc, char** argv) {
  if (!hall::testing::ParseOptions(&argc, argv)) return 2;
  hall::testing::TimesReporter times;
  if (!hall::testing::RunPicked(&times)) return 2;
  hall::testing::SummaryTable table(
      "\nA frame of %d glyphs (Chinese and ASCII, warm cache) at %d x %d, batches of frames of each in turn"
      " (ratio = Font's time per frame / the reference's):\n  %-28s %14s %14s %8s\n",
      kGlyphs, kWidth, kHeight, "reference", "Font glyphs/s", "ref. glyphs/s", "ratio");
  const struct {
    const char* benchmark;
    const char* reference;
  } pairs[] = {{"BM_SideBySideSdl2", "SDL2 software, glyph atlas"}, {"BM_SideBySideGdi", "GDI TextOutA into a DIB"}};
  for (const auto& pair : pairs) {
    if (!times.Has(pair.benchmark)) continue;
    const double ours = times.Counter(pair.benchmark, "ours_us");
    const double theirs = times.Counter(pair.benchmark, "reference_us");
    table.Row("  %-28s %14.0f %14.0f %8.2f\n", pair.reference, GlyphsPerSecond(ours), GlyphsPerSecond(theirs),
              ours / theirs);
  }
  if (times.Has("BM_SideBySideNoRaster")) {
    std::printf("  share of Font's frame outside the rasteriser: %.1f %%\n",
                100.0 * times.Counter("BM_SideBySideNoRaster", "ours_us") /
                    times.Counter("BM_SideBySideNoRaster", "reference_us"));
  }
  benchmark::Shutdown();
  return 0;
}

// The engine's whole road, run as a game would run it (road_program.cpp):
// the program's report, the exit code of its quit message, the engine log
// in order, and the pixels of its last frame, saved as
// "sprocade_road.png" beside the test.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "support/d3d_test.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"
#include "wire.h"

namespace {

using hall::testing::TempDir;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;

std::string Png(int w, int h, const std::vector<uint32_t>& cells) {
  d3dtest::Picture p;
  p.width = w;
  p.height = h;
  // Cells of h x h side by side, one colour each.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.argb.push_back(cells[static_cast<size_t>(x / h) % cells.size()]);
  return d3dtest::EncodePng(p, true);
}

// A particle file: a hundred a second, endlessly, that stay where they are
// born for ten seconds, twice the sprite's size, yellow.
std::string SparkFile() {
  std::array<uint8_t, 128> bytes{};
  wire::Writer out(bytes);
  auto f = [&](float v) { out.U32(std::bit_cast<uint32_t>(v)); };
  out.U32(0).U32(100);
  f(-1);                    // lifetime
  f(10), f(10);             // particle life
  f(0), f(0);               // direction, spread
  out.U32(0);               // relative and padding
  for (int i = 0; i < 8; ++i) f(0);  // speed and accelerations
  f(2), f(2), f(0);         // size
  f(0), f(0), f(0);         // spin
  for (float v : {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f}) f(v);
  f(0), f(0);
  EXPECT_EQ(out.size(), 128u);
  return std::string(bytes.begin(), bytes.end());
}

std::map<std::string, long> Report(const std::string& out) {
  std::map<std::string, long> report;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    long value;
    if (words >> name >> value) report[name] = value;
  }
  return report;
}

TEST(SprocadeRoad, AGameRunsFramesAndShutsDownInOrder) {
  TempDir assets;
  assets.Write("red.png", Png(16, 16, {kRed}));
  assets.Write("strip.png", Png(32, 16, {kRed, kBlue}));
  assets.Write("green.png", Png(32, 32, {kGreen}));
  assets.Write("dot.png", Png(4, 4, {0xFFFFFFFF}));
  assets.Write("spark.psi", SparkFile());

  // The folder of this test, where the road program is built too.
  const std::string folder = hall::testing::ProgramBeside("");
  std::remove((folder + "sprocade_road.png").c_str());
  std::string out;
  int code = hall::testing::RunProgram({folder + "sprocade_road", assets.WinPath()}, &out);
  SCOPED_TRACE(out);
  // The loop ended on the quit message that destroying the engine window
  // posted, with its code 0.
  ASSERT_EQ(code, 0);
  std::map<std::string, long> r = Report(out);
  EXPECT_EQ(r["quit"], 0);
  EXPECT_GE(r["renders"], 5);
  EXPECT_GE(r["updates"], 5);
  EXPECT_EQ(r["bad_steps"], 0);
  EXPECT_EQ(r["fonts_made"], 1);
  EXPECT_EQ(r["gui_sheet_root"], 1);
  // Everything the engine made is gone.
  EXPECT_EQ(r["wrapper_gone"], 1);
  EXPECT_EQ(r["core_gone"], 1);
  EXPECT_EQ(r["cache_gone"], 1);
  EXPECT_EQ(r["player_gone"], 1);
  EXPECT_EQ(r["ui_gone"], 1);
  EXPECT_EQ(r["window_manager_gone"], 1);
  EXPECT_EQ(r["cursor_gone"], 1);
  EXPECT_EQ(r["gui_windows_left"], 0);
  EXPECT_EQ(r["engine_window_alive"], 0);
  EXPECT_EQ(r["d3d_objects"], 0);
  EXPECT_EQ(r["fonts_left"], 0);
  EXPECT_EQ(r["core_after_objects"], 0);

  // The log: started, the game's line with its per-cent sign, shut down.
  std::vector<std::string> log = coretest::FileLines(folder + "Sprocade.log");
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "Sprocade Started..");
  auto at = [&](const std::string& line) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == line) return static_cast<long>(i);
    return -1L;
  };
  long init_done = at("Init done."), game = at("frame 1: 100% drawn"), finishing = at("Finishing..");
  EXPECT_GT(init_done, 0);
  EXPECT_GT(game, init_done);
  EXPECT_GT(finishing, game);
  EXPECT_EQ(log[static_cast<size_t>(finishing) - 1], "");
  EXPECT_EQ(log.back(), "The End.");

  // The last frame: the sprite, the animation's current (blue) cell, the
  // mesh with its pulled-out corner, the particles, on black.
  d3dtest::Picture frame = d3dtest::DecodePng(
      [&] {
        std::ifstream in(folder + "sprocade_road.png", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
      }());
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 240);
  struct Pixel {
    const char* what;
    int x, y;
    uint32_t color;
  } pixels[] = {
      {"sprite", 15, 15, kRed},
      {"sprite's edge", 26, 15, kBlack},
      {"animation, current cell", 65, 15, kBlue},
      {"animation's edge", 76, 15, kBlack},
      {"mesh", 15, 65, kGreen},
      {"mesh, pulled-out corner", 46, 96, kGreen},
      {"beside the mesh", 60, 65, kBlack},
      {"particles", 250, 150, kYellow},
      {"background", 300, 20, kBlack},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(frame.At(p.x, p.y), p.color) << p.what;
}

}  // namespace

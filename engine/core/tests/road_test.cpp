// The engine's whole road, run in a child process as a person or a game
// would run it (road_program.cpp). Without arguments it runs on assets it
// writes itself: its report, the exit code of its quit message, the engine
// log in order and the pixels of its last frame. Given a folder it takes it
// in any form; it prints its usage when asked; a missing or bad asset is
// named in its error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "road_assets.h"
#include "support/d3d_test.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"

namespace {

using hall::testing::TempDir;
namespace fs = std::filesystem;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr int kCannotRun = 2;
constexpr const char* kUsage = "usage: sprocade_road [FOLDER]";

std::string Road() { return hall::testing::ProgramBeside("sprocade_road"); }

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

// The rest of the program's line that starts "sprocade_road: " + start;
// empty when there is none.
std::string Said(const std::string& out, const std::string& start) {
  std::istringstream in(out);
  const std::string wanted = "sprocade_road: " + start;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, wanted.size(), wanted) == 0) return line.substr(wanted.size());
  return "";
}

TEST(SprocadeRoad, WithoutArgumentsAGameRunsOnItsOwnAssetsAndShutsDownInOrder) {
  // The folder of this test, where the road program is built too and
  // writes its log; the frame goes to the current folder.
  const std::string folder = hall::testing::ProgramBeside("");
  const std::string frame_file = (fs::current_path() / "sprocade_road.png").string();
  fs::remove(frame_file);
  std::string out;
  int code = hall::testing::RunProgram({Road()}, &out);
  SCOPED_TRACE(out);
  // The loop ended on the quit message that destroying the engine window
  // posted, with its code 0.
  ASSERT_EQ(code, 0);
  // It said where it wrote its assets, which went when it ended, and where
  // it saved its frame.
  const std::string wrote = Said(out, "no asset folder given: wrote the game's assets to ");
  const std::string assets = wrote.substr(0, wrote.find(' '));
  ASSERT_FALSE(assets.empty());
  EXPECT_FALSE(fs::exists(assets)) << assets;
  EXPECT_EQ(Said(out, "saved the last frame as "), frame_file);
  EXPECT_NE(Said(out, "ran the game with the assets of "), "");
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
        std::ifstream in(frame_file, std::ios::binary);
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

TEST(SprocadeRoad, AnAssetFolderIsTakenWithOrWithoutItsSeparator) {
  TempDir assets;
  ASSERT_TRUE(road::WriteAssets(assets.path()));
  const struct Case {
    const char* form;
    std::string folder;
  } cases[] = {
      {"Windows form, ending in '\\'", assets.WinPath(true)},
      {"Windows form", assets.WinPath(false)},
      {"host form, ending in '/'", assets.path() + "/"},
      {"host form", assets.path()},
      {"relative to the current folder", fs::relative(assets.path(), fs::current_path()).string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    std::string out;
    ASSERT_EQ(hall::testing::RunProgram({Road(), c.folder}, &out), 0) << out;
    EXPECT_GE(Report(out)["renders"], 5) << out;
    EXPECT_EQ(Said(out, "no asset folder given"), "") << out;
  }
}

TEST(SprocadeRoad, PrintsItsUsageWhenAskedAndRefusesOtherOptions) {
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    bool usage_on_stdout;
  } cases[] = {
      {"--help", {"--help"}, 0, true},
      {"-h", {"-h"}, 0, true},
      {"an unknown option", {"--bogus"}, kCannotRun, false},
      {"two folders", {"a", "b"}, kCannotRun, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {Road()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out, err;
    EXPECT_EQ(hall::testing::RunProgram(args, &out, &err), c.code);
    EXPECT_EQ((c.usage_on_stdout ? out : err).rfind(kUsage, 0), 0u) << out << err;
    // Nothing ran.
    EXPECT_EQ(Report(out).count("renders"), 0u) << out;
  }
}

TEST(SprocadeRoad, AMissingOrBadAssetIsNamedInTheError) {
  const struct Case {
    const char* what;
    const char* asset;     // the asset changed
    const char* content;   // its new content; null removes it
    const char* error;     // the end of the error line
  } cases[] = {
      {"an image missing", road::kMesh, nullptr, "green.png in {root} is missing"},
      {"an image that is text", road::kStrip, "not an image", "strip.png in {root} is not an image the engine reads"},
      {"the particle file missing", road::kSpark, nullptr, "spark.psi in {root} is missing"},
      {"the particle file cut short", road::kSpark, "short", "spark.psi in {root} is not a particle file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir assets;
    ASSERT_TRUE(road::WriteAssets(assets.path()));
    if (c.content)
      assets.Write(c.asset, c.content);
    else
      fs::remove(assets.File(c.asset));
    std::string out, err;
    // The program ends cleanly: its own exit code, nothing leaked.
    EXPECT_EQ(hall::testing::RunProgram({Road(), assets.path()}, &out, &err), kCannotRun) << out << err;
    std::string expected = c.error;
    expected.replace(expected.find("{root}"), 6, assets.WinPath());
    EXPECT_EQ(err, "sprocade_road: " + expected + "\n");
  }
  TempDir empty;
  std::string out, err;
  EXPECT_EQ(hall::testing::RunProgram({Road(), empty.path() + "/none"}, &out, &err), kCannotRun);
  EXPECT_EQ(err, "sprocade_road: no asset folder " + empty.WinPath() + "none\\\n");
}

}  // namespace

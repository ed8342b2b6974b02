// Mavrion's start-up and shut-down in a host program of its own folder: the
// log "log\mavctl.log" beside the program, with its first and last lines and
// the previous log kept as ".bak"; "Divx.dll" taken from the module's own
// folder only, and only when both its entry points are there and it is new
// enough; the first control making the engine and the last one deleting it.
// The host program also answers wrong arguments with its usage.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "testing/command_cases.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The tool's output, "<word> <number>" per line.
std::map<std::string, long> Results(const std::string& out) {
  std::map<std::string, long> results;
  std::istringstream lines(out);
  std::string word;
  long value;
  while (lines >> word >> value) results[word] = value;
  return results;
}

struct Layout {
  const char* name;
  const char* divx;     // the build of "Divx.dll" (its folder below bin), null for none
  bool beside_module;   // in the module's folder, else only in the program's
  long video;           // what StartVideoCapture reports
};

class LifecycleTest : public ::testing::TestWithParam<Layout> {
 protected:
  // The program in dir_, Mavrion.dll in dir_/ctl, "Divx.dll" where the
  // layout puts it; runs the tool and returns its results.
  std::map<std::string, long> RunHost(const Layout& layout) {
    const fs::path bin = fs::current_path();
    fs::create_directories(dir_.File("ctl"));
    fs::copy_file(bin / "mavrion_host_tool", dir_.File("mavrion_host_tool"));
    fs::copy_file(bin / "Mavrion.dll", dir_.File("ctl/Mavrion.dll"));
    if (layout.divx) {
      const fs::path divx = bin / layout.divx / "Divx.dll";
      fs::copy_file(divx, dir_.File(layout.beside_module ? "ctl/Divx.dll" : "Divx.dll"));
    }
    const std::string program = dir_.File("mavrion_host_tool");
    std::string out;
    // From another folder: the log is the program's folder's, not the
    // working folder's.
    hall::testing::TempDir elsewhere;
    const std::string cwd = fs::current_path();
    fs::current_path(elsewhere.path());
    const int code = hall::testing::RunProgram({program, dir_.WinPath() + "ctl\\Mavrion.dll"}, &out);
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(elsewhere.File("log"))) << "the library keeps its log beside the program";
    EXPECT_EQ(code, 0) << out;
    return Results(out);
  }

  hall::testing::TempDir dir_;
};

TEST_P(LifecycleTest, TheLogAndTheCodecFollowTheLibraryThroughItsLife) {
  const Layout& layout = GetParam();
  dir_.Write("log/mavctl.log", "the previous run\r\n");
  std::map<std::string, long> results = RunHost(layout);
  EXPECT_EQ(results["video"], layout.video) << "the camera's encoder opens only over a usable Divx.dll";
  EXPECT_EQ(results["unload"], 0) << "S_OK: nothing holds the module at the end";

  EXPECT_EQ(dir_.Read("log/mavctl.log.bak"), "the previous run\r\n");
  const std::string log = dir_.Read("log/mavctl.log");
  ASSERT_GT(log.size(), 26u);
  // A time line of 24 characters comes first.
  EXPECT_EQ(log.substr(24, 2), "\r\n");
  EXPECT_EQ(log.substr(26, 21), "DLL_PROCESS_ATTACH.\r\n");
  const std::string last = "DLL_PROCESS_DETACH.\r\n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
  EXPECT_NE(log.find("Start Video Capture Success,Device = 0,Width = 320,Height = 240"), std::string::npos);

  // The engine went with the last control, not with the first.
  ASSERT_GT(results["first"], 0);
  ASSERT_GT(results["last"], results["first"]);
  const size_t shutdown = log.find("Start to Logout server.");
  ASSERT_NE(shutdown, std::string::npos);
  EXPECT_GE(shutdown, static_cast<size_t>(results["first"]));
  EXPECT_LT(shutdown, static_cast<size_t>(results["last"]));
}

// Wrong arguments get the usage on standard error and 2, --help the usage on
// standard output and 0; a library that cannot be loaded is named, with 1.
TEST(HostToolTest, SaysHowToUseItAndWhatFailed) {
  const std::string usage = "usage: mavrion_host_tool MAVRION_DLL";
  hall::testing::ExpectCommands("./mavrion_host_tool", {
      {{}, 2, "", usage},
      {{"a.dll", "b.dll"}, 2, "", usage},
      {{"--verbose"}, 2, "", usage},
      {{"--help"}, 0, usage, ""},
      {{"\\no\\such\\Mavrion.dll"}, 1, "", "cannot load"},
  });
}

INSTANTIATE_TEST_SUITE_P(
    Codec, LifecycleTest,
    ::testing::Values(Layout{"usable", ".", true, 1}, Layout{"too_old", "divx_too_old", true, 0},
                      Layout{"without_decore", "divx_no_decore", true, 0}, Layout{"missing", nullptr, true, 0},
                      Layout{"beside_the_program_only", ".", false, 0}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace

// Runs of the update dialog against the loopback HTTP server: which packages
// are fetched, which installers run in which order, when the hall program
// starts, what "version.xml" holds afterwards and how the program ends.

#include <algorithm>
#include <string>
#include <vector>

#include "package_check.h"
#include "standin/shdocvw.h"
#include "standin/user32.h"
#include "testing/temp_dir.h"
#include "update_support.h"

namespace kestrup_test {
namespace {

using hall::testing::ToWinPath;

const Game kXiangqi{"象棋", "games\\xiangqi.exe", "", 1, "installer_xq_inc.exe", "installer_xq_full.exe", "", ""};
const Game kDoudizhu{"斗地主", "games\\ddz.exe", "", 1, "installer_ddz_inc.exe", "installer_ddz_full.exe", "", ""};
const Game kWeiqi{"围棋", "games\\weiqi.exe", "", 0, "installer_wq_inc.exe", "installer_wq_full.exe", "", ""};

Game At(Game g, const std::string& version) {
  g.version = version;
  return g;
}

using UpdateRunTest = UpdateTest;

TEST_F(UpdateRunTest, RunsThatEndWithTheHallStarted) {
  const std::string inc_digest = FileSha256(ToWinPath(KESTRUP_TEST_PROGRAM));
  Game xq_with_digest = At(kXiangqi, "1.0.2.6");
  xq_with_digest.increment_sha256 = inc_digest;
  Game xq_three_parts = At(kXiangqi, "1.0.2");
  struct Case {
    const char* what;
    std::vector<Game> installed;
    std::vector<Game> offered;
    std::vector<std::string> installers;  // run.log lines, in order
    std::vector<Game> recorded;           // "version.xml" afterwards; empty: not written
    std::vector<std::string> packages;    // package paths fetched, in order
  } cases[] = {
      {"one increment", {At(kXiangqi, "1.0.2.5")}, {At(kXiangqi, "1.0.2.6")},
       {"installer_xq_inc.exe hall=0"}, {At(kXiangqi, "1.0.2.6")}, {"/pkg/installer_xq_inc.exe"}},
      {"one full package", {At(kXiangqi, "1.0.2.5")}, {At(kXiangqi, "1.0.3.0")},
       {"installer_xq_full.exe hall=0"}, {At(kXiangqi, "1.0.3.0")}, {"/pkg/installer_xq_full.exe"}},
      {"full then increment", {At(kXiangqi, "1.0.2.5")}, {At(kXiangqi, "1.0.3.1")},
       {"installer_xq_full.exe hall=0", "installer_xq_inc.exe hall=0"}, {At(kXiangqi, "1.0.3.1")},
       {"/pkg/installer_xq_full.exe", "/pkg/installer_xq_inc.exe"}},
      {"required and not installed", {At(kXiangqi, "1.0.2.5")},
       {At(kXiangqi, "1.0.2.5"), At(kDoudizhu, "2.0.0.3")}, {"installer_ddz_full.exe hall=0"},
       {At(kXiangqi, "1.0.2.5"), At(kDoudizhu, "2.0.0.3")}, {"/pkg/installer_ddz_full.exe"}},
      {"optional and not installed", {At(kXiangqi, "1.0.2.5")}, {At(kXiangqi, "1.0.2.5"), At(kWeiqi, "1.0.0.1")},
       {}, {}, {}},
      {"nothing to do", {At(kXiangqi, "1.0.2.5"), At(kWeiqi, "3.0.0.1")},
       {At(kXiangqi, "1.0.2.5"), At(kWeiqi, "3.0.0.1")}, {}, {}, {}},
      {"required first, the hall, then optional", {At(kWeiqi, "3.0.0.1"), At(kXiangqi, "1.0.2.5")},
       {At(kWeiqi, "3.0.0.2"), At(kXiangqi, "1.0.2.6")},
       {"installer_xq_inc.exe hall=0", "installer_wq_inc.exe hall=1"},
       {At(kWeiqi, "3.0.0.2"), At(kXiangqi, "1.0.2.6")},
       {"/pkg/installer_xq_inc.exe", "/pkg/installer_wq_inc.exe"}},
      {"an offered version that does not parse is skipped", {At(kXiangqi, "1.0.2.5")},
       {xq_three_parts, At(kDoudizhu, "2.0.0.3")}, {"installer_ddz_full.exe hall=0"},
       {At(kXiangqi, "1.0.2.5"), At(kDoudizhu, "2.0.0.3")}, {"/pkg/installer_ddz_full.exe"}},
      {"an installed version that does not parse", {At(kXiangqi, "beta")}, {At(kXiangqi, "1.0.2.6")},
       {"installer_xq_full.exe hall=0", "installer_xq_inc.exe hall=0"}, {At(kXiangqi, "1.0.2.6")},
       {"/pkg/installer_xq_full.exe", "/pkg/installer_xq_inc.exe"}},
      {"a package with the digest it is given", {At(kXiangqi, "1.0.2.5")}, {xq_with_digest},
       {"installer_xq_inc.exe hall=0"}, {At(kXiangqi, "1.0.2.6")}, {"/pkg/installer_xq_inc.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.Install(c.installed);
    const std::string before = s.VersionXml();
    s.Offer(c.offered);
    TestUpdateDialog dialog;
    EXPECT_EQ(s.Run(dialog), 0);
    EXPECT_EQ(std::string(dialog.statusText()), "更新完毕！");
    EXPECT_EQ(s.Installers(), c.installers);
    EXPECT_TRUE(s.install.WaitForHallStart());
    EXPECT_EQ(s.HallStarts(), 1);
    EXPECT_EQ(s.VersionXml(), c.recorded.empty() ? before : s.Recorded(c.recorded));
    std::vector<std::string> expected_requests{"/desc/update.xml"};
    expected_requests.insert(expected_requests.end(), c.packages.begin(), c.packages.end());
    EXPECT_EQ(s.Requested(), expected_requests);
    // The installers stay in the Download folder.
    for (const std::string& p : c.packages) EXPECT_TRUE(s.install.dir().Exists("Download/" + p.substr(5)));
  }
}

}  // namespace
}  // namespace kestrup_test

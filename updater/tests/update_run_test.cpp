// Runs of the update dialog against the loopback HTTP server: which packages
// are fetched, which installers run in which order, when the hall program
// starts, what "version.xml" holds afterwards and how the program ends.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "package_check.h"
#include "standin/com.h"
#include "standin/shdocvw.h"
#include "standin/user32.h"
#include "testing/temp_dir.h"
#include "update_support.h"

namespace kestrup_test {
namespace {

using hall::testing::ToWinPath;

// The fourth field marks a game as required (1) or optional (0), as the cases show: a missing
// doudizhu is installed, while a missing weiqi is not. Installer names begin with "installer", so
// the served test program, run under that name, writes its line to run.log.
const Game kXiangqi{"象棋", "games\\xiangqi.exe", "", 1, "installer_xq_inc.exe", "installer_xq_full.exe", "", ""};
const Game kDoudizhu{"斗地主", "games\\ddz.exe", "", 1, "installer_ddz_inc.exe", "installer_ddz_full.exe", "", ""};
const Game kWeiqi{"围棋", "games\\weiqi.exe", "", 0, "installer_wq_inc.exe", "installer_wq_full.exe", "", ""};

// Takes the game by value and returns it with only the version changed, leaving the constants
// above untouched.
Game At(Game g, const std::string& version) {
  g.version = version;
  return g;
}

using UpdateRunTest = UpdateTest;

TEST_F(UpdateRunTest, RunsThatEndWithTheHallStarted) {
  // Packages are served as the test program's bytes, so the SHA-256 of that program is the digest
  // a matching package has.
  const std::string inc_digest = FileSha256(ToWinPath(KESTRUP_TEST_PROGRAM));
  Game xq_with_digest = At(kXiangqi, "1.0.2.6");
  xq_with_digest.increment_sha256 = inc_digest;
  // Three parts only, which the cases treat as a version that does not parse.
  Game xq_three_parts = At(kXiangqi, "1.0.2");
  // These are the rules the cases pin down. A rise in only the fourth number fetches the
  // increment. A change in the first three numbers with fourth 0 fetches the full package, and
  // with a nonzero fourth the full package and then the increment. An unparsable offered version
  // gets only the full package, and an unparsable installed one gets full then increment.
  // Identical text, even unparsable, does nothing. Required games install before the hall starts
  // (hall=0), optional ones after it (hall=1).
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
      {"an offered version that does not parse: its full package", {At(kXiangqi, "1.0.2.5")},
       {xq_three_parts, At(kDoudizhu, "2.0.0.3")}, {"installer_xq_full.exe hall=0", "installer_ddz_full.exe hall=0"},
       {xq_three_parts, At(kDoudizhu, "2.0.0.3")}, {"/pkg/installer_xq_full.exe", "/pkg/installer_ddz_full.exe"}},
      {"required, not installed, a version that does not parse", {At(kXiangqi, "1.0.2.5")},
       {At(kXiangqi, "1.0.2.5"), At(kDoudizhu, "abc")}, {"installer_ddz_full.exe hall=0"},
       {At(kXiangqi, "1.0.2.5"), At(kDoudizhu, "abc")}, {"/pkg/installer_ddz_full.exe"}},
      {"the same text that does not parse", {At(kXiangqi, "1.0.2.5"), At(kDoudizhu, "abc")},
       {At(kXiangqi, "1.0.2.5"), At(kDoudizhu, "abc")}, {}, {}, {}},
      {"optional, installed, a version that does not parse", {At(kWeiqi, "3.0.0.1")}, {At(kWeiqi, "3.0.2")},
       {"installer_wq_full.exe hall=1"}, {At(kWeiqi, "3.0.2")}, {"/pkg/installer_wq_full.exe"}},
      {"an installed version that does not parse", {At(kXiangqi, "beta")}, {At(kXiangqi, "1.0.2.6")},
       {"installer_xq_full.exe hall=0", "installer_xq_inc.exe hall=0"}, {At(kXiangqi, "1.0.2.6")},
       {"/pkg/installer_xq_full.exe", "/pkg/installer_xq_inc.exe"}},
      {"a package with the digest it is given", {At(kXiangqi, "1.0.2.5")}, {xq_with_digest},
       {"installer_xq_inc.exe hall=0"}, {At(kXiangqi, "1.0.2.6")}, {"/pkg/installer_xq_inc.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scenario per case, so files, served paths and the request log never carry over
    // between cases.
    Scenario s;
    s.Install(c.installed);
    // Taken before Offer, to be compared with the table afterwards when the case expects no write.
    const std::string before = s.VersionXml();
    s.Offer(c.offered);
    TestUpdateDialog dialog;
    EXPECT_EQ(s.Run(dialog), 0);
    EXPECT_EQ(std::string(dialog.statusText()), "更新完毕！");
    EXPECT_EQ(s.Installers(), c.installers);
    // Whatever was installed, the run ends with the finished status and the hall program starts
    // exactly once.
    EXPECT_TRUE(s.install.WaitForHallStart());
    EXPECT_EQ(s.HallStarts(), 1);
    // An empty recorded list means the table must match its earlier text exactly.
    EXPECT_EQ(s.VersionXml(), c.recorded.empty() ? before : s.Recorded(c.recorded));
    // The description is always the first request, and packages follow in installer order. Below,
    // p.substr(5) drops "/pkg/" to find the file kept under Download.
    std::vector<std::string> expected_requests{"/desc/update.xml"};
    expected_requests.insert(expected_requests.end(), c.packages.begin(), c.packages.end());
    EXPECT_EQ(s.Requested(), expected_requests);
    // The installers stay in the Download folder.
    for (const std::string& p : c.packages) EXPECT_TRUE(s.install.dir().Exists("Download/" + p.substr(5)));
  }
}


// Clicks the mouse at the window's screen centre, using integer midpoints, so the click reaches
// the button by position as a user's click would.
void ClickCenterOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  standin::win32::ClickMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Every case stops before any installer runs: the table is unchanged, the hall never starts and no
// error is counted. A ZIP extension is refused in any letter case, and the download is kept. A
// digest that differs, or is not a digest at all, fails the check and the package is gone
// afterwards. A running game with the answer No halts at the question. Bytes that are no program
// leave the package in place without a run.log line.
TEST_F(UpdateRunTest, RunsThatStopBeforeAnInstallerRuns) {
  Game zip_lower = At(kXiangqi, "1.0.2.6");
  zip_lower.increment = "installer_xq_inc.zip";
  Game zip_upper = At(kXiangqi, "1.0.2.6");
  zip_upper.increment = "installer_xq_inc.ZIP";
  Game zip_mixed = At(kXiangqi, "1.0.2.6");
  zip_mixed.increment = "installer_xq_inc.Zip";
  Game wrong_digest = At(kXiangqi, "1.0.2.6");
  // 64 hex characters, the shape of a SHA-256 digest, but not the package's digest.
  wrong_digest.increment_sha256 = std::string(64, 'a');
  Game bad_digest = At(kXiangqi, "1.0.2.6");
  bad_digest.increment_sha256 = "not a digest";
  const std::string kAsk = "正在更新[象棋]程序，请您先关闭该程序，再点确认继续更新！";
  struct Case {
    const char* what;
    Game offered;
    bool game_running;
    std::string status;
    bool retry_shown;
    bool package_kept;  // the downloaded package is still in the Download folder
    std::string package = "";  // served instead of the test program when not empty
  } cases[] = {
      {".zip refused", zip_lower, false, "现在不支持ZIP更新模式", false, true},
      {".ZIP refused", zip_upper, false, "现在不支持ZIP更新模式", false, true},
      {".Zip refused", zip_mixed, false, "现在不支持ZIP更新模式", false, true},
      {"the game runs and the user says no", At(kXiangqi, "1.0.2.6"), true, "正在安装更新文件.....正在更新[象棋]程序",
       false, true},
      {"the package is not the one described", wrong_digest, false, "更新文件校验失败!", true, false},
      {"the description's digest is no digest", bad_digest, false, "更新文件校验失败!", true, false},
      {"the installer cannot be started", At(kXiangqi, "1.0.2.6"), false, "正在安装更新文件.....正在更新[象棋]程序",
       false, true, "this is no program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // User-side state is reset for each case, since the message box calls are counted below.
    standin::win32::ResetUser();
    Scenario s;
    s.Install({At(kXiangqi, "1.0.2.5")});
    const std::string before = s.VersionXml();
    s.Offer({c.offered});
    if (!c.package.empty()) s.http.Serve("/pkg/" + c.offered.increment, c.package);
    // The game's program is placed in the installation in every case, but started only for the
    // running case.
    s.install.AddProgram("games/xiangqi.exe");
    if (c.game_running) s.install.StartProgram("games/xiangqi.exe");
    // The answer is queued in every case but used only when the game runs and the question
    // appears; the other cases expect no box at all.
    standin::win32::QueueMessageBoxAnswers({IDNO});
    TestUpdateDialog dialog;
    // The test ends the run as soon as the status reaches the case's text. awaited names that
    // status for the failure message if it never comes.
    dialog.stop_when = [&](TestUpdateDialog& d) { return std::string(d.statusText()) == c.status; };
    dialog.awaited = "the status \"" + std::string(c.status) + "\"";
    EXPECT_EQ(s.Run(dialog), 0);  // ended by the test, not by a quit request
    EXPECT_EQ(std::string(dialog.statusText()), c.status);
    EXPECT_TRUE(s.Installers().empty());
    EXPECT_EQ(s.HallStarts(), 0);
    EXPECT_FALSE(s.install.Running("Lobbrix.exe"));
    EXPECT_EQ(s.VersionXml(), before);
    EXPECT_EQ(dialog.errors, 0);
    // Whether the increment's file still exists under Download tells whether the downloaded
    // package was kept.
    EXPECT_EQ(s.install.dir().Exists("Download/" + c.offered.increment), c.package_kept);
    const auto boxes = standin::win32::MessageBoxCalls();
    if (c.game_running) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, kAsk);
      // The low four bits of the flags select the button set, which must be Yes/No.
      EXPECT_EQ(boxes[0].flags & 0xF, static_cast<UINT>(MB_YESNO));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

// A failed write of version.xml stops the run at the first point where it would save: after the
// first installer. A following increment or optional game therefore never runs. Only when the hall
// started before the optional installer (hall=1) is one start counted.
TEST_F(UpdateRunTest, RunsThatStopWhenVersionXmlCannotBeWritten) {
  const std::string kNotSaved = "  客户端配置保存失败!请检查大厅文件夹能否写入！    ";
  struct Case {
    const char* what;
    std::vector<Game> installed;
    std::vector<Game> offered;
    std::vector<std::string> installers;  // run.log lines, in order
    std::vector<std::string> packages;    // package paths fetched, in order
    int hall_starts;
  } cases[] = {
      {"one increment", {At(kXiangqi, "1.0.2.5")}, {At(kXiangqi, "1.0.2.6")}, {"installer_xq_inc.exe hall=0"},
       {"/pkg/installer_xq_inc.exe"}, 0},
      {"a full package that an increment would follow", {At(kXiangqi, "1.0.2.5")}, {At(kXiangqi, "1.0.3.1")},
       {"installer_xq_full.exe hall=0"}, {"/pkg/installer_xq_full.exe"}, 0},
      {"a required game that an optional one would follow", {At(kWeiqi, "3.0.0.1"), At(kXiangqi, "1.0.2.5")},
       {At(kWeiqi, "3.0.0.2"), At(kXiangqi, "1.0.2.6")}, {"installer_xq_inc.exe hall=0"},
       {"/pkg/installer_xq_inc.exe"}, 0},
      {"an optional game, the hall started before it", {At(kWeiqi, "3.0.0.1")}, {At(kWeiqi, "3.0.0.2")},
       {"installer_wq_inc.exe hall=1"}, {"/pkg/installer_wq_inc.exe"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::win32::ResetUser();
    Scenario s;
    s.Install(c.installed);
    const std::string before = s.VersionXml();
    // A folder where the new table is written first: the write fails as in
    // a folder the updater may not write to.
    s.install.dir().Write("version.xml.new/blocker", "");
    s.Offer(c.offered);
    TestUpdateDialog dialog;
    // Starts true, so the check fails if stop_when never runs. Each call records the retry
    // button's state, so the value kept is the one seen when the status matched.
    bool retry_shown = true;
    dialog.stop_when = [&](TestUpdateDialog& d) {
      retry_shown = d.retryButton().IsWindowVisible() != FALSE;
      return std::string(d.statusText()) == kNotSaved;
    };
    dialog.awaited = "the status \"" + kNotSaved + "\"";
    EXPECT_EQ(s.Run(dialog), 0);  // ended by the test, not by a quit request
    EXPECT_EQ(std::string(dialog.statusText()), kNotSaved);
    EXPECT_FALSE(retry_shown);
    EXPECT_EQ(s.Installers(), c.installers);
    EXPECT_EQ(s.VersionXml(), before);
    std::vector<std::string> expected_requests{"/desc/update.xml"};
    expected_requests.insert(expected_requests.end(), c.packages.begin(), c.packages.end());
    EXPECT_EQ(s.Requested(), expected_requests);
    // Waits only when a start is expected; the other cases check the count directly.
    if (c.hall_starts > 0) {
      EXPECT_TRUE(s.install.WaitForHallStart());
    }
    EXPECT_EQ(s.HallStarts(), c.hall_starts);
    EXPECT_EQ(dialog.errors, 0);
  }
}

// With the browser control's class unregistered the window has no browser, yet the increment still
// installs and the table is written.
TEST_F(UpdateRunTest, TheUpdateGoesOnWithoutTheBrowserControl) {
  standin::com::ResetRegistry();  // the control's class is not registered
  Scenario s;
  s.Install({At(kXiangqi, "1.0.2.5")});
  s.Offer({At(kXiangqi, "1.0.2.6")});
  TestUpdateDialog dialog;
  bool browser = true;
  // Records whether the browser window exists once the dialog has been initialised.
  dialog.after_init = [&](TestUpdateDialog& d) { browser = d.browser().m_hWnd != nullptr; };
  EXPECT_EQ(s.Run(dialog), 0);
  EXPECT_FALSE(browser);
  EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_inc.exe hall=0"}));
  EXPECT_EQ(s.VersionXml(), s.Recorded({At(kXiangqi, "1.0.2.6")}));
  EXPECT_TRUE(s.install.WaitForHallStart());
}

// Answering Yes to the single question lets the installer run while the game is still running.
TEST_F(UpdateRunTest, AGameThatRunsIsUpdatedWhenTheUserSaysYes) {
  Scenario s;
  s.Install({At(kXiangqi, "1.0.2.5")});
  s.Offer({At(kXiangqi, "1.0.2.6")});
  s.install.AddProgram("games/xiangqi.exe");
  s.install.StartProgram("games/xiangqi.exe");
  standin::win32::QueueMessageBoxAnswers({IDYES});
  TestUpdateDialog dialog;
  EXPECT_EQ(s.Run(dialog), 0);
  EXPECT_EQ(standin::win32::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_inc.exe hall=0"}));
  EXPECT_EQ(s.VersionXml(), s.Recorded({At(kXiangqi, "1.0.2.6")}));
  EXPECT_TRUE(s.install.WaitForHallStart());
}

// A hall program that is already running stops everything before any download: no request, no
// table change and no browser call. The one start counted is the copy begun here, and the Download
// folder exists all the same.
TEST_F(UpdateRunTest, TheHallAlreadyRunningEndsTheProgramAtOnce) {
  Scenario s;
  s.Install({At(kXiangqi, "1.0.2.5")});
  const std::string before = s.VersionXml();
  s.Offer({At(kXiangqi, "1.0.2.6")});
  s.install.StartProgram("Lobbrix.exe");
  // Waiting here ensures the hall program is already running when the updater looks for it.
  ASSERT_TRUE(s.install.WaitForHallStart());
  TestUpdateDialog dialog;
  EXPECT_EQ(s.Run(dialog), 0);
  EXPECT_EQ(std::string(dialog.statusText()), "  请先退出正在运行的游戏大厅,  再启动Kestrup!    ");
  EXPECT_TRUE(s.Requested().empty());
  EXPECT_EQ(s.VersionXml(), before);
  EXPECT_EQ(s.HallStarts(), 1);  // the copy that ran before
  EXPECT_TRUE(standin::shdocvw::Calls().empty());
  EXPECT_TRUE(s.install.dir().Exists("Download"));
}

// Three bodies that fail as descriptions: not XML, a count of 0, and a game entry with only a
// name. Each ends the run with -1 after the one description request, leaving the table untouched
// and the hall not started.
TEST_F(UpdateRunTest, AnUnreadableDescriptionEndsWithMinusOne) {
  for (const char* body : {"this is no description", "<Update count=\"0\" url=\"http://x\"></Update>",
                           "<Update count=\"1\"><Game name=\"a\"/></Update>"}) {
    SCOPED_TRACE(body);
    Scenario s;
    s.Install({At(kXiangqi, "1.0.2.5")});
    const std::string before = s.VersionXml();
    s.http.Serve("/desc/update.xml", body);
    TestUpdateDialog dialog;
    EXPECT_EQ(s.Run(dialog), -1);
    EXPECT_EQ(s.Requested(), (std::vector<std::string>{"/desc/update.xml"}));
    EXPECT_EQ(s.VersionXml(), before);
    EXPECT_EQ(s.HallStarts(), 0);
  }
}

// The description is fetched from the address in version.xml (update_v2.xml), even though a stale
// update.xml lies under Download. The rewritten table keeps that address, and its second field
// becomes the installation's Ad().
TEST_F(UpdateRunTest, TheDescriptionIsReadFromTheFileItsAddressNames) {
  Scenario s;
  s.install.dir().Write("version.xml", VersionFile(s.http.Url("/desc/update_v2.xml"), "x", {At(kXiangqi, "1.0.2.5")}));
  // An old description under the usual name says there is nothing to do.
  s.install.dir().Write("Download/update.xml", Description(s.http.Url("/pkg"), {At(kXiangqi, "1.0.2.5")}));
  s.Offer({At(kXiangqi, "1.0.2.6")});
  s.http.Serve("/desc/update_v2.xml", Description(s.http.Url("/pkg"), {At(kXiangqi, "1.0.2.6")}));
  TestUpdateDialog dialog;
  EXPECT_EQ(s.Run(dialog), 0);
  EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_inc.exe hall=0"}));
  EXPECT_EQ(s.VersionXml(),
            VersionFile(s.http.Url("/desc/update_v2.xml"), s.install.Ad(), {At(kXiangqi, "1.0.2.6")}));
}

TEST_F(UpdateRunTest, AVersionTableWithoutADescriptionAddressFailsInsteadOfWaiting) {
  // An empty address, a loopback port the test server does not use, and a non-HTTP scheme. Each
  // must fail once with the download error and show retry, without any request reaching the test
  // server.
  for (const char* url : {"", "http://127.0.0.1:1/desc/", "mailto:someone"}) {
    SCOPED_TRACE(url);
    standin::win32::ResetUser();
    Scenario s;
    s.install.dir().Write("version.xml", VersionFile(url, "x", {At(kXiangqi, "1.0.2.5")}));
    const std::string before = s.VersionXml();
    TestUpdateDialog dialog;
    bool retry_shown = false;
    int repaints = 0;
    dialog.stop_when = [&](TestUpdateDialog& d) {
      retry_shown = d.retryButton().IsWindowVisible() != FALSE;
      return d.errors > 0 || ++repaints > 1000;  // bounded: a window that waits for ever fails
    };
    EXPECT_EQ(s.Run(dialog), 0);  // ended by the test, not by a quit request
    EXPECT_EQ(dialog.errors, 1);
    EXPECT_EQ(std::string(dialog.statusText()), "下载更新文件失败!");
    EXPECT_TRUE(retry_shown);
    EXPECT_TRUE(s.Requested().empty());
    EXPECT_EQ(s.VersionXml(), before);
    EXPECT_EQ(s.HallStarts(), 0);
  }
}

// The missing path is removed first, so the first attempt fails; after_error then serves it and
// clicks retry. A retry starts again from the description. A missing description is therefore
// asked for twice before the package, and a missing package twice with a description request
// before each.
TEST_F(UpdateRunTest, ADownloadErrorThenRetry) {
  struct Case {
    const char* what;
    const char* missing;  // served only after the first error
    std::vector<std::string> requests;
  } cases[] = {
      {"the description", "/desc/update.xml",
       {"/desc/update.xml", "/desc/update.xml", "/pkg/installer_xq_inc.exe"}},
      {"a package", "/pkg/installer_xq_inc.exe",
       {"/desc/update.xml", "/pkg/installer_xq_inc.exe", "/desc/update.xml", "/pkg/installer_xq_inc.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::win32::ResetUser();
    Scenario s;
    s.Install({At(kXiangqi, "1.0.2.5")});
    s.Offer({At(kXiangqi, "1.0.2.6")});
    const std::string body = c.missing == std::string("/desc/update.xml")
                                 ? Description(s.http.Url("/pkg"), {At(kXiangqi, "1.0.2.6")})
                                 : TestProgramBytes();
    s.http.Remove(c.missing);
    TestUpdateDialog dialog;
    bool retry_was_shown = false;
    std::string status_on_error;
    dialog.after_error = [&](TestUpdateDialog& d) {
      retry_was_shown = d.retryButton().IsWindowVisible() != FALSE;
      status_on_error = d.statusText();
      s.http.Serve(c.missing, body);
      ClickCenterOf(d.retryButton().m_hWnd);
    };
    EXPECT_EQ(s.Run(dialog), 0);
    EXPECT_EQ(dialog.errors, 1);
    EXPECT_TRUE(retry_was_shown);
    EXPECT_EQ(status_on_error, "下载更新文件失败!");
    // After the successful retry the button is hidden again, or gone along with the window.
    EXPECT_FALSE(dialog.retryButton().m_hWnd && dialog.retryButton().IsWindowVisible());
    EXPECT_EQ(s.Requested(), c.requests);
    EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_inc.exe hall=0"}));
    EXPECT_EQ(s.VersionXml(), s.Recorded({At(kXiangqi, "1.0.2.6")}));
    EXPECT_TRUE(s.install.WaitForHallStart());
    EXPECT_EQ(s.HallStarts(), 1);
  }
}

TEST_F(UpdateRunTest, AnUpdateStoppedAfterTheFullPackageGoesOnWithTheIncrement) {
  Scenario s;
  s.Install({At(kXiangqi, "1.0.2.5")});
  s.Offer({At(kXiangqi, "1.0.3.1")});
  s.http.Remove("/pkg/installer_xq_inc.exe");
  {
    TestUpdateDialog first;
    // Ends the first run at its first error.
    first.stop_when = [](TestUpdateDialog& d) { return d.errors > 0; };
    EXPECT_EQ(s.Run(first), 0);
    EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_full.exe hall=0"}));
    // The full package's version, with the fourth number 0.
    EXPECT_EQ(s.VersionXml(), s.Recorded({At(kXiangqi, "1.0.3.0")}));
    EXPECT_EQ(s.HallStarts(), 0);
  }
  s.http.Serve("/pkg/installer_xq_inc.exe", TestProgramBytes());
  // The request log spans both runs; the entries after this count belong to the second run.
  const size_t asked_before = s.Requested().size();
  TestUpdateDialog second;
  EXPECT_EQ(s.Run(second), 0);
  const std::vector<std::string> asked = s.Requested();
  EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(asked_before), asked.end()),
            (std::vector<std::string>{"/desc/update.xml", "/pkg/installer_xq_inc.exe"}));
  EXPECT_EQ(s.Installers(),
            (std::vector<std::string>{"installer_xq_full.exe hall=0", "installer_xq_inc.exe hall=0"}));
  EXPECT_EQ(s.VersionXml(), s.Recorded({At(kXiangqi, "1.0.3.1")}));
  EXPECT_TRUE(s.install.WaitForHallStart());
}

// Without a version.xml the window shows the read-failure status and waits, making no request and
// no browser call. Leaving by the exit button starts the hall program; closing by the system menu
// does not.
TEST_F(UpdateRunTest, WithoutAVersionTableTheWindowWaitsForTheUser) {
  struct Case {
    const char* what;
    std::function<void(TestUpdateDialog&)> act;
    bool hall_started;
  } cases[] = {
      {"the exit button", [](TestUpdateDialog& d) { ClickCenterOf(d.exitButton().m_hWnd); }, true},
      {"closed by the system menu", [](TestUpdateDialog& d) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::win32::ResetUser();
    Scenario s;
    TestUpdateDialog dialog;
    int repaints = 0;
    bool acted = false;
    // Once the window shows, Enter, Escape and Space are pressed; they are
    // handled before the next timer, after which the test acts: the window
    // must still be there for it.
    HWND focus_at_keys = nullptr;
    HWND exit_button = nullptr;
    // On the first repaint the focus and the exit button are recorded and Enter, Escape and Space
    // are tapped. On the third repaint the case acts. The limit of 200 bounds the wait, so a
    // window that never closes fails EXPECT_LT below instead of hanging.
    dialog.stop_when = [&](TestUpdateDialog& d) {
      ++repaints;
      if (repaints == 1) {
        focus_at_keys = GetFocus();
        exit_button = d.exitButton().m_hWnd;
        for (UINT key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) standin::win32::TapKey(key);
      } else if (repaints == 3) {
        acted = true;
        c.act(d);
      }
      return repaints > 200;
    };
    EXPECT_EQ(s.Run(dialog), 0);
    EXPECT_TRUE(acted);
    EXPECT_LT(repaints, 200);
    EXPECT_EQ(focus_at_keys, exit_button);  // so Enter and Space would press it
    EXPECT_EQ(std::string(dialog.statusText()), "  客户端配置读取失败!请重新安装大厅！    ");
    EXPECT_TRUE(dialog.showTexts());
    EXPECT_TRUE(s.Requested().empty());
    EXPECT_TRUE(standin::shdocvw::Calls().empty());
    if (c.hall_started) {
      EXPECT_TRUE(s.install.WaitForHallStart());
    } else {
      EXPECT_EQ(s.HallStarts(), 0);
    }
  }
}

}  // namespace
}  // namespace kestrup_test

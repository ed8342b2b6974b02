/*
 * Builds the world the update dialog's tests run in. It writes the installed version table and the
 * server's update description as XML text, keeps a temporary installation folder holding copies of
 * the test program, and adds a dialog subclass whose timer ends a run when a test's condition
 * holds or a repaint bound is reached. The fixture resets the shared Windows, MFC, WinINet,
 * browser and COM state around each test. Scenario joins an HttpServer and an Installation:
 * Install points version.xml at the server, Offer serves the description and packages, Run runs
 * the dialog in the folder, and the remaining readers inspect what the run left behind. Every
 * program copied in through AddProgram is killed when its Installation is destroyed.
 */
#include "update_support.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "process_functions.h"
#include "standin/com.h"
#include "standin/mfc.h"
#include "standin/shdocvw.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "standin/wininet.h"
#include "testing/wait.h"

namespace kestrup_test {

using hall::testing::ToWinPath;
using hall::testing::WaitUntil;

// The file is read only on the first call; every later call returns the same cached string.
const std::string& TestProgramBytes() {
  static const std::string bytes = [] {
    std::ifstream in(KESTRUP_TEST_PROGRAM, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }();
  return bytes;
}

std::string VersionFile(const std::string& url, const std::string& ad, const std::vector<Game>& games) {
  std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\r\n<Version count=\"" +
                    std::to_string(games.size()) + "\" url=\"" + url + "\" ad=\"" + ad + "\"";
  // With no games, the root element closes itself and no end tag follows.
  if (games.empty()) return out + " />\r\n";
  out += ">\r\n";
  for (const Game& g : games) {
    out += "    <Game name=\"" + g.name + "\" exe=\"" + g.exe + "\" version=\"" + g.version + "\" />\r\n";
  }
  return out + "</Version>\r\n";
}

// Unlike VersionFile, this uses LF line ends and no space before "?>". Required is written as a
// number, and each digest attribute appears only when its field is not empty. The package names
// stay relative to base_url.
std::string Description(const std::string& base_url, const std::vector<Game>& games) {
  std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Update count=\"" + std::to_string(games.size()) +
                    "\" url=\"" + base_url + "\">\n";
  for (const Game& g : games) {
    out += "  <Game name=\"" + g.name + "\" required=\"" + std::to_string(g.required) + "\" version=\"" + g.version +
           "\" increment=\"" + g.increment + "\" full=\"" + g.full + "\" exe=\"" + g.exe + "\"";
    if (!g.increment_sha256.empty()) out += " incrementSha256=\"" + g.increment_sha256 + "\"";
    if (!g.full_sha256.empty()) out += " fullSha256=\"" + g.full_sha256 + "\"";
    out += "/>\n";
  }
  return out + "</Update>\n";
}

// ---- The installation ----------------------------------------------------------------------

Installation::Installation() { dir_.Write("ad/default_launch.htm", "<html><body>ad</body></html>"); }

// Covers every path AddProgram recorded, whether or not it was started; Kill does nothing for a
// path with no running process.
Installation::~Installation() {
  for (const std::string& p : programs_) Kill(p);
}

// Creates the parent folders so that nested paths like "games/x.exe" work. Overwriting lets a test
// replace a copy already in place.
std::string Installation::AddProgram(const std::string& relative) {
  const std::filesystem::path target = dir_.File(relative);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(KESTRUP_TEST_PROGRAM, target, std::filesystem::copy_options::overwrite_existing);
  programs_.push_back(relative);
  return ToWinPath(target.string());
}

// The handle is closed at once because only the process's appearance is awaited. A failed ASSERT
// returns from this function early, so the wait is skipped.
void Installation::StartProgram(const std::string& relative) {
  const std::string path = ToWinPath(dir_.File(relative));
  HANDLE process = LaunchProgram(path, "");
  ASSERT_NE(process, nullptr) << relative;
  CloseHandle(process);
  ASSERT_TRUE(WaitUntil([&] { return IsProgramRunning(path) != -1; })) << relative;
}

bool Installation::Running(const std::string& relative) const {
  return IsProgramRunning(ToWinPath(dir_.File(relative))) != -1;
}

std::vector<std::string> Installation::RunLog() const {
  std::vector<std::string> lines;
  std::istringstream in(dir_.Read("run.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Polls run.log until a line equal to "Lobbrix.exe started" appears. It returns false if WaitUntil
// gives up first.
bool Installation::WaitForHallStart() const {
  return WaitUntil([&] {
    for (const std::string& line : RunLog()) {
      if (line == "Lobbrix.exe started") return true;
    }
    return false;
  });
}

// Repeats until no process runs from the path, so several copies all end. Each round waits for the
// reported pid to change. If the same pid is still reported when WaitUntil gives up, the loop
// stops instead of spinning.
void Installation::Kill(const std::string& relative) {
  const std::string path = ToWinPath(dir_.File(relative));
  for (int32_t pid = IsProgramRunning(path); pid > 0; pid = IsProgramRunning(path)) {
    kill(static_cast<pid_t>(pid), SIGKILL);
    if (!WaitUntil([&] { return IsProgramRunning(path) != pid; })) break;
  }
}

// ---- The dialog ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TestUpdateDialog, UpdateDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL TestUpdateDialog::OnInitDialog() {
  // The base runs first, so after_init sees a fully initialised dialog.
  const BOOL result = UpdateDialog::OnInitDialog();
  // The program's window shows at the modal loop's first idle moment. With
  // the clock run fast, a slow build (a sanitizer's) can keep the queue
  // busy with repaints so that the moment never comes, and the tests click
  // on the window: show it now.
  ShowWindow(SW_SHOW);
  if (after_init) after_init(*this);
  return result;
}

// errors counts every OnError call, after the dialog's own handling.
void TestUpdateDialog::OnError(const std::string& url, int32_t code) {
  UpdateDialog::OnError(url, code);
  ++errors;
  if (after_error) after_error(*this);
}

// The base handles the tick first. Repaints are counted only on ticks where stop_when is absent or
// returns false. With the bound of 1000, the 1000th such tick fails the test and closes the window
// with kStoppedByTest (77).
void TestUpdateDialog::OnTimer(UINT_PTR nIDEvent) {
  UpdateDialog::OnTimer(nIDEvent);
  if (stop_when && stop_when(*this)) {
    EndDialog(kStoppedByTest);
  } else if (++repaints_ == kRepaintBound) {
    ADD_FAILURE() << "waited " << kRepaintBound << " repaints for " << awaited << "; the status reads \""
                  << static_cast<const char*>(statusText()) << "\"";
    EndDialog(kStoppedByTest);
  }
}

// Drains every WM_QUIT left after the modal run, so that a later message loop on this thread does
// not find one and end at once.
int RunModal(TestUpdateDialog& dialog) {
  const int code = RunUpdateDialog(dialog);
  MSG quit;
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  return code;
}

// ---- The fixture ----------------------------------------------------------------------------------

void UpdateTest::SetUp() {
  // The programs the tests start end with this process, even when the
  // updater that started them ends first.
  setenv("KESTRUP_TEST_OWNER", std::to_string(getpid()).c_str(), 1);
  standin::wininet::Reset();
  standin::win32::ResetUser();
  standin::mfc::Reset();
  standin::shdocvw::Reset();
  standin::com::UseRegistryFile("");
  standin::com::ResetRegistry();
  // ResetRegistry has just emptied the registry, so the browser control's server is registered
  // again for every test.
  HMODULE browser = LoadLibraryA("shdocvw.dll");
  ASSERT_NE(browser, nullptr);
  auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(browser, "DllRegisterServer"));
  ASSERT_NE(register_server, nullptr);
  ASSERT_EQ(register_server(), S_OK);
  // Downloads are paced by the clock (10 KB per 100 ms): run it faster.
  standin::win32::SetClockMode(standin::win32::ClockMode::Scaled);
  standin::win32::SetClockScale(20);
}

// Live internet handles are counted before wininet::Reset, and live browsers after the other
// resets. Checking after the reset would hide a handle left open by the test.
void UpdateTest::TearDown() {
  standin::win32::ResetUser();
  standin::mfc::Reset();
  standin::win32::ResetKernel();
  EXPECT_EQ(standin::wininet::LiveHandles(), 0u);
  standin::wininet::Reset();
  standin::com::ResetRegistry();
  EXPECT_EQ(standin::shdocvw::LiveBrowsers(), 0);
}

// ---- The scenario ------------------------------------------------------------------------------

Scenario::Scenario() { install.AddProgram("Lobbrix.exe"); }

// url is the server's description address, so the updater fetches what Offer serves. The fixed old
// ad address lets tests see it replaced by install.Ad().
void Scenario::Install(const std::vector<Game>& games) {
  install.dir().Write("version.xml", VersionFile(DescriptionUrl(), "file://old/ad.htm", games));
}

// Both packages of each game are served with the test program's bytes, so whichever one the
// updater picks runs as an installer. For example, increment "a_i.exe" is served at
// "/pkg/a_i.exe".
void Scenario::Offer(const std::vector<Game>& games) {
  http.Serve("/desc/update.xml", Description(http.Url("/pkg"), games));
  for (const Game& g : games) {
    http.Serve("/pkg/" + g.increment, TestProgramBytes());
    http.Serve("/pkg/" + g.full, TestProgramBytes());
  }
}

std::vector<std::string> Scenario::Requested() const {
  std::vector<std::string> targets;
  for (const auto& r : http.Requests()) targets.push_back(r.target);
  return targets;
}

// Removes every hall start line and keeps the installers' lines in their order.
std::vector<std::string> Scenario::Installers() const {
  std::vector<std::string> lines = install.RunLog();
  lines.erase(std::remove(lines.begin(), lines.end(), "Lobbrix.exe started"), lines.end());
  return lines;
}

int Scenario::HallStarts() const {
  const auto lines = install.RunLog();
  return static_cast<int>(std::count(lines.begin(), lines.end(), "Lobbrix.exe started"));
}

// The expected table after a run: the same description URL, with the ad address the updater writes
// for this folder.
std::string Scenario::Recorded(const std::vector<Game>& games) const {
  return VersionFile(DescriptionUrl(), install.Ad(), games);
}

// The folder must be set before the modal run starts.
int Scenario::Run(TestUpdateDialog& dialog) {
  dialog.SetProgramFolder(install.Folder());
  return RunModal(dialog);
}

}  // namespace kestrup_test

#pragma once
// Support of the update dialog's tests: an installation folder with the
// test program as hall and games, the update server's files, and the dialog
// with hooks that let a test act at chosen points of a run.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/http_server.h"
#include "testing/temp_dir.h"
#include "update_dialog.h"

namespace kestrup_test {

// The test program's bytes: what the update server sends as an installer.
const std::string& TestProgramBytes();

// One game of a "version.xml" or of an update description.
struct Game {
  std::string name;
  std::string exe;
  std::string version;
  // Description only:
  int required = 1;
  std::string increment;  // package file names
  std::string full;
  std::string increment_sha256;  // written when not empty
  std::string full_sha256;
};

// "version.xml" as the updater writes it (declaration, four-space indents,
// CR LF line ends).
std::string VersionFile(const std::string& url, const std::string& ad, const std::vector<Game>& games);
// An update description with its packages under base_url.
std::string Description(const std::string& base_url, const std::vector<Game>& games);

// A temporary installation folder.
class Installation {
 public:
  Installation();
  ~Installation();  // ends every program started from it

  const hall::testing::TempDir& dir() const { return dir_; }
  // Windows form, ending in '\' (the updater's program folder).
  std::string Folder() const { return dir_.WinPath(); }
  std::string Ad() const { return "file://" + Folder() + "ad/default_launch.htm"; }
  // Copies the test program to a path below the folder; returns its
  // Windows-form path.
  std::string AddProgram(const std::string& relative);
  // Starts a copy of the test program from the folder and waits until it runs.
  void StartProgram(const std::string& relative);
  bool Running(const std::string& relative) const;
  // Lines of "run.log": what the installers and the hall program wrote.
  std::vector<std::string> RunLog() const;
  // Waits until the hall program has written its line.
  bool WaitForHallStart() const;

 private:
  void Kill(const std::string& relative);

  hall::testing::TempDir dir_;
  std::vector<std::string> programs_;
};

// The update dialog with hooks; every hook runs after the dialog's own work.
class TestUpdateDialog : public UpdateDialog {
 public:
  std::function<void(TestUpdateDialog&)> after_init;
  std::function<void(TestUpdateDialog&)> after_error;
  // Checked after every repaint: true ends the window with kStoppedByTest.
  std::function<bool(TestUpdateDialog&)> stop_when;
  static constexpr int kStoppedByTest = 77;
  // A window still open after kRepaintBound repaints (100 seconds on the
  // dialog's clock; the longest run here takes under 70) fails the test,
  // naming what it waited for, and ends, so that a run that would wait for
  // ever never hangs.
  static constexpr int kRepaintBound = 1000;
  std::string awaited = "the window to close";

  int errors = 0;

  using UpdateDialog::OnProgress;
  using UpdateDialog::PreTranslateMessage;
  using UpdateDialog::SetStatus;

 protected:
  BOOL OnInitDialog() override;
  void OnError(const std::string& url, int32_t code) override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()

 private:
  int repaints_ = 0;
};

// Runs the dialog modally as the program does; returns the exit code the
// program would end with, and takes the quit request off the queue.
int RunModal(TestUpdateDialog& dialog);

// Resets the stand-ins, registers the browser control and runs the clock
// faster (downloads are paced by it).
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// One update run's world: the update server and the installation folder
// (with its hall program).
class Scenario {
 public:
  Scenario();

  std::string DescriptionUrl() const { return http.Url("/desc/update.xml"); }
  // Writes "version.xml" with these games (and an old ad address).
  void Install(const std::vector<Game>& games);
  // Serves the description and every package it names.
  void Offer(const std::vector<Game>& games);
  // Paths requested from the server, in order.
  std::vector<std::string> Requested() const;
  // run.log without the hall program's lines, and how often the hall started.
  std::vector<std::string> Installers() const;
  int HallStarts() const;
  std::string VersionXml() const { return install.dir().Read("version.xml"); }
  // "version.xml" as the updater writes it with these games.
  std::string Recorded(const std::vector<Game>& games) const;
  // Runs the dialog modally in the installation folder; the exit code.
  int Run(TestUpdateDialog& dialog);

  hall::testing::HttpServer http;
  Installation install;
};

}  // namespace kestrup_test

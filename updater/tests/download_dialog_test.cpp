/*
 * Tests the download window base against local HTTP and FTP servers, and the application object's
 * single-copy rule, with window, internet and kernel state reset around each test. RecordingDialog
 * turns each report into a text event so a test can compare their exact order; Download starts a
 * job and pumps messages until an end report arrives and the job has stopped. The application
 * tests launch a helper program that holds the single-instance mutex and shows it with a ".held"
 * file beside itself.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download_dialog.h"
#include "process_functions.h"
#include "standin/mfc.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "standin/wininet.h"
#include "testing/ftp_server.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "updater_app.h"

using hall::testing::FtpServer;
using hall::testing::HttpServer;
using hall::testing::TempDir;
using hall::testing::ToWinPath;
using hall::testing::WaitUntil;
using standin::win32::PumpUntil;

namespace {

// HTTPS defaults to port 443 and FTP to 21; directory has no leading slash but keeps its trailing
// one, and only FTP carries user and password.
TEST(ParseDownloadUrlTest, AcceptsHttpHttpsAndFtpFiles) {
  struct Case {
    const char* url;
    DWORD service;
    bool secure;
    const char* server;
    INTERNET_PORT port;
    const char* object;
    const char* directory;
    const char* file;
    const char* user;
    const char* password;
  } cases[] = {
      {"http://127.0.0.1:8080/pkg/a.exe", kUrlServiceHttp, false, "127.0.0.1", 8080, "/pkg/a.exe", "pkg/", "a.exe", "", ""},
      {"https://update.example/x/y.exe", kUrlServiceHttp, true, "update.example", 443, "/x/y.exe", "x/", "y.exe", "", ""},
      {"ftp://u:p@h/pkg/sub/a.exe", kUrlServiceFtp, false, "h", 21, "/pkg/sub/a.exe", "pkg/sub/", "a.exe", "u", "p"},
      {"ftp://h:2121/a.exe", kUrlServiceFtp, false, "h", 2121, "/a.exe", "", "a.exe", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    UrlParts parts;
    ASSERT_TRUE(ParseDownloadUrl(c.url, parts));
    EXPECT_EQ(parts.service, c.service);
    EXPECT_EQ(parts.secure, c.secure);
    EXPECT_EQ(parts.server, c.server);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.object, c.object);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.fileName, c.file);
    EXPECT_EQ(parts.user, c.user);
    EXPECT_EQ(parts.password, c.password);
  }
  // Refused: no scheme, unsupported schemes, no file segment, a ".." segment, and a colon in the
  // file name.
  for (const char* refused : {"", "mailto:a@b", "file:///tmp/a.exe", "gopher://h/a", "http://h", "http://h/",
                              "http://h/pkg/", "http://h/pkg/..", "ftp://h/c:x.exe", "update.example/a.exe"}) {
    UrlParts parts;
    EXPECT_FALSE(ParseDownloadUrl(refused, parts)) << refused;
    // A refused address leaves parts at its defaults.
    EXPECT_EQ(parts.service, 0u) << refused;
    EXPECT_TRUE(parts.fileName.empty()) << refused;
  }
}

constexpr UINT kTemplate = 9102;

class RecordingDialog : public DownloadDialog {
 public:
  // The template id is registered in SetUp before Create.
  RecordingDialog() : DownloadDialog(kTemplate) {}
  void OnFinished(const std::string& url, int32_t, int64_t) override { events.push_back("finished " + url); }
  void OnError(const std::string& url, int32_t code) override {
    events.push_back("error " + std::to_string(code) + " " + url);
  }
  void OnStart(const std::string& url) override { events.push_back("start " + url); }
  void OnProgress(const std::string&, int64_t, int64_t, int64_t) override { ++progress; }

  bool Ended() const {
    for (const std::string& e : events) {
      // rfind with position 0 is a prefix test.
      if (e.rfind("finished", 0) == 0 || e.rfind("error", 0) == 0) return true;
    }
    return false;
  }
  std::vector<std::string> events;
  int progress = 0;
};

class DownloadDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::wininet::Reset();
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::win32::SetClockMode(standin::win32::ClockMode::Scaled);
    standin::win32::SetClockScale(1000);
    DialogTemplateA tmpl;
    tmpl.style = WS_POPUP;
    tmpl.cx = 100;
    tmpl.cy = 50;
    // Registers a popup template in memory so Create can build the window without a resource file.
    RegisterDialogTemplateA(nullptr, MAKEINTRESOURCEA(kTemplate), tmpl);
    ASSERT_TRUE(dialog_.Create(kTemplate));
    dialog_.SetProgramFolder(dir_.WinPath());
  }
  void TearDown() override {
    if (dialog_.m_hWnd) dialog_.DestroyWindow();
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::win32::ResetKernel();
    // Every internet handle must be closed, also after a cancelled download.
    EXPECT_EQ(standin::wininet::LiveHandles(), 0u);
    standin::wininet::Reset();
  }
  void Download(const std::string& url, bool resume = true) {
    dialog_.events.clear();
    dialog_.StartDownload(url, resume);
    // Waits for the job to stop as well as the end report, so no handle is still open when
    // TearDown counts them.
    ASSERT_TRUE(PumpUntil([&] { return dialog_.Ended() && !dialog_.job().Running(); }, std::chrono::seconds(60)));
  }

  TempDir dir_;
  HttpServer http_;
  RecordingDialog dialog_;
};

TEST_F(DownloadDialogTest, ReportsReachTheHandlersAndTheFileLandsInTheDownloadFolder) {
  std::string body(120000, '\0');
  // Varying bytes, so a lost, repeated or misplaced chunk changes the file: byte 1 is 7, byte 256
  // is 1793 mod 256, that is 1.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + (i >> 8));
  http_.Serve("/pkg/game.exe", body);
  const std::string url = http_.Url("/pkg/game.exe");
  Download(url);
  // Exactly one start then one finished report, with no error between.
  EXPECT_EQ(dialog_.events, (std::vector<std::string>{"start " + url, "finished " + url}));
  EXPECT_GE(dialog_.progress, 1);
  EXPECT_EQ(dir_.Read("Download/game.exe"), body);
  EXPECT_EQ(dialog_.job().parts().fileName, "game.exe");
  EXPECT_EQ(dialog_.job().total(), 120000);
}

TEST_F(DownloadDialogTest, FtpAddressesWithCredentials) {
  TempDir root;
  root.Write("pkg/game.exe", "ftp bytes");
  FtpServer server(root.path(), FtpServer::Mode::Resumable);
  Download(server.Url("/pkg/game.exe"));
  ASSERT_EQ(dialog_.events.size(), 2u);
  EXPECT_EQ(dialog_.events.back().rfind("finished ", 0), 0u);
  EXPECT_EQ(dir_.Read("Download/game.exe"), "ftp bytes");
}

TEST_F(DownloadDialogTest, AddressesThatNameNoDownloadReportErrorZero) {
  // Each bad address reports error 0 at once, with no pumping, and starts no job.
  for (const char* url : {"mailto:someone@example.com", "http://127.0.0.1/pkg/", "ftp://127.0.0.1/.."}) {
    dialog_.events.clear();
    dialog_.StartDownload(url);
    EXPECT_EQ(dialog_.events, (std::vector<std::string>{std::string("error 0 ") + url}));
  }
  dialog_.events.clear();
  // An empty address reports nothing at all.
  dialog_.StartDownload("");
  EXPECT_TRUE(dialog_.events.empty());
}

TEST_F(DownloadDialogTest, ClosingTheWindowStopsADownloadInProgress) {
  http_.Serve("/pkg/game.exe", std::string(50000, 'g'));
  // The server stops after 20000 of the 50000 bytes, keeping one read pending.
  http_.SetBehaviour("/pkg/game.exe", {.stall_after = 20000});
  dialog_.StartDownload(http_.Url("/pkg/game.exe"));
  ASSERT_TRUE(PumpUntil([&] { return !dialog_.events.empty() && standin::wininet::ReadsInProgress() == 1; }));
  dialog_.DestroyWindow();
  EXPECT_FALSE(dialog_.job().Running());
  // Only the start event: closing the window yields neither a finished nor an error report.
  EXPECT_EQ(dialog_.events.size(), 1u);
  EXPECT_EQ(standin::wininet::LiveHandles(), 0u);
  // The stalled response is let go only after the checks, so it cannot end the download first.
  http_.ReleaseStalled();
}

// ---- The application object ------------------------------------------------------

class ProbeApp : public UpdaterApp {
 public:
  int dialogs = 0;
  bool throw_from_dialog = false;
  HANDLE mutex() const { return m_hMutex; }

 protected:
  void RunMainDialog() override {
    ++dialogs;
    // Thrown by pointer, as MFC exceptions are, so InitInstance's catch reports it and deletes it.
    if (throw_from_dialog) throw new CSimpleException("更新程序出错");
  }
};

// Copies the helper program into the temporary folder and returns its Windows-form path.
std::string InstallProgram(const TempDir& dir, const std::string& relative) {
  const std::filesystem::path target = dir.File(relative);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(KESTRUP_TEST_PROGRAM, target, std::filesystem::copy_options::overwrite_existing);
  return ToWinPath(target.string());
}

// Allows 20 seconds for the exit and closes the handle either way.
DWORD WaitForExit(HANDLE process) {
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  CloseHandle(process);
  return code;
}

TEST(UpdaterAppTest, RunsTheWindowOnlyAsTheSingleCopy) {
  standin::win32::ResetUser();
  TempDir dir;
  ProbeApp app;
  const std::string other = InstallProgram(dir, "a/instance.exe");

  // Another copy holds the mutex: nothing is shown.
  HANDLE holder = LaunchProgram(other, "");
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("a/instance.exe.held"); }));
  // FALSE with no window run while the helper holds the mutex.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.dialogs, 0);
  app.ExitInstance();
  // Killing the helper releases the mutex for the next part.
  kill(static_cast<pid_t>(IsProgramRunning(other)), SIGKILL);
  EXPECT_EQ(WaitForSingleObject(holder, 20000), WAIT_OBJECT_0);
  CloseHandle(holder);

  // Alone: the window runs, and another copy started meanwhile ends at once.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.dialogs, 1);
  EXPECT_NE(app.mutex(), nullptr);
  // A helper started while the application holds the mutex exits at once with 3.
  EXPECT_EQ(WaitForExit(LaunchProgram(other, "")), 3u);
  app.ExitInstance();
  // ExitInstance closes and clears the handle, so a new helper can take the mutex again.
  EXPECT_EQ(app.mutex(), nullptr);
  HANDLE next = LaunchProgram(other, "");
  EXPECT_TRUE(WaitUntil([&] { return dir.Exists("a/instance.exe.held"); }));
  kill(static_cast<pid_t>(IsProgramRunning(other)), SIGKILL);
  EXPECT_EQ(WaitForSingleObject(next, 20000), WAIT_OBJECT_0);
  CloseHandle(next);

  // A failure escaping the window is shown with its own text.
  app.throw_from_dialog = true;
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  auto boxes = standin::win32::MessageBoxCalls();
  ASSERT_EQ(boxes.size(), 1u);
  // Exactly one box, carrying the exception's own text from GetErrorMessage.
  EXPECT_EQ(boxes[0].text, "更新程序出错");
}

TEST(KestrupProgramTest, ASecondCopyEndsAtOnce) {
  TempDir dir;
  const std::string holder_path = InstallProgram(dir, "a/instance.exe");
  HANDLE holder = LaunchProgram(holder_path, "");
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("a/instance.exe.held"); }));
  HANDLE kestrup = LaunchProgram(ToWinPath(KESTRUP_PROGRAM), "");
  ASSERT_NE(kestrup, nullptr);
  // 0, because InitInstance sets the exit code before leaving on a second copy and ExitInstance
  // returns it.
  EXPECT_EQ(WaitForExit(kestrup), 0u);
  kill(static_cast<pid_t>(IsProgramRunning(holder_path)), SIGKILL);
  EXPECT_EQ(WaitForSingleObject(holder, 20000), WAIT_OBJECT_0);
  CloseHandle(holder);
}

}  // namespace

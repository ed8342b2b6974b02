// The built Kestrup program run as a process in a temporary installation
// folder against the loopback HTTP server: a whole update, and an update
// ended from outside by SIGTERM and taken up again by the next run. The
// program shows its window as pictures in the folder HALL_WINDOW_PICTURES
// names.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_functions.h"
#include "standin/com.h"
#include "standin/win32.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "update_support.h"

namespace kestrup_test {
namespace {

using hall::testing::ToWinPath;
using hall::testing::WaitUntil;

// The registry the program reads: a file with the browser control
// registered, named to the program through its environment.
class RegistryFile {
 public:
  explicit RegistryFile(const std::string& host_path) {
    standin::com::UseRegistryFile(host_path);
    standin::com::ResetRegistry();
    HMODULE browser = LoadLibraryA("shdocvw.dll");
    auto register_server =
        browser ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(browser, "DllRegisterServer")) : nullptr;
    registered_ = register_server && register_server() == S_OK;
    standin::com::UseRegistryFile("");
    setenv("HALL_REGISTRY_FILE", host_path.c_str(), 1);
  }
  ~RegistryFile() { unsetenv("HALL_REGISTRY_FILE"); }
  bool registered() const { return registered_; }

 private:
  bool registered_ = false;
};

// The picture of the program's window: its size, the page at the top
// (white), the background below it and the status line at (120, 200).
void ExpectWindowPicture(const std::string& host_path) {
  CImage picture;
  ASSERT_TRUE(SUCCEEDED(picture.Load(ToWinPath(host_path).c_str()))) << host_path;
  ASSERT_EQ(picture.GetWidth(), 541);
  ASSERT_EQ(picture.GetHeight(), 285);
  EXPECT_EQ(picture.GetPixel(300, 180), RGB(255, 255, 255));
  EXPECT_NE(picture.GetPixel(300, 230), RGB(255, 255, 255));
  int text = 0;  // white text over a background that is nowhere this light in red
  for (int y = 200; y < 214; ++y) {
    for (int x = 120; x < 300; ++x) text += GetRValue(picture.GetPixel(x, y)) > 0xC0;
  }
  EXPECT_GT(text, 20);
}

// The pictures in a folder (host paths).
std::vector<std::string> Pictures(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
    if (e.path().extension() == ".png") found.push_back(e.path().string());
  }
  return found;
}

const Game kInstalled{"象棋", "games\\xiangqi.exe", "1.0.2.5", 1, "installer_xq_inc.exe", "installer_xq_full.exe", "", ""};
Game Offered() {
  Game offered = kInstalled;
  offered.version = "1.0.2.6";
  return offered;
}

// An installation with the program copied in (run as "Kestrup" from there),
// the browser control registered, "version.xml" with one game and the
// update server offering its next version.
class ProgramInstallation : public Scenario {
 public:
  ProgramInstallation() : program_(install.dir().File("Kestrup")), registry_(install.dir().File("registry.reg")) {
    std::filesystem::copy_file(KESTRUP_PROGRAM, program_);
    Install({kInstalled});
    Offer({Offered()});
  }
  bool registered() const { return registry_.registered(); }

  // Starts the program with its window pictures going to `pictures`.
  PROCESS_INFORMATION Start(const std::string& pictures) const {
    setenv("HALL_WINDOW_PICTURES", pictures.c_str(), 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(ToWinPath(program_).c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    unsetenv("HALL_WINDOW_PICTURES");
    EXPECT_TRUE(started);
    return process;
  }

  // Waits for the program to end (bounded); its exit code, -1 reaching the
  // host as 255. STILL_ACTIVE when it did not end.
  static DWORD EndOf(PROCESS_INFORMATION& process) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }

 private:
  std::string program_;
  RegistryFile registry_;
};

// The program runs on its own clock: the waits for it run on the real one,
// not on the fast clock of the dialog's tests.
class KestrupProgramTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
  }
};

TEST_F(KestrupProgramTest, UpdatesAnInstallationAndStartsTheHall) {
  struct Case {
    const char* what;
    bool good_description;
    DWORD exit_code;  // -1 reaches the host as 255
  } cases[] = {{"an increment", true, 0}, {"an unreadable description", false, 255}};
  // The window's pictures stay in the build's bin folder, for a person to
  // look at: the update run's, not the failed one's.
  const std::string pictures = (std::filesystem::current_path() / "kestrup_window_pictures").string();
  std::filesystem::remove_all(pictures);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramInstallation s;
    ASSERT_TRUE(s.registered());
    const std::string before = s.VersionXml();
    if (!c.good_description) s.http.Serve("/desc/update.xml", "<Update/>");

    PROCESS_INFORMATION process = s.Start(c.good_description ? pictures : "");
    EXPECT_EQ(ProgramInstallation::EndOf(process), c.exit_code);

    if (c.good_description) {
      const std::vector<std::string> shown = Pictures(pictures);
      ASSERT_EQ(shown.size(), 1u);  // one window
      ExpectWindowPicture(shown[0]);
      EXPECT_EQ(s.Requested(), (std::vector<std::string>{"/desc/update.xml", "/pkg/installer_xq_inc.exe"}));
      EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_inc.exe hall=0"}));
      EXPECT_TRUE(s.install.WaitForHallStart());
      EXPECT_EQ(s.VersionXml(), s.Recorded({Offered()}));
    } else {
      EXPECT_EQ(s.Requested(), (std::vector<std::string>{"/desc/update.xml"}));
      EXPECT_TRUE(s.Installers().empty());
      EXPECT_EQ(s.HallStarts(), 0);
      EXPECT_EQ(s.VersionXml(), before);
    }
  }
}

// SIGTERM in the middle of a package's download closes the window as the
// user would: the program ends with 0, keeps the partial download with its
// record and lets go of its single-instance name; the next run continues
// the download where it stopped and finishes the update.
TEST_F(KestrupProgramTest, SigtermEndsItAsTheUserWouldAndTheNextRunResumes) {
  constexpr int64_t kPartial = 3 * 10240;  // whole reads of the worker
  const std::string package = "/pkg/installer_xq_inc.exe";
  const std::string temp = "Download/installer_xq_inc.exe.tmp";
  ProgramInstallation s;
  ASSERT_TRUE(s.registered());
  // The package must run as an installer, so it is the test program, but
  // padded behind its end (which the loader ignores) by twice the stall
  // point: it goes on past that point whatever size the build gives the
  // program, and the installer runs only if the resumed file is whole.
  s.http.Serve(package, TestProgramBytes() + std::string(2 * kPartial, '\0'));
  const std::string before = s.VersionXml();
  hall::testing::HttpServer::Behaviour stall;
  stall.stall_after = kPartial;
  s.http.SetBehaviour(package, stall);
  hall::testing::TempDir pictures;

  PROCESS_INFORMATION first = s.Start(pictures.path());
  const bool partial = WaitUntil([&] { return s.install.dir().Read(temp).size() == kPartial; }, std::chrono::minutes(2));
  // The window is up: it has shown itself.
  const bool shown = WaitUntil([&] { return !Pictures(pictures.path()).empty(); }, std::chrono::minutes(1));
  const bool waiting =
      WaitUntil([&] { return hall::testing::WaitsInPoll(static_cast<pid_t>(first.dwProcessId)); },
                std::chrono::minutes(1));
  EXPECT_TRUE(partial);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(waiting) << "the program never waited for its messages";
  EXPECT_EQ(kill(static_cast<pid_t>(first.dwProcessId), SIGTERM), 0);
  EXPECT_EQ(ProgramInstallation::EndOf(first), 0u);
  s.http.ReleaseStalled();

  EXPECT_EQ(s.install.dir().Read(temp).size(), static_cast<size_t>(kPartial));
  EXPECT_TRUE(s.install.dir().Exists(temp + ".resume"));
  EXPECT_TRUE(s.Installers().empty());
  EXPECT_EQ(s.HallStarts(), 0);  // closed, not through the exit button
  EXPECT_EQ(s.VersionXml(), before);
  const std::vector<std::string> last_look = Pictures(pictures.path());
  ASSERT_EQ(last_look.size(), 1u);
  ExpectWindowPicture(last_look[0]);
  bool taken = true;
  HANDLE name = CreateInstanceMutex(&taken);
  EXPECT_NE(name, nullptr);
  EXPECT_FALSE(taken);
  if (name) CloseHandle(name);

  s.http.SetBehaviour(package, {});
  PROCESS_INFORMATION second = s.Start("");
  EXPECT_EQ(ProgramInstallation::EndOf(second), 0u);
  const auto requests = s.http.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().target, package);
  EXPECT_EQ(requests.back().headers.count("range") ? requests.back().headers.at("range") : "",
            "bytes=" + std::to_string(kPartial) + "-");
  EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_inc.exe hall=0"}));
  EXPECT_EQ(s.VersionXml(), s.Recorded({Offered()}));
  EXPECT_TRUE(s.install.WaitForHallStart());
  EXPECT_FALSE(s.install.dir().Exists(temp));
}

}  // namespace
}  // namespace kestrup_test

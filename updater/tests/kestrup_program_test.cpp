// The built Kestrup program run as a process in a temporary installation
// folder against the loopback HTTP server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "process_functions.h"
#include "standin/com.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"
#include "update_support.h"

namespace kestrup_test {
namespace {

using hall::testing::ToWinPath;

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

// The picture the program left: its window at its size, the page at the
// top (white), the background below it and the status line at (120, 200).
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    const std::string program = s.install.dir().File("Kestrup");
    std::filesystem::copy_file(KESTRUP_PROGRAM, program);
    RegistryFile registry(s.install.dir().File("registry.reg"));
    ASSERT_TRUE(registry.registered());
    const Game installed{"象棋", "games\\xiangqi.exe", "1.0.2.5", 1, "installer_xq_inc.exe", "installer_xq_full.exe", "",
                         ""};
    Game offered = installed;
    offered.version = "1.0.2.6";
    s.Install({installed});
    const std::string before = s.VersionXml();
    s.Offer({offered});
    if (!c.good_description) s.http.Serve("/desc/update.xml", "<Update/>");

    // The browser control in the program keeps a picture of the window, for
    // a person to look at: the update run's, not the failed one's.
    const std::string picture = (std::filesystem::current_path() / "kestrup_process_window.png").string();
    if (c.good_description) {
      std::filesystem::remove(picture);
      setenv("HALL_BROWSER_SNAPSHOT", picture.c_str(), 1);
    }
    HANDLE process = LaunchProgram(ToWinPath(program), "");
    unsetenv("HALL_BROWSER_SNAPSHOT");
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(WaitForSingleObject(process, 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    CloseHandle(process);
    EXPECT_EQ(code, c.exit_code);
    if (c.good_description) ExpectWindowPicture(picture);

    if (c.good_description) {
      EXPECT_EQ(s.Requested(), (std::vector<std::string>{"/desc/update.xml", "/pkg/installer_xq_inc.exe"}));
      EXPECT_EQ(s.Installers(), (std::vector<std::string>{"installer_xq_inc.exe hall=0"}));
      EXPECT_TRUE(s.install.WaitForHallStart());
      EXPECT_EQ(s.VersionXml(), s.Recorded({offered}));
    } else {
      EXPECT_EQ(s.Requested(), (std::vector<std::string>{"/desc/update.xml"}));
      EXPECT_TRUE(s.Installers().empty());
      EXPECT_EQ(s.HallStarts(), 0);
      EXPECT_EQ(s.VersionXml(), before);
    }
  }
}

}  // namespace
}  // namespace kestrup_test

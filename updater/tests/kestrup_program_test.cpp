// The built Kestrup program run as a process in a temporary installation
// folder against the loopback HTTP server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "process_functions.h"
#include "standin/com.h"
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

using KestrupProgramTest = UpdateTest;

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

    HANDLE process = LaunchProgram(ToWinPath(program), "");
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(WaitForSingleObject(process, 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    CloseHandle(process);
    EXPECT_EQ(code, c.exit_code);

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

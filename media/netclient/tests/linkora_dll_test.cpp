// "Linkora.dll" loaded by name, as the controller's process loads it: its
// eight exports by their plain names, Windows Sockets started while it is
// loaded, and a login and logout through the resolved functions.

#include <gtest/gtest.h>

#include "Linkora.h"
#include "notify_window.h"
#include "standin/winsock.h"
#include "testing/media_server.h"
#include "testing/wait.h"
#include "win32/module.h"

using hall::testing::MediaServer;
using hall::testing::WaitUntil;

namespace {

// The plain, undecorated names that the controller's process resolves; each must be found in the
// loaded module.
const char* const kExports[] = {"Linkora_Open",           "Linkora_Close",         "Linkora_WriteAudioData",
                                "Linkora_WriteVideoData", "Linkora_StartRecvAudio", "Linkora_StopRecvAudio",
                                "Linkora_StartRecvVideo", "Linkora_StopRecvVideo"};

// Casts GetProcAddress's result to the function type F. A missing name yields null, which the
// ASSERT after the lookups catches.
template <class F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

TEST(LinkoraLibrary, ExportsItsEightNamesAndRunsSocketsWhileLoaded) {
  // Loading must start Windows Sockets once more and FreeLibrary must undo it, so the count is
  // taken before the load.
  const int startups = standin::winsock::StartupCount();
  HMODULE module = LoadLibraryA("Linkora.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(standin::winsock::StartupCount(), startups + 1);
  for (const char* name : kExports) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;

  auto open = Export<decltype(&Linkora_Open)>(module, "Linkora_Open");
  auto close = Export<decltype(&Linkora_Close)>(module, "Linkora_Close");
  ASSERT_TRUE(open && close);
  {
    MediaServer server;
    client_test::NotifyWindow window;
    Linkora_Handle client =
        open(7, 3, 901, "127.0.0.1", server.port(), window.hwnd(), client_test::NotifyWindow::kMessage);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return window.Codes() == std::vector<WPARAM>{AVN_LOGIN_SUCCESS}; }));
    close(client);
    // Closing through the resolved export logs the client out at the server.
    EXPECT_TRUE(WaitUntil([&] { return !server.IsLoggedIn(901); }));
    EXPECT_TRUE(server.Violations().empty());
  }
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(standin::winsock::StartupCount(), startups);
}

}  // namespace

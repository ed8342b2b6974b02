// A host of the installed Palnest library, as the hall program is: its
// application object and main window, the friend service made and reached
// through its singleton, the own user set, a user blacklisted and another
// asked to be a friend, the friend list shown; then the service ended, which
// takes its windows with it. Prints each step; exits with 0 when every
// check held, 1 otherwise.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Palnest/FriendService.h"

namespace {

// Window titles the module shows, in GBK as all its text: the friend list's
// and the friend request's, which names the user the host gave.
constexpr char kListTitle[] = "游戏好友";
constexpr char kRequestTitle[] = "您将加 张三 为好友...";

int g_failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++g_failures;
}

bool IsShown(const char* title) {
  HWND window = ::FindWindowA(nullptr, title);
  return window != nullptr && ::IsWindowVisible(window);
}

// Dispatches what the windows have queued, as the host's loop would.
void Pump() {
  MSG m;
  for (int i = 0; i < 100000 && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
}

}  // namespace

int main() {
  CWinApp app("palnest_host");
  CWnd hall;
  if (!hall.CreateEx(0, AfxRegisterWndClass(0), "大厅", WS_POPUP | WS_VISIBLE, 100, 100, 800, 600, nullptr, nullptr)) {
    std::printf("FAILED: the host window\n");
    return 1;
  }
  app.m_pMainWnd = &hall;

  Check(CFriendService::getSingletonPtr() == nullptr, "no service before the host makes one");
  auto service = std::make_unique<CFriendService>();
  Check(CFriendService::getSingletonPtr() == service.get(), "the service is the singleton");
  Check(&Singleton<CFriendService>::getSingleton() == service.get(), "reached through its singleton base");

  tagUserData me{};
  me.userID = 12345;
  std::snprintf(me.nickName, sizeof me.nickName, "%s", "我自己");
  service->SetMe(me, "login-key");
  Check(service->AddBlack(3003, 503, 1, false, "user3003", "李四"), "a user blacklisted");
  Check(service->AddFriend(2001, "张三"), "a friend request opened");
  service->ShowMainWindow(true);
  Pump();
  Check(IsShown(kListTitle), "the friend list is shown");
  Check(IsShown(kRequestTitle), "the friend request window is shown");

  service.reset();
  Pump();
  Check(CFriendService::getSingletonPtr() == nullptr, "the singleton goes with the service");
  Check(::FindWindowA(nullptr, kListTitle) == nullptr, "the friend list goes with the service");
  Check(::FindWindowA(nullptr, kRequestTitle) == nullptr, "the request window goes with the service");

  app.m_pMainWnd = nullptr;
  hall.DestroyWindow();
  return g_failures == 0 ? 0 : 1;
}

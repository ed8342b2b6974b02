// A game on the installed Sprocade engine, headless: CreateSprocade, init in
// the game's window (device and sound), start, the message loop delivering
// frames to a listener that draws a green square, DestroySprocade from the
// game's own message after a few frames. Prints each check; exits with 0
// when every one held, 1 otherwise.

#include <windows.h>

#include <cstdio>

#include "sprocade/engine_core.h"
#include "sprocade/engine_wrapper.h"
#include "standin/d3d8.h"

namespace {

// Private message for the game's own window, taken from the WM_APP range so it cannot clash with
// system messages. The listener posts it, and GameProc tears the engine down when it arrives.
constexpr UINT kFinish = WM_APP + 1;
// If frames never arrive, this timer fires after kGiveUpMs, and GameProc quits with code 1. That
// code shows up as msg.wParam after the loop.
constexpr UINT_PTR kGiveUpTimer = 77;
constexpr UINT kGiveUpMs = 20000;
constexpr int kFrames = 5;
constexpr uint32_t kGreen = 0xFF20C040;

// Kept global so GameProc can pass its address to DestroySprocade. The final check then expects it
// to be null.
EngineWrapper* g_engine = nullptr;
HWND g_game = nullptr;
int g_failures = 0;

// Each failed check raises g_failures, which decides main's exit code.
void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++g_failures;
}

class Listener : public FrameListener {
 public:
  void update(float) override { ++updates; }

  // Every frame draws the same quad with corners (40,30) to (120,90). Pixel (80,60) falls inside
  // it and (10,10) outside, which is what main checks on the last frame.
  void render() override {
    ++renders;
    Quad square{};
    const float corners[4][2] = {{40, 30}, {120, 30}, {120, 90}, {40, 90}};
    for (int i = 0; i < 4; ++i) square.v[i] = Vertex{corners[i][0], corners[i][1], 0.5f, kGreen, 0, 0};
    square.blend = BlendDefault;
    GetEngineCore()->Gfx_DrawQuad(&square);
    // finishing makes the message go out only once, because render keeps running until the loop
    // handles kFinish.
    if (renders >= kFrames && updates >= kFrames && !finishing) {
      finishing = true;
      // Posting defers the teardown to the message loop, so DestroySprocade does not run inside
      // the engine's own render call.
      PostMessageA(g_game, kFinish, 0, 0);
    }
  }

  int updates = 0;
  int renders = 0;
  bool finishing = false;
};

LRESULT CALLBACK GameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case kFinish:
      // The final check expects both g_engine and GetEngineCore() to be null afterwards.
      DestroySprocade(&g_engine);
      // Exit code 0 ends the loop in main and marks a normal finish.
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wparam == kGiveUpTimer) PostQuitMessage(1);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = GameProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SprocadeHost";
  RegisterClassA(&wc);
  g_game = CreateWindowExA(0, "SprocadeHost", "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                           nullptr, wc.hInstance, nullptr);
  g_engine = CreateSprocade();
  if (g_game == nullptr || g_engine == nullptr) {
    std::printf("FAILED: the game window and the engine\n");
    return 1;
  }
  // The engine renders at 320x240 from (0,0) inside the 400x300 window. The last-frame check
  // expects that size.
  const bool started = g_engine->init(g_game, 0, 0, 320, 240);
  Check(started, "the engine starts, its sound library loaded by name");
  // Without a started engine there is nothing to loop over, so everything is torn down here and
  // main returns 1.
  if (!started) {
    DestroySprocade(&g_engine);
    DestroyWindow(g_game);
    return 1;
  }
  Listener listener;
  g_engine->setListener(&listener);
  g_engine->start(60);
  SetTimer(g_game, kGiveUpTimer, kGiveUpMs, nullptr);
  MSG msg;
  // GetMessageA returns 0 on WM_QUIT and -1 on error, so "> 0" ends the loop in both cases.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // After WM_QUIT, wParam carries the PostQuitMessage code: 0 from kFinish, 1 from the give-up
  // timer.
  Check(msg.wParam == 0, "the game ended on its own message, not on the give-up timer");
  Check(listener.renders >= kFrames && listener.updates >= kFrames, "frames were updated and drawn");
  // The engine is already destroyed here, so only the recorded last presented image can be
  // inspected.
  const standin::d3d8::Image frame = standin::d3d8::LastPresented().image;
  Check(frame.width == 320 && frame.height == 240 && frame.At(80, 60) == kGreen && frame.At(10, 10) != kGreen,
        "the last frame shows the green square");
  Check(g_engine == nullptr && GetEngineCore() == nullptr, "the engine is gone");
  // The window outlives the loop, so the timer is removed before the window is destroyed.
  KillTimer(g_game, kGiveUpTimer);
  DestroyWindow(g_game);
  return g_failures == 0 ? 0 : 1;
}

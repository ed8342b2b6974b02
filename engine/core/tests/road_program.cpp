// The engine's whole road as a game takes it, headless: CreateSprocade, init
// in a host window, start(60), the host's message loop delivering the frame
// timers, a listener that updates and draws a sprite, an animation, a
// distortion mesh and a particle system, then DestroySprocade, after which
// the loop ends on the quit message. Run by sprocade_road_test with the
// folder of its images as the only argument.
//
// Prints what it saw, one "name value" pair a line; saves the last frame
// presented before the shut-down as "sprocade_road.png" in the current
// folder. Exits with the quit message's code.

#include <windows.h>

#include <cstdio>
#include <string>

#include "sprocade/animate.h"
#include "sprocade/distortion_mesh.h"
#include "sprocade/engine_core.h"
#include "sprocade/engine_wrapper.h"
#include "sprocade/gui.h"
#include "sprocade/particle_system.h"
#include "sprocade/resource_cache.h"
#include "sprocade/sprite.h"
#include "standin/d3d8.h"
#include "standin/gdi.h"

namespace {

using KVSprocade::Animate;
using KVSprocade::DistortionMesh;
using KVSprocade::ParticleSystem;
using KVSprocade::Rect;
using KVSprocade::Size;
using KVSprocade::Sprite;

constexpr UINT kFinish = WM_APP + 1;
constexpr UINT_PTR kGiveUpTimer = 77;
constexpr UINT kGiveUpMs = 20000;
constexpr int kGiveUpCode = 3;
constexpr int kFrames = 5;

EngineWrapper* g_engine = nullptr;
HWND g_host = nullptr;

// What the game draws, made once the engine runs.
struct Scene {
  Sprite sprite;
  Animate animate;
  DistortionMesh mesh{3, 3};
  Sprite dot;
  ParticleSystem* particles = nullptr;

  bool Load() {
    Rect strip(0, 0, 32, 16);
    if (!sprite.LoadImage("red.png") || sprite.IsNull()) return false;
    if (!animate.LoadImage("strip.png", &strip, 0) || animate.IsNull()) return false;
    if (!mesh.LoadImage("green.png") || !mesh.GetTexture()) return false;
    if (!dot.LoadImage("dot.png") || dot.IsNull()) return false;
    // Two cells, red then blue: played in reverse it starts on the blue one
    // and, at half a frame a second, stays there for the run.
    animate.AutoSpliteFrame(Size(16, 16), nullptr);
    animate.SetPosition(60, 10);
    animate.SetAnimSpeed(0.5f);
    animate.SetMode(Animate::ModeReverse | Animate::ModeLoop);
    animate.Play();
    // The bottom-right node pulled out by (8, 8).
    mesh.SetDisplacement(2, 2, 8, 8, DistortionMesh::DispNode);
    dot.SetHotSpot(2, 2);
    particles = new ParticleSystem("spark.psi", &dot);
    if (!particles->info.sprite) return false;
    particles->FireAt(250, 150);
    return true;
  }
  ~Scene() { delete particles; }
};

class RoadListener : public FrameListener {
 public:
  explicit RoadListener(Scene& scene) : scene_(scene) {}

  void update(float dt) override {
    ++updates;
    if (dt <= 0.0f || dt > 0.2f) ++bad_steps;
    scene_.animate.Update(dt);
    scene_.particles->Update(dt);
  }

  void render() override {
    ++renders;
    scene_.sprite.DrawSprite(10, 10);
    scene_.animate.Render();
    scene_.mesh.Render(10, 60);
    scene_.particles->Render();
    if (renders == 1) g_engine->log("frame %d: 100%% drawn", renders);
    // The shut-down comes from the host's own message, not from inside a
    // frame.
    if (renders >= kFrames && updates >= kFrames && !finishing) {
      finishing = true;
      PostMessageA(g_host, kFinish, 0, 0);
    }
  }

  int updates = 0;
  int renders = 0;
  int bad_steps = 0;
  bool finishing = false;

 private:
  Scene& scene_;
};

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case kFinish:
      standin::d3d8::SavePng(standin::d3d8::LastPresented().image, "sprocade_road.png");
      DestroySprocade(&g_engine);
      return 0;
    case WM_TIMER:
      if (wparam == kGiveUpTimer) PostQuitMessage(kGiveUpCode);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

HWND MakeHost() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "RoadHost";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "RoadHost", "road", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

void Print(const char* name, long value) { std::printf("%s %ld\n", name, value); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_host = MakeHost();
  int fonts_before = standin::gdi::Live().fonts;
  g_engine = CreateSprocade();
  if (!g_host || !g_engine) return 2;
  g_engine->setResourceRoot(std::string(argv[1]));
  if (!g_engine->init(g_host, 0, 0, 320, 240)) {
    std::printf("init failed\n");
    return 2;
  }
  Print("fonts_made", standin::gdi::Live().fonts - fonts_before);
  KVSprocade::UISystem* ui = KVSprocade::UISystem::getSingletonPtr();
  Print("gui_sheet_root", ui && ui->getGUISheet() && ui->getGUISheet()->GetName() == "root");
  HWND engine_window = g_engine->getWindowHandle();
  int code = 0;
  {
    Scene scene;
    if (!scene.Load()) {
      std::printf("load failed\n");
      return 2;
    }
    RoadListener listener(scene);
    g_engine->setListener(&listener);
    g_engine->start(60);
    SetTimer(g_host, kGiveUpTimer, kGiveUpMs, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    code = static_cast<int>(msg.wParam);
    Print("quit", code);
    Print("renders", listener.renders);
    Print("updates", listener.updates);
    Print("bad_steps", listener.bad_steps);
    Print("wrapper_gone", g_engine == nullptr);
    Print("core_gone", GetEngineCore() == nullptr);
    Print("cache_gone", ResourceCache::Get() == nullptr);
    Print("player_gone", SoundPlayer::Get() == nullptr);
    Print("ui_gone", KVSprocade::UISystem::getSingletonPtr() == nullptr);
    Print("window_manager_gone", KVSprocade::WindowManager::getSingletonPtr() == nullptr);
    Print("cursor_gone", KVSprocade::MouseCursor::getSingletonPtr() == nullptr);
    Print("gui_windows_left", static_cast<long>(KVSprocade::Window::GetLiveWindowCount()));
    Print("engine_window_alive", IsWindow(engine_window) ? 1 : 0);
    Print("d3d_objects", standin::d3d8::Live().Total());
    Print("fonts_left", standin::gdi::Live().fonts - fonts_before);
  }
  // The game's own objects went after the engine: they found no core.
  Print("core_after_objects", GetEngineCore() == nullptr ? 0 : 1);
  DestroyWindow(g_host);
  return code;
}

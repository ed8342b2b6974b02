// The engine's whole road as a game takes it, headless: CreateSprocade, init
// in a host window, start(60), the host's message loop delivering the frame
// timers, a listener that updates and draws a sprite, an animation, a
// distortion mesh and a particle system, then DestroySprocade, after which
// the loop ends on the quit message. Run by hand, or by sprocade_road_test.
//
// Prints what it saw, one "name value" pair a line, between lines that say
// what it does (each starting "sprocade_road:"); saves the last frame
// presented before the shut-down as "sprocade_road.png" in the current
// folder. Exits with the quit message's code, or 2 when it cannot run.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "road_assets.h"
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
#include "testing/temp_dir.h"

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
constexpr int kCannotRun = 2;
constexpr const char* kFrameFile = "sprocade_road.png";

constexpr const char* kUsage =
    "usage: sprocade_road [FOLDER]\n"
    "Runs a small headless game on the Sprocade engine: a sprite, an animation, a\n"
    "distortion mesh and a particle system, drawn at 60 frames a second for a few\n"
    "frames; then shuts the engine down and reports what it left behind.\n"
    "FOLDER holds the game's assets (red.png, strip.png, green.png, dot.png,\n"
    "spark.psi); without it the program writes them to a temporary folder first.\n"
    "The last frame is saved as sprocade_road.png in the current folder, the\n"
    "engine's log as Sprocade.log beside the program.\n";

EngineWrapper* g_engine = nullptr;
HWND g_host = nullptr;
bool g_frame_saved = false;

// What the game draws, made once the engine runs.
struct Scene {
  Sprite sprite;
  Animate animate;
  DistortionMesh mesh{3, 3};
  Sprite dot;
  ParticleSystem* particles = nullptr;

  // Loads every asset; the name of the first that failed, or null.
  const char* Load() {
    Rect strip(0, 0, 32, 16);
    if (!sprite.LoadImage(road::kSprite) || sprite.IsNull()) return road::kSprite;
    if (!animate.LoadImage(road::kStrip, &strip, 0) || animate.IsNull()) return road::kStrip;
    if (!mesh.LoadImage(road::kMesh) || !mesh.GetTexture()) return road::kMesh;
    if (!dot.LoadImage(road::kDot) || dot.IsNull()) return road::kDot;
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
    particles = new ParticleSystem(road::kSpark, &dot);
    if (!particles->info.sprite) return road::kSpark;
    particles->FireAt(250, 150);
    return nullptr;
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
      g_frame_saved = standin::d3d8::SavePng(standin::d3d8::LastPresented().image, kFrameFile);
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

int CannotRun(const std::string& why) {
  std::fprintf(stderr, "sprocade_road: %s\n", why.c_str());
  return kCannotRun;
}

// The engine goes first, as on the game's own road, then its host window.
int CannotRunAfterStart(const std::string& why) {
  DestroySprocade(&g_engine);
  DestroyWindow(g_host);
  return CannotRun(why);
}

// A folder as the engine's resource root, to which asset names are joined:
// absolute (a relative one is taken in the current folder), in Windows form
// and ending in '\'.
std::string ResourceRoot(std::string folder) {
  const bool absolute = folder[0] == '/' || folder[0] == '\\' || (folder.size() > 1 && folder[1] == ':');
  if (!absolute) folder = std::filesystem::current_path().string() + "/" + folder;
  folder = hall::testing::ToWinPath(folder);
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Why an asset of the root did not load.
std::string WhyNotLoaded(const std::string& root, const char* asset) {
  std::string what = std::string(asset) + " in " + root;
  if (GetFileAttributesA((root + asset).c_str()) == INVALID_FILE_ATTRIBUTES) return what + " is missing";
  if (std::strcmp(asset, road::kSpark) == 0) return what + " is not a particle file";
  return what + " is not an image the engine reads";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : kCannotRun;
  }
  // Without a folder the game runs on assets of its own, in a temporary
  // folder that goes when the program ends.
  std::optional<hall::testing::TempDir> own_assets;
  std::string root;
  if (argc == 2) {
    root = ResourceRoot(argv[1]);
    if (!IsFolder(root)) return CannotRun("no asset folder " + root);
  } else {
    own_assets.emplace();
    if (!road::WriteAssets(own_assets->path())) return CannotRun("cannot write the assets to " + own_assets->path());
    root = own_assets->WinPath();
    std::printf("sprocade_road: no asset folder given: wrote the game's assets to %s (removed at the end)\n",
                own_assets->path().c_str());
  }
  g_host = MakeHost();
  int fonts_before = standin::gdi::Live().fonts;
  g_engine = CreateSprocade();
  if (!g_host || !g_engine) return CannotRun("cannot create the host window or the engine");
  g_engine->setResourceRoot(root);
  if (!g_engine->init(g_host, 0, 0, 320, 240)) {
    return CannotRunAfterStart("the engine did not start");
  }
  Print("fonts_made", standin::gdi::Live().fonts - fonts_before);
  KVSprocade::UISystem* ui = KVSprocade::UISystem::getSingletonPtr();
  Print("gui_sheet_root", ui && ui->getGUISheet() && ui->getGUISheet()->GetName() == "root");
  HWND engine_window = g_engine->getWindowHandle();
  int code = 0;
  {
    Scene scene;
    if (const char* failed = scene.Load()) {
      return CannotRunAfterStart(WhyNotLoaded(root, failed));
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
  std::printf("sprocade_road: ran the game with the assets of %s and shut the engine down; quit code %d\n",
              root.c_str(), code);
  std::printf("sprocade_road: %s the last frame as %s\n", g_frame_saved ? "saved" : "could not save",
              (std::filesystem::current_path() / kFrameFile).string().c_str());
  return code;
}

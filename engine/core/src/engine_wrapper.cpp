#include "sprocade/engine_wrapper.h"

#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <new>

#include "sprocade/engine_core.h"
#include "sprocade/font.h"
#include "sprocade/frame_driver.h"
#include "sprocade/resource_cache.h"
#include "sprocade/ui_system.h"
#include "sprocade/window.h"
#include "sprocade/window_manager.h"
#include "text.h"

namespace {

EngineWrapper* g_wrapper = nullptr;

constexpr const char* kLogFile = "Sprocade.log";
constexpr int kTargetSize = 512;
// The default font: 宋体 of height 12, normal weight.
constexpr const char* kFontFace = "宋体";
constexpr int kFontHeight = 12;
constexpr DWORD kFontPitchAndFamily = 0x20;
// Moves and sizes the engine window without touching its z-order, drawing
// or copying its bits.
constexpr UINT kMoveFlags = SWP_NOZORDER | SWP_NOREDRAW | SWP_NOCOPYBITS;

EngineCore* CoreOnDemand() {
  EngineCore* core = GetEngineCore();
  return core ? core : CreateEngineCore(kEngineCoreVersion);
}

}  // namespace

// ---- Exports --------------------------------------------------------------------------------

EngineWrapper* CreateSprocade() {
  if (!g_wrapper) g_wrapper = new (std::nothrow) EngineWrapper();
  return g_wrapper;
}

void DestroySprocade(EngineWrapper** wrapper) {
  if (!wrapper || !*wrapper) return;
  // Only one wrapper lives at a time: any other pointer is a stale copy
  // whose wrapper has already gone.
  if (*wrapper == g_wrapper) {
    g_wrapper = nullptr;
    delete *wrapper;
  }
  *wrapper = nullptr;
}

int Random_Int(int min, int max) { return CoreOnDemand()->Random_Int(min, max); }

float Random_Float(float min, float max) { return CoreOnDemand()->Random_Float(min, max); }

// ---- Life ---------------------------------------------------------------------------------------

EngineWrapper::EngineWrapper() : default_font_(std::make_unique<KVSprocade::Font>()) {}

EngineWrapper::~EngineWrapper() {
  shutdown();
  // A listener of this run must not be called by a later one.
  FrameDriver::Get().setListener(nullptr);
  ReleaseServices();
  // A core made since the shut-down (Random_Int, a game's mesh or particle
  // system) is shut down and deleted as well: no core outlives the wrapper.
  if (EngineCore* late = GetEngineCore()) {
    ForgetEngineCore();
    DiscardEngineCore(late);
  }
  DestroyDefaultFont();
  if (own_font_) DeleteObject(own_font_);
}

EngineCore* EngineWrapper::Core() const { return holds_core_ ? GetEngineCore() : nullptr; }

bool EngineWrapper::init(HWND parent, int x, int y, int width, int height) {
  if (initialised_) return false;
  ReleaseServices();
  EngineCore* core = CreateEngineCore(kEngineCoreVersion);
  if (!core) return false;
  holds_core_ = true;
  ui_ = std::make_unique<KVSprocade::UISystem>();
  cache_ = std::make_unique<ResourceCache>();
  player_ = std::make_unique<SoundPlayer>();
  CreateSheet();

  core->System_SetState(State_LogFile, kLogFile);
  core->System_SetState(State_Windowed, true);
  core->System_SetState(State_ParentWindow, parent);
  core->System_SetState(State_ScreenBpp, 32);
  core->System_SetState(State_UseSound, true);
  core->System_SetState(State_UserFlag, false);
  if (!core->System_Initiate()) {
    ShutdownCore();
    ReleaseServices();
    return false;
  }
  initialised_ = true;

  std::srand(static_cast<unsigned>(std::time(nullptr)));
  core->Random_Seed(0);
  setWindowRect(x, y, width, height);
  HFONT previous = own_font_;
  own_font_ = CreateFontA(kFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, kFontPitchAndFamily,
                          kFontFace);
  setFont(own_font_);
  // The font of an earlier run, once the default font has let go of it.
  if (previous) DeleteObject(previous);
  target_ = core->Target_Create(kTargetSize, kTargetSize, false);
  return true;
}

bool EngineWrapper::shutdown() {
  FrameDriver::Get().stop();
  ShutdownCore();
  return true;
}

void EngineWrapper::ShutdownCore() {
  initialised_ = false;
  EngineCore* core = Core();
  holds_core_ = false;
  if (!core) return;
  core->Target_Free(target_);
  target_ = 0;
  core->System_Shutdown();
  core->Release();
  // Still there: other holders count on it. They find no core from now on
  // and skip their releases; the wrapper deletes it after its services.
  if (EngineCore* left = GetEngineCore()) {
    forgotten_ = left;
    ForgetEngineCore();
  }
}

void EngineWrapper::ReleaseServices() {
  ui_.reset();
  cache_.reset();
  player_.reset();
  DiscardEngineCore(forgotten_);
  forgotten_ = nullptr;
}

// ---- Frames ---------------------------------------------------------------------------------------

bool EngineWrapper::start(int fps) {
  setFps(fps);
  FrameDriver::Get().start();
  return true;
}

void EngineWrapper::pause() {
  paused_ = true;
  resumed_ = false;
  FrameDriver::Get().stop();
}

void EngineWrapper::resume() {
  paused_ = false;
  resumed_ = true;
  FrameDriver::Get().start();
}

void EngineWrapper::setListener(FrameListener* listener) { FrameDriver::Get().setListener(listener); }

float EngineWrapper::getFrameDelta() { return FrameDriver::Get().getFrameDelta(); }

void EngineWrapper::setFps(int fps) { FrameDriver::Get().setFps(fps); }

// ---- Window and GUI position ------------------------------------------------------------------------

void EngineWrapper::setWindowRect(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  EngineCore* core = Core();
  HWND window = core ? core->System_GetState(State_Window) : nullptr;
  if (!window) return;
  SetWindowPos(window, nullptr, x, y, width, height, kMoveFlags);
  core->System_SetState(State_ScreenWidth, width);
  core->System_SetState(State_ScreenHeight, height);
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  SetSheetRect(x, y, width, height);
}

void EngineWrapper::resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  EngineCore* core = Core();
  HWND window = core ? core->System_GetState(State_Window) : nullptr;
  if (!window) return;
  RECT client{};
  GetClientRect(window, &client);
  SetWindowPos(window, nullptr, x_ + client.left, y_ + client.top, width, height, kMoveFlags);
  core->System_SetState(State_ScreenWidth, width);
  core->System_SetState(State_ScreenHeight, height);
  width_ = width;
  height_ = height;
  SetSheetRect(x_, y_, width, height);
}

void EngineWrapper::setGuiPosition(int x, int y) {
  if (!Core()) return;
  x_ = x;
  y_ = y;
  SetSheetRect(x, y, width_, height_);
}

HWND EngineWrapper::getWindowHandle() {
  EngineCore* core = Core();
  return core ? core->System_GetState(State_Window) : nullptr;
}

// ---- Sounds, packs, fonts -------------------------------------------------------------------------

bool EngineWrapper::playSound(const std::string& name, bool loop) {
  return player_ ? player_->play(name, loop, true) : false;
}

bool EngineWrapper::stopSound(const std::string& name) {
  if (player_) player_->stop(name);
  return true;
}

DWORD EngineWrapper::playEffect(const std::string& name) {
  EngineCore* core = Core();
  if (!core || !cache_) return 0;
  uint32_t effect = cache_->findEffect(name);
  if (!effect) effect = cache_->getEffect(name);
  return core->Effect_PlayEx(effect, 100, 0, 1.0f, false);
}

void EngineWrapper::reserved(uint32_t) {}

void EngineWrapper::setResourceRoot(std::string root) { SetResourceRoot(root); }

void EngineWrapper::attachPack(std::string name, std::string password) {
  if (cache_) cache_->attachPack(name, password);
}

void EngineWrapper::removePack(std::string name) {
  if (cache_) cache_->removePack(name);
}

int EngineWrapper::setFont(HFONT font) {
  font_ = font;
  return SetDefaultFont(font);
}

// ---- Log and random numbers -----------------------------------------------------------------------

void EngineWrapper::log(const char* format, ...) {
  EngineCore* core = Core();
  if (!core) return;
  va_list args;
  va_start(args, format);
  std::string text = sprocade_text::FormatText(format, args);
  va_end(args);
  // As plain text: a '%' the formatting produced is not a format again.
  core->System_Log("%s", text.c_str());
}

int EngineWrapper::randomInt(int min, int max) {
  EngineCore* core = Core();
  return core ? core->Random_Int(min, max) : 0;
}

float EngineWrapper::randomFloat(float min, float max) {
  EngineCore* core = Core();
  return core ? core->Random_Float(min, max) : 0.0f;
}

// ---- GUI steps ------------------------------------------------------------------------------------

void EngineWrapper::CreateSheet() {
  using KVSprocade::WindowManager;
  KVSprocade::Window* root = WindowManager::getSingleton().createWindow("DefaultWindow", "root");
  ui_->setGUISheet(root);
}

void EngineWrapper::SetSheetRect(int x, int y, int width, int height) {
  KVSprocade::Window* sheet = ui_ ? ui_->getGUISheet() : nullptr;
  if (!sheet) return;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  sheet->setWindowRect(fx, fy, fw, fh);
}

int EngineWrapper::SetDefaultFont(HFONT font) { return default_font_ ? default_font_->SetFont(font) : 0; }

// Last of all: the default font's texture outlives the core that made it,
// and its device context still holds the wrapper's GDI font.
void EngineWrapper::DestroyDefaultFont() { default_font_.reset(); }

#pragma once
// EngineWrapper: the one game-facing object, from CreateSprocade to
// DestroySprocade. init makes the engine in the game's window (a core
// reference, the GUI, the resource cache and the sound player, the engine
// window with its device and sound); start runs frames on the window timers
// that the host's message loop delivers (FrameDriver); the rest gives
// access to packs, named sounds, fonts and the log.
//
// Ownership: the wrapper owns the resource cache, the sound player and the
// GUI, holds one core reference from init to shutdown, and keeps the
// default Font (made with the wrapper, destroyed last) and one GDI font it
// creates for it, which it deletes after the Font. Shut-down releases the wrapper's
// reference and forgets the process-wide core, so that the other holders
// skip theirs; the wrapper deletes that core once its own services are gone.
//
// Threads: the game's user-interface thread only (the one that owns the
// game's window and runs its message loop).
//
// Games depend on the order of the virtual operations: keep it.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sprocade/export.h"
#include "sprocade/frame_listener.h"

class EngineCore;
class EngineWrapper;
class ResourceCache;
class SoundPlayer;
namespace KVSprocade {
class Font;
class UISystem;
}

extern "C" {

// The process-wide wrapper, made on the first call (and after
// DestroySprocade); null only when it cannot be allocated.
SPROCADE_API EngineWrapper* CreateSprocade();
// Destroys the process-wide wrapper that *wrapper holds and nulls *wrapper.
// Nothing for null; a pointer to anything else is only nulled.
SPROCADE_API void DestroySprocade(EngineWrapper** wrapper);
// The core's random numbers; a core is made when there is none (its
// reference is never given back).
SPROCADE_API int Random_Int(int min, int max);
SPROCADE_API float Random_Float(float min, float max);

}  // extern "C"

class SPROCADE_API EngineWrapper {
 public:
  EngineWrapper(const EngineWrapper&) = delete;
  EngineWrapper& operator=(const EngineWrapper&) = delete;

  // Shuts down, deletes the GUI, the cache and the sound player, ends any
  // core made since the shut-down, then the default font and the GDI font
  // the wrapper made.
  virtual ~EngineWrapper();

  // Makes the engine as a child of parent at (x, y, width, height). False
  // when the core cannot start (its log says why), leaving nothing behind;
  // false without any change when already initialised.
  virtual bool init(HWND parent, int x, int y, int width, int height);
  // Sets the rate and arms the frame timers; true.
  virtual bool start(int fps);
  // Stops the frames and shuts the core down; true.
  virtual bool shutdown();
  // pause stops the frame timers and resume arms them again.
  virtual void pause();
  virtual void resume();
  // The receiver of every frame; null allowed.
  virtual void setListener(FrameListener* listener);
  // Moves and sizes the engine window, the core's screen size and the GUI
  // sheet; nothing unless width and height are above 0.
  virtual void setWindowRect(int x, int y, int width, int height);
  // A new size at the stored position; nothing unless both are above 0.
  virtual void resize(int width, int height);
  // Plays the named sound effect, stopping its last playback first.
  virtual bool playSound(const std::string& name, bool loop);
  virtual bool stopSound(const std::string& name);
  // Plays the named effect once at volume 100; its channel, or 0.
  virtual DWORD playEffect(const std::string& name);
  virtual void reserved(uint32_t unused);
  // The engine window, or null before init and after shutdown.
  virtual HWND getWindowHandle();
  // The folder names are also tried under (ending in a separator).
  virtual void setResourceRoot(std::string root);
  virtual void attachPack(std::string name, std::string password);
  virtual void removePack(std::string name);
  // Gives the default font the GDI font; the caller keeps it.
  virtual int setFont(HFONT font);
  // The last update's step, in seconds.
  virtual float getFrameDelta();
  // Writes the formatted text to the engine log as it stands ('%' too).
  virtual void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Moves the GUI sheet, not the engine window.
  virtual void setGuiPosition(int x, int y);
  // The frame rate of the next start.
  virtual void setFps(int fps);
  // The core's random numbers; 0 before init and after shutdown.
  virtual int randomInt(int min, int max);
  virtual float randomFloat(float min, float max);

 private:
  friend EngineWrapper* CreateSprocade();

  EngineWrapper();

  // The core while the wrapper holds its reference, else null.
  EngineCore* Core() const;
  // The shut-down of the core: the render target, the core's own
  // shut-down, the wrapper's reference; the core is then forgotten.
  void ShutdownCore();
  // The services of a run that has been shut down (GUI, cache, sound
  // player) and the core it forgot.
  void ReleaseServices();

  // ---- GUI steps ----
  // The "root" window of type "DefaultWindow" becomes the GUI sheet.
  void CreateSheet();
  // The sheet's rectangle, when there is a sheet.
  void SetSheetRect(int x, int y, int width, int height);
  // The default font's steps: Font::SetFont and its result; the font's end.
  int SetDefaultFont(HFONT font);
  void DestroyDefaultFont();

  int x_ = 4;
  int y_ = 15;
  int width_ = 800;
  int height_ = 600;
  bool paused_ = false;
  bool resumed_ = false;
  std::unique_ptr<KVSprocade::Font> default_font_;  // made with the wrapper, destroyed last
  HFONT font_ = nullptr;      // last given to setFont
  uint32_t target_ = 0;       // the render target made at init
  HFONT own_font_ = nullptr;  // made at init; deleted at the end
  std::unique_ptr<KVSprocade::UISystem> ui_;
  std::unique_ptr<ResourceCache> cache_;
  std::unique_ptr<SoundPlayer> player_;
  bool holds_core_ = false;   // one reference, from init to shutdown
  bool initialised_ = false;  // init succeeded and no shutdown since
  EngineCore* forgotten_ = nullptr;  // the core shutdown forgot, still to delete
};

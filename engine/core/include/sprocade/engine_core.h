#pragma once
// The engine core: one reference-counted object per process that owns the
// engine window, the Direct3D 8 device with its vertex batch, the sound
// library, the resource packs, the input state, the timers and the settings.
// Every other engine class reaches it through the process-wide core pointer.
//
// Callers depend on the order of the virtual operations: keep it.

#include <windows.h>

#include <d3d8.h>
#include <d3dx8.h>

#include <cstdint>
#include <deque>
#include <list>
#include <vector>

#include "sprocade/export.h"
#include "sprocade/gfx_types.h"
#include "sprocade/handle_table.h"

// The version CreateEngineCore accepts.
constexpr int kEngineCoreVersion = 0x180;

// ---- States --------------------------------------------------------------------
// One enumeration per value type; an id given to the operation of another
// type is ignored by the setter and gives 0, false or null from the getter.

enum EngineBoolState : int {
  State_Windowed = 1,
  State_ZBuffer = 2,
  State_TextureFilter = 3,
  State_UseSound = 4,
  State_DontSuspend = 5,
  State_UserFlag = 6,
};

enum EngineFuncState : int {
  State_FrameFunc = 8,       // returns true to end the stand-alone loop
  State_RenderFunc = 9,      // its result is not used
  State_UserFunc10 = 10,
  State_UserFunc11 = 11,
  State_GfxRestoreFunc = 12,  // called after every device reset; its result is the reset's
  State_UserFunc13 = 13,
};

enum EngineHwndState : int {
  State_Window = 15,        // read only: the engine window
  State_ParentWindow = 16,  // set only while the engine window does not exist
};

enum EngineIntState : int {
  State_ScreenWidth = 17,
  State_ScreenHeight = 18,
  State_ScreenBpp = 19,
  State_SampleRate = 20,
  State_FxVolume = 21,
  State_MusicVolume = 22,
  State_StreamVolume = 23,
  State_Fps = 24,          // -1: vertical sync; > 0: fixed frame time 1000 / fps ms
  State_PowerStatus = 25,  // read only: -1 mains power, -2 unknown or no battery, else percent
};

enum EngineStringState : int {
  State_Icon = 26,     // the pointer is kept, not the text
  State_Title = 27,
  State_IniFile = 28,  // made absolute against the program folder
  State_LogFile = 29,  // made absolute, and emptied when set
};

typedef bool (*EngineCallback)();

// An input event: 28 bytes, copied whole. Nothing in this system makes one.
struct InputEvent {
  int32_t type;
  int32_t key;
  int32_t flags;
  int32_t chr;
  int32_t wheel;
  float x;
  float y;
};
static_assert(sizeof(InputEvent) == 28, "InputEvent is seven 32-bit values");

class SPROCADE_API EngineCore final {
 public:
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  // ---- System ------------------------------------------------------------------
  virtual void Release();
  virtual bool System_Initiate();
  virtual void System_Shutdown();
  virtual bool System_Start();
  virtual const char* System_GetLastError();
  virtual void System_Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual bool System_Launch(const char* url);
  virtual void System_Snapshot(const char* filename = nullptr);

  virtual void System_SetState(EngineBoolState state, bool value);
  virtual void System_SetState(EngineFuncState state, EngineCallback value);
  virtual void System_SetState(EngineHwndState state, HWND value);
  virtual void System_SetState(EngineIntState state, int value);
  virtual void System_SetState(EngineStringState state, const char* value);
  virtual bool System_GetState(EngineBoolState state);
  virtual EngineCallback System_GetState(EngineFuncState state);
  virtual HWND System_GetState(EngineHwndState state);
  virtual int System_GetState(EngineIntState state);
  virtual const char* System_GetState(EngineStringState state);

  // ---- Resources ----------------------------------------------------------------
  virtual void* Resource_Load(const char* filename, DWORD* size = nullptr);
  virtual void Resource_Free(void* res);
  virtual bool Resource_AttachPack(const char* filename, const char* password = nullptr);
  virtual void Resource_RemovePack(const char* filename);
  virtual void Resource_RemoveAllPacks();
  virtual char* Resource_MakePath(const char* filename = nullptr);
  virtual char* Resource_FindFile(const char* filemask = nullptr);
  virtual char* Resource_FindFolder(const char* filemask = nullptr);

  // ---- Ini settings -----------------------------------------------------------------
  virtual void Ini_SetInt(const char* section, const char* name, int value);
  virtual int Ini_GetInt(const char* section, const char* name, int def_val);
  virtual void Ini_SetFloat(const char* section, const char* name, float value);
  virtual float Ini_GetFloat(const char* section, const char* name, float def_val);
  virtual void Ini_SetString(const char* section, const char* name, const char* value);
  virtual char* Ini_GetString(const char* section, const char* name, const char* def_val);

  // ---- Random numbers and timer values ------------------------------------------------
  virtual void Random_Seed(int seed = 0);
  virtual int Random_Int(int min, int max);
  virtual float Random_Float(float min, float max);
  virtual float Timer_GetTime();
  virtual float Timer_GetDelta();
  virtual int Timer_GetFPS();

  // ---- Sound ---------------------------------------------------------------------------
  virtual DWORD Effect_Load(const char* filename, DWORD size = 0);
  virtual void Effect_Free(DWORD eff);
  virtual DWORD Effect_Play(DWORD eff);
  virtual DWORD Effect_PlayEx(DWORD eff, int volume = 100, int pan = 0, float pitch = 1.0f, bool loop = false);

  virtual DWORD Music_Load(const char* filename, DWORD size = 0);
  virtual void Music_Free(DWORD mus);
  virtual DWORD Music_Play(DWORD mus, bool loop, int volume = 100, int order = -1, int row = -1);
  virtual void Music_SetAmplification(DWORD music, int ampl);
  virtual int Music_GetAmplification(DWORD music);
  virtual int Music_GetLength(DWORD music);
  virtual void Music_SetPosition(DWORD music, int order, int row);
  virtual bool Music_GetPosition(DWORD music, int* order, int* row);
  virtual void Music_SetInstrumentVolume(DWORD music, int instr, int volume);
  virtual int Music_GetInstrumentVolume(DWORD music, int instr);
  virtual void Music_SetChannelVolume(DWORD music, int channel, int volume);
  virtual int Music_GetChannelVolume(DWORD music, int channel);

  virtual DWORD Stream_Load(const char* filename, DWORD size = 0);
  virtual void Stream_Free(DWORD stream);
  virtual DWORD Stream_Play(DWORD stream, bool loop, int volume = 100);

  virtual void Channel_SetPanning(DWORD chn, int pan);
  virtual void Channel_SetVolume(DWORD chn, int volume);
  virtual void Channel_SetPitch(DWORD chn, float pitch);
  virtual void Channel_Pause(DWORD chn);
  virtual void Channel_Resume(DWORD chn);
  virtual void Channel_Stop(DWORD chn);
  virtual void Channel_PauseAll();
  virtual void Channel_ResumeAll();
  virtual void Channel_StopAll();
  virtual bool Channel_IsPlaying(DWORD chn);
  virtual float Channel_GetLength(DWORD chn);
  virtual float Channel_GetPosition(DWORD chn);
  virtual void Channel_SetPosition(DWORD chn, float seconds);
  virtual void Channel_Slide(DWORD channel, float time, int volume, int pan = -101, float pitch = -1);
  virtual bool Channel_IsSliding(DWORD channel);

  // ---- Input ---------------------------------------------------------------------------
  virtual void Input_GetMousePos(float* x, float* y);
  virtual void Input_SetMousePos(float x, float y);
  virtual int Input_GetMouseWheel();
  virtual bool Input_IsMouseOver();
  virtual bool Input_KeyDown(int key);
  virtual bool Input_KeyUp(int key);
  virtual bool Input_GetKeyState(int key);
  virtual const char* Input_GetKeyName(int key);
  virtual int Input_GetKey();
  virtual int Input_GetChar();
  virtual bool Input_GetEvent(InputEvent* event);

  // ---- Graphics ------------------------------------------------------------------------
  virtual bool Gfx_BeginScene(uint32_t target = 0);
  virtual void Gfx_EndScene();
  virtual void Gfx_Clear(uint32_t color);
  virtual void Gfx_DrawLine(float x1, float y1, float x2, float y2, uint32_t color = 0xFFFFFFFF, float z = 0.5f);
  virtual void Gfx_DrawTriangle(const Triangle* triple);
  virtual void Gfx_DrawQuad(const Quad* quad);
  virtual Vertex* Gfx_StartBatch(int prim_type, uint32_t tex, int blend, int* max_prim);
  virtual void Gfx_FinishBatch(int nprim);
  virtual void Gfx_SetClipping(int x = 0, int y = 0, int w = 0, int h = 0);
  virtual void Gfx_SetTransform(float x = 0, float y = 0, float dx = 0, float dy = 0, float rot = 0,
                                float hscale = 0, float vscale = 0);

  virtual uint32_t Target_Create(int width, int height, bool zbuffer);
  virtual void Target_Free(uint32_t target);
  virtual uint32_t Target_GetTexture(uint32_t target);

  virtual uint32_t Texture_Create(int width, int height);
  virtual uint32_t Texture_Load(const char* filename, DWORD size = 0, bool mipmap = false);
  virtual void Texture_Free(uint32_t tex);
  virtual int Texture_GetWidth(uint32_t tex, bool image_size = false);
  virtual int Texture_GetHeight(uint32_t tex, bool image_size = false);
  virtual uint32_t* Texture_Lock(uint32_t tex, bool read_only = true, int left = 0, int top = 0, int width = 0,
                                 int height = 0);
  virtual void Texture_Unlock(uint32_t tex);

  // ---- Internal operations -------------------------------------------------------------
  // Writes the text as one log line and keeps it as the last-error text.
  void ReportError(const char* text);

  // Draws and empties the batch; ending leaves it closed.
  void Gfx_FlushBatch(bool ending);
  // Batch access of the GUI's font: starts a run of the kind with the
  // texture (drawing the batch first when either differs) and reserves room
  // for whole primitives; vertices must be primitives x kind.
  bool Gfx_BeginRun(int kind, uint32_t tex);
  Vertex* Gfx_Reserve(int vertices, int primitives);

  // A texture made on the core's device by someone else (the GUI's font):
  // the table takes a reference of its own, which Texture_Free gives back.
  uint32_t Texture_Register(IDirect3DTexture8* texture);
  // The device texture behind a handle, or null.
  IDirect3DTexture8* Texture_Get(uint32_t tex);
  IDirect3DDevice8* Gfx_GetDevice() const { return device_; }
  bool Gfx_HasDirect3D() const { return d3d_ != nullptr; }

  // Power status (once a second from the frame loops).
  void Power_Refresh();

  // The message pump step of the stand-alone loop.
  enum class PumpResult { Quit, Dispatched, Empty };
  PumpResult System_PumpMessage();

  // The engine window's procedure; each message is an EngineCall.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 private:
  friend EngineCore* CreateEngineCore(int version);
  friend int EngineCoreRefCount();
  friend void DiscardEngineCore(EngineCore* core);

  // The sound library's entry points (core_sound.cpp).
  struct BassFunctions;
  // A stream that plays from memory the core loaded for it.
  struct StreamEntry {
    uint32_t stream = 0;
    void* data = nullptr;
  };
  // An attached resource pack: its absolute path as given (used to open it)
  // and upper-cased (used to compare names), and its password.
  struct PackEntry {
    char name[260] = {};
    char key[260] = {};
    char password[64] = {};
  };

  struct TextureEntry {
    IDirect3DTexture8* texture = nullptr;
    int image_width = 0;   // as stored in its file; 0 unless loaded by Texture_Load
    int image_height = 0;
    uint32_t owner_target = 0;  // set for a render target's texture, which the target owns
  };
  struct RenderTarget {
    int width = 0;
    int height = 0;
    bool zbuffer = false;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* depth = nullptr;
    uint32_t texture_handle = 0;
  };

  EngineCore();
  ~EngineCore();

  void LogText(const char* text);
  bool MakeAbsolute(const char* name, char* out, size_t out_size);
  bool OnWindowResized(int width, int height);
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  // Graphics (core_gfx.cpp, core_texture.cpp).
  bool GfxStart();
  void GfxRelease();
  bool GfxReset();
  bool GfxResourceSetup();
  void GfxReleaseDefaultPool();
  void GfxReleaseBuffers();
  void GfxRestyleWindow();
  void GfxScreenProjection(int width, int height);
  void GfxSetBlendMode(int blend);
  void GfxSetTexture(uint32_t tex);
  void GfxApplyFilter();
  void GfxCloseScene();
  bool GfxCreateTargetSurfaces(RenderTarget& target);
  void GfxSelectPresentation();
  void GfxSetPresentationTiming();

  // Resources (core_resource.cpp).
  char* FindNext(const char* filemask, bool folders);
  // The pack entry a relative name is in (or null): whole content, or
  // nullptr with *failed set when the entry is there but cannot be read.
  void* LoadFromPacks(const char* filename, DWORD* size, bool* failed);
  void ForgetPack(std::list<PackEntry>::iterator pack);

  // Input (core_input.cpp).
  void InputInit();
  void InputClear();
  void InputUpdateMouseOver();

  // Power (core_services.cpp).
  void PowerInit();
  void PowerDone();

  // Sound (core_sound.cpp).
  bool SoundInit();
  void SoundDone();
  void SoundUnload();
  // The sound data of a load: the resource (then *owned is set) when size
  // is 0, else the caller's size bytes at filename.
  void* SoundData(const char* filename, DWORD* size, bool* owned);
  void SoundSetMusicVolume(int vol);
  void SoundSetStreamVolume(int vol);
  void SoundSetFxVolume(int vol);

  int refs_ = 0;  // holders of this core

  // ---- System ----
  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  bool active_ = false;
  bool timer_period_ = false;  // the 1 ms system timer period is requested
  char error_[256] = {};
  char app_path_[260] = {};
  char ini_string_[256] = {};

  // ---- States ----
  EngineCallback frame_func_ = nullptr;
  EngineCallback render_func_ = nullptr;
  EngineCallback user_func10_ = nullptr;
  EngineCallback user_func11_ = nullptr;
  EngineCallback gfx_restore_func_ = nullptr;
  EngineCallback user_func13_ = nullptr;
  const char* icon_ = nullptr;
  char title_[256] = {};
  int screen_width_ = 800;
  int screen_height_ = 600;
  int screen_bpp_ = 32;
  bool windowed_ = false;
  bool zbuffer_ = false;
  bool texture_filter_ = true;
  char ini_file_[260] = {};
  char log_file_[260] = {};
  bool use_sound_ = true;
  int sample_rate_ = 44100;
  int fx_volume_ = 100;
  int music_volume_ = 100;
  int stream_volume_ = 100;
  int fps_ = 0;
  bool user_flag_ = true;
  bool dont_suspend_ = false;
  HWND parent_ = nullptr;
  int power_status_ = -2;

  // ---- Power ----
  HMODULE kernel32_ = nullptr;
  BOOL (*get_power_status_)(LPSYSTEM_POWER_STATUS) = nullptr;

  // ---- Graphics ----
  D3DPRESENT_PARAMETERS* d3dpp_ = nullptr;
  D3DPRESENT_PARAMETERS pp_windowed_ = {};
  RECT rect_windowed_ = {};
  LONG style_windowed_ = 0;
  D3DPRESENT_PARAMETERS pp_fullscreen_ = {};
  RECT rect_fullscreen_ = {};
  LONG style_fullscreen_ = 0;
  D3DFORMAT mode_format_ = D3DFMT_UNKNOWN;  // found by the full-screen mode search
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  IDirect3DVertexBuffer8* vb_ = nullptr;
  IDirect3DIndexBuffer8* ib_ = nullptr;
  IDirect3DSurface8* screen_surface_ = nullptr;
  IDirect3DSurface8* screen_depth_ = nullptr;
  HandleTable<RenderTarget> targets_{2};
  uint32_t cur_target_ = 0;
  D3DXMATRIX view_ = {};
  D3DXMATRIX proj_ = {};
  HandleTable<TextureEntry> textures_{1};
  Vertex* vert_array_ = nullptr;  // non-null while the batch is open
  int prim_count_ = 0;
  int prim_kind_ = PrimQuads;
  int cur_blend_ = BlendDefault;
  uint32_t cur_texture_ = 0;
  int batch_max_ = 0;           // what the last Gfx_StartBatch allowed
  bool in_scene_ = false;       // the device scene is open
  bool clip_empty_ = false;     // the clipping rectangle holds no pixel
  bool resize_pending_ = false;  // a resize that came during a scene
  int resize_width_ = 0;
  int resize_height_ = 0;

  // ---- Sound ----
  HMODULE bass_ = nullptr;
  BassFunctions* bass_fn_ = nullptr;  // every entry point, while bass_ is loaded
  bool silent_ = false;               // the library runs on its no-sound device
  std::vector<StreamEntry> streams_;

  // ---- Input ----
  int last_key_ = 0;
  int last_char_ = 0;
  int wheel_ = 0;
  float mouse_x_ = 0;
  float mouse_y_ = 0;
  bool mouse_over_ = false;
  bool captured_ = false;
  uint8_t key_states_[256] = {};
  std::deque<InputEvent> events_;

  // ---- Resources ----
  char path_buf_[260] = {};
  std::list<PackEntry> packs_;  // newest first
  HANDLE search_ = nullptr;
  WIN32_FIND_DATAA search_data_ = {};

  // ---- Timing ----
  float time_ = 0;
  float delta_ = 0;
  DWORD fixed_delta_ = 0;
  int fps_value_ = 0;
  DWORD last_frame_ = 0;
  DWORD last_sample_ = 0;
  DWORD raw_delta_ = 0;
  int frame_count_ = 0;
};

// With kEngineCoreVersion: the process-wide core, created on the first call,
// with one more reference. Any other version: null, nothing changes.
SPROCADE_API EngineCore* CreateEngineCore(int version);
// The process-wide core pointer, null when there is none.
SPROCADE_API EngineCore* GetEngineCore();
// Releases a holder's reference through the process-wide pointer; nothing
// when it is null.
SPROCADE_API void ReleaseEngineCore();
// Forgets the core without deleting it (the game-facing object's shut-down).
SPROCADE_API void ForgetEngineCore();
// Deletes a forgotten core whatever holders it still counts: once forgotten
// none of them can reach it, so they never give their references back. The
// game-facing object does this when its own services are gone. Nothing for
// null or the process-wide core.
SPROCADE_API void DiscardEngineCore(EngineCore* core);
// The holders' count of the process-wide core (0 without one).
SPROCADE_API int EngineCoreRefCount();

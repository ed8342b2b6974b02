// The engine core object: creation and reference count, the state table, the
// log and the last-error text.

#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "sprocade/engine_core.h"
#include "sprocade/gui_bridge.h"
#include "text.h"

using sprocade_text::CopyText;

namespace {

// The one shared core handed out by CreateEngineCore. Release clears it when that object is
// deleted, and ForgetEngineCore clears it too.
EngineCore* g_core = nullptr;
// Only stored and returned here; nothing in this file calls it.
GuiInputReceiver* g_gui = nullptr;

}  // namespace

// ---- Creation and reference count ------------------------------------------------

EngineCore* CreateEngineCore(int version) {
  // A version other than kEngineCoreVersion gets nothing. Every other call returns the same object
  // with one more reference, which ReleaseEngineCore gives back.
  if (version != kEngineCoreVersion) return nullptr;
  if (!g_core) g_core = new EngineCore();
  ++g_core->refs_;
  return g_core;
}

EngineCore* GetEngineCore() { return g_core; }

void ReleaseEngineCore() {
  if (g_core) g_core->Release();
}

// Drops the pointer without releasing or deleting the object, so the next CreateEngineCore makes a
// new one.
void ForgetEngineCore() { g_core = nullptr; }

// Deletes a core other than the shared one at once, whatever its count; null and the shared core
// are ignored.
void DiscardEngineCore(EngineCore* core) {
  if (!core || core == g_core) return;
  core->refs_ = 1;
  core->Release();
}

int EngineCoreRefCount() { return g_core ? g_core->refs_ : 0; }

void SetGuiInputReceiver(GuiInputReceiver* receiver) { g_gui = receiver; }
GuiInputReceiver* GetGuiInputReceiver() { return g_gui; }

EngineCore::EngineCore() {
  instance_ = GetModuleHandleA(nullptr);
  char path[sizeof(app_path_)];
  DWORD n = GetModuleFileNameA(instance_, path, sizeof(path));
  // A path that fills the buffer is treated as cut off and leaves app_path_ as it was.
  if (n > 0 && n < sizeof(path)) {
    // The program folder: the path cut after its last '\'.
    if (char* sep = sprocade_text::LastBackslash(path)) {
      sep[1] = '\0';
      sprocade_text::CopyPath(app_path_, sizeof(app_path_), path);
    }
  }
  CopyText(title_, sizeof(title_), "KVSprocade");
  D3DXMatrixIdentity(&view_);
  D3DXMatrixIdentity(&proj_);
}

EngineCore::~EngineCore() {
  // A search a game left open without ever starting the core.
  if (search_) FindClose(search_);
}

void EngineCore::Release() {
  // Only the last reference shuts the system down, removes the resource packs and deletes the
  // object; nothing may touch it after that.
  if (--refs_ > 0) return;
  if (window_) System_Shutdown();
  Resource_RemoveAllPacks();
  if (g_core == this) g_core = nullptr;
  delete this;
}

// ---- Log and errors ----------------------------------------------------------------

void EngineCore::LogText(const char* text) {
  if (!log_file_[0]) return;
  // The file is opened, appended to and closed for each line, so it is complete between lines.
  // OPEN_ALWAYS creates it again if it was removed.
  HANDLE f = CreateFileA(log_file_, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string line(text ? text : "");
  line += '\n';
  DWORD written = 0;
  SetFilePointer(f, 0, nullptr, FILE_END);
  WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(f);
}

void EngineCore::System_Log(const char* format, ...) {
  // Formatting is skipped while no log file is set.
  if (!log_file_[0] || !format) return;
  va_list args;
  va_start(args, format);
  std::string text = sprocade_text::FormatText(format, args);
  va_end(args);
  LogText(text.c_str());
}

void EngineCore::ReportError(const char* text) {
  LogText(text);
  // The text is kept as the last error even when no log file is set; only the logging part then
  // does nothing.
  CopyText(error_, sizeof(error_), text);
}

const char* EngineCore::System_GetLastError() { return error_; }

bool EngineCore::System_Launch(const char* url) {
  HINSTANCE r = ShellExecuteA(window_, nullptr, url, nullptr, nullptr, SW_SHOWMAXIMIZED);
  // ShellExecuteA reports success with a value above 32.
  return reinterpret_cast<intptr_t>(r) > 32;
}

// Makes a name absolute against the program folder into out; false when it
// does not fit (out is then unchanged).
bool EngineCore::MakeAbsolute(const char* name, char* out, size_t out_size) {
  const char* path = Resource_MakePath(name);
  return path && sprocade_text::CopyPath(out, out_size, path);
}

// ---- States ----------------------------------------------------------------------------

void EngineCore::System_SetState(EngineBoolState state, bool value) {
  switch (state) {
    case State_Windowed:
      // The mode cannot change while a batch is open or while the window is hosted in a parent.
      if (vert_array_ || parent_) break;
      if (!device_) {
        windowed_ = value;
        break;
      }
      // Switching needs both presentations to have a known format; GfxStart leaves a format
      // unknown when it found no mode for it.
      if (value == windowed_ || pp_windowed_.BackBufferFormat == D3DFMT_UNKNOWN ||
          pp_fullscreen_.BackBufferFormat == D3DFMT_UNKNOWN)
        break;
      // The windowed rectangle is saved on the way out so that GfxRestyleWindow can put the window
      // back.
      if (windowed_) GetWindowRect(window_, &rect_windowed_);
      windowed_ = value;
      GfxSelectPresentation();
      GfxReset();
      GfxRestyleWindow();
      break;
    case State_ZBuffer:
      // Depth buffering is fixed once the device exists.
      if (!device_) zbuffer_ = value;
      break;
    case State_TextureFilter:
      texture_filter_ = value;
      if (device_) {
        // Primitives already batched are drawn with the old filter first.
        Gfx_FlushBatch(false);
        GfxApplyFilter();
      }
      break;
    case State_UseSound:
      if (value == use_sound_) break;
      use_sound_ = value;
      // Without a window only the flag is stored.
      if (window_) {
        if (value) {
          SoundInit();
        } else {
          SoundDone();
        }
      }
      break;
    case State_DontSuspend:
      dont_suspend_ = value;
      break;
    case State_UserFlag:
      user_flag_ = value;
      break;
  }
}

void EngineCore::System_SetState(EngineFuncState state, EngineCallback value) {
  switch (state) {
    case State_FrameFunc: frame_func_ = value; break;
    case State_RenderFunc: render_func_ = value; break;
    case State_UserFunc10: user_func10_ = value; break;
    case State_UserFunc11: user_func11_ = value; break;
    case State_GfxRestoreFunc: gfx_restore_func_ = value; break;
    case State_UserFunc13: user_func13_ = value; break;
  }
}

void EngineCore::System_SetState(EngineHwndState state, HWND value) {
  switch (state) {
    case State_ParentWindow:
      if (!window_) parent_ = value;
      break;
    case State_Window:
      break;
  }
}

void EngineCore::System_SetState(EngineIntState state, int value) {
  switch (state) {
    case State_ScreenWidth: screen_width_ = value; break;
    case State_ScreenHeight: screen_height_ = value; break;
    case State_ScreenBpp:
      if (!device_) screen_bpp_ = value;
      break;
    case State_SampleRate:
      if (!bass_) sample_rate_ = value;
      break;
    case State_FxVolume:
      fx_volume_ = value;
      SoundSetFxVolume(value);
      break;
    case State_MusicVolume:
      music_volume_ = value;
      SoundSetMusicVolume(value);
      break;
    case State_StreamVolume:
      stream_volume_ = value;
      SoundSetStreamVolume(value);
      break;
    case State_Fps:
      if (vert_array_) break;
      // The device is reset only when the rate crosses between negative and non-negative. A rate
      // of 60 then gives a fixed_delta_ of 16 (1000 / 60, truncated), and 0 or a negative rate
      // gives none.
      if (device_ && (fps_ < 0) != (value < 0)) {
        // Vertical sync on for -1, off otherwise.
        pp_windowed_.SwapEffect = value == -1 ? D3DSWAPEFFECT_COPY_VSYNC : D3DSWAPEFFECT_COPY;
        pp_fullscreen_.FullScreen_PresentationInterval =
            value == -1 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
        GfxReset();
      }
      fps_ = value;
      fixed_delta_ = value > 0 ? static_cast<DWORD>(1000 / value) : 0;
      break;
    case State_PowerStatus:
      break;
  }
}

void EngineCore::System_SetState(EngineStringState state, const char* value) {
  switch (state) {
    case State_Icon:
      // The caller's pointer is kept as given, so it must stay valid for as long as the icon is
      // used.
      icon_ = value;
      if (window_)
        SetClassLongPtrA(window_, GCLP_HICON, reinterpret_cast<LONG_PTR>(LoadIconA(instance_, icon_)));
      break;
    case State_Title:
      CopyText(title_, sizeof(title_), value);
      if (window_) SetWindowTextA(window_, title_);
      break;
    case State_IniFile:
      if (!value) {
        ini_file_[0] = '\0';
      } else {
        // A name that does not fit leaves the previous ini path in place.
        MakeAbsolute(value, ini_file_, sizeof(ini_file_));
      }
      break;
    case State_LogFile: {
      if (!value) {
        log_file_[0] = '\0';
        break;
      }
      if (!MakeAbsolute(value, log_file_, sizeof(log_file_))) break;
      // CREATE_ALWAYS empties any earlier log. A file that cannot be created turns logging off.
      HANDLE f = CreateFileA(log_file_, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f == INVALID_HANDLE_VALUE) {
        log_file_[0] = '\0';
      } else {
        CloseHandle(f);
      }
      break;
    }
  }
}

bool EngineCore::System_GetState(EngineBoolState state) {
  switch (state) {
    case State_Windowed: return windowed_;
    case State_ZBuffer: return zbuffer_;
    case State_TextureFilter: return texture_filter_;
    case State_UseSound: return use_sound_;
    case State_DontSuspend: return dont_suspend_;
    case State_UserFlag: return user_flag_;
  }
  return false;
}

EngineCallback EngineCore::System_GetState(EngineFuncState state) {
  switch (state) {
    case State_FrameFunc: return frame_func_;
    case State_RenderFunc: return render_func_;
    case State_UserFunc10: return user_func10_;
    case State_UserFunc11: return user_func11_;
    case State_GfxRestoreFunc: return gfx_restore_func_;
    case State_UserFunc13: return user_func13_;
  }
  return nullptr;
}

HWND EngineCore::System_GetState(EngineHwndState state) {
  switch (state) {
    case State_Window: return window_;
    case State_ParentWindow: return parent_;
  }
  return nullptr;
}

int EngineCore::System_GetState(EngineIntState state) {
  switch (state) {
    case State_ScreenWidth: return screen_width_;
    case State_ScreenHeight: return screen_height_;
    case State_ScreenBpp: return screen_bpp_;
    case State_SampleRate: return sample_rate_;
    case State_FxVolume: return fx_volume_;
    case State_MusicVolume: return music_volume_;
    case State_StreamVolume: return stream_volume_;
    case State_Fps: return fps_;
    case State_PowerStatus: return power_status_;
  }
  return 0;
}

const char* EngineCore::System_GetState(EngineStringState state) {
  switch (state) {
    case State_Icon: return icon_;
    case State_Title: return title_;
    // An empty path reads as null.
    case State_IniFile: return ini_file_[0] ? ini_file_ : nullptr;
    case State_LogFile: return log_file_[0] ? log_file_ : nullptr;
  }
  return nullptr;
}

// Start-up and shut-down of the engine core, the stand-alone frame loop, the
// engine window and its window procedure.

#include <mmsystem.h>

#include <cstdio>

#include "sprocade/engine_call.h"
#include "sprocade/engine_core.h"
#include "sprocade/gui_bridge.h"

namespace {

// Registered in System_Initiate, used to create the window, and unregistered in System_Shutdown.
constexpr const char* kWindowClass = "KVSprocade";

}  // namespace

bool EngineCore::System_Initiate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  System_Log("Sprocade Started..\n");
  System_Log("Date: %02d.%02d.%d, %02d:%02d:%02d\n", now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute,
             now.wSecond);
  System_Log("Application: %s", title_);
  OSVERSIONINFOA os{};
  os.dwOSVersionInfoSize = sizeof(os);
  GetVersionExA(&os);
  System_Log("OS: Windows %ld.%ld.%ld", static_cast<long>(os.dwMajorVersion), static_cast<long>(os.dwMinorVersion),
             static_cast<long>(os.dwBuildNumber));
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof(memory);
  // The byte counts are divided by 1024 for the K figures in the log.
  GlobalMemoryStatus(&memory);
  System_Log("Memory: %ldK total, %ldK free\n", static_cast<long>(memory.dwTotalPhys / 1024),
             static_cast<long>(memory.dwAvailPhys / 1024));

  WNDCLASSA wc{};
  // CS_DBLCLKS makes Windows send the double-click messages that HandleMessage passes on as click
  // count 2.
  wc.style = CS_DBLCLKS | CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kWindowClass;
  // When icon_ is set it names an icon resource in instance_; otherwise the standard application
  // icon is used.
  wc.hIcon = icon_ ? LoadIconA(instance_, icon_) : LoadIconA(nullptr, IDI_APPLICATION);
  if (!RegisterClassA(&wc)) {
    ReportError("注册窗口类失败！");
    return false;
  }

  // The outer size is the wanted client size plus the dialog frame on both sides and the caption
  // on top, centred on the screen. Example: an 800 x 600 client with a 3-pixel frame and a
  // 19-pixel caption gives 806 x 625, so on a 1920 x 1080 screen left is 557 and top is 227.
  int width = screen_width_ + GetSystemMetrics(SM_CXDLGFRAME) * 2;
  int height = screen_height_ + GetSystemMetrics(SM_CYDLGFRAME) * 2 + GetSystemMetrics(SM_CYCAPTION);
  rect_windowed_.left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  rect_windowed_.top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  rect_windowed_.right = rect_windowed_.left + width;
  rect_windowed_.bottom = rect_windowed_.top + height;
  style_windowed_ = static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
  rect_fullscreen_ = {0, 0, screen_width_, screen_height_};
  style_fullscreen_ = static_cast<LONG>(WS_POPUP | WS_VISIBLE);
  if (parent_) {
    // As a child, the window fills its size at 0,0 in the parent and is always windowed.
    rect_windowed_ = {0, 0, screen_width_, screen_height_};
    style_windowed_ = static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    windowed_ = true;
  }

  if (windowed_) {
    window_ = CreateWindowExA(0, kWindowClass, title_, static_cast<DWORD>(style_windowed_), rect_windowed_.left,
                              rect_windowed_.top, rect_windowed_.right - rect_windowed_.left,
                              rect_windowed_.bottom - rect_windowed_.top, parent_, nullptr, instance_, nullptr);
    if (window_) SetParent(window_, parent_);
  } else {
    window_ = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, title_, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr,
                              nullptr, instance_, nullptr);
  }
  if (!window_) {
    ReportError("Can't create window");
    return false;
  }

  ShowWindow(window_, SW_SHOW);
  // timer_period_ records whether the 1 ms timer resolution was granted, so System_Shutdown ends
  // it only in that case.
  timer_period_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  Random_Seed(0);
  PowerInit();
  InputInit();
  // Sound starts after graphics, and SoundInit passes window_ to BASS_Init. On any failure
  // System_Shutdown does the cleanup, which it can because window_ exists by now.
  if (!GfxStart() || !SoundInit()) {
    System_Shutdown();
    return false;
  }

  System_Log("Init done.\n");
  time_ = 0.0f;
  frame_count_ = 0;
  fps_value_ = 0;
  raw_delta_ = 0;
  // Both clocks start here, so the first frame's delta and the first FPS sample are measured from
  // the end of setup.
  last_frame_ = last_sample_ = timeGetTime();
  return true;
}

// Everything the core holds hangs on the engine window: without one there is
// nothing to shut down, so a second call does nothing.
void EngineCore::System_Shutdown() {
  if (!window_) return;
  System_Log("\nFinishing..");
  if (timer_period_) timeEndPeriod(1);
  timer_period_ = false;
  if (search_) FindClose(search_);
  search_ = nullptr;
  InputClear();
  SoundDone();
  GfxRelease();
  PowerDone();
  // The window goes only after every subsystem is released; its WM_DESTROY posts the quit message.
  DestroyWindow(window_);
  window_ = nullptr;
  if (instance_) UnregisterClassA(kWindowClass, instance_);
  System_Log("The End.");
}

EngineCore::PumpResult EngineCore::System_PumpMessage() {
  MSG msg;
  // Handles at most one message per call; Empty means the queue is drained.
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return PumpResult::Empty;
  if (msg.message == WM_QUIT) return PumpResult::Quit;
  DispatchMessageA(&msg);
  return PumpResult::Dispatched;
}

bool EngineCore::System_Start() {
  if (!window_) {
    ReportError("System_Start: System_Initiate wasn't called");
    return false;
  }
  if (!frame_func_) {
    ReportError("System_Start: No frame function defined");
    return false;
  }
  active_ = true;
  for (;;) {
    // Without a parent the core pumps its own messages and runs a frame only
    // when none is waiting; with one the host's loop dispatches them.
    if (!parent_) {
      PumpResult r = System_PumpMessage();
      if (r == PumpResult::Quit) break;
      if (r == PumpResult::Dispatched) continue;
    }
    InputUpdateMouseOver();
    if (!active_ && !dont_suspend_) {
      Sleep(1);
      continue;
    }
    DWORD now;
    // Spins until timeGetTime moves, so raw_delta_ is at least 1 ms and delta_ is never zero;
    // unsigned subtraction keeps the delta right across the timer's wrap.
    do {
      now = timeGetTime();
      raw_delta_ = now - last_frame_;
    } while (raw_delta_ == 0);
    // fixed_delta_, in ms, sets the least time between frames; 0 runs a frame on every tick.
    // Example with 16: after 10 ms, 10 + 3 < 16, so it sleeps 1 ms; after 14 ms, 17 is not below
    // 16, so it spins without sleeping.
    if (raw_delta_ >= fixed_delta_) {
      delta_ = static_cast<float>(raw_delta_) * 0.001f;
      // A long pause (a dragged window, a breakpoint) counts as one normal frame.
      if (delta_ > 0.2f) delta_ = fixed_delta_ ? static_cast<float>(fixed_delta_) * 0.001f : 0.01f;
      time_ += delta_;
      last_frame_ = now;
      // Once more than a second has passed, fps_value_ takes the frames counted since the last
      // sample and the count starts over.
      if (now - last_sample_ > 1000) {
        fps_value_ = frame_count_;
        frame_count_ = 0;
        last_sample_ = now;
        Power_Refresh();
      } else {
        ++frame_count_;
      }
      // A true result from frame_func_ ends the loop before anything is rendered.
      if (frame_func_()) break;
      if (render_func_) render_func_();
      // Under a parent, each call runs at most one frame and then returns.
      if (parent_) break;
      InputClear();
    } else if (fixed_delta_ && raw_delta_ + 3 < fixed_delta_) {
      Sleep(1);
    }
  }
  // Reached on every way out of the loop, so input is cleared and active_ dropped.
  InputClear();
  active_ = false;
  return true;
}

// ---- Window procedure ----------------------------------------------------------------------

// A game that ends the engine from a GUI subscriber the message reached
// has its wrapper deleted as the scope closes, together with this core and
// window: nothing touches them after it.
LRESULT CALLBACK EngineCore::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  EngineCore* core = GetEngineCore();
  // Without a core, messages get default handling.
  if (!core) return DefWindowProcA(hwnd, msg, wparam, lparam);
  EngineCall call;
  return core->HandleMessage(hwnd, msg, wparam, lparam);
}

LRESULT EngineCore::HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  GuiInputReceiver* gui = GetGuiInputReceiver();
  switch (msg) {
    case WM_CREATE:
    case WM_ACTIVATEAPP:
    case WM_NCMOUSEMOVE:
    case WM_MOUSELEAVE:
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Only restored sizes with a device trigger a resize; minimising and maximising are ignored
      // here.
      if (d3d_ && wparam == SIZE_RESTORED) OnWindowResized(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_PAINT:
      std::printf("WindowEventUtilities::_WndProc()->WM_PAINT\n");
      break;
    case WM_ERASEBKGND:
      // Returning 1 tells Windows the background is already erased, so the class's black brush is
      // never painted over the frame.
      return 1;
    case WM_SETCURSOR: {
      HCURSOR cursor = gui ? gui->WindowsCursor() : nullptr;
      SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
      return 0;
    }
    case WM_GETDLGCODE:
      // Claims every key and character, so arrows and Tab reach WM_KEYDOWN even when the window
      // sits in a dialog-style parent.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if (gui) gui->InjectKeyDown(static_cast<unsigned>(wparam));
      return 0;
    case WM_KEYUP:
      if (gui) gui->InjectKeyUp(static_cast<unsigned>(wparam));
      return 0;
    // The Alt key and keys pressed with it: the GUI sees them like any key,
    // and the default procedure still gets them (Alt+F4, the system menu).
    case WM_SYSKEYDOWN:
      if (gui) gui->InjectKeyDown(static_cast<unsigned>(wparam));
      break;
    case WM_SYSKEYUP:
      if (gui) gui->InjectKeyUp(static_cast<unsigned>(wparam));
      break;
    case WM_KILLFOCUS:
      if (gui) gui->InjectFocusLost();
      return 0;
    case WM_CHAR:
      if (gui) gui->InjectChar(static_cast<unsigned>(wparam));
      return 0;
    case WM_MOUSEMOVE:
      if (gui) gui->InjectMousePosition(static_cast<float>(LOWORD(lparam)), static_cast<float>(HIWORD(lparam)));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // Focus moves to the window on a click, so key messages reach it even as a child window.
      SetFocus(hwnd);
      // Buttons are numbered 0 left, 1 right, 2 middle; the second argument is the click count, 1
      // here and 2 for double clicks.
      int button = msg == WM_LBUTTONDOWN ? 0 : msg == WM_RBUTTONDOWN ? 1 : 2;
      if (gui) gui->InjectMouseButtonDown(button, 1);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      int button = msg == WM_LBUTTONDBLCLK ? 0 : msg == WM_RBUTTONDBLCLK ? 1 : 2;
      if (gui) gui->InjectMouseButtonDown(button, 2);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      int button = msg == WM_LBUTTONUP ? 0 : msg == WM_RBUTTONUP ? 1 : 2;
      if (gui) gui->InjectMouseButtonUp(button);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // One wheel notch is 120, which the factor turns into about 1.0; -240 gives about -2.0.
      if (gui) gui->InjectMouseWheelChange(static_cast<float>(static_cast<short>(HIWORD(wparam))) * 0.008333334f);
      return 0;
  }
  // Any message that breaks out of the switch or is not listed, WM_PAINT and the Alt keys among
  // them, gets default handling.
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

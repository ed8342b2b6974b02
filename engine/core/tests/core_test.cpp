// The engine core object: creation and count, the state table, the log and
// error texts, start-up and shut-down with the engine window, the frame
// loop, the window procedure, input, random numbers, ini settings and the
// power status.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core_fixture.h"
#include "sprocade/gui_bridge.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"

namespace {

using coretest::CoreTest;

// ---- Creation and reference count ----------------------------------------------------

TEST_F(CoreTest, OnlyTheRightVersionCreatesAndEveryCallCounts) {
  // Versions other than kEngineCoreVersion give null and leave the count at the fixture's single
  // reference.
  EXPECT_EQ(CreateEngineCore(0x17F), nullptr);
  EXPECT_EQ(CreateEngineCore(0x181), nullptr);
  EXPECT_EQ(EngineCoreRefCount(), 1);
  // Asking with the right version while a core exists returns that same core and adds a reference
  // rather than making a second core.
  EXPECT_EQ(CreateEngineCore(kEngineCoreVersion), core_);
  EXPECT_EQ(EngineCoreRefCount(), 2);
  // With two references, one release keeps the core; the second brings the count to zero and
  // clears the global pointer.
  ReleaseEngineCore();
  EXPECT_EQ(GetEngineCore(), core_);
  ReleaseEngineCore();
  EXPECT_EQ(GetEngineCore(), nullptr);
  // Holders skip their release once the pointer is null.
  ReleaseEngineCore();
}

TEST_F(CoreTest, TheLastReleaseShutsAnInitiatedCoreDown) {
  ASSERT_TRUE(Initiate());
  HWND window = core_->System_GetState(State_Window);
  ASSERT_TRUE(IsWindow(window));
  // Releasing the only reference runs the full shutdown: the window is destroyed, the class
  // unregistered and the closing log line written.
  ReleaseEngineCore();
  EXPECT_EQ(GetEngineCore(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  WNDCLASSA wc;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "KVSprocade", &wc));
  EXPECT_EQ(LogLines().back(), "The End.");
}

TEST_F(CoreTest, AForgottenCoreIsNotReleasedThroughThePointer) {
  EngineCore* old = core_;
  ASSERT_TRUE(Initiate());
  // ForgetEngineCore clears the global pointer without releasing, so the core stays alive with its
  // count and its window.
  ForgetEngineCore();
  EXPECT_EQ(GetEngineCore(), nullptr);
  ReleaseEngineCore();  // nothing to release
  // A create after forgetting makes a new core whose own count starts at one.
  core_ = CreateEngineCore(kEngineCoreVersion);
  EXPECT_NE(core_, old);
  EXPECT_EQ(EngineCoreRefCount(), 1);
  // The forgotten one stays alive with its own count until its holder lets go.
  EXPECT_TRUE(IsWindow(old->System_GetState(State_Window)));
  // Releasing the forgotten core directly leaves the global pointer alone, and it still names the
  // new core.
  old->Release();
  EXPECT_EQ(GetEngineCore(), core_);
}

// ---- States ----------------------------------------------------------------------------

TEST_F(CoreTest, StatesStartWithTheirDefaults) {
  // The fixture already turned sound off and set a log file, so a fresh core is made to read the
  // untouched defaults.
  ReleaseEngineCore();
  core_ = CreateEngineCore(kEngineCoreVersion);
  struct BoolCase {
    EngineBoolState id;
    bool value;
  };
  for (BoolCase c : {BoolCase{State_Windowed, false}, {State_ZBuffer, false}, {State_TextureFilter, true},
                     {State_UseSound, true}, {State_DontSuspend, false}, {State_UserFlag, true}})
    EXPECT_EQ(core_->System_GetState(c.id), c.value) << "bool state " << c.id;
  struct IntCase {
    EngineIntState id;
    int value;
  };
  // PowerStatus starts at -2, the same value Power_Refresh gives when no status can be read (see
  // PowerStatusTable).
  for (IntCase c : {IntCase{State_ScreenWidth, 800}, {State_ScreenHeight, 600}, {State_ScreenBpp, 32},
                    {State_SampleRate, 44100}, {State_FxVolume, 100}, {State_MusicVolume, 100},
                    {State_StreamVolume, 100}, {State_Fps, 0}, {State_PowerStatus, -2}})
    EXPECT_EQ(core_->System_GetState(c.id), c.value) << "int state " << c.id;
  for (EngineFuncState id : {State_FrameFunc, State_RenderFunc, State_UserFunc10, State_UserFunc11,
                             State_GfxRestoreFunc, State_UserFunc13})
    EXPECT_EQ(core_->System_GetState(id), nullptr) << "callback state " << id;
  EXPECT_EQ(core_->System_GetState(State_Window), nullptr);
  EXPECT_EQ(core_->System_GetState(State_ParentWindow), nullptr);
  EXPECT_EQ(core_->System_GetState(State_Icon), nullptr);
  EXPECT_STREQ(core_->System_GetState(State_Title), "KVSprocade");
  EXPECT_EQ(core_->System_GetState(State_IniFile), nullptr);
  EXPECT_EQ(core_->System_GetState(State_LogFile), nullptr);
  EXPECT_STREQ(core_->System_GetLastError(), "");
}

// Two distinct callbacks show that each function state takes the later of two sets.
bool CallbackA() { return true; }
bool CallbackB() { return false; }

TEST_F(CoreTest, StatesAreStoredAndReadBack) {
  core_->System_SetState(State_DontSuspend, true);
  core_->System_SetState(State_UserFlag, false);
  core_->System_SetState(State_TextureFilter, false);
  EXPECT_TRUE(core_->System_GetState(State_DontSuspend));
  EXPECT_FALSE(core_->System_GetState(State_UserFlag));
  EXPECT_FALSE(core_->System_GetState(State_TextureFilter));
  for (EngineFuncState id : {State_FrameFunc, State_RenderFunc, State_UserFunc10, State_UserFunc11,
                             State_GfxRestoreFunc, State_UserFunc13}) {
    core_->System_SetState(id, CallbackA);
    EXPECT_EQ(core_->System_GetState(id), CallbackA) << id;
    core_->System_SetState(id, CallbackB);
    EXPECT_EQ(core_->System_GetState(id), CallbackB) << id;
  }
  for (EngineIntState id : {State_ScreenWidth, State_ScreenHeight, State_ScreenBpp, State_SampleRate,
                            State_FxVolume, State_MusicVolume, State_StreamVolume, State_Fps}) {
    core_->System_SetState(id, 16);
    EXPECT_EQ(core_->System_GetState(id), 16) << id;
  }
  static const char kIcon[] = "GAMEICON";
  core_->System_SetState(State_Icon, kIcon);
  EXPECT_EQ(core_->System_GetState(State_Icon), kIcon);  // the pointer itself
  // The title is copied into the core, so a literal of several bytes per character reads back
  // whole; a null title reads back as the empty string.
  core_->System_SetState(State_Title, "游戏");
  EXPECT_STREQ(core_->System_GetState(State_Title), "游戏");
  core_->System_SetState(State_Title, nullptr);
  EXPECT_STREQ(core_->System_GetState(State_Title), "");
  HWND parent = MakeParent();
  core_->System_SetState(State_ParentWindow, parent);
  EXPECT_EQ(core_->System_GetState(State_ParentWindow), parent);
}

TEST_F(CoreTest, ReadOnlyAndLockedStatesIgnoreSets) {
  // PowerStatus and Window are read-only: their sets are dropped and the initial values stay.
  core_->System_SetState(State_PowerStatus, 50);
  EXPECT_EQ(core_->System_GetState(State_PowerStatus), -2);
  core_->System_SetState(State_Window, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(core_->System_GetState(State_Window), nullptr);

  HWND parent = MakeParent();
  core_->System_SetState(State_Windowed, true);
  core_->System_SetState(State_ParentWindow, parent);
  core_->System_SetState(State_Windowed, false);  // ignored while a parent is set
  EXPECT_TRUE(core_->System_GetState(State_Windowed));

  // Once initiated, the z-buffer, colour depth and parent window states ignore sets.
  ASSERT_TRUE(Initiate());
  core_->System_SetState(State_ZBuffer, true);
  EXPECT_FALSE(core_->System_GetState(State_ZBuffer));
  core_->System_SetState(State_ScreenBpp, 16);
  EXPECT_EQ(core_->System_GetState(State_ScreenBpp), 32);
  core_->System_SetState(State_ParentWindow, nullptr);
  EXPECT_EQ(core_->System_GetState(State_ParentWindow), parent);

  // During a scene neither the windowed state nor the frame rate changes.
  core_->System_SetState(State_Fps, 30);
  ASSERT_TRUE(core_->Gfx_BeginScene());
  // Set inside the scene, -1 is dropped, so the 30 set before the scene remains after EndScene.
  core_->System_SetState(State_Fps, -1);
  core_->Gfx_EndScene();
  EXPECT_EQ(core_->System_GetState(State_Fps), 30);
}

TEST_F(CoreTest, IdsOfAnotherTypeAreIgnored) {
  // Each id is passed to the setter of another type; the mismatch is ignored, so every state keeps
  // its default below.
  core_->System_SetState(static_cast<EngineIntState>(State_Windowed), 1);
  core_->System_SetState(static_cast<EngineBoolState>(State_ScreenWidth), true);
  core_->System_SetState(static_cast<EngineStringState>(State_Fps), "x");
  core_->System_SetState(static_cast<EngineHwndState>(State_Title), reinterpret_cast<HWND>(1));
  core_->System_SetState(static_cast<EngineFuncState>(State_ParentWindow), CallbackA);
  EXPECT_FALSE(core_->System_GetState(State_Windowed));
  EXPECT_EQ(core_->System_GetState(State_ScreenWidth), 800);
  EXPECT_EQ(core_->System_GetState(State_Fps), 0);
  EXPECT_STREQ(core_->System_GetState(State_Title), "KVSprocade");
  EXPECT_EQ(core_->System_GetState(State_ParentWindow), nullptr);

  // Getters given a mismatched or out-of-range id return false, 0 or null rather than another
  // state's value.
  EXPECT_FALSE(core_->System_GetState(static_cast<EngineBoolState>(State_ScreenWidth)));
  EXPECT_EQ(core_->System_GetState(static_cast<EngineIntState>(State_Title)), 0);
  EXPECT_EQ(core_->System_GetState(static_cast<EngineStringState>(State_Fps)), nullptr);
  EXPECT_EQ(core_->System_GetState(static_cast<EngineHwndState>(State_UseSound)), nullptr);
  EXPECT_EQ(core_->System_GetState(static_cast<EngineFuncState>(99)), nullptr);
}

// Returning false asks the loop not to end; System_Start needs some frame function to be set.
bool NoFrameEnd() { return false; }

// The step of a frame after a long pause is the fixed frame time the frame
// rate gives (or 10 ms without one); a short one is the time that passed.
TEST_F(CoreTest, FrameRateGivesTheFixedFrameTime) {
  struct Case {
    int fps;
    uint32_t gap_ms;
    float delta;
  };
  // After the 500 ms pause, fps 25 gives 1/25 = 0.040 s and fps 8 gives 1/8 = 0.125 s, while 0 and
  // -3 have no fixed step and take 0.010; the 50 ms and 120 ms gaps count as short and give the
  // time that passed, even with fps 25.
  const Case cases[] = {{25, 500, 0.040f}, {8, 500, 0.125f}, {0, 500, 0.010f},
                        {-3, 500, 0.010f}, {0, 50, 0.050f},  {25, 120, 0.120f}};
  // The manual clock lets AdvanceClock set each gap exactly, so the deltas can be compared
  // exactly.
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  core_->System_SetState(State_ParentWindow, MakeParent());
  ASSERT_TRUE(Initiate());
  core_->System_SetState(State_FrameFunc, NoFrameEnd);
  float total = 0;
  for (const Case& c : cases) {
    core_->System_SetState(State_Fps, c.fps);
    standin::win32::AdvanceClock(c.gap_ms);
    // With a parent window the loop runs one frame and returns.
    ASSERT_TRUE(core_->System_Start());
    EXPECT_FLOAT_EQ(core_->Timer_GetDelta(), c.delta) << "fps " << c.fps << ", gap " << c.gap_ms;
    total += c.delta;
    // Timer_GetTime is the sum of the deltas: after the first two cases it is 0.040 + 0.125 =
    // 0.165.
    EXPECT_NEAR(core_->Timer_GetTime(), total, 1e-5);
  }
}

// Frames are counted for a second; the frame that finds more than a second
// gone since the last sample publishes the count and reads the power status.
TEST_F(CoreTest, FramesPerSecondAndPowerAreSampledOnceASecond) {
  SYSTEM_POWER_STATUS ps{};
  ps.ACLineStatus = AC_LINE_OFFLINE;
  ps.BatteryFlag = BATTERY_FLAG_HIGH;
  ps.BatteryLifePercent = 64;
  standin::win32::SetPowerStatus(ps);
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  core_->System_SetState(State_ParentWindow, MakeParent());
  ASSERT_TRUE(Initiate());
  core_->System_SetState(State_FrameFunc, NoFrameEnd);
  EXPECT_EQ(core_->System_GetState(State_PowerStatus), 64);
  // The new value is not seen until the first once-a-second sample.
  ps.BatteryLifePercent = 30;
  standin::win32::SetPowerStatus(ps);

  struct Second {
    uint32_t step_ms;
    int frames;  // counted before the sampling frame
  };
  int fps = 0;
  // Ten 100 ms frames bring the clock to exactly 1000 ms since the last sample, which is not more
  // than a second, so the eleventh frame at 1100 ms publishes 10; the 50 ms and 250 ms rounds
  // likewise need 20 and 4 frames to fill a second before their sampling frame.
  for (const Second& second : {Second{100, 10}, Second{50, 20}, Second{250, 4}}) {
    for (int i = 0; i < second.frames; ++i) {
      standin::win32::AdvanceClock(second.step_ms);
      ASSERT_TRUE(core_->System_Start());
      // Between samples the published rate is the previous second's count, and 0 before the first
      // sample.
      EXPECT_EQ(core_->Timer_GetFPS(), fps);
      // Not read again before the first sample.
      if (fps == 0) {
        EXPECT_EQ(core_->System_GetState(State_PowerStatus), 64);
      }
    }
    standin::win32::AdvanceClock(second.step_ms);
    ASSERT_TRUE(core_->System_Start());
    fps = second.frames;
    EXPECT_EQ(core_->Timer_GetFPS(), fps) << "frames of " << second.step_ms << " ms";
    EXPECT_EQ(core_->System_GetState(State_PowerStatus), 30);
  }
}

// ---- Log and errors ------------------------------------------------------------------------

TEST_F(CoreTest, TheLogFileIsEmptiedWhenSetAndTakesOneLinePerCall) {
  // A stale line is written first to show that setting the log file empties it.
  std::string name = log_name_;
  {
    std::FILE* f = std::fopen(name.c_str(), "w");
    std::fputs("left over\n", f);
    std::fclose(f);
  }
  core_->System_SetState(State_LogFile, name.c_str());
  const char* path = core_->System_GetState(State_LogFile);
  ASSERT_NE(path, nullptr);
  // The stored path is the name resolved against the program folder that
  // Resource_MakePath(nullptr) returns.
  EXPECT_EQ(std::string(path), std::string(core_->Resource_MakePath(nullptr)) + name);
  EXPECT_EQ(coretest::ReadFile(name), "");

  // System_Log formats like printf and ends each call with exactly one newline, even when the text
  // holds its own.
  core_->System_Log("count %d", 7);
  core_->System_Log("two\nparts");
  // ReportError takes its text as it is, not as a format, so % and %s reach both the log and the
  // last-error text unchanged.
  core_->ReportError("100% done %s");
  EXPECT_EQ(coretest::ReadFile(name), "count 7\ntwo\nparts\n100% done %s\n");
  EXPECT_STREQ(core_->System_GetLastError(), "100% done %s");

  // Clearing the log state stops the writing; the file keeps what it already holds.
  core_->System_SetState(State_LogFile, nullptr);
  EXPECT_EQ(core_->System_GetState(State_LogFile), nullptr);
  core_->System_Log("lost");
  EXPECT_EQ(coretest::ReadFile(name), "count 7\ntwo\nparts\n100% done %s\n");
}

TEST_F(CoreTest, ALogFileThatCannotBeCreatedIsForgotten) {
  hall::testing::TempDir dir;
  // The folder does not exist, so the file cannot be created and the log state stays null.
  core_->System_SetState(State_LogFile, (dir.WinPath() + "no\\such\\folder\\x.log").c_str());
  EXPECT_EQ(core_->System_GetState(State_LogFile), nullptr);
  core_->System_Log("nowhere");  // no file, no failure
}

TEST_F(CoreTest, FixedTextBuffersCutOnACharacterBoundary) {
  // "ab" and then two-byte characters: 255 bytes would end in half a one.
  std::string text = "ab";
  for (int i = 0; i < 200; ++i) text += "中";
  core_->ReportError(text.c_str());
  std::string error = core_->System_GetLastError();
  // The text is 2 + 200 × 2 = 402 bytes; the cut leaves 254 bytes, that is "ab" and 126 whole
  // characters.
  EXPECT_EQ(error.size(), 254u);
  EXPECT_EQ(error, text.substr(0, 254));
  // The log line keeps the whole text.
  EXPECT_EQ(LogLines().back(), text);

  core_->System_SetState(State_Title, text.c_str());
  EXPECT_EQ(std::string(core_->System_GetState(State_Title)), text.substr(0, 254));
  // With one more leading byte, 255 = 3 + 126 × 2 ends on a character boundary, so all 255 bytes
  // are kept.
  core_->System_SetState(State_Title, ("a" + text).c_str());
  EXPECT_EQ(std::string(core_->System_GetState(State_Title)).size(), 255u);
}

TEST_F(CoreTest, PathsThatDoNotFitAreRefused) {
  const char* before = core_->System_GetState(State_LogFile);
  ASSERT_NE(before, nullptr);
  std::string kept = before;
  std::string app = core_->Resource_MakePath(nullptr);
  // fits makes the resolved path exactly 259 characters; too_long makes it 260 and is refused, as
  // is an absolute path of 261 characters that gets no program folder.
  std::string fits(259 - app.size(), 'x');
  std::string too_long = fits + "y";
  EXPECT_NE(core_->Resource_MakePath(fits.c_str()), nullptr);
  EXPECT_EQ(core_->Resource_MakePath(too_long.c_str()), nullptr);
  EXPECT_EQ(core_->Resource_MakePath(std::string(260, 'z').insert(0, "\\").c_str()), nullptr);
  // A log path that does not fit leaves the previous log file in place; an ini path that does not
  // fit leaves the ini state null.
  core_->System_SetState(State_LogFile, too_long.c_str());
  EXPECT_EQ(std::string(core_->System_GetState(State_LogFile)), kept);
  core_->System_SetState(State_IniFile, too_long.c_str());
  EXPECT_EQ(core_->System_GetState(State_IniFile), nullptr);
}

TEST_F(CoreTest, MakePathTurnsSlashesButNotTrailBytes) {
  std::string app = core_->Resource_MakePath(nullptr);
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), '\\');
  // Relative names are joined to the program folder with each '/' turned into '\'; a name starting
  // with '\' or a drive letter is taken as absolute.
  EXPECT_EQ(std::string(core_->Resource_MakePath("a/b.txt")), app + "a\\b.txt");
  EXPECT_EQ(std::string(core_->Resource_MakePath("\\abs/x")), "\\abs\\x");
  EXPECT_EQ(std::string(core_->Resource_MakePath("C:/x")), "C:\\x");
  // 0x5C, '\', is also the trail byte of many characters, such as 0x95 0x5C.
  EXPECT_EQ(std::string(core_->Resource_MakePath("\x95\x5C/a")), app + "\x95\x5C\\a");
}

TEST_F(CoreTest, LaunchAsksTheShellToOpenMaximised) {
  ASSERT_TRUE(Initiate());
  // The text goes to the shell as given, with no verb and a maximised show; a target that does not
  // exist makes System_Launch return false.
  EXPECT_TRUE(core_->System_Launch("http://www.example.com/help.htm"));
  std::vector<standin::win32::ShellExecuteRecord> records = standin::win32::ShellExecuteRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().file, "http://www.example.com/help.htm");
  EXPECT_EQ(records.back().verb, "");
  EXPECT_EQ(records.back().show, SW_SHOWMAXIMIZED);
  hall::testing::TempDir dir;
  EXPECT_FALSE(core_->System_Launch((dir.WinPath() + "missing.exe").c_str()));
}

// ---- Start-up and shut-down -----------------------------------------------------------------

// A line that matches the pattern: '#' one digit, '+' one or more digits.
bool HasLineLike(const std::vector<std::string>& lines, const std::string& pattern) {
  for (const std::string& line : lines) {
    size_t i = 0, j = 0;
    bool ok = true;
    for (; ok && j < pattern.size(); ++j) {
      if (pattern[j] == '#') {
        ok = i < line.size() && std::isdigit(static_cast<unsigned char>(line[i++]));
      } else if (pattern[j] == '+') {
        // '+' fails unless a digit comes next and then skips the whole run of digits, so a digit
        // right after '+' in the pattern can never match.
        ok = i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
      } else {
        ok = i < line.size() && line[i++] == pattern[j];
      }
    }
    // A match must use up the whole line; a line that only starts with the pattern does not count.
    if (ok && i == line.size()) return true;
  }
  return false;
}

TEST_F(CoreTest, InitiateLogsTheMachineAndTheMode) {
  ASSERT_TRUE(Initiate());
  std::vector<std::string> lines = LogLines();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  // Lines with varying digits go through HasLineLike; fixed lines are searched in the joined text,
  // where the newline marks their end.
  EXPECT_NE(all.find("Sprocade Started..\n"), std::string::npos) << all;
  EXPECT_TRUE(HasLineLike(lines, "Date: ##.##.####, ##:##:##")) << all;
  EXPECT_NE(all.find("Application: KVSprocade\n"), std::string::npos) << all;
  EXPECT_NE(all.find("OS: Windows 5.1.2600\n"), std::string::npos) << all;
  EXPECT_TRUE(HasLineLike(lines, "Memory: +K total, +K free")) << all;
  EXPECT_NE(all.find("D3D Driver: hallsoft.dll\nDescription: Hall software rasteriser\nVersion: 6.14.10.1\n"),
            std::string::npos)
      << all;
  // ScreenBpp reads 32 after starting in this X8R8G8B8 mode.
  EXPECT_NE(all.find("Mode: 800 x 600 x X8R8G8B8\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Init done.\n"), std::string::npos) << all;
  EXPECT_EQ(core_->System_GetState(State_ScreenBpp), 32);
}

TEST_F(CoreTest, ShutdownReleasesEverythingOnceAndTheCoreStartsAgain) {
  ASSERT_TRUE(Initiate());
  HWND first = core_->System_GetState(State_Window);
  // Shutdown frees the window, every Direct3D object and the timer period; the second call finds
  // nothing to do and writes no second closing line.
  core_->System_Shutdown();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(core_->System_GetState(State_Window), nullptr);
  EXPECT_EQ(standin::d3d8::Live().Total(), 0);
  EXPECT_EQ(standin::win32::TimerPeriodBalance(), 0);
  core_->System_Shutdown();
  int ends = 0;
  for (const std::string& l : LogLines()) ends += l == "The End.";
  EXPECT_EQ(ends, 1);
  // Destroying the window posted a quit message to the thread.
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

  // After a shutdown the same core can be initiated again.
  ASSERT_TRUE(core_->System_Initiate()) << core_->System_GetLastError();
  EXPECT_TRUE(IsWindow(core_->System_GetState(State_Window)));
}

// The title is the window's text and the icon resource the class icon, at
// creation and whenever the states change while the window exists.
TEST_F(CoreTest, TitleAndIconFollowTheirStatesOnTheWindow) {
  // Static because the icon state keeps this pointer itself, not a copy.
  static const char kIcon[] = "GAMEICON";
  HINSTANCE program = GetModuleHandleA(nullptr);
  auto window_text = [](HWND w) {
    char text[64] = {};
    GetWindowTextA(w, text, sizeof(text));
    return std::string(text);
  };
  auto class_icon = [](HWND w) { return reinterpret_cast<HICON>(GetClassLongPtrA(w, GCLP_HICON)); };

  // Set before the start, so the window is created with this title.
  core_->System_SetState(State_Title, "First");
  ASSERT_TRUE(Initiate());
  HWND window = core_->System_GetState(State_Window);
  EXPECT_EQ(window_text(window), "First");
  // Without an icon state the class takes the system's application icon.
  EXPECT_EQ(class_icon(window), LoadIconA(nullptr, IDI_APPLICATION));
  core_->System_SetState(State_Title, "Second");
  EXPECT_EQ(window_text(window), "Second");
  // Setting the icon on a live window loads that resource from the program module into the class.
  core_->System_SetState(State_Icon, kIcon);
  EXPECT_EQ(class_icon(window), LoadIconA(program, kIcon));
  EXPECT_NE(class_icon(window), LoadIconA(nullptr, IDI_APPLICATION));

  // Set before the start, the icon is the class's from the beginning.
  core_->System_Shutdown();
  // After the restart both states carry over: the new class has the icon and the window has the
  // last title.
  ASSERT_TRUE(Initiate());
  window = core_->System_GetState(State_Window);
  EXPECT_EQ(class_icon(window), LoadIconA(program, kIcon));
  EXPECT_EQ(window_text(window), "Second");
}

TEST_F(CoreTest, WindowedWindowIsCentredWithItsFrame) {
  ASSERT_TRUE(Initiate(640, 480));
  HWND window = core_->System_GetState(State_Window);
  // The outer size is the client size plus a dialog frame on each side and a caption on top; the
  // window is centred on the screen with integer halving.
  int outer_w = 640 + 2 * GetSystemMetrics(SM_CXDLGFRAME);
  int outer_h = 480 + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - outer_w) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - outer_h) / 2);
  EXPECT_EQ(r.right - r.left, outer_w);
  EXPECT_EQ(r.bottom - r.top, outer_h);
  // Only the high word of the style is compared, with WS_CLIPSIBLINGS masked out of the
  // comparison.
  DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  EXPECT_EQ(style & 0xFFFF0000u & ~WS_CLIPSIBLINGS, 0x90CA0000u);
  EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetParent(window), nullptr);
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof(cls));
  EXPECT_STREQ(cls, "KVSprocade");
  WNDCLASSA wc{};
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "KVSprocade", &wc));
  // The class asks for double clicks, which ARealDoubleClickReachesTheGuiAsTwoClicks relies on,
  // and routes messages through EngineCore::WindowProc.
  EXPECT_EQ(wc.style, static_cast<UINT>(CS_VREDRAW | CS_HREDRAW | CS_OWNDC | CS_DBLCLKS));
  EXPECT_EQ(wc.hbrBackground, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(standin::win32::CursorName(wc.hCursor), "#32512");
  EXPECT_EQ(wc.lpfnWndProc, &EngineCore::WindowProc);
}

TEST_F(CoreTest, AParentMakesAChildAtTheOriginWithTheScreenSize) {
  HWND parent = MakeParent(900, 700);
  core_->System_SetState(State_ParentWindow, parent);
  // Full screen is asked for, but the parent window forces windowed mode, as read back after the
  // start.
  core_->System_SetState(State_Windowed, false);
  core_->System_SetState(State_ScreenWidth, 320);
  core_->System_SetState(State_ScreenHeight, 240);
  ASSERT_TRUE(core_->System_Initiate()) << core_->System_GetLastError();
  EXPECT_TRUE(core_->System_GetState(State_Windowed));
  HWND window = core_->System_GetState(State_Window);
  EXPECT_EQ(GetParent(window), parent);
  RECT r;
  GetWindowRect(window, &r);
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  // The child sits at the parent's client origin with exactly the screen size and no frame added.
  EXPECT_EQ(r.left, origin.x);
  EXPECT_EQ(r.top, origin.y);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 240);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & 0xFFFF0000u, 0x52000000u);
}

TEST_F(CoreTest, FullScreenWindowCoversTheModeAndStaysOnTop) {
  core_->System_SetState(State_Windowed, false);
  ASSERT_TRUE(core_->System_Initiate()) << core_->System_GetLastError();
  HWND window = core_->System_GetState(State_Window);
  RECT r;
  GetWindowRect(window, &r);
  // Full screen covers the whole 800 x 600 mode from the origin.
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & 0xFFFF0000u & ~WS_CLIPSIBLINGS, 0x90000000u);
  EXPECT_NE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  // To windowed and back: the device is reset each time, the window restyled.
  core_->System_SetState(State_Windowed, true);
  // Going windowed at run time resets the device and restyles the window; a scene that begins
  // afterwards shows the device still works.
  EXPECT_TRUE(core_->System_GetState(State_Windowed));
  EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & 0xFFFF0000u & ~WS_CLIPSIBLINGS, 0x90CA0000u);
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_EndScene();
  // Back to full screen: the window is topmost again and scenes still begin.
  core_->System_SetState(State_Windowed, false);
  EXPECT_NE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  ASSERT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_EndScene();
}

TEST_F(CoreTest, FullScreenStartsWithoutADesktopModeButCannotGoWindowed) {
  core_->System_SetState(State_Windowed, false);
  // Without the desktop mode the full-screen start still succeeds, but the error text is kept and
  // a later switch to windowed is refused.
  standin::d3d8::FailNext(standin::d3d8::Op::GetAdapterDisplayMode);
  ASSERT_TRUE(core_->System_Initiate()) << core_->System_GetLastError();
  EXPECT_STREQ(core_->System_GetLastError(), "Can't determine desktop video mode");
  core_->System_SetState(State_Windowed, true);
  EXPECT_FALSE(core_->System_GetState(State_Windowed));
}

TEST_F(CoreTest, SixteenBitsPerPixelPicksASixteenBitMode) {
  core_->System_SetState(State_Windowed, false);
  // Both X1R5G5B5 and R5G6B5 are offered at 800 x 600; the core settles on X1R5G5B5, as the log
  // shows.
  core_->System_SetState(State_ScreenBpp, 16);
  standin::d3d8::SetDisplayModes({{800, 600, 60, D3DFMT_X8R8G8B8},
                                  {800, 600, 60, D3DFMT_R5G6B5},
                                  {800, 600, 60, D3DFMT_X1R5G5B5},
                                  {640, 480, 60, D3DFMT_A1R5G5B5}});
  ASSERT_TRUE(core_->System_Initiate()) << core_->System_GetLastError();
  EXPECT_EQ(core_->System_GetState(State_ScreenBpp), 16);
  std::string all;
  for (const std::string& l : LogLines()) all += l + "\n";
  EXPECT_NE(all.find("Mode: 800 x 600 x X1R5G5B5\n"), std::string::npos) << all;
}

// One way Initiate can fail: whether the start is windowed, how the failure is arranged, the
// expected error text, and whether the window class stays registered afterwards.
struct InitFailure {
  const char* name;
  bool windowed;
  void (*arrange)(CoreTest*, EngineCore*);
  const char* error;
  bool class_stays;
};

// Runs the failure test once for each InitFailure listed below, named by its name field.
class InitiateFailureTest : public CoreTest, public ::testing::WithParamInterface<InitFailure> {};

TEST_P(InitiateFailureTest, FailsWithItsMessageAndLeavesNothingBehind) {
  const InitFailure& f = GetParam();
  core_->System_SetState(State_Windowed, f.windowed);
  f.arrange(this, core_);
  EXPECT_FALSE(core_->System_Initiate());
  EXPECT_STREQ(core_->System_GetLastError(), f.error);
  std::vector<std::string> lines = LogLines();
  // The error also reaches the log as a line of its own.
  EXPECT_NE(std::find(lines.begin(), lines.end(), f.error), lines.end());
  // Nothing of the partial start may stay: no window, no Direct3D object and no requested timer
  // period.
  EXPECT_EQ(core_->System_GetState(State_Window), nullptr);
  EXPECT_EQ(standin::d3d8::Live().Total(), 0);
  EXPECT_EQ(standin::win32::TimerPeriodBalance(), 0);
  WNDCLASSA wc;
  EXPECT_EQ(GetClassInfoA(GetModuleHandleA(nullptr), "KVSprocade", &wc) != FALSE, f.class_stays);
  // A class left registered would make the retry fail at registration, so the test removes it
  // here.
  if (f.class_stays) UnregisterClassA("KVSprocade", GetModuleHandleA(nullptr));
  // Nothing of the failure sticks: the next start succeeds.
  standin::d3d8::Reset();
  // StaleParent left a destroyed window as parent; clearing it lets the retry create a top-level
  // window.
  core_->System_SetState(State_ParentWindow, nullptr);
  EXPECT_TRUE(core_->System_Initiate()) << core_->System_GetLastError();
}

// Taking the class name first makes the core's own registration fail; the class then stays, owned
// by the test.
void RegisterClassFirst(CoreTest*, EngineCore*) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KVSprocade";
  ASSERT_TRUE(RegisterClassA(&wc));
}

// A destroyed window as parent makes window creation fail after the core has registered its class,
// which therefore stays.
void StaleParent(CoreTest*, EngineCore* core) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CoreTestGone";
  RegisterClassA(&wc);
  HWND gone = CreateWindowExA(0, "CoreTestGone", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                              nullptr);
  DestroyWindow(gone);
  core->System_SetState(State_ParentWindow, gone);
}

template <standin::d3d8::Op op>
void Fail(CoreTest*, EngineCore*) {
  standin::d3d8::FailNext(op);
}

// An empty mode list leaves full screen with no mode to choose.
void NoModes(CoreTest*, EngineCore*) { standin::d3d8::SetDisplayModes({}); }

INSTANTIATE_TEST_SUITE_P(
    Paths, InitiateFailureTest,
    ::testing::Values(
        InitFailure{"ClassTaken", true, RegisterClassFirst, "注册窗口类失败！", true},
        InitFailure{"NoWindow", true, StaleParent, "Can't create window", true},
        InitFailure{"NoDirect3D", true, Fail<standin::d3d8::Op::Direct3DCreate>, "Can't create D3D interface",
                    false},
        InitFailure{"NoDesktopMode", true, Fail<standin::d3d8::Op::GetAdapterDisplayMode>,
                    "Can't determine desktop video mode", false},
        InitFailure{"NoFullScreenMode", false, NoModes, "Can't find appropriate full screen video mode", false},
        InitFailure{"NoDevice", true, Fail<standin::d3d8::Op::CreateDevice>, "Can't create D3D device", false},
        InitFailure{"NoVertexBuffer", true, Fail<standin::d3d8::Op::CreateVertexBuffer>, "创建顶点缓冲失败！",
                    false},
        InitFailure{"NoIndexBuffer", true, Fail<standin::d3d8::Op::CreateIndexBuffer>, "创建索引缓存失败！", false},
        InitFailure{"IndexBufferLock", true, Fail<standin::d3d8::Op::LockIndexBuffer>, "锁定索引缓存失败！",
                    false}),
    [](const ::testing::TestParamInfo<InitFailure>& info) { return std::string(info.param.name); });

// ---- The stand-alone loop ---------------------------------------------------------------------

TEST_F(CoreTest, StartNeedsAnInitiatedCoreAndAFrameFunction) {
  // Without Initiate, Start fails before it looks for a frame function.
  EXPECT_FALSE(core_->System_Start());
  EXPECT_STREQ(core_->System_GetLastError(), "System_Start: System_Initiate wasn't called");
  ASSERT_TRUE(Initiate());
  EXPECT_FALSE(core_->System_Start());
  EXPECT_STREQ(core_->System_GetLastError(), "System_Start: No frame function defined");
  EXPECT_EQ(LogLines().back(), "System_Start: No frame function defined");
}

// Counters shared with the plain-function callbacks; each test zeroes the ones it uses.
int g_frames = 0;
int g_renders = 0;

bool CloseAtThirdFrame() {
  // The close is posted, not sent, so it is handled from the queue after this frame; the window is
  // destroyed, and Start returns true after three frames with one render each.
  if (++g_frames == 3) PostMessageA(GetEngineCore()->System_GetState(State_Window), WM_CLOSE, 0, 0);
  return false;
}
bool CountRender() {
  ++g_renders;
  return false;
}

TEST_F(CoreTest, TheLoopRunsFramesUntilTheWindowCloses) {
  ASSERT_TRUE(Initiate());
  g_frames = g_renders = 0;
  core_->System_SetState(State_FrameFunc, CloseAtThirdFrame);
  core_->System_SetState(State_RenderFunc, CountRender);
  EXPECT_TRUE(core_->System_Start());
  EXPECT_EQ(g_frames, 3);
  EXPECT_EQ(g_renders, 3);
  EXPECT_FALSE(IsWindow(core_->System_GetState(State_Window)));
}

// Returning true ends the loop after its first frame without closing the window.
bool EndAtOnce() {
  ++g_frames;
  return true;
}

TEST_F(CoreTest, AFrameFunctionReturningTrueEndsTheLoop) {
  ASSERT_TRUE(Initiate());
  g_frames = 0;
  core_->System_SetState(State_FrameFunc, EndAtOnce);
  EXPECT_TRUE(core_->System_Start());
  EXPECT_EQ(g_frames, 1);
  EXPECT_TRUE(IsWindow(core_->System_GetState(State_Window)));
}

// ---- Window procedure ---------------------------------------------------------------------------

class RecordingGui : public GuiInputReceiver {
 public:
  void InjectKeyDown(unsigned key) override { Add("keydown " + std::to_string(key)); }
  void InjectKeyUp(unsigned key) override { Add("keyup " + std::to_string(key)); }
  void InjectChar(unsigned ch) override { Add("char " + std::to_string(ch)); }
  void InjectMousePosition(float x, float y) override {
    Add("move " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
  }
  void InjectMouseButtonDown(int button, int clicks) override {
    Add("down " + std::to_string(button) + " " + std::to_string(clicks));
  }
  void InjectMouseButtonUp(int button) override { Add("up " + std::to_string(button)); }
  void InjectMouseWheelChange(float delta) override {
    // The wheel value is kept apart so its float can be compared on its own.
    wheel = delta;
    Add("wheel");
  }
  void InjectFocusLost() override { Add("focus lost"); }
  // The cursor handed back when the window asks for one; null leaves the arrow.
  HCURSOR WindowsCursor() override { return cursor; }

  // Calls are kept as one comma-separated string, so a test compares a whole sequence at once.
  void Add(const std::string& s) { calls += (calls.empty() ? "" : ",") + s; }
  // Returns what was recorded and starts an empty record.
  std::string Take() {
    std::string c = calls;
    calls.clear();
    return c;
  }

  std::string calls;
  float wheel = 0;
  HCURSOR cursor = nullptr;
};

class WindowProcTest : public CoreTest {
 protected:
  // Every window procedure test runs on an initiated windowed core and its window.
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(Initiate());
    window_ = core_->System_GetState(State_Window);
  }
  void TearDown() override {
    // The receiver is a local of each test; clearing it keeps later messages from reaching a
    // destroyed object.
    SetGuiInputReceiver(nullptr);
    CoreTest::TearDown();
  }
  HWND window_ = nullptr;
};

TEST_F(WindowProcTest, InputMessagesReachTheGui) {
  RecordingGui gui;
  SetGuiInputReceiver(&gui);
  struct Case {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    const char* calls;
    bool takes_focus;
  };
  // Only single button-downs move the focus to the engine window; double clicks and other input
  // leave it where it was. System keys, Alt and F10 among them, reach the GUI as plain key downs,
  // and a mouse x of 65535 is passed on unsigned.
  const Case cases[] = {
      {WM_KEYDOWN, 'A', 0, "keydown 65", false},
      {WM_KEYUP, VK_SHIFT, 0, "keyup 16", false},
      {WM_SYSKEYDOWN, VK_MENU, 1 << 29, "keydown 18", false},
      {WM_SYSKEYDOWN, 'S', 1 << 29, "keydown 83", false},
      {WM_SYSKEYUP, VK_MENU, 1 << 29, "keyup 18", false},
      {WM_SYSKEYDOWN, VK_F10, 0, "keydown 121", false},
      {WM_CHAR, 0xD6, 0, "char 214", false},
      {WM_MOUSEMOVE, 0, MAKELPARAM(65535, 7), "move 65535 7", false},
      {WM_LBUTTONDOWN, 0, 0, "down 0 1", true},
      {WM_RBUTTONDOWN, 0, 0, "down 1 1", true},
      {WM_MBUTTONDOWN, 0, 0, "down 2 1", true},
      {WM_LBUTTONDBLCLK, 0, 0, "down 0 2", false},
      {WM_RBUTTONDBLCLK, 0, 0, "down 1 2", false},
      {WM_MBUTTONDBLCLK, 0, 0, "down 2 2", false},
      {WM_LBUTTONUP, 0, 0, "up 0", false},
      {WM_RBUTTONUP, 0, 0, "up 1", false},
      {WM_MBUTTONUP, 0, 0, "up 2", false},
  };
  HWND other = MakeParent();
  for (const Case& c : cases) {
    // Focus is moved away before each message, so any focus change comes from that message, and
    // the record is cleared of what the move itself caused.
    SetFocus(other);
    gui.Take();
    // Each input message returns 0.
    EXPECT_EQ(SendMessageA(window_, c.msg, c.wparam, c.lparam), 0) << c.calls;
    EXPECT_EQ(gui.Take(), c.calls);
    EXPECT_EQ(GetFocus(), c.takes_focus ? window_ : other) << c.calls;
  }
  // The wheel delta counts in units of 120: 120 gives 1.0 and -240 gives -2.0.
  SendMessageA(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_FLOAT_EQ(gui.wheel, 1.0f);
  SendMessageA(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_FLOAT_EQ(gui.wheel, -2.0f);
}

TEST_F(WindowProcTest, LosingTheFocusReachesTheGui) {
  RecordingGui gui;
  SetGuiInputReceiver(&gui);
  // Focus first goes to the engine window so that moving it elsewhere counts as a loss.
  SetFocus(window_);
  gui.Take();
  HWND other = MakeParent();
  SetFocus(other);
  EXPECT_EQ(gui.Take(), "focus lost");
}

TEST_F(WindowProcTest, AltF4StillClosesTheHostThroughTheDefaultProcedure) {
  RecordingGui gui;
  SetGuiInputReceiver(&gui);
  HWND host = MakeParent();
  // Made a child of a host, the window still reports F4 to the GUI and then lets the default
  // procedure handle Alt+F4, which closes the top-level host.
  SetParent(window_, host);
  gui.Take();
  SendMessageA(window_, WM_SYSKEYDOWN, VK_F4, 1 << 29);
  EXPECT_EQ(gui.Take(), "keydown 115");
  EXPECT_FALSE(IsWindow(host));
}

TEST_F(WindowProcTest, MessagesWithFixedResults) {
  // Fixed answers of the window procedure, checked with no GUI receiver set.
  EXPECT_EQ(SendMessageA(window_, WM_GETDLGCODE, 0, 0), 0x84);
  EXPECT_EQ(SendMessageA(window_, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(SendMessageA(window_, WM_ACTIVATEAPP, 1, 0), 0);
  EXPECT_EQ(SendMessageA(window_, WM_NCMOUSEMOVE, 0, 0), 0);
}

TEST_F(WindowProcTest, WithoutAGuiInputGoesNowhere) {
  for (UINT msg : {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                   WM_MOUSEWHEEL})
    EXPECT_EQ(SendMessageA(window_, msg, 0, 0), 0) << msg;
  // With no receiver, the client-area cursor falls back to the class's arrow.
  SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(standin::win32::CursorName(GetCursor()), "#32512");
}

TEST_F(WindowProcTest, TheCursorIsTheGuisOrTheArrow) {
  RecordingGui gui;
  SetGuiInputReceiver(&gui);
  // The GUI's cursor wins when it gives one; null falls back to the class's arrow.
  gui.cursor = LoadCursorA(nullptr, IDC_HAND);
  SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), gui.cursor);
  gui.cursor = nullptr;
  SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(standin::win32::CursorName(GetCursor()), "#32512");
}

TEST_F(WindowProcTest, ARealDoubleClickReachesTheGuiAsTwoClicks) {
  RecordingGui gui;
  SetGuiInputReceiver(&gui);
  RECT r;
  GetClientRect(window_, &r);
  POINT p{100, 50};
  ClientToScreen(window_, &p);
  standin::win32::ClickMouse(p.x, p.y);
  standin::win32::ClickMouse(p.x, p.y);
  standin::win32::PumpUntilIdle();
  std::string calls = gui.Take();
  // Single and double click each appear as a down followed by an up.
  EXPECT_NE(calls.find("down 0 1,up 0"), std::string::npos) << calls;
  EXPECT_NE(calls.find("down 0 2,up 0"), std::string::npos) << calls;
  // The move is reported in client pixels, at the point given to ClientToScreen above.
  EXPECT_NE(calls.find("move 100 50"), std::string::npos) << calls;
  EXPECT_EQ(GetFocus(), window_);
  // A real wheel roll of 120 goes through the message queue and reaches the GUI as 1.0.
  standin::win32::RollMouseWheel(120);
  standin::win32::PumpUntilIdle();
  EXPECT_FLOAT_EQ(gui.wheel, 1.0f);
}

// ---- Input state -------------------------------------------------------------------------------------

TEST_F(CoreTest, KeyNames) {
  struct Case {
    int key;
    const char* name;
  };
  // Codes without a name, gaps inside the named ranges and values outside 0..255 give "?".
  const Case cases[] = {
      {0, "?"}, {1, "Left Mouse Button"}, {2, "Right Mouse Button"}, {3, "?"}, {4, "Middle Mouse Button"},
      {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {16, "Shift"}, {17, "Ctrl"}, {18, "Alt"}, {19, "Pause"},
      {20, "Caps Lock"}, {27, "Escape"}, {32, "Space"}, {33, "Page Up"}, {34, "Page Down"}, {35, "End"},
      {36, "Home"}, {37, "Left Arrow"}, {38, "Up Arrow"}, {39, "Right Arrow"}, {40, "Down Arrow"}, {44, "?"},
      {45, "Insert"}, {46, "Delete"}, {48, "0"}, {57, "9"}, {58, "?"}, {65, "A"}, {90, "Z"}, {91, "Left Win"},
      {92, "Right Win"}, {93, "Application"}, {96, "NumPad 0"}, {105, "NumPad 9"}, {106, "Multiply"},
      {107, "Add"}, {108, "?"}, {109, "Subtract"}, {110, "Decimal"}, {111, "Divide"}, {112, "F1"}, {123, "F12"},
      {124, "?"}, {144, "Num Lock"}, {145, "Scroll Lock"}, {186, "Semicolon"}, {187, "Equals"}, {188, "Comma"},
      {189, "Minus"}, {190, "Period"}, {191, "Slash"}, {192, "Grave"}, {193, "?"}, {219, "Left bracket"},
      {220, "Backslash"}, {221, "Right bracket"}, {222, "Apostrophe"}, {223, "?"}, {255, "?"}, {256, "?"},
      {-1, "?"},
  };
  for (const Case& c : cases) EXPECT_STREQ(core_->Input_GetKeyName(c.key), c.name) << c.key;
}

TEST_F(CoreTest, OwnInputStateStartsEmpty) {
  InputEvent event;
  // A known byte pattern shows that Input_GetEvent, with no event to give, writes nothing into the
  // struct.
  std::memset(&event, 0x5A, sizeof(event));
  InputEvent copy = event;
  EXPECT_FALSE(core_->Input_GetEvent(&event));
  EXPECT_EQ(std::memcmp(&event, &copy, sizeof(event)), 0);
  // Keys outside 0..255 are answered false, just like keys that are not down.
  for (int key : {-1, 0, 65, 255, 256}) {
    EXPECT_FALSE(core_->Input_KeyDown(key)) << key;
    EXPECT_FALSE(core_->Input_KeyUp(key)) << key;
  }
  EXPECT_EQ(core_->Input_GetKey(), 0);
  EXPECT_EQ(core_->Input_GetChar(), 0);
  EXPECT_EQ(core_->Input_GetMouseWheel(), 0);
}

TEST_F(CoreTest, KeyStateIsTheSystemsWhateverTheOwnStateHolds) {
  ASSERT_TRUE(Initiate());
  HWND window = core_->System_GetState(State_Window);
  SetFocus(window);
  standin::win32::PressKey(VK_SHIFT);
  standin::win32::PumpUntilIdle();
  // Input_GetKeyState asks the system, while Input_KeyDown reads the core's own state, which these
  // key messages did not fill.
  EXPECT_TRUE(core_->Input_GetKeyState(VK_SHIFT));
  EXPECT_FALSE(core_->Input_KeyDown(VK_SHIFT));
  standin::win32::ReleaseKey(VK_SHIFT);
  standin::win32::PumpUntilIdle();
  EXPECT_FALSE(core_->Input_GetKeyState(VK_SHIFT));
}

TEST_F(CoreTest, MousePositionIsSampledAtStartAndSetInClientPixels) {
  // The cursor is placed before Initiate; the start samples it and converts it to client pixels.
  standin::win32::MoveMouse(300, 200);
  ASSERT_TRUE(Initiate());
  HWND window = core_->System_GetState(State_Window);
  POINT at{300, 200};
  ScreenToClient(window, &at);
  float x = -1, y = -1;
  core_->Input_GetMousePos(&x, &y);
  // Exact float equality holds because the sampled position is in whole pixels.
  EXPECT_EQ(x, static_cast<float>(at.x));
  EXPECT_EQ(y, static_cast<float>(at.y));

  // Truncated to a pixel, and kept inside the 800 x 600 client area; a
  // coordinate that is not a number moves nothing.
  const float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
    LONG cx, cy;  // where the cursor is afterwards, in client pixels
  } cases[] = {
      {10.7f, 20.2f, 10, 20},  {-5.0f, -0.5f, 0, 0},   {799.9f, 599.5f, 799, 599}, {800.0f, 600.0f, 799, 599},
      {1e30f, -1e30f, 799, 0}, {-kInf, kInf, 0, 599}, {3e9f, 2.5e9f, 799, 599},  {kNaN, 7.0f, 799, 599},
      {7.0f, kNaN, 799, 599},  {-kNaN, -kNaN, 799, 599}, {33.0f, 44.0f, 33, 44},
  };
  // Values are truncated toward zero and clamped to 0..799 and 0..599, huge and infinite ones too.
  // A NaN on either axis moves nothing, so the cursor stays at 799, 599 from the case before until
  // 33, 44 moves it.
  for (const Case& c : cases) {
    core_->Input_SetMousePos(c.x, c.y);
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    EXPECT_EQ(cursor.x, c.cx) << c.x << ", " << c.y;
    EXPECT_EQ(cursor.y, c.cy) << c.x << ", " << c.y;
  }
}

TEST_F(CoreTest, MouseOverFollowsTheCursorEachFrame) {
  core_->System_SetState(State_ParentWindow, MakeParent());
  // With a parent, each Start runs one frame, and that frame checks whether the cursor is inside
  // the 200 x 100 client area.
  ASSERT_TRUE(Initiate(200, 100));
  core_->System_SetState(State_FrameFunc, NoFrameEnd);
  HWND window = core_->System_GetState(State_Window);
  POINT inside{50, 50};
  ClientToScreen(window, &inside);
  POINT outside{250, 50};
  ClientToScreen(window, &outside);
  standin::win32::MoveMouse(inside.x, inside.y);
  ASSERT_TRUE(core_->System_Start());
  EXPECT_TRUE(core_->Input_IsMouseOver());
  // x 250 lies past the 200-pixel width, so the next frame reports the cursor outside.
  standin::win32::MoveMouse(outside.x, outside.y);
  ASSERT_TRUE(core_->System_Start());
  EXPECT_FALSE(core_->Input_IsMouseOver());
}

// ---- Random numbers ---------------------------------------------------------------------------------

TEST_F(CoreTest, RandomNumbersFollowTheGenerator) {
  core_->Random_Seed(1);
  // The range is 10 and 2744979 % 10 = 9, so Random_Int(0, 9) gives 0 + 9.
  EXPECT_EQ(core_->Random_Int(0, 9), 9);  // seed 2745024, r = 2744979
  core_->Random_Seed(1);
  // The whole 32-bit range: min plus r, no division.
  EXPECT_EQ(core_->Random_Int(INT_MIN, INT_MAX), INT_MIN + 2744979);
  // r = 2744979 is below the range of 2^32 - 8, so the result is min + r with nothing left to
  // wrap.
  core_->Random_Seed(1);
  // max below min works in unsigned arithmetic: the range is 2^32 - 8.
  EXPECT_EQ(core_->Random_Int(9, 0), 9 + 2744979);
  // An empty span gives min for ints and the single value for floats.
  EXPECT_EQ(core_->Random_Int(5, 5), 5);
  EXPECT_EQ(core_->Random_Float(2.0f, 2.0f), 2.0f);

  // Reseeding with the same value replays the same sequence.
  core_->Random_Seed(77);
  int first[5];
  for (int& v : first) v = core_->Random_Int(-100, 100);
  core_->Random_Seed(77);
  for (int v : first) EXPECT_EQ(core_->Random_Int(-100, 100), v);
  // Floats stay within the closed interval given.
  for (int i = 0; i < 1000; ++i) {
    float f = core_->Random_Float(-1.5f, 2.5f);
    EXPECT_GE(f, -1.5f);
    EXPECT_LE(f, 2.5f);
  }
}

TEST_F(CoreTest, SeedZeroTakesTheClock) {
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  standin::win32::SetManualTime(123456);
  core_->Random_Seed(0);
  int a = core_->Random_Int(0, 1000000);
  core_->Random_Seed(static_cast<int>(standin::win32::Now()));
  EXPECT_EQ(core_->Random_Int(0, 1000000), a);
}

// ---- Ini settings ---------------------------------------------------------------------------------------

TEST_F(CoreTest, IniValuesMakeTheRoundTrip) {
  hall::testing::TempDir dir;
  std::string ini = dir.WinPath() + "game.ini";
  // An absolute ini path is stored as given.
  core_->System_SetState(State_IniFile, ini.c_str());
  EXPECT_EQ(std::string(core_->System_GetState(State_IniFile)), ini);

  core_->Ini_SetInt("game", "level", -42);
  core_->Ini_SetFloat("game", "speed", 1.5f);
  core_->Ini_SetString("game", "player", "张三");
  EXPECT_EQ(core_->Ini_GetInt("game", "level", 7), -42);
  EXPECT_FLOAT_EQ(core_->Ini_GetFloat("game", "speed", 0.0f), 1.5f);
  EXPECT_STREQ(core_->Ini_GetString("game", "player", "x"), "张三");
  std::string text = dir.Read("game.ini");
  EXPECT_NE(text.find("level=-42"), std::string::npos) << text;
  // Floats are written with six decimals.
  EXPECT_NE(text.find("speed=1.500000"), std::string::npos) << text;

  EXPECT_EQ(core_->Ini_GetInt("game", "missing", 7), 7);
  EXPECT_FLOAT_EQ(core_->Ini_GetFloat("game", "missing", 2.5f), 2.5f);
  EXPECT_STREQ(core_->Ini_GetString("game", "missing", "dflt"), "dflt");
  // A null default reads back as the empty string.
  EXPECT_STREQ(core_->Ini_GetString("game", "missing", nullptr), "");

  // A key whose value is empty gives the default to the numbers.
  core_->Ini_SetString("game", "empty", "");
  EXPECT_EQ(core_->Ini_GetInt("game", "empty", 7), 7);
  EXPECT_FLOAT_EQ(core_->Ini_GetFloat("game", "empty", 2.5f), 2.5f);
  EXPECT_STREQ(core_->Ini_GetString("game", "empty", "dflt"), "");
}

TEST_F(CoreTest, WithoutAnIniFileEverythingIsTheDefault) {
  // Without an ini file sets are dropped and every get returns its default.
  core_->Ini_SetInt("game", "level", 3);
  EXPECT_EQ(core_->Ini_GetInt("game", "level", 9), 9);
  EXPECT_FLOAT_EQ(core_->Ini_GetFloat("game", "level", 0.5f), 0.5f);
  char* s = core_->Ini_GetString("game", "level", "dflt");
  EXPECT_STREQ(s, "dflt");
  EXPECT_EQ(core_->Ini_GetString("game", "level", nullptr), s);  // the core's one buffer
  // The second call wrote its empty default into the buffer that s points at, so s now reads
  // empty.
  EXPECT_STREQ(s, "");
}

TEST_F(CoreTest, LongIniStringsAreCutOnACharacterBoundary) {
  hall::testing::TempDir dir;
  core_->System_SetState(State_IniFile, (dir.WinPath() + "long.ini").c_str());
  std::string value = "ab";
  for (int i = 0; i < 200; ++i) value += "汉";
  // "ab" plus 200 two-byte characters is 402 bytes, which is cut to 254 like the fixed text
  // buffers.
  core_->Ini_SetString("s", "k", value.c_str());
  std::string got = core_->Ini_GetString("s", "k", "");
  EXPECT_EQ(got, value.substr(0, 254));  // 255 bytes would split the 127th character
  core_->System_SetState(State_IniFile, nullptr);
  // Without an ini file the default comes back through the same buffer and the same cut.
  EXPECT_EQ(std::string(core_->Ini_GetString("s", "k", value.c_str())), value.substr(0, 254));
}

// ---- Power status ------------------------------------------------------------------------------------------

TEST_F(CoreTest, PowerStatusTable) {
  ASSERT_TRUE(Initiate());
  struct Case {
    BYTE ac;
    BYTE flag;
    BYTE percent;
    int status;
  };
  const Case cases[] = {
      {AC_LINE_ONLINE, BATTERY_FLAG_HIGH, 80, -1},
      {AC_LINE_ONLINE, BATTERY_FLAG_NO_BATTERY, 255, -1},
      {AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80, 80},
      {AC_LINE_OFFLINE, BATTERY_FLAG_CHARGING | BATTERY_FLAG_LOW, 9, 9},
      {AC_LINE_OFFLINE, BATTERY_FLAG_NO_BATTERY, 0, -2},
      {AC_LINE_OFFLINE, BATTERY_FLAG_UNKNOWN, 50, -2},
      {AC_LINE_UNKNOWN, BATTERY_FLAG_CRITICAL, 3, 3},
      {AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, BATTERY_PERCENTAGE_UNKNOWN, 255},
  };
  // AC online gives -1 whatever the battery. No battery or an unknown battery flag gives -2.
  // Otherwise the battery percentage is used, and the unknown percentage 255 passes through
  // unchanged; AC unknown is treated like offline.
  for (const Case& c : cases) {
    SYSTEM_POWER_STATUS ps{};
    ps.ACLineStatus = c.ac;
    ps.BatteryFlag = c.flag;
    ps.BatteryLifePercent = c.percent;
    standin::win32::SetPowerStatus(ps);
    core_->Power_Refresh();
    EXPECT_EQ(core_->System_GetState(State_PowerStatus), c.status)
        << int(c.ac) << " " << int(c.flag) << " " << int(c.percent);
  }
  // A failing status query also gives -2.
  standin::win32::SetPowerStatusFails(true);
  core_->Power_Refresh();
  EXPECT_EQ(core_->System_GetState(State_PowerStatus), -2);
  standin::win32::SetPowerStatusFails(false);
}

TEST_F(CoreTest, PowerStatusIsReadAtStart) {
  SYSTEM_POWER_STATUS ps{};
  ps.ACLineStatus = AC_LINE_OFFLINE;
  ps.BatteryFlag = BATTERY_FLAG_HIGH;
  ps.BatteryLifePercent = 64;
  standin::win32::SetPowerStatus(ps);
  core_->Power_Refresh();  // no library before start
  EXPECT_EQ(core_->System_GetState(State_PowerStatus), -2);
  ASSERT_TRUE(Initiate());
  // Initiate reads the status, so 64 appears only after the start.
  EXPECT_EQ(core_->System_GetState(State_PowerStatus), 64);
}

}  // namespace

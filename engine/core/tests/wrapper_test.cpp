// The game-facing object and the exports: one wrapper per process, init in
// the host window (and init refused or failed), the window rectangle, resize
// and the GUI position, the log, random numbers before init, the 24
// operations called through the table in their order, and shut-down leaving
// nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sound_files.h"
#include "sprocade/distortion_mesh.h"
#include "sprocade/gui.h"
#include "sprocade/resource_cache.h"
#include "standin/bass.h"
#include "standin/d3d8.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "testing/temp_dir.h"
#include "wrapper_fixture.h"
#include "zip_files.h"

namespace {

using coretest::CountingListener;
using coretest::WrapperTest;
using hall::testing::TempDir;
using KVSprocade::Rect;
using KVSprocade::UISystem;

constexpr const char* kResetLine = "重置窗口大小";

int CountLines(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The GUI sheet's rectangle as (x1, y1, x2, y2); all -1 without a sheet.
RECT SheetRect() {
  UISystem* ui = UISystem::getSingletonPtr();
  KVSprocade::Window* sheet = ui ? ui->getGUISheet() : nullptr;
  if (!sheet) return RECT{-1, -1, -1, -1};
  Rect r;
  sheet->getWindowRect(r);
  return RECT{static_cast<LONG>(r.x1), static_cast<LONG>(r.y1), static_cast<LONG>(r.x2), static_cast<LONG>(r.y2)};
}

// ---- One wrapper per process ---------------------------------------------------------------

TEST_F(WrapperTest, OneWrapperUntilItIsDestroyed) {
  EXPECT_EQ(CreateSprocade(), wrapper_);
  EXPECT_EQ(CreateSprocade(), wrapper_);
  EngineWrapper* stale = wrapper_;
  DestroySprocade(&wrapper_);
  EXPECT_EQ(wrapper_, nullptr);
  // A copy of the pointer to a destroyed wrapper is only nulled.
  DestroySprocade(&stale);
  EXPECT_EQ(stale, nullptr);
  DestroySprocade(nullptr);
  EngineWrapper* none = nullptr;
  DestroySprocade(&none);
  EXPECT_EQ(none, nullptr);
  // A new one after the destruction, as usable as the first.
  wrapper_ = CreateSprocade();
  ASSERT_NE(wrapper_, nullptr);
  EXPECT_TRUE(Init());
}

TEST_F(WrapperTest, BeforeInitNothingReachesACore) {
  EXPECT_EQ(wrapper_->getWindowHandle(), nullptr);
  EXPECT_EQ(wrapper_->randomInt(1, 6), 0);
  EXPECT_EQ(wrapper_->randomFloat(1, 6), 0.0f);
  wrapper_->log("nothing %d", 1);
  wrapper_->setWindowRect(1, 2, 30, 40);
  wrapper_->resize(30, 40);
  wrapper_->setGuiPosition(5, 6);
  EXPECT_FALSE(wrapper_->playSound("a.wav", false));
  EXPECT_TRUE(wrapper_->stopSound("a.wav"));
  EXPECT_EQ(wrapper_->playEffect("a.wav"), 0u);
  EXPECT_TRUE(wrapper_->start(30));
  EXPECT_TRUE(wrapper_->shutdown());
  EXPECT_EQ(GetEngineCore(), nullptr);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
}

TEST_F(WrapperTest, RandomNumbersBeforeInitMakeTheCore) {
  for (int i = 0; i < 200; ++i) {
    int n = Random_Int(1, 6);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 6);
  }
  ASSERT_NE(GetEngineCore(), nullptr);
  EXPECT_EQ(EngineCoreRefCount(), 1);
  EXPECT_EQ(Random_Float(2.5f, 2.5f), 2.5f);
  EXPECT_EQ(EngineCoreRefCount(), 1);
  // init shares that core; the wrapper's end deletes it with the rest.
  EngineCore* early = GetEngineCore();
  ASSERT_TRUE(Init());
  EXPECT_EQ(GetEngineCore(), early);
  EXPECT_EQ(wrapper_->randomInt(4, 4), 4);
}

// ---- init ------------------------------------------------------------------------------------

TEST_F(WrapperTest, InitMakesTheEngineInTheHostWindow) {
  ASSERT_TRUE(Init(10, 20, 320, 240));
  HWND window = wrapper_->getWindowHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), parent_);
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof(cls));
  EXPECT_STREQ(cls, "KVSprocade");
  EXPECT_TRUE(SameRect(EngineRect(), RECT{10, 20, 330, 260}));

  EngineCore* core = GetEngineCore();
  EXPECT_TRUE(core->System_GetState(State_Windowed));
  EXPECT_TRUE(core->System_GetState(State_UseSound));
  EXPECT_FALSE(core->System_GetState(State_UserFlag));
  EXPECT_EQ(core->System_GetState(State_ScreenBpp), 32);
  EXPECT_EQ(core->System_GetState(State_ScreenWidth), 320);
  EXPECT_EQ(core->System_GetState(State_ScreenHeight), 240);
  EXPECT_EQ(core->System_GetState(State_ParentWindow), parent_);
  std::string log = core->System_GetState(State_LogFile);
  EXPECT_EQ(log.substr(log.size() - 12), "Sprocade.log");
  EXPECT_NE(ResourceCache::Get(), nullptr);
  EXPECT_NE(SoundPlayer::Get(), nullptr);
  EXPECT_TRUE(standin::bass::IsInitialised());
  // The GUI, with the "root" sheet over the engine window's rectangle.
  UISystem* ui = UISystem::getSingletonPtr();
  ASSERT_NE(ui, nullptr);
  EXPECT_NE(KVSprocade::WindowManager::getSingletonPtr(), nullptr);
  EXPECT_NE(KVSprocade::MouseCursor::getSingletonPtr(), nullptr);
  ASSERT_NE(ui->getGUISheet(), nullptr);
  EXPECT_EQ(ui->getGUISheet()->GetName(), "root");
  EXPECT_EQ(ui->getGUISheet()->GetType(), "DefaultWindow");
  EXPECT_EQ(KVSprocade::WindowManager::getSingleton().GetWindow("root"), ui->getGUISheet());
  EXPECT_TRUE(SameRect(SheetRect(), RECT{10, 20, 330, 260}));
  EXPECT_EQ(EngineCoreRefCount(), 4);  // the wrapper, the GUI, its font cache and the resource cache
  // The 512 x 512 render target, and the wrapper's own font.
  EXPECT_GE(standin::d3d8::Live().textures, 1);
  EXPECT_EQ(standin::gdi::Live().fonts, fonts_before_ + 1);

  std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Sprocade Started..");
  EXPECT_EQ(CountLines(lines, "Init done."), 1);

  // A second init changes nothing.
  int refs = EngineCoreRefCount();
  EXPECT_FALSE(wrapper_->init(parent_, 0, 0, 640, 480));
  EXPECT_EQ(wrapper_->getWindowHandle(), window);
  EXPECT_EQ(EngineCoreRefCount(), refs);
  EXPECT_EQ(LogLines(), lines);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{10, 20, 330, 260}));
}

TEST_F(WrapperTest, InitResetsTheDeviceAtMostOnce) {
  struct Case {
    int width, height;
  } cases[] = {{640, 480}, {800, 600}, {1024, 700}, {100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    ASSERT_TRUE(Init(0, 0, c.width, c.height));
    EXPECT_LE(CountLines(LogLines(), kResetLine), 1);
    EngineCore* core = GetEngineCore();
    IDirect3DSurface8* back = nullptr;
    ASSERT_TRUE(SUCCEEDED(core->Gfx_GetDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)));
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, static_cast<UINT>(c.width));
    EXPECT_EQ(desc.Height, static_cast<UINT>(c.height));
    DestroySprocade(&wrapper_);
    wrapper_ = CreateSprocade();
  }
}

TEST_F(WrapperTest, AFailedInitLeavesNothingAndCanBeTriedAgain) {
  standin::d3d8::FailNext(standin::d3d8::Op::CreateDevice);
  EXPECT_FALSE(wrapper_->init(parent_, 0, 0, 320, 240));
  EXPECT_EQ(GetEngineCore(), nullptr);
  EXPECT_EQ(ResourceCache::Get(), nullptr);
  EXPECT_EQ(SoundPlayer::Get(), nullptr);
  EXPECT_EQ(wrapper_->getWindowHandle(), nullptr);
  EXPECT_EQ(standin::d3d8::Live().Total(), 0);
  EXPECT_GT(CountLines(LogLines(), "Finishing.."), 0);
  EXPECT_TRUE(Init());
  EXPECT_NE(wrapper_->getWindowHandle(), nullptr);
}

// ---- Window rectangle, resize and GUI position ------------------------------------------------

TEST_F(WrapperTest, TheWindowRectangleNeedsASize) {
  ASSERT_TRUE(Init(10, 20, 320, 240));
  EngineCore* core = GetEngineCore();
  struct Case {
    int width, height;
  } bad[] = {{0, 600}, {600, 0}, {-5, 10}, {10, -5}};
  for (Case c : bad) {
    wrapper_->setWindowRect(40, 50, c.width, c.height);
    wrapper_->resize(c.width, c.height);
    EXPECT_TRUE(SameRect(EngineRect(), RECT{10, 20, 330, 260})) << c.width << " x " << c.height;
    EXPECT_TRUE(SameRect(SheetRect(), RECT{10, 20, 330, 260})) << c.width << " x " << c.height;
    EXPECT_EQ(core->System_GetState(State_ScreenWidth), 320);
    EXPECT_EQ(core->System_GetState(State_ScreenHeight), 240);
  }
  wrapper_->setWindowRect(30, 40, 400, 300);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{30, 40, 430, 340}));
  EXPECT_TRUE(SameRect(SheetRect(), RECT{30, 40, 430, 340}));
  EXPECT_EQ(core->System_GetState(State_ScreenWidth), 400);
  EXPECT_EQ(core->System_GetState(State_ScreenHeight), 300);

  // resize keeps the stored position.
  wrapper_->resize(640, 480);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{30, 40, 670, 520}));
  EXPECT_TRUE(SameRect(SheetRect(), RECT{30, 40, 670, 520}));
  EXPECT_EQ(core->System_GetState(State_ScreenWidth), 640);
  EXPECT_EQ(core->System_GetState(State_ScreenHeight), 480);
  // The device follows the window.
  Advance(0);
  ASSERT_TRUE(core->Gfx_BeginScene());
  core->Gfx_EndScene();
  EXPECT_EQ(standin::d3d8::LastPresented().image.width, 640);

  // The GUI position moves the sheet and the stored position, which resize
  // uses, but not the engine window.
  wrapper_->setGuiPosition(5, 6);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{30, 40, 670, 520}));
  EXPECT_TRUE(SameRect(SheetRect(), RECT{5, 6, 645, 486}));
  wrapper_->resize(100, 100);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{5, 6, 105, 106}));
  EXPECT_TRUE(SameRect(SheetRect(), RECT{5, 6, 105, 106}));
}

TEST_F(WrapperTest, WithoutASizeAtInitTheDefaultPositionHolds) {
  // A size of 0 leaves the window where the core made it and the stored
  // rectangle at its defaults, (4, 15).
  ASSERT_TRUE(Init(50, 60, 0, 0));
  EXPECT_TRUE(SameRect(EngineRect(), RECT{0, 0, 800, 600}));
  // The stored size is still its default, 800 x 600.
  wrapper_->setGuiPosition(7, 8);
  EXPECT_TRUE(SameRect(SheetRect(), RECT{7, 8, 807, 608}));
  wrapper_->setGuiPosition(4, 15);
  wrapper_->resize(320, 240);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{4, 15, 324, 255}));
}

// ---- Log -----------------------------------------------------------------------------------------

TEST_F(WrapperTest, TheLogTakesTheFormattedTextAsItStands) {
  ASSERT_TRUE(Init());
  std::string long_text(1000, 'x');
  long_text += "%n%s";
  struct Case {
    const char* what;
    std::function<void()> log;
    std::string line;
  } cases[] = {
      {"a per-cent sign in an argument", [&] { wrapper_->log("%s", "100% sure"); }, "100% sure"},
      {"a per-cent sign made by the format", [&] { wrapper_->log("%d%% done", 50); }, "50% done"},
      {"longer than any fixed buffer", [&] { wrapper_->log("%s", long_text.c_str()); }, long_text},
      {"no format", [&] { wrapper_->log(nullptr); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.log();
    std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
  }
  // After shutdown nothing more is written.
  wrapper_->shutdown();
  size_t n = LogLines().size();
  wrapper_->log("late");
  EXPECT_EQ(LogLines().size(), n);
}

// ---- The operations in their table order ------------------------------------------------------

// Calls slot n of the wrapper's table. The virtual destructor takes two
// entries of a table as this compiler lays it out, so the entry of slot
// n > 0 is n + 1.
template <class R, class... Args>
R CallSlot(EngineWrapper* w, int slot, Args... args) {
  void** table = *reinterpret_cast<void***>(w);
  return reinterpret_cast<R (*)(EngineWrapper*, Args...)>(table[slot + 1])(w, args...);
}

TEST_F(WrapperTest, TheOperationsAnswerInTheirTableOrder) {
  TempDir dir;
  dir.Write("beep.wav", bass_test::MakeWav(bass_test::WavFormat::Pcm16, 8000, 1, bass_test::Constant(800, {3000})));
  coretest::MakeZip(dir.File("pack.zip"), {{"inner.txt", "from the pack"}}, "pw");
  FrameDriver& driver = FrameDriver::Get();
  CountingListener listener;

  ASSERT_TRUE((CallSlot<bool, HWND, int, int, int, int>(wrapper_, 1, parent_, 10, 20, 320, 240)));
  HWND window = CallSlot<HWND>(wrapper_, 13);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), parent_);
  CallSlot<void, int>(wrapper_, 21, 30);
  EXPECT_EQ(driver.getFps(), 30);
  EXPECT_TRUE((CallSlot<bool, int>(wrapper_, 2, 25)));
  EXPECT_EQ(driver.getFps(), 25);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 2u);
  CallSlot<void>(wrapper_, 4);  // pause
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
  CallSlot<void>(wrapper_, 5);  // resume
  EXPECT_EQ(standin::win32::LiveTimerCount(), 2u);
  CallSlot<void, FrameListener*>(wrapper_, 6, &listener);
  EXPECT_EQ(driver.getListener(), &listener);
  Advance(40);
  EXPECT_GT(listener.renders, 0);
  EXPECT_GT(listener.updates, 0);
  EXPECT_EQ(CallSlot<float>(wrapper_, 18), driver.getFrameDelta());
  EXPECT_GT(CallSlot<float>(wrapper_, 18), 0.0f);

  CallSlot<void, int, int, int, int>(wrapper_, 7, 30, 40, 400, 300);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{30, 40, 430, 340}));
  CallSlot<void, int, int>(wrapper_, 8, 200, 100);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{30, 40, 230, 140}));
  CallSlot<void, int, int>(wrapper_, 20, 1, 2);
  CallSlot<void, int, int>(wrapper_, 8, 50, 60);
  EXPECT_TRUE(SameRect(EngineRect(), RECT{1, 2, 51, 62}));

  CallSlot<void, std::string>(wrapper_, 14, dir.WinPath());
  EXPECT_EQ(GetResourceRoot(), dir.WinPath());
  std::string sound = "beep.wav";
  EXPECT_TRUE((CallSlot<bool, const std::string&, bool>(wrapper_, 9, sound, false)));
  EXPECT_TRUE((CallSlot<bool, const std::string&>(wrapper_, 10, sound)));
  EXPECT_NE((CallSlot<DWORD, const std::string&>(wrapper_, 11, sound)), 0u);
  CallSlot<void, uint32_t>(wrapper_, 12, 7u);

  EngineCore* core = GetEngineCore();
  CallSlot<void, std::string, std::string>(wrapper_, 15, "pack.zip", "pw");
  DWORD size = 0;
  void* data = core->Resource_Load("inner.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "from the pack");
  core->Resource_Free(data);
  CallSlot<void, std::string>(wrapper_, 16, dir.WinPath() + "pack.zip");
  EXPECT_EQ(core->Resource_Load("inner.txt", &size), nullptr);

  // The default font's set-up: without a GDI font its device context keeps
  // the standard one, which serves.
  EXPECT_EQ((CallSlot<int, HFONT>(wrapper_, 17, nullptr)), 1);
  // The log takes a variable argument list: its entry is called as one.
  void** table = *reinterpret_cast<void***>(wrapper_);
  reinterpret_cast<void (*)(EngineWrapper*, const char*, ...)>(table[19 + 1])(wrapper_, "slot %d", 19);
  EXPECT_EQ(LogLines().back(), "slot 19");
  EXPECT_EQ((CallSlot<int, int, int>(wrapper_, 22, 5, 5)), 5);
  EXPECT_EQ((CallSlot<float, float, float>(wrapper_, 23, 2.0f, 2.0f)), 2.0f);

  EXPECT_TRUE(CallSlot<bool>(wrapper_, 3));  // shutdown
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(CallSlot<HWND>(wrapper_, 13), nullptr);
  // Slot 0, the destructor, is DestroySprocade's.
}

// ---- Shut-down ----------------------------------------------------------------------------------

// What had already gone, and what was still there, when the GUI destroyed
// its root sheet during the wrapper's end.
struct AtSheetEnd {
  bool seen = false;
  bool core_gone = false;
  bool cache_left = false;
  bool player_left = false;
};
AtSheetEnd g_at_sheet_end;

bool NoteSheetEnd(const KVSprocade::EventArgs& args) {
  const auto& e = static_cast<const KVSprocade::WindowEventArgs&>(args);
  if (!e.window || e.window->GetName() != "root") return false;
  g_at_sheet_end.seen = true;
  g_at_sheet_end.core_gone = GetEngineCore() == nullptr;
  g_at_sheet_end.cache_left = ResourceCache::Get() != nullptr;
  g_at_sheet_end.player_left = SoundPlayer::Get() != nullptr;
  return false;
}

TEST_F(WrapperTest, DestroyShutsDownInOrderAndLeavesNothing) {
  ASSERT_TRUE(Init());
  HWND window = wrapper_->getWindowHandle();
  ASSERT_TRUE(wrapper_->start(60));
  CountingListener listener;
  wrapper_->setListener(&listener);
  Advance(20);
  ASSERT_GT(listener.renders, 0);
  // Other holders of the core live on past the wrapper.
  auto* mesh = new KVSprocade::DistortionMesh(2, 2);
  EXPECT_EQ(EngineCoreRefCount(), 5);  // wrapper, GUI, font cache, resource cache, mesh
  g_at_sheet_end = AtSheetEnd();
  KVSprocade::GlobalEventSet::getSingleton().subscribeEvent("WindowManager/WindowDestroyed", &NoteSheetEnd);

  DestroySprocade(&wrapper_);
  // The core shut down first; the GUI went next, before the cache and the
  // sound player.
  EXPECT_TRUE(g_at_sheet_end.seen);
  EXPECT_TRUE(g_at_sheet_end.core_gone);
  EXPECT_TRUE(g_at_sheet_end.cache_left);
  EXPECT_TRUE(g_at_sheet_end.player_left);
  EXPECT_EQ(wrapper_, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetEngineCore(), nullptr);
  EXPECT_EQ(ResourceCache::Get(), nullptr);
  EXPECT_EQ(SoundPlayer::Get(), nullptr);
  EXPECT_EQ(UISystem::getSingletonPtr(), nullptr);
  EXPECT_EQ(KVSprocade::WindowManager::getSingletonPtr(), nullptr);
  EXPECT_EQ(KVSprocade::MouseCursor::getSingletonPtr(), nullptr);
  EXPECT_EQ(KVSprocade::Window::GetLiveWindowCount(), 0u);
  EXPECT_EQ(FrameDriver::Get().getListener(), nullptr);
  EXPECT_EQ(standin::win32::LiveTimerCount(), 0u);
  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "");
  EXPECT_EQ(lines[lines.size() - 2], "Finishing..");
  EXPECT_EQ(lines.back(), "The End.");
  // Destroying the engine window asked the thread to quit, with code 0.
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
  // The holder left over finds no core and gives nothing back.
  delete mesh;
  EXPECT_EQ(GetEngineCore(), nullptr);
}

TEST_F(WrapperTest, ACoreMadeAfterTheShutdownEndsWithTheWrapper) {
  struct Case {
    const char* what;
    bool init;
    bool mesh;  // a game's mesh holds the late core too
  } cases[] = {
      {"random numbers after the shut-down", true, false},
      {"a mesh made after the shut-down", true, true},
      {"random numbers without any init", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!wrapper_) wrapper_ = CreateSprocade();
    if (c.init) {
      ASSERT_TRUE(Init());
      ASSERT_TRUE(wrapper_->shutdown());
      ASSERT_EQ(GetEngineCore(), nullptr);
    }
    Random_Int(1, 6);
    KVSprocade::DistortionMesh* mesh = c.mesh ? new KVSprocade::DistortionMesh(2, 2) : nullptr;
    ASSERT_NE(GetEngineCore(), nullptr);
    DestroySprocade(&wrapper_);
    EXPECT_EQ(GetEngineCore(), nullptr);
    // The holder left over finds no core and gives nothing back.
    delete mesh;
    EXPECT_EQ(GetEngineCore(), nullptr);
  }
}

TEST_F(WrapperTest, ShutdownThenInitRunsAgainWithFreshServices) {
  ASSERT_TRUE(Init());
  ResourceCache* first_cache = ResourceCache::Get();
  EXPECT_TRUE(wrapper_->shutdown());
  EXPECT_EQ(GetEngineCore(), nullptr);
  EXPECT_EQ(wrapper_->getWindowHandle(), nullptr);
  // The cache stays until the next init or the end.
  EXPECT_EQ(ResourceCache::Get(), first_cache);
  ASSERT_TRUE(Init(0, 0, 200, 100));
  EXPECT_NE(ResourceCache::Get(), nullptr);
  EXPECT_NE(GetEngineCore(), nullptr);
  EXPECT_EQ(EngineCoreRefCount(), 4);  // the wrapper, the new GUI with its font cache, the new cache
  EXPECT_TRUE(SameRect(SheetRect(), RECT{0, 0, 200, 100}));
  EXPECT_EQ(standin::gdi::Live().fonts, fonts_before_ + 1);
}

TEST_F(WrapperTest, TheDefaultFontIsSetUpAtInitAndGoesLast) {
  const standin::gdi::LiveObjects before = standin::gdi::Live();
  ASSERT_TRUE(Init());
  // Its memory device context and glyph bitmap, for the 12-pixel "宋体".
  EXPECT_EQ(standin::gdi::Live().dcs, before.dcs + 1);
  EXPECT_EQ(standin::gdi::Live().bitmaps, before.bitmaps + 1);
  const int textures = standin::d3d8::Live().textures;
  // A font the game gives rebuilds it in place.
  HFONT game = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  EXPECT_EQ(wrapper_->setFont(game), 1);
  EXPECT_EQ(standin::gdi::Live().dcs, before.dcs + 1);
  EXPECT_EQ(standin::d3d8::Live().textures, textures);
  // A shut-down core leaves the font's texture to the font, which goes with
  // the wrapper, before the wrapper's own GDI font.
  EXPECT_TRUE(wrapper_->shutdown());
  DestroySprocade(&wrapper_);
  EXPECT_EQ(standin::gdi::Live().dcs, before.dcs);
  EXPECT_EQ(standin::gdi::Live().bitmaps, before.bitmaps);
  EXPECT_EQ(standin::gdi::DeletesOfSelectedObjects(), 0);
  DeleteObject(game);
}

TEST_F(WrapperTest, OnlyTheFontTheWrapperMadeIsDeleted) {
  ASSERT_TRUE(Init());
  EXPECT_EQ(standin::gdi::Live().fonts, fonts_before_ + 1);
  HFONT game = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  ASSERT_NE(game, nullptr);
  wrapper_->setFont(game);
  DestroySprocade(&wrapper_);
  // The game's font is still the game's.
  EXPECT_EQ(standin::gdi::Live().fonts, fonts_before_ + 1);
  LOGFONTA info{};
  EXPECT_NE(GetObjectA(game, sizeof(info), &info), 0);
  DeleteObject(game);
}

}  // namespace

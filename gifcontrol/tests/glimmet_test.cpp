// The GifImage control in a container: registration, creation (also in
// another process), IGifImage through IDispatch and the vtable, the frame
// player under the shared 200 ms redraw timer, the three invalidation paths,
// broken images, and the pixels the control draws.

#include <gtest/gtest.h>
#include <objbase.h>
#include <objsafe.h>
#include <winreg.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Glimmet.h"
#include "fixtures.h"
#include "standin/com.h"
#include "standin/gdi.h"
#include "standin/gdiplus.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/control_container.h"
#include "testing/command_cases.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"

using gdiplus_test::GifFrame;
using gdiplus_test::MakeGif;
using hall::testing::ControlContainer;
using hall::testing::DispArg;
using Invalidation = ControlContainer::Invalidation;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kBlack = 0xFF000000;
// Palette indices 0..3: red, green, blue, black.
const std::vector<uint32_t> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
const uint32_t kFrameColours[] = {kRed, kGreen, kBlue};
constexpr int kNothing = -1;      // the background shows
constexpr int kNotRedrawn = -2;   // the control was not asked to redraw
constexpr int kOther = -3;        // a colour no frame has

const RECT kPlace = {10, 20, 50, 50};  // 40 x 30 pixels

typedef HRESULT (*ExportProc)();

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string BinPath(const char* file) {
  char resolved[PATH_MAX];
  return realpath(file, resolved) ? resolved : "";
}

std::string WinForm(std::string host) {
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
  return host;
}

// A frame covering a w x h screen in one colour of the palette.
GifFrame Solid(int w, int h, uint8_t index, int delay, bool control = true) {
  GifFrame f;
  f.width = w;
  f.height = h;
  f.indices.assign(static_cast<size_t>(w) * h, index);
  f.delay = delay;
  f.control = control;
  f.disposal = 1;
  return f;
}

// Red, green and blue frames with the given delays (hundredths).
std::string ThreeFrames(int d0, int d1, int d2) {
  return MakeGif(6, 4, kPalette, {Solid(6, 4, 0, d0), Solid(6, 4, 1, d1), Solid(6, 4, 2, d2)});
}

// Pixels to HIMETRIC at the screen's 96 pixels per inch.
LONG Himetric(int pixels) { return (pixels * 2540 + 48) / 96; }

int FrameOf(uint32_t pixel) {
  if (pixel == kWhite) return kNothing;
  for (int i = 0; i < 3; ++i) {
    if (pixel == kFrameColours[i]) return i;
  }
  return kOther;
}

int CentreFrame(const standin::gdi::Image& image) {
  if (image.Empty()) return kOther;
  return FrameOf(image.At(image.width / 2, image.height / 2));
}

// Where the container keeps the control.
enum class Mode { Windowed, Windowless, NotInPlace };
const Mode kModes[] = {Mode::Windowed, Mode::Windowless, Mode::NotInPlace};

const char* Name(Mode mode) {
  switch (mode) {
    case Mode::Windowed: return "windowed";
    case Mode::Windowless: return "windowless";
    default: return "not in place";
  }
}

class GlimmetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
    // The clock only moves forward: the shared timer's next tick must never
    // lie ahead of a clock that was set back.
    standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_NE(Module(), nullptr);
    ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
  }
  void TearDown() override {
    standin::win32::PumpUntilIdle();
    CoUninitialize();
    standin::com::ResetRegistry();
  }

  // Loaded once and kept, as COM keeps an in-process server once it has
  // loaded it; unloading is the helper program's test.
  static HMODULE Module() {
    static HMODULE module = LoadLibraryA("Glimmet.dll");
    return module;
  }
  static ExportProc Export(const char* name) {
    return reinterpret_cast<ExportProc>(GetProcAddress(Module(), name));
  }

  std::wstring WriteImage(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    return Wide(dir_.WinPath() + name);
  }

  // Creates the control and places it as the mode says; the first paints
  // (of an empty control) are done.
  static void Place(ControlContainer& c, Mode mode) {
    ASSERT_EQ(c.Create(L"Glimmet.GifImage"), S_OK);
    if (mode != Mode::NotInPlace) {
      ASSERT_EQ(c.Activate(kPlace, mode == Mode::Windowed ? ControlContainer::Activation::Windowed
                                                          : ControlContainer::Activation::Windowless),
                S_OK);
      ASSERT_EQ(c.SiteWindowless(), mode == Mode::Windowless);
    }
    standin::win32::PumpUntilIdle();
    c.ClearRecords();
  }

  // What the container shows of the control now: which frame, the
  // background, or (not in place) nothing asked for since the last look.
  static int Shown(ControlContainer& c, Mode mode) {
    switch (mode) {
      case Mode::Windowed:
        return CentreFrame(standin::gdi::ReadWindow(c.ControlWindow(), false));
      case Mode::Windowless:
        return CentreFrame(c.ControlPicture());
      case Mode::NotInPlace: {
        bool asked = false;
        for (const Invalidation& i : c.Invalidations()) asked = asked || i.path == Invalidation::Path::ViewChange;
        if (!asked) return kNotRedrawn;
        standin::gdi::Image image;
        EXPECT_EQ(c.DrawToMemory(40, 30, {0, 0, 40, 30}, &image), S_OK);
        return CentreFrame(image);
      }
    }
    return kOther;
  }

  // One period of the shared timer, with everything it causes.
  static void Tick(ControlContainer& c) {
    c.ClearRecords();
    standin::win32::AdvanceClock(200);
    standin::win32::PumpUntilIdle();
  }

  static SIZEL Extent(ControlContainer& c) {
    SIZEL size{-1, -1};
    EXPECT_EQ(c.Query<IOleObject>()->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    return size;
  }

  static std::string Text(const std::string& path, const char* name = nullptr) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[1024];
    DWORD size = sizeof(buf);
    LSTATUS s = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return s == ERROR_SUCCESS ? std::string(buf) : "<no value>";
  }

  hall::testing::TempDir dir_;
};

// ---- Registration and creation ----------------------------------------------------

TEST_F(GlimmetTest, RegistrationWritesTheKeysAndUnregistrationRemovesThem) {
  const std::string clsid = "{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5}";
  const std::string key = "CLSID\\" + clsid;
  const std::string libid = "{7BEEBA12-33EA-41B1-9449-12118CC4C0F0}";
  const std::string path = WinForm(BinPath("./Glimmet.dll"));
  struct {
    std::string key;
    const char* name;
    std::string value;
  } expected[] = {
      {"AppID\\{CD3ABAF5-77F5-494C-9091-A7CD184BF719}", nullptr, "Glimmet"},
      {"AppID\\Glimmet.DLL", "AppID", "{CD3ABAF5-77F5-494C-9091-A7CD184BF719}"},
      {"Glimmet.GifImage.1", nullptr, "GifImage Class"},
      {"Glimmet.GifImage.1\\CLSID", nullptr, clsid},
      {"Glimmet.GifImage", nullptr, "GifImage Class"},
      {"Glimmet.GifImage\\CLSID", nullptr, clsid},
      {"Glimmet.GifImage\\CurVer", nullptr, "Glimmet.GifImage.1"},
      {key, nullptr, "GifImage Class"},
      {key, "AppID", "{CD3ABAF5-77F5-494C-9091-A7CD184BF719}"},
      {key + "\\ProgID", nullptr, "Glimmet.GifImage.1"},
      {key + "\\VersionIndependentProgID", nullptr, "Glimmet.GifImage"},
      {key + "\\Programmable", nullptr, "<no value>"},
      {key + "\\Control", nullptr, "<no value>"},
      {key + "\\Insertable", nullptr, "<no key>"},
      {key + "\\InprocServer32", nullptr, path},
      {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {key + "\\ToolboxBitmap32", nullptr, path + ", 103"},
      {key + "\\MiscStatus", nullptr, "0"},
      {key + "\\MiscStatus\\1", nullptr, "131473"},
      {key + "\\TypeLib", nullptr, libid},
      {key + "\\Version", nullptr, "1.0"},
      {"TypeLib\\" + libid + "\\1.0", nullptr, "Glimmet 1.0 类型库"},
      {"TypeLib\\" + libid + "\\1.0\\0\\win32", nullptr, path},
      {"Interface\\{780389C8-D2DE-4EF9-BF1C-35E679D3E261}", nullptr, "IGifImage"},
      {"Interface\\{660AB237-4D82-447D-966C-9DA9A490B6C7}", nullptr, "_IGifImageEvents"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(Text(e.key, e.name), e.value) << e.key << " " << (e.name ? e.name : "");
  }
  // Key names keep the spelling of the registration ("Glimmet.DLL", not the
  // file's own).
  std::vector<std::string> app_keys;
  HKEY app_root;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "AppID", 0, KEY_READ, &app_root), ERROR_SUCCESS);
  char sub[256];
  for (DWORD i = 0, size = sizeof(sub); RegEnumKeyExA(app_root, i, sub, &size, nullptr, nullptr, nullptr, nullptr) ==
                                         ERROR_SUCCESS;
       ++i, size = sizeof(sub)) {
    app_keys.push_back(sub);
  }
  RegCloseKey(app_root);
  EXPECT_EQ(app_keys, (std::vector<std::string>{"Glimmet.DLL", "{CD3ABAF5-77F5-494C-9091-A7CD184BF719}"}));

  ASSERT_EQ(Export("DllUnregisterServer")(), S_OK);
  for (const auto& e : expected) {
    if (e.value != "<no key>") {
      EXPECT_EQ(Text(e.key), "<no key>") << e.key;
    }
  }
  CLSID found;
  EXPECT_EQ(CLSIDFromProgID(L"Glimmet.GifImage", &found), CO_E_CLASSSTRING);
}

TEST_F(GlimmetTest, TheLibraryNeverAsksToBeUnloaded) {
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_FALSE) << "no object alive";
  {
    ControlContainer c;
    ASSERT_EQ(c.Create(L"Glimmet.GifImage.1"), S_OK);
    EXPECT_EQ(Export("DllCanUnloadNow")(), S_FALSE);
  }
  EXPECT_EQ(Export("DllCanUnloadNow")(), S_FALSE) << "every object gone";
}

TEST_F(GlimmetTest, GdiplusRunsWhileTheLibraryIsLoaded) {
  std::string out;
  ASSERT_EQ(hall::testing::RunProgram({"./glimmet_tool", "-", "gdiplus"}, &out), 0);
  EXPECT_EQ(out, "0 1 0 0 1 0") << "start-ups, then application objects: before loading, while loaded, after "
                                   "unloading";
}

TEST_F(GlimmetTest, CreatedByProgIdInAnotherProcessFromThePersistedRegistry) {
  hall::testing::TempDir registry;
  std::string file = registry.File("registry.txt");
  standin::com::UseRegistryFile(file);
  ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
  standin::com::UseRegistryFile("");
  std::wstring gif = WriteImage("wide.gif", MakeGif(30, 15, kPalette, {Solid(30, 15, 1, 10)}));
  std::string gif_path(gif.begin(), gif.end());

  struct {
    const char* prog_id;
    std::string image;
    const char* out;
  } cases[] = {
      // 30 x 15 pixels at 96 pixels per inch.
      {"Glimmet.GifImage", gif_path, "0 794 397 0"},
      {"Glimmet.GifImage.1", gif_path, "0 794 397 0"},
      // A missing file: S_OK, 20 x 20 pixels, nothing to show.
      {"Glimmet.GifImage", "\\no\\such\\file.gif", "0 529 529 1"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(hall::testing::RunProgram({"./glimmet_tool", file, "create", c.prog_id, c.image}, &out), 0)
        << c.prog_id;
    EXPECT_EQ(out, c.out) << c.prog_id << " " << c.image;
  }
}

// Wrong arguments get the usage on standard error and 2, --help the usage on
// standard output and 0; a failure says what failed and ends with 1.
TEST_F(GlimmetTest, ToolSaysHowToUseItAndWhatFailed) {
  hall::testing::TempDir registry;
  const std::string file = registry.File("registry.txt");
  const std::string usage = "usage: glimmet_tool REGISTRY_FILE create PROGID PICTURE";
  hall::testing::ExpectCommands("./glimmet_tool", {
      {{}, 2, "", usage},
      {{file, "create", "Glimmet.GifImage"}, 2, "", usage},
      {{file, "create", "Glimmet.GifImage", "a.gif", "b.gif"}, 2, "", usage},
      {{file, "show", "Glimmet.GifImage", "a.gif"}, 2, "", usage},
      {{"-", "gdiplus", "now"}, 2, "", usage},
      {{"--help"}, 0, usage, ""},
      {{file, "create", "Glimmet.GifImage", "a.gif"}, 1, "", "Glimmet.GifImage is not registered"},
  });
}

TEST_F(GlimmetTest, InterfaceMapAndSupportInterfaces) {
  ControlContainer c;
  ASSERT_EQ(c.Create(L"Glimmet.GifImage"), S_OK);
  IUnknown* identity = c.Control();
  const IID* answered[] = {
      &IID_IGifImage,          &IID_IDispatch,
      &IID_IViewObjectEx,      &IID_IViewObject2,
      &IID_IViewObject,        &IID_IOleInPlaceObjectWindowless,
      &IID_IOleInPlaceObject,  &IID_IOleWindow,
      &IID_IOleInPlaceActiveObject, &IID_IOleControl,
      &IID_IOleObject,         &IID_IPersistStreamInit,
      &IID_IPersist,           &IID_ISupportErrorInfo,
      &IID_IConnectionPointContainer, &IID_ISpecifyPropertyPages,
      &IID_IQuickActivate,     &IID_IPersistStorage,
      &IID_IDataObject,        &IID_IProvideClassInfo,
      &IID_IProvideClassInfo2,
  };
  for (const IID* iid : answered) {
    IUnknown* p = nullptr;
    ASSERT_EQ(identity->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
    IUnknown* back = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, identity) << "one identity";
    back->Release();
    p->Release();
  }
  void* none = nullptr;
  EXPECT_EQ(identity->QueryInterface(IID_IObjectSafety, &none), E_NOINTERFACE);

  auto errors = c.Query<ISupportErrorInfo>();
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IGifImage), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  GUID source;
  ASSERT_EQ(c.Query<IProvideClassInfo2>()->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, DIID__IGifImageEvents);
  EXPECT_EQ(c.ConnectEvents(), S_OK) << "the empty event interface still takes sinks";
  ITypeInfo* info = nullptr;
  ASSERT_EQ(c.Query<IProvideClassInfo>()->GetClassInfo(&info), S_OK);
  BSTR doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(MEMBERID(-1), nullptr, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::wstring(doc), L"GifImage Class");
  SysFreeString(doc);
  info->Release();
  DWORD misc = 0;
  EXPECT_EQ(c.Query<IOleObject>()->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 131473u);
  c.Destroy();
  EXPECT_EQ(c.SiteReferences(), 0);
  EXPECT_EQ(c.SinkReferences(), 0);
}

// ---- IGifImage ------------------------------------------------------------------------

TEST_F(GlimmetTest, LoadFromFileAndShowGifByNameByDispidAndThroughTheVtable) {
  std::wstring gif = WriteImage("wide.gif", MakeGif(30, 15, kPalette, {Solid(30, 15, 1, 10)}));
  struct Case {
    const char* what;
    std::function<HRESULT(ControlContainer&)> load;
    std::function<HRESULT(ControlContainer&)> show;
  };
  Case cases[] = {
      {"by name", [&](ControlContainer& c) { return c.Call(L"LoadFromFile", {gif}); },
       [](ControlContainer& c) { return c.Call(L"ShowGif"); }},
      {"by name in other case", [&](ControlContainer& c) { return c.Call(L"loadfromfile", {gif}); },
       [](ControlContainer& c) { return c.Call(L"SHOWGIF"); }},
      {"by DISPID", [&](ControlContainer& c) { return c.Call(1, {gif}); },
       [](ControlContainer& c) { return c.Call(2); }},
      {"through the vtable",
       [&](ControlContainer& c) {
         BSTR name = SysAllocString(gif.c_str());
         HRESULT hr = c.Query<IGifImage>()->LoadFromFile(name);
         SysFreeString(name);
         return hr;
       },
       [](ControlContainer& c) { return c.Query<IGifImage>()->ShowGif(); }},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    ControlContainer c;
    ASSERT_EQ(c.Create(L"Glimmet.GifImage"), S_OK);
    EXPECT_EQ(k.show(c), S_FALSE) << "nothing loaded yet";
    EXPECT_EQ(k.load(c), S_OK);
    SIZEL extent = Extent(c);
    EXPECT_EQ(extent.cx, 794);
    EXPECT_EQ(extent.cy, 397);
    EXPECT_EQ(k.show(c), S_OK);
  }

  ControlContainer c;
  ASSERT_EQ(c.Create(L"Glimmet.GifImage"), S_OK);
  EXPECT_EQ(c.IdOfName(L"LoadFromFile"), 1);
  EXPECT_EQ(c.IdOfName(L"ShowGif"), 2);
  EXPECT_EQ(c.IdOfName(L"Play"), DISPID_UNKNOWN);
  EXPECT_EQ(c.Call(1), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c.Call(2, {DispArg(1)}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c.Call(3), DISP_E_MEMBERNOTFOUND);
  // The member table gives the type information.
  ITypeInfo* info = nullptr;
  ASSERT_EQ(c.Query<IDispatch>()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), L"LoadFromFile");
  EXPECT_EQ(std::wstring(doc), L"方法LoadFromFile");
  SysFreeString(name);
  SysFreeString(doc);
  info->Release();
}

TEST_F(GlimmetTest, AMissingFileLeavesAnEmptyTwentyPixelControl) {
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  for (Mode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    ControlContainer c;
    Place(c, mode);
    // Loaded and listed first: a failed load empties it but leaves it listed.
    ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);
    ASSERT_EQ(c.Call(L"ShowGif"), S_OK);
    EXPECT_EQ(c.Call(L"LoadFromFile", {L"\\no\\such\\picture.gif"}), S_OK);
    SIZEL extent = Extent(c);
    EXPECT_EQ(extent.cx, 529);
    EXPECT_EQ(extent.cy, 529);
    DVEXTENTINFO info{sizeof(info), DVEXTENT_CONTENT, {0, 0}};
    SIZEL natural{};
    EXPECT_EQ(c.Query<IViewObjectEx>()->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &info, &natural),
              S_OK);
    EXPECT_EQ(natural.cx, 529);
    EXPECT_EQ(natural.cy, 529);
    EXPECT_EQ(c.Call(L"ShowGif"), S_FALSE);

    Tick(c);
    EXPECT_EQ(Shown(c, mode), kNothing) << "still redrawn by the timer, draws nothing";
    standin::gdi::Image image;
    ASSERT_EQ(c.DrawToMemory(40, 30, {0, 0, 40, 30}, &image), S_OK);
    for (uint32_t p : image.pixels) ASSERT_EQ(p, kWhite) << "nothing drawn";
  }
}

// ---- The frame player under the shared timer ------------------------------------------

TEST_F(GlimmetTest, FramesFollowTheStoredDelaysAtEachRedrawOfTheSharedTimer) {
  // Delays of 100, 500 and 1000 ms, redrawn every 200 ms: frame 0 shows for
  // one tick, frame 1 for three, frame 2 for five, then frame 0 again.
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 50, 100));
  const std::vector<int> expected = {0, 1, 1, 1, 2, 2, 2, 2, 2, 0, 1, 1, 1, 2, 2, 2, 2, 2, 0};
  for (Mode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    ControlContainer c;
    Place(c, mode);
    ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);
    ASSERT_EQ(c.Call(L"ShowGif"), S_OK);
    std::vector<int> shown;
    for (size_t i = 0; i < expected.size(); ++i) {
      Tick(c);
      shown.push_back(Shown(c, mode));
    }
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(GlimmetTest, FramesAdvanceOnlyWhenPaintedAndRightAfterALoad) {
  // Without the timer: each container paint draws the current frame and
  // then steps when the delay has passed (the first paint after a load
  // always steps). Delays 100 ms each.
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  ControlContainer c;
  Place(c, Mode::NotInPlace);
  ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);
  struct Step {
    uint32_t advance_ms;  // before the paint
    int drawn;
  } steps[] = {
      {5000, 0},  // a long wait before the first paint changes nothing
      {0, 1},    {99, 1}, {1, 1},  // 100 ms after the step at the first paint
      {0, 2},    {100, 2},  // steps back to the first frame
      {0, 0},    {100, 0}, {0, 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    standin::win32::AdvanceClock(steps[i].advance_ms);
    standin::gdi::Image image;
    ASSERT_EQ(c.DrawToMemory(12, 8, {0, 0, 12, 8}, &image), S_OK);
    EXPECT_EQ(CentreFrame(image), steps[i].drawn) << "paint " << i;
  }
  // A new load starts over at frame 0 and steps at once.
  ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);
  standin::gdi::Image image;
  ASSERT_EQ(c.DrawToMemory(12, 8, {0, 0, 12, 8}, &image), S_OK);
  EXPECT_EQ(CentreFrame(image), 0);
  ASSERT_EQ(c.DrawToMemory(12, 8, {0, 0, 12, 8}, &image), S_OK);
  EXPECT_EQ(CentreFrame(image), 1);
}

// An ordinary long animation: 500 frames of 640 x 480 (a few KB on disk,
// 600 MB if every frame were kept composed) plays through and round again.
TEST_F(GlimmetTest, ALongFullSizedAnimationPlaysThrough) {
  constexpr int kW = 640, kH = 480, kFrames = 500;
  // Red, green and blue frames in turn: each frame's record is cut from a
  // GIF of that frame alone (its 25 bytes of header before, the trailer
  // after) and repeated.
  std::string records[3];
  for (uint8_t colour = 0; colour < 3; ++colour) {
    const std::string alone = MakeGif(kW, kH, kPalette, {Solid(kW, kH, colour, 10)});
    records[colour] = alone.substr(25, alone.size() - 26);
  }
  std::string bytes = MakeGif(kW, kH, kPalette, {}).substr(0, 25);
  for (int i = 0; i < kFrames; ++i) bytes += records[i % 3];
  std::wstring gif = WriteImage("long.gif", bytes + ";");
  ControlContainer c;
  Place(c, Mode::NotInPlace);
  ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);
  EXPECT_EQ(Extent(c).cx, Himetric(kW));
  int wrong = 0;
  for (int paint = 0; paint <= kFrames + 1; ++paint) {
    standin::gdi::Image image;
    ASSERT_EQ(c.DrawToMemory(16, 12, {0, 0, 16, 12}, &image), S_OK);
    const int want = paint % kFrames % 3;
    if (CentreFrame(image) != want && ++wrong <= 5) ADD_FAILURE() << "paint " << paint << " shows " << CentreFrame(image);
    standin::win32::AdvanceClock(100);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(GlimmetTest, FrameTimingSurvivesTheTickCountWrapping) {
  // The tick count wraps to 0 between two paints of frame 1 (delay 500 ms).
  standin::win32::SetClockOffset(0xFFFFFFFFu - standin::win32::Now() - 250);
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 50, 100));
  ControlContainer c;
  Place(c, Mode::NotInPlace);
  ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);
  standin::gdi::Image image;
  auto paint = [&](uint32_t advance) {
    standin::win32::AdvanceClock(advance);
    EXPECT_EQ(c.DrawToMemory(12, 8, {0, 0, 12, 8}, &image), S_OK);
    return CentreFrame(image);
  };
  EXPECT_EQ(paint(0), 0);    // steps to frame 1 just before the wrap
  EXPECT_EQ(paint(300), 1);  // 300 ms later, past the wrap: stays
  EXPECT_EQ(paint(199), 1);
  EXPECT_EQ(paint(1), 1);    // 500 ms: steps
  EXPECT_EQ(paint(0), 2);
  standin::win32::SetClockOffset(0);
}

TEST_F(GlimmetTest, TheTimerAsksEachListedControlToRedrawByItsOwnPath) {
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  for (Mode mode : kModes) {
    SCOPED_TRACE(Name(mode));
    ControlContainer listed, unlisted;
    Place(listed, mode);
    Place(unlisted, mode);
    for (ControlContainer* c : {&listed, &unlisted}) ASSERT_EQ(c->Call(L"LoadFromFile", {gif}), S_OK);
    // Listed twice: asked twice per tick.
    ASSERT_EQ(listed.Call(L"ShowGif"), S_OK);
    ASSERT_EQ(listed.Call(L"ShowGif"), S_OK);
    unlisted.ClearRecords();
    Tick(listed);
    switch (mode) {
      case Mode::Windowed:
        // Its own window, invalidated with erasing (twice, one paint).
        EXPECT_TRUE(listed.Invalidations().empty());
        ASSERT_EQ(listed.ControlWindowPaints().size(), 1u);
        EXPECT_TRUE(listed.ControlWindowPaints()[0].erased);
        break;
      case Mode::Windowless:
        // Its in-place site, for the whole control with erasing.
        ASSERT_EQ(listed.Invalidations().size(), 2u);
        for (const Invalidation& i : listed.Invalidations()) {
          EXPECT_EQ(i.path, Invalidation::Path::SiteInvalidate);
          EXPECT_TRUE(i.whole);
          EXPECT_TRUE(i.erase);
        }
        EXPECT_EQ(listed.WindowlessDraws(), 1);
        break;
      case Mode::NotInPlace:
        // Its advise sink: the content view changed.
        ASSERT_EQ(listed.Invalidations().size(), 2u);
        for (const Invalidation& i : listed.Invalidations()) {
          EXPECT_EQ(i.path, Invalidation::Path::ViewChange);
          EXPECT_EQ(i.aspect, static_cast<DWORD>(DVASPECT_CONTENT));
        }
        break;
    }
    EXPECT_TRUE(unlisted.Invalidations().empty());
    EXPECT_TRUE(unlisted.ControlWindowPaints().empty());
    EXPECT_EQ(unlisted.WindowlessDraws(), 0);
  }
}

TEST_F(GlimmetTest, ReleasingAControlTakesEveryEntryOfItOffTheList) {
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  ControlContainer twice, once;
  Place(twice, Mode::NotInPlace);
  Place(once, Mode::NotInPlace);
  for (ControlContainer* c : {&twice, &once}) ASSERT_EQ(c->Call(L"LoadFromFile", {gif}), S_OK);
  ASSERT_EQ(twice.Call(L"ShowGif"), S_OK);
  ASSERT_EQ(once.Call(L"ShowGif"), S_OK);
  ASSERT_EQ(twice.Call(L"ShowGif"), S_OK);
  once.ClearRecords();
  Tick(twice);
  EXPECT_EQ(twice.Invalidations().size(), 2u);
  EXPECT_EQ(once.Invalidations().size(), 1u);
  twice.Destroy();
  EXPECT_EQ(twice.SiteReferences(), 0);
  Tick(once);
  Tick(once);
  EXPECT_EQ(once.Invalidations().size(), 1u) << "the other control is still listed, once";
}

TEST_F(GlimmetTest, AControlReleasedDuringARedrawIsSafe) {
  // The timer walks a snapshot of the list and holds every control until
  // the walk is done: the first control's container drops the second one,
  // and then itself, while the first is being redrawn.
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  ControlContainer first, second;
  Place(first, Mode::NotInPlace);
  Place(second, Mode::NotInPlace);
  for (ControlContainer* c : {&first, &second}) {
    ASSERT_EQ(c->Call(L"LoadFromFile", {gif}), S_OK);
    ASSERT_EQ(c->Call(L"ShowGif"), S_OK);
  }
  first.OnInvalidation([&](const Invalidation&) {
    second.Destroy();
    first.Destroy();
  });
  Tick(first);
  EXPECT_EQ(first.Control(), nullptr);
  EXPECT_EQ(second.Control(), nullptr);
  EXPECT_EQ(first.SiteReferences(), 0);
  EXPECT_EQ(second.SiteReferences(), 0);
  EXPECT_TRUE(second.Invalidations().empty());

  // Both are gone from the list: later ticks reach neither.
  ControlContainer third;
  Place(third, Mode::NotInPlace);
  ASSERT_EQ(third.Call(L"LoadFromFile", {gif}), S_OK);
  ASSERT_EQ(third.Call(L"ShowGif"), S_OK);
  first.ClearRecords();
  Tick(third);
  EXPECT_EQ(third.Invalidations().size(), 1u);
  EXPECT_TRUE(first.Invalidations().empty());
}

// The hidden windows of the shared timer on this thread.
std::vector<HWND> TimerWindows() {
  std::vector<HWND> found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        char name[300] = "";
        GetClassNameA(hwnd, name, sizeof(name));
        if (std::string(name).rfind("CGifImageShowGifWnd-", 0) == 0) {
          reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The class name the next ShowGif that makes the timer window will use: the
// tick count and two random numbers drawn after seeding with it (the second
// one first).
std::string NextTimerClassName() {
  const DWORD tick = GetTickCount();
  std::srand(tick);
  const int first = std::rand();
  const int second = std::rand();
  return "CGifImageShowGifWnd-6B720386-3A24-4136-8957-F88C8D418013-{0x6b720386, 0x3a24, 0x4136, { 0x89, 0x57, "
         "0xf8, 0x8c, 0x8d, 0x41, 0x80, 0x13 } }" +
         std::to_string(static_cast<int>(tick)) + std::to_string(second) + std::to_string(first);
}

TEST_F(GlimmetTest, ControlsShareOneHiddenTimerWindow) {
  standin::win32::ResetUser();  // no timer window left from earlier tests
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  ControlContainer a, b;
  Place(a, Mode::NotInPlace);
  Place(b, Mode::Windowless);
  for (ControlContainer* c : {&a, &b}) ASSERT_EQ(c->Call(L"LoadFromFile", {gif}), S_OK);
  EXPECT_TRUE(TimerWindows().empty()) << "none before the first ShowGif";

  const std::string expected_class = NextTimerClassName();

  ASSERT_EQ(a.Call(L"ShowGif"), S_OK);
  ASSERT_EQ(b.Call(L"ShowGif"), S_OK);
  std::vector<HWND> windows = TimerWindows();
  ASSERT_EQ(windows.size(), 1u);
  char name[300] = "", title[300] = "";
  GetClassNameA(windows[0], name, sizeof(name));
  GetWindowTextA(windows[0], title, sizeof(title));
  EXPECT_EQ(std::string(name), expected_class);
  EXPECT_EQ(std::string(title), expected_class);
  EXPECT_FALSE(IsWindowVisible(windows[0]));
  EXPECT_EQ(GetParent(windows[0]), nullptr);
  EXPECT_EQ(GetWindowLongA(windows[0], GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  b.ClearRecords();
  Tick(a);
  EXPECT_EQ(a.Invalidations().size(), 1u);
  EXPECT_EQ(b.Invalidations().size(), 1u);
  EXPECT_EQ(b.WindowlessDraws(), 1);

  // The window stays when every control is gone, ticking over an empty list.
  a.Destroy();
  b.Destroy();
  Tick(a);
  EXPECT_EQ(TimerWindows().size(), 1u);
}

TEST_F(GlimmetTest, AFailedTimerWindowClassLeavesTheControlUnlistedUntilTheNextShowGif) {
  standin::win32::ResetUser();  // no timer window left from earlier tests
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  ControlContainer c;
  Place(c, Mode::NotInPlace);
  ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);

  // A global class of the same name is there already: the registration fails.
  const std::string taken = NextTimerClassName();
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = &DefWindowProcA;
  wc.lpszClassName = taken.c_str();
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(c.Call(L"ShowGif"), S_OK) << "the failure is swallowed";
  EXPECT_TRUE(TimerWindows().empty());
  Tick(c);
  EXPECT_TRUE(c.Invalidations().empty()) << "not listed, no timer";

  // The next ShowGif tries again under a new name (a later tick count).
  ASSERT_EQ(c.Call(L"ShowGif"), S_OK);
  ASSERT_EQ(TimerWindows().size(), 1u);
  Tick(c);
  EXPECT_EQ(c.Invalidations().size(), 1u) << "listed once";
  c.Destroy();
  EXPECT_TRUE(UnregisterClassA(taken.c_str(), nullptr));
}

// An outer object aggregating one control: it holds the control's inner
// unknown and hands out the control's interfaces, which count on it.
class Outer final : public IUnknown {
 public:
  IUnknown* inner = nullptr;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      ++refs_;  // guards against the inner object's calls while it goes
      std::exchange(inner, nullptr)->Release();
      delete this;
    }
    return n;
  }

 private:
  ULONG refs_ = 1;
};

// Counts the view changes an advise sink is told of.
class ViewSink : public IAdviseSink {
 public:
  int view_changes = 0;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IAdviseSink) {
      *ppv = static_cast<IAdviseSink*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  void OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void OnViewChange(DWORD, LONG) override { ++view_changes; }
  void OnRename(IUnknown*) override {}
  void OnSave() override {}
  void OnClose() override {}
};

TEST_F(GlimmetTest, AnAggregatedControlLeavesTheListWhenItsOuterObjectGoes) {
  std::wstring gif = WriteImage("three.gif", ThreeFrames(10, 10, 10));
  ControlContainer other;
  Place(other, Mode::NotInPlace);
  ASSERT_EQ(other.Call(L"LoadFromFile", {gif}), S_OK);
  ASSERT_EQ(other.Call(L"ShowGif"), S_OK);

  auto* outer = new Outer;
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"Glimmet.GifImage", &clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&outer->inner)),
            S_OK);
  ViewSink sink;
  {
    atl::ComPtr<IGifImage> gif_image;
    ASSERT_EQ(outer->QueryInterface(IID_PPV_ARGS(&gif_image)), S_OK);
    atl::ComPtr<IViewObject> view;
    ASSERT_EQ(outer->QueryInterface(IID_PPV_ARGS(&view)), S_OK);
    ASSERT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, &sink), S_OK);
    BSTR name = SysAllocString(gif.c_str());
    EXPECT_EQ(gif_image->LoadFromFile(name), S_OK);
    SysFreeString(name);
    ASSERT_EQ(gif_image->ShowGif(), S_OK);
    ASSERT_EQ(gif_image->ShowGif(), S_OK);
  }
  Tick(other);
  EXPECT_EQ(sink.view_changes, 2) << "listed twice, asked twice";
  EXPECT_EQ(other.Invalidations().size(), 1u);

  // The outer object goes: the control's final release takes both entries
  // off the list (a dangling entry would be used by the next tick).
  outer->Release();
  Tick(other);
  EXPECT_EQ(sink.view_changes, 2);
  EXPECT_EQ(other.Invalidations().size(), 1u) << "the other control is still listed";
}

TEST_F(GlimmetTest, DrawsEachFrameScaledIntoTheBounds) {
  // 4 x 2 frames: the first a pattern; the second changes one pixel and has
  // a transparent one, then asks for its area to be cleared; the third sets
  // one pixel on what is left.
  GifFrame f0 = Solid(4, 2, 0, 10);
  f0.indices = {0, 1, 2, 3, 3, 2, 1, 0};
  GifFrame f1 = Solid(2, 1, 0, 10);
  f1.left = 1;
  f1.indices = {3, 0};
  f1.transparent = 3;
  f1.disposal = 2;
  GifFrame f2 = Solid(1, 1, 1, 10);
  f2.top = 1;
  std::wstring gif = WriteImage("pattern.gif", MakeGif(4, 2, kPalette, {f0, f1, f2}));
  constexpr uint32_t W = kWhite, R = kRed, G = kGreen, B = kBlue, K = kBlack;
  const std::vector<std::vector<uint32_t>> frames = {
      {R, G, B, K, K, B, G, R},
      {R, G, R, K, K, B, G, R},
      {R, W, W, K, G, B, G, R},  // cleared pixels let the background through
  };

  ControlContainer c;
  Place(c, Mode::NotInPlace);
  ASSERT_EQ(c.Call(L"LoadFromFile", {gif}), S_OK);
  // Scaled 20 times into (10, 5)-(90, 45) of a 100 x 50 bitmap.
  const RECT bounds = {10, 5, 90, 45};
  for (size_t f = 0; f < frames.size(); ++f) {
    standin::gdi::Image image;
    ASSERT_EQ(c.DrawToMemory(100, 50, bounds, &image), S_OK);
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 50);
    standin::gdi::SavePng(image, "glimmet_frame_" + std::to_string(f) + ".png");
    int wrong = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) {
        bool inside = x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
        uint32_t want = inside ? frames[f][static_cast<size_t>((y - bounds.top) / 20 * 4 + (x - bounds.left) / 20)]
                               : kWhite;
        if (image.At(x, y) != want && ++wrong <= 5) {
          ADD_FAILURE() << "frame " << f << " at (" << x << ", " << y << "): " << std::hex << image.At(x, y)
                        << " instead of " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << f;
    standin::win32::AdvanceClock(100);
  }
}

TEST_F(GlimmetTest, BrokenImagesDrawSafely) {
  // Eight colours drawn, the palette cut to four afterwards: index 5 points
  // past it and is transparent.
  const std::vector<uint32_t> eight = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000,
                                       0x111111, 0x222222, 0x333333, 0x444444};
  std::string bad_indices =
      gdiplus_test::ShrinkGlobalPalette(MakeGif(6, 4, eight, {Solid(6, 4, 5, 10), Solid(6, 4, 1, 10)}), 2);
  struct Case {
    const char* what;
    std::string bytes;
    int width, height;
    std::vector<int> frames;  // drawn at successive ticks
  };
  Case cases[] = {
      {"no delays at all", MakeGif(6, 4, kPalette, {Solid(6, 4, 0, 0, false), Solid(6, 4, 1, 0, false)}), 6, 4,
       {0, 0, 0, 0}},
      {"a delay list shorter than the frames",
       MakeGif(6, 4, kPalette, {Solid(6, 4, 0, 10), Solid(6, 4, 1, 0, false), Solid(6, 4, 2, 0, false)}), 6, 4,
       {0, 1, 1, 1, 1}},
      {"one frame", MakeGif(6, 4, kPalette, {Solid(6, 4, 2, 10)}), 6, 4, {2, 2, 2}},
      {"zero delays", ThreeFrames(0, 0, 0), 6, 4, {0, 1, 2, 0, 1}},
      {"colour indices outside the palette", bad_indices, 6, 4, {kNothing, 1, kNothing, 1}},
      {"a still picture", gdiplus_test::MakePng(5, 3, std::vector<uint32_t>(15, kBlue)), 5, 3, {2, 2, 2}},
      // Found by fuzzing: the first frame lies past the screen's right edge
      // and is cleared to the background before the second.
      {"a frame past the screen's edge, cleared",
       gdiplus_test::FromHex("47494638396106000400910000000000ff000000ff00a9570021f904081400ff002c100000000600040000"
                             "02048c8fa957002c01000101000000000000"),
       6, 4, {kNothing, kNothing, kNothing}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::wstring path = WriteImage("broken.gif", k.bytes);
    ControlContainer c;
    Place(c, Mode::Windowless);
    ASSERT_EQ(c.Call(L"LoadFromFile", {path}), S_OK);
    SIZEL extent = Extent(c);
    EXPECT_EQ(extent.cx, Himetric(k.width));
    EXPECT_EQ(extent.cy, Himetric(k.height));
    ASSERT_EQ(c.Call(L"ShowGif"), S_OK);
    std::vector<int> shown;
    for (size_t i = 0; i < k.frames.size(); ++i) {
      Tick(c);
      shown.push_back(Shown(c, Mode::Windowless));
    }
    EXPECT_EQ(shown, k.frames);
  }
}

TEST_F(GlimmetTest, ATruncatedLastFrameShowsTheRowsThatArrived) {
  std::vector<GifFrame> frames = {Solid(64, 64, 0, 10), Solid(64, 64, 1, 10)};
  std::string two = MakeGif(64, 64, kPalette, frames);
  GifFrame noise = Solid(64, 64, 2, 10);
  uint32_t seed = 7;
  for (auto& p : noise.indices) {
    seed = seed * 1103515245u + 12345u;
    p = static_cast<uint8_t>((seed >> 16) % 3);
  }
  frames.push_back(noise);
  std::string three = MakeGif(64, 64, kPalette, frames);
  std::wstring path = WriteImage("cut.gif", three.substr(0, two.size() - 1 + (three.size() - two.size()) / 2));

  ControlContainer c;
  Place(c, Mode::NotInPlace);
  ASSERT_EQ(c.Call(L"LoadFromFile", {path}), S_OK);
  std::vector<standin::gdi::Image> drawn(5);
  for (auto& image : drawn) {
    ASSERT_EQ(c.DrawToMemory(64, 64, {0, 0, 64, 64}, &image), S_OK);
    standin::win32::AdvanceClock(100);
  }
  EXPECT_EQ(CentreFrame(drawn[0]), 0);
  EXPECT_EQ(CentreFrame(drawn[1]), 1);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(drawn[2].At(x, 0), kFrameColours[noise.indices[static_cast<size_t>(x)]]) << "the first row arrived";
    EXPECT_EQ(drawn[2].At(x, 63), kGreen) << "the last row shows the frame before";
  }
  EXPECT_EQ(CentreFrame(drawn[3]), 0) << "and round again";
  EXPECT_EQ(CentreFrame(drawn[4]), 1);
}

}  // namespace

// Mavrion's two controls on a host page, over a recording network library:
// registration, creation by CLSID, the full control interface set and
// IObjectSafety, every IAVManager member through IDispatch with the engine's
// outcome, the device properties, WM_AVNOTIFY to events, RemoteVideo's
// UserID and Visible with their receivers, what happens when the controls'
// windows go, and one engine for every control of the process.

#include <gtest/gtest.h>
#include <objbase.h>
#include <objsafe.h>
#include <winreg.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Mavrion.h"
#include "fake_linkora.h"
#include "page_helpers.h"
#include "standin/com.h"
#include "standin/dshow.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/wave.h"
#include "standin/win32.h"
#include "testing/host_page.h"
#include "testing/spawn.h"
#include "testing/wait.h"

namespace {

namespace sw = standin::win32;
namespace wv = standin::wave;
using fake_linkora::Medium;
using hall::testing::ControlContainer;
using hall::testing::DispArg;
using hall::testing::HostPage;
using mavrion_test::Events;
using mavrion_test::EventsOf;
using mavrion_test::Short;

// The manager fills the page's left half and a RemoteVideo the right, each 320 by 240 pixels;
// kWhite and kBlack are opaque white and black as ReadWindow returns pixels, alpha in the top
// byte.
constexpr RECT kManagerPlace = {0, 0, 320, 240};
constexpr RECT kVideoPlace = {320, 0, 640, 240};
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// The process's log, where the library put it: "log\mavctl.log" in the
// program's folder.
std::string ProcessLog() {
  // Read whole in binary so the CRLF endings the library writes stay as they are; a missing file
  // gives an empty string, which SetUp records as offset 0.
  std::ifstream in(hall::testing::ProgramBeside("log/mavctl.log"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a string value under HKEY_CLASSES_ROOT, the default value when name is null; a missing key
// gives "<no key>" and a key without that value gives "<no value>", markers the registration cases
// compare against directly.
std::string RegText(const std::string& path, const char* name = nullptr) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[1024];
  DWORD size = sizeof buf;
  LSTATUS s = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  return s == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

class ControlsTest : public ::testing::Test {
 protected:
  // Every recorded system and network state is cleared before COM starts, so no test sees
  // another's devices, windows or calls; the module is then registered and the log's current
  // length kept, so Logged shows only this test's lines.
  void SetUp() override {
    standin::com::UseRegistryFile("");
    standin::com::Reset();
    sw::ResetUser();
    sw::ResetKernelFiles();
    wv::Reset();
    standin::dshow::Reset();
    fake_linkora::Reset();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_NE(Module(), nullptr);
    ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
    log_start_ = ProcessLog().size();
  }
  // The page goes first so every control is released; pumping then lets window destruction finish
  // before the checks that no control, network client, wave stream or DirectShow object outlived
  // the test.
  void TearDown() override {
    page_.reset();
    sw::PumpUntilIdle();
    EXPECT_EQ(Export("DllCanUnloadNow")(), S_OK) << "a control was left behind";
    EXPECT_EQ(fake_linkora::OpenClients(), 0);
    EXPECT_EQ(wv::LiveStreams(), 0);
    EXPECT_EQ(standin::dshow::Live().Total(), 0);
    CoUninitialize();
    standin::dshow::Reset();
    standin::com::Reset();
  }

  static HMODULE Module() { return mavrion_test::MavrionModule(); }
  static mavrion_test::ExportProc Export(const char* name) { return mavrion_test::MavrionExport(name); }

  // One 640 by 480 host page, made on first use; page_.reset() destroys it together with every
  // control placed or added on it.
  HostPage& Page() {
    if (!page_) page_ = std::make_unique<HostPage>(640, 480);
    return *page_;
  }
  // Placing activates the control in place, which gives it its window; the HRESULT is checked here
  // so the tests need not.
  ControlContainer& PlaceManager() {
    HRESULT hr = E_FAIL;
    ControlContainer& site = Page().Place(CLSID_AVManager, kManagerPlace, &hr);
    EXPECT_EQ(hr, S_OK);
    return site;
  }
  ControlContainer& PlaceVideo(const RECT& place = kVideoPlace) {
    HRESULT hr = E_FAIL;
    ControlContainer& site = Page().Place(CLSID_RemoteVideo, place, &hr);
    EXPECT_EQ(hr, S_OK);
    return site;
  }

  // What the library logged since the test began.
  std::string Logged() { return ProcessLog().substr(log_start_); }
  // Overlapping hits count too: each search resumes one character after the previous hit, so "aa"
  // occurs twice in "aaa".
  size_t CountLogged(const std::string& text) {
    const std::string log = Logged();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  // Invokes a member through IDispatch and returns its long result; a failed call or a result of
  // another type fails the test, naming the member.
  static LONG CallLong(ControlContainer& site, const wchar_t* name, const std::vector<DispArg>& args = {}) {
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = site.Call(name, args, &v);
    EXPECT_EQ(hr, S_OK) << name;
    EXPECT_EQ(v.vt, VT_I4) << name;
    return v.lVal;
  }
  static HRESULT LoginThrough(ControlContainer& manager, LONG* result, SHORT port = 5000) {
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = manager.Call(L"Login", {DispArg(7), DispArg(3), DispArg(1001), DispArg(L"127.0.0.1"), Short(port)}, &v);
    if (result) *result = v.vt == VT_I4 ? v.lVal : -1;
    return hr;
  }
  // Puts a RemoteVideo property through IDispatch.
  static HRESULT Put(ControlContainer& site, const wchar_t* name, LONG value) {
    // A property put carries its one long argument and asks for no result.
    return site.Call(name, {DispArg(value)}, nullptr, DISPATCH_PROPERTYPUT);
  }

  std::unique_ptr<HostPage> page_;
  size_t log_start_ = 0;
};

// ---- Registration and creation ---------------------------------------------------------

TEST_F(ControlsTest, RegistrationWritesBothControlsAndUnregistrationTakesThemBack) {
  // The module's own path, which InprocServer32 and ToolboxBitmap32 must name.
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(Module(), path, sizeof path), 0u);
  const std::string module = path;
  struct Case {
    std::string key;
    const char* name;
    std::string value;
  };
  const std::string manager = "CLSID\\{075083C0-5319-4938-8E1E-734023126D72}";
  const std::string video = "CLSID\\{4994C1B7-684C-4818-B61B-4D9011F6E8BD}";
  // Each case: key, value name (null for the key's default) and the text expected; "<no value>"
  // marks keys that exist but hold no value, and the misc status is "0" at MiscStatus with the
  // control's value under its subkey "1".
  const Case cases[] = {
      {"Mavrion.AVManager.1", nullptr, "AVManager Class"},
      {"Mavrion.AVManager.1\\CLSID", nullptr, "{075083C0-5319-4938-8E1E-734023126D72}"},
      {"Mavrion.AVManager", nullptr, "AVManager Class"},
      {"Mavrion.AVManager\\CurVer", nullptr, "Mavrion.AVManager.1"},
      {manager, nullptr, "AVManager Class"},
      {manager + "\\ProgID", nullptr, "Mavrion.AVManager.1"},
      {manager + "\\VersionIndependentProgID", nullptr, "Mavrion.AVManager"},
      {manager + "\\Programmable", nullptr, "<no value>"},
      {manager + "\\Control", nullptr, "<no value>"},
      {manager + "\\Insertable", nullptr, "<no value>"},
      {manager + "\\InprocServer32", nullptr, module},
      {manager + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {manager + "\\ToolboxBitmap32", nullptr, module + ", 101"},
      {manager + "\\MiscStatus", nullptr, "0"},
      {manager + "\\MiscStatus\\1", nullptr, "131473"},
      {manager + "\\TypeLib", nullptr, "{106E1209-7FCA-4628-8978-1E10FC65ECC8}"},
      {manager + "\\Version", nullptr, "1.0"},
      {"Mavrion.RemoteVideo.1", nullptr, "RemoteVideo Class"},
      {"Mavrion.RemoteVideo\\CurVer", nullptr, "Mavrion.RemoteVideo.1"},
      {video, nullptr, "RemoteVideo Class"},
      {video + "\\ToolboxBitmap32", nullptr, module + ", 107"},
      {video + "\\Insertable", nullptr, "<no value>"},
      {video + "\\MiscStatus\\1", nullptr, "131473"},
  };
  for (const Case& c : cases) EXPECT_EQ(RegText(c.key, c.name), c.value) << c.key << " " << (c.name ? c.name : "");

  // Unregistration must remove both CLSID keys and the ProgID keys, versioned and
  // version-independent; registering again leaves the module as SetUp left it for the rest of the
  // test.
  ASSERT_EQ(Export("DllUnregisterServer")(), S_OK);
  for (const std::string& key : {manager, video, std::string("Mavrion.AVManager"), std::string("Mavrion.RemoteVideo.1")}) {
    EXPECT_EQ(RegText(key), "<no key>") << key;
  }
  ASSERT_EQ(Export("DllRegisterServer")(), S_OK);
}

TEST_F(ControlsTest, BothControlsAnswerTheFullControlSetAndAreSafeForUntrustedCallersOnly) {
  ControlContainer& manager = PlaceManager();
  ControlContainer& video = PlaceVideo();
  // The interfaces both controls must answer besides their own, which the loop puts first.
  const std::vector<IID> common = {
      IID_IDispatch,           IID_IViewObjectEx,     IID_IViewObject2,      IID_IViewObject,
      IID_IOleInPlaceObjectWindowless, IID_IOleInPlaceObject, IID_IOleWindow, IID_IOleInPlaceActiveObject,
      IID_IOleControl,         IID_IOleObject,        IID_IPersistStreamInit, IID_IPersist,
      IID_IConnectionPointContainer, IID_ISpecifyPropertyPages, IID_IQuickActivate, IID_IPersistStorage,
      IID_IDataObject,         IID_IProvideClassInfo, IID_IProvideClassInfo2, IID_IObjectSafety};
  struct Control {
    const char* name;
    ControlContainer* site;
    IID own;
  };
  for (const Control& c : {Control{"AVManager", &manager, IID_IAVManager}, Control{"RemoteVideo", &video, IID_IRemoteVideo}}) {
    SCOPED_TRACE(c.name);
    std::vector<IID> all = {c.own};
    all.insert(all.end(), common.begin(), common.end());
    // Queried one by one so a missing entry is reported by its index; each pointer got is released
    // at once.
    for (size_t i = 0; i < all.size(); ++i) {
      IUnknown* p = nullptr;
      EXPECT_EQ(c.site->Control()->QueryInterface(all[i], reinterpret_cast<void**>(&p)), S_OK) << "entry " << i;
      if (p) p->Release();
    }
    atl::ComPtr<IObjectSafety> safety = c.site->Query<IObjectSafety>();
    ASSERT_TRUE(safety);
    DWORD supported = 0, enabled = 0;
    // Only the untrusted-caller option is supported: setting it for IDispatch succeeds, asking for
    // the untrusted-data option fails with E_FAIL, and an interface the control lacks gives
    // E_NOINTERFACE.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(c.own, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER));
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              S_OK);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                                INTERFACESAFE_FOR_UNTRUSTED_DATA),
              E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IClassFactory, &supported, &enabled), E_NOINTERFACE);

    // A composite control: a child dialog where the page placed it, drawn
    // white inside the outline of the DC's pen.
    HWND window = c.site->ControlWindow();
    ASSERT_NE(window, nullptr);
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    // "#32770" is the system's dialog window class: the control's window is a dialog made from its
    // template.
    EXPECT_STREQ(cls, "#32770");
    // Pumped so the window's pending erase and paint are done before it is read.
    sw::PumpUntilIdle();
    standin::gdi::Image picture = standin::gdi::ReadWindow(window);
    ASSERT_EQ(picture.width, 320);
    // Rectangle outlines with the DC's pen, so the corner is black while the centre is the white
    // brush's fill.
    EXPECT_EQ(picture.At(0, 0), kBlack);
    EXPECT_EQ(picture.At(160, 120), kWhite);
  }
}

// ---- IAVManager ---------------------------------------------------------------------------

TEST_F(ControlsTest, LoginThroughTheControlNamesItsWindowAndReadsThePortUnsigned) {
  ControlContainer& manager = PlaceManager();
  LONG result = -1;
  // 40000 does not fit a SHORT, yet the network library must be given 40000: the control reads the
  // port as unsigned.
  ASSERT_EQ(LoginThrough(manager, &result, static_cast<SHORT>(40000)), S_OK);
  EXPECT_EQ(result, 1);
  std::vector<fake_linkora::Client> clients = fake_linkora::Clients();
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].server, "127.0.0.1");
  EXPECT_EQ(clients[0].port, 40000);
  // The client is opened with the manager's own window and WM_AVNOTIFY as where and how it posts
  // notices, which is what turns them into events.
  EXPECT_EQ(clients[0].window, manager.ControlWindow());
  EXPECT_EQ(clients[0].message, static_cast<UINT>(WM_AVNOTIFY));
  EXPECT_NE(Logged().find(
                "Login Server,RoomID = 7,DeskID = 3,UserID = 1001,ServerIP = 127.0.0.1,ServerPort = 40000.\r\n"),
            std::string::npos);

  // Without a pVal nothing is done.
  atl::ComPtr<IAVManager> direct = manager.Query<IAVManager>();
  BSTR server = SysAllocString(L"127.0.0.1");
  // Called on the interface directly to pass a null pVal: E_POINTER, and the client count shows no
  // second open was made.
  EXPECT_EQ(direct->Login(1, 2, 3, server, 5000, nullptr), E_POINTER);
  SysFreeString(server);
  EXPECT_EQ(fake_linkora::Clients().size(), 1u);

  // A refused open reports 0.
  fake_linkora::FailNextOpen();
  ASSERT_EQ(LoginThrough(manager, &result), S_OK);
  EXPECT_EQ(result, 0);
}

TEST_F(ControlsTest, NoticesToTheManagersWindowBecomeEventsForEverySink) {
  ControlContainer& manager = PlaceManager();
  struct Case {
    WPARAM code;
    LPARAM user;
    Events events;
  };
  // Login codes fire event 1 with 1 or 0; audio and video receive codes fire events 2 and 3 with
  // the user from lParam, then 1 or 0; a code outside these, 7 here, fires nothing.
  const Case cases[] = {
      {AVN_LOGIN_SUCCESS, 0, {{1, {1}}}},      {AVN_LOGIN_FAILED, 0, {{1, {0}}}},
      {AVN_RECV_AUDIO_SUCCESS, 9, {{2, {9, 1}}}}, {AVN_RECV_AUDIO_FAILED, 9, {{2, {9, 0}}}},
      {AVN_RECV_VIDEO_SUCCESS, 4, {{3, {4, 1}}}}, {AVN_RECV_VIDEO_FAILED, 4, {{3, {4, 0}}}},
      {7, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Events are cleared first so each case sees only what its own notice fired.
    manager.ClearEvents();
    PostMessageA(manager.ControlWindow(), WM_AVNOTIFY, c.code, c.user);
    sw::PumpUntilIdle();
    EXPECT_EQ(EventsOf(manager), c.events);
  }
}

TEST_F(ControlsTest, MembersReportTheEnginesOutcome) {
  // No camera is present and the next microphone open fails with a bad device id, so both capture
  // starts report 0 while the player and encoder settings report 1.
  standin::dshow::SetCameras({});
  ControlContainer& manager = PlaceManager();
  wv::FailNext(wv::Call::InOpen, MMSYSERR_BADDEVICEID);
  struct Case {
    const wchar_t* member;
    std::vector<DispArg> args;
    LONG result;
  };
  const Case with_result[] = {
      {L"StartRecvAudio", {DispArg(5)}, 0},  // not logged in
      {L"StartRecvVideo", {DispArg(5)}, 0},
      {L"StartAudioCapture", {DispArg(0)}, 0},  // the microphone cannot open
      {L"StartAudioPlayer", {DispArg(0)}, 1},
      {L"StartVideoCapture", {DispArg(0), DispArg(320), DispArg(240)}, 0},  // no camera
      {L"SetVideoEncoderParam", {DispArg(0), DispArg(80), DispArg(100000)}, 1},
  };
  for (const Case& c : with_result) EXPECT_EQ(CallLong(manager, c.member, c.args), c.result) << c.member;

  // Without a pVal, the engine's HRESULT (a failure comes back as an
  // exception of the dispatch call).
  EXCEPINFO excep{};
  // StopRecvAudio has no pVal, so the engine's failure, E_FAIL here, comes back from IDispatch as
  // DISP_E_EXCEPTION with the code in scode.
  EXPECT_EQ(manager.Call(manager.IdOfName(L"StopRecvAudio"), {DispArg(5)}, nullptr, DISPATCH_METHOD, &excep),
            DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_FAIL);
  // The stops and Logout succeed though nothing they stop was running.
  for (const wchar_t* member : {L"StopAudioPlayer", L"StopAudioCapture", L"StopVideoCapture", L"Logout"}) {
    EXPECT_EQ(manager.Call(member), S_OK) << member;
  }
  for (const wchar_t* member : {L"EnableSendAudio", L"EnableSendVideo", L"EnableShowLocalVideo"}) {
    EXPECT_EQ(manager.Call(member, {DispArg(0)}), S_OK) << member;
  }
  EXPECT_EQ(manager.Call(L"ShowVideoPropertyPage", {DispArg(0)}), S_OK);
  // StopAudioPlayer above closed the speaker stream StartAudioPlayer opened.
  EXPECT_EQ(wv::LiveStreams(), 0);
}

TEST_F(ControlsTest, DevicePropertiesNameTheDevicesAndRefuseIndicesThatNameNone) {
  // Two microphones, one speaker and two cameras, the second named with 260 characters, more than
  // the camera name's buffer holds.
  wv::SetInputDevices({"Mic A", "Mic B"});
  wv::SetOutputDevices({"Speaker"});
  standin::dshow::Camera front;
  front.friendly_name = L"Front Camera";
  standin::dshow::Camera long_named;
  long_named.friendly_name = std::wstring(260, L'x');
  standin::dshow::SetCameras({front, long_named});
  ControlContainer& manager = PlaceManager();
  struct Case {
    const wchar_t* property;
    LONG index;  // -100: no index
    HRESULT hr;
    std::wstring name;  // for the name properties
    LONG count;         // for the count properties
  };
  // Audio indices outside the device list give E_INVALIDARG; every camera name failure, a name too
  // long, an index past the end, negative or at either LONG limit, gives E_OUTOFMEMORY.
  const Case cases[] = {
      {L"AudioCapDeviceCount", -100, S_OK, L"", 2},
      {L"AudioCapDeviceName", 0, S_OK, L"Mic A", 0},
      {L"AudioCapDeviceName", 1, S_OK, L"Mic B", 0},
      {L"AudioCapDeviceName", 2, E_INVALIDARG, L"", 0},
      {L"AudioCapDeviceName", -1, E_INVALIDARG, L"", 0},
      {L"AudioPlayDevCount", -100, S_OK, L"", 1},
      {L"AudioPlayDeviceName", 0, S_OK, L"Speaker", 0},
      {L"AudioPlayDeviceName", 1, E_INVALIDARG, L"", 0},
      {L"VideoCapDeviceCount", -100, S_OK, L"", 2},
      {L"VideoCapDeviceName", 0, S_OK, L"Front Camera", 0},
      {L"VideoCapDeviceName", 1, E_OUTOFMEMORY, L"", 0},  // too long for its buffer
      {L"VideoCapDeviceName", 2, E_OUTOFMEMORY, L"", 0},  // no such camera
      {L"VideoCapDeviceName", -1, E_OUTOFMEMORY, L"", 0},  // negative indices find no camera either
      {L"VideoCapDeviceName", INT_MIN, E_OUTOFMEMORY, L"", 0},
      {L"VideoCapDeviceName", INT_MAX, E_OUTOFMEMORY, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.property, c.property + wcslen(c.property)) << " " << c.index);
    VARIANT v;
    VariantInit(&v);
    EXCEPINFO excep{};
    std::vector<DispArg> args;
    // A count property takes no argument; index -100 marks those cases.
    if (c.index != -100) args.emplace_back(c.index);
    HRESULT hr = manager.Call(manager.IdOfName(c.property), args, &v, DISPATCH_PROPERTYGET, &excep);
    // A failing property get surfaces as DISP_E_EXCEPTION with the member's HRESULT in scode.
    if (c.hr != S_OK) {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      EXPECT_EQ(excep.scode, c.hr);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    if (c.index == -100) {
      EXPECT_EQ(v.lVal, c.count);
    } else {
      ASSERT_EQ(v.vt, VT_BSTR);
      EXPECT_EQ(std::wstring(v.bstrVal), c.name);
    }
    VariantClear(&v);
  }
  // Without a pVal, each says E_INVALIDARG.
  atl::ComPtr<IAVManager> direct = manager.Query<IAVManager>();
  EXPECT_EQ(direct->get_VideoCapDeviceCount(nullptr), E_INVALIDARG);
  EXPECT_EQ(direct->get_VideoCapDeviceName(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(direct->get_VideoCapDeviceName(-1, nullptr), E_INVALIDARG);
  EXPECT_EQ(direct->get_AudioCapDeviceCount(nullptr), E_INVALIDARG);
  EXPECT_EQ(direct->get_AudioCapDeviceName(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(direct->get_AudioPlayDevCount(nullptr), E_INVALIDARG);
  EXPECT_EQ(direct->get_AudioPlayDeviceName(0, nullptr), E_INVALIDARG);
}

TEST_F(ControlsTest, TheCameraPreviewFillsTheManagerAndAWindowlessManagerRunsTheCameraUnseen) {
  standin::dshow::Camera camera;
  // A stepped camera gives a frame only when StepCamera is called, so the test controls how many
  // are sent.
  camera.stepped = true;
  standin::dshow::SetCameras({camera});
  ControlContainer& manager = PlaceManager();
  ASSERT_EQ(CallLong(manager, L"StartVideoCapture", {DispArg(0), DispArg(320), DispArg(240)}), 1);
  // The preview is made as a child of the manager's window.
  HWND preview = GetWindow(manager.ControlWindow(), GW_CHILD);
  ASSERT_NE(preview, nullptr);
  // Moving the control to 200 by 150 pixels resizes it, and the preview follows to the same client
  // size.
  ASSERT_EQ(manager.Move(RECT{10, 10, 210, 160}), S_OK);
  RECT r;
  GetClientRect(preview, &r);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 150);
  ASSERT_EQ(manager.Call(L"StopVideoCapture"), S_OK);
  // The page and its manager go before a second, windowless manager is tried.
  page_.reset();

  // A manager never placed has no window: the login names none and the
  // camera runs without a preview, sending what it captures.
  HRESULT hr = E_FAIL;
  // Added but never placed, so it is never activated and gets no window.
  ControlContainer& unplaced = Page().Add(CLSID_AVManager, &hr);
  ASSERT_EQ(hr, S_OK);
  LONG result = -1;
  ASSERT_EQ(LoginThrough(unplaced, &result), S_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(fake_linkora::Clients().back().window, nullptr);
  ASSERT_EQ(CallLong(unplaced, L"StartVideoCapture", {DispArg(0), DispArg(320), DispArg(240)}), 1);
  // One stepped frame gives exactly one video packet written to the network, with no preview to
  // draw it.
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  EXPECT_EQ(fake_linkora::Written(Medium::Video), 1u);
  ASSERT_EQ(unplaced.Call(L"StopVideoCapture"), S_OK);
  ASSERT_EQ(unplaced.Call(L"Logout"), S_OK);
}

// ---- RemoteVideo ----------------------------------------------------------------------------

TEST_F(ControlsTest, SettingUserIdStartsThatUsersVideoIntoTheControlAndZeroStopsIt) {
  ControlContainer& manager = PlaceManager();
  ControlContainer& video = PlaceVideo();
  ASSERT_EQ(LoginThrough(manager, nullptr), S_OK);
  // Any 64-byte video packet; only whether a receiver takes it matters.
  const std::vector<uint8_t> packet(64, 0x21);

  ASSERT_EQ(Put(video, L"UserID", 5), S_OK);
  EXPECT_EQ(CountLogged("set remote video userid = 5.\r\n"), 1u);
  // The user's packets now reach a receiver: the first one is noticed.
  ASSERT_TRUE(fake_linkora::Deliver(Medium::Video, 5, packet));
  sw::PumpUntilIdle();
  EXPECT_EQ(EventsOf(manager), (Events{{3, {5, 1}}}));

  // The same id again does nothing.
  const std::vector<std::string> calls = fake_linkora::Calls();
  ASSERT_EQ(Put(video, L"UserID", 5), S_OK);
  EXPECT_EQ(fake_linkora::Calls(), calls);
  EXPECT_EQ(CountLogged("set remote video userid = 5.\r\n"), 1u);

  // Another user: the first stops, the second starts.
  ASSERT_EQ(Put(video, L"UserID", 6), S_OK);
  std::vector<std::string> now = fake_linkora::Calls();
  EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<long>(calls.size()), now.end()),
            (std::vector<std::string>{"StopRecvVideo 5", "StartRecvVideo 6"}));
  // User 5 has no receiver any more, so its packet is refused.
  EXPECT_FALSE(fake_linkora::Deliver(Medium::Video, 5, packet));

  // 0: the user stops, nothing starts.
  ASSERT_EQ(Put(video, L"UserID", 0), S_OK);
  EXPECT_EQ(fake_linkora::Calls().back(), "StopRecvVideo 6");
  EXPECT_EQ(CountLogged("set remote video userid = 0.\r\n"), 1u);
  VARIANT v;
  VariantInit(&v);
  // UserID reads back as VT_UI4, matching the ULONG the property keeps.
  ASSERT_EQ(video.Call(L"UserID", {}, &v, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, 0u);
}

TEST_F(ControlsTest, VisibleIsKeptWithoutAUserAndAppliedWhenOneIsSet) {
  ControlContainer& manager = PlaceManager();
  ControlContainer& video = PlaceVideo();
  ASSERT_EQ(LoginThrough(manager, nullptr), S_OK);
  // Without a user Visible is only stored, so nothing about visibility is logged.
  ASSERT_EQ(Put(video, L"Visible", 0), S_OK);
  EXPECT_EQ(CountLogged("set remote video visible"), 0u) << "no user: only stored";
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(video.Call(L"Visible", {}, &v, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(v.lVal, 0);
  ASSERT_EQ(Put(video, L"UserID", 8), S_OK);
  // Setting the user applies the stored 0 through AttachReceiver, logged once by the engine as
  // enable = 0.
  EXPECT_EQ(CountLogged("Enable video render,userid = 8,enable = 0.\r\n"), 1u);
  ASSERT_EQ(Put(video, L"Visible", 1), S_OK);
  // Showing is logged once by the control and once by the engine.
  EXPECT_EQ(CountLogged("set remote video visible,userid = 8,visible = 1.\r\n"), 1u);
  EXPECT_EQ(CountLogged("Enable video render,userid = 8,enable = 1.\r\n"), 1u);
}

TEST_F(ControlsTest, AUserSetBeforeTheControlHasAWindowIsShownOnceItHasOne) {
  ControlContainer& manager = PlaceManager();
  ASSERT_EQ(LoginThrough(manager, nullptr), S_OK);
  HRESULT hr = E_FAIL;
  // Added without being placed, so the control has no window yet.
  ControlContainer& video = Page().Add(CLSID_RemoteVideo, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(Put(video, L"UserID", 8), S_OK);
  // Receiving starts at once, window or not.
  EXPECT_EQ(fake_linkora::Calls().back(), "StartRecvVideo 8");
  const std::vector<uint8_t> packet(64, 0x21);
  ASSERT_TRUE(fake_linkora::Deliver(Medium::Video, 8, packet));
  sw::PumpUntilIdle();
  EXPECT_TRUE(manager.Events().empty()) << "no window, no receiver";

  // Activation makes the window; its WM_INITDIALOG attaches the receiver for the user set earlier,
  // so the next packet is noticed as event 3.
  ASSERT_EQ(video.Activate(kVideoPlace), S_OK);
  ASSERT_TRUE(fake_linkora::Deliver(Medium::Video, 8, packet));
  sw::PumpUntilIdle();
  EXPECT_EQ(EventsOf(manager), (Events{{3, {8, 1}}}));
}

TEST_F(ControlsTest, AReceiverGoesWithTheWindowItDrawsInto) {
  ControlContainer& manager = PlaceManager();
  ControlContainer& first = PlaceVideo();
  ASSERT_EQ(LoginThrough(manager, nullptr), S_OK);
  const std::vector<uint8_t> packet(64, 0x21);
  // Delivers one packet for user 5 and says whether a receiver noticed it, seen as any event on
  // the manager.
  auto noticed = [&] {
    manager.ClearEvents();
    EXPECT_TRUE(fake_linkora::Deliver(Medium::Video, 5, packet));
    sw::PumpUntilIdle();
    return !manager.Events().empty();
  };
  // Nothing delivered yet: a receiver left behind would notice the next
  // packet.
  ASSERT_EQ(Put(first, L"UserID", 5), S_OK);
  ASSERT_EQ(first.Deactivate(), S_OK);  // its window goes
  EXPECT_FALSE(noticed()) << "the receiver went with the window";
  ASSERT_EQ(first.Activate(kVideoPlace), S_OK);
  EXPECT_TRUE(noticed()) << "a new window, a new receiver";

  // Shown by a second control, the user's receiver moves there and stays
  // when the first control's window goes.
  ControlContainer& second = PlaceVideo(RECT{0, 240, 320, 480});
  // Setting user 5 on a second control moves its receiver to the second window, so the first
  // window's going leaves it in place.
  ASSERT_EQ(Put(second, L"UserID", 5), S_OK);
  ASSERT_EQ(first.Deactivate(), S_OK);
  EXPECT_TRUE(noticed());

  // The manager's window going shuts all work down: logged out, no
  // receiver left.
  ASSERT_EQ(manager.Deactivate(), S_OK);
  // No network client remains open after the manager's window is destroyed.
  EXPECT_EQ(fake_linkora::OpenClients(), 0);
  EXPECT_NE(Logged().find("Logout server success.\r\n"), std::string::npos);
}

// ---- One engine ---------------------------------------------------------------------------------

TEST_F(ControlsTest, TheControlsOfAProcessShareOneEngineThatGoesWithTheLastOfThem) {
  // A control on another apartment thread holds the engine while this
  // thread's controls come and go.
  std::atomic<int> stage{0};
  // The other thread creates a RemoteVideo, signals stage 1, waits for stage 2, then releases it
  // and leaves COM before signalling stage 3.
  std::thread other([&] {
    CoInitialize(nullptr);
    IUnknown* held = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_RemoteVideo, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&held)),
              S_OK);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    if (held) held->Release();
    CoUninitialize();
    stage = 3;
  });
  ASSERT_TRUE(hall::testing::WaitUntil([&] { return stage.load() == 1; }));

  {
    HRESULT hr = E_FAIL;
    ControlContainer& manager = Page().Add(CLSID_AVManager, &hr);
    ASSERT_EQ(hr, S_OK);
    // The manager's speaker stream is engine work; it outlives the manager because the other
    // thread's control still holds the engine.
    EXPECT_EQ(CallLong(manager, L"StartAudioPlayer", {DispArg(0)}), 1);
    page_.reset();  // the manager goes; it never had a window
  }
  EXPECT_EQ(wv::LiveStreams(), 1) << "the engine lives on with the other thread's control";
  stage = 2;
  ASSERT_TRUE(hall::testing::WaitUntil([&] { return stage.load() == 3; }));
  other.join();
  EXPECT_EQ(wv::LiveStreams(), 0) << "the last control deleted the engine and stopped its speaker";
}

}  // namespace

// The DirectShow stand-in through COM: scripted cameras as video input
// devices, their stream configuration, a capture graph that converts the
// camera's frames for a SampleGrabber, frames paced by the shared clock or
// stepped, and the default renderer's window.

#include "dshow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <mmsystem.h>

#include "oleauto.h"
#include "qedit.h"
#include "standin/com.h"
#include "standin/dshow.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/win32.h"

using standin::dshow::Camera;

using standin::dshow::PixelFormat;

namespace {

// EXPECT_EQ rather than ASSERT_EQ because gtest's fatal assertions can only be used in functions
// returning void; on failure the test goes on with a null pointer.
template <class I>
I* CreateInstance(REFCLSID clsid) {
  I* p = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

// A grabber callback that keeps every frame.
class Collector final : public ISampleGrabberCB {
 public:
  // Only IUnknown and ISampleGrabberCB are answered; any other interface gets E_NOINTERFACE with
  // *ppv cleared.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_ISampleGrabberCB ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Reference counts are not kept: the collector is a fixture member, not heap-allocated, so the
  // fixed values mean Release never deletes it however often the grabber calls it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Never called in these tests, because Build registers the collector with which = 1, which
  // selects BufferCB.
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  // Runs on the graph's streaming thread, so the lock guards frames and times against the test
  // thread reading them through Frames().
  HRESULT BufferCB(double time, BYTE* data, long length) override {
    std::lock_guard<std::mutex> g(lock);
    frames.emplace_back(data, data + length);
    times.push_back(time);
    return S_OK;
  }
  // Returns a copy taken under the lock, so the caller can inspect it while frames keep arriving.
  std::vector<std::vector<uint8_t>> Frames() {
    std::lock_guard<std::mutex> g(lock);
    return frames;
  }
  std::mutex lock;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<double> times;
};

class DirectShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from an empty registry and cleared camera and window state, so classes and
    // cameras registered by one test never reach the next.
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
    standin::dshow::Reset();
    standin::win32::ResetUser();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    // Every graph, filter and window a test creates must be released before this point, or the
    // count stays above zero and the test fails.
    EXPECT_EQ(standin::dshow::Live().Total(), 0) << "graphs, filters or windows left alive";
    // Tests that switch to a manual clock get real time back here, so later tests are unaffected.
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
    standin::dshow::Reset();
    standin::win32::ResetUser();
  }

  // The capture filter of the camera at index.
  IBaseFilter* BindCamera(int index) {
    ICreateDevEnum* devices = CreateInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    IEnumMoniker* monikers = nullptr;
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
    IMoniker* m = nullptr;
    // The enumerator lists cameras in the order given to SetCameras, so skipping index monikers
    // makes the next one camera number index.
    if (index > 0) monikers->Skip(static_cast<ULONG>(index));
    EXPECT_EQ(monikers->Next(1, &m, nullptr), S_OK);
    IBaseFilter* filter = nullptr;
    // Binding the moniker creates the capture filter; the moniker, enumerator and device
    // enumerator are released once it holds its own reference.
    EXPECT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    m->Release();
    monikers->Release();
    devices->Release();
    return filter;
  }
};

TEST_F(DirectShowTest, CamerasAreVideoInputDevicesNamedByTheirScript) {
  Camera unnamed;
  unnamed.friendly_name.reset();
  Camera second;
  second.friendly_name = L"USB 摄像头";
  standin::dshow::SetCameras({Camera{}, unnamed, second});
  ICreateDevEnum* devices = CreateInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  // A non-null value is planted so the following check shows the call writes nullptr when the
  // category has no devices.
  IEnumMoniker* none = reinterpret_cast<IEnumMoniker*>(1);
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoRenderer, &none, 0), S_FALSE);
  EXPECT_EQ(none, nullptr);
  IEnumMoniker* monikers = nullptr;
  ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
  std::vector<std::wstring> names;
  IMoniker* m = nullptr;
  while (monikers->Next(1, &m, nullptr) == S_OK) {
    IPropertyBag* bag = nullptr;
    ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT v;
    VariantInit(&v);
    // A camera whose friendly_name was reset has no FriendlyName property, so Read fails and a
    // dash is recorded in its place.
    names.push_back(SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) ? std::wstring(v.bstrVal) : L"-");
    VariantClear(&v);
    bag->Release();
    m->Release();
  }
  monikers->Release();
  devices->Release();
  // The first camera keeps the default script name, and the third shows that non-ASCII names
  // survive the BSTR round trip.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Hall Camera", L"-", L"USB 摄像头"}));

  standin::dshow::SetCameras({});
  devices = CreateInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  // With no cameras the video input category is empty, so the enumerator call reports S_FALSE
  // instead of S_OK.
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_FALSE);
  devices->Release();
}

TEST_F(DirectShowTest, TheCapturePinOffersTheCapabilitiesAndTakesWhatTheScriptAllows) {
  Camera c;
  c.capabilities = {{PixelFormat::Yuy2, 640, 480, 333333}, {PixelFormat::Rgb24, 160, 120}};
  c.any_size_formats = {PixelFormat::I420};
  standin::dshow::SetCameras({c});
  IBaseFilter* filter = BindCamera(0);
  ICaptureGraphBuilder2* builder = CreateInstance<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  IAMStreamConfig* config = nullptr;
  ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, IID_IAMStreamConfig,
                                   reinterpret_cast<void**>(&config)),
            S_OK);
  IAMStreamConfig* preview = nullptr;
  // The scripted camera has no preview pin unless preview_pin is set, so the lookup fails and
  // leaves preview null.
  EXPECT_NE(builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, filter, IID_IAMStreamConfig,
                                   reinterpret_cast<void**>(&preview)),
            S_OK);
  EXPECT_EQ(preview, nullptr);
  int count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 2);
  // 128 is sizeof(VIDEO_STREAM_CONFIG_CAPS), the size of the block each GetStreamCaps call fills.
  EXPECT_EQ(size, 128);
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps;
  // Index 0 is the first capability in script order, the 640x480 YUY2 one; its AvgTimePerFrame of
  // 333333 is in 100 ns units.
  ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
  EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
  EXPECT_EQ(vih->bmiHeader.biWidth, 640);
  EXPECT_EQ(vih->AvgTimePerFrame, 333333);
  EXPECT_EQ(caps.MaxOutputSize.cx, 640);

  struct Case {
    const char* name;
    DWORD compression;
    WORD bits;
    int width, height;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a capability", MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 640, 480, S_OK},
      {"a capability's format at another size", BI_RGB, 24, 320, 240, VFW_E_INVALIDMEDIATYPE},
      {"a format taken at any size", MAKEFOURCC('I', '4', '2', '0'), 12, 320, 240, S_OK},
      {"odd sizes of a planar format", MAKEFOURCC('I', '4', '2', '0'), 12, 321, 240, VFW_E_INVALIDMEDIATYPE},
      {"an unknown format", MAKEFOURCC('M', 'J', 'P', 'G'), 24, 320, 240, VFW_E_INVALIDMEDIATYPE},
  };
  // Each case edits the header of the returned media type in place, so SetFormat judges the
  // compression, bit count and size, while the subtype stays YUY2 for every case.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    vih->bmiHeader.biCompression = k.compression;
    vih->bmiHeader.biBitCount = k.bits;
    // Case two is rejected because RGB24 is scripted only at 160x120; case four is rejected
    // because the 321-pixel width is odd, which a planar I420 frame cannot use.
    vih->bmiHeader.biWidth = k.width;
    vih->bmiHeader.biHeight = k.height;
    EXPECT_EQ(config->SetFormat(type), k.expected);
  }
  // The last accepted one holds, whatever subtype the type carried.
  std::optional<standin::dshow::StreamFormat> current = standin::dshow::CurrentFormat(0);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->format, PixelFormat::I420);
  EXPECT_EQ(current->width, 320);
  // Every SetFormat call is recorded, rejected ones included, so all five cases appear here.
  EXPECT_EQ(standin::dshow::FormatRequests(0).size(), 5u);
  // GetStreamCaps allocated both the type and its format block with the COM task allocator; the
  // caller frees both.
  CoTaskMemFree(type->pbFormat);
  CoTaskMemFree(type);
  config->Release();
  builder->Release();
  filter->Release();
}

// Builds camera -> SampleGrabber (RGB24) -> null renderer, as the capture
// code does, and runs it.
class GraphTest : public DirectShowTest {
 protected:
  // Nothing else in the graph offers RGB24 for camera formats such as YUY2, so RenderStream has to
  // place a converter between the camera and the grabber; this is how each camera format reaches
  // the collector as RGB24.
  void Build(const GUID* category = &PIN_CATEGORY_CAPTURE) {
    graph_ = CreateInstance<IGraphBuilder>(CLSID_FilterGraph);
    builder_ = CreateInstance<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    ASSERT_EQ(builder_->SetFiltergraph(graph_), S_OK);
    camera_ = BindCamera(0);
    ASSERT_EQ(graph_->AddFilter(camera_, L"Cap"), S_OK);
    grabber_filter_ = CreateInstance<IBaseFilter>(CLSID_SampleGrabber);
    ASSERT_EQ(grabber_filter_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber_)), S_OK);
    AM_MEDIA_TYPE want{};
    want.majortype = MEDIATYPE_Video;
    want.subtype = MEDIASUBTYPE_RGB24;
    want.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(grabber_->SetMediaType(&want), S_OK);
    ASSERT_EQ(graph_->AddFilter(grabber_filter_, L"Grabber"), S_OK);
    null_ = CreateInstance<IBaseFilter>(CLSID_NullRenderer);
    ASSERT_EQ(graph_->AddFilter(null_, L"NULL renderer"), S_OK);
    // The grabber is passed as the intermediate filter and the null renderer as the sink, so the
    // stream runs camera, then grabber, then null renderer.
    ASSERT_EQ(builder_->RenderStream(category, &MEDIATYPE_Video, camera_, grabber_filter_, null_), S_OK);
    // which = 1 makes the grabber call BufferCB with a copy of each frame's bytes.
    ASSERT_EQ(grabber_->SetCallback(&collector_, 1), S_OK);
    ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)), S_OK);
  }
  void TearDown() override {
    Release();
    DirectShowTest::TearDown();
  }
  // Stops the graph before releasing anything, so the streaming thread is no longer delivering to
  // filters that are about to go. Clearing each pointer lets TearDown call this again after a test
  // already has.
  void Release() {
    if (control_) control_->Stop();
    for (IUnknown** p : {reinterpret_cast<IUnknown**>(&control_), reinterpret_cast<IUnknown**>(&null_),
                         reinterpret_cast<IUnknown**>(&grabber_), reinterpret_cast<IUnknown**>(&grabber_filter_),
                         reinterpret_cast<IUnknown**>(&camera_), reinterpret_cast<IUnknown**>(&builder_),
                         reinterpret_cast<IUnknown**>(&graph_)}) {
      if (*p) (*p)->Release();
      *p = nullptr;
    }
    std::lock_guard<std::mutex> g(collector_.lock);
    collector_.frames.clear();
    collector_.times.clear();
  }
  // The format the grabber was connected with.
  VIDEOINFOHEADER Connected() {
    AM_MEDIA_TYPE mt{};
    // The connected type's format block is allocated for the caller and freed below.
    EXPECT_EQ(grabber_->GetConnectedMediaType(&mt), S_OK);
    VIDEOINFOHEADER vih{};
    // Only the VIDEOINFOHEADER part is copied; when the grabber returns no format block, the
    // result stays zeroed.
    if (mt.pbFormat) std::memcpy(&vih, mt.pbFormat, sizeof vih);
    CoTaskMemFree(mt.pbFormat);
    return vih;
  }

  IGraphBuilder* graph_ = nullptr;
  ICaptureGraphBuilder2* builder_ = nullptr;
  IBaseFilter* camera_ = nullptr;
  IBaseFilter* grabber_filter_ = nullptr;
  ISampleGrabber* grabber_ = nullptr;
  IBaseFilter* null_ = nullptr;
  IMediaControl* control_ = nullptr;
  Collector collector_;
};

TEST_F(GraphTest, FramesOfEveryCameraFormatReachTheGrabberAsTheCameraShowsThem) {
  for (PixelFormat f : {PixelFormat::Rgb24, PixelFormat::Rgb32, PixelFormat::Yuy2, PixelFormat::Uyvy, PixelFormat::I420,
                        PixelFormat::Yv12}) {
    // SCOPED_TRACE tags each failure with the numeric format, so failures can be told apart across
    // loop passes.
    SCOPED_TRACE(static_cast<int>(f));
    Camera c;
    c.capabilities = {{f, 160, 120}};
    // A stepped camera sends a frame only when StepCamera is called, so exactly three frames
    // arrive however fast the thread runs.
    c.stepped = true;
    standin::dshow::SetCameras({c});
    Build();
    VIDEOINFOHEADER vih = Connected();
    // The grabber asked for RGB24, so the connection is 24-bit for every camera format, with the
    // converter inserted when the camera offers another format.
    EXPECT_EQ(vih.bmiHeader.biBitCount, 24);
    EXPECT_EQ(vih.bmiHeader.biWidth, 160);
    ASSERT_EQ(control_->Run(), S_OK);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(standin::dshow::StepCamera(0));
    ASSERT_EQ(control_->Stop(), S_OK);
    std::vector<std::vector<uint8_t>> frames = collector_.Frames();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // 160 x 120 x 3 = 57600 bytes; rows of 480 bytes are already a multiple of four, so a 24-bit
      // DIB here has no row padding.
      ASSERT_EQ(frames[i].size(), 160u * 120 * 3);
      // YUV 4:2:0 halves the colour resolution: its edges blur most.
      double floor = f == PixelFormat::I420 || f == PixelFormat::Yv12 ? 24.0 : 30.0;
      EXPECT_GT(hall::testing::Psnr(hall::testing::FromDib(frames[i].data(), 160, 120, 24),
                                    hall::testing::MovingPattern(i, 160, 120)),
                floor);
    }
    // The second frame is stamped one frame time after the first, 66.6666 ms, although the
    // capability sets no frame time.
    EXPECT_NEAR(collector_.times[1], 0.0666666, 1e-6);
    // Releasing the graph inside the loop makes each format start from an empty graph, and the
    // following check proves nothing outlived it.
    Release();
    EXPECT_EQ(standin::dshow::Live().Total(), 0);
  }
}

TEST_F(GraphTest, APacedCameraDeliversAFrameEachFrameTimeOfTheSharedClock) {
  // Puts the shared clock under the test's control, so frames become due only when AdvanceClock
  // moves it.
  standin::win32::SetManualTime(1000);
  Camera c;
  // 666666 in 100 ns units is the 66.6666 ms frame time.
  c.capabilities = {{PixelFormat::Rgb24, 64, 48, 666666}};
  standin::dshow::SetCameras({c});
  Build();
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(standin::dshow::WaitForFrames(0, 1));  // the first is due at once
  // Frame n is due n x 66.6666 ms after the start: one more per 67 ms.
  for (int n = 2; n <= 4; ++n) {
    // Waiting until the streaming thread is blocked on the clock ensures the advance is seen as
    // the time it waits for, not skipped past before it starts waiting.
    ASSERT_TRUE(standin::dshow::WaitUntilStreamingWaits(0));
    // After one, two and three advances the clock stands at 67, 134 and 201 ms, past frames 2, 3
    // and 4, which are due at 66.67, 133.33 and 200 ms.
    standin::win32::AdvanceClock(67);
    ASSERT_TRUE(standin::dshow::WaitForFrames(0, n)) << n;
  }
  ASSERT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(standin::dshow::FramesDelivered(0), 4);
}

TEST_F(GraphTest, HandedInPicturesArriveInTurnAndStopAndRestartWork) {
  Camera c;
  c.capabilities = {{PixelFormat::Yuy2, 64, 48}};
  c.source = Camera::Source::HandedIn;
  c.stepped = true;
  standin::dshow::SetCameras({c});
  Build();
  // The first picture matches the 64x48 capability; the second is 32x24 and so does not fit.
  hall::testing::RgbImage red{64, 48, std::vector<uint32_t>(64 * 48, 0xFF0000)};
  hall::testing::RgbImage wrong{32, 24, std::vector<uint32_t>(32 * 24, 0x00FF00)};
  standin::dshow::HandFrame(0, red);
  standin::dshow::HandFrame(0, wrong);
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  // The 200 ms timeout bounds the wait for a frame that never comes, since the mis-sized picture
  // is dropped without producing one.
  EXPECT_FALSE(standin::dshow::StepCamera(0, std::chrono::milliseconds(200)));  // the wrong size is dropped
  ASSERT_EQ(control_->Stop(), S_OK);
  EXPECT_FALSE(standin::dshow::StepCamera(0, std::chrono::milliseconds(200)));  // nothing runs
  // A new picture has to be handed in before the restart, because the earlier ones were used up or
  // dropped.
  standin::dshow::HandFrame(0, red);
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  ASSERT_EQ(control_->Stop(), S_OK);
  std::vector<std::vector<uint8_t>> frames = collector_.Frames();
  ASSERT_EQ(frames.size(), 2u);
  // The second collected frame is the red picture after a round trip through YUY2 and the
  // converter; the PSNR of over 40 dB allows only small conversion loss.
  EXPECT_GT(hall::testing::Psnr(hall::testing::FromDib(frames[1].data(), 64, 48, 24), red), 40.0);
}

TEST_F(DirectShowTest, TheDefaultRendererShowsFramesInAChildOfTheOwner) {
  Camera c;
  c.capabilities = {{PixelFormat::Yuy2, 64, 48}};
  c.preview_pin = true;
  c.stepped = true;
  standin::dshow::SetCameras({c});
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "PreviewOwner";
  RegisterClassA(&wc);
  HWND owner =
      CreateWindowExA(0, "PreviewOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  IGraphBuilder* graph = CreateInstance<IGraphBuilder>(CLSID_FilterGraph);
  ICaptureGraphBuilder2* builder = CreateInstance<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  builder->SetFiltergraph(graph);
  IBaseFilter* camera = BindCamera(0);
  graph->AddFilter(camera, L"Cap");
  // With no intermediate filter and no sink given, RenderStream connects the preview pin to the
  // default renderer, whose window the graph exposes as IVideoWindow.
  ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera, nullptr, nullptr), S_OK);
  IVideoWindow* window = nullptr;
  ASSERT_EQ(graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner)), S_OK);
  ASSERT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
  // A 128x96 window is twice the camera's 64x48, so each camera pixel covers 2x2 window pixels.
  ASSERT_EQ(window->SetWindowPosition(10, 20, 128, 96), S_OK);
  ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
  long left, top, width, height;
  ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(width, 128);
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  control->Stop();
  standin::gdi::Image img = standin::gdi::ReadWindow(owner);
  // The square of the pattern's first frame sits in the top-left corner of
  // the picture, stretched twice.
  EXPECT_EQ(img.At(12, 22) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(img.At(5, 5) & 0xFFFFFF, 0xFFFFFFu);
  ASSERT_EQ(window->put_Visible(OAFALSE), S_OK);
  long visible = OATRUE;
  window->get_Visible(&visible);
  EXPECT_EQ(visible, OAFALSE);
  // Detaching the owner before release means the renderer window is no longer a child when the
  // owner is destroyed.
  window->put_Owner(0);
  for (IUnknown* p : std::initializer_list<IUnknown*>{control, window, camera, builder, graph}) p->Release();
  DestroyWindow(owner);
}

TEST_F(DirectShowTest, AClassThatIsNotRegisteredCannotBeCreated) {
  // Only this class is removed from the registry, as the graph created afterwards shows.
  standin::dshow::UnregisterClass(CLSID_SampleGrabber);
  IBaseFilter* grabber = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&grabber)),
            REGDB_E_CLASSNOTREG);
  IGraphBuilder* graph = CreateInstance<IGraphBuilder>(CLSID_FilterGraph);
  ASSERT_NE(graph, nullptr);
  graph->Release();
}

}  // namespace

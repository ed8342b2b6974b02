// Camera capture through the DirectShow stand-in: scripted cameras found and
// named, the graph built for the wanted size with the camera's formats, RGB24
// frames reaching OnVideoFrame at the camera's rate on the shared clock, the
// preview in a child of the host window, property pages, and stop and
// restart leaving nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "ds_capture.h"
#include "standin/com.h"
#include "standin/dshow.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/video_frames.h"

using hall::testing::MovingPattern;
using hall::testing::Psnr;
using hall::testing::RgbImage;
using standin::dshow::Camera;
using standin::dshow::PixelFormat;

namespace {

// The engine's part: keeps every frame that reaches OnVideoFrame.
class RecordingCapture : public CDSCapture {
 public:
  // One delivered sample: its time in seconds and a copy of its bytes, made during the call.
  struct Frame {
    double time;
    std::vector<uint8_t> bytes;
  };
  void OnVideoFrame(double sample_time, BYTE* data, long length) override {
    // Frames arrive on the capture side's thread while the test thread reads Frames, hence the
    // mutex.
    std::lock_guard<std::mutex> g(lock_);
    frames_.push_back({sample_time, std::vector<uint8_t>(data, data + length)});
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> g(lock_);
    // Returns a copy, so the test can look at it while more frames arrive.
    return frames_;
  }

 private:
  std::mutex lock_;
  std::vector<Frame> frames_;
};

// A scripted camera with the given capabilities and name; all other fields keep their defaults.
Camera CameraWith(std::vector<standin::dshow::Capability> caps, const wchar_t* name = L"Hall Camera") {
  Camera c;
  c.friendly_name = name;
  c.capabilities = std::move(caps);
  return c;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::com::UseRegistryFile("");
    // Each test starts from fresh COM, DirectShow, window, file and GDI state, so cameras,
    // registrations and counts never carry over.
    standin::com::Reset();
    standin::dshow::Reset();
    standin::win32::ResetUser();
    standin::win32::ResetKernelFiles();
    standin::gdi::Reset();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The log writes to the debugger output, which Logged reads back.
    g_pLogFile = new CLogFile(LOG_TO_DEBUGGER, 2, nullptr, 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "AVManagerHost";
    RegisterClassA(&wc);
    // A visible 320 x 240 host window that previews draw into and ReadWindow reads.
    host_ = CreateWindowExA(0, "AVManagerHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    // Stops any graph a test left running before the leak checks, so the checks see only what
    // stopping leaves alive.
    capture_.StopGraph();
    EXPECT_EQ(standin::dshow::Live().Total(), 0) << "graph objects left alive";
    EXPECT_TRUE(standin::com::RunningObjectNames().empty());
    DestroyWindow(host_);
    delete g_pLogFile;
    g_pLogFile = nullptr;
    CoUninitialize();
    // Tests that switch to manual time get the real clock back.
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
    standin::dshow::Reset();
    standin::com::Reset();
    standin::win32::ResetUser();
  }

  // True when exactly this line, ending included, was written to the debugger output.
  bool Logged(const std::string& line) {
    std::vector<std::string> out = standin::win32::DebugOutput();
    return std::find(out.begin(), out.end(), line) != out.end();
  }

  RecordingCapture capture_;
  HWND host_ = nullptr;
};

// The engine's start: stop, then start.
int Start(CDSCapture& capture, int device, int width, int height, HWND preview) {
  // Stopping first means a start on a running capture replaces its graph.
  capture.StopGraph();
  return capture.StartGraph(device, width, height, preview);
}

TEST_F(CaptureTest, FramesReachOnVideoFrameAsRgb24AtTheCamerasRateAndThePreviewShowsThem) {
  struct Case {
    const char* name;
    standin::dshow::Capability capability;
    int width, height;
    double min_psnr;  // of the frames against the pattern
  };
  // RGB24 at the asked size needs no conversion, hence the near-exact PSNR bound; YUY2 is
  // converted to RGB24, so 30 dB is allowed. Frame times are in 100 ns units: 666666 is about 66.7
  // ms.
  const Case cases[] = {
      {"320x240_rgb24", {PixelFormat::Rgb24, 320, 240, 666666}, 320, 240, 99.0},
      {"640x480_yuy2", {PixelFormat::Yuy2, 640, 480, 333333}, 640, 480, 30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Under manual time, only AdvanceClock moves the clock, so frame timing is fully scripted.
    standin::win32::SetManualTime(5000);
    standin::dshow::SetCameras({CameraWith({c.capability})});
    // A capture of its own per case, so each case starts with no frames.
    RecordingCapture capture;
    ASSERT_EQ(Start(capture, 0, c.width, c.height, host_), 1);
    const VIDEOINFOHEADER& vih = capture.GetConnectedFormat();
    EXPECT_EQ(vih.bmiHeader.biBitCount, 24);
    EXPECT_EQ(vih.bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(vih.bmiHeader.biWidth, c.width);
    EXPECT_EQ(vih.bmiHeader.biHeight, c.height);
    EXPECT_EQ(vih.AvgTimePerFrame, c.capability.frame_time);

    // The first frame comes at once, then one per frame time of the clock.
    ASSERT_TRUE(standin::dshow::WaitForFrames(0, 1));
    // The frame time in whole milliseconds plus 1, to step just past the due time: 666666 gives 66
    // + 1 = 67 ms, and 333333 gives 33 + 1 = 34 ms.
    DWORD step = static_cast<DWORD>(c.capability.frame_time / 10000) + 1;
    for (int n = 2; n <= 5; ++n) {
      // Waits until streaming is blocked on the clock before advancing it, so each step releases
      // exactly one frame.
      ASSERT_TRUE(standin::dshow::WaitUntilStreamingWaits(0));
      standin::win32::AdvanceClock(step);
      ASSERT_TRUE(standin::dshow::WaitForFrames(0, n));
    }
    std::vector<RecordingCapture::Frame> frames = capture.Frames();
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i) {
      // Sample times start at 0 and grow by one frame time in seconds; frame 3 at 666666 is
      // 1999998 / 1e7, about 0.2 s.
      EXPECT_NEAR(frames[i].time, i * c.capability.frame_time / 1e7, 1e-9);
      // Three bytes per pixel with no row padding at these widths: 320 x 240 x 3 = 230400.
      ASSERT_EQ(frames[i].bytes.size(), static_cast<size_t>(c.width) * c.height * 3);
      EXPECT_GT(Psnr(hall::testing::FromDib(frames[i].bytes.data(), c.width, c.height, 24),
                     MovingPattern(static_cast<int>(i), c.width, c.height)),
                c.min_psnr);
    }
    // The preview fills the host window with the last frame.
    standin::gdi::Image img = standin::gdi::ReadWindow(host_);
    // Saved for checking by eye; the test only needs the save to succeed.
    EXPECT_TRUE(standin::gdi::SavePng(img, std::string("local_preview_") + c.name + ".png"));
    RgbImage shown{320, 240, {}};
    // The top byte is masked off so only colour is compared.
    for (uint32_t p : img.pixels) shown.pixels.push_back(p & 0xFFFFFF);
    RgbImage expected{320, 240, {}};
    RgbImage last = MovingPattern(4, c.width, c.height);
    for (int y = 0; y < 240; ++y) {
      // Nearest-pixel scaling of the last frame, pattern 4, to the window: for 640 x 480, window
      // pixel (10,10) samples frame pixel (20,20).
      for (int x = 0; x < 320; ++x) expected.pixels.push_back(last.At(x * c.width / 320, y * c.height / 240));
    }
    EXPECT_GT(Psnr(shown, expected), 20.0);
    // Exactly one running object is registered while capture runs, and none after stopping.
    EXPECT_EQ(standin::com::RunningObjectNames().size(), 1u);

    // Stopped, the camera delivers nothing more however the clock moves.
    capture.StopGraph();
    standin::win32::AdvanceClock(1000);
    // Still five: the clock moved after stopping, but nothing more was delivered.
    EXPECT_EQ(standin::dshow::FramesDelivered(0), 5);
    EXPECT_EQ(standin::dshow::Live().Total(), 0);
    EXPECT_TRUE(standin::com::RunningObjectNames().empty());
  }
}

TEST_F(CaptureTest, AStoppedCameraStartsAgainAndLogsEachStep) {
  Camera c = CameraWith({{PixelFormat::Rgb24, 320, 240}});
  // A stepped camera sends a frame only when StepCamera asks, which makes frame counts exact.
  c.stepped = true;
  standin::dshow::SetCameras({c});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Start(capture_, 0, 320, 240, host_), 1);
    ASSERT_TRUE(standin::dshow::StepCamera(0));
    ASSERT_TRUE(standin::dshow::StepCamera(0));
    // The fixture's recorder is reused, so round 1 adds to round 0's two frames: 2 x (1 + 1) = 4.
    EXPECT_EQ(capture_.Frames().size(), 2u * (round + 1));
  }
  capture_.StopGraph();
  // Once stopped, no step is taken within 100 ms.
  EXPECT_FALSE(standin::dshow::StepCamera(0, std::chrono::milliseconds(100)));
  // The log prints the window handle as an unsigned number.
  unsigned window = static_cast<unsigned>(reinterpret_cast<uintptr_t>(host_));
  EXPECT_TRUE(
      Logged("Start Video Capture,Device = 0,Width = 320,Height = 240,Window = " + std::to_string(window) + ".\r\n"));
  EXPECT_TRUE(
      Logged("Start Video Capture Success,Device = 0,Width = 320,Height = 240,Bitcount = 24,Compression = 0.\r\n"));
  EXPECT_TRUE(Logged("Start To stop video capture.\r\n"));
  EXPECT_TRUE(Logged("stop video capture success.\r\n"));
}

TEST_F(CaptureTest, DevicesAreCountedAndNamedOnlyWithAFriendlyNameAndOpenedByThatCount) {
  Camera unnamed = CameraWith({{PixelFormat::Rgb24, 320, 240}});
  // With no friendly name, this camera is left out of both the count and the device indices.
  unnamed.friendly_name.reset();
  Camera first = CameraWith({{PixelFormat::Rgb24, 320, 240}}, L"Front Camera");
  Camera second = CameraWith({{PixelFormat::Rgb24, 320, 240}}, L"前置摄像头");
  second.stepped = true;
  Camera long_name = CameraWith({{PixelFormat::Rgb24, 320, 240}}, std::wstring(260, L'x').c_str());
  Camera longest_fitting = CameraWith({{PixelFormat::Rgb24, 320, 240}}, std::wstring(259, L'y').c_str());
  standin::dshow::SetCameras({first, unnamed, second, long_name, longest_fitting});
  // Four of the five cameras have names.
  EXPECT_EQ(capture_.GetDevicesCount(), 4);
  wchar_t name[260];
  // Returns the character count without the terminator: "Front Camera" is 12.
  EXPECT_EQ(capture_.GetDevicesName(0, name, 260), 12);
  EXPECT_STREQ(name, L"Front Camera");
  EXPECT_EQ(capture_.GetDevicesName(1, name, 260), 5);
  EXPECT_STREQ(name, L"前置摄像头");
  EXPECT_EQ(capture_.GetDevicesName(2, name, 260), 0);  // 260 characters leave no room for the terminator
  // 259 characters plus the terminator fill the 260 exactly.
  EXPECT_EQ(capture_.GetDevicesName(3, name, 260), 259);
  // Index 4 lies past the four named cameras.
  EXPECT_EQ(capture_.GetDevicesName(4, name, 260), 0);

  // Device 1 is the second named camera, whatever lies between.
  ASSERT_EQ(Start(capture_, 1, 320, 240, host_), 1);
  // Named device 1 is list position 2. Stepping it reaches the capture, while the unnamed camera
  // at position 1 delivers nothing.
  ASSERT_TRUE(standin::dshow::StepCamera(2));
  EXPECT_EQ(capture_.Frames().size(), 1u);
  EXPECT_EQ(standin::dshow::FramesDelivered(1), 0);
}

TEST_F(CaptureTest, WithoutACameraStartFailsAndSaysSo) {
  standin::dshow::SetCameras({});
  EXPECT_EQ(capture_.GetDevicesCount(), 0);
  EXPECT_EQ(Start(capture_, 0, 320, 240, host_), 0);
  EXPECT_TRUE(Logged("<CDSCapture::GetDefaultCapDevice>,create class enumerator failed!\r\n"));
  EXPECT_TRUE(Logged("<CDSCapture::InitDevice>,Not found video capture device!\r\n"));
  EXPECT_TRUE(Logged("<CDSCapture::GetDevicesCount>,Create class enumerator failed!\r\n"));

  // A default camera is back, but without the sample grabber's class the graph cannot be built.
  standin::dshow::SetCameras({Camera{}});
  standin::dshow::UnregisterClass(CLSID_SampleGrabber);
  EXPECT_EQ(Start(capture_, 0, 320, 240, host_), 0);
  EXPECT_TRUE(Logged("Could not create SampleGrabber (is qedit.dll registered?)"));
}

TEST_F(CaptureTest, TheWantedSizeIsACapabilityOrAForcedFormat) {
  struct Case {
    const char* name;
    Camera camera;
    int width, height;
    int result;
    PixelFormat format;  // what the camera streams in afterwards
    int stream_width;
    std::vector<PixelFormat> tried;  // the forced formats, in order
  };
  // This camera has a 320 x 240 RGB24 capability, so it is picked directly and no format is
  // forced.
  Camera exact = CameraWith({{PixelFormat::Yuy2, 640, 480}, {PixelFormat::Rgb24, 320, 240}});
  Camera planar = CameraWith({{PixelFormat::Yuy2, 640, 480}});
  // Formats this camera accepts at any size when they are forced.
  planar.any_size_formats = {PixelFormat::I420, PixelFormat::Yuy2};
  Camera wide = CameraWith({{PixelFormat::Rgb24, 1280, 720}});
  wide.any_size_formats = {PixelFormat::I420, PixelFormat::Yuy2};
  Camera rgb_only = CameraWith({{PixelFormat::Rgb32, 160, 120}});
  rgb_only.any_size_formats = {PixelFormat::Rgb32};
  Camera stubborn = CameraWith({{PixelFormat::Rgb24, 160, 120}});
  // Below 640 wide, forcing starts at planar I420; at 640 it starts at packed YUY2. The full order
  // is I420, YV12, YUY2, UYVY, RGB24, RGB32, and a camera that takes none keeps its 160-wide
  // capability.
  const Case cases[] = {
      {"a capability of that size", exact, 320, 240, 1, PixelFormat::Rgb24, 320, {}},
      {"planar YUV below 640", planar, 320, 240, 0, PixelFormat::I420, 320, {PixelFormat::I420}},
      {"packed YUV first at 640", wide, 640, 480, 0, PixelFormat::Yuy2, 640, {PixelFormat::Yuy2}},
      {"down to 32-bit RGB",
       rgb_only,
       320,
       240,
       0,
       PixelFormat::Rgb32,
       320,
       {PixelFormat::I420, PixelFormat::Yv12, PixelFormat::Yuy2, PixelFormat::Uyvy, PixelFormat::Rgb24,
        PixelFormat::Rgb32}},
      {"nothing taken",
       stubborn,
       320,
       240,
       0,
       PixelFormat::Rgb24,
       160,
       {PixelFormat::I420, PixelFormat::Yv12, PixelFormat::Yuy2, PixelFormat::Uyvy, PixelFormat::Rgb24,
        PixelFormat::Rgb32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::dshow::SetCameras({c.camera});
    RecordingCapture capture;
    // Only the device is set up, so SetValidFormat's requests can be checked before any graph
    // exists.
    ASSERT_EQ(capture.InitDevice(0), S_OK);
    EXPECT_EQ(capture.SetValidFormat(c.width, c.height), c.result);
    std::vector<standin::dshow::FormatRequest> requests = standin::dshow::FormatRequests(0);
    // The forced formats are compared only when no capability matched; requests that carry no
    // format are skipped.
    if (c.result == 0) {
      std::vector<PixelFormat> tried;
      for (const auto& r : requests) {
        if (r.format) tried.push_back(r.format->format);
      }
      EXPECT_EQ(tried, c.tried);
    }
    ASSERT_EQ(capture.BuildGraph(c.width, c.height, host_), S_OK);
    std::optional<standin::dshow::StreamFormat> f = standin::dshow::CurrentFormat(0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->format, c.format);
    EXPECT_EQ(f->width, c.stream_width);
    if (c.result == 0 && c.stream_width == c.width) {
      // A forced format taken at the wanted size streams at a frame time of 666666.
      EXPECT_EQ(f->frame_time, 666666);
    }
    // The grabber always gets 24-bit RGB of the camera's size.
    EXPECT_EQ(capture.GetConnectedFormat().bmiHeader.biBitCount, 24);
    EXPECT_EQ(capture.GetConnectedFormat().bmiHeader.biWidth, c.stream_width);
    capture.StopGraph();
  }
}

TEST_F(CaptureTest, ABrokenCapabilityRecordSizeLeavesTheFormatAsItIs) {
  Camera c = CameraWith({{PixelFormat::Rgb24, 160, 120}, {PixelFormat::Rgb24, 320, 240}});
  // With this capability record size, SetValidFormat fails and requests no format; the logs show
  // it then also finds no stream config on the preview pin for interleaved media.
  c.capability_record_size = 88;
  standin::dshow::SetCameras({c});
  ASSERT_EQ(capture_.InitDevice(0), S_OK);
  EXPECT_EQ(capture_.SetValidFormat(320, 240), 0);
  EXPECT_TRUE(Logged("<CDSCapture::SetValidFormat>,GetNumberOfCapabilities failed!\r\n"));
  EXPECT_TRUE(Logged(
      "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in preview pin,MEDIATYPE_Interleaved!\r\n"));
  EXPECT_TRUE(standin::dshow::FormatRequests(0).empty());
}

TEST_F(CaptureTest, ThePreviewFollowsItsRectangleAndVisibilityAndStaysHiddenWithoutAWindow) {
  Camera c = CameraWith({{PixelFormat::Rgb24, 320, 240}});
  c.stepped = true;
  standin::dshow::SetCameras({c});
  ASSERT_EQ(Start(capture_, 0, 320, 240, host_), 1);
  RECT small{10, 20, 170, 140};
  ASSERT_EQ(capture_.SetPreviewRect(&small), S_OK);
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  standin::gdi::Image img = standin::gdi::ReadWindow(host_);
  // The pattern's white square sits at the picture's top-left corner.
  EXPECT_EQ(img.At(12, 22) & 0xFFFFFF, 0xFFFFFFu);
  // (5,5) lies above and to the left of the rectangle at (10,20), so it stays black.
  EXPECT_EQ(img.At(5, 5) & 0xFFFFFF, 0u);
  // Hidden, the preview clears the spot it drew.
  capture_.EnableShowLocalVideo(0);
  img = standin::gdi::ReadWindow(host_);
  EXPECT_EQ(img.At(12, 22) & 0xFFFFFF, 0u);
  capture_.EnableShowLocalVideo(1);
  img = standin::gdi::ReadWindow(host_);
  EXPECT_EQ(img.At(12, 22) & 0xFFFFFF, 0xFFFFFFu);

  // A preview "window" that is no window: capture runs, nothing is shown.
  ASSERT_EQ(Start(capture_, 0, 320, 240, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777))), 1);
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  // The fixture's recorder keeps the earlier frame, so the count is two.
  EXPECT_EQ(capture_.Frames().size(), 2u);
  img = standin::gdi::ReadWindow(host_);
  // Nothing is drawn to the host window for a handle that is not a window.
  EXPECT_EQ(img.At(12, 22) & 0xFFFFFF, 0u);
}

TEST_F(CaptureTest, ACameraWithAVideoPortPinEndsItsStreamInANullRenderer) {
  Camera c = CameraWith({{PixelFormat::Rgb24, 320, 240}});
  c.video_port_pin = true;
  c.stepped = true;
  standin::dshow::SetCameras({c});
  ASSERT_EQ(Start(capture_, 0, 320, 240, host_), 1);
  // With a video port pin, no video window is made.
  EXPECT_EQ(standin::dshow::Live().windows, 0);
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  EXPECT_EQ(capture_.Frames().size(), 1u);
  RECT r{0, 0, 10, 10};
  // There is no video window to place, so setting the preview rectangle fails.
  EXPECT_TRUE(FAILED(capture_.SetPreviewRect(&r)));
}

TEST_F(CaptureTest, ThePropertyPagesOpenInAFrameAtThirtyThirtyWithTheCaptureFilter) {
  // Before any graph exists there is no filter to show pages for.
  EXPECT_EQ(capture_.ShowVideoPropertyPage(host_), E_FAIL);
  bool saw_filter = false;
  standin::com::SetPropertyFrameResponder([&](const standin::com::PropertyFrameCall& call) {
    // The responder checks that the frame gets exactly one object and that it answers as a filter.
    IBaseFilter* f = nullptr;
    saw_filter = call.objects.size() == 1 &&
                 SUCCEEDED(call.objects[0]->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    if (f) f->Release();
    return S_OK;
  });
  Camera without_pages;
  without_pages.property_pages = false;
  // The second camera has no property pages.
  standin::dshow::SetCameras({Camera{}, without_pages});
  ASSERT_EQ(Start(capture_, 0, 320, 240, host_), 1);
  EXPECT_EQ(capture_.ShowVideoPropertyPage(host_), S_OK);
  std::vector<standin::com::PropertyFrameCall> calls = standin::com::PropertyFrameCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, host_);
  EXPECT_EQ(calls[0].x, 30u);
  EXPECT_EQ(calls[0].y, 30u);
  // Only the video proc amp page is listed.
  EXPECT_EQ(calls[0].pages, std::vector<GUID>{standin::dshow::kVideoProcAmpPage});
  EXPECT_TRUE(saw_filter);
  // No crossbar in front of these cameras.
  EXPECT_TRUE(FAILED(capture_.ShowCrossBar(host_)));
  EXPECT_TRUE(Logged("<CDSCapture::ShowCrossBar>,Find IAMCrossbar interface failed!\r\n"));

  ASSERT_EQ(Start(capture_, 1, 320, 240, host_), 1);
  EXPECT_EQ(capture_.ShowVideoPropertyPage(host_), S_OK);
  // For the camera without pages the call still returns S_OK but opens no frame, so there is still
  // one call.
  EXPECT_EQ(standin::com::PropertyFrameCalls().size(), 1u);
}

TEST_F(CaptureTest, ACaptureDestroyedWithAStoppedGraphLetsGoOfIt) {
  {
    RecordingCapture capture;
    ASSERT_EQ(Start(capture, 0, 320, 240, host_), 1);
    // Only the view stops here; the destructor must give back the rest of the graph.
    EXPECT_EQ(capture.StopView(), S_OK);
  }
  EXPECT_EQ(standin::dshow::Live().Total(), 0);
  EXPECT_TRUE(standin::com::RunningObjectNames().empty());
}

TEST_F(CaptureTest, PinsAreFoundByDirectionAndTheGraphCanBeFreedWhole) {
  Camera c = CameraWith({{PixelFormat::Rgb24, 320, 240}});
  c.preview_pin = true;
  standin::dshow::SetCameras({c});
  ASSERT_EQ(capture_.InitDevice(0), S_OK);
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(capture_.GetDefaultCapDevice(0, &filter), 1);
  // Pins are counted from 1 within a direction: index 2 is the second output pin, which is the
  // preview pin.
  IPin* second = capture_.GetPin(filter, PINDIR_OUTPUT, 2);
  ASSERT_NE(second, nullptr);
  PIN_INFO info{};
  // QueryPinInfo holds a reference to the filter, which is released next.
  second->QueryPinInfo(&info);
  EXPECT_STREQ(info.achName, L"Preview");
  info.pFilter->Release();
  second->Release();
  EXPECT_EQ(capture_.GetPin(filter, PINDIR_OUTPUT, 3), nullptr);
  EXPECT_EQ(capture_.GetPin(filter, PINDIR_INPUT, 1), nullptr);
  filter->Release();
  // A null out pointer returns 0 and is logged.
  EXPECT_EQ(capture_.GetDefaultCapDevice(0, nullptr), 0);
  EXPECT_TRUE(Logged("<CDSCapture::GetDefaultCapDevice>,ppCap is NULL\r\n"));

  ASSERT_EQ(capture_.BuildGraph(320, 240, host_), S_OK);
  ASSERT_EQ(capture_.RunGraph(), S_OK);
  // FreeGraph gives back the whole graph even while it is running.
  capture_.FreeGraph();
  EXPECT_EQ(standin::dshow::Live().Total(), 0);
  EXPECT_TRUE(standin::com::RunningObjectNames().empty());
  // With the graph freed, running and stopping have nothing to act on and fail.
  EXPECT_EQ(capture_.RunGraph(), E_FAIL);
  EXPECT_EQ(capture_.StopView(), E_FAIL);
}

}  // namespace

#pragma once
// Test control of the DirectShow stand-in (namespace standin::dshow):
// scripted cameras and what passed through them. Production code never
// calls this.
//
// The stand-in is an in-process COM server ("quartz.dll") serving the filter
// graph, the capture graph builder, the system device enumerator, the
// SampleGrabber and the null renderer under their usual class ids. Each
// scripted camera is a video input device: its moniker names it with
// "FriendlyName" and binds to a capture filter whose output pins (capture,
// and optionally preview and video port) offer the camera's capabilities
// through IAMStreamConfig. While the graph runs, the filter's streaming
// thread delivers a frame every frame time of the shared clock (or one frame
// per StepCamera), showing the moving test pattern or the pictures a test
// hands in, converted to the pin's format. Frames whose format differs from
// what the next filter takes pass through a colour converter the graph adds;
// the default video renderer draws them into its window.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/video_frames.h"
#include "wtypes.h"

namespace standin::dshow {

enum class PixelFormat { Rgb24, Rgb32, Yuy2, Uyvy, I420, Yv12 };

struct Capability {
  PixelFormat format = PixelFormat::Rgb24;
  int width = 320;
  int height = 240;
  int64_t frame_time = 666666;  // 100 ns units per frame (15 frames per second)
};

// The property page class of a camera's picture settings.
inline constexpr GUID kVideoProcAmpPage = MakeGuid("71F96464-78F3-11D0-A18C-00A0C9118956");

struct Camera {
  std::optional<std::wstring> friendly_name = L"Hall Camera";  // none: no "FriendlyName" in its property bag
  std::vector<Capability> capabilities = {{PixelFormat::Rgb24, 320, 240}, {PixelFormat::Rgb24, 640, 480}};
  // Formats SetFormat also takes at any size from 2 x 2 to 2048 x 2048
  // (even sizes for YUV), beyond the capabilities.
  std::vector<PixelFormat> any_size_formats;
  bool preview_pin = false;     // a preview pin beside the capture pin
  bool video_port_pin = false;  // a video port pin beside the capture pin
  bool property_pages = true;   // the filter offers ISpecifyPropertyPages
  std::vector<GUID> pages = {kVideoProcAmpPage};
  // What IAMStreamConfig reports as the size of a capability record.
  int capability_record_size = 128;
  enum class Source { Pattern, HandedIn };
  Source source = Source::Pattern;
  // Frames only on StepCamera, not at the frame time.
  bool stepped = false;
};

// The cameras, in enumeration order. Default: one camera as constructed.
COM_EXPORT void SetCameras(const std::vector<Camera>& cameras);

// Delivers one frame through every running capture filter of the camera
// (stepped cameras) and waits, at most `bound` of real time, until it has
// gone through the graph. False when no filter of the camera runs or the
// frame did not arrive in time.
COM_EXPORT bool StepCamera(int camera, std::chrono::milliseconds bound = std::chrono::seconds(10));
// Queues a picture for a camera whose source is HandedIn; each frame time
// (or step) delivers the next, converted to the pin's format. A picture
// whose size differs from the pin's is dropped when its turn comes.
COM_EXPORT void HandFrame(int camera, const hall::testing::RgbImage& picture);
// Frames the camera's filters delivered since the last reset.
COM_EXPORT int FramesDelivered(int camera);
// Waits, at most `bound` of real time, until the camera delivered `count`
// frames in all.
COM_EXPORT bool WaitForFrames(int camera, int count, std::chrono::milliseconds bound = std::chrono::seconds(10));

// Waits, at most `bound` of real time, until the streaming thread of every
// running filter of the camera waits (for its next frame time, a step or
// the stop). A test with a manual clock calls it before AdvanceClock, so the
// thread has read the clock before it moves.
COM_EXPORT bool WaitUntilStreamingWaits(int camera, std::chrono::milliseconds bound = std::chrono::seconds(10));

// The format the camera's last capture filter streams in (its capture
// pin's current format); none before a filter was bound.
struct StreamFormat {
  PixelFormat format = PixelFormat::Rgb24;
  int width = 0;
  int height = 0;
  int64_t frame_time = 0;
};
COM_EXPORT std::optional<StreamFormat> CurrentFormat(int camera);
// Every SetFormat call the camera's pins accepted or refused, in order.
struct FormatRequest {
  std::optional<StreamFormat> format;  // none: a format the stand-in does not know
  bool accepted = false;
};
COM_EXPORT std::vector<FormatRequest> FormatRequests(int camera);

// Objects alive now: filter graphs, filters (of any kind), and video
// renderer windows.
struct LiveObjects {
  int graphs = 0;
  int filters = 0;
  int windows = 0;
  int Total() const { return graphs + filters + windows; }
};
COM_EXPORT LiveObjects Live();

// Registers the stand-in's classes (the module's path as their server).
COM_EXPORT void RegisterClasses();
// Removes one class's registration (as when qedit.dll is not registered).
COM_EXPORT void UnregisterClass(REFCLSID clsid);

// One default camera, no handed frames, counters and records cleared, and
// the classes registered again. Objects tests still hold stay.
COM_EXPORT void Reset();

}  // namespace standin::dshow

#pragma once
// The scripted cameras and what each has done, shared by the device
// enumerator, the capture filters and the test control.
//
// Threads: any. Each camera's state has its own lock; the list of cameras
// has another, never held while a camera's is taken.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "media_types.h"

namespace dshow {

class CameraState {
 public:
  explicit CameraState(standin::dshow::Camera script) : script_(std::move(script)) {}

  const standin::dshow::Camera& Script() const { return script_; }

  // Handed-in pictures, oldest first.
  void Hand(const hall::testing::RgbImage& picture);
  std::optional<hall::testing::RgbImage> TakeHanded();

  // Each running filter of the camera registers the semaphore its stepping
  // waits on.
  void AddStepper(HANDLE semaphore);
  void RemoveStepper(HANDLE semaphore);
  // Releases every stepper once; the number of frames to expect.
  int Step();

  // The streaming threads of the camera's running filters.
  void AddStreamer(DWORD thread_id);
  void RemoveStreamer(DWORD thread_id);
  std::vector<DWORD> Streamers();

  void Delivered();
  int DeliveredCount();
  bool WaitDelivered(int count, std::chrono::milliseconds bound);

  void SetFormat(const VideoFormat& format);
  std::optional<VideoFormat> Format();
  void RecordRequest(const std::optional<VideoFormat>& format, bool accepted);
  std::vector<standin::dshow::FormatRequest> Requests();

 private:
  const standin::dshow::Camera script_;
  std::mutex lock_;
  std::condition_variable delivered_changed_;
  std::deque<hall::testing::RgbImage> handed_;
  std::vector<HANDLE> steppers_;
  std::vector<DWORD> streamers_;
  int delivered_ = 0;
  std::optional<VideoFormat> format_;
  std::vector<standin::dshow::FormatRequest> requests_;
};

// The camera at an index of the current list; null when there is none.
std::shared_ptr<CameraState> CameraAt(int index);
int CameraCount();

}  // namespace dshow

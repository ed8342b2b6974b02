// The scripted cameras.

#include "cameras.h"

#include <algorithm>

#include "standin/win32.h"
#include "testing/wait.h"

namespace dshow {

namespace {

// The camera states are held by shared_ptr, so a filter or caller keeps its camera alive after
// SetCameras replaces the list.
struct CameraList {
  std::mutex lock;
  std::vector<std::shared_ptr<CameraState>> cameras;
};

CameraList& List() {
  // Allocated on first use and never deleted, so the list outlives other statics during shutdown;
  // until SetCameras runs there is exactly one camera, built from a default Camera script.
  static auto* list = [] {
    auto* l = new CameraList();
    l->cameras.push_back(std::make_shared<CameraState>(standin::dshow::Camera{}));
    return l;
  }();
  return *list;
}

// Copies format, width, height and frame_time, in that order, into the test-facing StreamFormat.
standin::dshow::StreamFormat ToStream(const VideoFormat& f) {
  return standin::dshow::StreamFormat{f.format, f.width, f.height, f.frame_time};
}

}  // namespace

void CameraState::Hand(const hall::testing::RgbImage& picture) {
  std::lock_guard<std::mutex> g(lock_);
  handed_.push_back(picture);
}

// Removes and returns the oldest handed picture; an empty queue gives nullopt, which the capture
// filter's Produce treats as no frame.
std::optional<hall::testing::RgbImage> CameraState::TakeHanded() {
  std::lock_guard<std::mutex> g(lock_);
  if (handed_.empty()) return std::nullopt;
  hall::testing::RgbImage out = std::move(handed_.front());
  handed_.pop_front();
  return out;
}

void CameraState::AddStepper(HANDLE semaphore) {
  std::lock_guard<std::mutex> g(lock_);
  steppers_.push_back(semaphore);
}

void CameraState::RemoveStepper(HANDLE semaphore) {
  std::lock_guard<std::mutex> g(lock_);
  std::erase(steppers_, semaphore);
}

// Each registered semaphore is released once under the lock; with two running stepped filters this
// returns 2, the number of frames to wait for.
int CameraState::Step() {
  std::lock_guard<std::mutex> g(lock_);
  for (HANDLE s : steppers_) ReleaseSemaphore(s, 1, nullptr);
  return static_cast<int>(steppers_.size());
}

void CameraState::AddStreamer(DWORD thread_id) {
  std::lock_guard<std::mutex> g(lock_);
  streamers_.push_back(thread_id);
}

void CameraState::RemoveStreamer(DWORD thread_id) {
  std::lock_guard<std::mutex> g(lock_);
  std::erase(streamers_, thread_id);
}

std::vector<DWORD> CameraState::Streamers() {
  std::lock_guard<std::mutex> g(lock_);
  return streamers_;
}

void CameraState::Delivered() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ++delivered_;
  }
  // The increment happens under the lock so WaitDelivered's predicate sees it, and the notify
  // comes after the lock is released so woken waiters can take it at once.
  delivered_changed_.notify_all();
}

int CameraState::DeliveredCount() {
  std::lock_guard<std::mutex> g(lock_);
  return delivered_;
}

bool CameraState::WaitDelivered(int count, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> g(lock_);
  // The predicate is rechecked on each wakeup, spurious or not; false means bound elapsed with
  // delivered_ still below count.
  return delivered_changed_.wait_for(g, bound, [&] { return delivered_ >= count; });
}

void CameraState::SetFormat(const VideoFormat& format) {
  std::lock_guard<std::mutex> g(lock_);
  format_ = format;
}

std::optional<VideoFormat> CameraState::Format() {
  std::lock_guard<std::mutex> g(lock_);
  return format_;
}

void CameraState::RecordRequest(const std::optional<VideoFormat>& format, bool accepted) {
  std::lock_guard<std::mutex> g(lock_);
  standin::dshow::FormatRequest r;
  if (format) r.format = ToStream(*format);
  r.accepted = accepted;
  requests_.push_back(r);
}

std::vector<standin::dshow::FormatRequest> CameraState::Requests() {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

std::shared_ptr<CameraState> CameraAt(int index) {
  CameraList& l = List();
  std::lock_guard<std::mutex> g(l.lock);
  // Negative or past-the-end indexes give null; the shared_ptr is copied under the list lock, so
  // the state stays alive even if SetCameras clears the list right after.
  if (index < 0 || static_cast<size_t>(index) >= l.cameras.size()) return nullptr;
  return l.cameras[index];
}

int CameraCount() {
  CameraList& l = List();
  std::lock_guard<std::mutex> g(l.lock);
  return static_cast<int>(l.cameras.size());
}

}  // namespace dshow

namespace standin::dshow {

// Replaces every camera with a fresh state; filters still holding old states keep them, but index
// lookups reach only the new ones.
void SetCameras(const std::vector<Camera>& cameras) {
  ::dshow::CameraList& l = ::dshow::List();
  std::lock_guard<std::mutex> g(l.lock);
  l.cameras.clear();
  for (const Camera& c : cameras) l.cameras.push_back(std::make_shared<::dshow::CameraState>(c));
}

bool StepCamera(int camera, std::chrono::milliseconds bound) {
  auto state = ::dshow::CameraAt(camera);
  if (!state) return false;
  // Reading the count before Step makes the target count only this step's frames: 5 delivered and
  // 2 steppers means waiting for 7. With no stepper it returns false without waiting.
  int before = state->DeliveredCount();
  int expected = state->Step();
  return expected > 0 && state->WaitDelivered(before + expected, bound);
}

void HandFrame(int camera, const hall::testing::RgbImage& picture) {
  if (auto state = ::dshow::CameraAt(camera)) state->Hand(picture);
}

int FramesDelivered(int camera) {
  auto state = ::dshow::CameraAt(camera);
  return state ? state->DeliveredCount() : 0;
}

bool WaitForFrames(int camera, int count, std::chrono::milliseconds bound) {
  auto state = ::dshow::CameraAt(camera);
  return state && state->WaitDelivered(count, bound);
}

bool WaitUntilStreamingWaits(int camera, std::chrono::milliseconds bound) {
  auto state = ::dshow::CameraAt(camera);
  if (!state) return false;
  return hall::testing::WaitUntil(
      [&] {
        std::vector<DWORD> threads = state->Streamers();
        // True only once at least one streaming thread is registered and each one is blocked in a
        // wait as judged by IsThreadWaiting; WaitUntil polls until then or until bound.
        return !threads.empty() && std::all_of(threads.begin(), threads.end(), standin::win32::IsThreadWaiting);
      },
      bound);
}

// nullopt both for a missing camera and for one whose format has never been set.
std::optional<StreamFormat> CurrentFormat(int camera) {
  auto state = ::dshow::CameraAt(camera);
  if (!state) return std::nullopt;
  std::optional<::dshow::VideoFormat> f = state->Format();
  if (!f) return std::nullopt;
  return ::dshow::ToStream(*f);
}

std::vector<FormatRequest> FormatRequests(int camera) {
  auto state = ::dshow::CameraAt(camera);
  return state ? state->Requests() : std::vector<FormatRequest>{};
}

}  // namespace standin::dshow

// A scripted camera's capture filter: output pins with the camera's
// capabilities, and a streaming thread paced by the shared clock.

#include "capture_filter.h"

#include <mmsystem.h>

namespace dshow {

namespace {

// Used when a format has no positive frame_time; WaitForFrame divides by 10000, so frames fall 66
// ms apart.
constexpr REFERENCE_TIME kDefaultFrameTime = 666666;
// The largest width or height Takes accepts for any-size formats.
constexpr int kLargestEdge = 2048;

VideoFormat FormatOfCapability(const standin::dshow::Capability& c) {
  return VideoFormat{c.format, c.width, c.height, c.frame_time};
}

}  // namespace

// The capture pin is always made, preview and video-port pins only when scripted. The first
// capability becomes the starting format; with none, current_ stays empty and GetFormat fails.
CaptureFilter::CaptureFilter(std::shared_ptr<CameraState> camera)
    : Filter(L"Video Capture", CLSID_VideoInputDeviceCategory), camera_(std::move(camera)), config_(this) {
  const standin::dshow::Camera& script = camera_->Script();
  AddPin(L"Capture", PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
  if (script.preview_pin) AddPin(L"Preview", PINDIR_OUTPUT, PIN_CATEGORY_PREVIEW);
  if (script.video_port_pin) AddPin(L"VP", PINDIR_OUTPUT, PIN_CATEGORY_VIDEOPORT);
  if (!script.capabilities.empty()) current_ = FormatOfCapability(script.capabilities.front());
}

// Streaming stops first, so the thread never runs against a destroyed filter.
CaptureFilter::~CaptureFilter() { OnStop(); }

void* CaptureFilter::Find(REFIID riid) {
  // Property pages are offered only when the script enables them; other IDs go to the base filter
  // lookup.
  if (riid == IID_ISpecifyPropertyPages && camera_->Script().property_pages) {
    return static_cast<ISpecifyPropertyPages*>(this);
  }
  return FindFilterInterface(riid);
}

HRESULT CaptureFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  const std::vector<GUID>& list = camera_->Script().pages;
  pages->cElems = static_cast<ULONG>(list.size());
  pages->pElems = nullptr;
  if (list.empty()) return S_OK;
  // pElems is CoTaskMemAlloc'd and becomes the caller's to free; an empty list gives zero elements
  // and a null pElems.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  std::copy(list.begin(), list.end(), pages->pElems);
  return S_OK;
}

std::vector<VideoFormat> CaptureFilter::OutputFormats(Pin&) {
  std::lock_guard<std::mutex> g(format_lock_);
  // Capabilities A and B give A, B until SetFormat(B), then only B. OnConnect changes current_ but
  // not format_set_, so after a connection ends every capability is offered again.
  if (format_set_ || !current_) return current_ ? std::vector<VideoFormat>{*current_} : std::vector<VideoFormat>{};
  std::vector<VideoFormat> out;
  for (const standin::dshow::Capability& c : camera_->Script().capabilities) out.push_back(FormatOfCapability(c));
  return out;
}

void* CaptureFilter::PinInterface(Pin& pin, REFIID riid) {
  // Every output pin hands out the same config_, so configuring through any pin changes the whole
  // filter.
  if (riid == IID_IAMStreamConfig && pin.Direction() == PINDIR_OUTPUT) return static_cast<IAMStreamConfig*>(&config_);
  return nullptr;
}

// A connection whose format cannot be parsed leaves current_ and the camera's format unchanged.
void CaptureFilter::OnConnect(Pin& pin) {
  std::optional<VideoFormat> f = pin.ConnectedFormat();
  if (!f) return;
  {
    std::lock_guard<std::mutex> g(format_lock_);
    current_ = f;
  }
  camera_->SetFormat(*f);
}

// ---- Stream configuration ----------------------------------------------------------

bool CaptureFilter::Takes(const VideoFormat& f) const {
  const standin::dshow::Camera& script = camera_->Script();
  for (const standin::dshow::Capability& c : script.capabilities) {
    // Pixel format and size must match a capability; frame_time is not compared, so a listed size
    // at another rate is taken.
    if (c.format == f.format && c.width == f.width && c.height == f.height) return true;
  }
  for (PixelFormat any : script.any_size_formats) {
    // Any size from 2 to 2048 on each edge is taken, so 640×1 is refused.
    if (any == f.format && f.width >= 2 && f.height >= 2 && f.width <= kLargestEdge && f.height <= kLargestEdge) {
      return true;
    }
  }
  return false;
}

bool CaptureFilter::AnyPinConnected() const {
  for (const auto& p : Pins()) {
    if (p->Peer()) return true;
  }
  return false;
}

HRESULT CaptureFilter::SetFormat(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // Checked before logging, so calls made while connected leave no request in the log.
  if (AnyPinConnected()) return VFW_E_WRONG_STATE;
  std::optional<VideoFormat> f = FormatOf(*type);
  // A missing or non-positive frame time is replaced before the check and the log, so the request
  // records the default.
  if (f && f->frame_time <= 0) f->frame_time = kDefaultFrameTime;
  bool accepted = f && Takes(*f);
  camera_->RecordRequest(f, accepted);
  if (!accepted) return VFW_E_INVALIDMEDIATYPE;
  {
    std::lock_guard<std::mutex> g(format_lock_);
    // From here OutputFormats offers only this format.
    current_ = f;
    format_set_ = true;
  }
  camera_->SetFormat(*f);
  return S_OK;
}

HRESULT CaptureFilter::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  // A fresh type the caller must free; VFW_E_NOT_CONNECTED means there is no format yet.
  std::lock_guard<std::mutex> g(format_lock_);
  *type = current_ ? NewMediaType(*current_) : nullptr;
  return *type ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CaptureFilter::GetNumberOfCapabilities(int* count, int* size) {
  // size is whatever the camera script gives.
  if (!count || !size) return E_POINTER;
  *count = static_cast<int>(camera_->Script().capabilities.size());
  *size = camera_->Script().capability_record_size;
  return S_OK;
}

HRESULT CaptureFilter::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type || !caps) return E_POINTER;
  const std::vector<standin::dshow::Capability>& list = camera_->Script().capabilities;
  // An out-of-range index gives S_FALSE with *type and caps untouched.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return S_FALSE;
  const standin::dshow::Capability& c = list[index];
  *type = NewMediaType(FormatOfCapability(c));
  VIDEO_STREAM_CONFIG_CAPS v{};
  v.guid = FORMAT_VideoInfo;
  // Each capability is one fixed size and rate: input, crop and output sizes are its width and
  // height, and each minimum equals its maximum.
  v.InputSize = v.MinOutputSize = v.MaxOutputSize = v.MinCroppingSize = v.MaxCroppingSize = SIZE{c.width, c.height};
  v.OutputGranularityX = v.OutputGranularityY = 1;
  v.MinFrameInterval = v.MaxFrameInterval = c.frame_time;
  // Image bytes × 8 × whole frames per second, with frame_time clamped to 1 against division by
  // zero; with 614400 bytes and frame_time 333333, 10000000/333333 is 30, giving 147456000.
  LONG bits =
      static_cast<LONG>(ImageBytes(FormatOfCapability(c)) * 8 * (10000000 / std::max<int64_t>(c.frame_time, 1)));
  v.MinBitsPerSecond = v.MaxBitsPerSecond = bits;
  // caps must have room for sizeof v bytes.
  std::memcpy(caps, &v, sizeof v);
  return S_OK;
}

// ---- Streaming ------------------------------------------------------------------------

HRESULT CaptureFilter::OnRun() {
  // The event is manual-reset, so once set every later wait sees it; the semaphore starts at 0, so
  // a stepped filter waits for the first Step.
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  step_ = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
  // Only stepped cameras register, so Step counts just the filters that wait on it.
  if (camera_->Script().stepped) camera_->AddStepper(step_);
  thread_ = CreateThread(nullptr, 0, &CaptureFilter::StreamProc, this, 0, nullptr);
  return thread_ ? S_OK : E_FAIL;
}

void CaptureFilter::OnStop() {
  if (thread_) {
    // The thread is signalled and joined before the handles it waits on are closed.
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  // Unregistering before closing stops Step from releasing a closed semaphore.
  if (step_) camera_->RemoveStepper(step_);
  for (HANDLE* h : {&stop_, &step_}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
}

DWORD WINAPI CaptureFilter::StreamProc(LPVOID self) {
  static_cast<CaptureFilter*>(self)->Stream();
  return 0;
}

void CaptureFilter::Stream() {
  DWORD self = GetCurrentThreadId();
  camera_->AddStreamer(self);
  // Frames are scheduled from this one start time, not from the previous frame, so lateness does
  // not build up.
  DWORD start = timeGetTime();
  for (int64_t n = 0; WaitForFrame(start, n); ++n) Produce(n);
  camera_->RemoveStreamer(self);
}

// Waits until frame n is due (or stepped); false once the filter stops.
bool CaptureFilter::WaitForFrame(DWORD start, int64_t n) {
  if (camera_->Script().stepped) {
    HANDLE handles[2] = {stop_, step_};
    // When stop and step are both signalled, the lowest index is reported, so stop wins and
    // streaming ends.
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
  }
  REFERENCE_TIME frame_time = kDefaultFrameTime;
  {
    std::lock_guard<std::mutex> g(format_lock_);
    // Read afresh for each frame, so a new format's rate applies from the next frame.
    if (current_ && current_->frame_time > 0) frame_time = current_->frame_time;
  }
  // With frame_time 333333, frame 3 is due 99 ms after start. The unsigned subtraction cast to
  // signed stays correct across timeGetTime wraparound; a due time already past waits 0 and the
  // frame is produced at once.
  DWORD due = start + static_cast<DWORD>(n * frame_time / 10000);
  int32_t wait = static_cast<int32_t>(due - timeGetTime());
  // A timeout means stop was not set, so streaming continues.
  return WaitForSingleObject(stop_, wait > 0 ? static_cast<DWORD>(wait) : 0) == WAIT_TIMEOUT;
}

void CaptureFilter::Produce(int64_t n) {
  VideoFormat f;
  {
    std::lock_guard<std::mutex> g(format_lock_);
    // A snapshot taken under the lock keeps a concurrent SetFormat from changing the format
    // mid-frame.
    if (!current_) return;
    f = *current_;
  }
  std::optional<hall::testing::RgbImage> picture;
  if (camera_->Script().source == standin::dshow::Camera::Source::HandedIn) {
    picture = camera_->TakeHanded();
  } else {
    picture = hall::testing::MovingPattern(static_cast<int>(n), f.width, f.height);
  }
  // A missing picture, or a handed one of the wrong size (already taken from the queue), delivers
  // and counts nothing.
  if (!picture || picture->width != f.width || picture->height != f.height) return;
  std::vector<uint8_t> bytes = FromRgb(*picture, f.format);
  // The timestamp is in seconds: frame 30 at frame_time 333333 is stamped 0.99999.
  Sample s{bytes.data(), bytes.size(),
           static_cast<double>(n * (f.frame_time > 0 ? f.frame_time : kDefaultFrameTime)) / 1e7, f};
  for (const auto& pin : Pins()) pin->Deliver(s);
  // Counted once per frame, however many pins it went to.
  camera_->Delivered();
}

// ---- The configuration interface --------------------------------------------------------

ULONG CaptureFilter::StreamConfig::AddRef() { return owner_->Identity()->AddRef(); }
// Release, like AddRef above, forwards to the filter's identity, so a reference to the config
// object keeps the whole filter alive.
ULONG CaptureFilter::StreamConfig::Release() { return owner_->Identity()->Release(); }
HRESULT CaptureFilter::StreamConfig::QueryInterface(REFIID riid, void** ppv) {
  // Only IUnknown and IAMStreamConfig are answered, and IUnknown returns this object rather than
  // the filter's identity.
  if (!ppv) return E_POINTER;
  *ppv = riid == IID_IUnknown || riid == IID_IAMStreamConfig ? static_cast<IAMStreamConfig*>(this) : nullptr;
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
// Each call forwards to the owning filter, so every pin's configuration acts on the same state.
HRESULT CaptureFilter::StreamConfig::SetFormat(AM_MEDIA_TYPE* type) { return owner_->SetFormat(type); }
HRESULT CaptureFilter::StreamConfig::GetFormat(AM_MEDIA_TYPE** type) { return owner_->GetFormat(type); }
HRESULT CaptureFilter::StreamConfig::GetNumberOfCapabilities(int* count, int* size) {
  return owner_->GetNumberOfCapabilities(count, size);
}
HRESULT CaptureFilter::StreamConfig::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  return owner_->GetStreamCaps(index, type, caps);
}

}  // namespace dshow

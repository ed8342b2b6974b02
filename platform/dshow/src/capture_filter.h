#pragma once
// The capture filter a camera's moniker binds to. Output pins: "Capture"
// (capture category) and, as the script says, "Preview" and "VP" (video
// port). Each offers IAMStreamConfig over the camera's capabilities. While
// running, a streaming thread delivers one frame per frame time of the
// shared clock (or per step) through every connected pin.
//
// Threads: the format is guarded by format_lock_; the streaming thread
// exists between OnRun and OnStop, which waits for it.

#include <memory>
#include <optional>

#include "cameras.h"
#include "filters.h"

namespace dshow {

class CaptureFilter : public Filter, public ISpecifyPropertyPages {
 public:
  explicit CaptureFilter(std::shared_ptr<CameraState> camera);
  ~CaptureFilter() override;

  void* Find(REFIID riid);
  HRESULT GetPages(CAUUID* pages) override;

  std::vector<VideoFormat> OutputFormats(Pin& pin) override;
  void* PinInterface(Pin& pin, REFIID riid) override;
  void OnConnect(Pin& pin) override;

 protected:
  HRESULT OnRun() override;
  void OnStop() override;

 private:
  // IAMStreamConfig of the output pins; counts on the filter.
  class StreamConfig final : public IAMStreamConfig {
   public:
    explicit StreamConfig(CaptureFilter* owner) : owner_(owner) {}
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

   private:
    CaptureFilter* owner_;
  };

  HRESULT SetFormat(AM_MEDIA_TYPE* type);
  HRESULT GetFormat(AM_MEDIA_TYPE** type);
  HRESULT GetNumberOfCapabilities(int* count, int* size);
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps);
  // A capability of that format and size, or a format the camera takes at
  // any size.
  bool Takes(const VideoFormat& format) const;
  bool AnyPinConnected() const;

  static DWORD WINAPI StreamProc(LPVOID self);
  void Stream();
  bool WaitForFrame(DWORD start, int64_t n);
  void Produce(int64_t n);

  std::shared_ptr<CameraState> camera_;
  StreamConfig config_;
  std::mutex format_lock_;
  std::optional<VideoFormat> current_;  // guarded by format_lock_
  bool format_set_ = false;             // guarded by format_lock_: SetFormat chose it
  HANDLE thread_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE step_ = nullptr;
};

}  // namespace dshow

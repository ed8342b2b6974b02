#pragma once
// Filters with an input and an output pin: the SampleGrabber, which hands
// each frame to its callback on the way through, and the colour converter
// the graph puts between pins with no format in common.

#include <vector>

#include "filters.h"
#include "qedit.h"

namespace dshow {

class SampleGrabber : public Filter, public ISampleGrabber {
 public:
  SampleGrabber();
  ~SampleGrabber() override;

  void* Find(REFIID riid);
  HRESULT SetOneShot(BOOL one_shot) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT SetBufferSamples(BOOL buffer) override;
  HRESULT GetCurrentBuffer(long* size, long* buffer) override;
  HRESULT GetCurrentSample(IMediaSample** sample) override;
  HRESULT SetCallback(ISampleGrabberCB* callback, long which) override;

  bool AcceptsInput(Pin& pin, const AM_MEDIA_TYPE& type) override;
  std::vector<VideoFormat> OutputFormats(Pin& pin) override;
  void Receive(Pin& pin, const Sample& sample) override;

 private:
  Pin* input_;
  Pin* output_;
  std::mutex lock_;
  GUID major_ = GUID_NULL;  // the accepted type; GUID_NULL takes any
  GUID subtype_ = GUID_NULL;
  GUID format_type_ = GUID_NULL;
  bool one_shot_ = false;
  bool shot_ = false;  // one-shot: a sample went through
  bool buffer_samples_ = false;
  std::vector<uint8_t> buffered_;
  ISampleGrabberCB* callback_ = nullptr;  // one reference
  std::vector<uint8_t> scratch_;          // the callback's copy of a frame (streaming thread)
};

class ColourConverter : public Filter {
 public:
  ColourConverter();
  void* Find(REFIID riid) { return FindFilterInterface(riid); }

  bool AcceptsInput(Pin& pin, const AM_MEDIA_TYPE& type) override;
  // RGB24, then RGB32, at the input's size.
  std::vector<VideoFormat> OutputFormats(Pin& pin) override;
  void Receive(Pin& pin, const Sample& sample) override;

 private:
  Pin* input_;
  Pin* output_;
};

}  // namespace dshow
